// The output dialog: its buttons and close box per state, the format of a finished video, and
// which addresses its page viewer loads in place.
#include "WindowTestSupport.h"

#include "app/Desktop.h"
#include "app/OutputDlg.h"
#include "app/ProgressWnd.h"

#include <QLabel>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace quillo::testing;
using quillo::app::DesktopRequest;

namespace {

// Looks the push button up by its object name and reports whether it is enabled; an unknown name
// gives a null pointer, so every name passed here must exist in the dialog.
bool Enabled(COutputDlg &dialog, const char *button)
{
    return dialog.findChild<QPushButton *>(button)->isEnabled();
}

// Clicks the first link whose text is `text` in the page viewer, as the user would.
bool ClickLink(QTextBrowser *browser, const QString &text)
{
    // find returns a cursor selecting the first match, or a null cursor when the text is absent,
    // in which case nothing is clicked and the caller's assertion fails.
    const QTextCursor found = browser->document()->find(text);
    if (found.isNull())
        return false;
    QTextCursor inside(browser->document());
    // One character past the start of the match puts the cursor inside the link text, so the
    // centre of its rectangle lands on the anchor and not on the boundary with whatever precedes
    // it.
    inside.setPosition(found.selectionStart() + 1);
    // cursorRect gives viewport coordinates, which is what a click sent to viewport() expects.
    const QPoint at = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

} // namespace

TEST(OutputDlg, ButtonsAndCloseBoxFollowTheJob)
{
    COutputDlg dialog;
    EXPECT_FALSE(dialog.isVisible()) << "made hidden";
    // Progress 0 and an unfinished job put the dialog in the generating state before it is shown,
    // so the first checks see that state.
    dialog.SetProgress(0);
    dialog.SetFinished(false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The expression fails if any one of the three buttons is enabled while generating.
    EXPECT_FALSE(Enabled(dialog, "IDOK") || Enabled(dialog, "IDC_OPEN_FOLDER") || Enabled(dialog, "IDCANCEL"));
    EXPECT_EQ(dialog.findChild<QLabel *>("IDC_EXPORT_STATUS")->text(), QString::fromUtf8("正在生成，请稍等："));

    // While generating, neither the close box nor Esc closes it.
    dialog.close();
    // close() is refused while the job is unfinished, so the dialog stays visible.
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    dialog.SetProgress(100);
    dialog.SetFinished(true);
    EXPECT_TRUE(Enabled(dialog, "IDOK") && Enabled(dialog, "IDC_OPEN_FOLDER") && Enabled(dialog, "IDCANCEL"));
    EXPECT_EQ(dialog.findChild<QLabel *>("IDC_EXPORT_STATUS")->text(), QString::fromUtf8("生成结束"));
    dialog.close();
    EXPECT_FALSE(dialog.isVisible()) << "finished: the close box acts as Close";

    // A failure keeps Close only.
    dialog.SetFinished(false);
    // Showing again and then finishing puts the dialog back in the finished state, so SetFailed is
    // checked on a finished dialog and not during generation.
    dialog.show();
    dialog.SetFinished(true);
    // After a failure with a message and a path, OK and Open Folder are disabled and only
    // IDCANCEL, the Close button, stays usable.
    dialog.SetFailed("生成失败：写入视频文件时出错，磁盘可能已满。", "/x/y.mp4");
    EXPECT_FALSE(Enabled(dialog, "IDOK"));
    EXPECT_FALSE(Enabled(dialog, "IDC_OPEN_FOLDER"));
    EXPECT_TRUE(Enabled(dialog, "IDCANCEL"));
    // Esc is accepted because the failed job counts as finished, and it hides the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(OutputDlg, AFinishedVideoNamesItsFormat)
{
    using quillo::exporter::VideoCodec;
    const struct {
        VideoCodec codec;
        const char *shown;
    } cases[] = {
        {VideoCodec::H264, "视频格式：H.264"},
        {VideoCodec::Mpeg4Part2, "视频格式：MPEG-4 Part 2（Xvid）"},
    };
    COutputDlg dialog;
    auto *format = dialog.findChild<QLabel *>("IDC_EXPORT_FORMAT");
    ASSERT_NE(format, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // The codec is set while generating; the format label only appears once SetFinished(true)
        // is called.
        dialog.SetVideoCodec(c.codec);
        dialog.SetFinished(false);
        dialog.show();
        EXPECT_FALSE(format->isVisible()) << "not while generating";
        dialog.SetFinished(true);
        EXPECT_TRUE(format->isVisible());
        EXPECT_EQ(format->text(), QString::fromUtf8(c.shown));
        // Within one pass a note keeps the format shown and a later failure hides it, so the order
        // note then failure is what is checked.
        dialog.SetNote(QString::fromUtf8("视频没有声音。"), "");
        EXPECT_TRUE(format->isVisible()) << "a video without its sound is still a video";
        dialog.SetFailed(QString::fromUtf8("生成失败。"), "");
        EXPECT_FALSE(format->isVisible()) << "no video, no format";
        // Esc hides the dialog so the next case starts again from a hidden dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    }
}

TEST(OutputDlg, ShowsATipPageAndKeepsOnlyTipPagesInPlace)
{
    // DesktopRecorder captures requests meant for the desktop; each entry pairs a request kind
    // with a URL string, as the checks below read it.
    DesktopRecorder desktop;
    COutputDlg dialog;
    QTextBrowser *browser = dialog.m_browser;
    // A page of the tip folder from the start, even while hidden.
    const QUrl first = browser->source();
    EXPECT_TRUE(first.toString().startsWith(COutputDlg::WebPageBase())) << first.toString().toStdString();
    EXPECT_TRUE(first.toString().contains("AD"));
    EXPECT_FALSE(browser->toPlainText().isEmpty());

    const struct {
        const char *address;
        bool inPlace;
        bool toBrowser;
    } cases[] = {
        {"qrc:/ADtips/3.htm", true, false},
        {"https://example.com/tips.html", false, true},
        {"http://example.com/", false, true},
        {"mailto:shop@example.com", false, true},
        {"https://example.com/AD/remote.htm", true, false}, // a tip folder on the web
        {"qrc:/toolbar.bmp", false, false},                 // no "AD": refused
        {"file:///etc/passwd", false, false},
        {"ftp://example.com/AD", false, false},
        {"javascript:alert(1)", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        desktop.calls.clear();
        // OnBeforeNavigate2 returns true when the viewer should load the address itself; per the
        // table, a tip address (with "AD") over qrc, http or https loads in place, other http,
        // https and mailto addresses go once to the desktop browser, and the rest are refused.
        EXPECT_EQ(dialog.OnBeforeNavigate2(QUrl(c.address)), c.inPlace);
        // ASSERT stops this case before calls[0] is read when the count is wrong.
        ASSERT_EQ(desktop.calls.size(), c.toBrowser ? 1u : 0u);
        if (c.toBrowser) {
            EXPECT_EQ(desktop.calls[0].first, DesktopRequest::OpenUrl);
            EXPECT_EQ(desktop.calls[0].second, QUrl(c.address).toString());
        }
    }

    // The user clicks "next" on a tip page: the next page opens in place.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Page 9 is the last of ten, so its next link wraps round to page 0, whose text reads 1/10.
    browser->setSource(QUrl("qrc:/ADtips/9.htm"));
    desktop.calls.clear();
    ASSERT_TRUE(ClickLink(browser, QString::fromUtf8("下一条")));
    EXPECT_EQ(browser->source(), QUrl("qrc:/ADtips/0.htm"));
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("制作小贴士 1/10")));

    // An outside link on a page goes to the browser and the page stays.
    browser->setHtml("<p><a href=\"https://example.com/music\">音乐</a></p>");
    const QUrl before = browser->source();
    // The link is an outside https address, so the click goes to the desktop and the viewer keeps
    // its current source.
    ASSERT_TRUE(ClickLink(browser, QString::fromUtf8("音乐")));
    ASSERT_EQ(desktop.calls.size(), 1u);
    EXPECT_EQ(desktop.calls[0].second, "https://example.com/music");
    EXPECT_EQ(browser->source(), before);
}

TEST(OutputDlg, EveryOneOfTheTenPagesExistsAndCloseLoadsAFreshOne)
{
    COutputDlg dialog;
    // Each page under WebPageBase shows its own counter, page + 1 out of 10; for example 3.htm
    // shows 4/10.
    for (int page = 0; page < 10; ++page) {
        dialog.m_browser->setSource(QUrl(COutputDlg::WebPageBase() + QString::number(page) + ".htm"));
        EXPECT_TRUE(dialog.m_browser->toPlainText().contains(
            QString::fromUtf8("制作小贴士 %1/10").arg(page + 1)))
            << page;
    }
    // Starting from page 0 with an empty history lets the check below tell a new page from no
    // change: either history gained an entry, or the random draw landed on 0 again.
    dialog.m_browser->setSource(QUrl("qrc:/ADtips/0.htm"));
    dialog.m_browser->clearHistory();
    // Close needs the finished state; the button is clicked, not close() called, so its handler
    // draws the new page.
    dialog.SetFinished(true);
    dialog.show();
    // Close draws a new page (seeded with the time, so it may be any of the ten).
    dialog.findChild<QPushButton *>("IDCANCEL")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.m_browser->source().toString().startsWith(COutputDlg::WebPageBase()));
    EXPECT_TRUE(dialog.m_browser->isBackwardAvailable() ||
                dialog.m_browser->source() == QUrl("qrc:/ADtips/0.htm"));
}

// A tip folder on the web (here a server on this machine): its pages load in the dialog, at
// creation and at every Close, and nothing goes to the desktop's browser.
TEST(OutputDlg, APageOfAWebTipFolderLoadsInPlace)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QStringList requested;
    // Each connection answers one read with a page naming the requested path, then disconnects;
    // the path is the second space-separated field of the request line, so "GET /ADtips/4.htm
    // HTTP/1.1" gives "/ADtips/4.htm".
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &requested] {
        QTcpSocket *client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [client, &requested] {
            const QByteArray request = client->readAll();
            const QByteArray path = request.split(' ').value(1);
            requested << QString::fromUtf8(path);
            const QByteArray page = "<html><body><p>网上的小贴士 " + path + "</p></body></html>";
            // Content-Length comes from the UTF-8 byte count that QByteArray::size gives, not from
            // a character count, because the page text is not ASCII.
            client->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
            client->disconnectFromHost();
        });
    });
    // The base keeps "ADtips" in its path so the dialog treats these http pages as tip pages and
    // loads them in place.
    const QString base = QStringLiteral("http://127.0.0.1:%1/ADtips/").arg(server.serverPort());
    // The setting is written before the dialog is built, since the dialog picks its first page at
    // construction.
    quillo::app::ProgramSettings()->setValue("Web/TipsPageBase", base);

    DesktopRecorder desktop;
    {
        // The inner scope destroys the dialog before the setting is removed and the requests are
        // checked.
        COutputDlg dialog;
        QTextBrowser *browser = dialog.m_browser;
        EXPECT_TRUE(browser->source().toString().startsWith(base)) << browser->source().toString().toStdString();
        const auto shows = [browser](const QString &page) {
            return browser->toPlainText().contains(QString::fromUtf8("网上的小贴士 ") + page);
        };
        // Loading over the socket is asynchronous, so the test waits up to 10 seconds for the text
        // naming the current path.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows(browser->source().path()); }, 10000))
            << browser->toPlainText().toStdString();

        dialog.SetFinished(true);
        dialog.show();
        dialog.findChild<QPushButton *>("IDCANCEL")->click();
        EXPECT_TRUE(browser->source().toString().startsWith(base));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows(browser->source().path()); }, 10000));
    }
    // Removing the key keeps this base from reaching later tests that expect the built-in tip
    // folder.
    quillo::app::ProgramSettings()->remove("Web/TipsPageBase");
    EXPECT_FALSE(requested.isEmpty());
    EXPECT_TRUE(desktop.calls.empty()) << "nothing opened in the desktop's browser";
}
