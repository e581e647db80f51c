// The export worker's jobs: message sequences, failures that end a job cleanly, frame bitmaps in
// the temporary folder, the thread's lifecycle and UTF-8 paths.
#include "export/ExportJob.h"
#include "export/FailureInjection.h"
#include "export/VideoCheck.h"
#include "platform/tempdir/RunTempFolder.h"
#include "support/FileSizeLimit.h"
#include "support/ToolRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;
using Kind = Notification::Kind;

namespace {

// Frame bitmaps wait in the temporary folder while earlier frames are converted and encoded;
// they must not pile up (a long movie would fill the disk), only a few frames' worth.
constexpr std::size_t kMostBitmapsOnTheirWay = 24;

struct JobCase {
    const char *name;
    StandInRenderer::Options renderer;
    bool rendererMissing = false;
    bool outputInMissingFolder = false;
    const char *mp3 = nullptr; // an MP3 that cannot be read: "layer2", "missing" or "id3"
    long progressMessages = 0;
    std::optional<ExportError> error;
    bool mp4Kept = true;
    long videoFrames = 0;
};

std::vector<JobCase> JobCases()
{
    using O = StandInRenderer::Options;
    using P = quillo::swfplayer::FrameRendererProblem;
    return {
        {"three frames", O{3}, false, false, nullptr, 3, std::nullopt, true, 3},
        {"sixty frames", O{60}, false, false, nullptr, 60, std::nullopt, true, 60},
        {"no frames: no video", O{0}, false, false, nullptr, 0, ExportError::MovieEmpty, false},
        {"renderer missing", O{3}, true, false, nullptr, 0, ExportError::RendererMissing, false},
        {"movie cannot be set up", O{3, true}, false, false, nullptr, 0, ExportError::RendererFailed,
         false},
        {"movie cannot be opened", O{.frameCount = 3, .beginFails = true, .beginProblem = P::MovieUnreadable},
         false, false, nullptr, 0, ExportError::MovieUnreadable, false},
        {"movie cut short", O{.frameCount = 3, .beginFails = true, .beginProblem = P::MovieIncomplete},
         false, false, nullptr, 0, ExportError::MovieIncomplete, false},
        {"frame 2 cannot be rendered", O{5, false, 2}, false, false, nullptr, 2,
         ExportError::RendererFailed, false},
        {"frame 1's bitmap is no image", O{5, false, -1, 1}, false, false, nullptr, 1,
         ExportError::FrameUnreadable, false},
        {"frame 3's bitmap has the wrong size", O{5, false, -1, -1, -1, 3}, false, false, nullptr,
         3, ExportError::FrameUnreadable, false},
        {"renderer throws at frame 1", O{5, false, -1, -1, 1}, false, false, nullptr, 1,
         ExportError::RendererFailed, false},
        {"no room for frame 2's bitmap", O{.frameCount = 5, .saveFailsAt = 2, .saveErrno = ENOSPC},
         false, false, nullptr, 2, ExportError::DiskFull, false},
        {"frame 2's bitmap past the file-size limit",
         O{.frameCount = 5, .saveFailsAt = 2, .saveErrno = EFBIG}, false, false, nullptr, 2,
         ExportError::FileTooLarge, false},
        {"frame 0's bitmap not allowed", O{.frameCount = 5, .saveFailsAt = 0, .saveErrno = EACCES},
         false, false, nullptr, 0, ExportError::TempFolderFailed, false},
        {"output folder does not exist", O{3}, false, true, nullptr, 0,
         ExportError::OutputNotCreated, false},
        {"MP3 that is no Layer III: video without sound", O{3}, false, false, "layer2", 3,
         ExportError::AudioUnreadable, true, 3},
        {"MP3 missing: video without sound", O{3}, false, false, "missing", 3,
         ExportError::AudioUnreadable, true, 3},
        {"MP3 of an ID3 tag only: video without sound", O{3}, false, false, "id3", 3,
         ExportError::AudioUnreadable, true, 3},
    };
}

// An MP3 file that holds no readable Layer III frame.
void WriteUnreadableMp3(const std::string &kind, const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    if (kind == "layer2") {
        out << std::string("\xFF\xFD\x90\x00", 4) << std::string(400, '\x55');
    } else if (kind == "id3") {
        // An ID3v2.3 tag of 64 bytes (a title frame) and nothing after it.
        const std::string title = std::string("\x03") + "主图视频";
        std::string frame = "TIT2" + std::string{0, 0, 0, char(title.size())} + std::string(2, '\0') + title;
        frame.resize(64, '\0');
        out << "ID3" << std::string{3, 0, 0, 0, 0, 0, 64} << frame;
    }
    // "missing": the stream made an empty file; it is removed below.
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
        if (c.mp3) {
            setup.mp3Path = (dir / "sound.mp3").string();
            WriteUnreadableMp3(c.mp3, setup.mp3Path);
            if (std::string(c.mp3) == "missing")
                fs::remove(setup.mp3Path);
        }
        JobResult result;
        RunOneJob(setup, result);
        const auto &told = result.target.notifications;

        // [renderer missing,] progress (0, N) ... (k-1, N), then one done.
        std::size_t at = 0;
        if (c.rendererMissing) {
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told[0].kind, Kind::RendererMissing);
            at = 1;
        }
        ASSERT_EQ(told.size(), at + std::size_t(c.progressMessages) + 1);
        for (long i = 0; i < c.progressMessages; ++i, ++at) {
            EXPECT_EQ(told[at].kind, Kind::Progress);
            EXPECT_EQ(told[at].frame, i);
            EXPECT_EQ(told[at].frameCount, c.renderer.frameCount);
        }
        EXPECT_EQ(told.back().kind, Kind::Done);

