// The export worker's jobs: message sequences, failures that end a job cleanly, frame bitmaps in
// the temporary folder, the thread's lifecycle and UTF-8 paths.
#include "export/ExportJob.h"
#include "platform/mp4/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

// Frame bitmaps wait in the temporary folder while earlier frames are converted and encoded;
// they must not pile up (a long movie would fill the disk), only a few frames' worth.
constexpr std::size_t kMostBitmapsOnTheirWay = 24;

struct JobCase {
    const char *name;
    StandInRenderer::Options renderer;
    bool rendererMissing = false;
    bool outputInMissingFolder = false;
    bool withUnreadableMp3 = false;
    long progressMessages = 0;
    std::optional<ExportError> error;
    bool mp4Kept = true;
    long videoFrames = 0;
    bool emptyAudioTrack = false; // else no audio track at all
};

std::vector<JobCase> JobCases()
{
    using O = StandInRenderer::Options;
    return {
        {"three frames", O{3}, false, false, false, 3, std::nullopt, true, 3},
        {"sixty frames", O{60}, false, false, false, 60, std::nullopt, true, 60},
        {"no frames: empty video track", O{0}, false, false, false, 0, std::nullopt, true, 0},
        {"renderer missing", O{3}, true, false, false, 0, ExportError::RendererMissing, false},
        {"movie cannot be opened", O{3, true}, false, false, false, 0, ExportError::RendererFailed,
         false},
        {"frame 2 cannot be rendered", O{5, false, 2}, false, false, false, 2,
         ExportError::RendererFailed, false},
        {"frame 1's bitmap is no image", O{5, false, -1, 1}, false, false, false, 1,
         ExportError::FrameUnreadable, false},
        {"frame 3's bitmap has the wrong size", O{5, false, -1, -1, -1, 3}, false, false, false,
         3, ExportError::FrameUnreadable, false},
        {"renderer throws at frame 1", O{5, false, -1, -1, 1}, false, false, false, 1,
         ExportError::RendererFailed, false},
        {"output folder does not exist", O{3}, false, true, false, 0,
         ExportError::OutputNotCreated, false},
        {"MP3 that is no Layer III: video with an empty audio track", O{3}, false, false, true,
         3, ExportError::AudioUnreadable, true, 3, true},
    };
}

// Packets of the first stream of a kind ("v" or "a"); -1 when there is no such stream.
long Packets(const std::string &mp4, const char *kind = "v")
{
    auto r = RunTool({"ffprobe", "-v", "error", "-select_streams", std::string(kind) + ":0",
                      "-count_packets", "-show_entries", "stream=nb_read_packets", "-of",
                      "csv=p=0", mp4});
    if (r.exitCode != 0 || r.out.empty())
        return -1;
    // ffprobe shows an empty track's count as N/A.
    return r.out.rfind("N/A", 0) == 0 ? 0 : std::strtol(r.out.c_str(), nullptr, 10);
}

} // namespace

