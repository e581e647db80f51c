#pragma once
// The video format Publish writes: the one the user last chose in the save dialog, kept in the
// program's settings between runs, and its name as the dialogs show it.

#include "export/VideoFormat.h"

#include <QString>

namespace quillo::app {

// The format chosen at the last Publish; H.264 before the first one, and for a stored value this
// program does not know.
exporter::VideoCodec SavedVideoCodec();
void SaveVideoCodec(exporter::VideoCodec codec);

// The format's short name, e.g. "H.264".
QString VideoCodecName(exporter::VideoCodec codec);

} // namespace quillo::app
