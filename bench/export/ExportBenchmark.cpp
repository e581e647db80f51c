// Export benchmark: times the export of the 9-second reference movie (225 frames of 540 x 540)
// by stage, measures xvidcore with processor detection against its portable code, and runs
// ffmpeg making a comparable slideshow for comparison.
// Usage: bench_export <ffmpeg_slideshow.sh> <work folder>
#include "export/ConvertDibToI420.h"
#include "export/ExportJob.h"
#include "export/VideoCheck.h"
#include "export/XvidEncoder.h"
#include "platform/mp4/ToolRun.h"

#include <xvid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

ExportTimings ExportReferenceMovie(const fs::path &work)
{
    JobSetup setup;
    setup.mp4Path = (work / "export.mp4").string();
    JobResult result;
    RunOneJob(setup, result);
    if (!result.target.errors.empty())
        std::printf("export failed: %s\n", result.target.details[0].c_str());
    return result.timings;
}

struct CodeRun {
    double seconds = 1e9;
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

// Encodes the movie's frames from memory with the given cpu flags; best of kRuns, then the
// mean PSNR (luma and chroma planes) of the decoded stream against the source.
CodeRun MeasureEncoder(unsigned cpuFlags, const std::vector<std::vector<uint8_t>> &frames,
                       const fs::path &work, const char *name)
{
    CodeRun run;
    for (int r = 0; r < kRuns; ++r) {
        CXvidEncoder::GlobalInit(cpuFlags);
        CountingSink sink;
        CXvidEncoder encoder;
        encoder.Attach(540, 540, &sink);
        encoder.Open();
        Clock::time_point t0 = Clock::now();
        for (const auto &f : frames)
            encoder.Encode(f.data());
        run.seconds = std::min(run.seconds, std::chrono::duration<double>(Clock::now() - t0).count());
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
                    run.psnr += Psnr(frames[i].data(),
                                     reinterpret_cast<const uint8_t *>(decoded.data()) + i * frameSize,
                                     frameSize) / double(frames.size());
            }
        }
    }
    CXvidEncoder::GlobalInit();
    return run;
}

double RunFfmpeg(const std::string &script, const fs::path &work, std::string &frames)
{
    double best = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        auto result = RunTool({"bash", script, (work / "ffmpeg").string()});
        auto values = ParseKeyValues(result.out);
        if (result.exitCode != 0 || values["nanoseconds"].empty()) {
            std::printf("ffmpeg run failed: %s\n", result.err.c_str());
            return 0;
        }
        frames = values["frames"];
        best = std::min(best, std::stod(values["nanoseconds"]) / 1e9);
    }
    return best;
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

    std::printf("== Export of the reference movie: 225 frames, 540 x 540, 9 s (best of %d)\n", kRuns);
    ExportTimings best;
    best.total = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        ExportTimings t = ExportReferenceMovie(work);
        if (t.total < best.total)
            best = t;
    }
    auto line = [&](const char *stage, double seconds, const char *note = "") {
        std::printf("  %-34s %8.3f s  %5.1f %%  %s\n", stage, seconds, 100.0 * seconds / best.total, note);
    };
    line("render (stand-in renderer + BMP)", best.render,
         "stand-in renderer: not meaningful until the real player is in");
    line("frame bitmap load + delete", best.frameFile);
    line("convert to I420", best.convert);
    line("encode (xvidcore)", best.encode);
    line("write MP4", best.write);
    std::printf("  %-34s %8.3f s  (%ld frames, %.1f frames/s)\n", "total", best.total, best.frames,
                best.frames / best.total);
    double withoutRender = best.total - best.render;
    std::printf("  %-34s %8.3f s\n", "total without the render share", withoutRender);

    std::printf("\n== xvidcore: portable code (forced) against processor detection, encode only\n");
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 225; ++i) {
        auto picture = StandInPicture(i, 540, 540);
        std::vector<uint8_t> yuv(540 * 540 * 3 / 2);
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(picture.data(), 540, 540, yuv.data(), length);
        frames.push_back(std::move(yuv));
    }
    CodeRun portable = MeasureEncoder(unsigned(XVID_CPU_FORCE | XVID_CPU_ASM), frames, work, "portable.m4v");
    CodeRun detected = MeasureEncoder(0, frames, work, "detected.m4v");
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "portable (forced)",
                portable.seconds, portable.bytes, portable.psnr);
    std::printf("  %-22s %8.3f s  %8zu bytes  mean PSNR %.2f dB\n", "processor detection",
                detected.seconds, detected.bytes, detected.psnr);
    std::printf("  detection is %.2fx the speed of the portable code; the program uses %s\n",
                portable.seconds / detected.seconds,
                g_xvidCpuFlags == 0 ? "detection" : "the portable code");

    std::printf("\n== ffmpeg: the same kind of slideshow (zoompan, xfade, mpeg4), best of %d\n", kRuns);
    std::string ffmpegFrames;
    double ffmpegSeconds = RunFfmpeg(script, work, ffmpegFrames);
    if (ffmpegSeconds > 0) {
        std::printf("  %-34s %8.3f s  (%s frames)\n", "ffmpeg", ffmpegSeconds, ffmpegFrames.c_str());
        double ratio = ffmpegSeconds / best.total, ratioWithoutRender = ffmpegSeconds / withoutRender;
        std::printf("  speed against ffmpeg (ffmpeg time / our time): %.2f in total, %.2f without the "
                    "render share; target 3.00: %s\n",
                    ratio, ratioWithoutRender, ratio >= 3.0 ? "met" : "NOT met");
        std::printf("  (ffmpeg uses several threads; our export encodes on one. Per frame ours takes "
                    "%.2f ms to load the bitmap through the image kit and %.2f ms to encode.)\n",
                    1000.0 * best.frameFile / std::max(1L, best.frames),
                    1000.0 * best.encode / std::max(1L, best.frames));
    }
    return 0;
}
