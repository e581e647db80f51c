#include "app/XListView.h"

#include "app/NumEdit.h"
#include "app/SlideListCommands.h"
#include "app/SlideListDrawing.h"
#include "app/SlideListMenus.h"
#include "model/SlideItem.h"
#include "model/SlideList.h"
#include "model/Transitions.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The slide at 1-based position n of g_slideList (n in 1..g_slideCount).
CSlideItem *SlideAt(unsigned n)
{
    if (n < 1 || n > g_slideList.size())
        return nullptr;
    return std::next(g_slideList.begin(), static_cast<long>(n) - 1)->get();
}

// 1-based position of the first selected slide, 0 when none is.
unsigned FirstSelected()
{
    unsigned n = 1;
    for (const auto &slide : g_slideList) {
        if (slide->m_bSelected)
            return n;
        ++n;
    }
    return 0;
}

} // namespace

XListView::XListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::ClickFocus);
    // Every pixel is painted by the list itself, from one off-screen image.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Right clicks belong to the list's own selection and menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setContextMenuPolicy(Qt::PreventContextMenu);

    QScrollBar *bar = verticalScrollBar();
    bar->setEnabled(false);
    bar->setRange(0, 0);
    connect(bar, &QScrollBar::actionTriggered, this, &XListView::OnScrollBarAction);
    connect(bar, &QScrollBar::sliderReleased, this, &XListView::OnScrollBarReleased);
    connect(bar, &QScrollBar::valueChanged, this, &XListView::OnScrollBarValueChanged);

    m_actMoveUp = AddCommand(ID_SLIDE_MOVE_UP, {"上移", 2, "Move Up", "向上移动"}, &XListView::OnMoveUp);
    m_actMoveDown = AddCommand(ID_SLIDE_MOVE_DOWN, {"下移", 3, "Move Down", "向下移动"}, &XListView::OnMoveDown);
    m_actRemove = AddCommand(ID_SLIDE_DELETE, {"删除", 1, "Remove", "删除图片"}, &XListView::OnDelete);
    connect(this, &XListView::StateChanged, this, &XListView::OnUpdateCommandUI);
    OnUpdateCommandUI();
}

XListView::~XListView() = default;

// A command of the slide menu and the left pane's toolbar that runs `operation` on the list; its
// data is its slide menu id.
QAction *XListView::AddCommand(int id, const ListCommandLook &look, void (XListView::*operation)())
{
    QAction *command = NewListCommand(look, this);
    command->setData(id);
    connect(command, &QAction::triggered, this, [this, operation] {
        setFocus(Qt::OtherFocusReason); // an open number editor commits before the list changes
        (this->*operation)();
    });
    return command;
}

void XListView::OnUpdateCommandUI()
{
    const unsigned first = FirstSelected();
    const bool one = m_nSelCount == 1;
    m_actRemove->setEnabled(m_nSelCount >= 1);
    m_actMoveUp->setEnabled(one && first != 1);
    m_actMoveDown->setEnabled(one && first != static_cast<unsigned>(g_slideCount));
}

int XListView::ScrollPosition() const
{
    return verticalScrollBar()->value();
}

int XListView::ScrollLimit() const
{
    return verticalScrollBar()->maximum();
}

void XListView::SetScrollPosition(int pos)
{
    verticalScrollBar()->setValue(pos);
}

