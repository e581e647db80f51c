// Export benchmark. The reference movie: five 12-megapixel JPEG photos (made once with
// ImageMagick into the work folder), each shown 1 s with a pan/zoom and followed by a 1 s
// transition but the last, 9 seconds of 540 x 540 at 25 frames per second, written as a
// description and built into an SWF as the program does. The frames the player renders of it
// are dumped once, losslessly, as rendered and as the export converts them to 4:2:0 for its
// encoder. PSNRs are ffmpeg's psnr filter's, on the pictures as shown (R, G, B) and on the luma,
// against the rendered frames (pairs 1 and 2), or against the frames each encoder was given
// (pair 3, where ffmpeg's own graph makes its frames). Each file is reported as what it is:
// ffprobe names its codec.
//
// Like with like: every pair below runs each side as a process of its own (ours is this program
// in a child mode), timed from outside from its start to its end, with the same CPUs, each with
// its own threads, the runs of the sides in turn so that the machine's load falls on all alike;
// figures are medians of kRuns runs.
//  1. The export, H.264 beside MPEG-4 Part 2: SWF -> MP4, what Publish makes the user wait for
//     (targets: the H.264 file's PSNR at least the MPEG-4 file's, at a third of its video bit
//     rate or less; the H.264 export at most 1.5 times the MPEG-4 export's time).
//  2. The same frames -> MP4: our export worker given the rendered frames from the dump (it
//     writes each frame's bitmap, converts, encodes and writes the MP4 as always) beside ffmpeg
//     given the same frames, encoding with libx264 at our H.264 encoder's settings.
//  3. The slideshow from the photos: ours builds the SWF from the description and exports it
//     (Preview's build and Publish's export; the description, written in milliseconds from the
//     slide list, is written before the runs, as ffmpeg's command is); ffmpeg runs one command
//     from the photos, with the zoompan + xfade graph a user would write and with a per-frame
//     scale + overlay graph; mpeg4 beside our MPEG-4, libx264 beside our H.264.
// Then, inside one process: the export's time by stage, its processor time beside xvidcore's
// alone on the same frames (target: at most 1.5 times), the renderer's operations, and xvidcore
// with processor detection against its portable code.
// Usage: bench_export <ffmpeg_slideshow.sh> <work folder> [render-only | export-only]
// "render-only" builds the movie and runs only the renderer, "export-only" only the export (for
// a profiler). The child modes are in ExportJobs.h.
#include "../BenchStats.h"
#include "ExportJobs.h"
#include "InProcessFigures.h"
#include "common/FfmpegSlideshow.h"
#include "common/ReferenceMovie.h"
#include "common/TimedProcess.h"
#include "common/VideoFacts.h"
#include "export/ExportJob.h"
#include "platform/mp4/BoxReader.h"
#include "pipeline/PipelineSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::bench;
using quillo::exporter::kVideoFrameRate;
using quillo::exporter::kVideoFrameSize;
using quillo::exporter::VideoCodec;

namespace {

constexpr int kRuns = 5;

// One side of a comparison: the command of a run, the file each run writes and the frames its
// quality is measured against; then its figures.
struct Side {
    Side(std::string what, std::vector<std::string> run, std::string file, RawFrames frames)
        : label(std::move(what)),
          command(std::move(run)),
          output(std::move(file)),
          reference(std::move(frames))
    {}

    std::string label;
    std::vector<std::string> command;
    std::string output;
    RawFrames reference;
    std::vector<double> seconds;
    VideoFacts facts;
    Quality quality;

