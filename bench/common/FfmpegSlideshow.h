#pragma once
// The ffmpeg command that makes our reference slideshow from the same photos, as
// bench/export/ffmpeg_slideshow.sh writes it, so that a benchmark runs ffmpeg as a process of its
// own and times it from outside, as it times ours.

#include "support/ToolRun.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillo::bench {

struct SlideshowOptions {
    std::string graph = "zoompan";   // the script's SLIDESHOW_GRAPH: "zoompan" or "overlay"
    bool oneThread = false;          // decoders, filters and encoder on one thread
    std::vector<std::string> output; // encoder and format options; empty: the script's default
};

// The command's arguments; empty when the script fails.
inline std::vector<std::string> FfmpegSlideshowCommand(const std::string &script,
                                                       const std::vector<std::string> &photos,
                                                       const std::string &outputPath, const SlideshowOptions &options)
{
    std::vector<std::string> args = {"env",
                                     "SLIDESHOW_GRAPH=" + options.graph,
                                     std::string("FFMPEG_THREADS=") + (options.oneThread ? "1" : ""),
                                     "bash",
                                     script,
                                     "--print",
                                     outputPath};
    args.insert(args.end(), photos.begin(), photos.end());
    args.push_back("--");
    args.insert(args.end(), options.output.begin(), options.output.end());
    const auto printed = quillo::testing::RunTool(args);
    std::vector<std::string> command;
    if (!printed.Succeeded()) {
        std::printf("  the slideshow script failed: %s\n", printed.err.c_str());
        return command;
    }
    for (std::size_t at = 0; at < printed.out.size();) {
        const std::size_t end = printed.out.find('\0', at);
        if (end == std::string::npos)
            break;
        command.push_back(printed.out.substr(at, end - at));
        at = end + 1;
    }
    return command;
}

} // namespace quillo::bench
