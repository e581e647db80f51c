// The slide list view driven with real mouse, key and wheel events: selection, cell actions,
// menus, moves, delete and scrolling.

#include "SlideListFixture.h"

#include "app/NumEdit.h"
#include "app/SlideListMenus.h"
#include "app/XListView.h"
#include "model/Transitions.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <set>

using namespace slidelist_test;

namespace {

constexpr int kW = 180;      // layout width of these tests
constexpr int kH = kW + 50;  // item height

// A point on the thumbnail of the item at 0-based screen row `row`: in no cell.
QPoint OnThumbnail(int row) { return QPoint(100, row * kH + 100); }
QPoint OnDisplayTime(int row) { return QPoint(kW - 30, row * kH + kW + 16); }
QPoint OnTransitionTime(int row) { return QPoint(kW - 30, row * kH + kW + 36); }
// Just left of the drop-down mark, inside a narrowed text cell.
QPoint OnPanZoom(int row) { return QPoint(kW - 45 - 12, row * kH + kW + 16); }
QPoint OnTransition(int row) { return QPoint(kW - 45 - 12, row * kH + kW + 36); }

void Click(XListView &view, QPoint p, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(view.viewport(), button, modifiers, p);
}

QAction *ActionWithId(QMenu *menu, int id)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && !action->menu() && action->data().toInt() == id)
            return action;
    return nullptr;
}

QAction *SubmenuAction(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions())
        if (action->menu() && action->text() == title)
            return action;
    return nullptr;
}

// Answers the next menu by clicking the entry with `id` (inside the submenu `submenu` when it is
// not empty); an id of 0 dismisses the menu with Esc. `shownAt` receives the menu's position.
void AnswerMenu(int id, const QString &submenu = {}, QPoint *shownAt = nullptr)
{
    WhenUp(ActivePopup, [id, submenu, shownAt](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        ASSERT_NE(menu, nullptr);
        if (shownAt)
            *shownAt = menu->pos();
        if (id == 0) {
            QTest::keyClick(menu, Qt::Key_Escape);
            return;
        }
        if (submenu.isEmpty()) {
            QAction *action = ActionWithId(menu, id);
            ASSERT_NE(action, nullptr) << id;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
        QAction *opener = SubmenuAction(menu, submenu);
        ASSERT_NE(opener, nullptr) << submenu.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(opener).center());
        WhenUp([menu]() -> QWidget * { QWidget *p = ActivePopup(); return p != menu ? p : nullptr; },
               [id](QWidget *sub) {
                   auto *subMenu = qobject_cast<QMenu *>(sub);
                   QAction *action = ActionWithId(subMenu, id);
                   ASSERT_NE(action, nullptr) << id;
                   QTest::mouseClick(subMenu, Qt::LeftButton, {}, subMenu->actionGeometry(action).center());
               });
    });
}

struct MenuState {
    bool up = false, down = false, remove = false;
};

// Right-clicks item `row` with the context menu answered by `id` (0: dismissed); returns the
// enabled state of its entries as shown.
MenuState RightClick(XListView &view, int row, int id = 0)
{
    auto state = std::make_shared<MenuState>();
    WhenUp(ActivePopup, [state, id](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        state->up = ActionWithId(menu, ID_SLIDE_MOVE_UP)->isEnabled();
        state->down = ActionWithId(menu, ID_SLIDE_MOVE_DOWN)->isEnabled();
        state->remove = ActionWithId(menu, ID_SLIDE_DELETE)->isEnabled();
        if (id == 0)
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ActionWithId(menu, id)).center());
    });
    Click(view, OnThumbnail(row), {}, Qt::RightButton);
    QCoreApplication::processEvents();
    return *state;
}