int XListView::LayoutWidth() const
{
    return viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

int XListView::GetTopIndex() const
{
    return static_cast<int>(static_cast<unsigned>(ScrollPosition()) / std::max(m_nItemHeight, 1u));
}

unsigned XListView::ItemAt(int y) const
{
    return static_cast<unsigned>(ScrollPosition() + std::max(y, 0)) / std::max(m_nItemHeight, 1u) + 1;
}

void XListView::Invalidate()
{
    viewport()->update();
    emit StateChanged();
}

void XListView::RecalcItemLayout()
{
    // The item height comes from laying out a fresh record, which, like every new record, draws
    // one number from the C library's generator for its transition.
    CSlideItem measure;
    const unsigned h = static_cast<unsigned>(std::max(LayoutSlideCells(measure, LayoutWidth()), 1));
    m_nItemHeight = h;
    const unsigned total = h * static_cast<unsigned>(g_slideCount);
    const unsigned clientHeight = static_cast<unsigned>(viewport()->height());
    QScrollBar *bar = verticalScrollBar();
    if (clientHeight > total) {
        // All items fit: the bar stays, disabled, so the layout width never changes with it.
        bar->setRange(0, 0);
        bar->setEnabled(false);
    } else {
        // The extra remainder makes the last scroll position a whole number of items.
        const unsigned height = total + (clientHeight > h ? clientHeight % h : 0);
        bar->setRange(0, static_cast<int>(height - clientHeight));
        bar->setSingleStep(static_cast<int>(h));
        bar->setPageStep(static_cast<int>(clientHeight));
        bar->setEnabled(true);
    }
    Invalidate();
}

void XListView::paintEvent(QPaintEvent *)
{
    const int cw = viewport()->width();
    const int ch = viewport()->height();
    if (cw <= 0 || ch <= 0)
        return;
    CSlideItem layout;
    const int h = std::max(LayoutSlideCells(layout, LayoutWidth()), 1);
    m_nItemHeight = static_cast<unsigned>(h);
    const int rows = std::min(ch / h + (ch % h != 0 ? 1 : 0), g_slideCount);
    const int bitmapHeight = std::max(ch, h * rows);
    const int first = ScrollPosition() / h;

    // Everything is drawn off screen and copied in one piece.
    QImage buffer(cw, bitmapHeight, QImage::Format_RGB32);
    buffer.fill(palette().color(QPalette::Active, QPalette::Base));
    {
        QPainter dc(&buffer);
        if (g_slideList.empty()) {
            DrawEmptyListHint(dc, palette(), 0, ch);
        } else if (first < g_slideCount) {
            auto it = std::next(g_slideList.begin(), first);
            for (int k = 0; k < rows && it != g_slideList.end(); ++k, ++it) {
                CSlideItem &slide = **it;
                const int dy = k * h;
                auto moved = [dy](RECT rc) { return RECT{rc.left, rc.top + dy, rc.right, rc.bottom + dy}; };
                slide.m_rcItem = moved(layout.m_rcItem);
                slide.m_rcThumbnail = moved(layout.m_rcThumbnail);
                slide.m_rcPanZoomCell = moved(layout.m_rcPanZoomCell);
                slide.m_rcDisplayTimeCell = moved(layout.m_rcDisplayTimeCell);
                slide.m_rcTransitionCell = moved(layout.m_rcTransitionCell);
                slide.m_rcTransitionTimeCell = moved(layout.m_rcTransitionTimeCell);
                DrawListItem(slide, dc, palette(), first + k + 1);
            }
        }
    }
    QPainter screen(viewport());
    screen.drawImage(QPoint(0, 0), buffer, QRect(0, 0, cw, ch));
}

void XListView::resizeEvent(QResizeEvent *event)
{
    const bool hasSlides = g_slideCount > 0;
    const unsigned top = hasSlides ? static_cast<unsigned>(ScrollPosition()) / std::max(m_nItemHeight, 1u) : 0;
    QAbstractScrollArea::resizeEvent(event);
    RecalcItemLayout();
    if (hasSlides) {
        const bool fits = static_cast<unsigned>(viewport()->height()) > m_nItemHeight * static_cast<unsigned>(g_slideCount);
        SetScrollPosition(fits ? 0 : static_cast<int>(top * m_nItemHeight));
    }
}

void XListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->modifiers(), p);
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->modifiers(), p);
    event->accept();
}

void XListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        OnRButtonUp(event->modifiers(), event->position().toPoint());
    event->accept();
}

