#pragma once
// The export as the benchmark runs it: one job of the export worker with a given renderer and
// codec, in this process or as a child process of its own (the benchmark program in a child
// mode), so that our side is timed from outside as ffmpeg is.

#include "export/ExportTimings.h"
#include "export/GifThread.h"
#include "export/VideoFormat.h"

#include <string>
#include <vector>

namespace quillo::bench {

// A codec the export can be told to write, with ffmpeg's options for its counterpart.
struct ExportCodec {
    quillo::exporter::VideoCodec codec;
    const char *arg;        // its name on a child's command line
    const char *name;       // for people
    const char *probedName; // ffprobe's codec_name of a file of this codec
    const char *ffmpegName; // ffmpeg's encoder of the counterpart, for people
    std::vector<std::string> (*ffmpegOptions)();
};

// MPEG-4 Part 2 first, then H.264.
const std::vector<ExportCodec> &ExportCodecs();

struct ExportJobRun {
    quillo::exporter::ExportTimings timings;
    std::string failure; // empty when the job succeeded
};

// One job of a new export worker: `input` (the SWF, or what the renderer takes in its place) to
// `mp4`, a new file, in `codec`.
ExportJobRun ExportOnce(quillo::exporter::CGifThread::RendererFactory renderer, const std::string &input,
                        const std::string &mp4, quillo::exporter::VideoCodec codec);

// The child modes (the measured processes):
//   swf-to-mp4 <codec> <swf> <mp4>            the export through the player's renderer
//   frames-to-mp4 <codec> <frames> <mp4>      the export of a file of rendered frames
//   movie-to-mp4 <codec> <xml> <swf> <mp4>    the SWF build of a description, then its export
// Returns the process's exit code, or -1 when the arguments name no child mode.
int RunChildMode(const std::vector<std::string> &args);

// The command line that runs this program as such a child.
std::vector<std::string> ChildCommand(const std::string &mode, const ExportCodec &codec,
                                      const std::vector<std::string> &paths);

} // namespace quillo::bench
