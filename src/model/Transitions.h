#pragma once
// The 44 transitions between slides, in the one table that the slide list's transition menu, the
// movie description and the movie builder read. A transition's id is also the command id of its
// entry in the transition menu, and its name is what the movie description carries; the builder
// keeps each row's generator in a table of its own that must follow this one row for row
// (swf/TransitionGenerators.cpp checks it when it compiles).

#include <cstddef>

enum : int {
    ID_TRANSITION_NONE = 30000,
    ID_TRANSITION_FADE_IN = 30002,
    ID_TRANSITION_BLINDS_HORIZONTAL = 32801,
    ID_TRANSITION_BOX_IN = 32805,
    ID_TRANSITION_BOX_OUT = 32806,
    ID_TRANSITION_CHECKERBOARD_HORIZONTAL = 32810,
    ID_TRANSITION_CHECKERBOARD_VERTICAL = 32811,
    ID_TRANSITION_COVER_LEFT = 32821,
    ID_TRANSITION_COVER_DOWN_LEFT = 32822,
    ID_TRANSITION_COVER_DOWN = 32823,
    ID_TRANSITION_COVER_DOWN_RIGHT = 32824,
    ID_TRANSITION_COVER_RIGHT = 32825,
    ID_TRANSITION_COVER_UP_RIGHT = 32826,
    ID_TRANSITION_COVER_UP = 32827,
    ID_TRANSITION_COVER_UP_LEFT = 32828,
    ID_TRANSITION_ROTATE_IN = 32829,
    ID_TRANSITION_PUSH_LEFT = 32835,
    ID_TRANSITION_PUSH_DOWN = 32836,
    ID_TRANSITION_PUSH_RIGHT = 32837,
    ID_TRANSITION_PUSH_UP = 32838,
    ID_TRANSITION_CIRCLE = 32844,
    ID_TRANSITION_DIAMOND = 32845,
    ID_TRANSITION_CROSS = 32846,
    ID_TRANSITION_SPLIT_HORIZONTAL_IN = 32855,
    ID_TRANSITION_SPLIT_HORIZONTAL_OUT = 32856,
    ID_TRANSITION_SPLIT_VERTICAL_IN = 32857,
    ID_TRANSITION_SPLIT_VERTICAL_OUT = 32858,
    ID_TRANSITION_STRIPS_DOWN_LEFT = 32868,
    ID_TRANSITION_STRIPS_UP_LEFT = 32869,
    ID_TRANSITION_STRIPS_DOWN_RIGHT = 32870,
    ID_TRANSITION_STRIPS_UP_RIGHT = 32871,
    ID_TRANSITION_UNCOVER_DOWN_LEFT = 32882,
    ID_TRANSITION_UNCOVER_DOWN_RIGHT = 32884,
    ID_TRANSITION_UNCOVER_RIGHT = 32885,
    ID_TRANSITION_UNCOVER_UP_RIGHT = 32886,
    ID_TRANSITION_UNCOVER_UP = 32887,
    ID_TRANSITION_UNCOVER_UP_LEFT = 32888,
    ID_TRANSITION_WIPE_LEFT = 32894,
    ID_TRANSITION_WIPE_DOWN = 32895,
    ID_TRANSITION_WIPE_RIGHT = 32896,
    ID_TRANSITION_WIPE_UP = 32897,
    ID_TRANSITION_UNCOVER_LEFT = 32898,
    ID_TRANSITION_UNCOVER_DOWN = 32899,
    ID_TRANSITION_BLINDS_VERTICAL = 32900,
};

struct CTransitionInfo {
    int nCommandId;
    char szName[52];         // UTF-8, NUL-terminated
    const char *szMenuGroup; // the transition menu's submenu holding the entry; nullptr: the menu itself
    const char *szMenuText;  // the entry's text, which may be shorter than the name
};

