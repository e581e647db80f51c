// The save dialog: OK needs the video path, the file dialogs' extension and overwrite rules, the
// link's colours and address, the MP3 taken away again, the video format offered, taken and
// remembered, and the controls in their places in dialog units.
#include "WindowTestSupport.h"

#include "app/DialogUnits.h"
#include "app/SaveDlg.h"

#include <fstream>
#include <iostream>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;
using quillo::exporter::VideoCodec;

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

QRadioButton *Radio(CSaveDlg &dialog, const char *name)
{
    return dialog.findChild<QRadioButton *>(name);
}

// The format the dialog shows chosen; fails when none or both are.
VideoCodec Shown(CSaveDlg &dialog)
{
    const bool h264 = Radio(dialog, "IDC_FORMAT_H264")->isChecked();
    EXPECT_NE(h264, Radio(dialog, "IDC_FORMAT_MPEG4")->isChecked()) << "exactly one format is chosen";
    return h264 ? VideoCodec::H264 : VideoCodec::Mpeg4Part2;
}

// A click where the user clicks a radio button: on its text.
void ClickOnText(QRadioButton *radio)
{
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(radio->width() / 3, radio->height() / 2));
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

TEST(SaveDlg, AChosenMp3CanBeTakenAwayAgain)
{
    const fs::path dir = FreshFolder("clear-mp3");
    const QString folder = QString::fromStdString(dir.string());
    std::ofstream(dir / "tune.mp3") << "x";
    CSaveDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *clear = dialog.findChild<QPushButton *>("IDC_CLEAR_MP3");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_FALSE(clear->isEnabled()) << "nothing to take away yet";

    auto typing = TypeIntoFileDialog(folder, "tune.mp3");
    QTest::mouseClick(dialog.findChild<QPushButton *>("IDC_BROWSE_MP3"), Qt::LeftButton);
    EXPECT_EQ(Field(dialog, "IDC_MP3_PATH")->text(), folder + "/tune.mp3");
    EXPECT_TRUE(clear->isEnabled());

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(Field(dialog, "IDC_MP3_PATH")->text().isEmpty());
    EXPECT_TRUE(Field(dialog, "IDC_MP3_PATH")->toolTip().isEmpty()) << "the old path is not shown either";
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(dialog.isVisible()) << "the dialog goes on";

    Field(dialog, "IDC_MP4_PATH")->setText(folder + "/a.mp4");
    QTest::mouseClick(dialog.findChild<QPushButton *>("IDOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.m_strMp3Path.isEmpty()) << "exported without sound";
    EXPECT_EQ(dialog.m_strMp4Path, folder + "/a.mp4");
}

TEST(SaveDlg, OffersTheVideoFormatAndRemembersTheOneTakenWithOk)
{
    const NoStoredVideoCodec firstRun;
    const auto publish = [](const char *formatClicked, const char *closeWith) {
        CSaveDlg dialog;
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const VideoCodec shown = Shown(dialog);
        if (formatClicked)
            ClickOnText(Radio(dialog, formatClicked));
        Field(dialog, "IDC_MP4_PATH")->setText("/videos/a.mp4");
        QTest::mouseClick(dialog.findChild<QPushButton *>(closeWith), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        return std::pair(shown, dialog.m_videoCodec);
    };

    // The first time H.264 is chosen; taken with OK, it is what the caller reads.
    auto [shown, taken] = publish(nullptr, "IDOK");
    EXPECT_EQ(shown, VideoCodec::H264);
    EXPECT_EQ(taken, VideoCodec::H264);
    EXPECT_EQ(NoStoredVideoCodec::Stored(), "h264");

    std::tie(shown, taken) = publish("IDC_FORMAT_MPEG4", "IDOK");
    EXPECT_EQ(shown, VideoCodec::H264);
    EXPECT_EQ(taken, VideoCodec::Mpeg4Part2);
    EXPECT_EQ(NoStoredVideoCodec::Stored(), "mpeg4");

    // The next dialog shows it; H.264 chosen there and cancelled is forgotten.
    std::tie(shown, taken) = publish("IDC_FORMAT_H264", "IDCANCEL");
    EXPECT_EQ(shown, VideoCodec::Mpeg4Part2);
    EXPECT_EQ(NoStoredVideoCodec::Stored(), "mpeg4");

    // OK without a video path leaves the dialog open and keeps nothing.
    {
        CSaveDlg dialog;
        dialog.show();
        EXPECT_EQ(Shown(dialog), VideoCodec::Mpeg4Part2);
        ClickOnText(Radio(dialog, "IDC_FORMAT_H264"));
        EXPECT_EQ(Shown(dialog), VideoCodec::H264);
        QTest::mouseClick(dialog.findChild<QPushButton *>("IDOK"), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(NoStoredVideoCodec::Stored(), "mpeg4");
    }

    std::tie(shown, taken) = publish("IDC_FORMAT_H264", "IDOK");
    EXPECT_EQ(shown, VideoCodec::Mpeg4Part2);
    EXPECT_EQ(taken, VideoCodec::H264);
    EXPECT_EQ(NoStoredVideoCodec::Stored(), "h264");
}

TEST(SaveDlg, AStoredFormatThisProgramDoesNotKnowIsTakenAsH264)
{
    const NoStoredVideoCodec cleanUp;
    const struct {
        const char *stored;
        VideoCodec shown;
    } cases[] = {
        {"mpeg4", VideoCodec::Mpeg4Part2}, {"h264", VideoCodec::H264},  {"", VideoCodec::H264},
        {"av1", VideoCodec::H264},         {"MPEG4", VideoCodec::H264},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        NoStoredVideoCodec::Store(c.stored);
        CSaveDlg dialog;
        EXPECT_EQ(Shown(dialog), c.shown);
        EXPECT_EQ(dialog.m_videoCodec, c.shown);
    }
}

// The format group adds to the dialog: the browse buttons, the paths and the notes stay where the
// dialog's layout in dialog units puts them, and OK and Cancel stay at the bottom right.
TEST(SaveDlg, TheFormatGroupTakesRoomOfItsOwnBelowTheOtherControls)
{
    CSaveDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const CDialogUnits du(&dialog);
    const auto rect = [&dialog](const char *name) {
        auto *widget = dialog.findChild<QWidget *>(name);
        return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    };
    const struct {
        const char *name;
        int x, y; // dialog units; y -1: not fixed by the layout
    } places[] = {
        {"IDC_BROWSE_MP4", 17, 19}, {"IDC_MP4_PATH", 115, -1},     {"IDC_BROWSE_MP3", 37, 54},
        {"IDC_MP3_PATH", 115, -1},  {"IDC_DOWNLOAD_LINK", 38, 90},
    };
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        EXPECT_NEAR(rect(place.name).x(), du.X(place.x), du.X(1));
        if (place.y >= 0) {
            EXPECT_NEAR(rect(place.name).y(), du.Y(place.y), du.Y(1));
        }
    }
    EXPECT_EQ(rect("IDC_MP4_PATH").width(), rect("IDC_MP3_PATH").width());
    EXPECT_NEAR(rect("IDC_MP4_PATH").width(), du.X(150), du.X(1));

    // The Clear button follows the MP3 path on its row; the group lies below the link and above
    // OK and Cancel, which end at the dialog's margins.
    const QRect clear = rect("IDC_CLEAR_MP3");
    EXPECT_GT(clear.left(), rect("IDC_MP3_PATH").right());
    EXPECT_NEAR(clear.center().y(), rect("IDC_MP3_PATH").center().y(), 2);
    const QRect group = rect("IDC_VIDEO_FORMAT");
    EXPECT_GT(group.top(), rect("IDC_DOWNLOAD_LINK").bottom());
    EXPECT_TRUE(dialog.rect().contains(group));
    for (const char *radio : {"IDC_FORMAT_H264", "IDC_FORMAT_MPEG4"})
        EXPECT_TRUE(group.contains(rect(radio))) << radio;
    const QRect cancel = rect("IDCANCEL");
    EXPECT_GT(rect("IDOK").top(), group.bottom());
    EXPECT_EQ(rect("IDOK").top(), cancel.top());
    EXPECT_NEAR(cancel.right() + 1, dialog.width() - du.X(17), du.X(1));
    EXPECT_NEAR(cancel.bottom() + 1, dialog.height() - du.Y(9), du.Y(1));
    EXPECT_NEAR(clear.right() + 1, dialog.width() - du.X(17), du.X(1));
}
