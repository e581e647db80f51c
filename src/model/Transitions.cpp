/*
 * Maps a transition's command id to its name and back by scanning g_transitionTable in row order.
 */
#include "model/Transitions.h"

#include <cstring>

int TransitionIdFromName(const char *name)
{
    // A null name is treated like an unknown one.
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
