#pragma once
// The navigation bar below the slide area.

#include "platform/swfkit/ming.h"

class CXmlNode;

// Adds the bar when the root has a NavButton element.
void AddNavigationBar(CXmlNode *root);

// The two-frame clip with the six buttons ("PauseFrame": first, previous, next, last, pause;
// "PlayFrame": the play button in place of pause); fills g_navButtons.
SWFMovieClip MakeNavButtonClip();
// The buttons, each with its three shapes and its press action.
SWFButton MakeFirstButton();
SWFButton MakePreviousButton();
SWFButton MakePlayButton();
SWFButton MakePauseButton();
SWFButton MakeNextButton();
SWFButton MakeLastButton();
