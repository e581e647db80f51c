// Export benchmark. The reference movie: five 12-megapixel JPEG photos (made once with
// ImageMagick into the work folder), each shown 1 s with a pan/zoom and followed by a 1 s
// transition but the last, 9 seconds of 540 x 540 at 25 frames per second. It is written as a
// description, built into an SWF and exported through the player's frame renderer, as the
// program does; the export time is split by stage (medians of kRuns runs), and the export's
// processor time (all its threads) is set beside xvidcore's alone on the very frames the export
// encodes (target: at most 1.5 times). Beside it: ffmpeg making the same 9-second slideshow from
// the same photos with zoompan, xfade and its mpeg4 encoder (in the faster of its two modes), and
// xvidcore with processor detection against its portable code.
// Usage: bench_export <ffmpeg_slideshow.sh> <work folder> [render-only | export-only]
// "render-only" builds the movie and runs only the renderer, "export-only" only the export (for
// a profiler).
#include "../BenchStats.h"
#include "common/ReferenceMovie.h"
#include "export/ConvertDibToI420.h"
#include "export/VideoCheck.h"
#include "export/XvidEncoder.h"
#include "platform/imaging/Image.h"
#include "model/Transitions.h"
#include "pipeline/PipelineSupport.h"
#include "support/ToolRun.h"

#include <time.h>
#include <xvid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;
using quillo::bench::ReferencePhotos;
using quillo::bench::ReferenceSlides;

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread) or of the calling thread, in seconds.
double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

using quillo::bench::Median;

double MedianOf(const std::vector<ExportTimings> &runs, double ExportTimings::*stage)
{
    std::vector<double> values;
    for (const ExportTimings &t : runs)
        values.push_back(t.*stage);
    return Median(values);
}

// The player's frame renderer with a stopwatch on each operation, to split the render share.
struct RendererTimes {
    double begin = 0, render = 0, firstRender = 0, slowestRender = 0, save = 0;
    long frames = 0;
    std::vector<double> perFrame; // RenderFrame of each frame
};

class TimedRenderer : public quillo::swfplayer::IFrameRenderer {
public:
    TimedRenderer(std::unique_ptr<quillo::swfplayer::IFrameRenderer> inner, RendererTimes &times)
        : m_inner(std::move(inner)), m_times(times)
    {
    }
    void SetSwfFile(const char *path) override { m_inner->SetSwfFile(path); }
    void SetImageWidth(long width) override { m_inner->SetImageWidth(width); }
    void SetImageHeight(long height) override { m_inner->SetImageHeight(height); }
    void SetRenderOption(long option) override { m_inner->SetRenderOption(option); }
    bool BeginConversion() override { return Timed(m_times.begin, [&] { return m_inner->BeginConversion(); }); }
    long GetFrameCount() override { return m_inner->GetFrameCount(); }
    void SetFrameIndex(long index) override { m_inner->SetFrameIndex(index); }
    bool RenderFrame() override
    {
        double seconds = 0;
        bool ok = Timed(seconds, [&] { return m_inner->RenderFrame(); });
        if (m_times.frames++ == 0)
            m_times.firstRender = seconds;
        m_times.slowestRender = std::max(m_times.slowestRender, seconds);
        m_times.render += seconds;
        m_times.perFrame.push_back(seconds);
        return ok;
    }
    bool SaveImageToFile(const char *path) override
    {
        return Timed(m_times.save, [&] { return m_inner->SaveImageToFile(path); });
    }
    bool EndConversion() override { return m_inner->EndConversion(); }

private:
    static bool Timed(double &sum, const std::function<bool()> &call)
    {
        Clock::time_point t0 = Clock::now();
        bool ok = call();
        sum += std::chrono::duration<double>(Clock::now() - t0).count();
        return ok;
    }
    std::unique_ptr<quillo::swfplayer::IFrameRenderer> m_inner;
    RendererTimes &m_times;
};

RendererTimes TimeRendererAlone(const std::string &swf, const fs::path &work)
{
    RendererTimes times;
    TimedRenderer renderer(quillo::swfplayer::CreateFrameRenderer(), times);
    renderer.SetSwfFile(swf.c_str());
    renderer.SetImageWidth(540);
    renderer.SetImageHeight(540);
    renderer.SetRenderOption(0);
    if (!renderer.BeginConversion())
        return times;
    const std::string bmp = (work / "tmp" / "timed.bmp").string();
    for (long i = 0; i < renderer.GetFrameCount(); ++i) {
        renderer.SetFrameIndex(i);
        renderer.RenderFrame();
        fs::remove(bmp); // a bitmap is only ever written as a new file
        renderer.SaveImageToFile(bmp.c_str());
        fs::remove(bmp); // as the worker does: each frame's bitmap is a new file
    }
    renderer.EndConversion();
    fs::remove(bmp);
    return times;
}

