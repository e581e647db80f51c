// The main window keeps the movie that plays, and that Publish renders, the movie of the list on
// screen: Publish builds it first when the list changed since the last build, a cancelled build
// or an empty list leaves no movie playing, a value being typed is part of the list that Preview
// and Publish read, and a click on the preview pane ends that typing.
#include "WindowTestSupport.h"

#include "app/LeftFrame.h"
#include "app/MainFrame.h"
#include "app/NumEdit.h"
#include "app/PreviewSWFView.h"
#include "app/ProgressWnd.h"
#include "app/Resource.h"
#include "app/SaveDlg.h"
#include "app/SwfPlayerWidget.h"
#include "app/XListView.h"
#include "model/Transitions.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;

namespace {

// A 540 x 540 photo in one colour, made once per folder and colour.
std::string ColourPhoto(const fs::path &dir, QColor colour)
{
    const fs::path path = dir / (colour.name().mid(1).toStdString() + ".png");
    if (!fs::exists(path)) {
        QImage image(540, 540, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    }
    return path.string();
}

// `count` slides of photos in different colours, each shown 2 s with a 1 s fade after it: 3 s a
// slide, 9 s for three.
void SetSlides(const fs::path &dir, int count)
{
    SlidesInList::Clear();
    for (int i = 0; i < count; ++i) {
        auto slide = std::make_unique<CSlideItem>();
        const std::string photo = ColourPhoto(dir, QColor::fromHsv(i * 70 % 360, 200, 220));
        EXPECT_TRUE(slide->SetImagePath(photo));
        EXPECT_TRUE(slide->LoadThumbnail(photo.c_str()));
        slide->SetZoomInPreset();
        slide->m_nDisplayTime = 2;
        slide->m_nTransitionId = ID_TRANSITION_FADE_IN;
        slide->m_nTransitionTime = 1;
        g_slideList.push_back(std::move(slide));
    }
    g_slideCount = count;
}

// The frames of the movie at `path` as the export renders it; -1 when it cannot be read.
long MovieFrames(const std::string &path)
{
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(path.c_str());
    renderer->SetImageWidth(540);
    renderer->SetImageHeight(540);
    renderer->SetRenderOption(0);
    if (!renderer->BeginConversion())
        return -1;
    const long frames = renderer->GetFrameCount();
    renderer->EndConversion();
    return frames;
}

// The frames the list asks for: display and transition times at 25 frames a second.
long ListFrames()
{
    long seconds = 0;
    for (const auto &slide : g_slideList)
        seconds += slide->m_nDisplayTime + slide->m_nTransitionTime;
    return seconds * 25;
}

// What Publish had when its save dialog came up; the dialog is then cancelled.
struct AtSaveDialog {
    bool shown = false;
    long frames = -1;       // of the movie Publish hands to the export
    long framesPlayed = -1; // by the preview pane: 1 when the movie was just loaded
};

std::unique_ptr<WhenModal<CSaveDlg>> CancelSaveDialog(CMainFrame &frame, AtSaveDialog &seen)
{
    return std::make_unique<WhenModal<CSaveDlg>>([&frame, &seen](CSaveDlg *dialog) {
        seen.shown = true;
        seen.frames = MovieFrames(frame.m_strTempSwfPath);
        seen.framesPlayed = frame.PreviewPane()->Player()->FramesPlayed();
        dialog->findChild<QPushButton *>("IDCANCEL")->click();
    });
}

QPoint Centre(const RECT &r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A shown, active main window over the slides in the list, laid out.
struct ShownFrame {
    ShownFrame()
    {
        frame.show();
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
        List()->RecalcItemLayout();
        List()->viewport()->repaint();
    }
    XListView *List() const { return frame.LeftPane()->GetListView(); }
    // Selects slide `n` (from 1) with a click on its picture and opens the editor of its display
    // time with a click on that cell.
    CNumEdit *EditDisplayTime(int n)
    {
        CSlideItem &slide = **std::next(g_slideList.begin(), n - 1);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Centre(slide.m_rcThumbnail));
        List()->viewport()->repaint();
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, Centre(slide.m_rcDisplayTimeCell));
        return List()->findChild<CNumEdit *>();
    }
    void ClickCommand(int id)
    {
        QTest::mouseClick(frame.m_wndToolBar->widgetForAction(frame.Command(id)), Qt::LeftButton);
    }
    CMainFrame frame;
};

} // namespace

