#pragma once
// The slide list of the left pane: one item per slide of g_slideList (thumbnail, number and four
// cells), selection with plain, Ctrl, Shift and right clicks, editing of a selected slide's cells
// in place, a context menu with move up, move down and delete, and scrolling that always keeps a
// whole item at the top of the view.

#include "model/WinTypes.h"

#include <QAbstractScrollArea>

class CSlideItem;
struct ListCommandLook;
class QAction;
class QMenu;

class XListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Vertical scroll requests, as the scroll bar, the wheel and the moves ask for them.
    enum ScrollCode {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
    };

    explicit XListView(QWidget *parent = nullptr);
    ~XListView() override;

    int m_nSelCount = 0;             // number of slides whose m_bSelected is set
    unsigned m_nItemHeight = 1000;   // height of one item, pixels; rewritten by layout and repaint
    int m_nAnchor = 0;               // 1-based slide that anchors a Shift-click range; 0: none

    // 0-based index of the top visible item.
    int GetTopIndex() const;
    // Item height and scroll range from the current width and slide count; repaints.
    void RecalcItemLayout();
    // The vertical scroll position, pixels.
    int ScrollPosition() const;
    // The width items are laid out for: the client width less a scroll bar's width.
    int LayoutWidth() const;
    // Repaints the whole view and tells listeners that the list or its selection may have changed.
    void Invalidate();
    void OnVScroll(int code);
    // Stores the value of an open number editor and closes it, so that a command that reads the
    // list next (Preview, Publish) sees what the user typed even when it took no focus.
    void CommitEdit();

    // The list's own commands, which the left pane's toolbar, the main frame and the context menu
    // share: each is set up here, with its texts and image, and acts on the list.
    QAction *RemoveCommand() const { return m_actRemove; }
    QAction *MoveUpCommand() const { return m_actMoveUp; }
    QAction *MoveDownCommand() const { return m_actMoveDown; }

public slots:
    void OnDelete();
    void OnMoveUp();
    void OnMoveDown();
    // Enables the commands by the selection; runs on every StateChanged.
    void OnUpdateCommandUI();

signals:
    // Emitted after every change of the slides, their selection or the layout, so that command
    // buttons can update their enabled state.
    void StateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QAction *AddCommand(int id, const ListCommandLook &look, void (XListView::*operation)());
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnRButtonDown(Qt::KeyboardModifiers modifiers, QPoint point);
    void OnRButtonUp(Qt::KeyboardModifiers modifiers, QPoint point);
    void SelectRange(unsigned low, unsigned high);
    void ActOnCell(CSlideItem *slide, QPoint point);
    void BeginEditDisplayTime(CSlideItem *slide);
    void BeginEditTransitionTime(CSlideItem *slide);
    void BeginEdit(CSlideItem *slide, const RECT &cell, int mode, int value);
    void ToggleSelection(CSlideItem *slide, unsigned n);
    void ChooseTransition(CSlideItem *slide);
    void ChoosePanZoom(CSlideItem *slide);
    int TrackCellMenu(void (*build)(QMenu &), const RECT &cell);
    void OnScrollBarAction(int action);
    void OnScrollBarReleased();
    void OnScrollBarValueChanged(int value);

    // 1-based number of the item under client point y (past the end when below the last one).
    unsigned ItemAt(int y) const;
    void SetScrollPosition(int pos);
    int ScrollLimit() const;

    QAction *m_actRemove;
    QAction *m_actMoveUp;
    QAction *m_actMoveDown;
    bool m_bScrolling = false; // inside OnVScroll: the scroll bar follows the list's own rules
};
