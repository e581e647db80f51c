// The main window: where and how big it opens, the splitter, the commands and their rules, and
// what Preview and Publish refuse.
#include "WindowTestSupport.h"

#include "app/ExportBridge.h"
#include "app/LeftFrame.h"
#include "app/LeftSplitter.h"
#include "app/XListView.h"
#include "app/MainFrame.h"
#include "app/OutputDlg.h"
#include "app/Resource.h"
#include "app/SaveDlg.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace quillo::testing;

namespace {

// Presses the splitter bar, drags the pointer through `xs` (splitter coordinates) and lets go.
void DragBar(CLeftSplitter *splitter, std::initializer_list<int> xs)
{
    // The bar between the two panes is handle 1, since a splitter's handle 0 is never shown. The
    // press lands on the bar's centre, so the pane's width afterwards is the last pointer x less
    // half the bar's width.
    QSplitterHandle *bar = splitter->handle(1);
    const QPoint grip(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    QPoint last = grip;
    for (int x : xs) {
        // Each x is mapped through global coordinates into the bar's own coordinates, which change
        // as the bar moves during the drag. `last` keeps the final mapped point so the release
        // happens where the drag ended.
        last = bar->mapFromGlobal(splitter->mapToGlobal(QPoint(x, bar->height() / 2)));
        // The move event is built by hand so its buttons carry the held left button, which marks
        // it as part of the drag.
        QMouseEvent move(QEvent::MouseMove, last, bar->mapToGlobal(last), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, last);
}

} // namespace

TEST(MainFrame, OpensAt50x50WithItsMinimumSizeAndA220PixelLeftColumn)
{
    CMainFrame frame;
    // The window is shown and exposed before its position and size are read, so these are the
    // laid-out values.
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.pos(), QPoint(50, 50));
    EXPECT_EQ(frame.size(), QSize(900, 630)); // asked for 800 x 600, the minimum wins
    EXPECT_EQ(frame.minimumSize(), QSize(900, 630));
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(frame.windowTitle(), QString::fromUtf8(AFX_IDS_APP_TITLE));
    // Commands such as New, Open and Save exist only as actions with shortcuts; the menu bar
    // itself holds none.
    EXPECT_TRUE(frame.menuBar()->actions().isEmpty()) << "no menu bar";

    // The band on top: 32 pixels high, three buttons with image and text beside it.
    EXPECT_EQ(frame.m_wndToolBar->height(), 32);
    EXPECT_EQ(frame.m_wndToolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Exactly three buttons, in order: Add photos, Preview, Publish.
    const QList<QAction *> buttons = frame.m_wndToolBar->actions();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0], frame.Command(ID_FILE_ADD_PHOTOS));
    EXPECT_EQ(buttons[1], frame.Command(ID_FILE_PREVIEW));
    EXPECT_EQ(buttons[2], frame.Command(ID_FILE_PUBLISH));
    EXPECT_EQ(buttons[2]->text(), QString::fromUtf8("生成主图视频"));
    for (QAction *button : buttons) {
        // Cut from the one bitmap, its magenta transparent: corners are see-through.
        const QImage image = button->icon().pixmap(24, 24).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24));
        // Both top corners must be fully transparent and the centre fully opaque.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(23, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(12, 12)), 255);
    }

    // `value(0)` gives 0 on an empty list, so a splitter without panes fails the check instead of
    // crashing.
    EXPECT_EQ(frame.m_wndSplitter->sizes().value(0), 220);
    // The left column keeps its width when the window grows; the preview takes the rest.
    frame.resize(1200, 700);
    // The short wait lets the resize and the splitter's layout pass run before the widths are
    // read.
    QTest::qWait(20);
    EXPECT_EQ(frame.m_wndSplitter->sizes().value(0), 220);
}

