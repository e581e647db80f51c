/*
 * The export dialog: a status line, progress bar and format label beside three buttons, over a
 * viewer for tip pages. The constructor lays everything out in dialog units, starts in the
 * not-finished state and loads a random tip page. SetFinished, SetFailed and SetNote then rewrite
 * the status and enable the buttons, and the Close button's state decides whether Esc or the close
 * box may hide the dialog. Every navigation, whether started here or by a clicked link, passes
 * Navigate and then OnBeforeNavigate2. That check either lets the viewer load the page or hands it
 * to the desktop. The viewer fetches web pages in the background, caches them and redraws as each
 * one arrives.
 */
#include "app/OutputDlg.h"

#include "app/DialogUnits.h"
#include "app/Desktop.h"
#include "app/VideoCodecChoice.h"

#include <cstdlib>
#include <ctime>
#include <utility>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char kGenerating[] = "正在生成，请稍等：";
const char kFinished[] = "生成结束";

// The qrc scheme counts as local because the built-in tip pages, the default of WebPageBase, live
// there.
bool IsLocal(const QUrl &url)
{
    return url.isLocalFile() || url.scheme() == "qrc";
}

bool IsWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

// The page viewer: local pages as QTextBrowser loads them, and pages and pictures of a web
// folder fetched in the background. A page shows once its fetch is done; until then, or when it
// fails, the viewer is empty.
class CTipBrowser : public QTextBrowser {
public:
    explicit CTipBrowser(QWidget *parent) : QTextBrowser(parent) {}

protected:
    // The first request for a web address returns an empty value and starts a fetch. When the
    // fetch ends, reload calls this again and the cache answers.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (!IsWeb(name))
            return QTextBrowser::loadResource(type, name);
        // The fragment is dropped so that "a.htm#top" and "a.htm" share one fetch and one cache
        // entry.
        const QUrl key = name.adjusted(QUrl::RemoveFragment);
        if (const auto fetched = m_fetched.constFind(key); fetched != m_fetched.constEnd())
            return *fetched;
        Fetch(key);
        return {};
    }

private:
    static constexpr qint64 kMostBytes = 4 * 1024 * 1024; // a tip page and its pictures are small

    void Fetch(const QUrl &url)
    {
        // A request for an address that is already being fetched is ignored, so a page with a
        // picture used twice fetches it once.
        if (m_fetching.contains(url))
            return;
        m_fetching.insert(url);
        QNetworkReply *reply = m_network.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            reply->deleteLater();
            m_fetching.remove(url);
            // A failed fetch is not cached, so a later load of the same address tries again.
            if (reply->error() != QNetworkReply::NoError)
                return;
            // A body larger than kMostBytes is cut at that size.
            const QByteArray body = reply->read(kMostBytes);
            m_fetched.insert(url, body);
            // Drawn again with what has arrived: the page itself or one of its pictures.
            if (!source().isEmpty())
                reload();
        });
    }

    QNetworkAccessManager m_network;
    QHash<QUrl, QByteArray> m_fetched;
    QSet<QUrl> m_fetching;
};

} // namespace