inline constexpr std::size_t kTransitionCount = 44;
// Row order matters: new slides pick a row by index, both lookups take the first match, and the
// menu lists rows 1 to 43 in this order (a run of rows with one group as one submenu), then row 0.
inline constexpr CTransitionInfo g_transitionTable[kTransitionCount] = {
    {ID_TRANSITION_NONE, "无动画", nullptr, "无动画"},
    {ID_TRANSITION_BLINDS_HORIZONTAL, "水平百叶窗", "百叶窗过渡", "水平方向"},
    {ID_TRANSITION_BLINDS_VERTICAL, "垂直百叶窗", "百叶窗过渡", "垂直方向"},
    {ID_TRANSITION_BOX_IN, "从外向内扩散", "扩散", "从外向内"},
    {ID_TRANSITION_BOX_OUT, "从内向外扩散", "扩散", "从内向外"},
    {ID_TRANSITION_CHECKERBOARD_HORIZONTAL, "水平棋盘交错", "棋盘交错", "水平方向"},
    {ID_TRANSITION_CHECKERBOARD_VERTICAL, "垂直棋盘交错", "棋盘交错", "垂直方向"},
    {ID_TRANSITION_COVER_DOWN, "从上向下覆盖", "覆盖", "从上向下"},
    {ID_TRANSITION_COVER_LEFT, "从右向左覆盖", "覆盖", "从右向左"},
    {ID_TRANSITION_COVER_RIGHT, "从左向右覆盖", "覆盖", "从左向右"},
    {ID_TRANSITION_COVER_UP, "从下向上覆盖", "覆盖", "从下向上"},
    {ID_TRANSITION_COVER_DOWN_LEFT, "向左下覆盖", "覆盖", "向左下覆盖"},
    {ID_TRANSITION_COVER_UP_LEFT, "向左上覆盖", "覆盖", "向左上覆盖"},
    {ID_TRANSITION_COVER_DOWN_RIGHT, "向右下覆盖", "覆盖", "向右下覆盖"},
    {ID_TRANSITION_COVER_UP_RIGHT, "向右上覆盖", "覆盖", "向右上覆盖"},
    {ID_TRANSITION_FADE_IN, "逐渐淡入", nullptr, "逐渐淡入"},
    {ID_TRANSITION_ROTATE_IN, "旋转进入", nullptr, "旋转进入"},
    {ID_TRANSITION_PUSH_DOWN, "向下推开", "推动", "向下推开"},
    {ID_TRANSITION_PUSH_LEFT, "向左推开", "推动", "向左推开"},
    {ID_TRANSITION_PUSH_RIGHT, "向右推开", "推动", "向右推开"},
    {ID_TRANSITION_PUSH_UP, "向上推开", "推动", "向上推开"},
    {ID_TRANSITION_CIRCLE, "圆形进入", "以多种形状进入", "圆形"},
    {ID_TRANSITION_DIAMOND, "菱形进入", "以多种形状进入", "菱形"},
    {ID_TRANSITION_CROSS, "十字进入", "以多种形状进入", "十字"},
    {ID_TRANSITION_SPLIT_HORIZONTAL_IN, "水平分割入", "分割", "水平分割入"},
    {ID_TRANSITION_SPLIT_HORIZONTAL_OUT, "水平分割出", "分割", "水平分割出"},
    {ID_TRANSITION_SPLIT_VERTICAL_IN, "垂直分割入", "分割", "垂直分割入"},
    {ID_TRANSITION_SPLIT_VERTICAL_OUT, "垂直分割出", "分割", "垂直分割出"},
    {ID_TRANSITION_STRIPS_DOWN_LEFT, "向左下刮去", "刮去", "向左下刮去"},
    {ID_TRANSITION_STRIPS_UP_LEFT, "向左上刮去", "刮去", "向左上刮去"},
    {ID_TRANSITION_STRIPS_DOWN_RIGHT, "向右下刮去", "刮去", "向右下刮去"},
    {ID_TRANSITION_STRIPS_UP_RIGHT, "向右上刮去", "刮去", "向右上刮去"},
    {ID_TRANSITION_UNCOVER_DOWN, "向下揭开", "揭开", "向下揭开"},
    {ID_TRANSITION_UNCOVER_LEFT, "向左揭开", "揭开", "向左揭开"},
    {ID_TRANSITION_UNCOVER_RIGHT, "向右揭开", "揭开", "向右揭开"},
    {ID_TRANSITION_UNCOVER_UP, "向上揭开", "揭开", "向上揭开"},
    {ID_TRANSITION_UNCOVER_DOWN_LEFT, "向左下揭开", "揭开", "向左下揭开"},
    {ID_TRANSITION_UNCOVER_UP_LEFT, "向左上揭开", "揭开", "向左上揭开"},
    {ID_TRANSITION_UNCOVER_DOWN_RIGHT, "向右下揭开", "揭开", "向右下揭开"},
    {ID_TRANSITION_UNCOVER_UP_RIGHT, "向右上揭开", "揭开", "向右上揭开"},
    {ID_TRANSITION_WIPE_DOWN, "向下擦去", "擦去", "向下擦去"},
    {ID_TRANSITION_WIPE_LEFT, "向左擦去", "擦去", "向左擦去"},
    {ID_TRANSITION_WIPE_RIGHT, "向右擦去", "擦去", "向右擦去"},
    {ID_TRANSITION_WIPE_UP, "向上擦去", "擦去", "向上擦去"},
};

// The id of the first row whose name equals `name` byte for byte; ID_TRANSITION_NONE otherwise.
int TransitionIdFromName(const char *name);
// Copies the name of the first row with that id, NUL included, into `out` (at least 52 bytes)
// and returns true; returns false and leaves `out` untouched when no row has that id.
bool TransitionNameFromId(int id, char *out);
