#pragma once
// Transitions that reveal or hide the upper clip through a mask over it.

#include "platform/swfkit/ming.h"
#include "swf/TransitionFrames.h"

void AddBoxTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool outward);
void AddSplitTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal, bool out);
// direction Left, Down, Right or Up
void AddWipeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction);
// direction DownLeft, DownRight, UpRight or UpLeft
void AddStripsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, TransitionDirection direction);
void AddDiamondTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddCircleTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddBlindsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal);
void AddHorizontalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddVerticalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddCrossTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