// The second press of a double-click does nothing: the first press already selected or acted.
void XListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void XListView::OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point)
{
    setFocus(Qt::MouseFocusReason); // an open number editor commits here
    const unsigned n = ItemAt(point.y());
    CSlideItem *clicked = SlideAt(n);
    if (clicked == nullptr || n > static_cast<unsigned>(g_slideCount))
        return;

    if (modifiers & Qt::ShiftModifier) {
        if (m_nAnchor == 0)
            return;
        const unsigned anchor = static_cast<unsigned>(m_nAnchor);
        if (anchor != n)
            SelectRange(std::min(anchor, n), std::max(anchor, n));
    } else if (modifiers & Qt::ControlModifier) {
        ToggleSelection(clicked, n);
    } else {
        for (auto &slide : g_slideList) {
            if (slide.get() != clicked && slide->m_bSelected) {
                slide->m_bSelected = 0;
                --m_nSelCount;
            }
        }
        m_nAnchor = static_cast<int>(n);
        if (!clicked->m_bSelected) {
            clicked->m_bSelected = 1;
            ++m_nSelCount;
        } else {
            ActOnCell(clicked, point);
        }
    }
    Invalidate();
}

// Exactly the slides low..high (1-based) selected; the anchor stays.
void XListView::SelectRange(unsigned low, unsigned high)
{
    unsigned pos = 1;
    m_nSelCount = 0;
    for (auto &slide : g_slideList) {
        slide->m_bSelected = (pos >= low && pos <= high) ? 1 : 0;
        m_nSelCount += slide->m_bSelected;
        ++pos;
    }
}

// A click on an already selected slide: the first of its cells that holds the point acts.
void XListView::ActOnCell(CSlideItem *slide, QPoint point)
{
    using Action = void (XListView::*)(CSlideItem *);
    const std::pair<const RECT *, Action> cells[] = {
        {&slide->m_rcDisplayTimeCell, &XListView::BeginEditDisplayTime},
        {&slide->m_rcTransitionTimeCell, &XListView::BeginEditTransitionTime},
        {&slide->m_rcTransitionCell, &XListView::ChooseTransition},
        {&slide->m_rcPanZoomCell, &XListView::ChoosePanZoom},
    };
    for (const auto &[cell, action] : cells) {
        if (PtInRect(*cell, point)) {
            Invalidate(); // the other slides' deselection shows while the cell acts
            (this->*action)(slide);
            return;
        }
    }
}

// Ctrl-click: the slide toggles; one that becomes selected is the new anchor.
void XListView::ToggleSelection(CSlideItem *slide, unsigned n)
{
    slide->m_bSelected = slide->m_bSelected ? 0 : 1;
    if (slide->m_bSelected) {
        ++m_nSelCount;
        m_nAnchor = static_cast<int>(n);
    } else {
        --m_nSelCount;
    }
}

void XListView::OnRButtonDown(Qt::KeyboardModifiers modifiers, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    const unsigned n = ItemAt(point.y());
    CSlideItem *clicked = SlideAt(n);
    if (clicked == nullptr)
        return;
    if (modifiers & Qt::ControlModifier) {
        ToggleSelection(clicked, n);
    } else if (!clicked->m_bSelected) {
        // A right-click on a selected slide keeps the selection the menu is for.
        for (auto &slide : g_slideList)
            slide->m_bSelected = 0;
        clicked->m_bSelected = 1;
        m_nSelCount = 1;
        m_nAnchor = static_cast<int>(n);
    }
    Invalidate();
}

void XListView::OnRButtonUp(Qt::KeyboardModifiers modifiers, QPoint point)
{
    setFocus(Qt::MouseFocusReason);
    const unsigned n = ItemAt(point.y());
    CSlideItem *clicked = SlideAt(n);
    if ((modifiers & Qt::ControlModifier) || clicked == nullptr)
        return;

    // The entries are the list's commands, already enabled by the selection the click left.
    QMenu menu(this);
    BuildSlideMenu(menu, m_actMoveUp, m_actMoveDown, m_actRemove);
    menu.exec(viewport()->mapToGlobal(point));
}

void XListView::BeginEditDisplayTime(CSlideItem *slide)
{
    BeginEdit(slide, slide->m_rcDisplayTimeCell, 0, slide->m_nDisplayTime);
}

void XListView::BeginEditTransitionTime(CSlideItem *slide)
{
    BeginEdit(slide, slide->m_rcTransitionTimeCell, 1, slide->m_nTransitionTime);
}

void XListView::CommitEdit()
{
    for (CNumEdit *edit : viewport()->findChildren<CNumEdit *>(Qt::FindDirectChildrenOnly))
        edit->Commit();
}

