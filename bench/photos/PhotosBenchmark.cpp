// Photos benchmark: what a user waits for with phone photos (12 megapixels, JPEG).
//  - Preview build of 9 photos: the movie description and the SWF (targets: 0.5 s, 3 MB).
//  - Photos -> MP4: everything the user waits for, from the chosen photos to the MP4 of the
//    9-second reference movie (5 photos): thumbnails (ahead on worker threads, as Add photos
//    makes them), description + SWF, export. Beside it ffmpeg making the same slideshow from the
//    same photos with the zoompan + xfade graph a user would write (bench/export/ffmpeg_slideshow.sh),
//    each side a process of its own timed from outside, run in turn: on every core, each side with
//    its own threads (target: 3 times faster; ffmpeg on one thread is shown beside), and both on
//    one core (taskset, ffmpeg on one thread; target: 2 times faster).
//  - Peak memory of the SWF build (beside the movie's size) and of the export of the same movie,
//    each in a process of its own: 5 and 40 photos in 9 seconds, 200 photos filling the stage in
//    16 seconds, and a 60-second movie of 60 photos (targets: build of 200 photos and export of
//    40 at most 150 MB each, the build also at most twice its movie and 60 MB; the export flat
//    with length).
// Medians of kRuns runs; the photos (bench/common) are made once into the work folder.
// Usage: bench_photos <ffmpeg_slideshow.sh> <work folder> [memory]   (memory: only the peaks)
//        bench_photos photos-to-mp4 <work folder> <mp4> <photo>...  (the measured child process)
//        bench_photos export-only <swf> <mp4>   (the measured child process)
//        bench_photos build-only <xml> <swf>    (the SWF build alone: measured child, profiler)
#include "BenchStats.h"
#include "common/FfmpegSlideshow.h"
#include "common/ReferenceMovie.h"
#include "common/TimedProcess.h"
#include "common/VideoFacts.h"
#include "model/ThumbnailPrefetcher.h"
#include "model/Transitions.h"
#include "pipeline/PipelineSupport.h"
#include "support/ToolRun.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::testing;
using quillo::bench::FfmpegSlideshowCommand;
using quillo::bench::Median;
using quillo::bench::PrintMachine;
using quillo::bench::ProbeVideo;
using quillo::bench::ReferencePhotos;
using quillo::bench::RunTimed;
using quillo::bench::Seconds;
using quillo::bench::TimedProcess;
using quillo::bench::VideoFacts;

