#pragma once
// Transitions that move, turn or fade whole clips: the lower clip at the slide image's depth,
// the upper clip above it.

#include "platform/swfkit/ming.h"
#include "swf/TransitionFrames.h"

void AddCoverTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction,
                        bool uncover);
void AddPushTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction);
void AddFadeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddRotateInTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
