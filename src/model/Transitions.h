#pragma once
// The 44 transitions between slides. A transition's id is also the command id of its entry in
// the slide list's transition menu, and its name is what the movie description carries.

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
    char szName[52]; // UTF-8, NUL-terminated
};

inline constexpr std::size_t kTransitionCount = 44;
// Row order matters: new slides pick a row by index, and both lookups take the first match.
extern const CTransitionInfo g_transitionTable[kTransitionCount];

// The id of the first row whose name equals `name` byte for byte; ID_TRANSITION_NONE otherwise.
int TransitionIdFromName(const char *name);
// Copies the name of the first row with that id, NUL included, into `out` (at least 52 bytes)
// and returns true; returns false and leaves `out` untouched when no row has that id.
bool TransitionNameFromId(int id, char *out);