TEST(MainFrame, SplitterBarFollowsThePointerOnlyBetween164And356)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    CLeftSplitter *splitter = frame.m_wndSplitter;
    // Half the bar's width is subtracted from every expected width, because `DragBar` presses at
    // the bar's centre.
    const int barWidth = splitter->handle(1)->width();
    const int grip = barWidth / 2;

    // The bar starts at 220, so the pointer starts at 220 + grip; moving it 60 further leaves a
    // width of 280.
    DragBar(splitter, {220 + grip + 60});
    EXPECT_EQ(splitter->sizes().value(0), 280);
    // Past 356 the bar stays where the pointer last was inside the range.
    DragBar(splitter, {300, 340, 357, 420, 600});
    // 300 and 340 are accepted, 357 is refused, and neither 420 nor 600 moves the bar, so the
    // width is 340 - grip.
    EXPECT_EQ(splitter->sizes().value(0), 340 - grip);
    // 200 is accepted and 163, 100 and 20 are all refused, so the width is 200 - grip.
    DragBar(splitter, {200, 163, 100, 20});
    EXPECT_EQ(splitter->sizes().value(0), 200 - grip);

    // `OnMouseMove` is asked directly, and both ends of its range count as inside: 164 and 356 are
    // accepted, 163 and 357 are not.
    EXPECT_FALSE(CLeftSplitter::OnMouseMove({163, 10}));
    EXPECT_TRUE(CLeftSplitter::OnMouseMove({164, 10}));
    EXPECT_TRUE(CLeftSplitter::OnMouseMove({356, 10}));
    EXPECT_FALSE(CLeftSplitter::OnMouseMove({357, 10}));
}

