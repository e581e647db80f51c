/*
 * Runs export jobs on a worker thread. Start launches the thread, and Run builds the renderer
 * there and then serves the message loop until quit, calling OnExportStart from it. A job goes
 * BeginJob, RunJob (temporary folder, encoder and MP4 file, renderer setup, frame pipeline, edit
 * list, sound), EndConversion, FinishOutput and EndJob, and then the notify target gets the
 * outcome. The encoder callbacks write samples into the open MP4 file while counting samples and
 * tracking the earliest time one is shown. Reasons go into m_outcome under m_outcomeMutex, and
 * write failures go into atomics where the first errno noted is kept.
 */
#include "export/GifThread.h"

#include "export/JobFolder.h"
#include "export/VideoFormat.h"
#include "export/VideoTrack.h"
#include "export/XvidEncoder.h"
#include "platform/threads/ThreadStart.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

namespace quillo::exporter {
namespace {

// Frames are square: this one size is the width and the height of the encoder, the MP4 track and
// the renderer's images.
constexpr int kFrameSize = FramePipeline::kFrameSize;

// The reason to tell for an error that leaves no room for a file: a full disk or quota, or a
// file past the size the system lets this process write (EFBIG: a file-size limit, not a lack
// of space); `otherwise` for every other error.
ExportError NoRoomReason(int error, ExportError otherwise)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return ExportError::DiskFull;
    case EFBIG: return ExportError::FileTooLarge;
    }
    return otherwise;
}

std::string SystemMessage(int error)
{
    // An errno of 0 (no failure recorded, as in m_nWriteErrno before any noted write failure)
    // gives a fixed text instead of the category's message for 0.
    return error != 0 ? std::error_code(error, std::generic_category()).message() : std::string("unknown error");
}

} // namespace

CGifThread::CGifThread(RendererFactory rendererFactory)
    : m_rendererFactory(std::move(rendererFactory))
{
}

CGifThread::~CGifThread()
{
    // The thread is joined before the file and encoder are closed, so the worker no longer uses
    // them when CloseOutput runs.
    Stop();
    CloseOutput();
}

// ---------------------------------------------------------------- the thread and its messages

