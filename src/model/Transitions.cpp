#include "model/Transitions.h"

#include <cstring>

const CTransitionInfo g_transitionTable[kTransitionCount] = {
    {ID_TRANSITION_NONE, "无动画"},
    {ID_TRANSITION_BLINDS_HORIZONTAL, "水平百叶窗"},
    {ID_TRANSITION_BLINDS_VERTICAL, "垂直百叶窗"},
    {ID_TRANSITION_BOX_IN, "从外向内扩散"},
    {ID_TRANSITION_BOX_OUT, "从内向外扩散"},
    {ID_TRANSITION_CHECKERBOARD_HORIZONTAL, "水平棋盘交错"},
    {ID_TRANSITION_CHECKERBOARD_VERTICAL, "垂直棋盘交错"},
    {ID_TRANSITION_COVER_DOWN, "从上向下覆盖"},
    {ID_TRANSITION_COVER_LEFT, "从右向左覆盖"},
    {ID_TRANSITION_COVER_RIGHT, "从左向右覆盖"},
    {ID_TRANSITION_COVER_UP, "从下向上覆盖"},
    {ID_TRANSITION_COVER_DOWN_LEFT, "向左下覆盖"},
    {ID_TRANSITION_COVER_UP_LEFT, "向左上覆盖"},
    {ID_TRANSITION_COVER_DOWN_RIGHT, "向右下覆盖"},
    {ID_TRANSITION_COVER_UP_RIGHT, "向右上覆盖"},
    {ID_TRANSITION_FADE_IN, "逐渐淡入"},
    {ID_TRANSITION_ROTATE_IN, "旋转进入"},
    {ID_TRANSITION_PUSH_DOWN, "向下推开"},
    {ID_TRANSITION_PUSH_LEFT, "向左推开"},
    {ID_TRANSITION_PUSH_RIGHT, "向右推开"},
    {ID_TRANSITION_PUSH_UP, "向上推开"},
    {ID_TRANSITION_CIRCLE, "圆形进入"},
    {ID_TRANSITION_DIAMOND, "菱形进入"},
    {ID_TRANSITION_CROSS, "十字进入"},
    {ID_TRANSITION_SPLIT_HORIZONTAL_IN, "水平分割入"},
    {ID_TRANSITION_SPLIT_HORIZONTAL_OUT, "水平分割出"},
    {ID_TRANSITION_SPLIT_VERTICAL_IN, "垂直分割入"},
    {ID_TRANSITION_SPLIT_VERTICAL_OUT, "垂直分割出"},
    {ID_TRANSITION_STRIPS_DOWN_LEFT, "向左下刮去"},
    {ID_TRANSITION_STRIPS_UP_LEFT, "向左上刮去"},
    {ID_TRANSITION_STRIPS_DOWN_RIGHT, "向右下刮去"},
    {ID_TRANSITION_STRIPS_UP_RIGHT, "向右上刮去"},
    {ID_TRANSITION_UNCOVER_DOWN, "向下揭开"},
    {ID_TRANSITION_UNCOVER_LEFT, "向左揭开"},
    {ID_TRANSITION_UNCOVER_RIGHT, "向右揭开"},
    {ID_TRANSITION_UNCOVER_UP, "向上揭开"},
    {ID_TRANSITION_UNCOVER_DOWN_LEFT, "向左下揭开"},
    {ID_TRANSITION_UNCOVER_UP_LEFT, "向左上揭开"},
    {ID_TRANSITION_UNCOVER_DOWN_RIGHT, "向右下揭开"},
    {ID_TRANSITION_UNCOVER_UP_RIGHT, "向右上揭开"},
    {ID_TRANSITION_WIPE_DOWN, "向下擦去"},
    {ID_TRANSITION_WIPE_LEFT, "向左擦去"},
    {ID_TRANSITION_WIPE_RIGHT, "向右擦去"},
    {ID_TRANSITION_WIPE_UP, "向上擦去"},
};

int TransitionIdFromName(const char *name)
{
    if (name == nullptr)
        return ID_TRANSITION_NONE;
    for (const CTransitionInfo &row : g_transitionTable)
        if (std::strcmp(row.szName, name) == 0)
            return row.nCommandId;
    return ID_TRANSITION_NONE;
}

bool TransitionNameFromId(int id, char *out)
{
    for (const CTransitionInfo &row : g_transitionTable) {
        if (row.nCommandId == id) {
            std::memcpy(out, row.szName, std::strlen(row.szName) + 1);
            return true;
        }
    }
    return false;
}