TEST(MainFrame, CommandsFollowTheSelectionAndTheSlideCount)
{
    // One window serves every case, while each `SlidesInList` replaces the global list for its own
    // case.
    CMainFrame frame;
    struct Case {
        const char *name;
        int slides;
        std::initializer_list<int> selected;
        bool remove, moveUp, moveDown, shuffle;
    };
    // Remove needs a selection. Move up fails on the first slide and Move down on the last.
    // Neither move works with two slides selected. Shuffle needs two or more slides and ignores
    // the selection.
    const Case cases[] = {
        {"no slides", 0, {}, false, false, false, false},
        {"one slide, not selected", 1, {}, false, false, false, false},
        {"one slide, selected", 1, {1}, true, false, false, false},
        {"three slides, first selected", 3, {1}, true, false, true, true},
        {"three slides, middle selected", 3, {2}, true, true, true, true},
        {"three slides, last selected", 3, {3}, true, true, false, true},
        {"three slides, two selected", 3, {1, 3}, true, false, false, true},
        {"two slides, none selected", 2, {}, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SlidesInList slides(c.slides);
        slides.Select(c.selected);
        // The list's selected count is set by hand to match the slides that `Select` marked.
        frame.LeftPane()->GetListView()->m_nSelCount = int(c.selected.size());
        frame.LeftPane()->GetListView()->Invalidate(); // the list tells its commands
        EXPECT_EQ(frame.Command(ID_EDIT_REMOVE)->isEnabled(), c.remove);
        EXPECT_EQ(frame.Command(ID_EDIT_MOVE_UP)->isEnabled(), c.moveUp);
        EXPECT_EQ(frame.Command(ID_EDIT_MOVE_DOWN)->isEnabled(), c.moveDown);
        EXPECT_EQ(frame.Command(ID_EDIT_SHUFFLE)->isEnabled(), c.shuffle);
        // The toolbar's commands are always there.
        EXPECT_TRUE(frame.Command(ID_FILE_ADD_PHOTOS)->isEnabled());
        EXPECT_TRUE(frame.Command(ID_FILE_PREVIEW)->isEnabled());
        EXPECT_TRUE(frame.Command(ID_FILE_PUBLISH)->isEnabled());
    }
}

TEST(MainFrame, CtrlNOAndSDoNothing)
{
    SlidesInList slides(2);
    MessageBoxRecorder boxes;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The window is activated so the Ctrl shortcuts reach it.
    frame.activateWindow();
    int triggered = 0;
    // Each trigger of New, Open or Save is counted, which tells whether a shortcut reached its
    // command without relying on any effect it has.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE})
        QObject::connect(frame.Command(id), &QAction::triggered, [&triggered] { ++triggered; });
    for (Qt::Key key : {Qt::Key_N, Qt::Key_O, Qt::Key_S})
        QTest::keyClick(&frame, key, Qt::ControlModifier);
    // The wait lets the key events, and anything they queue, run before the checks.
    QTest::qWait(20);
    EXPECT_EQ(triggered, 3) << "the shortcuts reach their commands";
    // Beyond triggering, the commands show no message, open no dialog, leave the list as it was
    // and do not start an export.
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog opened";
    EXPECT_EQ(g_slideCount, 2);
    EXPECT_EQ(frame.m_bBusy, 0);
}

// Each control of the window runs its command exactly once: a second run of Add photos opens a
// second file dialog, of a move moves the slide on, of Remove removes the next top slide and of
// Shuffle exchanges two slides back. Preview and Publish answer with the busy message.
TEST(MainFrame, EachControlRunsItsCommandOnce)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QToolBar *top = frame.m_wndToolBar;
    auto *left = frame.LeftPane()->findChild<QToolBar *>();
    ASSERT_NE(left, nullptr);
    struct Case {
        const char *name;
        QToolBar *bar; // the command's button is clicked there; nullptr: the command is triggered
        QAction *command;
        int slides, selected;
        int fileDialogs, busyBoxes;
        std::vector<int> order; // the slides, each by its first position, afterwards
    };
    // Remove with the third of five slides selected leaves positions {1, 2, 4, 5}. Move up swaps
    // slides 2 and 3, and Move down swaps slides 3 and 4.
    const Case cases[] = {
        {"toolbar: add photos", top, frame.Command(ID_FILE_ADD_PHOTOS), 5, 3, 1, 0, {1, 2, 3, 4, 5}},
        {"hidden menu: add photos", nullptr, frame.Command(ID_EDIT_ADD_PHOTOS), 5, 3, 1, 0, {1, 2, 3, 4, 5}},
        {"toolbar: preview", top, frame.Command(ID_FILE_PREVIEW), 5, 3, 0, 1, {1, 2, 3, 4, 5}},
        {"toolbar: publish", top, frame.Command(ID_FILE_PUBLISH), 5, 3, 0, 1, {1, 2, 3, 4, 5}},
        {"left pane: add", left, left->actions().value(0), 5, 3, 1, 0, {1, 2, 3, 4, 5}},
        {"left pane: remove", left, left->actions().value(1), 5, 3, 0, 0, {1, 2, 4, 5}},
        {"left pane: move up", left, left->actions().value(2), 5, 3, 0, 0, {1, 3, 2, 4, 5}},
        {"left pane: move down", left, left->actions().value(3), 5, 3, 0, 0, {1, 2, 4, 3, 5}},
        {"left pane: shuffle", left, left->actions().value(4), 2, 1, 0, 0, {2, 1}},
    };
    frame.m_bBusy = 1; // Preview and Publish stop at their first step
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SlidesInList slides(c.slides);
        // Each slide's display time holds its first position, so the order afterwards can be read
        // back from the display times.
        int position = 1;
        for (auto &slide : g_slideList)
            slide->m_nDisplayTime = position++;
        slides.Select({c.selected});
        XListView *list = frame.LeftPane()->GetListView();
        // Exactly one slide is selected in every case, matching `Select({c.selected})`.
        list->m_nSelCount = 1;
        list->RecalcItemLayout(); // the commands follow the new list
        MessageBoxRecorder boxes;
        int fileDialogs = 0;
        QTimer closer; // closes each file dialog as it comes up
        // A file dialog runs its own event loop, so this timer fires inside that loop. It counts
        // the dialog and rejects it, which lets the click return.
        QObject::connect(&closer, &QTimer::timeout, [&fileDialogs] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                ++fileDialogs;
                dialog->reject();
            }
        });
        closer.start(5);

        if (c.bar != nullptr)
            QTest::mouseClick(c.bar->widgetForAction(c.command), Qt::LeftButton);
        else
            c.command->trigger();
        // Work queued by the command runs here, before anything is counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(fileDialogs, c.fileDialogs);
        EXPECT_EQ(boxes.texts.size(), std::size_t(c.busyBoxes));
        for (const QString &text : boxes.texts)
            EXPECT_EQ(text, QString::fromUtf8(IDS_BUSY_EXPORTING));
        std::vector<int> order;
        for (const auto &slide : g_slideList)
            order.push_back(slide->m_nDisplayTime);
        EXPECT_EQ(order, c.order);
    }
    frame.m_bBusy = 0;
}