        // What went wrong is told with the job's end.
        const bool audioNotice = c.error == ExportError::AudioUnreadable;
        if (c.error) {
            ASSERT_EQ(result.target.errors.size(), 1u);
            EXPECT_EQ(result.target.errors[0], *c.error) << result.target.details[0];
            EXPECT_STRNE(ExportErrorText(*c.error), "");
        } else {
            EXPECT_TRUE(result.target.errors.empty()) << result.target.details[0];
        }
        EXPECT_EQ(result.outcome.succeeded, c.mp4Kept);
        EXPECT_EQ(result.outcome.error, c.error && !audioNotice ? *c.error : ExportError::None);
        EXPECT_EQ(result.outcome.detail.empty(), !c.error || audioNotice) << result.outcome.detail;
        EXPECT_EQ(result.outcome.audioLeftOut, audioNotice);

        // A failed job leaves no MP4 that looks finished; a finished one is readable, and an MP3
        // that cannot be read leaves out the sound track rather than adding an empty one.
        EXPECT_EQ(fs::exists(setup.mp4Path), c.mp4Kept);
        if (c.mp4Kept) {
            EXPECT_EQ(Packets(setup.mp4Path), c.videoFrames);
            EXPECT_EQ(Packets(setup.mp4Path, "a"), -1) << "no audio track";
            auto check = RunTool({"ffmpeg", "-v", "error", "-i", setup.mp4Path, "-f", "null", "-"});
            EXPECT_EQ(check.out + check.err, "");
        }
        EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
        for (const auto &entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string().rfind(".quillo-", 0), 0u)
                << "temporary file left: " << entry.path();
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
        EXPECT_FALSE(c.renderer.frameCount == 0 && fs::exists(setup.mp4Path)) << "no video of no frames";
        EXPECT_EQ(result.log.destroyed, !c.rendererMissing) << "released when the worker ends";
    }
}

