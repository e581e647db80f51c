/*
 * Runs one job of the export worker, either called directly or picked from a child process's
 * command line. RunChildMode checks the mode, the codec name and the argument count, picks a
 * renderer factory (the player's, or FrameFileRenderer over a file of raw frames), and hands it to
 * ExportOnce. ExportOnce drives a CGifThread through one WM_EXPORT_START, then collects its
 * timings and its first error detail. Finish turns that result into an exit code. ChildCommand
 * builds the command line that puts the mode, the codec's arg and the paths in that same order.
 */
#include "ExportJobs.h"

#include "FfmpegEncoders.h"
#include "FrameFileRenderer.h"
#include "common/TimedProcess.h"
#include "export/ExportJob.h"
#include "pipeline/PipelineSupport.h"

#include <cstdio>
#include <filesystem>

namespace quillo::bench {

using quillo::exporter::CGifThread;
using quillo::exporter::VideoCodec;

const std::vector<ExportCodec> &ExportCodecs()
{
    // A function-local static, built once on the first call; the reference stays valid for the
    // whole program, which the pointers CodecNamed returns depend on.
    static const std::vector<ExportCodec> codecs = {
        {VideoCodec::Mpeg4Part2, "mpeg4", "MPEG-4 Part 2", "mpeg4", "mpeg4", FfmpegMpeg4Options},
        {VideoCodec::H264, "h264", "H.264", "h264", "libx264", FfmpegH264Options},
    };
    return codecs;
}

ExportJobRun ExportOnce(CGifThread::RendererFactory renderer, const std::string &input, const std::string &mp4,
                        VideoCodec codec)
{
    // A new file each run, as an export under a new name: replacing the file the run before
    // wrote a moment ago would first make the system drop its blocks not yet on disk, a cost that
    // comes from the benchmark repeating itself.
    std::filesystem::remove(mp4);
    ExportJobRun run;
    quillo::testing::RecordingTarget target;
    CGifThread worker(std::move(renderer));
    // The worker's notifications go to `target`, which records them; its done signal, errors and
    // details are read below.
    worker.m_hNotifyWnd = &target;
    worker.Start();
    worker.SetMp4Path(mp4.c_str());
    worker.m_szSwfPath = input;
    worker.SetVideoCodec(codec);
    worker.PostThreadMessage(quillo::exporter::WM_EXPORT_START);
    const bool ended = target.WaitForDone(1);
    // Stop runs even when the job did not end, so the worker thread is stopped before its timings
    // are read.
    worker.Stop();
    // Timings are kept on failure too, so a failed run still carries whatever the worker recorded.
    run.timings = worker.LastTimings();
    if (!ended)
        run.failure = "the export did not end";
    else if (!target.errors.empty())
        run.failure = target.details.front();
    return run;
}

namespace {

// Matches the command-line name against each codec's arg; nullptr for an unknown name, which
// RunChildMode answers with -1.
const ExportCodec *CodecNamed(const std::string &arg)
{
    for (const ExportCodec &codec : ExportCodecs())
        if (arg == codec.arg)
            return &codec;
    return nullptr;
}

CGifThread::RendererFactory PlayerRenderer()
{
    return [] { return quillo::swfplayer::CreateFrameRenderer(); };
}

CGifThread::RendererFactory FramesFromFile()
{
    return []() -> std::unique_ptr<quillo::swfplayer::IFrameRenderer> { return std::make_unique<FrameFileRenderer>(); };
}

// Exit code 0 on success; otherwise the failure is printed and 1 returned.
int Finish(const ExportJobRun &run)
{
    if (run.failure.empty())
        return 0;
    std::printf("export failed: %s\n", run.failure.c_str());
    return 1;
}

} // namespace

int RunChildMode(const std::vector<std::string> &args)
{
    if (args.size() < 2)
        return -1;
    const std::string &mode = args[0];
    const ExportCodec *codec = CodecNamed(args[1]);
    // Each mode also checks its exact argument count, for example "swf-to-mp4 h264 a.swf b.mp4" is
    // four; any mismatch falls through to -1.
    if (mode == "swf-to-mp4" && codec && args.size() == 4)
        return Finish(ExportOnce(PlayerRenderer(), args[2], args[3], codec->codec));
    if (mode == "frames-to-mp4" && codec && args.size() == 4)
        return Finish(ExportOnce(FramesFromFile(), args[2], args[3], codec->codec));
    if (mode == "movie-to-mp4" && codec && args.size() == 5) {
        // Writes the SWF args[3] from the description args[2]; a non-empty result is the build's
        // failure, and that SWF is the export's input.
        const std::string failure = quillo::testing::BuildMovieSwf(args[2], args[3]);
        if (!failure.empty()) {
            std::printf("the movie was not built: %s\n", failure.c_str());
            return 1;
        }
        return Finish(ExportOnce(PlayerRenderer(), args[3], args[4], codec->codec));
    }
    return -1;
}

std::vector<std::string> ChildCommand(const std::string &mode, const ExportCodec &codec,
                                      const std::vector<std::string> &paths)
{
    // Example: mode "frames-to-mp4", H.264 and paths {"f.raw", "o.mp4"} give {SelfPath(),
    // "frames-to-mp4", "h264", "f.raw", "o.mp4"}.
    std::vector<std::string> command = {SelfPath(), mode, codec.arg};
    command.insert(command.end(), paths.begin(), paths.end());
    return command;
}

} // namespace quillo::bench
