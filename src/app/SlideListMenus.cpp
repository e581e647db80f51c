/*
 * Fills the slide list's pop-up menus and runs one of them modally. Each entry added through
 * AddEntry stores its command id as the action's data, and TrackMenu reads that id back from
 * whichever action the user picks, so callers act on ids, not on actions.
 */
#include "app/SlideListMenus.h"

#include "model/Transitions.h"

#include <QAction>
#include <QMenu>

#include <string_view>

namespace {

struct MenuEntry {
    const char *text;
    int id;
};

QAction *AddEntry(QMenu &menu, const MenuEntry &entry)
{
    QAction *action = menu.addAction(QString::fromUtf8(entry.text));
    action->setData(entry.id);
    return action;
}

} // namespace

void BuildSlideMenu(QMenu &menu, QAction *moveUp, QAction *moveDown, QAction *remove)
{
    menu.setTitle(QStringLiteral("Slide"));
    menu.addAction(moveUp);
    menu.addAction(moveDown);
    menu.addSeparator();
    menu.addAction(remove);
}

void BuildTransitionMenu(QMenu &menu)
{
    menu.setTitle(QStringLiteral("Transition"));
    // The rows after "no transition" in table order, a run of rows of one group in one submenu;
    // "no transition" closes the menu.
    QMenu *submenu = nullptr;
    std::string_view group;
    // Row 0 is skipped here and added last, after a separator. A row with no group clears the
    // submenu and goes on the top menu, so a later row of the group that came before opens a
    // second submenu. Groups A, A, none, A give: submenu A with two entries, one top-level entry,
    // then another submenu A.
    for (std::size_t row = 1; row < kTransitionCount; ++row) {
        const CTransitionInfo &transition = g_transitionTable[row];
        if (!transition.szMenuGroup) {
            submenu = nullptr;
        } else if (!submenu || group != transition.szMenuGroup) {
            group = transition.szMenuGroup;
            submenu = menu.addMenu(QString::fromUtf8(transition.szMenuGroup));
        }
        AddEntry(submenu ? *submenu : menu, {transition.szMenuText, transition.nCommandId});
    }
    menu.addSeparator();
    AddEntry(menu, {g_transitionTable[0].szMenuText, g_transitionTable[0].nCommandId});
}

void BuildPanZoomMenu(QMenu &menu)
{
    menu.setTitle(QStringLiteral("Panzoom"));
    AddEntry(menu, {"从左向右移动", ID_PANZOOM_LEFT_TO_RIGHT});
    AddEntry(menu, {"从右向左移动", ID_PANZOOM_RIGHT_TO_LEFT});
    AddEntry(menu, {"从上向下移动", ID_PANZOOM_TOP_TO_BOTTOM});
    AddEntry(menu, {"从下向上移动", ID_PANZOOM_BOTTOM_TO_TOP});
    AddEntry(menu, {"逐渐变大", ID_PANZOOM_ZOOM_IN});
    AddEntry(menu, {"逐渐变小", ID_PANZOOM_ZOOM_OUT});
    menu.addSeparator();
    AddEntry(menu, {"居中不动", ID_PANZOOM_CENTRED});
}

int TrackMenu(QMenu &menu, QPoint globalPos)
{
    const QAction *chosen = menu.exec(globalPos);
    // A dismissed menu gives 0, and so does an action whose data holds no integer, such as the
    // caller's own actions in the slide menu.
    return chosen != nullptr ? chosen->data().toInt() : 0;
}