TEST(GifThread, FailuresOnTheConversionAndEncodeThreadsAreToldAsWhatTheyAre)
{
    // Memory that runs out, or another exception, while a frame is converted, or encoded,
    // written and its progress told; and a decoder configuration that the MP4 library refuses.
    // The job ends with that reason; the frames before are in, nothing is left behind.
    constexpr std::size_t kI420Bytes = std::size_t(FramePipeline::kFrameSize) * FramePipeline::kFrameSize * 3 / 2;
    const struct {
        const char *name;
        std::size_t allocationFails; // of this many bytes, once
        long progressThrowsAt;
        std::exception_ptr progressThrows;
        bool decoderConfigRefused;
        ExportError error;
        const char *detail;
        long progressMessages;
    } cases[] = {
        {"no memory for frame 0 in I420", kI420Bytes, -1, nullptr, false, ExportError::OutOfMemory,
         "frame 0 bitmap: out of memory", 0},
        {"no memory to tell frame 2's progress", 0, 2, std::make_exception_ptr(std::bad_alloc()), false,
         ExportError::OutOfMemory, "frame 2: out of memory", 2},
        {"telling frame 1's progress fails", 0, 1, std::make_exception_ptr(std::runtime_error("the window is gone")),
         false, ExportError::OutputWriteFailed, "frame 1: the window is gone", 1},
        {"decoder configuration refused", 0, -1, nullptr, true, ExportError::OutputWriteFailed, "decoder configuration",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = FreshFolder("thrown");
        UseTempFolder(dir / "tmp");
        JobSetup setup;
        setup.renderer = StandInRenderer::Options{5};
        setup.mp4Path = (dir / "out.mp4").string();
        JobResult result;
        result.target.progressThrowsAt = c.progressThrowsAt;
        result.target.progressThrows = c.progressThrows;
        {
            std::optional<FailingAllocation> allocation;
            if (c.allocationFails)
                allocation.emplace(c.allocationFails);
            std::optional<RefusedDecoderConfig> refused;
            if (c.decoderConfigRefused)
                refused.emplace();
            RunOneJob(setup, result);
            EXPECT_TRUE(!allocation || allocation->Happened());
        }
        EXPECT_EQ(result.outcome.error, c.error) << result.outcome.detail;
        EXPECT_STRNE(ExportErrorText(c.error), "");
        EXPECT_THAT(result.outcome.detail, ::testing::HasSubstr(c.detail));
        EXPECT_EQ(result.target.errors, std::vector<ExportError>{c.error});
        EXPECT_EQ(result.target.Count(Kind::Progress), c.progressMessages);
        EXPECT_EQ(result.target.Count(Kind::Done), 1);
        EXPECT_FALSE(result.outcome.succeeded);
        EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"tmp"}) << "no video, no hidden file";
        EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
        ASSERT_FALSE(result.log.calls.empty());
        EXPECT_EQ(result.log.calls.back(), "EndConversion");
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
    // The bitmaps go to the job's own folder inside the run's temporary folder.
    ASSERT_EQ(result.log.savedPaths.size(), 2u);
    const std::string frame0 = result.log.savedPaths[0];
    const std::string frame1 = result.log.savedPaths[1];
    const fs::path jobFolder = fs::path(frame0).parent_path();
    EXPECT_EQ(jobFolder.parent_path().string() + "/", quillo::RunTempFolder());
    EXPECT_EQ(jobFolder.parent_path().parent_path(), dir / "tmp");
    EXPECT_EQ(fs::path(frame0).filename(), "Mq0.bmp");
    EXPECT_EQ(frame1, (jobFolder / "Mq1.bmp").string());
    EXPECT_FALSE(fs::exists(jobFolder)) << "removed with the job";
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
        worker.PostThreadMessage(WM_EXPORT_START);
        worker.PostThreadMessage(WM_USER + 1); // other messages are dropped
        worker.PostThreadMessage(WM_EXPORT_START);
        // Stop returns only after the queued jobs before WM_QUIT have ended.
        worker.Stop();
        EXPECT_EQ(target.Count(Kind::Done), 2);
        EXPECT_EQ(target.Count(Kind::Progress), 4);
        EXPECT_EQ(target.Count(Kind::RendererMissing), 0);
        // The worker can be started again.
        ASSERT_TRUE(worker.Start());
        worker.PostThreadMessage(WM_EXPORT_START);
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
    worker.PostThreadMessage(WM_EXPORT_START);
    worker.PostThreadMessage(WM_EXPORT_START);
    worker.Stop();
    EXPECT_EQ(missing.Count(Kind::RendererMissing), 1);
    EXPECT_EQ(missing.Count(Kind::Done), 2);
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
    const fs::path jobFolder = fs::path(result.log.savedPaths[0]).parent_path();
    EXPECT_EQ(jobFolder.parent_path().parent_path(), temp);
    EXPECT_EQ(result.log.savedPaths[0], (jobFolder / "Mq0.bmp").string());
    EXPECT_EQ(result.log.savedPaths[12], (jobFolder / "Mq12.bmp").string());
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

namespace {

// Each decoded frame of the MP4 against the stand-in's pictures firstPicture, firstPicture + 1 ...
void ExpectStandInPictures(const std::string &mp4, int firstPicture, long frames)
{
    const std::size_t frameBytes = std::size_t(540) * 540 * 3;
    const std::string decoded = DecodeFrames(mp4, "bgr24");
    ASSERT_EQ(decoded.size(), std::size_t(frames) * frameBytes);
    for (long i = 0; i < frames; ++i) {
        // The stand-in's rows are bottom-up; the decoder's top-down.
        auto expected = StandInPicture(firstPicture + int(i), 540, 540);
        std::vector<uint8_t> topDown(frameBytes);
        for (int y = 0; y < 540; ++y)
            std::memcpy(&topDown[std::size_t(y) * 540 * 3], &expected[std::size_t(539 - y) * 540 * 3], 540 * 3);
        const auto *frame = reinterpret_cast<const uint8_t *>(decoded.data()) + std::size_t(i) * frameBytes;
        EXPECT_GE(Psnr(topDown.data(), frame, frameBytes), 30.0) << "frame " << i;
    }
}

constexpr long kJobFrames = 20;
const int kFirstPictures[2] = {0, 120};

} // namespace

TEST(GifThread, TwoJobsAtOnceEachKeepTheirOwnFrames)
{
    // Two workers in one process export two different movies at the same time, with the same
    // temporary folder: every decoded frame of each video is that movie's own picture.
    fs::path dir = FreshFolder("twojobs");
    UseTempFolder(dir / "tmp");
    JobSetup setups[2];
    JobResult results[2];
    for (int j = 0; j < 2; ++j) {
        setups[j].renderer = StandInRenderer::Options{.frameCount = kJobFrames, .firstPicture = kFirstPictures[j]};
        setups[j].mp4Path = (dir / ("job" + std::to_string(j) + ".mp4")).string();
    }
    std::thread other([&] { RunOneJob(setups[1], results[1]); });
    RunOneJob(setups[0], results[0]);
    other.join();
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE("job " + std::to_string(j));
        ASSERT_TRUE(results[j].outcome.succeeded) << results[j].outcome.detail;
        ExpectStandInPictures(setups[j].mp4Path, kFirstPictures[j], kJobFrames);
    }
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
}

