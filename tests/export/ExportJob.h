#pragma once
// Test helpers for the export worker: a recording notify target and one-job runs.

#include "export/GifThread.h"
#include "export/StandInRenderer.h"
#include "platform/tempdir/RunTempFolder.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillo::testing {

// One thing the worker told, in the order told.
struct Notification {
    enum class Kind { Progress, Done, RendererMissing };
    Kind kind;
    long frame = 0;                  // Progress
    long frameCount = 0;             // Progress
    exporter::ExportOutcome outcome; // Done
};

class RecordingTarget : public exporter::IExportNotify {
public:
    using Kind = Notification::Kind;

    void OnProgress(long frame, long frameCount) override
    {
        if (frame == progressThrowsAt)
            std::rethrow_exception(progressThrows);
        Record({Kind::Progress, frame, frameCount, {}});
    }
    void OnDone(const exporter::ExportOutcome &outcome) override
    {
        std::lock_guard lock(m_mutex);
        // The job's reasons: the failure, then a sound left out.
        if (outcome.error != exporter::ExportError::None) {
            errors.push_back(outcome.error);
            details.push_back(outcome.detail);
        }
        if (outcome.audioLeftOut) {
            errors.push_back(exporter::ExportError::AudioUnreadable);
            details.push_back(outcome.audioDetail);
        }
        notifications.push_back({Kind::Done, 0, 0, outcome});
        m_signal.notify_all();
    }
    void OnRendererMissing() override { Record({Kind::RendererMissing, 0, 0, {}}); }

    // Waits (with a generous guard against a hung worker) until `n` jobs have ended.
    bool WaitForDone(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_signal.wait_for(lock, std::chrono::minutes(5), [&] { return Count(Kind::Done) >= n; });
    }
    int Count(Kind kind) const
    {
        int n = 0;
        for (const Notification &told : notifications)
            n += told.kind == kind;
        return n;
    }
    // The outcome of the last job that ended.
    exporter::ExportOutcome LastOutcome() const
    {
        for (auto told = notifications.rbegin(); told != notifications.rend(); ++told)
            if (told->kind == Kind::Done)
                return told->outcome;
        return {};
    }

    // Telling the progress of frame `progressThrowsAt` throws `progressThrows` (as handing the
    // notification on does when memory runs out).
    long progressThrowsAt = -1;
    std::exception_ptr progressThrows;

    std::vector<Notification> notifications;
    std::vector<exporter::ExportError> errors; // the reasons of every job that ended
    std::vector<std::string> details;

private:
    void Record(const Notification &told)
    {
        std::lock_guard lock(m_mutex);
        notifications.push_back(told);
        m_signal.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_signal;
};

#ifdef QUILLO_TEST_TMP
// A fresh folder for one test in the test process's own folder.
inline std::filesystem::path FreshFolder(const std::string &name)
{
    std::filesystem::path dir = ScratchFolder("export") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
#endif

// Every entry of a folder by name, sorted; links not followed.
inline std::vector<std::string> NamesIn(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the run's temporary folder anew inside `dir` ($TMPDIR), as a run started with that
// TMPDIR would have it.
inline void UseTempFolder(const std::filesystem::path &dir)
{
    std::filesystem::create_directories(dir);
    RemoveRunTempFolder();
    setenv("TMPDIR", dir.c_str(), 1);
}

// Frame bitmaps (and the jobs' own folders) anywhere under `dir`.
inline std::vector<std::string> FrameBitmapsIn(const std::filesystem::path &dir)
{
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Mq", 0) == 0 || name.rfind("export-", 0) == 0)
            found.push_back(entry.path().string());
    }
    return found;
}

struct JobSetup {
    StandInRenderer::Options renderer;
    bool rendererMissing = false;
    std::string mp4Path;
    std::string mp3Path; // empty: no sound
    std::string swfPath = "/nowhere/movie.swf";
    std::optional<exporter::VideoCodec> codec; // none: the worker is told nothing
};

struct JobResult {
    RecordingTarget target;
    StandInRenderer::Log log;
    exporter::ExportTimings timings;
    exporter::ExportOutcome outcome;
};

// Starts a worker, posts one job as the main frame does, waits for its end and stops the worker.
inline void RunOneJob(const JobSetup &setup, JobResult &result)
{
    StandInRenderer::Log *log = &result.log;
    exporter::CGifThread worker([&setup, log]() -> std::unique_ptr<swfplayer::IFrameRenderer> {
        if (setup.rendererMissing)
            return nullptr;
        auto renderer = std::make_unique<StandInRenderer>(setup.renderer);
        renderer->log = log;
        return renderer;
    });
    worker.m_hNotifyWnd = &result.target;
    worker.Start();
    worker.SetMp4Path(setup.mp4Path.c_str());
    worker.m_szSwfPath = setup.swfPath;
    if (setup.codec)
        worker.SetVideoCodec(*setup.codec);
    if (!setup.mp3Path.empty()) {
        worker.SetMp3Path(setup.mp3Path.c_str());
        worker.m_bHasAudio = 1;
    }
    worker.PostThreadMessage(exporter::WM_EXPORT_START);
    result.target.WaitForDone(1);
    worker.Stop();
    result.timings = worker.LastTimings();
    result.outcome = result.target.LastOutcome();
}

// Both codecs, for tests that hold for each.
inline constexpr exporter::VideoCodec kBothCodecs[] = {exporter::VideoCodec::Mpeg4Part2, exporter::VideoCodec::H264};

inline const char *CodecName(exporter::VideoCodec codec)
{
    return codec == exporter::VideoCodec::H264 ? "H.264" : "MPEG-4 Part 2";
}

} // namespace quillo::testing