// A number editor over the left part of the cell, bound to the slide; it stores its value and
// removes itself, and the list keeps no pointer to it.
void XListView::BeginEdit(CSlideItem *slide, const RECT &cell, int mode, int value)
{
    auto *edit = new CNumEdit(viewport()); // owned by the view until it removes itself
    edit->setGeometry(cell.left - 2, cell.top, 25, 15);
    edit->m_pSlide = slide;
    edit->m_nMode = static_cast<BYTE>(mode);
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(QString::number(value));
    edit->selectAll();
}

// Tracks a cell's menu at the bottom-left corner of the cell as last drawn; the chosen id or 0.
int XListView::TrackCellMenu(void (*build)(QMenu &), const RECT &cell)
{
    QMenu menu(this);
    build(menu);
    return TrackMenu(menu, viewport()->mapToGlobal(QPoint(cell.left, cell.bottom)));
}

void XListView::ChooseTransition(CSlideItem *slide)
{
    const int id = TrackCellMenu(BuildTransitionMenu, slide->m_rcTransitionCell);
    if (id <= 0)
        return;
    slide->m_nTransitionId = id;
    MarkSlidesModified();
    if (id == ID_TRANSITION_NONE)
        slide->m_nTransitionTime = 0;
    else if (slide->m_nTransitionTime == 0)
        slide->m_nTransitionTime = 1;
}

void XListView::ChoosePanZoom(CSlideItem *slide)
{
    const int id = TrackCellMenu(BuildPanZoomMenu, slide->m_rcPanZoomCell);
    if (id <= 0)
        return;
    // Without a thumbnail the preset refuses and the slide keeps its motion.
    using Preset = bool (CSlideItem::*)();
    static constexpr std::pair<int, Preset> presets[] = {
        {ID_PANZOOM_LEFT_TO_RIGHT, &CSlideItem::SetLeftToRightPreset},
        {ID_PANZOOM_RIGHT_TO_LEFT, &CSlideItem::SetRightToLeftPreset},
        {ID_PANZOOM_TOP_TO_BOTTOM, &CSlideItem::SetTopToBottomPreset},
        {ID_PANZOOM_BOTTOM_TO_TOP, &CSlideItem::SetBottomToTopPreset},
        {ID_PANZOOM_ZOOM_IN, &CSlideItem::SetZoomInPreset},
        {ID_PANZOOM_ZOOM_OUT, &CSlideItem::SetZoomOutPreset},
    };
    Preset preset = &CSlideItem::SetCentredPreset; // 居中不动, and any other entry
    for (const auto &[presetId, operation] : presets)
        if (presetId == id)
            preset = operation;
    (slide->*preset)();
    MarkSlidesModified();
}

void XListView::OnMoveUp()
{
    const unsigned s = FirstSelected();
    if (s <= 1)
        return;
    // Moving the top visible slide up scrolls one item up after the move, so it stays in view.
    if (s == static_cast<unsigned>(ScrollPosition()) / std::max(m_nItemHeight, 1u) + 1)
        QMetaObject::invokeMethod(this, [this] { OnVScroll(SB_LINEUP); }, Qt::QueuedConnection);
    SwapSlideItems(SlideAt(s - 1), SlideAt(s));
    Invalidate();
    MarkSlidesModified();
}

void XListView::OnMoveDown()
{
    const unsigned s = FirstSelected();
    if (s == 0 || s == static_cast<unsigned>(g_slideCount))
        return;
    const unsigned h = std::max(m_nItemHeight, 1u);
    const unsigned top = static_cast<unsigned>(ScrollPosition()) / h;
    const unsigned clientHeight = static_cast<unsigned>(viewport()->height());
    const unsigned rows = clientHeight / h + (clientHeight % h != 0 ? 1 : 0);
    if (s == top + rows)
        QMetaObject::invokeMethod(this, [this] { OnVScroll(SB_LINEDOWN); }, Qt::QueuedConnection);
    SwapSlideItems(SlideAt(s + 1), SlideAt(s));
    Invalidate();
    MarkSlidesModified();
}