QRect Handle(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

void Wheel(XListView &view, int delta)
{
    const QPoint p(50, 50);
    QWheelEvent event(p, view.viewport()->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
}

} // namespace

TEST_F(SlideListTest, ClicksSelectAndAnchorByTheirModifiers)
{
    AddSlides(5);
    XListView view;
    ShowView(view, kW, 5 * kH + 20); // all five fit

    // Shift without an anchor does nothing.
    Click(view, OnThumbnail(2), Qt::ShiftModifier);
    EXPECT_TRUE(Selected().empty());

    struct Step {
        int row;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        std::vector<int> selected;
        int anchor;
    };
    const Step steps[] = {
        {1, {}, Qt::LeftButton, {2}, 2},
        {3, Qt::ControlModifier, Qt::LeftButton, {2, 4}, 4},
        {0, Qt::ShiftModifier, Qt::LeftButton, {1, 2, 3, 4}, 4},  // range to the anchor
        {3, Qt::ShiftModifier, Qt::LeftButton, {1, 2, 3, 4}, 4},  // on the anchor: unchanged
        {2, {}, Qt::LeftButton, {3}, 3},                          // selected slide, no cell
        {2, Qt::ControlModifier, Qt::LeftButton, {}, 3},
        {2, Qt::ControlModifier, Qt::LeftButton, {3}, 3},
        {0, Qt::ControlModifier, Qt::RightButton, {1, 3}, 1},     // no menu with Ctrl
        {4, Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton, {1, 2, 3, 4, 5}, 1},
        {2, Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton, {1, 2, 3}, 1},
    };
    for (const Step &step : steps) {
        Click(view, OnThumbnail(step.row), step.modifiers, step.button);
        EXPECT_EQ(Selected(), step.selected) << "row " << step.row;
        EXPECT_EQ(view.m_nSelCount, static_cast<int>(step.selected.size()));
        EXPECT_EQ(view.m_nAnchor, step.anchor);
    }

    // A right click on one slide of the selection keeps it; on another it selects only that one.
    RightClick(view, 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    RightClick(view, 4);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));
    EXPECT_EQ(view.m_nAnchor, 5);

    // Below the last item nothing happens.
    Click(view, QPoint(100, 5 * kH + 10));
    EXPECT_EQ(Selected(), (std::vector<int>{5}));

    // The second press of a double click is not a click: the first press selects, nothing opens.
    const QPoint cell = OnDisplayTime(1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(view.findChild<CNumEdit *>(), nullptr);
}

TEST_F(SlideListTest, TransitionMenuSetsTheTransitionAndItsTime)
{
    AddSlides(2);
    XListView view;
    ShowView(view, kW, 2 * kH);
    Click(view, OnThumbnail(0));
    view.viewport()->repaint();

    CSlideItem &slide = Slide(1);
    slide.m_nTransitionId = ID_TRANSITION_FADE_IN;
    struct Choice {
        int id;
        QString submenu;
        int timeBefore;
        int timeAfter;
    };
    const Choice choices[] = {
        {ID_TRANSITION_NONE, {}, 1, 0},
        {ID_TRANSITION_ROTATE_IN, {}, 0, 1},
        {ID_TRANSITION_BLINDS_VERTICAL, QStringLiteral("百叶窗过渡"), 3, 3},
        {ID_TRANSITION_UNCOVER_UP_RIGHT, QStringLiteral("揭开"), 0, 1},
        {ID_TRANSITION_CROSS, QStringLiteral("以多种形状进入"), 7, 7},
    };
    for (const Choice &choice : choices) {
        slide.m_nTransitionTime = choice.timeBefore;
        g_slidesModified = 0;
        view.viewport()->repaint();
        const RECT drawn = slide.m_rcTransitionCell;
        QPoint shownAt;
        AnswerMenu(choice.id, choice.submenu, &shownAt);
        Click(view, OnTransition(0));
        EXPECT_EQ(slide.m_nTransitionId, choice.id);
        EXPECT_EQ(slide.m_nTransitionTime, choice.timeAfter);
        EXPECT_EQ(g_slidesModified, 1);
        // The menu opens at the bottom-left corner of the drawn text cell.
        EXPECT_EQ(shownAt, view.viewport()->mapToGlobal(QPoint(drawn.left, drawn.bottom)));
    }

    // Dismissed: nothing stored.
    g_slidesModified = 0;
    AnswerMenu(0);
    Click(view, OnTransition(0));
    EXPECT_EQ(slide.m_nTransitionId, ID_TRANSITION_CROSS);
    EXPECT_EQ(g_slidesModified, 0);

    // Left of the drawn text, on the same row, is no menu.
    view.viewport()->repaint();
    Click(view, QPoint(slide.m_rcTransitionCell.left - 3, kW + 36));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(SlideListTest, TransitionMenuHoldsEveryTransitionOnce)
{
    QMenu menu;
    BuildTransitionMenu(menu);
    int submenus = 0;
    std::multiset<int> ids;
    for (QAction *action : menu.actions()) {
        if (action->menu()) {
            ++submenus;
            for (QAction *inner : action->menu()->actions())
                ids.insert(inner->data().toInt());
        } else if (!action->isSeparator()) {
            ids.insert(action->data().toInt());
        }
    }
    EXPECT_EQ(submenus, 10);
    std::multiset<int> table;
    for (const CTransitionInfo &row : g_transitionTable)
        table.insert(row.nCommandId);
    EXPECT_EQ(ids, table);
    EXPECT_EQ(menu.actions().back()->data().toInt(), ID_TRANSITION_NONE);
}

TEST_F(SlideListTest, PanZoomMenuAppliesThePreset)
{
    g_slideList.push_back(MakeSlide(100, 75));
    g_slideList.back()->m_imageInfo = {1000, 750};
    g_slideList.push_back(MakeSlide(100, 100));
    g_slideList.back()->m_pThumbnail.reset(); // a photo that never loaded
    g_slideCount = 2;
    XListView view;
    ShowView(view, kW, 2 * kH);
    Click(view, OnThumbnail(0));
    view.viewport()->repaint();

    const std::pair<int, int> choices[] = {
        {ID_PANZOOM_LEFT_TO_RIGHT, PANZOOM_LEFT_TO_RIGHT}, {ID_PANZOOM_RIGHT_TO_LEFT, PANZOOM_RIGHT_TO_LEFT},
        {ID_PANZOOM_TOP_TO_BOTTOM, PANZOOM_TOP_TO_BOTTOM}, {ID_PANZOOM_BOTTOM_TO_TOP, PANZOOM_BOTTOM_TO_TOP},
        {ID_PANZOOM_ZOOM_IN, PANZOOM_ZOOM_IN},             {ID_PANZOOM_ZOOM_OUT, PANZOOM_ZOOM_OUT},
        {ID_PANZOOM_CENTRED, PANZOOM_CENTRED},
    };
    for (const auto &[id, kind] : choices) {
        view.viewport()->repaint();
        AnswerMenu(id);
        Click(view, OnPanZoom(0));
        EXPECT_EQ(Slide(1).m_nPanZoomKind, kind);
    }
    // The worked values of a 1000 x 750 photo panned left to right.
    view.viewport()->repaint();
    AnswerMenu(ID_PANZOOM_LEFT_TO_RIGHT);
    Click(view, OnPanZoom(0));
    EXPECT_EQ(Slide(1).m_panZoomStart, (CPanZoomKey{-180, 0, 134, 100}));
    EXPECT_EQ(Slide(1).m_panZoomEnd, (CPanZoomKey{0, 0, 134, 100}));

    // Without a thumbnail the preset is refused, but the list still counts as edited.
    Click(view, OnThumbnail(1));
    view.viewport()->repaint();
    g_slidesModified = 0;
    AnswerMenu(ID_PANZOOM_ZOOM_OUT);
    Click(view, OnPanZoom(1));
    EXPECT_EQ(Slide(2).m_nPanZoomKind, PANZOOM_CENTRED);
    EXPECT_EQ(g_slidesModified, 1);
}

TEST_F(SlideListTest, ContextMenuGraysMovesByTheSelection)
{
    AddSlides(4);
    XListView view;
    ShowView(view, kW, 4 * kH);

    MenuState first = RightClick(view, 0);
    EXPECT_FALSE(first.up);
    EXPECT_TRUE(first.down);
    EXPECT_TRUE(first.remove);
    MenuState middle = RightClick(view, 1);
    EXPECT_TRUE(middle.up);
    EXPECT_TRUE(middle.down);
    MenuState last = RightClick(view, 3);
    EXPECT_TRUE(last.up);
    EXPECT_FALSE(last.down);

    Click(view, OnThumbnail(1), Qt::ControlModifier); // slides 2 and 4
    MenuState several = RightClick(view, 1);
    EXPECT_FALSE(several.up);
    EXPECT_FALSE(several.down);
    EXPECT_TRUE(several.remove);
    EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));

    // Its entries act: delete both.
    RightClick(view, 3, ID_SLIDE_DELETE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 3}));
    EXPECT_EQ(g_slideCount, 2);
}