namespace {

constexpr int kRuns = 5;
using Clock = std::chrono::steady_clock;

// The slide list as the user leaves it after adding the photos: thumbnails decoded ahead on
// worker threads as Add photos does, presets and transitions in turn.
bool FillPhotoSlides(const std::vector<std::string> &photos, int transitionSeconds)
{
    const int transitions[] = {ID_TRANSITION_FADE_IN, ID_TRANSITION_PUSH_LEFT, ID_TRANSITION_CHECKERBOARD_HORIZONTAL,
                               ID_TRANSITION_WIPE_DOWN};
    bool (CSlideItem::*presets[])() = {&CSlideItem::SetZoomInPreset, &CSlideItem::SetLeftToRightPreset,
                                       &CSlideItem::SetZoomOutPreset, &CSlideItem::SetTopToBottomPreset,
                                       &CSlideItem::SetRightToLeftPreset};
    g_slideList.clear();
    g_slideCount = 0;
    ThumbnailPrefetcher prefetcher(photos);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        std::optional<CDecodedThumbnail> decoded = prefetcher.Next();
        auto item = std::make_unique<CSlideItem>();
        if (!decoded || !item->SetImagePath(photos[i]) || item->AdoptThumbnail(std::move(*decoded)) == nullptr ||
            !(item.get()->*presets[i % 5])())
            return false;
        const bool last = i + 1 == photos.size();
        item->m_nTransitionId = last || transitionSeconds == 0 ? ID_TRANSITION_NONE : transitions[i % 4];
        item->m_nDisplayTime = 1;
        item->m_nTransitionTime = transitionSeconds;
        g_slideList.push_back(std::move(item));
    }
    g_slideCount = int(g_slideList.size());
    return true;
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
// 25 frames per second, photo at `scales` percent, a slow zoom from the first to the second;
// no transitions.
std::string WriteShortSlidesXml(const fs::path &path, const std::vector<std::string> &photos, int slides,
                                const std::vector<int> &frames, std::pair<int, int> scales)
{
    std::ofstream out(path);
    out << "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >\n<Slides Width=\"540\" Height=\"540\" >\n";
    for (int i = 0; i < slides; ++i) {
        const int time = frames[std::size_t(i) % frames.size()] * 4; // hundredths: 4 per frame
        out << "<Slide><Image FileName=\"" << photos[std::size_t(i) % photos.size()] << "\" />\n<PanZooms>"
            << "<PanZoom Time=\"0\" XScale=\"" << scales.first << "\" YScale=\"" << scales.first
            << "\" XPos=\"-10\" YPos=\"60\" Alpha=\"100\" />"
            << "<PanZoom Time=\"" << time << "\" XScale=\"" << scales.second << "\" YScale=\"" << scales.second
            << "\" XPos=\"-50\" YPos=\"30\" Alpha=\"100\" />"
            << "</PanZooms></Slide>\n";
    }
    out << "</Slides>\n</Movie>\n";
    return path.string();
}

// Photos -> MP4 as the user goes through it (the measured child process): the thumbnails, the
// description and SWF of Preview, the export. Prints each stage's seconds, timed inside.
int PhotosToMp4(const fs::path &work, const std::string &mp4, const std::vector<std::string> &photos)
{
    UseTempFolder(work / "tmp");
    const Clock::time_point t0 = Clock::now();
    if (!FillPhotoSlides(photos, 1)) {
        std::printf("the photos cannot be added to the slide list\n");
        return 1;
    }
    const Clock::time_point t1 = Clock::now();
    std::string swf;
    const std::string failure = BuildMovie(work, "movie", swf);
    const Clock::time_point t2 = Clock::now();
    ExportRun run;
    if (failure.empty())
        ExportWithPlayer(swf, mp4, "", run);
    const Clock::time_point t3 = Clock::now();
    if (!failure.empty() || !run.target.errors.empty()) {
        std::printf("failed: %s\n", failure.empty() ? run.target.details[0].c_str() : failure.c_str());
        return 1;
    }
    std::printf("thumbnails=%.6f\nbuild=%.6f\nexport=%.6f\n", Seconds(t0, t1), Seconds(t1, t2), Seconds(t2, t3));
    return 0;
}

// The last processor this process may run on: the one core of the one-core comparison.
int OneCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    for (int cpu = CPU_SETSIZE - 1; cpu > 0; --cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return 0;
}

// One run of a side of the comparison as a process of its own: the key=value lines it printed
// (empty when it failed), with "seconds" from its start to its end, timed from outside.
std::map<std::string, std::string> TimedRun(const std::vector<std::string> &args)
{
    const TimedProcess run = RunTimed(args);
    auto values = ParseKeyValues(run.result.out);
    if (!run.Succeeded()) {
        std::printf("  run failed: %s %s\n", run.result.out.c_str(), run.result.err.c_str());
        return {};
    }
    values["seconds"] = std::to_string(run.seconds);
    return values;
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
    if (argc >= 5 && std::string(argv[1]) == "photos-to-mp4")
        return PhotosToMp4(argv[2], argv[3], std::vector<std::string>(argv + 4, argv + argc));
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

    // ---- Photos -> MP4, beside ffmpeg: each side a process of its own, timed from outside, the
    // runs in turn so that the machine's load falls on both alike.
    const std::vector<std::string> five(photos.begin(), photos.begin() + 5);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string core = std::to_string(OneCore());
    const std::string mp4 = (work / "movie.mp4").string();
    const std::string ffmpegMp4 = (work / "ffmpeg-slideshow.mp4").string();
    std::vector<std::string> ours = {self, "photos-to-mp4", work.string(), mp4};
    ours.insert(ours.end(), five.begin(), five.end());
    const std::vector<std::string> oneCore = {"taskset", "-c", core};
    const auto onOneCore = [&](std::vector<std::string> args) {
        args.insert(args.begin(), oneCore.begin(), oneCore.end());
        return args;
    };
    const auto ffmpegArgs = [&](bool oneThread) {
        return FfmpegSlideshowCommand(script, five, ffmpegMp4, {"zoompan", oneThread, {}});
    };
    struct Side {
        const char *what;
        std::vector<std::string> args;
        std::string output;
        std::map<std::string, std::vector<double>> figures;
        double Median(const std::string &key) const
        {
            auto found = figures.find(key);
            return found == figures.end() ? 0 : quillo::bench::Median(found->second);
        }
    };
    Side sides[] = {{"ours", ours, mp4, {}},
                    {"ffmpeg, its default threads", ffmpegArgs(false), ffmpegMp4, {}},
                    {"ffmpeg, one thread", ffmpegArgs(true), ffmpegMp4, {}},
                    {"ours", onOneCore(ours), mp4, {}},
                    {"ffmpeg, one thread", onOneCore(ffmpegArgs(true)), ffmpegMp4, {}}};
    std::printf("\n== Photos -> MP4: 5 photos, 9 seconds of 540 x 540 at 25 fps, every stage the user waits for,\n"
                "   each side a process of its own, timed from outside, median of %d\n",
                kRuns);
    PrintMachine("before");
    for (int r = 0; r < kRuns; ++r) {
        for (Side &side : sides) {
            fs::remove(side.output); // a new file each run, as an export under a new name
            auto values = TimedRun(side.args);
            if (values.empty())
                return false;
            for (const char *key : {"seconds", "thumbnails", "build", "export"})
                if (!values[key].empty())
                    side.figures[key].push_back(std::stod(values[key]));
        }
    }
    const VideoFacts ffmpegFile = ProbeVideo(ffmpegMp4);
    const auto row = [](const Side &side) {
        std::printf("  %-34s %8.3f s", side.what, side.Median("seconds"));
        if (side.figures.count("export"))
            std::printf("  (inside: thumbnails %.3f s, description + SWF %.3f s, export %.3f s)",
                        side.Median("thumbnails"), side.Median("build"), side.Median("export"));
        std::printf("\n");
    };
    std::printf("  (ffmpeg: its zoompan + xfade graph, %ld frames, %.2f MB)\n", ffmpegFile.frames,
                double(ffmpegFile.fileBytes) / 1e6);
    std::printf("  every core:\n");
    for (int i = 0; i < 3; ++i)
        row(sides[i]);
    const double ratio = sides[1].Median("seconds") / sides[0].Median("seconds");
    std::printf("  ffmpeg with its threads / ours with ours: %.2f   target 3.00: %s\n", ratio,
                ratio >= 3.0 ? "met" : "NOT met");
    std::printf("  one core (taskset -c %s, both sides):\n", core.c_str());
    row(sides[3]);
    row(sides[4]);
    const double oneCoreRatio = sides[4].Median("seconds") / sides[3].Median("seconds");
    std::printf("  ffmpeg / ours on one core: %.2f   target 2.00: %s\n", oneCoreRatio,
                oneCoreRatio >= 2.0 ? "met" : "NOT met");
    PrintMachine("after");

    return true;
}

int PeakMemory(const fs::path &work, const std::vector<std::string> &photos)
{
    // ---- Peak memory of builds and exports
    // The photos are 4000 x 3000: at 14 percent their width fits the 540-pixel stage, at 18
    // their height does and they fill it (the builder then keeps 3/8 of each side, not 2/8).
    struct MemoryCase {
        const char *what;
        int slides;
        std::vector<int> frames;
        std::pair<int, int> scales;
    } cases[] = {
        {"5 photos, 9 s", 5, {45}, {14, 16}},
        {"40 photos, 9 s", 40, {6, 6, 5, 6, 5, 6, 6, 5}, {14, 16}},
        {"200 photos filling the stage, 16 s", 200, {2}, {18, 20}},
        {"60 photos, 60 s", 60, {25}, {14, 16}},
    };
    std::printf("\n== Peak memory, each run in its own process, median of 3\n");
    std::printf("  %-34s %11s %11s %11s\n", "", "SWF build", "SWF size", "export");
    std::vector<double> builds, movies, exports;
    for (const MemoryCase &c : cases) {
        const std::string xml = WriteShortSlidesXml(work / ("memory" + std::to_string(c.slides) + ".xml"), photos,
                                                    c.slides, c.frames, c.scales);
        const std::string memorySwf = (work / ("memory" + std::to_string(c.slides) + ".swf")).string();
        std::vector<double> buildRuns, exportRuns;
        for (int r = 0; r < 3; ++r)
            buildRuns.push_back(PeakMegabytes("build-only", xml, memorySwf));
        if (*std::min_element(buildRuns.begin(), buildRuns.end()) < 0) {
            std::printf("  %s: the movie was not built\n", c.what);
            return 1;
        }
        movies.push_back(double(fs::file_size(memorySwf)) / (1024.0 * 1024.0));
        for (int r = 0; r < 3; ++r)
            exportRuns.push_back(PeakMegabytes("export-only", memorySwf, (work / "memory.mp4").string()));
        builds.push_back(Median(buildRuns));
        exports.push_back(Median(exportRuns));
        std::printf("  %-34s %8.1f MB %8.1f MB %8.1f MB\n", c.what, builds.back(), movies.back(), exports.back());
    }
    // The build may hold its movie twice at most, and 60 MB for the rest of its work.
    const double buildCap = 2 * movies[2] + 60;
    std::printf("  build of 200 photos: target 150 MB: %s; at most twice its movie + 60 MB (%.1f MB): %s\n",
                builds[2] > 0 && builds[2] <= 150 ? "met" : "NOT met", buildCap,
                builds[2] > 0 && builds[2] <= buildCap ? "met" : "NOT met");
    std::printf("  export of 40 photos: target 150 MB: %s; 60 s (60 photos) against 9 s: %.2f times 5 photos, %.2f "
                "times 40\n",
                exports[1] > 0 && exports[1] <= 150 ? "met" : "NOT met", exports[3] / exports[0],
                exports[3] / exports[1]);
    g_slideList.clear();
    g_slideCount = 0;
    return 0;
}

} // namespace