TEST(GifThread, JobMessagesAndEndings)
{
    int index = 0;
    for (const JobCase &c : JobCases()) {
        SCOPED_TRACE(c.name);
        fs::path dir = FreshFolder("job" + std::to_string(index++));
        UseTempFolder(dir / "tmp");
        JobSetup setup;
        setup.renderer = c.renderer;
        setup.rendererMissing = c.rendererMissing;
        setup.mp4Path = ((c.outputInMissingFolder ? dir / "missing" : dir) / "out.mp4").string();
        if (c.withUnreadableMp3) {
            setup.mp3Path = (dir / "layer2.mp3").string();
            std::ofstream(setup.mp3Path, std::ios::binary) << std::string("\xFF\xFD\x90\x00", 4)
                                                           << std::string(400, '\x55');
        }
        JobResult result;
        RunOneJob(setup, result);
        const auto &messages = result.target.messages;

        // [WM_RENDERER_MISSING,] progress (0, N) ... (k-1, N), then one WM_EXPORT_DONE.
        std::size_t at = 0;
        if (c.rendererMissing) {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages[0].message, WM_RENDERER_MISSING);
            at = 1;
        }
        ASSERT_EQ(messages.size(), at + std::size_t(c.progressMessages) + 1);
        for (long i = 0; i < c.progressMessages; ++i, ++at) {
            EXPECT_EQ(messages[at].message, WM_EXPORT_PROGRESS);
            EXPECT_EQ(messages[at].wParam, std::uintptr_t(i));
            EXPECT_EQ(messages[at].lParam, c.renderer.frameCount);
        }
        EXPECT_EQ(messages.back().message, WM_EXPORT_DONE);
        EXPECT_EQ(messages.back().wParam, 0u);
        EXPECT_GE(messages.back().lParam, 0);

        // What went wrong is told before the job's end.
        if (c.error) {
            ASSERT_EQ(result.target.errors.size(), 1u);
            EXPECT_EQ(result.target.errors[0], *c.error) << result.target.details[0];
            EXPECT_EQ(result.target.errorsBeforeDone[0], 0);
        } else {
            EXPECT_TRUE(result.target.errors.empty()) << result.target.details[0];
        }

        // A failed job leaves no MP4 that looks finished; a finished one is readable.
        EXPECT_EQ(fs::exists(setup.mp4Path), c.mp4Kept);
        if (c.mp4Kept) {
            EXPECT_EQ(Packets(setup.mp4Path), c.videoFrames);
            EXPECT_EQ(Packets(setup.mp4Path, "a"), c.emptyAudioTrack ? 0 : -1);
            if (c.videoFrames > 0) {
                auto check =
                    RunTool({"ffmpeg", "-v", "error", "-i", setup.mp4Path, "-f", "null", "-"});
                EXPECT_EQ(check.out + check.err, "");
            }
        }
        EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
        EXPECT_LE(result.log.mostEarlierBitmaps, kMostBitmapsOnTheirWay);
        if (c.renderer.frameCount == 0) {
            EXPECT_TRUE(result.log.savedPaths.empty()) << "no frame, no bitmap";
        }
        // Once the renderer began a conversion, it is ended, also after a failure.
        if (!c.rendererMissing && !c.outputInMissingFolder) {
            ASSERT_FALSE(result.log.calls.empty());
            EXPECT_EQ(result.log.calls.back(), "EndConversion");
        }
        if (c.outputInMissingFolder) {
            EXPECT_TRUE(result.log.calls.empty()) << "nothing rendered without an output";
        }
        EXPECT_EQ(result.log.destroyed, !c.rendererMissing) << "released when the worker ends";
    }
}

TEST(GifThread, RendererCallsInOrder)
{
    // Set-up, then per frame: choose, render, save, and the frame count read once for the
    // progress message and once for the loop; the conversion ends after the sound is written.
    fs::path dir = FreshFolder("calls");
    UseTempFolder(dir / "tmp");
    JobSetup setup;
    setup.renderer = StandInRenderer::Options{2};
    setup.mp4Path = (dir / "out.mp4").string();
    JobResult result;
    RunOneJob(setup, result);
    const std::string frame0 = (dir / "tmp" / "Mq0.bmp").string();
    const std::string frame1 = (dir / "tmp" / "Mq1.bmp").string();
    const std::vector<std::string> expected = {
        "SetSwfFile " + setup.swfPath, "SetImageWidth 540", "SetImageHeight 540",
        "SetRenderOption 0", "BeginConversion", "GetFrameCount",
        "SetFrameIndex 0", "RenderFrame", "SaveImageToFile " + frame0, "GetFrameCount",
        "GetFrameCount",
        "SetFrameIndex 1", "RenderFrame", "SaveImageToFile " + frame1, "GetFrameCount",
        "GetFrameCount",
        "EndConversion"};
    EXPECT_EQ(result.log.calls, expected);
    EXPECT_TRUE(result.target.errors.empty());
}

TEST(GifThread, ThreadLifecycle)
{
    fs::path dir = FreshFolder("lifecycle");
    UseTempFolder(dir / "tmp");
    RecordingTarget target;
    {
        CGifThread worker([] { return std::make_unique<StandInRenderer>(StandInRenderer::Options{2}); });
        worker.m_hNotifyWnd = &target;
        worker.Stop(); // not started: nothing to do
        EXPECT_FALSE(worker.PostThreadMessage(WM_EXPORT_START)) << "no thread, no queue";
        ASSERT_TRUE(worker.Start());
        EXPECT_FALSE(worker.Start()) << "one thread per worker";
        worker.SetMp4Path((dir / "first.mp4").c_str());
        worker.PostThreadMessage(WM_EXPORT_START, 0, 25);
        worker.PostThreadMessage(WM_USER + 1); // other messages are dropped
        worker.PostThreadMessage(WM_EXPORT_START, 0, 25);
        // Stop returns only after the queued jobs before WM_QUIT have ended.
        worker.Stop();
        EXPECT_EQ(target.Count(WM_EXPORT_DONE), 2);
        EXPECT_EQ(target.Count(WM_EXPORT_PROGRESS), 4);
        EXPECT_EQ(target.Count(WM_RENDERER_MISSING), 0);
        // The worker can be started again.
        ASSERT_TRUE(worker.Start());
        worker.PostThreadMessage(WM_EXPORT_START, 0, 25);
        ASSERT_TRUE(target.WaitForDone(3));
    } // the destructor stops the thread
    EXPECT_TRUE(target.errors.empty());
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());

    // A missing renderer is reported once per thread start, not per job.
    RecordingTarget missing;
    CGifThread worker;
    worker.m_hNotifyWnd = &missing;
    worker.SetMp4Path((dir / "never.mp4").c_str());
    worker.Start();
    worker.PostThreadMessage(WM_EXPORT_START, 0, 25);
    worker.PostThreadMessage(WM_EXPORT_START, 0, 25);
    worker.Stop();
    EXPECT_EQ(missing.Count(WM_RENDERER_MISSING), 1);
    EXPECT_EQ(missing.Count(WM_EXPORT_DONE), 2);
    EXPECT_FALSE(fs::exists(dir / "never.mp4"));
}

