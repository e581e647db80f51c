#pragma once
// Transitions that reveal or hide the upper clip through a mask over it.

#include "platform/swfkit/ming.h"

void AddBoxTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool outward);
void AddSplitTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal, bool out);
// direction 0, 2, 4 or 6
void AddWipeTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, int direction);
// direction 1, 3, 5 or 7
void AddStripsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, int direction);
void AddDiamondTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddCircleTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddBlindsTransition(SWFMovieClip lower, SWFMovieClip upper, int duration, bool horizontal);
void AddHorizontalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddVerticalCheckerboardTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
void AddCrossTransition(SWFMovieClip lower, SWFMovieClip upper, int duration);
