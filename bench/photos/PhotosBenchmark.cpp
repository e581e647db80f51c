// Photos benchmark: what a user waits for with phone photos (12 megapixels, JPEG).
//  - Preview build of 9 photos: the movie description and the SWF (targets: 0.5 s, 3 MB).
//  - Photos -> MP4: description + SWF + export of the 9-second reference movie (5 photos) beside
//    ffmpeg making the same slideshow from the same photos (target: 3 times faster).
//  - Peak memory of the SWF build and of the export of the same movie, each in a process of
//    its own: 5 and 40 photos in 9 seconds, 200 photos in 16 seconds, and a 60-second movie of
//    60 photos (targets: build of 200 photos and export of 40 at most 150 MB each; the export
//    flat with length).
// Medians of kRuns runs; the photos (bench/common) are made once into the work folder.
// Usage: bench_photos <ffmpeg_slideshow.sh> <work folder> [memory]   (memory: only the peaks)
//        bench_photos export-only <swf> <mp4>   (the measured child process)
//        bench_photos build-only <xml> <swf>    (the SWF build alone: measured child, profiler)
#include "BenchStats.h"
#include "common/ReferenceMovie.h"
#include "model/Transitions.h"
#include "pipeline/PipelineSupport.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::testing;
using quillo::bench::Median;
using quillo::bench::Seconds;
using quillo::bench::ReferencePhotos;

namespace {

constexpr int kRuns = 5;
using Clock = std::chrono::steady_clock;

// The slide list as the user leaves it after adding the photos (thumbnails and presets made
// then, so not part of what is timed below); presets and transitions in turn.
bool FillPhotoSlides(const std::vector<std::string> &photos, int transitionSeconds)
{
    const int transitions[] = {ID_TRANSITION_FADE_IN, ID_TRANSITION_PUSH_LEFT, ID_TRANSITION_CHECKERBOARD_HORIZONTAL,
                               ID_TRANSITION_WIPE_DOWN};
    bool (CSlideItem::*presets[])() = {&CSlideItem::SetZoomInPreset, &CSlideItem::SetLeftToRightPreset,
                                       &CSlideItem::SetZoomOutPreset, &CSlideItem::SetTopToBottomPreset,
                                       &CSlideItem::SetRightToLeftPreset};
    std::vector<PipelineSlide> slides;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const bool last = i + 1 == photos.size();
        const int transition = last || transitionSeconds == 0 ? ID_TRANSITION_NONE : transitions[i % 4];
        slides.push_back({photos[i], presets[i % 5], transition, 1, transitionSeconds});
    }
    return FillSlideList(slides).empty();
}

// Description and SWF of the slide list: what Preview does. "" or what failed.
std::string BuildMovie(const fs::path &work, const std::string &name, std::string &swf)
{
    const std::string xml = (work / (name + ".xml")).string();
    swf = (work / (name + ".swf")).string();
    NoProgressWindow progress;
    CMovieXmlWriter writer;
    if (!writer.WriteMovieXml(xml, &progress))
        return "the description was not written";
    return BuildMovieSwf(xml, swf);
}

// Peak resident memory (MB) of `mode` ("export-only" or "build-only") from `input` to `output`
// in a process of its own, as that process reports it (VmHWM: the high-water mark of the memory
// it had since it started the program; the parent's memory does not count, as it would in the
// child's rusage after a fork).
double PeakMegabytes(const char *mode, const std::string &input, const std::string &output)
{
    fs::remove(output);
    auto result = RunTool({"/proc/self/exe", mode, input, output});
    auto values = ParseKeyValues(result.out);
    if (result.exitCode != 0 || values["peak_kb"].empty())
        return -1;
    return std::stod(values["peak_kb"]) / 1024.0;
}

void PrintPeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            std::printf("peak_kb=%ld\n", std::stol(line.substr(6)));
}

// A description of `slides` slides of the given photos (in turn), each `frames` frames long at
// 25 frames per second, photo fitted to the stage with a slow zoom; no transitions.
std::string WriteShortSlidesXml(const fs::path &path, const std::vector<std::string> &photos, int slides,
                                const std::vector<int> &frames)
{
    std::ofstream out(path);
    out << "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >\n<Slides Width=\"540\" Height=\"540\" >\n";
    for (int i = 0; i < slides; ++i) {
        const int time = frames[std::size_t(i) % frames.size()] * 4; // hundredths: 4 per frame
        out << "<Slide><Image FileName=\"" << photos[std::size_t(i) % photos.size()] << "\" />\n<PanZooms>"
            << "<PanZoom Time=\"0\" XScale=\"14\" YScale=\"14\" XPos=\"-10\" YPos=\"60\" Alpha=\"100\" />"
            << "<PanZoom Time=\"" << time << "\" XScale=\"16\" YScale=\"16\" XPos=\"-50\" YPos=\"30\" Alpha=\"100\" />"
            << "</PanZooms></Slide>\n";
    }
    out << "</Slides>\n</Movie>\n";
    return path.string();
}