TEST(MainFrame, PreviewAndPublishAreRefusedWhileBusy)
{
    SlidesInList slides(1);
    MessageBoxRecorder boxes;
    CMainFrame frame;
    frame.m_bBusy = 1;
    bool dialogCameUp = false;
    // The callback records whether a save dialog came up; the busy check must stop Publish before
    // that point.
    WhenModal<CSaveDlg> answer([&dialogCameUp](CSaveDlg *dialog) {
        dialogCameUp = true;
        dialog->reject();
    });
    frame.Command(ID_FILE_PUBLISH)->trigger();
    frame.Command(ID_FILE_PREVIEW)->trigger();
    // The wait gives any queued dialog or message time to appear.
    QTest::qWait(100);
    ASSERT_EQ(boxes.texts.size(), 2u);
    for (const QString &text : boxes.texts)
        EXPECT_EQ(text, QString::fromUtf8("正在生成主图视频中，请稍等..."));
    // The busy message offers only the OK button.
    EXPECT_EQ(boxes.buttons[0], QMessageBox::Ok);
    EXPECT_FALSE(dialogCameUp);
    EXPECT_FALSE(frame.m_pOutputDlg->isVisible());
    frame.m_bBusy = 0;
}

TEST(MainFrame, PublishWithoutSlidesAsksForPhotosAndCancelStartsNothing)
{
    MessageBoxRecorder boxes;
    CMainFrame frame;
    {
        // The inner scope ends the empty list before the second part, which uses one slide.
        SlidesInList none(0);
        frame.OnPublish();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], QString::fromUtf8(IDS_NO_SLIDES));
        EXPECT_EQ(boxes.icons[0], QMessageBox::Information);
    }
    SlidesInList slides(1);
    g_slidesChangedSinceBuild = 0; // as a Preview of the list leaves it
    bool dialogCameUp = false;
    // Pressing the dialog's Cancel button by its object name takes the same path as a user's
    // click.
    WhenModal<CSaveDlg> answer([&dialogCameUp](CSaveDlg *dialog) {
        dialogCameUp = true;
        dialog->findChild<QPushButton *>("IDCANCEL")->click();
    });
    frame.OnPublish();
    EXPECT_TRUE(dialogCameUp);
    EXPECT_EQ(frame.m_bBusy, 0);
    EXPECT_FALSE(frame.m_pOutputDlg->isVisible());
    // The count is still the one message from the empty list, so cancelling the save dialog shows
    // nothing further.
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// The percent is frame * 100 / count, truncated. For example, 3 * 100 / 225 = 1.33 gives 1, 112
// gives 49, 224 gives 99, and 2 of 3 gives 66.
TEST(MainFrame, ProgressIsTheFinishedShareTruncated)
{
    CMainFrame frame;
    auto *progress = frame.m_pOutputDlg->findChild<QProgressBar *>("IDC_EXPORT_PROGRESS");
    frame.m_bBusy = 1;
    const struct {
        long frame;
        long count;
        int percent;
    } steps[] = {{0, 225, 0}, {1, 225, 0}, {2, 225, 0}, {3, 225, 1}, {112, 225, 49}, {224, 225, 99}, {2, 3, 66}};
    for (const auto &step : steps) {
        frame.ExportBridge()->OnProgress(step.frame, step.count);
        // Progress reaches the bar through events posted to the frame; they are delivered here,
        // before the value is read.
        QCoreApplication::sendPostedEvents(&frame);
        EXPECT_EQ(progress->value(), step.percent) << step.frame << " of " << step.count;
    }
    // A successful finish sets the bar to 100, clears the busy flag and enables OK.
    quillo::exporter::ExportOutcome finished;
    finished.succeeded = true;
    frame.ExportBridge()->OnDone(finished);
    QCoreApplication::sendPostedEvents(&frame);
    EXPECT_EQ(progress->value(), 100);
    EXPECT_EQ(frame.m_bBusy, 0);
    EXPECT_TRUE(frame.m_pOutputDlg->findChild<QPushButton *>("IDOK")->isEnabled());
}

