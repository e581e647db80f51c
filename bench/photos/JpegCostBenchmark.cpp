// What a JPEG costs each layer that reads a photo: the slide's thumbnail, the movie build (one
// slide showing the photo at a tenth of its size, as a large photo is fitted to the stage) and
// the player's drawing of it at full size. Each layer runs on each file kRuns times, each time in a
// process of its own, which reports its peak resident memory (VmHWM) and its seconds (the highest
// peak and the median seconds are shown); an idle process (the libraries started, nothing
// decoded) gives the memory every process has anyway.
//  - Files as an attacker makes them, declaring 10000 x 10000 pixels: a kilobyte of grey with 98
//    scans, 213 bytes of CMYK with six, and 60 KB of progressive grey whose second scan names an
//    AC table the file never defines (targets for the first two: at most 150 MB more than idle
//    and well under a second in every layer; the damaged one is decoded once).
//  - Genuine photos: a progressive 8000 x 6000 (target: its build at most 450 MB), a progressive
//    of 100 megapixels and a camera's 4000 x 3000 cut at 65%, all of which must come in.
// The photos are made once into the work folder (the large ones with libjpeg: ImageMagick's
// limits here do not let it make 100 megapixels).
// Usage: bench_jpegs <work folder>
//        bench_jpegs <layer> <work folder> <photo>   (the measured child process)
#include "BenchStats.h"
#include "pipeline/PipelineSupport.h"
#include "platform/swfplayer/BitmapDecoder.h"
#include "support/ManyScanJpeg.h"
#include "support/ToolRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE first

namespace fs = std::filesystem;
using namespace quillo::testing;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;

long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::vector<std::uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A description of one slide showing `photo` at 10% to 12% of its size.
std::string OneSlideDescription(const fs::path &work, const std::string &photo)
{
    const fs::path path = work / "one-slide.xml";
    std::ofstream out(path);
    out << "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" >\n<Slides Width=\"540\" Height=\"540\" >\n"
        << "<Slide><Image FileName=\"" << photo << "\" />\n<PanZooms>"
        << "<PanZoom Time=\"0\" XScale=\"10\" YScale=\"10\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
        << "<PanZoom Time=\"100\" XScale=\"12\" YScale=\"12\" XPos=\"-20\" YPos=\"-10\" Alpha=\"100\" />"
        << "</PanZooms></Slide>\n</Slides>\n</Movie>\n";
    return path.string();
}

// One layer on one photo (the measured child process); prints its outcome, seconds and peak.
int MeasureLayer(const std::string &layer, const fs::path &work, const std::string &photo)
{
    UseTempFolder(work / "tmp");
    std::string outcome = "ok";
    quillo::imaging::Image probe; // the libraries are started before the clock, as in the program
    const Clock::time_point start = Clock::now();
    if (layer == "thumbnail") {
        CSlideItem item;
        if (!item.LoadThumbnail(photo.c_str()))
            outcome = "refused";
    } else if (layer == "build") {
        const std::string failure = BuildMovieSwf(OneSlideDescription(work, photo), (work / "one-slide.swf").string());
        if (!failure.empty())
            outcome = "refused";
    } else if (layer == "draw") {
        if (!quillo::swfplayer::DecodeJpeg(ReadBytes(photo), 1))
            outcome = "refused";
    } else if (layer != "idle") {
        return 2;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("outcome=%s\nseconds=%.6f\npeak_kb=%ld\n", outcome.c_str(), seconds, PeakKilobytes());
    return 0;
}

struct Figures {
    std::string outcome;
    double seconds = -1;
    double megabytes = -1;
};

// `layer` on `photo`, kRuns times: the outcome, the median seconds and the highest peak.
Figures RunLayer(const std::string &layer, const fs::path &work, const std::string &photo)
{
    Figures figures;
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        auto result = RunTool({fs::read_symlink("/proc/self/exe").string(), layer, work.string(), photo});
        auto values = ParseKeyValues(result.out);
        if (result.exitCode != 0 || values["peak_kb"].empty())
            return {"failed: " + result.err, -1, -1};
        figures.outcome = values["outcome"];
        seconds.push_back(std::stod(values["seconds"]));
        figures.megabytes = std::max(figures.megabytes, std::stod(values["peak_kb"]) / 1024.0);
    }
    figures.seconds = quillo::bench::Median(seconds);
    return figures;
}

// Makes `path` with ImageMagick's convert unless it is there; false when that fails.
bool MakeCameraPhoto(const std::string &path)
{
    if (fs::exists(path))
        return true;
    auto made = RunTool({"convert",
                         "-size",
                         "1000x750",
                         "plasma:skyblue-sienna",
                         "-resize",
                         "4000x3000!",
                         "-fill",
                         "white",
                         "-stroke",
                         "black",
                         "-strokewidth",
                         "20",
                         "-draw",
                         "roundrectangle 1000,900 2800,2400 120,120",
                         "-attenuate",
                         "0.4",
                         "+noise",
                         "Gaussian",
                         "-interlace",
                         "none",
                         "-sampling-factor",
                         "2x2",
                         "-quality",
                         "90",
                         path + ".part.jpg"});
    if (made.exitCode != 0) {
        std::printf("cannot make %s (ImageMagick's convert): %s\n", path.c_str(), made.err.c_str());
        return false;
    }
    fs::rename(path + ".part.jpg", path);
    return true;
}

