// What the user sees: the main window and both dialogs drawn on the offscreen platform, saved
// under the test folder (screens/) for a look, and checked for drawn Chinese text.
#include "WindowTestSupport.h"

#include "app/MainFrame.h"
#include "app/OutputDlg.h"
#include "app/SaveDlg.h"

#include <QGlyphRun>
#include <QGroupBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QTextBrowser>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;

namespace {

fs::path ScreensFolder()
{
    fs::path dir = fs::path(QUILLO_TEST_TMP) / "app" / "screens";
    fs::create_directories(dir);
    return dir;
}

// Number of pixels clearly darker than the widget's background: drawn text and lines.
int InkedPixels(const QImage &image)
{
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixelColor(x, y).lightness() + 80 < background.lightness();
    return inked;
}

void Save(QWidget *widget, const char *name)
{
    widget->grab().save(QString::fromStdString((ScreensFolder() / name).string()));
}

} // namespace

TEST(WindowLook, MainWindowAndDialogsDrawTheirChineseTexts)
{
    SlidesInList slides(0);
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(50);
    Save(&frame, "main-window.png");
    // Each toolbar button shows its Chinese text beside the image.
    for (QAction *command : frame.m_wndToolBar->actions()) {
        auto *button = qobject_cast<QToolButton *>(frame.m_wndToolBar->widgetForAction(command));
        ASSERT_NE(button, nullptr);
        const QImage image = button->grab().toImage();
        EXPECT_GT(button->width(), 24 + button->fontMetrics().horizontalAdvance(command->text()) - 4);
        EXPECT_GT(InkedPixels(image.copy(28, 0, image.width() - 28, image.height())), 40)
            << command->text().toStdString();
    }

    CSaveDlg save(&frame);
    save.findChild<QLineEdit *>("IDC_MP4_PATH")->setText(QDir::home().filePath(QStringLiteral("视频/新品主图.mp4")));
    save.findChild<QLineEdit *>("IDC_MP3_PATH")->setText(QDir::home().filePath(QStringLiteral("音乐/九秒音乐.mp3")));
    save.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
    Save(&save, "save-dialog.png");
    for (const char *name : {"IDC_BROWSE_MP4", "IDC_BROWSE_MP3", "IDC_CLEAR_MP3", "IDOK", "IDCANCEL"}) {
        auto *button = save.findChild<QPushButton *>(name);
        EXPECT_GT(InkedPixels(button->grab().toImage()), 30) << name;
        // Two-line labels fit their buttons.
        const QRect needed = button->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, button->text());
        EXPECT_LE(needed.width(), button->width()) << name;
        EXPECT_LE(needed.height(), button->height()) << name;
    }
    // The format group's title and both formats, each whole on its line.
    auto *group = save.findChild<QGroupBox *>("IDC_VIDEO_FORMAT");
    const QImage groupImage = group->grab().toImage();
    EXPECT_GT(InkedPixels(groupImage.copy(0, 0, groupImage.width(), group->fontMetrics().height())), 30);
    for (const char *name : {"IDC_FORMAT_H264", "IDC_FORMAT_MPEG4"}) {
        auto *radio = save.findChild<QRadioButton *>(name);
        EXPECT_GT(InkedPixels(radio->grab().toImage()), 60) << name;
        EXPECT_LE(radio->sizeHint().width(), radio->width()) << name;
        EXPECT_LE(radio->geometry().right(), group->contentsRect().right()) << name;
    }

    COutputDlg *output = frame.m_pOutputDlg;
    output->SetProgress(40);
    output->SetFinished(false);
    output->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(output));
    QTest::qWait(20);
    Save(output, "output-generating.png");
    output->SetProgress(100);
    output->SetVideoCodec(quillo::exporter::VideoCodec::Mpeg4Part2);
    output->SetFinished(true);
    Save(output, "output-finished.png");
    auto *format = output->findChild<QLabel *>("IDC_EXPORT_FORMAT");
    EXPECT_GT(InkedPixels(format->grab().toImage()), 40);
    EXPECT_LE(format->sizeHint().width(), format->width());
    EXPECT_LE(format->geometry().bottom(), output->m_browser->geometry().top()) << "above the tips page";
    output->SetFailed(QString::fromUtf8("生成失败：无法创建视频文件。请确认所选文件夹存在并且可以写入。"), "");
    Save(output, "output-failed.png");
    auto *status = output->findChild<QLabel *>("IDC_EXPORT_STATUS");
    // The whole reason fits the status area.
    const QRect needed = status->fontMetrics().boundingRect(QRect(0, 0, status->width(), 1000),
                                                            Qt::TextWordWrap, status->text());
    EXPECT_LE(needed.height(), status->height());
    for (const char *name : {"IDOK", "IDC_OPEN_FOLDER", "IDCANCEL"}) {
        auto *button = output->findChild<QPushButton *>(name);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width()) << name;
    }
}

// Chinese, Japanese and Korean share the Han characters; a CJK font draws some of them, and the
// full-width punctuation, in each language's own forms ("！" stands centred in the Japanese
// forms, at the left in the Chinese ones). The program speaks Simplified Chinese whatever the
// desktop's locale (the tests run under the C locale): its texts take the Simplified Chinese
// forms.
TEST(WindowLook, ChineseTextsTakeTheSimplifiedChineseFormsWhateverTheLocale)
{
    const QString text = QString::fromUtf8("请添加图片！");
    QLabel label(text); // in the program's own font
    QTextLayout layout(text, label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun &run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    EXPECT_EQ(faces, QStringList{"Noto Sans CJK SC"});

    const auto drawn = [&text](const QFont &font) {
        QLabel shown(text);
        shown.setFont(font);
        shown.resize(200, 40);
        return shown.grab().toImage();
    };
    const auto inFace = [&label](const char *family) {
        QFont font = label.font();
        font.setFamilies({QString::fromUtf8(family)});
        return font;
    };
    const QImage simplified = drawn(inFace("Noto Sans CJK SC"));
    EXPECT_NE(simplified, drawn(inFace("Noto Sans CJK JP"))) << "the forms differ";
    EXPECT_EQ(drawn(label.font()), simplified);
}