// The I420 frames that the export encodes: each frame rendered, saved as its bitmap, loaded
// with the image kit and converted, as the export's own stages do.
std::vector<std::vector<uint8_t>> ExportedFrames(const std::string &swf, const fs::path &work)
{
    std::vector<std::vector<uint8_t>> frames;
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(540);
    renderer->SetImageHeight(540);
    renderer->SetRenderOption(0);
    if (!renderer->BeginConversion())
        return frames;
    const std::string bmp = (work / "tmp" / "frame.bmp").string();
    for (long i = 0; i < renderer->GetFrameCount(); ++i) {
        renderer->SetFrameIndex(i);
        fs::remove(bmp);
        quillo::imaging::Image image;
        if (!renderer->RenderFrame() || !renderer->SaveImageToFile(bmp.c_str()) ||
            !image.Load(bmp, quillo::imaging::FormatBmp) || image.Width() != 540 || image.Height() != 540)
            return {};
        std::vector<uint8_t> yuv(540 * 540 * 3 / 2);
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(image.TakeBgr24BottomUp().data(), 540, 540, yuv.data(), length);
        frames.push_back(std::move(yuv));
    }
    renderer->EndConversion();
    fs::remove(bmp);
    return frames;
}

// xvidcore's processor time for encoding `frames` as the export does (its settings, its sink
// work left out), on this thread.
double EncoderCpuSeconds(const std::vector<std::vector<uint8_t>> &frames)
{
    CXvidEncoder::GlobalInit();
    struct : CXvidEncHandler {
        bool OnEncodedFrame(const uint8_t *, int, int) override { return true; }
    } sink;
    CXvidEncoder encoder;
    encoder.Attach(540, 540, &sink);
    encoder.Open();
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const auto &f : frames)
        encoder.Encode(f.data());
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    encoder.Close();
    return cpu;
}

struct CodeRun {
    double seconds = 0;
    double psnr = 0;
    std::size_t bytes = 0;
};

struct CountingSink : CXvidEncHandler {
    bool OnEncodedFrame(const uint8_t *data, int, int length) override
    {
        stream.append(reinterpret_cast<const char *>(data), std::size_t(length));
        return true;
    }
    std::string stream;
};

// Encodes the frames from memory with the given cpu flags; median of kRuns, then the mean PSNR
// (luma and chroma planes) of the decoded stream against the source.
CodeRun MeasureEncoder(unsigned cpuFlags, const std::vector<std::vector<uint8_t>> &frames, const fs::path &work,
                       const char *name)
{
    CodeRun run;
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        CXvidEncoder::GlobalInit(cpuFlags);
        CountingSink sink;
        CXvidEncoder encoder;
        encoder.Attach(540, 540, &sink);
        encoder.Open();
        Clock::time_point t0 = Clock::now();
        for (const auto &f : frames)
            encoder.Encode(f.data());
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        encoder.Close();
        run.bytes = sink.stream.size();
        if (r == 0) {
            std::string path = (work / name).string();
            std::FILE *f = std::fopen(path.c_str(), "wb");
            std::fwrite(sink.stream.data(), 1, sink.stream.size(), f);
            std::fclose(f);
            std::string decoded = DecodeFrames(path, "yuv420p");
            const std::size_t frameSize = frames[0].size();
            if (decoded.size() == frames.size() * frameSize) {
                for (std::size_t i = 0; i < frames.size(); ++i)
                    run.psnr += Psnr(frames[i].data(), reinterpret_cast<const uint8_t *>(decoded.data()) + i * frameSize,
                                     frameSize) /
                                double(frames.size());
            }
        }
    }
    run.seconds = Median(times);
    CXvidEncoder::GlobalInit();
    return run;
}

struct FfmpegRun {
    double seconds = 0;
    std::string frames, bytes;
};

FfmpegRun RunFfmpeg(const std::string &script, const fs::path &work, const std::vector<std::string> &photos,
                    bool oneThread)
{
    FfmpegRun run;
    std::vector<double> times;
    std::vector<std::string> args = {"env", std::string("FFMPEG_THREADS=") + (oneThread ? "1" : ""), "bash", script,
                                     (work / "ffmpeg").string()};
    args.insert(args.end(), photos.begin(), photos.end());
    for (int r = 0; r < kRuns; ++r) {
        auto result = RunTool(args);
        auto values = ParseKeyValues(result.out);
        if (result.exitCode != 0 || values["nanoseconds"].empty()) {
            std::printf("ffmpeg run failed: %s\n", result.err.c_str());
            return {};
        }
        run.frames = values["frames"];
        run.bytes = values["bytes"];
        times.push_back(std::stod(values["nanoseconds"]) / 1e9);
    }
    run.seconds = Median(times);
    return run;
}

