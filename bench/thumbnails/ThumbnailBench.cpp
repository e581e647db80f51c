// Thumbnail benchmark. Twenty 4000 x 3000 JPEG photos (quality 90, 4:2:0, made once with
// ImageMagick into the work folder) and four photos of other formats get their thumbnails (at
// most 256 pixels a side) the way the slide record makes them: one after another, and ahead on
// worker threads with the ThumbnailPrefetcher as Add photos does. Beside them vipsthumbnail
// makes the same thumbnails, one process per photo, into its own fast file format (ours stay in
// memory, as in the program): one process after another beside our one thread, and as many
// processes at once as we have worker threads beside those threads. Then the description writer's image size of each photo, read from
// the header, beside the full decode that it used to take. Figures are medians of kRuns runs.
// Usage: bench_thumbnails <work folder>
#include "../BenchStats.h"
#include "model/MovieXmlWriter.h"
#include "model/SlideItem.h"
#include "model/ThumbnailPrefetcher.h"
#include "platform/imaging/Image.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

bool VipsThumbnail(const std::string &path, const fs::path &out)
{
    return RunTool({"vipsthumbnail", path, "--size", "256", "-o", (out / "%s.v").string()}).exitCode == 0;
}

// vipsthumbnail over every path, `processes` of it running at once: the like of our worker
// threads. Median of kRuns.
double VipsInParallel(const std::vector<std::string> &paths, const fs::path &out, unsigned processes)
{
    std::vector<double> totals;
    for (int run = 0; run < kRuns; ++run) {
        std::atomic<std::size_t> next{0};
        totals.push_back(Seconds([&] {
            std::vector<std::jthread> workers;
            for (unsigned i = 0; i < processes; ++i)
                workers.emplace_back([&] {
                    for (std::size_t k; (k = next++) < paths.size();)
                        if (!VipsThumbnail(paths[k], out))
                            std::printf("  failed: %s\n", paths[k].c_str());
                });
        }));
    }
    return Median(totals);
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
    const unsigned cores = std::thread::hardware_concurrency();
    threads = cores > 1 ? cores - 1 : 1;
    return Median(totals);
}

void Row(const char *what, double seconds, const char *unit = "s")
{
    if (std::string(unit) == "ms")
        std::printf("  %-58s %9.1f ms\n", what, seconds * 1000);
    else
        std::printf("  %-58s %9.3f s\n", what, seconds);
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

    std::printf("Thumbnails (longer side 256) of %d JPEGs of 4000 x 3000, medians of %d runs:\n", kJpegs, kRuns);
    const Figures ours = Measure(jpegs, OurThumbnail);
    unsigned threads = 0;
    const double prefetched = Prefetched(jpegs, threads);
    const Figures vips = Measure(jpegs, [&](const std::string &p) { return VipsThumbnail(p, vipsOut); });
    const double vipsParallel = VipsInParallel(jpegs, vipsOut, threads);
    Row("ours, one photo after another: all photos", ours.total);
    Row("ours, one photo after another: per photo", ours.perPhoto, "ms");
    char label[128];
    std::snprintf(label, sizeof label, "ours, ahead on %u worker threads (Add photos): all photos", threads);
    Row(label, prefetched);
    Row("vipsthumbnail, one process per photo: all photos", vips.total);
    Row("vipsthumbnail, one process per photo: per photo", vips.perPhoto, "ms");
    std::snprintf(label, sizeof label, "vipsthumbnail, %u processes at once: all photos", threads);
    Row(label, vipsParallel);
    std::printf("  vipsthumbnail / ours: %.2f one after another, %.2f with %u at once on each side\n",
                vips.total / ours.total, vipsParallel / prefetched, threads);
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

    std::printf("\nThumbnails of other formats (PNG, TIFF 2000 x 1500; BMP, GIF 1000 x 750), per photo:\n");
    for (const std::string &path : others) {
        const Figures o = Measure({path}, OurThumbnail);
        const Figures v = Measure({path}, [&](const std::string &p) { return VipsThumbnail(p, vipsOut); });
        std::printf("  %-10s ours %8.1f ms   vipsthumbnail %8.1f ms   vipsthumbnail / ours %.2f\n",
                    fs::path(path).extension().c_str(), o.perPhoto * 1000, v.perPhoto * 1000,
                    v.perPhoto / o.perPhoto);
    }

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