TEST(ListToMovie, PublishBuildsTheMovieFirstWhenTheListChangedSinceItWasBuilt)
{
    const fs::path dir = FreshFolder("list-to-movie");
    struct Case {
        const char *name;
        bool previewFirst;
        void (*change)(CMainFrame &);
        QMessageBox::StandardButton answer; // to the nine-second question
        bool asks, saveDialog, builds;
    };
    const auto none = [](CMainFrame &) {};
    const Case cases[] = {
        {"no Preview yet", false, none, QMessageBox::Ok, false, true, true},
        {"unchanged since the Preview", true, none, QMessageBox::Ok, false, true, false},
        {"a slide removed since the Preview", true,
         [](CMainFrame &frame) {
             (*std::next(g_slideList.begin()))->m_bSelected = 1;
             frame.LeftPane()->GetListView()->m_nSelCount = 1;
             frame.LeftPane()->GetListView()->Invalidate(); // the list tells its commands
             frame.Command(ID_EDIT_REMOVE)->trigger();
             ASSERT_EQ(g_slideCount, 2);
         },
         QMessageBox::Ok, true, true, true},
        {"a time set since the Preview", true, [](CMainFrame &) { CNumEdit::StoreValue(*g_slideList.front(), 0, 4); },
         QMessageBox::Ok, true, true, true},
        {"the question answered with Cancel", true,
         [](CMainFrame &) { CNumEdit::StoreValue(*g_slideList.front(), 0, 4); }, QMessageBox::Cancel, true, false,
         false},
        {"the last Preview cancelled", true,
         [](CMainFrame &frame) {
             QTimer cancel;
             QObject::connect(&cancel, &QTimer::timeout, [&cancel] {
                 for (QWidget *w : QApplication::topLevelWidgets())
                     if (auto *progress = qobject_cast<CProgressWnd *>(w); progress && progress->isVisible()) {
                         QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
                         cancel.stop();
                     }
             });
             cancel.start(0);
             frame.OnPreview();
             EXPECT_FALSE(frame.PreviewPane()->Player()->HasMovie()) << "no movie plays after a cancel";
         },
         QMessageBox::Ok, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetSlides(dir, 3);
        CMainFrame frame;
        if (c.previewFirst) {
            frame.OnPreview();
            ASSERT_TRUE(frame.PreviewPane()->Player()->HasMovie());
        }
        c.change(frame);
        // The movie that plays moves on by hand only: a new one starts again at frame 1.
        CSwfPlayerWidget *player = frame.PreviewPane()->Player();
        player->SetClockRunning(false);
        if (player->HasMovie()) {
            player->StepFrame();
            player->StepFrame();
        }
        AtSaveDialog seen;
        auto answer = CancelSaveDialog(frame, seen);
        MessageBoxRecorder boxes(c.answer);
        frame.OnPublish();
        EXPECT_EQ(boxes.texts.size(), c.asks ? 1u : 0u);
        if (c.asks && !boxes.texts.empty()) {
            EXPECT_EQ(boxes.texts[0], QString::fromUtf8(kNotNineSecondsQuestion));
        }
        EXPECT_EQ(seen.shown, c.saveDialog);
        EXPECT_EQ(frame.m_bBusy, 0);
        if (c.saveDialog) {
            EXPECT_EQ(seen.framesPlayed == 1, c.builds) << seen.framesPlayed;
            EXPECT_EQ(seen.frames, ListFrames()) << "the movie Publish renders is the list's";
            EXPECT_TRUE(player->HasMovie()) << "and it plays";
        }
    }
    SlidesInList::Clear();
}

TEST(ListToMovie, DeletingEverySlideStopsTheMovie)
{
    const fs::path dir = FreshFolder("delete-all");
    SetSlides(dir, 2);
    ShownFrame shown;
    CMainFrame &frame = shown.frame;
    MessageBoxRecorder boxes(QMessageBox::Ok); // 6 s: go on
    frame.OnPreview();
    CSwfPlayerWidget *player = frame.PreviewPane()->Player();
    ASSERT_TRUE(player->HasMovie());

    // Both slides selected with clicks, then the left pane's remove button.
    const QPoint first = Centre(g_slideList.front()->m_rcThumbnail);
    const QPoint second = Centre(g_slideList.back()->m_rcThumbnail);
    QTest::mouseClick(shown.List()->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(shown.List()->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    ASSERT_EQ(shown.List()->m_nSelCount, 2);
    auto *leftBar = frame.LeftPane()->findChild<QToolBar *>();
    ASSERT_NE(leftBar, nullptr);
    QAction *remove = nullptr;
    for (QAction *action : leftBar->actions())
        if (action->toolTip() == QString::fromUtf8("删除图片"))
            remove = action;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(leftBar->widgetForAction(remove), Qt::LeftButton);
    ASSERT_EQ(g_slideCount, 0);

    EXPECT_FALSE(player->HasMovie());
    const QImage pane = player->grab().toImage();
    EXPECT_EQ(pane.pixel(270, 270), qRgb(0, 0, 0)) << "an empty, black stage";
    boxes.texts.clear();
    frame.OnPublish();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QString::fromUtf8(IDS_NO_SLIDES));
}

TEST(ListToMovie, PreviewAndPublishTakeTheValueBeingTyped)
{
    const fs::path dir = FreshFolder("typed");
    for (const int command : {ID_FILE_PREVIEW, ID_FILE_PUBLISH}) {
        SCOPED_TRACE(command == ID_FILE_PREVIEW ? "Preview" : "Publish");
        SetSlides(dir, 3); // 9 s
        ShownFrame shown;
        QPointer<CNumEdit> edit = shown.EditDisplayTime(1);
        ASSERT_FALSE(edit.isNull());
        QTest::keyClicks(edit, "5"); // no Enter: the editor stays open
        AtSaveDialog seen;
        auto answer = CancelSaveDialog(shown.frame, seen);
        MessageBoxRecorder boxes(QMessageBox::Ok);
        shown.ClickCommand(command);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(edit.isNull()) << "the editor is closed";
        EXPECT_EQ(g_slideList.front()->m_nDisplayTime, 5);
        EXPECT_EQ(boxes.texts.size(), 1u) << "12 s: the nine-second question";
        EXPECT_EQ(MovieFrames(shown.frame.m_strTempSwfPath), 12 * 25);
        EXPECT_EQ(seen.shown, command == ID_FILE_PUBLISH);
    }
    SlidesInList::Clear();
}

TEST(ListToMovie, AClickOnThePreviewPaneEndsAnEdit)
{
    const fs::path dir = FreshFolder("click-pane");
    SetSlides(dir, 2);
    ShownFrame shown;
    CPreviewSWFView *pane = shown.frame.PreviewPane();
    const struct {
        const char *where;
        QWidget *widget;
        QPoint at;
    } places[] = {
        {"on the movie", pane->Player(), QPoint(270, 270)},
        {"on the label", pane->Label(), QPoint(5, 5)},
    };
    int typed = 3;
    for (const auto &place : places) {
        SCOPED_TRACE(place.where);
        QPointer<CNumEdit> edit = shown.EditDisplayTime(1);
        ASSERT_FALSE(edit.isNull());
        QTest::keyClicks(edit, QString::number(typed));
        QTest::mouseClick(place.widget, Qt::LeftButton, {}, place.at);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(edit.isNull());
        EXPECT_EQ(g_slideList.front()->m_nDisplayTime, typed);
        ++typed;
    }
    SlidesInList::Clear();
}