TEST_F(SlideListTest, MovesScrollTheMovedSlideIntoView)
{
    AddSlides(10);
    XListView view;
    ShowView(view, kW, 3 * kH);
    view.verticalScrollBar()->setValue(2 * kH);

    // The top visible slide (3) moves up: the list follows it one item up.
    Click(view, OnThumbnail(0));
    RightClick(view, 0, ID_SLIDE_MOVE_UP);
    QCoreApplication::processEvents();
    EXPECT_EQ(Order(), (std::vector<int>{1, 3, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(view.ScrollPosition(), kH);
    EXPECT_EQ(g_slidesModified, 1);

    // The lowest visible slide (4, top index 1, three rows) moves down: one item down.
    Click(view, OnThumbnail(2));
    RightClick(view, 2, ID_SLIDE_MOVE_DOWN);
    QCoreApplication::processEvents();
    EXPECT_EQ(Order(), (std::vector<int>{1, 3, 2, 5, 4, 6, 7, 8, 9, 10}));
    EXPECT_EQ(view.ScrollPosition(), 2 * kH);

    // A slide inside the view moves without scrolling; the first and last do not move.
    Click(view, OnThumbnail(1)); // slide 4
    view.OnMoveUp();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition(), 2 * kH);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    view.verticalScrollBar()->setValue(0);
    Click(view, OnThumbnail(0));
    view.OnMoveUp();
    EXPECT_EQ(Order().front(), 1);
    view.verticalScrollBar()->setValue(7 * kH);
    Click(view, OnThumbnail(2));
    view.OnMoveDown();
    EXPECT_EQ(Order().back(), 10);
}

TEST_F(SlideListTest, DeleteFreesTheSelectionAndSelectsTheNewTopSlide)
{
    AddSlides(10);
    XListView view;
    ShowView(view, kW, 3 * kH);
    view.verticalScrollBar()->setValue(7 * kH); // the last three
    Click(view, OnThumbnail(0));
    Click(view, OnThumbnail(2), Qt::ShiftModifier);
    view.OnDelete();
    EXPECT_EQ(g_slideCount, 7);
    EXPECT_EQ(g_slideList.size(), 7u);
    // Top index 7 is past the end now; the list ends on its last whole item.
    EXPECT_EQ(view.ScrollPosition(), 4 * kH);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));
    EXPECT_EQ(view.m_nSelCount, 1);
    EXPECT_EQ(view.m_nAnchor, 5);

    // Nothing selected: nothing goes, the top slide ends selected.
    Click(view, OnThumbnail(0), Qt::ControlModifier);
    ASSERT_TRUE(Selected().empty());
    view.OnDelete();
    EXPECT_EQ(g_slideCount, 7);
    EXPECT_EQ(Selected(), (std::vector<int>{5}));

    // Down to a list that fits: back to the top.
    for (int i = 1; i <= 7; ++i)
        Slide(i).m_bSelected = i > 2;
    view.m_nSelCount = 5;
    view.OnDelete();
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_FALSE(view.verticalScrollBar()->isEnabled());
    EXPECT_EQ(Selected(), (std::vector<int>{1}));

    for (auto &slide : g_slideList)
        slide->m_bSelected = 1;
    view.m_nSelCount = 2;
    view.OnDelete();
    EXPECT_EQ(g_slideCount, 0);
    EXPECT_EQ(view.m_nSelCount, 0);
    EXPECT_EQ(view.m_nAnchor, 0);
}