bool CGifThread::Start()
{
    // joinable stays true after the thread body returns until Stop joins it, so a second Start
    // without Stop returns false.
    if (m_hThread.joinable())
        return false;
    // Empties the queue before the thread starts, so a new thread does not begin with messages
    // left from an earlier one.
    m_messageLoop.Clear();
    try {
        // If StartThread throws, m_hThread stays unjoinable and Start reports false.
        m_hThread = quillo::threads::StartThread([this] { ThreadProc(this); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

int CGifThread::ThreadProc(CGifThread *self)
{
    return self->Run();
}

void CGifThread::Stop()
{
    if (!m_hThread.joinable())
        return;
    PostThreadMessage(WM_QUIT);
    m_hThread.join();
}

bool CGifThread::PostThreadMessage(unsigned message)
{
    // A message for a thread that is not running is dropped, not kept for a later Start.
    if (!m_hThread.joinable())
        return false;
    m_messageLoop.Post(message);
    return true;
}

void CGifThread::SetMp4Path(const char *path)
{
    // A null path is kept as an empty string.
    m_szMp4Path = path ? path : "";
}

void CGifThread::SetMp3Path(const char *path)
{
    m_szMp3Path = path ? path : "";
}

int CGifThread::Run()
{
    try {
        // The renderer is made on the worker thread. A factory that throws counts the same as one
        // that returns nullptr. The loop still runs without a renderer, so each job then fails
        // with RendererMissing in RunJob and WM_QUIT still ends the thread.
        if (m_rendererFactory)
            m_renderer = m_rendererFactory();
    } catch (const std::exception &) {
        m_renderer.reset();
    }
    if (!m_renderer && m_hNotifyWnd)
        m_hNotifyWnd->OnRendererMissing();
    m_messageLoop.RunUntilQuit([this] { OnExportStart(); });
    // The renderer is destroyed on the same thread that made it, before Run returns.
    m_renderer.reset();
    return 0;
}

void CGifThread::OnExportStart()
{
    ExportMovie();
    ExportOutcome outcome;
    {
        // The outcome is copied under the lock so OnDone runs without holding m_outcomeMutex.
        std::lock_guard lock(m_outcomeMutex);
        outcome = m_outcome;
    }
    if (m_hNotifyWnd)
        m_hNotifyWnd->OnDone(outcome);
}

// ---------------------------------------------------------------- what went wrong

void CGifThread::ReportError(ExportError error, const std::string &detail)
{
    std::lock_guard lock(m_outcomeMutex);
    m_outcome.Note(error, detail);
}

void CGifThread::ReportOutputWriteFailed()
{
    // Uses the first errno noted; with none noted, the reason is OutputWriteFailed with "unknown
    // error".
    const int error = m_nWriteErrno;
    ReportError(NoRoomReason(error, ExportError::OutputWriteFailed), m_szMp4Path + ": " + SystemMessage(error));
}

void CGifThread::ReportRendererProblem(long frame)
{
    // A frame below 0 means the movie as a whole. Frame 7 of "a.swf" gives "a.swf: frame 7".
    const std::string where = frame < 0 ? m_szSwfPath : m_szSwfPath + ": frame " + std::to_string(frame);
    // Needs m_renderer set, which RunJob checked before any path reaches here. None and Other fall
    // through to RendererFailed.
    switch (m_renderer->LastProblem()) {
    case swfplayer::FrameRendererProblem::MovieUnreadable:
        ReportError(ExportError::MovieUnreadable, where);
        return;
    case swfplayer::FrameRendererProblem::MovieIncomplete:
        ReportError(ExportError::MovieIncomplete, where);
        return;
    case swfplayer::FrameRendererProblem::FileNotWritten: {
        const int error = m_renderer->LastErrno();
        // The renderer's own errno picks the reason: ENOSPC gives DiskFull, any other error gives
        // TempFolderFailed.
        ReportError(NoRoomReason(error, ExportError::TempFolderFailed),
                    "frame " + std::to_string(frame) + " bitmap in the temporary folder: " + SystemMessage(error));
        return;
    }
    case swfplayer::FrameRendererProblem::None:
    case swfplayer::FrameRendererProblem::Other:
        break;
    }
    ReportError(ExportError::RendererFailed, where);
}

void CGifThread::ReportException(const std::exception_ptr &exception, ExportError otherwise, const std::string &where)
{
    try {
        // Rethrowing lets catch clauses sort by type. bad_alloc comes first because it also
        // derives from std::exception.
        std::rethrow_exception(exception);
    } catch (const std::bad_alloc &) {
        ReportError(ExportError::OutOfMemory, where + ": out of memory");
    } catch (const std::exception &e) {
        ReportError(otherwise, where + ": " + e.what());
    } catch (...) {
        ReportError(otherwise, where + ": an exception of no known type");
    }
}

ExportTimings CGifThread::LastTimings() const
{
    // Copied under the lock so a reader on another thread gets the whole set EndJob stored, never
    // a half-written one.
    std::lock_guard lock(m_timingsMutex);
    return m_lastTimings;
}

// ---------------------------------------------------------------- the output

bool CGifThread::OpenOutput(int width, int height)
{
    // A previous job's file and encoder are released first, and all per-job write state is reset.
    CloseOutput();
    m_bDecoderConfigSet = false;
    m_bWriteFailed = false;
    m_nWriteErrno = 0;
    m_nVideoSamples = 0;
    m_nFirstShown = 0;
    // The job's codec is fixed here, so the track type added later matches the encoder that was
    // opened even if SetVideoCodec is called during the job.
    m_jobCodec = m_videoCodec;
    // The encoder is opened before the file because an H.264 track needs the encoder's parameter
    // sets. AddAudioTrack runs only when sound is asked for, and returns true for an unreadable
    // MP3, so the job goes on silent.
    return OpenEncoder(width, height) && CreateMp4File(width, height) && (!m_bHasAudio || AddAudioTrack());
}

bool CGifThread::OpenEncoder(int width, int height)
{
    bool opened = false;
    if (m_jobCodec == VideoCodec::H264) {
        // The encoder's threads take the processors that rendering and converting leave free.
        auto encoder = std::make_unique<CX264Encoder>(FramePipeline::EncoderThreads());
        encoder->Attach(width, height, this);
        opened = encoder->Open();
        // The parameter sets are read before the encoder moves into m_pEncoder, for AddVideoTrack
        // to use.
        m_h264ParameterSets = encoder->ParameterSets();
        m_pEncoder = std::move(encoder);
    } else {
        // The Xvid global set-up runs before each MPEG-4 Part 2 encoder is made.
        CXvidEncoder::GlobalInit();
        m_pEncoder = std::make_unique<CXvidEncoder>();
        m_pEncoder->Attach(width, height, this);
        opened = m_pEncoder->Open();
    }
    // On failure m_pEncoder stays set; CloseOutput in FinishOutput closes it.
    if (!opened) {
        ReportError(ExportError::OutputNotCreated, "the video encoder cannot be created");
        return false;
    }
    return true;
}

bool CGifThread::CreateMp4File(int width, int height)
{
    // The video is written beside the chosen file and replaces it only once complete.
    const int fd = m_mp4Output.Create(m_szMp4Path);
    // A negative descriptor skips the library call. Either way, errno right after the failure
    // picks the reason.
    m_hMp4File = fd < 0 ? MP4_INVALID_FILE_HANDLE : MP4CreateFromDescriptor(fd, 0);
    if (m_hMp4File == MP4_INVALID_FILE_HANDLE) {
        const int error = errno;
        ReportError(NoRoomReason(error, ExportError::OutputNotCreated), m_szMp4Path + ": " + SystemMessage(error));
        return false;
    }
    // Sample times and durations below are counted in kFrameDuration units of this scale.
    MP4SetTimeScale(m_hMp4File, kMovieTimeScale);
    m_nVideoTrack = AddVideoTrack(width, height);
    if (m_nVideoTrack == MP4_INVALID_TRACK_ID) {
        ReportError(ExportError::OutputNotCreated, m_szMp4Path + ": no video track");
        return false;
    }
    return true;
}

MP4TrackId CGifThread::AddVideoTrack(int width, int height)
{
    if (m_jobCodec == VideoCodec::H264)
        return AddH264VideoTrack(m_hMp4File, width, height, m_h264ParameterSets);
    return AddMpeg4VideoTrack(m_hMp4File, width, height);
}

bool CGifThread::AddAudioTrack()
{
    // The track takes the MP3's own timing: its sampling frequency as time scale and its frame
    // length in samples as sample duration. An MP3 without one readable frame gets no track at
    // all (an empty track makes players refuse the file); the user is told.
    m_audioTiming = {};
    const std::optional<Mp3Timing> timing = ProbeMp3(m_szMp3Path);
    if (!timing) {
        ReportError(ExportError::AudioUnreadable, m_szMp3Path + ": no MPEG audio Layer III frame can be read");
        // The outcome keeps the reason, but the job continues: m_nAudioTrack stays invalid, so
        // AddSound writes nothing.
        return true;
    }
    m_audioTiming = *timing;
    m_nAudioTrack = AddMp3Track(m_hMp4File, m_audioTiming);
    if (m_nAudioTrack == MP4_INVALID_TRACK_ID) {
        ReportError(ExportError::OutputNotCreated, m_szMp4Path + ": no audio track");
        return false;
    }
    return true;
}

bool CGifThread::CloseOutput()
{
    bool complete = true;
    if (m_hMp4File != MP4_INVALID_FILE_HANDLE) {
        // A failed close means the file is incomplete. Its errno counts only if no earlier write
        // failure was noted.
        complete = MP4Close(m_hMp4File, 0);
        if (!complete)
            NoteWriteFailure(errno);
        m_hMp4File = MP4_INVALID_FILE_HANDLE;
    }
    if (m_pEncoder) {
        m_pEncoder->Close();
        m_pEncoder.reset();
    }
    // The track ids are reset so nothing refers to a file that is already closed.
    m_nVideoTrack = MP4_INVALID_TRACK_ID;
    m_nAudioTrack = MP4_INVALID_TRACK_ID;
    return complete;
}

void CGifThread::NoteWriteFailure(int error)
{
    int none = 0;
    // Only replaces 0, so ENOSPC noted before EIO keeps ENOSPC. The flag is set even when `error`
    // is 0.
    m_nWriteErrno.compare_exchange_strong(none, error);
    m_bWriteFailed = true;
}

bool CGifThread::OnEncodedFrame(const uint8_t *data, int keyFrame, int length)
{
    // Only one configuration is set, from the first key frame that has headers before its first
    // VOP. A key frame without such headers leaves the next one to try.
    if (!m_bDecoderConfigSet && keyFrame) {
        std::size_t headers = HeaderBytesBeforeFirstVop(data, length);
        if (headers > 0) {
            // Without it players cannot open the video: the job fails as when a write fails.
            if (!MP4SetTrackESConfiguration(m_hMp4File, m_nVideoTrack, data, uint32_t(headers))) {
                ReportError(ExportError::OutputWriteFailed,
                            m_szMp4Path + ": the video track's decoder configuration cannot be set");
                // Raised without an errno; the pipeline sees the flag through the reference
                // RenderFrames gives it.
                m_bWriteFailed = true;
                return false;
            }
            m_bDecoderConfigSet = true;
        }
    }
    // MPEG-4 Part 2 pictures are shown in decoding order, so their rendering offset is 0.
    return WriteVideoSample(data, length, keyFrame != 0, 0);
}

bool CGifThread::OnEncodedPicture(const EncodedPicture &picture)
{
    return WriteVideoSample(picture.data, picture.length, picture.keyFrame != 0, picture.renderingOffset);
}

bool CGifThread::WriteVideoSample(const uint8_t *data, int length, bool keyFrame, int renderingOffset)
{
    ExportClock::time_point t0 = ExportClock::now();
    // MP4_INVALID_DURATION lets the library use the track's default sample duration. The offset is
    // in frame periods, scaled to time-scale units.
    bool written = MP4WriteSample(m_hMp4File, m_nVideoTrack, data, uint32_t(length), MP4_INVALID_DURATION,
                                  MP4Duration(renderingOffset) * kFrameDuration, keyFrame);
    if (written) {
        // Samples 0, 1, 2 with offsets 2, 0, 0 are shown at 2, 1 and 2, so m_nFirstShown ends at
        // 1. The first sample sets it directly.
        const long shown = m_nVideoSamples + renderingOffset;
        m_nFirstShown = m_nVideoSamples == 0 ? shown : std::min(m_nFirstShown, shown);
        ++m_nVideoSamples;
    } else {
        NoteWriteFailure(errno);
    }
    m_timings.write += Seconds(t0, ExportClock::now());
    return written;
}

void CGifThread::WriteAudioTrack(const char *mp3Path)
{
    int error = 0;
    // Passes the number of video samples written, for the sound to end with the picture.
    if (!WriteMp3Samples(m_hMp4File, m_nAudioTrack, mp3Path, m_audioTiming, m_nVideoSamples, error))
        NoteWriteFailure(error);
}

// ---------------------------------------------------------------- one job

bool CGifThread::ExportMovie()
{
    const ExportClock::time_point started = ExportClock::now();
    BeginJob();
    bool ok = false;
    bool converting = false;
    try {
        // RunJob sets `converting` before rendering, so a throw during rendering still ends the
        // renderer's conversion below.
        ok = RunJob(converting);
    } catch (...) {
        // The renderer (or an allocation) threw: the job ends like any other failed job.
        ReportException(std::current_exception(), ExportError::RendererFailed, m_szSwfPath);
        ok = false;
    }
    if (converting)
        EndConversion();
    // Runs on every path: the output is closed, then committed or discarded.
    ok = FinishOutput(ok);
    EndJob(ok, started);
    return ok;
}

void CGifThread::BeginJob()
{
    // Only the running job's timings are reset here. Readers on other threads use m_lastTimings,
    // which EndJob replaces under its mutex.
    m_timings = {};
    std::lock_guard lock(m_outcomeMutex);
    m_outcome = {};
}

bool CGifThread::RunJob(bool &converting)
{
    if (!m_renderer) {
        ReportError(ExportError::RendererMissing, m_szSwfPath);
        return false;
    }
    // The folder lives until RunJob returns, so it and every bitmap in it are removed before
    // EndConversion and FinishOutput.
    JobFolder folder;
    if (folder.Path().empty()) {
        ReportError(NoRoomReason(folder.Errno(), ExportError::TempFolderFailed),
                    "temporary folder: " + SystemMessage(folder.Errno()));
        return false;
    }
    if (!OpenOutput(kFrameSize, kFrameSize))
        return false;
    SetUpRenderer();
    converting = true;
    // Short-circuit order: the edit list and the sound come only after every frame is in.
    return RenderFrames(folder.Path()) && FinishVideoTrack() && AddSound();
}

void CGifThread::SetUpRenderer()
{
    m_renderer->SetSwfFile(m_szSwfPath.c_str());
    m_renderer->SetImageWidth(kFrameSize);
    m_renderer->SetImageHeight(kFrameSize);
    m_renderer->SetRenderOption(0);
}

bool CGifThread::RenderFrames(const std::string &jobFolder)
{
    if (!m_renderer->BeginConversion()) {
        ReportRendererProblem(-1);
        return false;
    }
    const long count = m_renderer->GetFrameCount();
    // A count of 0 or below ends the job before the pipeline is built.
    if (count <= 0) {
        // A video without frames is no video (players refuse a 0 x 0 track).
        ReportError(ExportError::MovieEmpty, m_szSwfPath);
        return false;
    }
    FramePipeline pipeline(
        {*m_renderer, *m_pEncoder, m_bWriteFailed, jobFolder, m_timings, [this](long index, long frameCount) {
             if (m_hNotifyWnd)
                 m_hNotifyWnd->OnProgress(index, frameCount);
         }});
    return ReportFramesEnd(pipeline.Run(count));
}

bool CGifThread::ReportFramesEnd(const FramePipeline::Result &result)
{
    // Every end but Complete reports exactly one reason and makes the job fail.
    switch (result.end) {
    case FramePipeline::Result::End::Complete:
        return true;
    case FramePipeline::Result::End::FrameUnreadable:
        ReportError(ExportError::FrameUnreadable, result.frameError);
        break;
    case FramePipeline::Result::End::RenderFailed:
        ReportRendererProblem(result.failedFrame);
        break;
    case FramePipeline::Result::End::WriteFailed:
        ReportOutputWriteFailed();
        break;
    case FramePipeline::Result::End::ConvertThrew:
        ReportException(result.exception, ExportError::FrameUnreadable,
                        "frame " + std::to_string(result.failedFrame) + " bitmap");
        break;
    case FramePipeline::Result::End::EncodeThrew:
        ReportException(result.exception, ExportError::OutputWriteFailed,
                        m_szMp4Path + ": frame " + std::to_string(result.failedFrame));
        break;
    }
    return false;
}

bool CGifThread::FinishVideoTrack()
{
    // An earliest shown time of 0 needs no edit; this always holds for MPEG-4 Part 2, whose
    // offsets are 0. With m_nFirstShown 1 and 100 samples, the edit starts at media time 1 frame
    // period and lasts 100.
    if (m_nFirstShown == 0)
        return true;
    // The pictures are shown from their first one on, for as long as the movie lasts.
    const MP4EditId edit =
        MP4AddTrackEdit(m_hMp4File, m_nVideoTrack, MP4_INVALID_EDIT_ID, MP4Timestamp(m_nFirstShown) * kFrameDuration,
                        MP4Duration(m_nVideoSamples) * kFrameDuration, false);
    if (edit == MP4_INVALID_EDIT_ID) {
        ReportError(ExportError::OutputWriteFailed, m_szMp4Path + ": the video track's edit list cannot be set");
        return false;
    }
    return true;
}

bool CGifThread::AddSound()
{
    // There is no track when no sound was asked for or the MP3 had no readable frame.
    if (m_nAudioTrack == MP4_INVALID_TRACK_ID)
        return true;
    const ExportClock::time_point t = ExportClock::now();
    WriteAudioTrack(m_szMp3Path.c_str());
    m_timings.write += Seconds(t, ExportClock::now());
    if (m_bWriteFailed) {
        ReportOutputWriteFailed();
        return false;
    }
    return true;
}

void CGifThread::EndConversion()
{
    try {
        // An exception from the renderer here is swallowed, so closing the output still follows.
        m_renderer->EndConversion();
    } catch (const std::exception &) {
    }
}

bool CGifThread::FinishOutput(bool ok)
{
    const ExportClock::time_point closing = ExportClock::now();
    const bool complete = CloseOutput();
    // An incomplete close is reported only for a job that was otherwise fine; a failed job already
    // holds its reason.
    if (ok && !complete) {
        ReportOutputWriteFailed();
        ok = false;
    }
    // Only a finished video takes the chosen name; a failed job's file goes, and what was there
    // before (a video the user agreed to overwrite) stays as it was.
    if (ok && !m_mp4Output.Commit()) {
        NoteWriteFailure(errno);
        ReportOutputWriteFailed();
        ok = false;
    }
    if (!ok)
        m_mp4Output.Discard();
    m_timings.write += Seconds(closing, ExportClock::now());
    return ok;
}

void CGifThread::EndJob(bool ok, ExportClock::time_point started)
{
    // The total spans the whole job, closing and committing included.
    m_timings.total = Seconds(started, ExportClock::now());
    {
        std::lock_guard lock(m_outcomeMutex);
        // The success flag is set last, after every reason the job noted.
        m_outcome.succeeded = ok;
    }
    std::lock_guard lock(m_timingsMutex);
    m_lastTimings = m_timings;
}

} // namespace quillo::exporter
