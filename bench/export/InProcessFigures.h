#pragma once
// The export benchmark's figures from inside one process, where a whole process would hide
// them: the rendered frames dumped once, where an export's time goes by stage, the renderer's
// operations, xvidcore alone on the export's own frames, and xvidcore's processor detection.

#include "common/VideoFacts.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillo::bench {

// The frames the player renders of `swf`, as the export takes them (each saved as its bitmap and
// loaded with the image kit), written once, losslessly: to `rendered` (bottom-up B, G, R rows),
// the reference of the PSNRs and the input of the same-frames pair, and converted to I420 as the
// export converts them to `converted`, the frames our encoders are given. The I420 frames are
// returned, for xvidcore alone; none when the movie cannot be rendered.
std::vector<std::vector<uint8_t>> DumpRenderedFrames(const std::string &swf, const std::filesystem::path &work,
                                                     const RawFrames &rendered, const RawFrames &converted);

// The export's time by stage for each codec, the processor time of the MPEG-4 export beside
// xvidcore's alone on `i420Frames` (target: at most 1.5 times), and the render stage by renderer
// operation. False when an export failed.
bool PrintStageSplit(const std::string &swf, const std::filesystem::path &work,
                     const std::vector<std::vector<uint8_t>> &i420Frames);

// xvidcore's portable code against its processor detection, encode only, on `i420Frames`.
void PrintXvidCodePaths(const std::filesystem::path &work, const std::vector<std::vector<uint8_t>> &i420Frames);

// Only the renderer, or only the export, `runs` times (for a profiler).
void RenderOnly(const std::string &swf, const std::filesystem::path &work, int runs);
void ExportOnly(const std::string &swf, const std::filesystem::path &work, int runs);

} // namespace quillo::bench