TEST_F(SlideListTest, ScrollingEndsOnWholeItems)
{
    AddSlides(10);
    XListView view;
    ShowView(view, kW, 3 * kH + 50);
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), 7 * kH); // the remainder makes the end a whole item

    // Releasing the thumb at exactly half an item goes back; at 60 % it goes on.
    const std::pair<int, int> releases[] = {{2 * kH + kH / 2, 2 * kH}, {2 * kH + kH * 6 / 10, 3 * kH},
                                            {kH / 3, 0}, {5 * kH + kH - 1, 6 * kH}};
    for (const auto &[released, settled] : releases) {
        const QPoint handle = Handle(bar).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, handle);
        ASSERT_TRUE(bar->isSliderDown());
        bar->setSliderPosition(released); // where the drag left the thumb
        EXPECT_EQ(view.ScrollPosition(), released);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, handle);
        EXPECT_EQ(view.ScrollPosition(), settled) << released;
    }

    // A real drag: wherever it ends, the list settles on an item.
    bar->setValue(0);
    const QPoint from = Handle(bar).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(bar, from + QPoint(0, 37));
    const int tracked = view.ScrollPosition();
    EXPECT_GT(tracked, 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(0, 37));
    EXPECT_EQ(view.ScrollPosition() % kH, 0);
    EXPECT_LE(std::abs(view.ScrollPosition() - tracked), kH / 2);

    // A position set from outside a scroll action (the bar's "Scroll here") settles too.
    bar->setValue(3 * kH + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition(), 3 * kH);

    // Arrow buttons step one item, the groove a page of whole items.
    bar->setValue(0);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
    EXPECT_EQ(view.ScrollPosition(), kH);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 40));
    EXPECT_EQ(view.ScrollPosition(), 4 * kH);

    // The wheel: one item per message, whatever the delta.
    bar->setValue(0);
    for (const auto &[delta, pos] : {std::pair{-120, kH}, {-1, 2 * kH}, {-480, 3 * kH}, {120, 2 * kH}, {5, kH}}) {
        Wheel(view, delta);
        EXPECT_EQ(view.ScrollPosition(), pos) << delta;
    }
}

