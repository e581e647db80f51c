#pragma once
// What the user reads when an export went wrong.

#include "export/ExportMessages.h"

#include <QString>

// The reason in plain words.
QString ExportErrorText(quillo::exporter::ExportError error);
// Whether the job still delivered a usable video (only its sound is missing).
bool ExportErrorKeepsVideo(quillo::exporter::ExportError error);