// A progressive `width` x `height` photo (4:2:0, quality 90) made with libjpeg unless it is
// there: slow colour waves, a white box and sensor-like noise.
void MakeProgressivePhoto(const std::string &path, int width, int height)
{
    if (fs::exists(path))
        return;
    const std::string part = path + ".part";
    const std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(part.c_str(), "wb"), std::fclose);
    if (!file)
        return;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{}; // libjpeg's own: an error ends the benchmark
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const float v = float(cinfo.next_scanline) / float(height);
        for (int x = 0; x < width; ++x) {
            const float u = float(x) / float(width);
            const bool box = u > 0.25f && u < 0.7f && v > 0.3f && v < 0.8f;
            const float base[3] = {box ? 240 : 150 + 80 * std::sin(5 * u + 2 * v),
                                   box ? 240 : 90 + 60 * std::sin(3 * v - 4 * u),
                                   box ? 240 : 110 + 70 * std::cos(4 * u * v + 3 * v)};
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + c] = JSAMPLE(std::clamp(base[c] + noise(random), 0.0f, 255.0f));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::fflush(file.get()) == 0)
        fs::rename(part, path);
}

struct Case {
    const char *what;
    std::string path;
    std::vector<std::string> layers;
    double targetMegabytes; // over idle; 0: none
    bool hostile;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4)
        return MeasureLayer(argv[1], argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    fs::create_directories(work / "tmp");
    const std::string tooShortGrey = (work / "too-short-grey.jpg").string();
    const std::string tooShortCmyk = (work / "too-short-cmyk.jpg").string();
    const std::string damaged = (work / "damaged.jpg").string();
    WriteFile(tooShortGrey, ManyScanJpeg(10000, 10000, 1, 97, 1, FirstScan::Empty));
    WriteFile(tooShortCmyk, ManyScanJpeg(10000, 10000, 4, 5, 1, FirstScan::Empty));
    WriteFile(damaged, UndefinedAcTableJpeg(10000, 10000, 1, 60000));
    const std::string progressive = (work / "progressive-8000x6000.jpg").string();
    const std::string hundred = (work / "progressive-12000x8400.jpg").string();
    const std::string camera = (work / "camera-4000x3000.jpg").string();
    const std::string cut = (work / "camera-cut-at-65.jpg").string();
    MakeProgressivePhoto(progressive, 8000, 6000);
    MakeProgressivePhoto(hundred, 12000, 8400);
    if (!MakeCameraPhoto(camera))
        return 1;
    const std::vector<std::uint8_t> whole = ReadBytes(camera);
    WriteFile(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 65 / 100)));

    const std::vector<std::string> all = {"thumbnail", "build", "draw"};
    const Case cases[] = {
        {"grey, 98 scans, 10000 x 10000", tooShortGrey, all, 150, true},
        {"CMYK, 6 scans, 10000 x 10000", tooShortCmyk, all, 150, true},
        {"damaged progressive, 10000 x 10000", damaged, all, 0, true},
        {"progressive 8000 x 6000", progressive, {"thumbnail", "build"}, 450, false},
        {"progressive 12000 x 8400", hundred, {"thumbnail", "build"}, 0, false},
        {"camera 4000 x 3000 cut at 65%", cut, all, 0, false},
    };
    const Figures idle = RunLayer("idle", work, tooShortGrey);
    std::printf("== What a JPEG costs each layer, each in a process of its own (idle process: %.0f MB)\n",
                idle.megabytes);
    std::printf("  %-36s %-10s %-8s %9s %9s %9s  %s\n", "file", "layer", "outcome", "seconds", "peak MB", "over idle",
                "target");
    bool met = true;
    for (const Case &c : cases) {
        std::printf("  %s, %.3f MB\n", c.what, double(fs::file_size(c.path)) / 1e6);
        for (const std::string &layer : c.layers) {
            const Figures f = RunLayer(layer, work, c.path);
            const double over = f.megabytes - idle.megabytes;
            std::string target;
            if (c.targetMegabytes > 0 && (layer == "build" || c.hostile)) {
                const bool ok =
                    over <= c.targetMegabytes && (!c.hostile || (f.seconds < 0.5 && f.outcome == "refused"));
                met = met && ok;
                target = "at most " + std::to_string(int(c.targetMegabytes)) + " MB" +
                         (c.hostile ? ", refused under 0.5 s" : "") + (ok ? ": met" : ": NOT met");
            } else if (!c.hostile && f.outcome != "ok") {
                met = false;
                target = "must come in: NOT met";
            }
            std::printf("  %-36s %-10s %-8s %9.3f %9.0f %9.0f  %s\n", "", layer.c_str(), f.outcome.c_str(), f.seconds,
                        f.megabytes, over, target.c_str());
        }
    }
    return met ? 0 : 1;
}
