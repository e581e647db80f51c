#pragma once
// What every transition generator shares: its frame count, the placement of its items and the
// loop-back action in the last frame of the transition after the last slide.

#include "platform/swfkit/ming.h"

// Where a transition's moving clip or mask travels across the stage (y grows downwards).
enum class TransitionDirection : int { Left, DownLeft, Down, DownRight, Right, UpRight, Up, UpLeft };

// R x d / 100 frames as a single-precision float (frames i = 1, 2, ... while i <= N), at most
// the frames the movie has left (MovieFramesLeft).
float FloatFrameCount(int duration);
// The same truncated towards zero (frames i = 1 ... N).
int IntegerFrameCount(int duration);
// Adds `block` to the open frame of the movie at `depth`.
SWFDisplayItem PlaceOnStage(SWFBlock block, int depth);
// In the last frame of the transition after the last slide: jump back to slide 1.
void AddLoopBackIfDue(bool lastFrame);
