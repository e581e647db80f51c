// The slideshow's movie is made for the video the export writes. The model and the export may
// not see each other, so their two statements of that video are held together here, where both
// are visible: a change to one that the other does not follow stops the build.

#include "export/VideoFormat.h"
#include "model/SlideList.h"

static_assert(kListingVideoSize == quillo::exporter::kVideoFrameSize,
              "the movie's stage and the exported video's frames must have the same size");
static_assert(kListingVideoFrameRate == quillo::exporter::kVideoFrameRate,
              "the movie and the exported video must have the same frame rate");
