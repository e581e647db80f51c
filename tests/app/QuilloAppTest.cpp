// Start-up: the player check with its question, the file named on the command line, and the
// main window it opens.
#include "WindowTestSupport.h"

#include "app/MainFrame.h"
#include "app/QuilloApp.h"
#include "app/PreviewSWFView.h"
#include "app/Resource.h"
#include "app/SaveDlg.h"
#include "platform/swfplayer/MoviePlayback.h"

#include <algorithm>
#include <fstream>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;
using quillo::app::DesktopRequest;

namespace {

// Starts the program object with `arguments` and a player that works or not; the main window
// is closed again by the destructor.
class StartUp {
public:
    explicit StartUp(bool playerUsable)
    {
        theApp.m_isPlayerUsable = [playerUsable] { return playerUsable; };
        theApp.m_strCmdFile.clear();
    }
    ~StartUp()
    {
        theApp.m_pMainWnd.reset();
        theApp.m_isPlayerUsable = &quillo::swfplayer::IsPlayerUsable;
        theApp.m_strCmdFile.clear();
    }
    bool Run(const QStringList &arguments) { return theApp.InitInstance(QStringList{"quillo"} + arguments); }
};

} // namespace

TEST(QuilloApp, OpensTheMainWindowAt50x50NotMaximised)
{
    MessageBoxRecorder boxes;
    StartUp start(true);
    ASSERT_TRUE(start.Run({}));
    CMainFrame *frame = theApp.m_pMainWnd.get();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMaximized());
    EXPECT_EQ(frame->pos(), QPoint(50, 50));
    EXPECT_EQ(frame->size(), QSize(900, 630));
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(AFX_IDS_APP_TITLE));
    // Qt appends an application display name that was set to the title of every other window
    // ("保存主图视频文件 — Lumivo…"): none is set, and each window carries its own title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_TRUE(boxes.texts.empty()) << "a working player asks nothing";
}

TEST(QuilloApp, WithoutAWorkingPlayerAsksAndGoesOnOnlyWithOk)
{
    for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        SCOPED_TRACE(answer == QMessageBox::Ok ? "OK" : "Cancel");
        MessageBoxRecorder boxes(answer);
        DesktopRecorder desktop;
        StartUp start(false);
        const bool started = start.Run({});
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], QString::fromUtf8(IDS_NO_FLASH));
        EXPECT_EQ(boxes.buttons[0], QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(boxes.icons[0], QMessageBox::Information);
        if (answer == QMessageBox::Cancel) {
            EXPECT_FALSE(started);
            EXPECT_EQ(theApp.m_pMainWnd, nullptr);
            EXPECT_TRUE(desktop.calls.empty());
        } else {
            EXPECT_TRUE(started);
            EXPECT_NE(theApp.m_pMainWnd, nullptr);
            // The help page shipped with the program opens in the desktop's browser.
            ASSERT_EQ(desktop.calls.size(), 1u);
            EXPECT_EQ(desktop.calls[0].first, DesktopRequest::OpenUrl);
            const QUrl page(desktop.calls[0].second);
            EXPECT_TRUE(page.isLocalFile());
            EXPECT_TRUE(page.toLocalFile().endsWith("help/player.html"));
            EXPECT_TRUE(QFileInfo(page.toLocalFile()).isFile());
        }
    }
}

TEST(QuilloApp, AFileOnTheCommandLineIsOpenedAndForgottenAtTheFirstActivation)
{
    const fs::path dir = ScratchFolder("app") / "cmdline";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "项目.txt";
    std::ofstream(file) << "anything";
    {
        MessageBoxRecorder boxes;
        StartUp start(true);
        theApp.m_bMaximized = 0;
        ASSERT_TRUE(start.Run({QString::fromStdString(file.string())}));
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_TRUE(theApp.m_strCmdFile.isEmpty()) << "emptied when the window first showed";
        EXPECT_EQ(fs::file_size(file), 8u) << "nothing written";
    }
    {
        MessageBoxRecorder boxes;
        StartUp start(true);
        const QString missing = QString::fromStdString((dir / "missing.txt").string());
        EXPECT_FALSE(start.Run({missing}));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains(missing));
        EXPECT_EQ(theApp.m_pMainWnd, nullptr);
        EXPECT_EQ(theApp.m_strCmdFile, missing);
    }
}

// The program's texts are Chinese, and so are Qt's own: the standard buttons of the nine-second
// question and the file dialogs, and the dates of the files these list, whatever the system's
// language (the tests run under the C locale).
TEST(QuilloApp, QtsOwnButtonsAndFileDialogsSpeakChinese)
{
    const fs::path dir = ScratchFolder("app") / "dated";
    fs::create_directories(dir);
    const QString video = QString::fromStdString((dir / "clip.mp4").string());
    std::ofstream(video.toStdString()) << "a video";
    const QDateTime written(QDate(2024, 12, 15), QTime(10, 0));
    {
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    StartUp start(true);
    {
        MessageBoxRecorder boxes;
        ASSERT_TRUE(start.Run({}));
    }
    SlidesInList slides(1); // not nine seconds: Preview asks
    QStringList buttons;
    WhenModal<QMessageBox> question([&buttons](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            buttons << button->text();
        box->button(QMessageBox::Cancel)->click();
    });
    theApp.m_pMainWnd->PreviewPane()->BuildAndPreview(theApp.m_pMainWnd->m_strTempSwfPath);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8("取消"), QString::fromUtf8("确定")}));

    QStringList texts;
    QString date;
    QStringList clipped; // the file's size, type and date, where its column cuts them
    WhenModal<QFileDialog> files([&texts, &date, &clipped, &dir](QFileDialog *dialog) {
        for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>("buttonBox")->buttons())
            texts << button->text();
        for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            texts << dialog->findChild<QLabel *>(label)->text();
        dialog->setDirectory(QString::fromStdString(dir.string()));
        auto *details = dialog->findChild<QTreeView *>("treeView");
        QAbstractItemModel *list = details->model();
        if (QTest::qWaitFor([&] { return list->rowCount(details->rootIndex()) > 0; }))
            date = list->index(0, 3, details->rootIndex()).data().toString();
        const auto cut = [&] {
            QStringList cutTexts;
            for (int column = 1; column <= 3; ++column) {
                const QString text = list->index(0, column, details->rootIndex()).data().toString();
                if (details->fontMetrics().horizontalAdvance(text) + 6 > details->columnWidth(column))
                    cutTexts << text;
            }
            return cutTexts;
        };
        (void)QTest::qWaitFor([&] { return cut().isEmpty(); });
        clipped = cut();
        dialog->reject();
    });
    CSaveDlg save;
    save.OnBrowseMp4();
    EXPECT_EQ(date, QLocale(QLocale::Chinese, QLocale::China).toString(written, QLocale::ShortFormat));
    EXPECT_FALSE(date.contains(QRegularExpression("[A-Za-z]"))) << date.toStdString();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(" | ").toStdString();
    ASSERT_EQ(texts.size(), 5);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; }));
    }
}