TEST(MainFrame, WindowChangesDuringAnExportBringTheOutputDialogBack)
{
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.move(80, 80);
    QTest::qWait(20);
    // While idle, moving the window leaves the output dialog hidden.
    EXPECT_FALSE(frame.m_pOutputDlg->isVisible()) << "not while idle";

    frame.m_bBusy = 1;
    frame.move(120, 90);
    QTest::qWait(20);
    EXPECT_TRUE(frame.m_pOutputDlg->isVisible()) << "moved";
    // The dialog is hidden before each change, so each check sees only the effect of that change.
    frame.m_pOutputDlg->hide();
    frame.showMinimized();
    QTest::qWait(20);
    EXPECT_TRUE(frame.m_pOutputDlg->isVisible()) << "minimised";
    frame.m_pOutputDlg->hide();
    frame.showNormal();
    QTest::qWait(20);
    EXPECT_TRUE(frame.m_pOutputDlg->isVisible()) << "restored";
    frame.m_bBusy = 0;
}

TEST(MainFrame, MissingRendererIsReportedAndEndsTheProgram)
{
    MessageBoxRecorder boxes;
    // The renderer factory returns null. This stands for a renderer that cannot be created.
    CMainFrame frame([] { return std::unique_ptr<quillo::swfplayer::IFrameRenderer>(); });
    bool quit = false;
    QObject::connect(&frame, &CMainFrame::quitRequested, [&quit] { quit = true; });
    // The report and the quit request come after construction, so the test polls for up to 5000
    // ms.
    EXPECT_TRUE(WaitFor([&quit] { return quit; }, 5000));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], QString::fromUtf8("很遗憾，您的软件安装不完整。建议您重新安装。"));
}

TEST(MainFrame, TheWorkersReasonDecidesWhatTheFinishedDialogOffers)
{
    using quillo::exporter::ExportError;
    const struct {
        const char *name;
        std::vector<ExportError> reasons;
        bool videoOffered;
        QString status;
    } cases[] = {
        {"success", {}, true, QString::fromUtf8("生成结束")},
        {"disk full", {ExportError::DiskFull}, false,
         QString::fromUtf8(quillo::exporter::ExportErrorText(ExportError::DiskFull))},
        {"first reason wins", {ExportError::FrameUnreadable, ExportError::OutputWriteFailed}, false,
         QString::fromUtf8(quillo::exporter::ExportErrorText(ExportError::FrameUnreadable))},
        {"sound left out: the video is there", {ExportError::AudioUnreadable}, true,
         QString::fromUtf8("生成结束。") +
             QString::fromUtf8(quillo::exporter::ExportErrorText(ExportError::AudioUnreadable))},
        {"a reason this window does not know", {ExportError(200)}, false,
         QString::fromUtf8("无法生成视频：视频没有完整生成。")},
    };
    CMainFrame frame;
    COutputDlg *dialog = frame.m_pOutputDlg;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same frame and dialog are used for every case, so the busy flag, the progress and
        // the finished state are reset first.
        frame.m_bBusy = 1;
        dialog->SetProgress(0);
        dialog->SetFinished(false);
        // The job's reasons as the worker notes them, in the order they happened.
        quillo::exporter::ExportOutcome outcome;
        for (ExportError reason : c.reasons)
            outcome.Note(reason, "detail");
        // The job counts as succeeded only when no reason was noted.
        outcome.succeeded = outcome.error == ExportError::None;
        frame.ExportBridge()->OnDone(outcome);
        QCoreApplication::sendPostedEvents(&frame);
        EXPECT_EQ(frame.m_bBusy, 0);
        EXPECT_EQ(dialog->findChild<QLabel *>("IDC_EXPORT_STATUS")->text(), c.status);
        EXPECT_EQ(dialog->findChild<QPushButton *>("IDOK")->isEnabled(), c.videoOffered);
        EXPECT_EQ(dialog->findChild<QPushButton *>("IDC_OPEN_FOLDER")->isEnabled(), c.videoOffered);
        EXPECT_TRUE(dialog->findChild<QPushButton *>("IDCANCEL")->isEnabled());
        // The bar shows 100 only when the video is offered.
        EXPECT_EQ(dialog->findChild<QProgressBar *>("IDC_EXPORT_PROGRESS")->value() == 100, c.videoOffered);
        // `isVisibleTo(dialog)` tells whether the label would show along with the dialog, which is
        // never shown here.
        EXPECT_EQ(dialog->findChild<QLabel *>("IDC_EXPORT_FORMAT")->isVisibleTo(dialog), c.videoOffered);
    }
}
