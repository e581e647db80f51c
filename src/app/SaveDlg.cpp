#include "app/SaveDlg.h"

#include "app/DialogUnits.h"
#include "app/Desktop.h"
#include "app/FileDialogDates.h"
#include "app/VideoCodecChoice.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

using quillo::exporter::VideoCodec;

// The layout in dialog units. The paths and the Clear button after the MP3 path set the width;
// the format group is added to the height the dialog had without it.
constexpr int kPathWidth = 150;
constexpr int kClearGap = 6;
constexpr int kClearWidth = 40;
constexpr int kWidth = 17 + 84 + 14 + kPathWidth + kClearGap + kClearWidth + 17;
constexpr int kHeightWithoutFormat = 142;
constexpr int kFormatGap = 8; // between the link and the format group

QLineEdit *PathField(QWidget *dialog, const char *name)
{
    auto *field = new QLineEdit(dialog);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

QPushButton *Button(QWidget *dialog, const char *name, const QString &text, const QSize &size)
{
    auto *button = new QPushButton(text, dialog);
    button->setObjectName(name);
    button->setFixedSize(size);
    button->setAutoDefault(false);
    return button;
}

QString CreationFailure(int error)
{
    switch (error) {
    case ENAMETOOLONG: return QStringLiteral("文件名太长，系统无法创建这个文件。请换一个短一些的文件名。");
    case EACCES:
    case EPERM: return QStringLiteral("没有在这个位置写入文件的权限。");
    case EROFS: return QStringLiteral("这个位置是只读的。");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件夹不存在。");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间不足。");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the video cannot be written at `path`, or nothing when it can. A new file is made and
// removed again; an existing one is only checked for write permission, never opened.
QString WhyVideoCannotBeWritten(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(name.constData());
        return {};
    }
    int error = errno;
    if (error == EEXIST || error == ELOOP) {
        if (faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0)
            return {};
        error = errno;
    }
    return CreationFailure(error);
}

// Runs a file dialog; the file chosen becomes the text of `field`, which stays as it was when
// the dialog is cancelled. A file to save that the system cannot create is refused with the
// reason, and the dialog comes back for another name.
void ChooseInto(QLineEdit *field, QFileDialog::AcceptMode mode, const QString &title,
                const QString &filter, const QString &suffix)
{
    QFileDialog dialog(field->window(), title, QString(), filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix); // a name typed without an extension gets this one
    quillo::app::ShowDatesInProgramLocale(dialog);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString chosen = dialog.selectedFiles().front();
        const QString failure = mode == QFileDialog::AcceptSave ? WhyVideoCannotBeWritten(chosen) : QString();
        if (failure.isEmpty()) {
            field->setText(chosen);
            field->setToolTip(chosen);
            return;
        }
        quillo::app::AfxMessageBox(QStringLiteral("无法创建视频文件：\n%1\n\n%2").arg(chosen, failure), QMessageBox::Ok,
                                   QMessageBox::Warning, &dialog);
    }
}

} // namespace

void SetupDownloadLink(QLabel *link, const QString &text, const QUrl &address)
{
    // One colour for link, visited and hover: the label draws the anchor in the palette's link
    // colour and the style below, and it never changes on hover or after a visit.
    QPalette palette = link->palette();
    palette.setColor(QPalette::Link, QColor(0, 0, 255));
    palette.setColor(QPalette::LinkVisited, QColor(0, 0, 255));
    link->setPalette(palette);
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff;\">%2</a>")
                      .arg(address.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
    link->setToolTip(QString());
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    QObject::connect(link, &QLabel::linkActivated, link,
                     [](const QString &url) { quillo::app::OpenUrl(QUrl(url)); });
}

QUrl CSaveDlg::MusicPageUrl()
{
    const QString setting = quillo::app::ProgramSetting("Web/MusicPageUrl", QString());
    if (!setting.isEmpty())
        return QUrl(setting);
    return quillo::app::LocalHelpPage("music.html");
}

CSaveDlg::CSaveDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_videoCodec(quillo::app::SavedVideoCodec()),
      m_wndDownloadLink(new QLabel(this))
{
    setWindowTitle(QStringLiteral("保存主图视频文件"));
    const CDialogUnits du(this);

    QPushButton *ok = Button(this, "IDOK", QStringLiteral("确定"), du.Size(50, 14));
    QPushButton *cancel = Button(this, "IDCANCEL", QStringLiteral("取消"), du.Size(50, 14));
    ok->setDefault(true);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);

    // The paths and notes at the top, the format under them, and OK and Cancel at the bottom
    // right. The dialog is as wide as the MP3 row with its Clear button; the format group and
    // its gap come on top of the height of the rest, so the paths and notes keep their places in
    // dialog units whatever the group needs.
    QWidget *format = MakeFormatChoice();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(17), du.Y(19), du.X(17), du.Y(9));
    layout->setSpacing(0);
    layout->addLayout(MakePathsAndNotes());
    layout->addSpacing(du.Y(kFormatGap));
    layout->addWidget(format);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setFixedSize(du.X(kWidth), du.Y(kHeightWithoutFormat + kFormatGap) + format->sizeHint().height());

    connect(ok, &QPushButton::clicked, this, &CSaveDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CSaveDlg::reject);

    SetupDownloadLink(m_wndDownloadLink, QStringLiteral("您也可以从我们网站上，下载制作好的9秒音乐文件。"),
                      MusicPageUrl());
}

