#pragma once
// One slide on the main timeline: its photo moved, scaled and faded from the first pan/zoom key
// to the second, with its texts, sound and link.

#include "platform/swfkit/ming.h"

#include <string>

class CXmlNode;

// 1 when the slide was built; -4 when the photo had to be loaded and the slide has no PanZooms;
// -3 when the photo cannot be read or decoded. `pImage` holds the slide's photo shape
// afterwards (a non-null shape on entry is used as it is).
int BuildSlide(CXmlNode *slide, SWFShape *pImage);
// The photo file as a clipped bitmap shape of its own pixel size; nullptr when the file cannot
// be read or the kit accepts no bitmap from it (the user has been told either way).
// `largestScale` (stage units per photo pixel, 0 when unknown) is the largest scale at which
// the movie shows the photo: the kit may store fewer pixels than the photo has.
SWFShape LoadBitmapShape(const std::string &path, double largestScale = 0);
// The largest scale at which a slide shows its photo: that of its pan/zoom keys.
double LargestKeyScale(CXmlNode *slide);
// Places the photo and emits the slide's frames; always 1.
int EmitPanZoomFrames(CXmlNode *slide, SWFShape shape);
