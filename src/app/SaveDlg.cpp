#include "app/SaveDlg.h"

#include "app/DialogUnits.h"
#include "app/Desktop.h"
#include "app/FileDialogDates.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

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
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_wndDownloadLink(new QLabel(this))
{
    setWindowTitle(QStringLiteral("保存主图视频文件"));
    const CDialogUnits du(this);
    setFixedSize(du.Size(288, 142));

    // Two rows of a browse button and the path it chose, the note on music under them, and OK
    // and Cancel at the bottom right; the sizes in dialog units keep the proportions with any font.
    QPushButton *browseMp4 = Button(this, "IDC_BROWSE_MP4", QStringLiteral("保存主图视频\n文件为:"), du.Size(84, 22));
    m_mp4Path = PathField(this, "IDC_MP4_PATH");
    QPushButton *browseMp3 = Button(this, "IDC_BROWSE_MP3", QStringLiteral("给视频附加\nMP3音乐:"), du.Size(64, 22));
    m_mp3Path = PathField(this, "IDC_MP3_PATH");
    auto *paths = new QGridLayout;
    paths->setContentsMargins(0, 0, du.X(6), 0);
    paths->setHorizontalSpacing(du.X(14));
    paths->setVerticalSpacing(du.Y(13));
    paths->addWidget(browseMp4, 0, 0, Qt::AlignRight);
    paths->addWidget(m_mp4Path, 0, 1);
    paths->addWidget(browseMp3, 1, 0, Qt::AlignRight);
    paths->addWidget(m_mp3Path, 1, 1);

    auto *optional = new QLabel(QStringLiteral("附加声音文件不是必需的。"), this);
    m_wndDownloadLink->setObjectName("IDC_DOWNLOAD_LINK");
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(du.X(21), 0, 0, 0);
    notes->setSpacing(du.Y(1));
    notes->addWidget(optional);
    notes->addWidget(m_wndDownloadLink);

    QPushButton *ok = Button(this, "IDOK", QStringLiteral("确定"), du.Size(50, 14));
    QPushButton *cancel = Button(this, "IDCANCEL", QStringLiteral("取消"), du.Size(50, 14));
    ok->setDefault(true);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(17), du.Y(19), du.X(17), du.Y(9));
    layout->setSpacing(0);
    layout->addLayout(paths);
    layout->addSpacing(du.Y(4));
    layout->addLayout(notes);
    layout->addStretch(1);
    layout->addWidget(buttons);

    connect(browseMp4, &QPushButton::clicked, this, &CSaveDlg::OnBrowseMp4);
    connect(browseMp3, &QPushButton::clicked, this, &CSaveDlg::OnBrowseMp3);
    connect(ok, &QPushButton::clicked, this, &CSaveDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CSaveDlg::reject);

    SetupDownloadLink(m_wndDownloadLink,
                      QStringLiteral("您也可以从我们网站上，下载制作好的9秒音乐文件。"),
                      MusicPageUrl());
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

void CSaveDlg::OnOK()
{
    m_strMp3Path = m_mp3Path->text();
    m_strMp4Path = m_mp4Path->text();
    if (m_strMp4Path.isEmpty())
        return; // the video file is required; the dialog stays as it is
    QDialog::accept();
}

void CSaveDlg::accept()
{
    OnOK();
}