QLayout *CSaveDlg::MakePathsAndNotes()
{
    // Two rows of a browse button and the path it chose, the MP3 path with a button that takes
    // it away again, and the note on music under them; sizes in dialog units keep the
    // proportions with any font.
    const CDialogUnits du(this);
    QPushButton *browseMp4 = Button(this, "IDC_BROWSE_MP4", QStringLiteral("保存主图视频\n文件为:"), du.Size(84, 22));
    m_mp4Path = PathField(this, "IDC_MP4_PATH");
    QPushButton *browseMp3 = Button(this, "IDC_BROWSE_MP3", QStringLiteral("给视频附加\nMP3音乐:"), du.Size(64, 22));
    m_mp3Path = PathField(this, "IDC_MP3_PATH");
    m_clearMp3 = Button(this, "IDC_CLEAR_MP3", QStringLiteral("清除"), du.Size(kClearWidth, 14));
    m_clearMp3->setEnabled(false);
    for (QLineEdit *field : {m_mp4Path, m_mp3Path})
        field->setFixedWidth(du.X(kPathWidth));
    auto *mp3Row = new QHBoxLayout;
    mp3Row->setSpacing(du.X(kClearGap));
    mp3Row->addWidget(m_mp3Path);
    mp3Row->addWidget(m_clearMp3);
    mp3Row->addStretch(1);

    auto *paths = new QGridLayout;
    paths->setHorizontalSpacing(du.X(14));
    paths->setVerticalSpacing(du.Y(13));
    paths->addWidget(browseMp4, 0, 0, Qt::AlignRight);
    paths->addWidget(m_mp4Path, 0, 1, Qt::AlignLeft);
    paths->addWidget(browseMp3, 1, 0, Qt::AlignRight);
    paths->addLayout(mp3Row, 1, 1);

    auto *optional = new QLabel(QStringLiteral("附加声音文件不是必需的。"), this);
    m_wndDownloadLink->setObjectName("IDC_DOWNLOAD_LINK");
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(du.X(21), 0, 0, 0);
    notes->setSpacing(du.Y(1));
    notes->addWidget(optional);
    notes->addWidget(m_wndDownloadLink);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addLayout(paths);
    column->addSpacing(du.Y(4));
    column->addLayout(notes);

    connect(browseMp4, &QPushButton::clicked, this, &CSaveDlg::OnBrowseMp4);
    connect(browseMp3, &QPushButton::clicked, this, &CSaveDlg::OnBrowseMp3);
    connect(m_clearMp3, &QPushButton::clicked, this, &CSaveDlg::OnClearMp3);
    connect(m_mp3Path, &QLineEdit::textChanged, m_clearMp3,
            [this](const QString &path) { m_clearMp3->setEnabled(!path.isEmpty()); });
    return column;
}

QWidget *CSaveDlg::MakeFormatChoice()
{
    auto *group = new QGroupBox(QStringLiteral("视频格式"), this);
    group->setObjectName("IDC_VIDEO_FORMAT");
    m_h264 = new QRadioButton(QStringLiteral("H.264（推荐：浏览器、手机和电商平台上传页面均可播放）"), group);
    m_h264->setObjectName("IDC_FORMAT_H264");
    m_mpeg4 = new QRadioButton(QStringLiteral("MPEG-4 Part 2（Xvid，旧格式）"), group);
    m_mpeg4->setObjectName("IDC_FORMAT_MPEG4");
    (m_videoCodec == VideoCodec::Mpeg4Part2 ? m_mpeg4 : m_h264)->setChecked(true);
    auto *choices = new QVBoxLayout(group);
    choices->addWidget(m_h264);
    choices->addWidget(m_mpeg4);
    return group;
}

void CSaveDlg::OnBrowseMp4()
{
    ChooseInto(m_mp4Path, QFileDialog::AcceptSave, QStringLiteral("保存主图视频文件"),
               QStringLiteral("生成的主图视频文件(*.mp4)"), "mp4");
}

void CSaveDlg::OnBrowseMp3()
{
    ChooseInto(m_mp3Path, QFileDialog::AcceptOpen, QStringLiteral("选择MP3音乐"),
               QStringLiteral("9秒声音文件(*.mp3)"), "mp3");
}

void CSaveDlg::OnClearMp3()
{
    m_mp3Path->clear();
    m_mp3Path->setToolTip(QString());
}

void CSaveDlg::OnOK()
{
    m_strMp3Path = m_mp3Path->text();
    m_strMp4Path = m_mp4Path->text();
    if (m_strMp4Path.isEmpty())
        return; // the video file is required; the dialog stays as it is
    m_videoCodec = m_mpeg4->isChecked() ? VideoCodec::Mpeg4Part2 : VideoCodec::H264;
    quillo::app::SaveVideoCodec(m_videoCodec);
    QDialog::accept();
}

void CSaveDlg::accept()
{
    OnOK();
}
