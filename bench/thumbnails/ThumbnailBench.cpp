// Thumbnail benchmark. Twenty 4000 x 3000 JPEG photos (quality 90, 4:2:0, made once with
// ImageMagick into the work folder) and four photos of other formats get their thumbnails (at
// most 256 pixels a side) the way the slide record makes them: one after another, and ahead on
// worker threads with the ThumbnailPrefetcher as Add photos does. Beside them vipsthumbnail makes
// thumbnails of the same size, paired like with like: each vipsthumbnail process is given many
// photos, so that its start-up is paid once as ours is, and it has as many workers as we have.
// One worker: one process of one thread given every photo, beside our one thread. N workers: N
// processes of one thread at once, each given its share of the photos, beside our N worker
// threads; each of our workers takes whole photos, and so does each of these processes, whereas
// vips's own threads share the work inside one photo at a time (one process of N threads is
// printed too, for reference). vipsthumbnail writes its own uncompressed format (ours stay in
// memory, as in the program); every figure is the time the user waits for: for vipsthumbnail from
// the start of its processes to the end of the last one. Then the description writer's image size
// of each photo, read from the header, beside the full decode that it used to take. Figures are
// medians of kRuns runs.
// Usage: bench_thumbnails <work folder>
#include "../BenchStats.h"
#include "model/MovieXmlWriter.h"
#include "model/SlideItem.h"
#include "model/ThumbnailPrefetcher.h"
#include "platform/imaging/Image.h"
#include "platform/threads/CpuCount.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using quillo::testing::RunTool;

namespace {

constexpr int kRuns = 5;
constexpr int kJpegs = 20;

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using quillo::bench::Median;

bool Make(const std::string &path, std::vector<std::string> convert)
{
    if (fs::exists(path))
        return true;
    convert.push_back(path + ".part." + fs::path(path).extension().string().substr(1));
    const auto made = RunTool(convert);
    if (made.exitCode != 0) {
        std::printf("cannot make %s (ImageMagick's convert): %s\n", path.c_str(), made.err.c_str());
        return false;
    }
    fs::rename(convert.back(), path);
    return true;
}

// Twenty 12-megapixel photos: a soft backdrop, a sharp-edged object and sensor-like noise,
// made four at a time.
std::vector<std::string> Jpegs(const fs::path &dir)
{
    const char *backdrops[] = {"plasma:tomato-navy", "plasma:gold-teal", "plasma:white-green",
                               "plasma:orchid-khaki", "plasma:skyblue-sienna"};
    std::vector<std::string> paths;
    for (int i = 0; i < kJpegs; ++i)
        paths.push_back((dir / ("photo" + std::to_string(i + 1) + ".jpg")).string());
    std::vector<char> ok(paths.size(), 0);
    for (std::size_t first = 0; first < paths.size(); first += 4) {
        std::vector<std::jthread> makers;
        for (std::size_t i = first; i < std::min(first + 4, paths.size()); ++i)
            makers.emplace_back([&, i] {
                ok[i] = Make(paths[i], {"convert", "-size", "1000x750", backdrops[i % 5], "-resize", "4000x3000!",
                                        "-fill", "white", "-stroke", "black", "-strokewidth", "20", "-draw",
                                        "roundrectangle 1000,900 2800,2400 120,120", "-attenuate", "0.4", "+noise",
                                        "Gaussian", "-interlace", "none", "-sampling-factor", "2x2", "-quality", "90"});
            });
    }
    if (std::count(ok.begin(), ok.end(), 0) > 0)
        return {};
    return paths;
}

// The same scene in PNG and TIFF (2000 x 1500), BMP and GIF (1000 x 750).
std::vector<std::string> OtherFormats(const fs::path &dir, const std::string &source)
{
    std::vector<std::string> paths;
    for (const auto &[name, size] : {std::pair{"other.png", "2000x1500"}, std::pair{"other.tif", "2000x1500"},
                                     std::pair{"other.bmp", "1000x750"}, std::pair{"other.gif", "1000x750"}}) {
        const std::string path = (dir / name).string();
        if (!Make(path, {"convert", source, "-resize", size}))
            return {};
        paths.push_back(path);
    }
    return paths;
}

struct Figures {
    double total = 0;     // median over the runs of the time for every photo
    double perPhoto = 0;  // median over every photo of every run
};

Figures Measure(const std::vector<std::string> &paths, const std::function<bool(const std::string &)> &one)
{
    std::vector<double> totals;
    std::vector<double> each;
    for (int run = 0; run < kRuns; ++run) {
        double total = 0;
        for (const std::string &path : paths) {
            bool ok = true;
            const double s = Seconds([&] { ok = one(path); });
            if (!ok)
                std::printf("  failed: %s\n", path.c_str());
            total += s;
            each.push_back(s);
        }
        totals.push_back(total);
    }
    return {Median(totals), Median(each)};
}

bool OurThumbnail(const std::string &path)
{
    CSlideItem item;
    return item.LoadThumbnail(path.c_str()) != nullptr;
}

// vipsthumbnail over every photo of `paths`: `processes` processes at once, each given its share
// of the photos and `threads` threads of its own; the seconds from the start of the first to the
// end of the last. Thumbnails of our size (the longer side 256), into `out`.
double VipsRun(const std::vector<std::string> &paths, const fs::path &out, unsigned processes, unsigned threads)
{
    std::vector<std::string> command{"vipsthumbnail", "--size", "256", "-o", (out / "%s.v").string()};
    command.push_back("--vips-concurrency=" + std::to_string(threads));
    std::vector<std::vector<std::string>> commands(processes, command);
    for (std::size_t i = 0; i < paths.size(); ++i)
        commands[i % processes].push_back(paths[i]);
    return Seconds([&] {
        std::vector<std::jthread> running;
        for (const auto &each : commands)
            running.emplace_back([&each] {
                const auto run = RunTool(each);
                if (run.exitCode != 0)
                    std::printf("  vipsthumbnail failed: %s\n", run.err.c_str());
            });
    });
}

double VipsMedian(const std::vector<std::string> &paths, const fs::path &out, unsigned processes, unsigned threads)
{
    std::vector<double> totals;
    for (int run = 0; run < kRuns; ++run)
        totals.push_back(VipsRun(paths, out, processes, threads));
    return Median(totals);
}

// The size of the picture in vips's own file format, from its header.
std::string VipsSize(const fs::path &file)
{
    const auto width = RunTool({"vipsheader", "-f", "width", file.string()});
    const auto height = RunTool({"vipsheader", "-f", "height", file.string()});
    auto trimmed = [](std::string text) { return text.substr(0, text.find_first_of("\r\n")); };
    return width.Succeeded() && height.Succeeded() ? trimmed(width.out) + " x " + trimmed(height.out) : "unknown";
}

// `count` names for the photo at `path` (hard links in `dir`), so that each side is given as many
// photos of one format as of the JPEGs.
std::vector<std::string> Copies(const std::string &path, const fs::path &dir, int count)
{
    fs::create_directories(dir);
    std::vector<std::string> copies;
    const fs::path source(path);
    for (int i = 0; i < count; ++i) {
        const fs::path copy = dir / (source.stem().string() + std::to_string(i + 1) + source.extension().string());
        std::error_code error;
        if (!fs::exists(copy) && (fs::create_hard_link(source, copy, error), error))
            fs::copy_file(source, copy);
        copies.push_back(copy.string());
    }
    return copies;
}

double Prefetched(const std::vector<std::string> &paths, unsigned &threads)
{
    std::vector<double> totals;
    for (int run = 0; run < kRuns; ++run) {
        totals.push_back(Seconds([&] {
            ThumbnailPrefetcher prefetcher(paths);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                CSlideItem item;
                if (item.AdoptThumbnail(prefetcher.Next().value_or(CDecodedThumbnail{})) == nullptr)
                    std::printf("  failed: %s\n", paths[i].c_str());
            }
        }));
    }
    // As many workers as Add photos starts: one fewer than the CPUs this process may run on.
    const unsigned cores = quillo::threads::UsableCpuCount();
    threads = cores > 1 ? cores - 1 : 1;
    return Median(totals);
}