COutputDlg::COutputDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_browser(new CTipBrowser(this)),
      m_status(new QLabel(QString::fromUtf8(kGenerating), this)),
      m_progress(new QProgressBar(this)),
      m_format(new QLabel(this)),
      m_openVideo(new QPushButton(QStringLiteral("打开主图视频"), this)),
      m_openFolder(new QPushButton(QStringLiteral("打开所在文件夹"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setWindowTitle(QStringLiteral("生成主图视频"));
    m_status->setObjectName("IDC_EXPORT_STATUS");
    m_progress->setObjectName("IDC_EXPORT_PROGRESS");
    m_format->setObjectName("IDC_EXPORT_FORMAT");
    m_openVideo->setObjectName("IDOK");
    m_openFolder->setObjectName("IDC_OPEN_FOLDER");
    m_close->setObjectName("IDCANCEL");
    m_browser->setObjectName("IDC_WEB_BROWSER");

    // Sizes are given in dialog units, which CDialogUnits converts to pixels for this dialog.
    const CDialogUnits du(this);
    setFixedSize(du.Size(351, 284));
    // The status has room for a failure's reason up to the buttons, two units in from the bar.
    m_status->setContentsMargins(du.X(2), 0, 0, 0);
    // The width is the 2-unit left margin plus 240 units of text.
    m_status->setFixedSize(du.X(2) + du.X(240), du.Y(24));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progress->setFixedSize(du.Size(233, 14));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_openVideo->setDefault(true);
    m_browser->setFixedSize(du.Size(351, 206));

    // The status over the progress bar on the left, and under the bar the format of a finished
    // video; the three buttons in a column on the right, the tips page below across the whole
    // dialog.
    auto *progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(0);
    progressColumn->addSpacing(du.Y(8));
    progressColumn->addWidget(m_status, 0, Qt::AlignLeft);
    progressColumn->addSpacing(du.Y(6));
    progressColumn->addWidget(m_progress, 0, Qt::AlignLeft);
    progressColumn->addSpacing(du.Y(4));
    progressColumn->addWidget(m_format, 0, Qt::AlignLeft);
    progressColumn->addStretch(1);
    m_format->setContentsMargins(du.X(2), 0, 0, 0);

    auto *buttonColumn = new QVBoxLayout;
    buttonColumn->setSpacing(0);
    buttonColumn->addSpacing(du.Y(10));
    // Each pair is a button and the gap above it. After the 10-unit top spacing, the buttons' tops
    // fall at 10, 10+14+5=29 and 29+14+9=52 units.
    const std::pair<QPushButton *, int> buttons[] = {{m_openVideo, 0}, {m_openFolder, 5}, {m_close, 9}};
    for (const auto &[button, gap] : buttons) {
        button->setFixedSize(du.Size(66, 14));
        buttonColumn->addSpacing(du.Y(gap));
        buttonColumn->addWidget(button);
    }
    buttonColumn->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(du.X(17), 0, du.X(14), 0);
    top->setSpacing(0);
    top->addLayout(progressColumn);
    top->addStretch(1);
    top->addLayout(buttonColumn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top, 1);
    layout->addWidget(m_browser);
    // The viewer follows no link itself. anchorClicked sends every click through Navigate, so
    // OnBeforeNavigate2 decides.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    connect(m_openVideo, &QPushButton::clicked, this, &COutputDlg::OnOpenVideo);
    connect(m_openFolder, &QPushButton::clicked, this, &COutputDlg::OnOpenFolder);
    connect(m_close, &QPushButton::clicked, this, &COutputDlg::OnCloseButton);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &COutputDlg::Navigate);

    // This only sets the label's text. SetFinished(false) keeps the label hidden until the job
    // ends.
    SetVideoCodec(quillo::exporter::VideoCodec::H264);
    SetFinished(false);
    LoadWebPage();
}

void COutputDlg::SetProgress(int position)
{
    m_progress->setValue(position);
}

void COutputDlg::SetVideoCodec(quillo::exporter::VideoCodec codec)
{
    m_format->setText(QStringLiteral("视频格式：") + quillo::app::VideoCodecName(codec));
}

void COutputDlg::SetFinished(bool finished)
{
    m_format->setVisible(finished);
    m_openVideo->setEnabled(finished);
    m_close->setEnabled(finished);
    m_openFolder->setEnabled(finished);
    // Makes Open the default button again, undoing the Close default that SetFailed sets.
    m_openVideo->setDefault(true);
    m_status->setText(QString::fromUtf8(finished ? kFinished : kGenerating));
    // Clears the detail tooltip left by an earlier SetFailed or SetNote.
    m_status->setToolTip(QString());
}

void COutputDlg::SetFailed(const QString &reason, const QString &detail)
{
    m_openVideo->setEnabled(false);
    m_openFolder->setEnabled(false);
    // Close stays enabled after a failure, because reject refuses to hide the dialog while Close
    // is disabled.
    m_close->setEnabled(true);
    m_close->setDefault(true);
    m_format->hide(); // no video was written
    m_status->setText(reason);
    m_status->setToolTip(detail);
}

void COutputDlg::SetNote(const QString &note, const QString &detail)
{
    // The note follows the finished text, so the status still reads as done.
    m_status->setText(QString::fromUtf8(kFinished) + QStringLiteral("。") + note);
    m_status->setToolTip(detail);
}

QString COutputDlg::WebPageBase()
{
    return quillo::app::ProgramSetting("Web/TipsPageBase", "qrc:/ADtips/");
}

void COutputDlg::LoadWebPage()
{
    // Reseeded on every call, so two loads within the same second pick the same page.
    std::srand(unsigned(std::time(nullptr)));
    // A value from 0 to 9. For 3 with the default base, the address is qrc:/ADtips/3.htm.
    const unsigned page = unsigned(std::rand() % 10);
    Navigate(QUrl(WebPageBase() + QString::number(page) + ".htm"));
}

void COutputDlg::Navigate(const QUrl &url)
{
    // Relative links resolve against the current page, so "2.htm" on qrc:/ADtips/0.htm becomes
    // qrc:/ADtips/2.htm.
    const QUrl target = m_browser->source().resolved(url);
    if (OnBeforeNavigate2(target))
        m_browser->setSource(target);
}

bool COutputDlg::OnBeforeNavigate2(const QUrl &url)
{
    // The viewer shows the pages of the tip folder, on this machine or on the web; anything
    // else belongs in the browser.
    if (url.toString().contains("AD", Qt::CaseSensitive) && (IsLocal(url) || IsWeb(url)))
        return true;
    // Any other scheme, such as a local file outside the tip pages, is refused without a message.
    if (IsWeb(url) || url.scheme().toLower() == "mailto")
        quillo::app::OpenUrl(url);
    return false;
}

void COutputDlg::OnOpenVideo()
{
    quillo::app::OpenUrl(QUrl::fromLocalFile(m_szVideoPath));
}

void COutputDlg::OnOpenFolder()
{
    quillo::app::ShowFileInFolder(m_szVideoPath);
}

void COutputDlg::OnCloseButton()
{
    // A new random page is loaded now, so the next Publish shows it when the dialog reappears.
    LoadWebPage();
    QDialog::reject();
}

void COutputDlg::reject()
{
    // Close is disabled from SetFinished(false) until the job ends in SetFinished(true) or
    // SetFailed, so the dialog cannot be dismissed during an export.
    if (!m_close->isEnabled()) {
        QApplication::beep();
        return;
    }
    OnCloseButton();
}
