#pragma once
// Transitions that move, turn or fade whole clips: the lower clip at the slide image's depth,
// the upper clip above it.

#include "platform/swfkit/ming.h"

// Direction codes: 0 left, 1 down-left, 2 down, 3 down-right, 4 right, 5 up-right, 6 up, 7 up-left.
void AddCoverTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, int direction, bool uncover);
void AddPushTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, int direction);
void AddFadeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddRotateInTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
