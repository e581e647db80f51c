#pragma once
// What a written video file is, as outside tools see it: ffprobe's codec, frame count and video
// bytes; ffmpeg's psnr filter against a file of raw frames; the settings x264 wrote into it.

#include "support/ToolRun.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quillo::bench {

struct VideoFacts {
    std::string codec;   // ffprobe's codec_name of the first video stream; empty when unreadable
    std::string profile; // as ffprobe names it
    long frames = 0;
    std::uintmax_t fileBytes = 0;
    std::uintmax_t videoBytes = 0; // the video packets alone

    // Bits per second of the video stream at `frameRate` frames per second.
    double VideoBitRate(int frameRate) const
    {
        return frames > 0 ? double(videoBytes) * 8.0 * frameRate / double(frames) : 0;
    }
};

inline VideoFacts ProbeVideo(const std::string &path)
{
    VideoFacts facts;
    std::error_code error;
    facts.fileBytes = std::filesystem::file_size(path, error);
    if (error)
        return {};
    const auto probe = quillo::testing::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                                 "stream=codec_name,profile:packet=size", "-of", "default=nw=1", path});
    if (!probe.Succeeded())
        return {};
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name")
            facts.codec = value;
        else if (key == "profile")
            facts.profile = value;
        else if (key == "size" && !value.empty() && value != "N/A") {
            facts.videoBytes += std::stoull(value);
            ++facts.frames;
        }
    }
    return facts;
}

// A file of raw frames that encoded videos are measured against.
struct RawFrames {
    std::string path;
    std::string pixelFormat; // ffmpeg's name: "bgr24", "yuv420p"
    bool bottomUp = false;   // rows stored bottom row first, as in a BMP
    int size = 540;          // square frames of size x size
    int frameRate = 25;

    std::vector<std::string> InputOptions() const
    {
        const std::string side = std::to_string(size);
        return {"-f",          "rawvideo",
                "-pix_fmt",    pixelFormat,
                "-video_size", side + "x" + side,
                "-framerate",  std::to_string(frameRate),
                "-i",          path};
    }
    // The filter that makes the frames upright.
    std::string Upright() const { return bottomUp ? "vflip" : "null"; }
};

// The mean PSNR in dB of the pictures of `measuredInput` (ffmpeg's input options; upright once
// `measuredFilter` has run) against `reference` by ffmpeg's psnr filter, both taken to
// `pixelFormat` first; `figure` names the value of its summary line ("average", or a plane: "y").
// 0 when ffmpeg fails.
inline double MeasurePsnr(const std::vector<std::string> &measuredInput, const std::string &measuredFilter,
                          const RawFrames &reference, const std::string &pixelFormat, const std::string &figure)
{
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostats", "-v", "info"};
    const std::vector<std::string> input = reference.InputOptions();
    args.insert(args.end(), measuredInput.begin(), measuredInput.end());
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-lavfi",
                             "[0:v]" + measuredFilter + ",format=" + pixelFormat + "[a];[1:v]" + reference.Upright() +
                                 ",format=" + pixelFormat + "[b];[a][b]psnr",
                             "-f", "null", "-"});
    const auto run = quillo::testing::RunTool(args);
    const auto at = run.err.find("PSNR ");
    const auto value = run.err.find(" " + figure + ":", at == std::string::npos ? 0 : at);
    if (!run.Succeeded() || at == std::string::npos || value == std::string::npos)
        return 0;
    return std::stod(run.err.substr(value + figure.size() + 2));
}

struct Quality {
    double shown = 0; // PSNR of the pictures as shown: R, G and B
    double luma = 0;  // PSNR of Y, the reference taken to 4:2:0 by ffmpeg
};

inline Quality MeasureQuality(const std::vector<std::string> &measuredInput, const std::string &measuredFilter,
                              const RawFrames &reference)
{
    return {MeasurePsnr(measuredInput, measuredFilter, reference, "gbrp", "average"),
            MeasurePsnr(measuredInput, measuredFilter, reference, "yuv420p", "y")};
}

// An encoded video file against the reference.
inline Quality MeasureQuality(const std::string &encoded, const RawFrames &reference)
{
    return MeasureQuality({"-i", encoded}, "null", reference);
}

// Raw frames against the reference.
inline Quality MeasureQuality(const RawFrames &measured, const RawFrames &reference)
{
    return MeasureQuality(measured.InputOptions(), measured.Upright(), reference);
}

// The settings x264 wrote into the stream it made ("x264 - core ... - options: key=value ..."),
// by key; empty when the file holds none (another encoder made it).
inline std::map<std::string, std::string> X264Options(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto core = bytes.find("x264 - core ");
    const auto options = core == std::string::npos ? core : bytes.find(" - options: ", core);
    if (options == std::string::npos)
        return {};
    const auto begin = options + 12;
    const auto end = bytes.find('\0', begin);
    std::istringstream words(bytes.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    std::map<std::string, std::string> values;
    std::string word;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq != std::string::npos)
            values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return values;
}

// "key ours/theirs" for every x264 setting in which the two differ.
inline std::vector<std::string> X264Differences(const std::map<std::string, std::string> &ours,
                                                const std::map<std::string, std::string> &theirs)
{
    std::map<std::string, std::pair<std::string, std::string>> both;
    for (const auto &[key, value] : ours)
        both[key].first = value;
    for (const auto &[key, value] : theirs)
        both[key].second = value;
    std::vector<std::string> differences;
    for (const auto &[key, values] : both)
        if (values.first != values.second)
            differences.push_back(key + " " + (values.first.empty() ? "-" : values.first) + "/" +
                                  (values.second.empty() ? "-" : values.second));
    return differences;
}

} // namespace quillo::bench