// One export of `swf` to work/export.mp4; returns its processor time (all threads).
double TimedExport(const std::string &swf, const fs::path &work, ExportRun &run)
{
    // Each run writes a new file, as an export under a new name does: replacing the file that the
    // run before wrote a moment ago would first make the system drop its blocks not yet on disk,
    // a cost that comes from the benchmark repeating itself.
    const std::string mp4 = (work / "export.mp4").string();
    fs::remove(mp4);
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    ExportWithPlayer(swf, mp4, "", run);
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <ffmpeg_slideshow.sh> <work folder>\n", argv[0]);
        return 2;
    }
    const std::string script = argv[1];
    const fs::path work = argv[2];
    fs::create_directories(work / "tmp");
    UseTempFolder(work / "tmp");

    const std::vector<std::string> photos = ReferencePhotos(work / "photos");
    if (photos.empty())
        return 1;
    std::uintmax_t photoBytes = 0;
    for (const std::string &p : photos)
        photoBytes += fs::file_size(p);

    // The movie as the program makes it: description, then SWF.
    Clock::time_point t0 = Clock::now();
    const std::string xml = (work / "movie.xml").string(), swf = (work / "movie.swf").string();
    std::string failure = WriteSlideshowXml(ReferenceSlides(photos), xml);
    Clock::time_point t1 = Clock::now();
    if (failure.empty())
        failure = BuildMovieSwf(xml, swf);
    Clock::time_point t2 = Clock::now();
    if (!failure.empty()) {
        std::printf("the reference movie was not built: %s\n", failure.c_str());
        return 1;
    }
    std::printf("== Reference movie: 5 photos of 4000 x 3000 (%.1f MB of JPEG), 1 s each + 4 transitions of 1 s\n",
                double(photoBytes) / 1e6);
    std::printf("  description (thumbnails, presets) %8.3f s, SWF build %8.3f s (%.1f MB), once\n",
                std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(),
                double(fs::file_size(swf)) / 1e6);

    if (argc > 3 && std::string(argv[3]) == "export-only") {
        for (int r = 0; r < kRuns; ++r) {
            ExportRun run;
            std::printf("export processor time %.3f s\n", TimedExport(swf, work, run));
        }
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "render-only") {
        for (int r = 0; r < kRuns; ++r) {
            RendererTimes t = TimeRendererAlone(swf, work);
            std::printf("render %.3f s, save %.3f s\n", t.render, t.save);
        }
        return 0;
    }

    std::printf("\n== Export through the player's frame renderer, 540 x 540 (median of %d runs)\n", kRuns);
    // The frames the export encodes, for xvidcore alone: each export run is followed by one
    // encoder run on them, so that both of a pair meet the machine's load of the moment.
    const std::vector<std::vector<uint8_t>> exported = ExportedFrames(swf, work);
    if (exported.empty()) {
        std::printf("the export's frames could not be rendered\n");
        return 1;
    }
    std::vector<ExportTimings> runs;
    std::vector<double> exportCpu, encoderCpu, cpuRatios;
    for (int r = 0; r < kRuns; ++r) {
        ExportRun run;
        exportCpu.push_back(TimedExport(swf, work, run));
        if (!run.target.errors.empty()) {
            std::printf("export failed: %s\n", run.target.details[0].c_str());
            return 1;
        }
        runs.push_back(run.timings);
        encoderCpu.push_back(EncoderCpuSeconds(exported));
        cpuRatios.push_back(exportCpu.back() / encoderCpu.back());
    }
    const double total = MedianOf(runs, &ExportTimings::total);
    const long frames = runs[0].frames;
    auto line = [&](const char *stage, double seconds) {
        std::printf("  %-40s %8.3f s  %5.1f %%  %6.2f ms/frame\n", stage, seconds, 100.0 * seconds / total,
                    1000.0 * seconds / double(std::max(1L, frames)));
    };
    line("render (player: render + write BMP)", MedianOf(runs, &ExportTimings::render));
    line("frame bitmap load (image kit) + delete", MedianOf(runs, &ExportTimings::frameFile));
    line("convert to I420", MedianOf(runs, &ExportTimings::convert));
    line("encode (xvidcore)", MedianOf(runs, &ExportTimings::encode));
    line("write MP4", MedianOf(runs, &ExportTimings::write));
    std::printf("  %-40s %8.3f s  (%ld frames, %.1f frames/s, %.2f MB)\n", "total", total, frames,
                double(frames) / total, double(fs::file_size(work / "export.mp4")) / 1e6);

    // The processor time the export costs beside the encoder's own share of it.
    const double cpuRatio = Median(cpuRatios);
    std::printf("  %-40s %8.3f s  (all threads: render, bitmaps, convert, encode, write)\n", "export processor time",
                Median(exportCpu));
    std::printf("  %-40s %8.3f s  (one thread, the same %zu frames from memory)\n", "xvidcore alone, processor time",
                Median(encoderCpu), exported.size());
    std::printf("  export / xvidcore alone (median of the runs' pairs): %.2f   target 1.50: %s\n", cpuRatio,
                cpuRatio <= 1.5 ? "met" : "NOT met");

    // The render share split by renderer operation (median run by total render time).
    std::vector<RendererTimes> rendererRuns;
    for (int r = 0; r < kRuns; ++r)
        rendererRuns.push_back(TimeRendererAlone(swf, work));
    std::sort(rendererRuns.begin(), rendererRuns.end(), [](const RendererTimes &a, const RendererTimes &b) {
        return a.begin + a.render + a.save < b.begin + b.render + b.save;
    });
    const RendererTimes &rt = rendererRuns[rendererRuns.size() / 2];
    std::printf("  the render share by operation (renderer alone, median run):\n");
    std::printf("    %-38s %8.3f s\n", "BeginConversion (read the SWF)", rt.begin);
    std::printf("    %-38s %8.3f s  (first frame %.3f s, slowest %.3f s, the others %.2f ms/frame)\n",
                "RenderFrame", rt.render, rt.firstRender, rt.slowestRender,
                1000.0 * (rt.render - rt.firstRender) / double(std::max(1L, rt.frames - 1)));
    std::printf("    %-38s %8.3f s  (%.2f ms/frame)\n", "SaveImageToFile (24-bit BMP)", rt.save,
                1000.0 * rt.save / double(std::max(1L, rt.frames)));
    // Each second of the movie is either one photo with its pan/zoom or one transition.
    std::printf("    RenderFrame median by second of the movie (ms):");
    const std::size_t seconds = rt.perFrame.size() / 25;
    for (std::size_t k = 0; k < seconds; ++k) {
        std::vector<double> second(rt.perFrame.begin() + long(25 * k), rt.perFrame.begin() + long(25 * k + 25));
        std::printf(" %s%.2f", k % 2 ? "T" : "P", 1000.0 * Median(second));
    }
    if (rt.perFrame.size() > 25 * seconds)
        std::printf(" + %zu more frame(s)", rt.perFrame.size() - 25 * seconds);
    // Frames far above their second's median are where a photo is decoded.
    int spikes = 0;
    double spikeSeconds = 0;
    for (double t : rt.perFrame)
        if (t > 0.010) {
            ++spikes;
            spikeSeconds += t;
        }
    std::printf("\n    frames over 10 ms (photo decodes): %d, %.3f s in all", spikes, spikeSeconds);
    std::printf("\n    (P: a photo with its pan/zoom, T: a transition)\n");

    std::printf("\n== ffmpeg: the same slideshow from the same photos (zoompan, xfade, mpeg4), median of %d\n",
                kRuns);
    FfmpegRun ffmpeg = RunFfmpeg(script, work, photos, false);
    FfmpegRun ffmpegOne = RunFfmpeg(script, work, photos, true);
    if (ffmpeg.seconds > 0 && ffmpegOne.seconds > 0) {
        std::printf("  %-40s %8.3f s  (%s frames, %.2f MB)\n", "ffmpeg, its default threads", ffmpeg.seconds,
                    ffmpeg.frames.c_str(), std::stod(ffmpeg.bytes) / 1e6);
        std::printf("  %-40s %8.3f s\n", "ffmpeg, one thread", ffmpegOne.seconds);
        // ffmpeg at its best: on a busy machine its threads can cost it more than they win.
        const double best = std::min(ffmpeg.seconds, ffmpegOne.seconds);
        const double ratio = best / total;
        std::printf("  speed against ffmpeg's faster mode (ffmpeg time / export time): %.2f; target 3.00: %s\n", ratio,
                    ratio >= 3.0 ? "met" : "NOT met");
        std::printf("  with the description and SWF build counted: %.2f (all of photos -> MP4: bench/photos)\n",
                    best / (total + std::chrono::duration<double>(t2 - t0).count()));
    }

    std::printf("\n== xvidcore: portable code (forced) against processor detection, encode only, the export's frames, "
                "median of %d\n",
                kRuns);
    CodeRun portable = MeasureEncoder(unsigned(XVID_CPU_FORCE | XVID_CPU_ASM), exported, work, "portable.m4v");
    CodeRun detected = MeasureEncoder(0, exported, work, "detected.m4v");
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "portable (forced)", portable.seconds,
                portable.bytes, portable.psnr);
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "processor detection", detected.seconds,
                detected.bytes, detected.psnr);
    std::printf("  detection is %.2fx the speed of the portable code; the program uses %s\n",
                portable.seconds / detected.seconds, g_xvidCpuFlags == 0 ? "detection" : "the portable code");
    return 0;
}