TEST_F(SlideListTest, AllItemsFittingDisableTheBarAndTheWheel)
{
    AddSlides(2);
    XListView view;
    ShowView(view, kW, 3 * kH);
    QScrollBar *bar = view.verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->isEnabled());
    Wheel(view, -120);
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_EQ(view.LayoutWidth(), kW);
}

TEST_F(SlideListTest, ResizeKeepsTheTopItem)
{
    AddSlides(10);
    XListView view;
    ShowView(view, kW, 3 * kH);
    view.verticalScrollBar()->setValue(3 * kH);
    const int bar = ScrollBarExtent(view);

    view.resize(230 + 2 * bar, 3 * kH);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.m_nItemHeight, 280u);
    EXPECT_EQ(view.ScrollPosition(), 3 * 280);
    EXPECT_EQ(view.GetTopIndex(), 3);

    view.resize(100 + 2 * bar, 3 * kH);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition(), 3 * 150);

    view.resize(100 + 2 * bar, 11 * 150); // everything fits now
    QCoreApplication::processEvents();
    EXPECT_EQ(view.ScrollPosition(), 0);
}

TEST_F(SlideListTest, NumberEditorCommitsByItsRulesOnEnterAndOnFocusLoss)
{
    AddSlides(2);
    XListView view;
    ShowView(view, kW, 2 * kH);

    struct Case {
        bool transitionTime;
        int transitionId;
        QString typed; // replaces the selected value
        int stored;
    };
    const Case cases[] = {
        {false, ID_TRANSITION_FADE_IN, "7", 7},
        {false, ID_TRANSITION_FADE_IN, "0", 1},
        {false, ID_TRANSITION_FADE_IN, "", 1},
        {false, ID_TRANSITION_FADE_IN, "1500", 999},
        {false, ID_TRANSITION_FADE_IN, "1a2-b 3", 123}, // only digits get in
        {true, ID_TRANSITION_NONE, "5", 0},
        {true, ID_TRANSITION_NONE, "", 0},
        {true, ID_TRANSITION_FADE_IN, "0", 1},
        {true, ID_TRANSITION_FADE_IN, "", 1},
        {true, ID_TRANSITION_FADE_IN, "3", 3},
    };
    int index = 0;
    for (const Case &c : cases) {
        const bool byEnter = index++ % 2 == 0;
        Click(view, OnThumbnail(0));
        view.viewport()->repaint();
        CSlideItem &slide = Slide(1);
        slide.m_nTransitionId = c.transitionId;
        slide.m_nDisplayTime = 42;
        slide.m_nTransitionTime = 42;
        g_slidesModified = 0;

        Click(view, c.transitionTime ? OnTransitionTime(0) : OnDisplayTime(0));
        QPointer<CNumEdit> edit = view.findChild<CNumEdit *>();
        ASSERT_FALSE(edit.isNull());
        int destroyed = 0;
        QObject::connect(edit, &QObject::destroyed, [&destroyed] { ++destroyed; });
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text(), "42");
        EXPECT_EQ(edit->selectedText(), "42");
        const RECT &cell = c.transitionTime ? slide.m_rcTransitionTimeCell : slide.m_rcDisplayTimeCell;
        EXPECT_EQ(edit->geometry(), QRect(cell.left - 2, cell.top, 25, 15));

        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, c.typed);
        QTest::keyClick(edit, Qt::Key_Escape); // does not cancel
        ASSERT_FALSE(edit.isNull());
        EXPECT_TRUE(edit->isVisible());
        if (byEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            Click(view, OnThumbnail(1)); // the list takes the focus
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(edit.isNull());
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(c.transitionTime ? slide.m_nTransitionTime : slide.m_nDisplayTime, c.stored)
            << c.typed.toStdString() << (byEnter ? " by Enter" : " by focus loss");
        EXPECT_EQ(g_slidesModified, 1);
    }
}