TEST(GifThread, Utf8PathsWithChineseFolderNames)
{
    fs::path dir = FreshFolder("utf8");
    fs::path temp = dir / "临时文件";
    UseTempFolder(temp);
    fs::create_directories(dir / "视频输出");
    fs::create_directories(dir / "音乐");
    fs::path mp3 = dir / "音乐" / "歌曲.mp3";
    auto made = RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=660:duration=1",
                         "-c:a", "libmp3lame", "-b:a", "96k", mp3.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    JobSetup setup;
    setup.renderer = StandInRenderer::Options{13};
    setup.mp4Path = (dir / "视频输出" / "主图视频.mp4").string();
    setup.mp3Path = mp3.string();
    setup.swfPath = (dir / "预览" / "影片.swf").string();
    JobResult result;
    RunOneJob(setup, result);
    EXPECT_TRUE(result.target.errors.empty()) << result.target.details[0];
    // The renderer saw the paths as given, and frame 12 went to Mq12.bmp in the temporary folder.
    EXPECT_EQ(result.log.calls.at(0), "SetSwfFile " + setup.swfPath);
    ASSERT_EQ(result.log.savedPaths.size(), 13u);
    EXPECT_EQ(result.log.savedPaths[0], temp.string() + "/Mq0.bmp");
    EXPECT_EQ(result.log.savedPaths[12], temp.string() + "/Mq12.bmp");
    EXPECT_LE(result.log.mostEarlierBitmaps, kMostBitmapsOnTheirWay);
    EXPECT_TRUE(FrameBitmapsIn(temp).empty());

    auto probe = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,nb_frames",
                          "-of", "csv=p=0", setup.mp4Path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto rows = ParseCsv(probe.out);
    ASSERT_EQ(rows.size(), 2u) << probe.out;
    EXPECT_EQ(rows[0][0], "video");
    EXPECT_EQ(rows[0][1], "13");
    EXPECT_EQ(rows[1][0], "audio");
}

TEST(GifThread, DiskFullEndsTheJobCleanly)
{
    // /dev/full takes the file but refuses every byte: the samples of the rendered frames cannot
    // be written while the next frames are still being rendered.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    fs::path dir = FreshFolder("full");
    UseTempFolder(dir / "tmp");
    JobSetup setup;
    setup.renderer = StandInRenderer::Options{200};
    setup.mp4Path = "/dev/full";
    JobResult result;
    RunOneJob(setup, result);
    const auto &messages = result.target.messages;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().message, WM_EXPORT_DONE);
    EXPECT_EQ(result.target.Count(WM_EXPORT_DONE), 1);
    // Progress, if any, runs from frame 0 without a gap and stops short of the whole movie.
    long progress = 0;
    for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
        EXPECT_EQ(messages[i].message, WM_EXPORT_PROGRESS);
        EXPECT_EQ(messages[i].wParam, std::uintptr_t(progress++));
    }
    EXPECT_LT(progress, 200);
    ASSERT_EQ(result.target.errors.size(), 1u);
    EXPECT_EQ(result.target.errors[0], ExportError::OutputWriteFailed) << result.target.details[0];
    EXPECT_EQ(result.target.errorsBeforeDone[0], 0);
    EXPECT_TRUE(fs::exists("/dev/full")) << "only regular files are removed";
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
    EXPECT_LE(result.log.mostEarlierBitmaps, kMostBitmapsOnTheirWay);
    ASSERT_FALSE(result.log.calls.empty());
    EXPECT_EQ(result.log.calls.back(), "EndConversion");
}
