#pragma once
// The movie builder's entry: a movie description file in, an SWF file out.

#include "swf/BuilderGlobals.h"

#include <string>

class CXmlNode;

// What BuildSwf and BuildMovie return when the description asks for a movie that cannot be
// built (a stage size the format cannot carry): the user has been told why, nothing is written.
inline constexpr int kBuildRefused = -4;

// 1 after the movie was built and its save attempted; -1 when the description cannot be
// opened or read (a folder, a device, a read error), -2 when it does not parse (then nothing is
// written and the callback never runs); kBuildRefused when the movie it describes cannot be
// built (nothing is written, the callback never runs).
int BuildSwf(const std::string &xmlPath, const std::string &swfPath, BUILDSTEPPROC pfnStep, void *pStepParam);
// Sets up the movie frame from the root and builds the slides: -2 without a Slides element,
// kBuildRefused (nothing added) for a stage size out of range, -1 on a cancel, else the result
// of BuildSlides (-3 when it stopped at the frame limit).
int BuildMovie(CXmlNode *root, BUILDSTEPPROC pfnStep, void *pStepParam);
// A one-frame clip holding a stage-sized rectangle in the background colour.
SWFMovieClip MakeStageClip();
// A stage-sized link button when the root has a Link element.
void AddMovieLink(CXmlNode *root);
// The kit's warning and error callback: shows the message and lets the build go on.
void MingErrorHandler(const char *msg, ...);
// Shows a problem met with one of the movie's files (a photo that cannot be read, a file that
// cannot be written) as the kit's errors are shown: under the same heading, and the build goes on.
void ShowBuildProblem(const std::string &detail);