int ExportOnly(const std::string &swf, const std::string &mp4)
{
    ExportRun run;
    ExportWithPlayer(swf, mp4, "", run);
    PrintPeakKilobytes();
    return run.target.errors.empty() ? 0 : 1;
}

bool TimedRuns(const std::string &script, const fs::path &work, const std::vector<std::string> &photos);
int PeakMemory(const fs::path &work, const std::vector<std::string> &photos);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "export-only")
        return ExportOnly(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "build-only") {
        const std::string failure = BuildMovieSwf(argv[2], argv[3]);
        std::printf("%s\n", failure.empty() ? "built" : failure.c_str());
        PrintPeakKilobytes();
        return failure.empty() ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ffmpeg_slideshow.sh> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string script = argv[1];
    const fs::path work = argv[2];
    fs::create_directories(work / "tmp");
    UseTempFolder(work / "tmp");
    const std::vector<std::string> photos = ReferencePhotos(work / "photos", 9);
    if (photos.empty())
        return 1;

    const bool memoryOnly = argc > 3 && std::string(argv[3]) == "memory";
    if (!memoryOnly && !TimedRuns(script, work, photos))
        return 1;
    return PeakMemory(work, photos);
}

namespace {

bool TimedRuns(const std::string &script, const fs::path &work, const std::vector<std::string> &photos)
{
    // ---- Preview build of 9 photos
    if (!FillPhotoSlides(photos, 1)) {
        std::printf("the photos cannot be added to the slide list\n");
        return false;
    }
    std::vector<double> xmlTimes, swfTimes;
    std::string swf;
    for (int r = 0; r < kRuns; ++r) {
        const Clock::time_point t0 = Clock::now();
        NoProgressWindow progress;
        CMovieXmlWriter writer;
        const std::string xml = (work / "preview.xml").string();
        swf = (work / "preview.swf").string();
        const bool written = writer.WriteMovieXml(xml, &progress);
        const Clock::time_point t1 = Clock::now();
        const std::string failure = written ? BuildMovieSwf(xml, swf) : "the description was not written";
        const Clock::time_point t2 = Clock::now();
        if (!failure.empty()) {
            std::printf("preview build failed: %s\n", failure.c_str());
            return false;
        }
        xmlTimes.push_back(Seconds(t0, t1));
        swfTimes.push_back(Seconds(t1, t2));
    }
    std::uintmax_t photoBytes = 0;
    for (const std::string &p : photos)
        photoBytes += fs::file_size(p);
    const double previewSeconds = Median(xmlTimes) + Median(swfTimes);
    const double swfMegabytes = double(fs::file_size(swf)) / 1e6;
    std::printf("== Preview build: 9 photos of 4000 x 3000 (%.1f MB of JPEG), median of %d\n", double(photoBytes) / 1e6,
                kRuns);
    std::printf("  %-34s %8.3f s\n  %-34s %8.3f s\n", "description", Median(xmlTimes), "SWF build", Median(swfTimes));
    std::printf("  %-34s %8.3f s   target 0.500 s: %s\n", "description + SWF", previewSeconds,
                previewSeconds <= 0.5 ? "met" : "NOT met");
    std::printf("  %-34s %8.2f MB  target 3.00 MB: %s\n", "SWF size", swfMegabytes,
                swfMegabytes <= 3.0 ? "met" : "NOT met");

    // ---- Photos -> MP4, beside ffmpeg
    const std::vector<std::string> five(photos.begin(), photos.begin() + 5);
    if (!FillPhotoSlides(five, 1)) {
        std::printf("the photos cannot be added to the slide list\n");
        return false;
    }
    std::vector<double> ours, oursBuild, oursExport;
    const std::string mp4 = (work / "movie.mp4").string();
    for (int r = 0; r < kRuns; ++r) {
        fs::remove(mp4); // a new file each run, as an export under a new name
        const Clock::time_point t0 = Clock::now();
        std::string movie;
        const std::string failure = BuildMovie(work, "movie", movie);
        const Clock::time_point t1 = Clock::now();
        ExportRun run;
        if (failure.empty())
            ExportWithPlayer(movie, mp4, "", run);
        const Clock::time_point t2 = Clock::now();
        if (!failure.empty() || !run.target.errors.empty()) {
            std::printf("photos -> MP4 failed: %s\n", failure.empty() ? run.target.details[0].c_str() : failure.c_str());
            return false;
        }
        oursBuild.push_back(Seconds(t0, t1));
        oursExport.push_back(Seconds(t1, t2));
        ours.push_back(Seconds(t0, t2));
    }
    std::vector<double> ffmpeg;
    std::string ffmpegFrames, ffmpegBytes;
    std::vector<std::string> args = {"bash", script, (work / "ffmpeg").string()};
    args.insert(args.end(), five.begin(), five.end());
    for (int r = 0; r < kRuns; ++r) {
        auto result = RunTool(args);
        auto values = ParseKeyValues(result.out);
        if (result.exitCode != 0 || values["nanoseconds"].empty()) {
            std::printf("ffmpeg run failed: %s\n", result.err.c_str());
            return false;
        }
        ffmpegFrames = values["frames"];
        ffmpegBytes = values["bytes"];
        ffmpeg.push_back(std::stod(values["nanoseconds"]) / 1e9);
    }
    const double ratio = Median(ffmpeg) / Median(ours);
    std::printf("\n== Photos -> MP4: 5 photos, 9 seconds of 540 x 540 at 25 fps, median of %d\n", kRuns);
    std::printf("  %-34s %8.3f s  (description + SWF %.3f s, export %.3f s; %.2f MB)\n", "ours", Median(ours),
                Median(oursBuild), Median(oursExport), double(fs::file_size(mp4)) / 1e6);
    std::printf("  %-34s %8.3f s  (%s frames, %.2f MB)\n", "ffmpeg (bench/export script)", Median(ffmpeg),
                ffmpegFrames.c_str(), std::stod(ffmpegBytes) / 1e6);
    std::printf("  ffmpeg time / our time: %.2f   target 3.00: %s\n", ratio, ratio >= 3.0 ? "met" : "NOT met");

    return true;
}

int PeakMemory(const fs::path &work, const std::vector<std::string> &photos)
{
    // ---- Peak memory of builds and exports
    struct MemoryCase {
        const char *what;
        int slides;
        std::vector<int> frames;
    } cases[] = {
        {"5 photos, 9 s", 5, {45}},
        {"40 photos, 9 s", 40, {6, 6, 5, 6, 5, 6, 6, 5}},
        {"200 photos, 16 s", 200, {2}},
        {"60 photos, 60 s", 60, {25}},
    };
    std::printf("\n== Peak memory, each run in its own process, median of 3\n");
    std::printf("  %-34s %11s %11s\n", "", "SWF build", "export");
    std::vector<double> builds, exports;
    for (const MemoryCase &c : cases) {
        const std::string xml =
            WriteShortSlidesXml(work / ("memory" + std::to_string(c.slides) + ".xml"), photos, c.slides, c.frames);
        const std::string memorySwf = (work / ("memory" + std::to_string(c.slides) + ".swf")).string();
        std::vector<double> buildRuns, exportRuns;
        for (int r = 0; r < 3; ++r)
            buildRuns.push_back(PeakMegabytes("build-only", xml, memorySwf));
        if (*std::min_element(buildRuns.begin(), buildRuns.end()) < 0) {
            std::printf("  %s: the movie was not built\n", c.what);
            return 1;
        }
        for (int r = 0; r < 3; ++r)
            exportRuns.push_back(PeakMegabytes("export-only", memorySwf, (work / "memory.mp4").string()));
        builds.push_back(Median(buildRuns));
        exports.push_back(Median(exportRuns));
        std::printf("  %-34s %8.1f MB %8.1f MB\n", c.what, builds.back(), exports.back());
    }
    std::printf("  build of 200 photos: target 150 MB: %s\n", builds[2] > 0 && builds[2] <= 150 ? "met" : "NOT met");
    std::printf("  export of 40 photos: target 150 MB: %s; 60 s (60 photos) against 9 s: %.2f times 5 photos, %.2f "
                "times 40\n",
                exports[1] > 0 && exports[1] <= 150 ? "met" : "NOT met", exports[3] / exports[0],
                exports[3] / exports[1]);
    g_slideList.clear();
    g_slideCount = 0;
    return 0;
}

} // namespace