// One job of the test below, run in a process of its own; skipped unless that test starts it.
// One job of the tests below, run in a process of their own; skipped unless one of them starts it.
TEST(GifThread, OneJobOfAnotherProcess)
{
    const char *job = std::getenv("QUILLO_EXPORT_CHILD_JOB");
    if (!job)
        GTEST_SKIP() << "started by TwoProcessesSharingTheTemporaryFolder and FaultsEndTheJobCleanly";
    const int j = std::atoi(job);
    const char *frames = std::getenv("QUILLO_EXPORT_CHILD_FRAMES");
    const char *codec = std::getenv("QUILLO_EXPORT_CHILD_CODEC");
    JobSetup setup;
    setup.renderer = StandInRenderer::Options{.frameCount = frames ? std::atol(frames) : kJobFrames,
                                              .firstPicture = kFirstPictures[j]};
    setup.mp4Path = std::getenv("QUILLO_EXPORT_CHILD_MP4");
    if (codec)
        setup.codec = kBothCodecs[std::atoi(codec)];
    JobResult result;
    RunOneJob(setup, result);
    EXPECT_TRUE(result.outcome.succeeded) << result.outcome.detail;
}

namespace {

// Starts this test program on OneJobOfAnotherProcess with $TMPDIR `tmp` and the job's settings
// in `settings` (QUILLO_EXPORT_CHILD_... = value); its process id, or -1.
pid_t StartJobProcess(const fs::path &tmp, const std::vector<std::string> &settings)
{
    std::vector<std::string> env = settings;
    env.push_back("TMPDIR=" + tmp.string());
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=GifThread.OneJobOfAnotherProcess";
    char *argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

} // namespace

TEST(GifThread, TwoProcessesSharingTheTemporaryFolderKeepTheirOwnFrames)
{
    // Two runs of the program (or two users) with the same $TMPDIR export at the same time.
    fs::path dir = FreshFolder("twoprocesses");
    fs::create_directories(dir / "tmp");
    pid_t pids[2] = {0, 0};
    std::string mp4[2];
    for (int j = 0; j < 2; ++j) {
        mp4[j] = (dir / ("process" + std::to_string(j) + ".mp4")).string();
        pids[j] = StartJobProcess(
            dir / "tmp", {"QUILLO_EXPORT_CHILD_JOB=" + std::to_string(j), "QUILLO_EXPORT_CHILD_MP4=" + mp4[j]});
        ASSERT_GT(pids[j], 0);
    }
    for (int j = 0; j < 2; ++j) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[j], &status, 0), pids[j]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << j;
    }
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE("process " + std::to_string(j));
        ExpectStandInPictures(mp4[j], kFirstPictures[j], kJobFrames);
    }
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "each run removes its folder";
}