TEST_F(SlideListTest, NumberEditorTakesAValuePastedThroughItsMenu)
{
    AddSlides(1);
    XListView view;
    ShowView(view, kW, kH);
    Click(view, OnThumbnail(0));
    view.viewport()->repaint();
    Click(view, OnDisplayTime(0));
    QPointer<CNumEdit> edit = view.findChild<CNumEdit *>();
    ASSERT_FALSE(edit.isNull());
    QApplication::clipboard()->setText(QStringLiteral("12ab"));

    // The paste entry of the box's own menu; the menu borrowing the focus does not end the edit.
    WhenUp(ActivePopup, [](QWidget *popup) {
        auto *menu = qobject_cast<QMenu *>(popup);
        // A click before the menu is laid out would land beside it, on the list, and end the edit.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction *action : menu->actions()) {
            if (action->text().contains(QStringLiteral("Paste"))) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no Paste entry";
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event); // the menu opens without waiting
    for (int i = 0; i < 200 && !edit.isNull() && edit->text() != "12ab"; ++i)
        QTest::qWait(5);
    ASSERT_FALSE(edit.isNull());
    EXPECT_EQ(edit->text(), "12ab");
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(Slide(1).m_nDisplayTime, 12);
}

TEST_F(SlideListTest, NumberEditorReadsLeadingDigits)
{
    const std::pair<const char *, int> texts[] = {
        {"12ab", 12}, {"ab", 0}, {"", 0}, {"-5", 0}, {" 8", 8}, {"99999999999999999999", 999}, {"999", 999}, {"998", 998},
    };
    for (const auto &[text, value] : texts)
        EXPECT_EQ(CNumEdit::ClampedValue(QString::fromUtf8(text)), value) << text;
}

TEST_F(SlideListTest, NumberEditorKeysThatSendAControlCharacterKeepTheirEditing)
{
    AddSlides(1);
    XListView view;
    ShowView(view, kW, kH);
    Click(view, OnThumbnail(0));
    view.viewport()->repaint();
    struct Case {
        const char *name;
        Qt::Key key;
        QString text; // as X11 sends it
        Qt::KeyboardModifiers modifiers;
        QString after, selected;
    };
    const Case cases[] = {
        {"Delete removes the digit after the caret", Qt::Key_Delete, QStringLiteral("\x7f"), {}, "56", ""},
        {"Ctrl+A selects the whole value", Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier, "456", "456"},
        {"Esc is dropped", Qt::Key_Escape, QStringLiteral("\x1b"), {}, "456", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Click(view, OnDisplayTime(0));
        QPointer<CNumEdit> edit = view.findChild<CNumEdit *>();
        ASSERT_FALSE(edit.isNull());
        QTest::keyClicks(edit, "456");
        QTest::keyClick(edit, Qt::Key_Home);
        QTest::sendKeyEvent(QTest::Press, edit, c.key, c.text, c.modifiers);
        QTest::sendKeyEvent(QTest::Release, edit, c.key, c.text, c.modifiers);
        ASSERT_FALSE(edit.isNull());
        EXPECT_EQ(edit->text(), c.after);
        EXPECT_EQ(edit->selectedText(), c.selected);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Slide(1).m_nDisplayTime, c.after.toInt());
    }
}