void XListView::OnDelete()
{
    const unsigned top = static_cast<unsigned>(ScrollPosition()) / std::max(m_nItemHeight, 1u);
    for (auto it = g_slideList.begin(); it != g_slideList.end();) {
        if ((*it)->m_bSelected) {
            it = g_slideList.erase(it); // frees the record with its thumbnail, texts and strings
            --g_slideCount;
            --m_nSelCount;
        } else {
            ++it;
        }
    }
    MarkSlidesModified();
    RecalcItemLayout();

    m_nAnchor = 0;
    if (g_slideCount > 0) {
        const unsigned h = m_nItemHeight;
        const bool fits = static_cast<unsigned>(viewport()->height()) > h * static_cast<unsigned>(g_slideCount);
        SetScrollPosition(fits ? 0 : static_cast<int>(std::min<unsigned>(top * h, static_cast<unsigned>(ScrollLimit()))));
        const unsigned index = static_cast<unsigned>(ScrollPosition()) / h;
        if (CSlideItem *slide = SlideAt(index + 1)) {
            slide->m_bSelected = 1;
            ++m_nSelCount;
            m_nAnchor = static_cast<int>(index + 1);
        }
    }
    Invalidate();
}

void XListView::OnVScroll(int code)
{
    const QScopedValueRollback<bool> scrolling(m_bScrolling, true);
    setFocus(Qt::OtherFocusReason); // an open number editor commits before the list moves
    const int h = static_cast<int>(std::max(m_nItemHeight, 1u));
    const int pos = ScrollPosition();
    switch (code) {
    case SB_LINEUP:
        SetScrollPosition(pos - h);
        break;
    case SB_LINEDOWN:
        SetScrollPosition(pos + h);
        break;
    case SB_PAGEUP:
        SetScrollPosition(pos - viewport()->height() / h * h);
        break;
    case SB_PAGEDOWN:
        SetScrollPosition(pos + viewport()->height() / h * h);
        break;
    case SB_TOP:
        SetScrollPosition(0);
        break;
    case SB_BOTTOM:
        SetScrollPosition(ScrollLimit());
        break;
    case SB_ENDSCROLL: {
        // Wherever a drag left the thumb, the list settles on the nearer item boundary; exactly
        // half an item goes back.
        const int q = pos / h;
        const int r = pos % h;
        SetScrollPosition(static_cast<double>(r) / h <= 0.5 ? q * h : (q + 1) * h);
        viewport()->update();
        break;
    }
    default: // thumb tracking and the thumb's release position are the scroll bar's own
        break;
    }
}

void XListView::OnScrollBarAction(int action)
{
    static constexpr std::pair<int, int> codes[] = {
        {QAbstractSlider::SliderSingleStepSub, SB_LINEUP}, {QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
        {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},   {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
        {QAbstractSlider::SliderToMinimum, SB_TOP},        {QAbstractSlider::SliderToMaximum, SB_BOTTOM},
    };
    for (const auto &[sliderAction, code] : codes)
        if (sliderAction == action)
            OnVScroll(code);
    if (action == QAbstractSlider::SliderMove && verticalScrollBar()->isSliderDown())
        OnVScroll(SB_THUMBTRACK);
}

void XListView::OnScrollBarReleased()
{
    OnVScroll(SB_ENDSCROLL);
}

// The scroll bar's own menu ("Scroll here") and keys can leave the list between two items; it
// settles on the nearer one as after a drag.
void XListView::OnScrollBarValueChanged(int value)
{
    const int h = static_cast<int>(std::max(m_nItemHeight, 1u));
    if (!m_bScrolling && !verticalScrollBar()->isSliderDown() && value % h != 0 && value != ScrollLimit())
        QMetaObject::invokeMethod(this, [this] { OnVScroll(SB_ENDSCROLL); }, Qt::QueuedConnection);
}

void XListView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    const unsigned total = m_nItemHeight * static_cast<unsigned>(g_slideCount);
    if (delta != 0 && total > static_cast<unsigned>(viewport()->height()))
        OnVScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN);
    event->accept();
}

// While the thumb is dragged only the scroll box moves; the list is drawn again, on a whole
// item, when the drag ends.
void XListView::scrollContentsBy(int, int)
{
    if (!verticalScrollBar()->isSliderDown())
        viewport()->update();
}
