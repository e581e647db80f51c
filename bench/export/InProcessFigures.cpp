/*
 * Measures the export from inside one process. DumpRenderedFrames renders the movie once through
 * the player, saving and reloading each frame as a bitmap. It writes the raw BGR frames and their
 * I420 conversions to files and returns the I420 frames. PrintStageSplit and PrintXvidCodePaths
 * take those frames: the first runs whole exports per codec, pairs each MPEG-4 run with an encode
 * by xvidcore alone, then times the renderer by operation through TimedRenderer; the second sets
 * xvidcore's forced portable code against its processor detection. RenderOnly and ExportOnly
 * repeat a single stage for a profiler.
 */
#include "InProcessFigures.h"

#include "../BenchStats.h"
#include "ExportJobs.h"
#include "export/ConvertDibToI420.h"
#include "export/VideoCheck.h"
#include "export/XvidEncoder.h"
#include "platform/imaging/Image.h"
#include "platform/swfplayer/FrameRenderer.h"

#include <time.h>
#include <xvid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace quillo::exporter;

namespace quillo::bench {
namespace {

// The number of runs each median is taken over.
constexpr int kRuns = 5;
// Frames are square, kVideoFrameSize on a side, for the renderer's image and the encoder alike.
constexpr int kSize = kVideoFrameSize;

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread) or of the calling thread, in seconds.
double CpuSeconds(clockid_t clock)
{
    // Zeroed first, so a failing call reads as 0 s.
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Takes one member from each run through a pointer to member, such as &ExportTimings::encode, and
// returns the median of those values.
double MedianOf(const std::vector<ExportTimings> &runs, double ExportTimings::*stage)
{
    std::vector<double> values;
    for (const ExportTimings &t : runs)
        values.push_back(t.*stage);
    return Median(values);
}

// Sets a square kSize image and render option 0 and begins the conversion; nullptr when the
// player's renderer cannot be created or BeginConversion fails.
std::unique_ptr<quillo::swfplayer::IFrameRenderer> StartedRenderer(const std::string &swf)
{
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    if (!renderer)
        return nullptr;
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(kSize);
    renderer->SetImageHeight(kSize);
    renderer->SetRenderOption(0);
    return renderer->BeginConversion() ? std::move(renderer) : nullptr;
}

// The player's frame renderer with a stopwatch on each operation, to split the render share.
struct RendererTimes {
    // begin, render and save are sums over calls; firstRender and slowestRender are kept apart
    // from the render sum, so the steady per-frame cost can be derived.
    double begin = 0, render = 0, firstRender = 0, slowestRender = 0, save = 0;
    long frames = 0;
    std::vector<double> perFrame; // RenderFrame of each frame
};

// Forwards every call to the inner renderer and adds the wall time of BeginConversion, RenderFrame
// and SaveImageToFile to a RendererTimes it holds by reference, so that object must outlive it.
class TimedRenderer : public quillo::swfplayer::IFrameRenderer {
public:
    TimedRenderer(std::unique_ptr<quillo::swfplayer::IFrameRenderer> inner, RendererTimes &times)
        : m_inner(std::move(inner)),
          m_times(times)
    {}
    void SetSwfFile(const char *path) override { m_inner->SetSwfFile(path); }
    void SetImageWidth(long width) override { m_inner->SetImageWidth(width); }
    void SetImageHeight(long height) override { m_inner->SetImageHeight(height); }
    void SetRenderOption(long option) override { m_inner->SetRenderOption(option); }
    bool BeginConversion() override
    {
        return Timed(m_times.begin, [&] { return m_inner->BeginConversion(); });
    }
    long GetFrameCount() override { return m_inner->GetFrameCount(); }
    void SetFrameIndex(long index) override { m_inner->SetFrameIndex(index); }
    bool RenderFrame() override
    {
        double seconds = 0;
        bool ok = Timed(seconds, [&] { return m_inner->RenderFrame(); });
        // frames counts RenderFrame calls; the post-increment makes the first call's time
        // firstRender.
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
    // Wall time on the steady clock, added to `sum` so repeated calls accumulate; the call's
    // result is passed through.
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

// Renders and saves every frame through TimedRenderer with nothing reading the bitmaps, so the
// times are the renderer's alone. When BeginConversion fails, only begin is filled and frames
// stays 0.
RendererTimes TimeRendererAlone(const std::string &swf, const fs::path &work)
{
    RendererTimes times;
    TimedRenderer renderer(quillo::swfplayer::CreateFrameRenderer(), times);
    renderer.SetSwfFile(swf.c_str());
    renderer.SetImageWidth(kSize);
    renderer.SetImageHeight(kSize);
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

// xvidcore's processor time for encoding `frames` as the export does (its settings, its sink
// work left out), on this thread.
double EncoderCpuSeconds(const std::vector<std::vector<uint8_t>> &frames)
{
    // GlobalInit with no argument each time, the same call MeasureEncoder ends with.
    CXvidEncoder::GlobalInit();
    // Accepts and discards every encoded frame, so no stream handling is timed.
    struct : CXvidEncHandler {
        bool OnEncodedFrame(const uint8_t *, int, int) override { return true; }
    } sink;
    CXvidEncoder encoder;
    encoder.Attach(kSize, kSize, &sink);
    encoder.Open();
    // Thread processor time, so only this thread's encoding counts.
    const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (const auto &f : frames)
        encoder.Encode(f.data());
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    // Close lies outside the measured span, as Open does.
    encoder.Close();
    return cpu;
}

// One encoder measurement: median seconds, mean PSNR of the first run's stream, and the stream's
// size.
struct CodeRun {
    double seconds = 0;
    double psnr = 0;
    std::size_t bytes = 0;
};

// Keeps the whole encoded stream in memory so it can be sized and written to a file.
struct CountingSink : CXvidEncHandler {
    bool OnEncodedFrame(const uint8_t *data, int, int length) override
    {
        stream.append(reinterpret_cast<const char *>(data), std::size_t(length));
        return true;
    }
    std::string stream;
};

// Decodes the stream file to yuv420p and averages the per-frame PSNR against the source frames.
// Returns 0 when the decoded size is not frame count × frame size, for example when a frame is
// missing. frames[0] is read, so frames must not be empty.
double MeanPsnr(const std::string &path, const std::vector<std::vector<uint8_t>> &frames)
{
    const std::string decoded = quillo::testing::DecodeFrames(path, "yuv420p");
    const std::size_t frameSize = frames[0].size();
    if (decoded.size() != frames.size() * frameSize)
        return 0;
    double psnr = 0;
    for (std::size_t i = 0; i < frames.size(); ++i)
        psnr += quillo::testing::Psnr(frames[i].data(),
                                      reinterpret_cast<const uint8_t *>(decoded.data()) + i * frameSize, frameSize) /
                double(frames.size());
    return psnr;
}

// Encodes the frames from memory with the given cpu flags; median of kRuns, then the mean PSNR
// (luma and chroma planes) of the decoded stream against the source.
CodeRun MeasureEncoder(unsigned cpuFlags, const std::vector<std::vector<uint8_t>> &frames, const fs::path &work,
                       const char *name)
{
    CodeRun run;
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        // The cpu flags are set before each run's encoder is created.
        CXvidEncoder::GlobalInit(cpuFlags);
        CountingSink sink;
        CXvidEncoder encoder;
        encoder.Attach(kSize, kSize, &sink);
        encoder.Open();
        // Only the Encode loop is timed, not Open or Close.
        Clock::time_point t0 = Clock::now();
        for (const auto &f : frames)
            encoder.Encode(f.data());
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        encoder.Close();
        // Overwritten each run, so the last run's size is kept.
        run.bytes = sink.stream.size();
        // Only the first run's stream is written and decoded, so the PSNR costs one decode.
        if (r == 0) {
            const std::string path = (work / name).string();
            std::ofstream(path, std::ios::binary).write(sink.stream.data(), std::streamsize(sink.stream.size()));
            run.psnr = MeanPsnr(path, frames);
        }
    }
    run.seconds = Median(times);
    // Reinitialised without cpuFlags, so encoders made after this do not keep them.
    CXvidEncoder::GlobalInit();
    return run;
}

// One export of `swf` in this process; its processor time (all threads) into `cpu`.
ExportJobRun TimedExport(const std::string &swf, const fs::path &work, const ExportCodec &codec, double &cpu)
{
    // Process processor time takes in every thread the worker starts, not only this one.
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    ExportJobRun run = ExportOnce([] { return quillo::swfplayer::CreateFrameRenderer(); }, swf,
                                  (work / (std::string("in-process-") + codec.arg + ".mp4")).string(), codec.codec);
    cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    return run;
}

// One column per codec in ExportCodecs order and one row per stage; runs[c][0] is read, so each
// codec needs at least one run.
void PrintStages(const std::vector<std::vector<ExportTimings>> &runs)
{
    const auto &codecs = ExportCodecs();
    std::printf("  %-40s", "");
    for (const ExportCodec &codec : codecs)
        std::printf("  %-30s", codec.name);
    std::printf("\n");
    auto line = [&](const char *stage, double ExportTimings::*field) {
        std::printf("  %-40s", stage);
        for (std::size_t c = 0; c < codecs.size(); ++c) {
            const double total = MedianOf(runs[c], &ExportTimings::total);
            const double seconds = MedianOf(runs[c], field);
            // At least 1, so the per-frame figures never divide by zero; taken from the first run.
            const long frames = std::max(1L, runs[c][0].frames);
            // The total row shows throughput, the other rows their share of the total and the cost
            // per frame. Example: encode 2.0 s of a 4.0 s total over 250 frames prints 50.0 % and
            // 8.00 ms/frame.
            if (field == &ExportTimings::total)
                std::printf("  %7.3f s  %5.1f frames/s       ", seconds, double(frames) / seconds);
            else
                std::printf("  %7.3f s %5.1f %% %5.2f ms/frame", seconds, 100.0 * seconds / total,
                            1000.0 * seconds / double(frames));
        }
        std::printf("\n");
    };
    line("render (player: render + write BMP)", &ExportTimings::render);
    line("frame bitmap load (image kit) + delete", &ExportTimings::frameFile);
    line("convert to I420", &ExportTimings::convert);
    line("encode", &ExportTimings::encode);
    line("write MP4", &ExportTimings::write);
    line("total (inside the process)", &ExportTimings::total);
}

void PrintRendererSplit(const std::string &swf, const fs::path &work)
{
    std::vector<RendererTimes> rendererRuns;
    for (int r = 0; r < kRuns; ++r)
        rendererRuns.push_back(TimeRendererAlone(swf, work));
    // Runs are ordered by begin + render + save and the middle one is shown whole, so all its
    // figures come from a single run.
    std::sort(rendererRuns.begin(), rendererRuns.end(), [](const RendererTimes &a, const RendererTimes &b) {
        return a.begin + a.render + a.save < b.begin + b.render + b.save;
    });
    const RendererTimes &rt = rendererRuns[rendererRuns.size() / 2];
    std::printf("  the render share by operation (renderer alone, median run):\n");
    std::printf("    %-38s %8.3f s\n", "BeginConversion (read the SWF)", rt.begin);
    std::printf("    %-38s %8.3f s  (first frame %.3f s, slowest %.3f s, the others %.2f ms/frame)\n", "RenderFrame",
                rt.render, rt.firstRender, rt.slowestRender,
                1000.0 * (rt.render - rt.firstRender) / double(std::max(1L, rt.frames - 1)));
    std::printf("    %-38s %8.3f s  (%.2f ms/frame)\n", "SaveImageToFile (24-bit BMP)", rt.save,
                1000.0 * rt.save / double(std::max(1L, rt.frames)));
    // Each second of the movie is either one photo with its pan/zoom or one transition.
    std::printf("    RenderFrame median by second of the movie (ms):");
    // Frames are grouped by 25, one group for each second; even seconds are labelled P, odd ones
    // T. Example: 260 frames give 10 groups and 10 frames left over.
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
}

} // namespace

std::vector<std::vector<uint8_t>> DumpRenderedFrames(const std::string &swf, const fs::path &work,
                                                     const RawFrames &rendered, const RawFrames &converted)
{
    std::vector<std::vector<uint8_t>> i420;
    // The output files are truncated on opening, so an early return leaves them empty or partial.
    auto renderer = StartedRenderer(swf);
    std::ofstream out(rendered.path, std::ios::binary | std::ios::trunc);
    std::ofstream outI420(converted.path, std::ios::binary | std::ios::trunc);
    if (!renderer || !out || !outI420)
        return {};
    const std::string bmp = (work / "tmp" / "frame.bmp").string();
    for (long i = 0; i < renderer->GetFrameCount(); ++i) {
        renderer->SetFrameIndex(i);
        // Removed before each save, so the bitmap is always written as a new file.
        fs::remove(bmp);
        quillo::imaging::Image image;
        // A failed render, save or load, or an image that is not kSize square, drops all frames.
        if (!renderer->RenderFrame() || !renderer->SaveImageToFile(bmp.c_str()) ||
            !image.Load(bmp, quillo::imaging::FormatBmp) || image.Width() != kSize || image.Height() != kSize)
            return {};
        // Bottom-up B, G, R rows, 3 bytes a pixel, so each frame adds kSize × kSize × 3 bytes to
        // the rendered file.
        const std::vector<uint8_t> pixels = image.TakeBgr24BottomUp();
        out.write(reinterpret_cast<const char *>(pixels.data()), std::streamsize(pixels.size()));
        // A full-size Y plane and quarter-size U and V planes: side² × 3 / 2 bytes, for example
        // 345600 for a 480-pixel side.
        std::vector<uint8_t> yuv(kSize * kSize * 3 / 2);
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(pixels.data(), kSize, kSize, yuv.data(), length);
        outI420.write(reinterpret_cast<const char *>(yuv.data()), std::streamsize(yuv.size()));
        i420.push_back(std::move(yuv));
    }
    renderer->EndConversion();
    fs::remove(bmp);
    // A failed flush of either file discards all frames.
    return out.flush() && outI420.flush() ? i420 : std::vector<std::vector<uint8_t>>{};
}

bool PrintStageSplit(const std::string &swf, const fs::path &work, const std::vector<std::vector<uint8_t>> &i420Frames)
{
    std::printf("\n== Where an export's time goes, inside one process (each codec in turn, median of %d)\n", kRuns);
    const auto &codecs = ExportCodecs();
    // runs[c] collects the timings of codecs[c], one entry per run.
    std::vector<std::vector<ExportTimings>> runs(codecs.size());
    // Each MPEG-4 export run is followed by one run of xvidcore alone on the export's frames, so
    // that both of a pair meet the machine's load of the moment.
    std::vector<double> exportCpu, encoderCpu, cpuRatios;
    for (int r = 0; r < kRuns; ++r) {
        for (std::size_t c = 0; c < codecs.size(); ++c) {
            double cpu = 0;
            // Any failed export ends the whole split with false before the table is printed.
            const ExportJobRun run = TimedExport(swf, work, codecs[c], cpu);
            if (!run.failure.empty()) {
                std::printf("export failed: %s\n", run.failure.c_str());
                return false;
            }
            runs[c].push_back(run.timings);
            if (codecs[c].codec == VideoCodec::Mpeg4Part2) {
                exportCpu.push_back(cpu);
                encoderCpu.push_back(EncoderCpuSeconds(i420Frames));
                // The ratio is taken within each pair and its median reported, not a ratio of the
                // two medians.
                cpuRatios.push_back(exportCpu.back() / encoderCpu.back());
            }
        }
    }
    PrintStages(runs);

    // The processor time the export costs beside the encoder's own share of it.
    const double cpuRatio = Median(cpuRatios);
    std::printf("  %-40s %8.3f s  (all threads: render, bitmaps, convert, encode, write)\n",
                "MPEG-4 export processor time", Median(exportCpu));
    std::printf("  %-40s %8.3f s  (one thread, the same %zu frames from memory)\n", "xvidcore alone, processor time",
                Median(encoderCpu), i420Frames.size());
    // Met when the median ratio is at most 1.5; for example, a 3.0 s export over 2.4 s of the
    // encoder alone gives 1.25, met.
    std::printf("  export / xvidcore alone (median of the runs' pairs): %.2f   target 1.50: %s\n", cpuRatio,
                cpuRatio <= 1.5 ? "met" : "NOT met");
    PrintRendererSplit(swf, work);
    return true;
}

void PrintXvidCodePaths(const fs::path &work, const std::vector<std::vector<uint8_t>> &i420Frames)
{
    std::printf("\n== xvidcore: portable code (forced) against processor detection, encode only, the export's frames, "
                "median of %d\n",
                kRuns);
    // Forced flags first, then 0 for processor detection; each writes its stream into `work` for
    // the PSNR decode.
    CodeRun portable = MeasureEncoder(unsigned(XVID_CPU_FORCE | XVID_CPU_ASM), i420Frames, work, "portable.m4v");
    CodeRun detected = MeasureEncoder(0, i420Frames, work, "detected.m4v");
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "portable (forced)", portable.seconds,
                portable.bytes, portable.psnr);
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "processor detection", detected.seconds,
                detected.bytes, detected.psnr);
    // The portable time is divided by the detected time, so a figure above 1 means detection is
    // faster; a g_xvidCpuFlags of 0 is reported as detection.
    std::printf("  detection is %.2fx the speed of the portable code; the program uses %s\n",
                portable.seconds / detected.seconds, g_xvidCpuFlags == 0 ? "detection" : "the portable code");
}

void RenderOnly(const std::string &swf, const fs::path &work, int runs)
{
    // Prints each run's render and save sums, with no median.
    for (int r = 0; r < runs; ++r) {
        RendererTimes t = TimeRendererAlone(swf, work);
        std::printf("render %.3f s, save %.3f s\n", t.render, t.save);
    }
}

void ExportOnly(const std::string &swf, const fs::path &work, int runs)
{
    // Each run exports with every codec in turn; a failure is printed and the loop goes on.
    for (int r = 0; r < runs; ++r)
        for (const ExportCodec &codec : ExportCodecs()) {
            double cpu = 0;
            const ExportJobRun run = TimedExport(swf, work, codec, cpu);
            std::printf("%s export processor time %.3f s%s%s\n", codec.name, cpu,
                        run.failure.empty() ? "" : ", failed: ", run.failure.c_str());
        }
}

} // namespace quillo::bench
