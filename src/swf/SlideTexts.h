#pragma once
// A slide's caption texts on the main timeline.

#include "platform/swfkit/ming.h"

class CXmlNode;

// Places the slide's texts at the open frame and stores their display items in `items`
// (MAX_SLIDE_TEXTS slots, all empty on entry).
void AddSlideTexts(CXmlNode *slide, SWFDisplayItem *items);