void Row(const char *what, double seconds, const char *unit = "s")
{
    if (std::string(unit) == "ms")
        std::printf("  %-66s %9.1f ms\n", what, seconds * 1000);
    else
        std::printf("  %-66s %9.3f s\n", what, seconds);
}

std::string OurSize(const std::string &path)
{
    CSlideItem item;
    const quillo::imaging::Image *thumbnail = item.LoadThumbnail(path.c_str());
    return thumbnail ? std::to_string(thumbnail->Width()) + " x " + std::to_string(thumbnail->Height()) : "unknown";
}

struct JpegFigures {
    Figures ours;
    double prefetched = 0;    // ours, on the worker threads of Add photos
    unsigned workers = 0;     // how many of them
    double vipsOne = 0;       // one process of one thread
    double vipsProcesses = 0; // `workers` processes of one thread
    double vipsThreads = 0;   // one process of `workers` threads
    double vipsStart = 0;     // one process given no photo
};

void PrintJpegFigures(const JpegFigures &f)
{
    std::printf(" one worker:\n");
    Row("ours, one photo after another: all photos", f.ours.total);
    Row("ours, one photo after another: per photo", f.ours.perPhoto, "ms");
    Row("vipsthumbnail, one process of one thread given every photo", f.vipsOne);
    std::printf(" %u workers:\n", f.workers);
    char label[128];
    std::snprintf(label, sizeof label, "ours, ahead on %u worker threads (Add photos)", f.workers);
    Row(label, f.prefetched);
    std::snprintf(label, sizeof label, "vipsthumbnail, %u processes of one thread, each given its share", f.workers);
    Row(label, f.vipsProcesses);
    std::snprintf(label, sizeof label, "vipsthumbnail, one process of %u threads given every photo", f.workers);
    Row(label, f.vipsThreads);
    std::printf("  (%u processes of one thread are vips's like of our %u workers, each of which takes whole photos;\n"
                "  one process of %u threads shares out the work inside one photo at a time.)\n",
                f.workers, f.workers, f.workers);
    Row("vipsthumbnail's start-up alone (one process given no photo)", f.vipsStart, "ms");
    std::printf("  vipsthumbnail / ours: %.2f with one worker, %.2f with %u workers on each side\n",
                f.vipsOne / f.ours.total, f.vipsProcesses / f.prefetched, f.workers);
}

