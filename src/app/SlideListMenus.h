#pragma once
// The slide list's three pop-up menus. Every entry carries its command id as the action's data;
// the transition menu's ids are the ids of g_transitionTable.

#include <QPoint>

class QAction;
class QMenu;

enum : int {
    ID_SLIDE_MOVE_UP = 32777,
    ID_SLIDE_MOVE_DOWN = 32778,
    ID_SLIDE_DELETE = 32780,
    ID_PANZOOM_LEFT_TO_RIGHT = 32913,
    ID_PANZOOM_RIGHT_TO_LEFT = 32914,
    ID_PANZOOM_CENTRED = 32915,
    ID_PANZOOM_TOP_TO_BOTTOM = 32917,
    ID_PANZOOM_BOTTOM_TO_TOP = 32918,
    ID_PANZOOM_ZOOM_IN = 32919,
    ID_PANZOOM_ZOOM_OUT = 32920,
};

// "Slide": 上移, 下移, separator, 删除, the list's own commands.
void BuildSlideMenu(QMenu &menu, QAction *moveUp, QAction *moveDown, QAction *remove);
// "Transition": the transitions of g_transitionTable under their menu groups, then 无动画.
void BuildTransitionMenu(QMenu &menu);
// "Panzoom": the six motions, separator, 居中不动.
void BuildPanZoomMenu(QMenu &menu);

// Shows a cell's menu at a screen point and waits for a choice; the chosen entry's command id,
// or 0 when the menu was dismissed.
int TrackMenu(QMenu &menu, QPoint globalPos);
