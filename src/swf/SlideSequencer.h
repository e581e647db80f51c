#pragma once
// The slides one after another on the main timeline, each followed by the transition into the
// next slide (and, in a looping movie, the last slide by the transition back into slide 1).

#include "swf/BuilderGlobals.h"

class CXmlNode;

// 1 when every slide was laid out, -1 when the callback cancelled after a slide, -3 when the movie
// reached its frame limit (MAX_MOVIE_FRAMES): the user is told, and the slides and transitions
// that did not fit are left out.
int BuildSlides(CXmlNode *slides, BUILDSTEPPROC pfnStep, void *pStepParam);
// 1 with both outputs set when the slide names a transition, else 0 with both untouched.
int ReadTransition(CXmlNode *slide, int *pId, int *pDuration);
// A one-frame stage-sized clip of the slide's photo at its start key (useEndKey 0) or end key
// (1), opaque in the background colour and clipped to the stage; loads the photo into *pImage
// when that is null. nullptr when the photo cannot be loaded.
SWFMovieClip MakeTransitionClip(CXmlNode *slide, SWFShape *pImage, int useEndKey);
// Runs the transition generator of `id` with the two clips, the one it shows on top as its upper
// clip; true when it made the transition. False for "no transition", and for an id without a
// generator, which the user is told of.
bool DispatchTransition(int id, SWFMovieClip outgoing, SWFMovieClip incoming, int duration);