void CompareWithVips(const std::vector<std::string> &jpegs, const fs::path &vipsOut)
{
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Thumbnails (longer side 256) of %d JPEGs of 4000 x 3000, medians of %d runs (load average "
                "%.1f when started):\n",
                kJpegs, kRuns, load[0]);
    JpegFigures f;
    f.ours = Measure(jpegs, OurThumbnail);
    f.prefetched = Prefetched(jpegs, f.workers);
    f.vipsOne = VipsMedian(jpegs, vipsOut, 1, 1);
    f.vipsProcesses = VipsMedian(jpegs, vipsOut, f.workers, 1);
    f.vipsThreads = VipsMedian(jpegs, vipsOut, 1, f.workers);
    f.vipsStart = VipsMedian({}, vipsOut, 1, 1);
    std::printf("  thumbnail size: ours %s, vipsthumbnail %s\n", OurSize(jpegs.front()).c_str(),
                VipsSize(vipsOut / (fs::path(jpegs.front()).stem().string() + ".v")).c_str());
    PrintJpegFigures(f);
}

// Each photo of another format given to each side kJpegs times (as hard links), one after
// another; vipsthumbnail as one process of one thread, which pays its start-up once.
void CompareOtherFormats(const std::vector<std::string> &others, const fs::path &copiesDir, const fs::path &vipsOut)
{
    std::printf("\nThumbnails of other formats (PNG, TIFF 2000 x 1500; BMP, GIF 1000 x 750), per photo, each "
                "side given %d copies:\n",
                kJpegs);
    for (const std::string &path : others) {
        const std::vector<std::string> copies = Copies(path, copiesDir, kJpegs);
        const double ours = Measure(copies, OurThumbnail).total / kJpegs;
        const double vips = VipsMedian(copies, vipsOut, 1, 1) / kJpegs;
        std::printf("  %-10s ours %8.1f ms   vipsthumbnail %8.1f ms   vipsthumbnail / ours %.2f\n",
                    fs::path(path).extension().c_str(), ours * 1000, vips * 1000, vips / ours);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::printf("usage: bench_thumbnails <work folder>\n");
        return 2;
    }
    const fs::path dir = fs::absolute(argv[1]); // vipsthumbnail takes -o relative to the photo
    const fs::path vipsOut = dir / "vips";
    fs::create_directories(vipsOut);
    if (RunTool({"vipsthumbnail", "--version"}).exitCode != 0) {
        std::printf("vipsthumbnail is missing (Debian libvips-tools)\n");
        return 1;
    }
    const std::vector<std::string> jpegs = Jpegs(dir);
    if (jpegs.empty())
        return 1;
    const std::vector<std::string> others = OtherFormats(dir, jpegs.front());
    if (others.empty())
        return 1;

    CompareWithVips(jpegs, vipsOut);
    // What a thumbnail cost before: the whole photo decoded, then resampled (three photos).
    const std::vector<std::string> three(jpegs.begin(), jpegs.begin() + 3);
    std::vector<double> before;
    for (const std::string &path : three)
        before.push_back(Seconds([&] {
            quillo::imaging::Image image;
            int w = 0, h = 0;
            if (image.Load(path, quillo::imaging::FormatJpeg)) {
                ThumbnailSize(image.Width(), image.Height(), w, h);
                image.Resample(w, h);
            }
        }));
    Row("full decode then resample (the former way): per photo", Median(before), "ms");

    CompareOtherFormats(others, dir / "copies", vipsOut);

    std::printf("\nImage size for the movie description (CMovieXmlWriter::GetImageSize), per photo:\n");
    CMovieXmlWriter writer;
    const Figures header = Measure(jpegs, [&](const std::string &path) {
        float w = 0, h = 0;
        return !writer.GetImageSize(path, w, h).empty() && w == 4000 && h == 3000;
    });
    std::vector<double> decoded;
    for (const std::string &path : three)
        decoded.push_back(Seconds([&] { quillo::imaging::Image().Load(path, quillo::imaging::FormatUnknown); }));
    Row("from the header (now)", header.perPhoto, "ms");
    Row("full decode (the former way)", Median(decoded), "ms");
    std::printf("  full decode / header: %.0f\n", Median(decoded) / header.perPhoto);
    return 0;
}
