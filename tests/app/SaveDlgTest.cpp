// The save dialog: OK needs the video path, the file dialogs' extension and overwrite rules, and
// the link's colours and address.
#include "WindowTestSupport.h"

#include "app/SaveDlg.h"

#include <fstream>
#include <iostream>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;

namespace {

QLineEdit *Field(CSaveDlg &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(name);
}

// Answers the next file dialog by typing `name` into it and pressing its accept button.
std::unique_ptr<WhenModal<QFileDialog>> TypeIntoFileDialog(const QString &folder, const QString &name)
{
    return std::make_unique<WhenModal<QFileDialog>>([folder, name](QFileDialog *files) {
        files->setDirectory(folder);
        auto *edit = files->findChild<QLineEdit *>("fileNameEdit");
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

} // namespace

TEST(SaveDlg, OkNeedsTheVideoPath)
{
    const struct {
        const char *name;
        const char *mp4;
        const char *mp3;
        bool closes;
    } cases[] = {
        {"nothing chosen", "", "", false},
        {"only the music", "", "/music/a.mp3", false},
        {"only the video", "/videos/a.mp4", "", true},
        {"both", "/videos/a.mp4", "/music/a.mp3", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSaveDlg dialog;
        dialog.show();
        Field(dialog, "IDC_MP4_PATH")->setText(c.mp4);
        Field(dialog, "IDC_MP3_PATH")->setText(c.mp3);
        EXPECT_TRUE(Field(dialog, "IDC_MP4_PATH")->isReadOnly());
        QTest::keyClick(&dialog, Qt::Key_Return); // the default button is OK
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        EXPECT_EQ(dialog.result(), c.closes ? QDialog::Accepted : 0);
        if (c.closes) {
            EXPECT_EQ(dialog.m_strMp4Path, c.mp4);
            EXPECT_EQ(dialog.m_strMp3Path, c.mp3);
        }
    }
    CSaveDlg cancelled;
    cancelled.show();
    Field(cancelled, "IDC_MP4_PATH")->setText("/videos/a.mp4");
    cancelled.findChild<QPushButton *>("IDCANCEL")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST(SaveDlg, BrowsingAddsMp4ToANameWithoutExtensionAndAsksBeforeReplacing)
{
    const fs::path dir = FreshFolder("browse");
    const QString folder = QString::fromStdString(dir.string());
    CSaveDlg dialog;
    dialog.show();
    auto typing = TypeIntoFileDialog(folder, QString::fromUtf8("新品视频"));
    dialog.OnBrowseMp4();
    EXPECT_EQ(Field(dialog, "IDC_MP4_PATH")->text(), folder + QString::fromUtf8("/新品视频.mp4"));

    // An existing file: the file dialog asks before the path is taken.
    std::ofstream(dir / "old.mp4") << "x";
    bool asked = false;
    typing = TypeIntoFileDialog(folder, "old.mp4");
    WhenModal<QMessageBox> confirming([&asked](QMessageBox *question) {
        asked = true;
        question->button(QMessageBox::Yes) ? question->button(QMessageBox::Yes)->click()
                                           : question->accept();
    });
    dialog.OnBrowseMp4();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Field(dialog, "IDC_MP4_PATH")->text(), folder + "/old.mp4");

    // A cancelled file dialog leaves the path as it was.
    WhenModal<QFileDialog> cancelling([](QFileDialog *files) { files->reject(); });
    dialog.OnBrowseMp3();
    EXPECT_TRUE(Field(dialog, "IDC_MP3_PATH")->text().isEmpty());
    std::ofstream(dir / "tune.mp3") << "x";
    typing = TypeIntoFileDialog(folder, "tune");
    dialog.OnBrowseMp3();
    EXPECT_EQ(Field(dialog, "IDC_MP3_PATH")->text(), folder + "/tune.mp3");
}

TEST(SaveDlg, TheLinkIsBlueWithoutTooltipAndOpensTheMusicPage)
{
    DesktopRecorder desktop;
    CSaveDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QLabel *link = dialog.m_wndDownloadLink;
    EXPECT_TRUE(link->toolTip().isEmpty());
    EXPECT_TRUE(link->text().contains(QString::fromUtf8("下载制作好的9秒音乐文件")));

    // Every drawn pixel of the text is pure blue blended with the dialog's background, and the
    // fully covered ones are pure blue.
    auto blueOnly = [&dialog, link](int &pure) {
        const QImage image = dialog.grab(link->geometry()).toImage();
        const QColor background = image.pixelColor(0, 0);
        pure = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == background || (c.red() == c.green() && c.green() == c.blue()))
                    continue; // the background, or the focus frame of a link used by keyboard
                pure += c == QColor(0, 0, 255);
                if (c.red() != c.green() || c.blue() <= c.red()) {
                    std::cerr << "not blue at " << x << "," << y << ": " << c.name().toStdString() << "\n";
                    return false;
                }
            }
        return true;
    };
    int pure = 0;
    EXPECT_TRUE(blueOnly(pure));
    EXPECT_GT(pure, 20);
    // Hovered and after a visit it stays the same blue.
    QTest::mouseMove(link, QPoint(20, link->height() / 2));
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(20, link->height() / 2));
    EXPECT_TRUE(blueOnly(pure));
    EXPECT_GT(pure, 20);

    ASSERT_EQ(desktop.calls.size(), 1u);
    EXPECT_EQ(desktop.calls[0].first, quillo::app::DesktopRequest::OpenUrl);
    EXPECT_EQ(QUrl(desktop.calls[0].second), CSaveDlg::MusicPageUrl());
    EXPECT_TRUE(QUrl(desktop.calls[0].second).toLocalFile().endsWith("music.html"));
}

// A video name the system cannot create is refused when the file dialog closes, with the reason,
// and the dialog comes back for another name; a name that can be created is taken and leaves no
// file behind.
TEST(SaveDlg, AVideoNameTheSystemCannotCreateIsRefusedAtOnce)
{
    const fs::path dir = FreshFolder("uncreatable");
    const QString folder = QString::fromStdString(dir.string());
    QString longName;
    for (int i = 0; i < 88; ++i)
        longName += QString::fromUtf8("视"); // 264 bytes, over the 255 a name may have
    const struct {
        const char *what;
        QString name;
        const char *reason; // empty: taken
    } cases[] = {
        {"a 268-byte name", longName, "文件名太长"},
        {"a name in a missing folder", "missing/a.mp4", "文件夹不存在"},
        {"a name that fits", longName.left(80), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CSaveDlg dialog;
        dialog.show();
        std::vector<QString> messages;
        std::unique_ptr<WhenModal<QFileDialog>> comesBack;
        quillo::app::SetMessageBoxHandler(
            [&](QWidget *, const QString &text, QMessageBox::StandardButtons, QMessageBox::Icon) {
                messages.push_back(text);
                comesBack = std::make_unique<WhenModal<QFileDialog>>([](QFileDialog *files) { files->reject(); });
                return QMessageBox::Ok;
            });
        auto typing = TypeIntoFileDialog(folder, c.name);
        dialog.OnBrowseMp4();
        quillo::app::SetMessageBoxHandler(nullptr);
        const QString taken = Field(dialog, "IDC_MP4_PATH")->text();
        if (*c.reason) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
            EXPECT_TRUE(comesBack) << "the file dialog came back, and was cancelled";
            EXPECT_TRUE(taken.isEmpty());
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(taken, folder + "/" + c.name + ".mp4");
        }
        EXPECT_TRUE(fs::is_empty(dir)) << "nothing left behind";
    }
}