    double MedianSeconds() const { return Median(seconds); }
};

// Runs every side kRuns times, the sides in turn, then measures each side's last file. False
// when a run failed.
bool RunSides(std::vector<Side> &sides)
{
    for (int r = 0; r < kRuns; ++r)
        for (Side &side : sides) {
            fs::remove(side.output); // a new file each run, as an export under a new name
            const TimedProcess run = RunTimed(side.command);
            if (!run.Succeeded()) {
                std::printf("  %s: the run failed: %s %s\n", side.label.c_str(), run.result.out.c_str(),
                            run.result.err.c_str());
                return false;
            }
            side.seconds.push_back(run.seconds);
        }
    for (Side &side : sides) {
        side.facts = ProbeVideo(side.output);
        side.quality = MeasureQuality(side.output, side.reference);
    }
    return true;
}

void PrintSides(const std::vector<Side> &sides)
{
    std::printf("  %-50s %9s %8s %12s %7s %15s %7s\n", "", "time", "file", "video", "codec", "PSNR shown (Y)",
                "frames");
    for (const Side &side : sides)
        std::printf("  %-50s %7.3f s %5.2f MB %7.0f kbit/s %7s %6.2f (%5.2f) dB %7ld\n", side.label.c_str(),
                    side.MedianSeconds(), double(side.facts.fileBytes) / 1e6,
                    side.facts.VideoBitRate(kVideoFrameRate) / 1000.0,
                    side.facts.codec.empty() ? "?" : side.facts.codec.c_str(), side.quality.shown, side.quality.luma,
                    side.facts.frames);
}

const char *Verdict(bool judged, bool met)
{
    return !judged ? "not judged" : met ? "met" : "NOT met";
}

// Whether the file puts its moov before its mdat, as web video tools' "faststart" does.
bool MoovFirst(const std::string &path)
{
    const auto boxes = quillo::testing::BoxFile(path).TopLevel();
    for (const auto &box : boxes) {
        if (box.type == "moov")
            return true;
        if (box.type == "mdat")
            return false;
    }
    return false;
}

// ffmpeg's options for our `codec`: its counterpart encoder, and the file layout of ours.
std::vector<std::string> FfmpegOutputOptions(const ExportCodec &codec, const std::string &ourFile)
{
    std::vector<std::string> options = codec.ffmpegOptions();
    if (MoovFirst(ourFile))
        options.insert(options.end(), {"-movflags", "+faststart"});
    return options;
}

struct Movie {
    std::vector<std::string> photos;
    std::string xml, swf;
    RawFrames rendered;  // what the player renders of it
    RawFrames converted; // the same converted to I420 by the export: what our encoders are given
};

// ---- 1. The export, H.264 beside MPEG-4 Part 2

// Ours in each codec, SWF -> MP4. The files stay for the pairs after.
bool CompareCodecs(const Movie &movie, const fs::path &work, std::vector<Side> &exports)
{
    std::printf("\n== The export, H.264 beside MPEG-4 Part 2: SWF -> MP4 (what Publish makes the user wait for),\n"
                "   each run a process of its own, timed from outside, median of %d\n",
                kRuns);
    PrintMachine("before");
    for (const ExportCodec &codec : ExportCodecs()) {
        const std::string mp4 = (work / (std::string("export-") + codec.arg + ".mp4")).string();
        exports.emplace_back(std::string("ours, told ") + codec.name,
                             ChildCommand("swf-to-mp4", codec, {movie.swf, mp4}), mp4, movie.rendered);
    }
    if (!RunSides(exports))
        return false;
    PrintSides(exports);
    PrintMachine("after");

    const Side &mpeg4 = exports[0], &h264 = exports[1];
    const double time = h264.MedianSeconds() / mpeg4.MedianSeconds();
    const double rate = h264.facts.VideoBitRate(kVideoFrameRate) / mpeg4.facts.VideoBitRate(kVideoFrameRate);
    const double shown = h264.quality.shown - mpeg4.quality.shown, luma = h264.quality.luma - mpeg4.quality.luma;
    const bool judged = mpeg4.facts.codec == "mpeg4" && h264.facts.codec == "h264";
    std::printf(
        "  H.264 / MPEG-4: time %.2f (target at most 1.50: %s), video bit rate %.2f (target at most 0.33: %s),\n"
        "  PSNR %+.2f dB shown, %+.2f dB Y (target at least 0 on both: %s)\n",
        time, Verdict(judged, time <= 1.5), rate, Verdict(judged, rate <= 1.0 / 3.0), shown, luma,
        Verdict(judged, shown >= 0 && luma >= 0));
    if (!judged)
        std::printf(
            "  the export told H.264 wrote %s: this build has no H.264 encoder, so the targets are not judged\n",
            h264.facts.codec.c_str());
    return true;
}

// ---- 2. The same frames -> MP4

void PrintX264Settings(const std::string &ours, const std::string &theirs)
{
    const auto ourOptions = X264Options(ours), theirOptions = X264Options(theirs);
    if (ourOptions.empty()) {
        const std::string codec = ProbeVideo(ours).codec;
        if (codec == "h264")
            std::printf("  x264 settings: our H.264 file carries no x264 header (the version SEI that\n"
                        "  x264_encoder_headers gives), so they cannot be compared with ffmpeg's\n");
        else
            std::printf("  x264 settings: our file holds none (it is %s), nothing to compare with ffmpeg's\n",
                        codec.c_str());
        return;
    }
    const auto differences = X264Differences(ourOptions, theirOptions);
    std::printf("  x264 settings (ours/ffmpeg's, as each file's x264 header gives them): %s",
                differences.empty() ? "the same" : "differ in");
    for (const std::string &difference : differences)
        std::printf(" %s", difference.c_str());
    std::printf("\n");
}

// What the conversion to 4:2:0 alone leaves of the rendered frames, ours and ffmpeg's (made once,
// not timed): the most any encoder after it can reach.
void PrintConversions(const Movie &movie, const fs::path &work)
{
    const RawFrames theirs{(work / "converted-ffmpeg.yuv").string(), "yuv420p"};
    std::vector<std::string> convert = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    const auto input = movie.rendered.InputOptions();
    convert.insert(convert.end(), input.begin(), input.end());
    convert.insert(convert.end(),
                   {"-vf", movie.rendered.Upright(), "-f", "rawvideo", "-pix_fmt", "yuv420p", theirs.path});
    const bool converted = quillo::testing::RunTool(convert).Succeeded();
    const Quality ourQuality = MeasureQuality(movie.converted, movie.rendered);
    const Quality theirQuality = converted ? MeasureQuality(theirs, movie.rendered) : Quality{};
    std::printf(
        "  the conversion to 4:2:0 alone, before any encoder (the most an encoded file can reach), PSNR shown (Y):\n"
        "    ours %.2f (%.2f) dB, ffmpeg's %.2f (%.2f) dB; Y is measured against ffmpeg's conversion\n",
        ourQuality.shown, ourQuality.luma, theirQuality.shown, theirQuality.luma);
}

bool CompareSameFrames(const Movie &movie, const fs::path &work, const std::vector<Side> &exports)
{
    const ExportCodec &h264 = ExportCodecs()[1];
    std::printf("\n== The same frames -> MP4: the %ld rendered frames from the dump, our export worker (frame bitmap,\n"
                "   conversion, encoder, MP4 file) beside ffmpeg (the raw frames, libx264 at our H.264 encoder's\n"
                "   settings), each run a process of its own, timed from outside, median of %d\n",
                exports[0].facts.frames, kRuns);
    std::vector<Side> sides;
    for (const ExportCodec &codec : ExportCodecs()) {
        const std::string mp4 = (work / (std::string("frames-") + codec.arg + ".mp4")).string();
        sides.emplace_back(std::string("ours, told ") + codec.name,
                           ChildCommand("frames-to-mp4", codec, {movie.rendered.path, mp4}), mp4, movie.rendered);
    }
    const std::string theirs = (work / "frames-ffmpeg-libx264.mp4").string();
    std::vector<std::string> ffmpeg = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    const auto input = movie.rendered.InputOptions();
    ffmpeg.insert(ffmpeg.end(), input.begin(), input.end());
    ffmpeg.insert(ffmpeg.end(), {"-vf", movie.rendered.Upright()});
    const auto options = FfmpegOutputOptions(h264, exports[1].output);
    ffmpeg.insert(ffmpeg.end(), options.begin(), options.end());
    ffmpeg.push_back(theirs);
    sides.emplace_back("ffmpeg, libx264", ffmpeg, theirs, movie.rendered);
    PrintConversions(movie, work);
    PrintMachine("before");
    if (!RunSides(sides))
        return false;
    PrintSides(sides);
    PrintMachine("after");
    const Side &ours = sides[1], &ffmpegSide = sides[2];
    std::printf("  ffmpeg / ours told H.264: time %.2f, video bytes %.2f, PSNR %+.2f dB (Y %+.2f dB)\n",
                ffmpegSide.MedianSeconds() / ours.MedianSeconds(),
                double(ffmpegSide.facts.videoBytes) / double(std::max<std::uintmax_t>(1, ours.facts.videoBytes)),
                ffmpegSide.quality.shown - ours.quality.shown, ffmpegSide.quality.luma - ours.quality.luma);
    PrintX264Settings(ours.output, theirs);
    return true;
}

// ---- 3. The slideshow from the photos

std::vector<std::string> SlideshowCommand(const std::string &script, const std::string &graph, const Movie &movie,
                                          const std::string &output, const std::vector<std::string> &options)
{
    return FfmpegSlideshowCommand(script, movie.photos, output, {graph, false, options});
}

// The graph's own frames, losslessly (made once, not timed): what ffmpeg's encoders are measured
// against.
RawFrames GraphFrames(const std::string &script, const std::string &graph, const Movie &movie, const fs::path &work)
{
    RawFrames frames{(work / ("ffmpeg-" + graph + ".yuv")).string(), "yuv420p"};
    const auto command = SlideshowCommand(script, graph, movie, frames.path, {"-f", "rawvideo", "-pix_fmt", "yuv420p"});
    if (command.empty() || !quillo::testing::RunTool(command).Succeeded())
        frames.path.clear();
    return frames;
}

struct Graph {
    const char *name;  // SLIDESHOW_GRAPH
    const char *label; // for people
    bool everyCodec;   // false: only beside our MPEG-4 Part 2
};

const Graph kGraphs[] = {
    {"zoompan", "zoompan + xfade (a user's graph)", true},
    {"overlay", "per-frame scale + overlay, xfade", false},
};

bool CompareSlideshows(const std::string &script, const Movie &movie, const fs::path &work,
                       const std::vector<Side> &exports)
{
    std::printf("\n== The slideshow from the %zu photos -> MP4: ours is the SWF build from the description and the\n"
                "   export (Preview's build and Publish's export; the description is written before, as ffmpeg's\n"
                "   command is), ffmpeg runs one command from the photos. Each run a process of its own, timed from\n"
                "   outside, median of %d. Each file's PSNR is against the frames its encoder was given: ffmpeg's\n"
                "   graph's own (4:2:0, losslessly), ours converted from our rendered frames\n",
                movie.photos.size(), kRuns);
    std::vector<RawFrames> graphFrames;
    for (const Graph &graph : kGraphs) {
        graphFrames.push_back(GraphFrames(script, graph.name, movie, work));
        if (graphFrames.back().path.empty())
            return false;
    }
    std::vector<Side> sides;
    for (std::size_t c = 0; c < ExportCodecs().size(); ++c) {
        const ExportCodec &codec = ExportCodecs()[c];
        const std::string mp4 = (work / (std::string("slideshow-") + codec.arg + ".mp4")).string();
        const std::string swf = (work / (std::string("slideshow-") + codec.arg + ".swf")).string();
        sides.emplace_back(std::string("ours, told ") + codec.name,
                           ChildCommand("movie-to-mp4", codec, {movie.xml, swf, mp4}), mp4, movie.converted);
        for (std::size_t g = 0; g < std::size(kGraphs); ++g) {
            if (!kGraphs[g].everyCodec && codec.codec != VideoCodec::Mpeg4Part2)
                continue;
            const std::string out =
                (work / ("slideshow-ffmpeg-" + std::string(kGraphs[g].name) + "-" + codec.ffmpegName + ".mp4"))
                    .string();
            const auto command =
                SlideshowCommand(script, kGraphs[g].name, movie, out, FfmpegOutputOptions(codec, exports[c].output));
            if (command.empty())
                return false;
            sides.emplace_back(std::string("ffmpeg ") + kGraphs[g].label + ", " + codec.ffmpegName, command, out,
                               graphFrames[g]);
        }
    }
    PrintMachine("before");
    if (!RunSides(sides))
        return false;
    PrintSides(sides);
    PrintMachine("after");
    // sides: ours MPEG-4, zoompan mpeg4, overlay mpeg4, ours H.264, zoompan libx264
    const double mpeg4Ratio = sides[1].MedianSeconds() / sides[0].MedianSeconds();
    std::printf("  ffmpeg (zoompan + xfade, mpeg4) / ours told MPEG-4 Part 2: %.2f   target 3.00: %s\n", mpeg4Ratio,
                mpeg4Ratio >= 3.0 ? "met" : "NOT met");
    std::printf("  ffmpeg (zoompan + xfade, libx264) / ours told H.264: %.2f\n",
                sides[4].MedianSeconds() / sides[3].MedianSeconds());
    std::printf("  per-frame scale + overlay / zoompan graph (mpeg4): %.2f\n",
                sides[2].MedianSeconds() / sides[1].MedianSeconds());
    // What ffmpeg's settings give beside our files, measured here rather than assumed.
    std::printf(
        "  ffmpeg's quality beside ours (PSNR shown, Y): mpeg4 at its settings %+.2f dB, %+.2f dB; libx264 %+.2f "
        "dB, %+.2f dB\n",
        sides[1].quality.shown - sides[0].quality.shown, sides[1].quality.luma - sides[0].quality.luma,
        sides[4].quality.shown - sides[3].quality.shown, sides[4].quality.luma - sides[3].quality.luma);
    return true;
}

// The reference movie as the program makes it: description, then SWF (timed once, here).
bool MakeMovie(const fs::path &work, Movie &movie)
{
    movie.photos = ReferencePhotos(work / "photos");
    if (movie.photos.empty())
        return false;
    std::uintmax_t photoBytes = 0;
    for (const std::string &p : movie.photos)
        photoBytes += fs::file_size(p);
    const auto t0 = std::chrono::steady_clock::now();
    movie.xml = (work / "movie.xml").string();
    movie.swf = (work / "movie.swf").string();
    std::string failure = quillo::testing::WriteSlideshowXml(ReferenceSlides(movie.photos), movie.xml);
    const auto t1 = std::chrono::steady_clock::now();
    if (failure.empty())
        failure = quillo::testing::BuildMovieSwf(movie.xml, movie.swf);
    const auto t2 = std::chrono::steady_clock::now();
    if (!failure.empty()) {
        std::printf("the reference movie was not built: %s\n", failure.c_str());
        return false;
    }
    std::printf("== Reference movie: 5 photos of 4000 x 3000 (%.1f MB of JPEG), 1 s each + 4 transitions of 1 s\n",
                double(photoBytes) / 1e6);
    std::printf("  description (thumbnails, presets) %8.3f s, SWF build %8.3f s (%.1f MB), once, in this process\n",
                Seconds(t0, t1), Seconds(t1, t2), double(fs::file_size(movie.swf)) / 1e6);
    movie.rendered = {(work / "rendered.bgr").string(), "bgr24", true, kVideoFrameSize, kVideoFrameRate};
    movie.converted = {(work / "converted.yuv").string(), "yuv420p", false, kVideoFrameSize, kVideoFrameRate};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const int child = RunChildMode(std::vector<std::string>(argv + 1, argv + argc));
    if (child >= 0)
        return child;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ffmpeg_slideshow.sh> <work folder> [render-only | export-only]\n", argv[0]);
        return 2;
    }
    const std::string script = argv[1];
    const fs::path work = fs::absolute(argv[2]);
    fs::create_directories(work / "tmp");
    quillo::testing::UseTempFolder(work / "tmp");

    Movie movie;
    if (!MakeMovie(work, movie))
        return 1;
    const std::string mode = argc > 3 ? argv[3] : "";
    if (mode == "export-only" || mode == "render-only") {
        (mode == "export-only" ? ExportOnly : RenderOnly)(movie.swf, work, kRuns);
        return 0;
    }

    const std::vector<std::vector<uint8_t>> i420 = DumpRenderedFrames(movie.swf, work, movie.rendered, movie.converted);
    if (i420.empty()) {
        std::printf("the movie's frames could not be rendered\n");
        return 1;
    }
    std::printf("  the player's %zu frames dumped once, losslessly (%.0f MB), and as the export converts them to\n"
                "  4:2:0 for its encoder (%.0f MB)\n",
                i420.size(), double(fs::file_size(movie.rendered.path)) / 1e6,
                double(fs::file_size(movie.converted.path)) / 1e6);

    std::vector<Side> exports;
    if (!CompareCodecs(movie, work, exports) || !CompareSameFrames(movie, work, exports) ||
        !CompareSlideshows(script, movie, work, exports) || !PrintStageSplit(movie.swf, work, i420))
        return 1;
    PrintXvidCodePaths(work, i420);
    return 0;
}
