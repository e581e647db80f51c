#pragma once
// Sound clips: an MP3 file as a movie clip that the timeline scripts start and stop.

#include "platform/swfkit/ming.h"

// A clip with the frames "<prefix>on" and "<prefix>off", the prefix chosen by g_curSlide;
// nullptr when the file cannot be used.
SWFMovieClip MakeSoundClip(const char *path, bool loop);