namespace {

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(GifThread, AVideoThereBeforeIsReplacedOnlyByAFinishedOne)
{
    // The user agreed to overwrite an older video. A job that fails or stops part-way (its
    // frames already on their way into the file) leaves that video byte for byte; a finished
    // job replaces it, also through a link, with its permissions. No temporary file stays.
    using O = StandInRenderer::Options;
    using P = quillo::swfplayer::FrameRendererProblem;
    struct Case {
        const char *name;
        O renderer;
        bool replaced;
        bool throughLink = false;
    } cases[] = {
        {"finished", O{4}, true},
        {"finished, the chosen name a link", O{4}, true, true},
        {"damaged movie", O{.frameCount = 4, .beginFails = true, .beginProblem = P::MovieIncomplete}, false},
        {"empty movie", O{0}, false},
        {"stopped part-way by the renderer", O{.frameCount = 30, .throwsAt = 20}, false},
        {"a frame cannot be rendered part-way", O{.frameCount = 30, .renderFailsAt = 25}, false},
        {"stopped part-way, the chosen name a link", O{.frameCount = 30, .throwsAt = 20}, false, true},
    };
    const std::string older = "an older video \x01\x02 " + std::string(5000, 'v');
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = FreshFolder("replace" + std::to_string(index++));
        UseTempFolder(dir / "tmp");
        const fs::path videos = dir / "videos";
        fs::create_directories(videos);
        const fs::path video = videos / "主图视频.mp4";
        std::ofstream(video, std::ios::binary) << older;
        fs::permissions(video, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const fs::path chosen = c.throughLink ? dir / "link.mp4" : video;
        if (c.throughLink)
            fs::create_symlink(video, chosen);

        JobSetup setup;
        setup.renderer = c.renderer;
        setup.mp4Path = chosen.string();
        JobResult result;
        RunOneJob(setup, result);

        EXPECT_EQ(result.outcome.succeeded, c.replaced) << result.outcome.detail;
        EXPECT_EQ(NamesIn(videos), std::vector<std::string>{"主图视频.mp4"}) << "no temporary file";
        if (c.throughLink) {
            EXPECT_TRUE(fs::is_symlink(chosen)) << "the link stays a link";
            EXPECT_EQ(fs::read_symlink(chosen), video);
        }
        const std::string now = ReadBytes(video);
        if (c.replaced) {
            EXPECT_NE(now, older);
            EXPECT_EQ(Packets(video.string()), c.renderer.frameCount);
        } else {
            EXPECT_EQ(now, older);
        }
        EXPECT_EQ(fs::status(video).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
}

namespace {

enum class Fault {
    NoRoomOnTheDevice,   // the chosen path is /dev/full: no byte of the video can be written
    SizeLimitOnSamples,  // the process's file-size limit stops the samples (EFBIG)
    NoRoomForTheIndex,   // the disk fills up while the samples move behind the index (ENOSPC)
    SizeLimitOnTheIndex, // the file-size limit is crossed while the samples move (EFBIG)
    Killed,              // the program is killed (SIGKILL) while it exports
};

// Waits up to 60 s for a file whose name starts with ".quillo-" in `dir`; its path, or empty.
fs::path HiddenVideoIn(const fs::path &dir)
{
    for (int i = 0; i < 6000; ++i) {
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind(".quillo-", 0) == 0)
                return entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Kills a job running in a process of its own, part-way, after its video has begun.
void ExportAndKill(const fs::path &tmp, const fs::path &video, VideoCodec codec)
{
    const fs::path videos = video.parent_path();
    const pid_t pid =
        StartJobProcess(tmp, {"QUILLO_EXPORT_CHILD_JOB=0", "QUILLO_EXPORT_CHILD_MP4=" + video.string(),
                              "QUILLO_EXPORT_CHILD_FRAMES=5000",
                              "QUILLO_EXPORT_CHILD_CODEC=" + std::to_string(codec == VideoCodec::H264 ? 1 : 0)});
    ASSERT_GT(pid, 0);
    const fs::path hidden = HiddenVideoIn(videos);
    ASSERT_FALSE(hidden.empty()) << "the export began";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // some frames into it
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed during the export";
    EXPECT_TRUE(fs::exists(hidden)) << "a killed run cleans up nothing";
}

} // namespace

TEST(GifThread, FaultsEndTheJobCleanlyWithEitherCodec)
{
    // Whatever the codec: the job ends with its reason, tells its end once and no frame's
    // progress past the fault; the video the user agreed to overwrite stays byte for byte, and no
    // part of the new one is left, after a kill once the program starts again.
    const struct {
        const char *name;
        Fault fault;
        StandInRenderer::Options renderer;
        // A file-size limit is told as what it is, not as a full disk: there is room on the disk.
        ExportError told;
    } cases[] = {
        {"no room on the device", Fault::NoRoomOnTheDevice, {.frameCount = 200}, ExportError::DiskFull},
        {"file-size limit reached by the samples", Fault::SizeLimitOnSamples, {.frameCount = 60, .grain = 24},
         ExportError::FileTooLarge},
        {"no room to put the index in front", Fault::NoRoomForTheIndex, {.frameCount = 30}, ExportError::DiskFull},
        {"file-size limit reached putting the index in front", Fault::SizeLimitOnTheIndex, {.frameCount = 30},
         ExportError::FileTooLarge},
        {"killed part-way", Fault::Killed, {}, ExportError::None},
    };
    const std::string older = "an older video " + std::string(3000, 'v');
    int index = 0;
    for (const VideoCodec codec : kBothCodecs) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(CodecName(codec)) + ", " + c.name);
            const fs::path dir = FreshFolder("fault" + std::to_string(index++));
            UseTempFolder(dir / "tmp");
            const fs::path videos = dir / "videos";
            fs::create_directories(videos);
            const fs::path video = videos / "主图视频.mp4";
            std::ofstream(video, std::ios::binary) << older;

            if (c.fault == Fault::Killed) {
                ExportAndKill(dir / "tmp", video, codec);
                // The next start with the killed run's temporary folder (a test process puts
                // its own inside the one it is given).
                for (const auto &entry : fs::directory_iterator(dir / "tmp"))
                    if (fs::is_directory(entry.path() / "tmp"))
                        UseTempFolder(entry.path() / "tmp");
                quillo::SweepStaleRunFolders();
            } else {
                JobSetup setup;
                setup.renderer = c.renderer;
                setup.codec = codec;
                setup.mp4Path = c.fault == Fault::NoRoomOnTheDevice ? "/dev/full" : video.string();
                JobResult result;
                {
                    // A frame bitmap (875 kB) fits under the limit; the noisy movie's video does not.
                    std::optional<FileSizeLimit> limit;
                    if (c.fault == Fault::SizeLimitOnSamples)
                        limit.emplace(1500 * 1000);
                    std::optional<FailingPositionedWrites> failing;
                    if (c.fault == Fault::NoRoomForTheIndex || c.fault == Fault::SizeLimitOnTheIndex)
                        failing.emplace(c.fault == Fault::NoRoomForTheIndex ? ENOSPC : EFBIG);
                    RunOneJob(setup, result);
                    if (failing) {
                        EXPECT_GT(failing->Failed(), 0) << "the samples were to move";
                    }
                }
                const auto &told = result.target.notifications;
                ASSERT_FALSE(told.empty());
                EXPECT_EQ(told.back().kind, Kind::Done);
                EXPECT_EQ(result.target.Count(Kind::Done), 1);
                long progress = 0;
                for (std::size_t i = 0; i + 1 < told.size(); ++i) {
                    EXPECT_EQ(told[i].kind, Kind::Progress);
                    EXPECT_EQ(told[i].frame, progress++);
                }
                if (c.fault == Fault::NoRoomOnTheDevice || c.fault == Fault::SizeLimitOnSamples) {
                    EXPECT_LT(progress, c.renderer.frameCount) << "the job stopped at the fault";
                }
                EXPECT_EQ(result.target.errors, std::vector<ExportError>{c.told})
                    << (result.target.details.empty() ? "" : result.target.details[0]);
                if (!result.target.details.empty() && c.fault != Fault::NoRoomOnTheDevice) {
                    EXPECT_NE(result.target.details[0].find(video.string()), std::string::npos)
                        << "the message names the video";
                }
                EXPECT_STRNE(ExportErrorText(c.told), "");
                EXPECT_FALSE(result.outcome.succeeded);
                EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
                ASSERT_FALSE(result.log.calls.empty());
                EXPECT_EQ(result.log.calls.back(), "EndConversion");
                EXPECT_TRUE(fs::exists("/dev/full")) << "only regular files are removed";
            }
            EXPECT_EQ(NamesIn(videos), std::vector<std::string>{"主图视频.mp4"}) << "no part of the new video";
            EXPECT_EQ(ReadBytes(video), older) << "the older video as it was";
        }
    }
}
