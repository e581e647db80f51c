#include "app/SlideListMenus.h"

#include "model/Transitions.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>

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

void AddSubmenu(QMenu &menu, const char *title, std::initializer_list<MenuEntry> entries)
{
    QMenu *submenu = menu.addMenu(QString::fromUtf8(title));
    for (const MenuEntry &entry : entries)
        AddEntry(*submenu, entry);
}

} // namespace

void BuildSlideMenu(QMenu &menu)
{
    menu.setTitle(QStringLiteral("Slide"));
    AddEntry(menu, {"上移", ID_SLIDE_MOVE_UP});
    AddEntry(menu, {"下移", ID_SLIDE_MOVE_DOWN});
    menu.addSeparator();
    AddEntry(menu, {"删除", ID_SLIDE_DELETE});
}

void BuildTransitionMenu(QMenu &menu)
{
    menu.setTitle(QStringLiteral("Transition"));
    AddSubmenu(menu, "百叶窗过渡",
               {{"水平方向", ID_TRANSITION_BLINDS_HORIZONTAL}, {"垂直方向", ID_TRANSITION_BLINDS_VERTICAL}});
    AddSubmenu(menu, "扩散", {{"从外向内", ID_TRANSITION_BOX_IN}, {"从内向外", ID_TRANSITION_BOX_OUT}});
    AddSubmenu(menu, "棋盘交错",
               {{"水平方向", ID_TRANSITION_CHECKERBOARD_HORIZONTAL},
                {"垂直方向", ID_TRANSITION_CHECKERBOARD_VERTICAL}});
    AddSubmenu(menu, "覆盖",
               {{"从上向下", ID_TRANSITION_COVER_DOWN},
                {"从右向左", ID_TRANSITION_COVER_LEFT},
                {"从左向右", ID_TRANSITION_COVER_RIGHT},
                {"从下向上", ID_TRANSITION_COVER_UP},
                {"向左下覆盖", ID_TRANSITION_COVER_DOWN_LEFT},
                {"向左上覆盖", ID_TRANSITION_COVER_UP_LEFT},
                {"向右下覆盖", ID_TRANSITION_COVER_DOWN_RIGHT},
                {"向右上覆盖", ID_TRANSITION_COVER_UP_RIGHT}});
    AddEntry(menu, {"逐渐淡入", ID_TRANSITION_FADE_IN});
    AddEntry(menu, {"旋转进入", ID_TRANSITION_ROTATE_IN});
    AddSubmenu(menu, "推动",
               {{"向下推开", ID_TRANSITION_PUSH_DOWN},
                {"向左推开", ID_TRANSITION_PUSH_LEFT},
                {"向右推开", ID_TRANSITION_PUSH_RIGHT},
                {"向上推开", ID_TRANSITION_PUSH_UP}});
    AddSubmenu(menu, "以多种形状进入",
               {{"圆形", ID_TRANSITION_CIRCLE}, {"菱形", ID_TRANSITION_DIAMOND}, {"十字", ID_TRANSITION_CROSS}});
    AddSubmenu(menu, "分割",
               {{"水平分割入", ID_TRANSITION_SPLIT_HORIZONTAL_IN},
                {"水平分割出", ID_TRANSITION_SPLIT_HORIZONTAL_OUT},
                {"垂直分割入", ID_TRANSITION_SPLIT_VERTICAL_IN},
                {"垂直分割出", ID_TRANSITION_SPLIT_VERTICAL_OUT}});
    AddSubmenu(menu, "刮去",
               {{"向左下刮去", ID_TRANSITION_STRIPS_DOWN_LEFT},
                {"向左上刮去", ID_TRANSITION_STRIPS_UP_LEFT},
                {"向右下刮去", ID_TRANSITION_STRIPS_DOWN_RIGHT},
                {"向右上刮去", ID_TRANSITION_STRIPS_UP_RIGHT}});
    AddSubmenu(menu, "揭开",
               {{"向下揭开", ID_TRANSITION_UNCOVER_DOWN},
                {"向左揭开", ID_TRANSITION_UNCOVER_LEFT},
                {"向右揭开", ID_TRANSITION_UNCOVER_RIGHT},
                {"向上揭开", ID_TRANSITION_UNCOVER_UP},
                {"向左下揭开", ID_TRANSITION_UNCOVER_DOWN_LEFT},
                {"向左上揭开", ID_TRANSITION_UNCOVER_UP_LEFT},
                {"向右下揭开", ID_TRANSITION_UNCOVER_DOWN_RIGHT},
                {"向右上揭开", ID_TRANSITION_UNCOVER_UP_RIGHT}});
    AddSubmenu(menu, "擦去",
               {{"向下擦去", ID_TRANSITION_WIPE_DOWN},
                {"向左擦去", ID_TRANSITION_WIPE_LEFT},
                {"向右擦去", ID_TRANSITION_WIPE_RIGHT},
                {"向上擦去", ID_TRANSITION_WIPE_UP}});
    menu.addSeparator();
    AddEntry(menu, {"无动画", ID_TRANSITION_NONE});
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
    return chosen != nullptr ? chosen->data().toInt() : 0;
}
