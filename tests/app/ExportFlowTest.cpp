// Publish end to end: a real movie through the real export worker and the player's renderer into
// an MP4, the chosen format handed to the worker and named when the video is done, the job's
// messages reaching the output dialog, failing jobs, closing the window while a
// job runs, and what is left after the window has gone; and the whole program from photos added
// in the file dialog through Preview to the published video, also after the list was changed.
#include "WindowTestSupport.h"

#include "app/LeftFrame.h"
#include "app/MainFrame.h"
#include "app/NumEdit.h"
#include "app/OutputDlg.h"
#include "app/PreviewSWFView.h"
#include "app/Resource.h"
#include "app/SaveDlg.h"
#include "app/SwfPlayerWidget.h"
#include "app/XListView.h"
#include "model/Transitions.h"
#include "support/ToolRun.h"
#include "platform/swfplayer/FrameRenderer.h"
#include "platform/tempdir/RunTempFolder.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace quillo::testing;
using quillo::exporter::VideoCodec;

namespace {

// The player's renderer, noting which movie the worker asked for.
class RecordingRenderer : public quillo::swfplayer::IFrameRenderer {
public:
    // Takes ownership of the real renderer and shares the path string with whoever built the
    // factory, so the test can read which movie the worker opened after the job has ended.
    RecordingRenderer(std::unique_ptr<IFrameRenderer> real, std::shared_ptr<std::string> swfPath)
        : m_real(std::move(real)), m_swfPath(std::move(swfPath))
    {
    }
    // Records the path before forwarding it, so the test can compare the movie the worker asked
    // for with the one it placed in m_strTempSwfPath.
    void SetSwfFile(const char *path) override
    {
        *m_swfPath = path;
        m_real->SetSwfFile(path);
    }
    // Every other call passes through to the real renderer unchanged, so the frames, frame count
    // and results are the player's own.
    void SetImageWidth(long width) override { m_real->SetImageWidth(width); }
    void SetImageHeight(long height) override { m_real->SetImageHeight(height); }
    void SetRenderOption(long option) override { m_real->SetRenderOption(option); }
    bool BeginConversion() override { return m_real->BeginConversion(); }
    long GetFrameCount() override { return m_real->GetFrameCount(); }
    void SetFrameIndex(long index) override { m_real->SetFrameIndex(index); }
    bool RenderFrame() override { return m_real->RenderFrame(); }
    bool SaveImageToFile(const char *path) override { return m_real->SaveImageToFile(path); }
    bool EndConversion() override { return m_real->EndConversion(); }

private:
    // Owned here and destroyed with the wrapper.
    std::unique_ptr<IFrameRenderer> m_real;
    // The same string is held by the factory's lambda and by the test; each SetSwfFile overwrites
    // it, so it holds the last path asked for.
    std::shared_ptr<std::string> m_swfPath;
};

// Builds a factory for CMainFrame. Each call wraps a fresh CreateFrameRenderer() in a
// RecordingRenderer, and every renderer made writes into the same shared string.
CMainFrame::RendererFactory RecordingPlayer(std::shared_ptr<std::string> swfPath)
{
    return [swfPath]() -> std::unique_ptr<quillo::swfplayer::IFrameRenderer> {
        return std::make_unique<RecordingRenderer>(quillo::swfplayer::CreateFrameRenderer(), swfPath);
    };
}

// Answers the save dialog with these paths, a click on the format `format` when one is named,
// and OK, while the answer exists.
std::unique_ptr<WhenModal<CSaveDlg>> AnswerSaveDialog(const QString &mp4, const QString &mp3,
                                                      const char *format = nullptr)
{
    // Captures by value, so the paths stay valid for as long as the answer lives. `format` is only
    // a pointer, so the string it names must outlive the answer.
    return std::make_unique<WhenModal<CSaveDlg>>([mp4, mp3, format](CSaveDlg *dialog) {
        dialog->findChild<QLineEdit *>("IDC_MP4_PATH")->setText(mp4);
        dialog->findChild<QLineEdit *>("IDC_MP3_PATH")->setText(mp3);
        // With no format named, the radio buttons are left as the dialog sets them, so the job
        // runs in the dialog's own choice of format.
        if (format) {
            auto *radio = dialog->findChild<QRadioButton *>(format);
            // Sends a real left click at a point inside the radio button, so the dialog handles it
            // the way it handles a user's click.
            QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(radio->width() / 3, radio->height() / 2));
        }
        // OK comes only after both paths and the format are set, so the dialog is accepted with
        // these values.
        dialog->findChild<QPushButton *>("IDOK")->click();
    });
}

// A snapshot of the output dialog, read by object name, that the tests compare field by field.
struct DialogState {
    QString status;
    // The progress bar's value at the moment of the snapshot.
    int progress;
    // Enabled state of the open-video (IDOK), open-folder and close (IDCANCEL) buttons.
    bool openVideo, openFolder, close;
    QString format; // empty while not shown
};

// Reads every widget fresh on each call. The format label counts only when it is visible within
// the dialog, so a hidden label reads as empty even if it still holds text.
DialogState StateOf(COutputDlg *dialog)
{
    auto *format = dialog->findChild<QLabel *>("IDC_EXPORT_FORMAT");
    return {dialog->findChild<QLabel *>("IDC_EXPORT_STATUS")->text(),
            dialog->findChild<QProgressBar *>("IDC_EXPORT_PROGRESS")->value(),
            dialog->findChild<QPushButton *>("IDOK")->isEnabled(),
            dialog->findChild<QPushButton *>("IDC_OPEN_FOLDER")->isEnabled(),
            dialog->findChild<QPushButton *>("IDCANCEL")->isEnabled(),
            format->isVisibleTo(dialog) ? format->text() : QString()};
}

// Runs ffprobe on the one stream `stream` names, with -count_frames, so nb_read_frames is the
// number of frames actually decoded. "default=nw=1" prints key=value lines, which are parsed into
// a map. A non-zero exit gives an empty map, so the callers' count() checks fail instead of
// throwing.
std::map<std::string, std::string> Probe(const std::string &path, const char *stream)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-count_frames",
                      "-show_entries", "stream=codec_type,width,height,nb_read_frames", "-of",
                      "default=nw=1", path});
    return r.exitCode == 0 ? ParseKeyValues(r.out) : std::map<std::string, std::string>{};
}

// Decodes the whole file into ffmpeg's null muxer. Passing needs a zero exit and an empty stderr,
// because with -v error any decode error is printed even when ffmpeg still exits with 0.
bool DecodesCleanly(const std::string &path)
{
    auto r = RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"});
    return r.exitCode == 0 && r.err.empty();
}

} // namespace

// Covers a full Publish with sound in the first-run format, then a second Publish without sound in
// MPEG-4 Part 2 on the same window.
TEST(ExportFlow, PublishTurnsTheMovieIntoAnMp4AndTheDialogFollowsTheJob)
{
    // Starts from an empty folder, so no MP4 from an earlier run can satisfy the checks on the
    // output.
    const fs::path dir = FreshFolder("publish");
    const fs::path mp4 = dir / "成品 视频" / "主图.mp4"; // a folder name with a space, UTF-8
    fs::create_directories(mp4.parent_path());
    const fs::path mp3 = dir / "music.mp3";
    // Makes a 3 s, 440 Hz tone with ffmpeg's lavfi source and encodes it as MP3, to be used as the
    // sound track.
    auto made = RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=44100:duration=3", "-c:a", "libmp3lame",
                         mp3.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    SlidesInList slides(2);
    DesktopRecorder desktop;
    // With no codec stored, the first Publish has to pick H.264 by itself, which the check on
    // GetVideoCodec() relies on.
    const NoStoredVideoCodec firstRun;
    auto swfAsked = std::make_shared<std::string>();
    // Every renderer the frame creates records the movie path in swfAsked.
    CMainFrame frame(RecordingPlayer(swfAsked));
    // A 30-frame movie written straight into the run's temporary folder stands in place of one
    // built by Preview.
    const std::string swf = quillo::RunTempFolder() + "preview.swf";
    ASSERT_TRUE(MakeSmallSwf(swf, 30));
    frame.m_strTempSwfPath = swf; // as a Preview of the list leaves it
    // Zero changes since the build, so Publish takes the movie at m_strTempSwfPath as matching the
    // list.
    g_slidesChangedSinceBuild = 0;

    // Collects every value the progress bar takes, in order, to check its course once the job
    // ends.
    std::vector<int> progress;
    QObject::connect(frame.m_pOutputDlg->findChild<QProgressBar *>("IDC_EXPORT_PROGRESS"),
                     &QProgressBar::valueChanged, [&progress](int value) { progress.push_back(value); });
    // This answer stays in force until it is replaced before the second Publish.
    auto answer = AnswerSaveDialog(QString::fromStdString(mp4.string()), QString::fromStdString(mp3.string()));
    frame.OnPublish();

    // Handed to the worker, and the dialog in its generating state.
    EXPECT_EQ(frame.m_bBusy, 1);
    // These are read straight after OnPublish, before the worker has reported anything, so they
    // show what the worker was handed.
    EXPECT_EQ(frame.m_exportThread.m_szSwfPath, swf);
    EXPECT_EQ(frame.m_exportThread.m_bHasAudio, 1);
    EXPECT_EQ(frame.m_exportThread.GetVideoCodec(), VideoCodec::H264) << "the first time's format";
    EXPECT_EQ(frame.m_pOutputDlg->m_szVideoPath.toStdString(), mp4.string());
    EXPECT_TRUE(frame.m_pOutputDlg->isVisible());
    // The generating state: the busy status text and no buttons enabled, because there is no video
    // yet to open and the job cannot be closed.
    const DialogState generating = StateOf(frame.m_pOutputDlg);
    EXPECT_EQ(generating.status, QString::fromUtf8("正在生成，请稍等："));
    EXPECT_FALSE(generating.openVideo || generating.openFolder || generating.close);
    EXPECT_TRUE(generating.format.isEmpty());

    // Waits up to 120000 ms for the busy flag to clear, which happens when the job's done report
    // reaches the window.
    ASSERT_TRUE(WaitFor([&frame] { return frame.m_bBusy == 0; }, 120000));
    // The worker's renderer opened exactly the movie that was placed, not one of its own.
    EXPECT_EQ(*swfAsked, swf);
    const DialogState done = StateOf(frame.m_pOutputDlg);
    EXPECT_EQ(done.status, QString::fromUtf8("生成结束"));
    EXPECT_EQ(done.progress, 100);
    EXPECT_TRUE(done.openVideo && done.openFolder && done.close);
    EXPECT_EQ(done.format, QString::fromUtf8("视频格式：H.264"));
    // At least three changes are expected: frame steps and the final 100.
    ASSERT_GE(progress.size(), 3u);
    // The first recorded change is left out of the order check; every value after it must never go
    // down.
    EXPECT_TRUE(std::is_sorted(progress.begin() + 1, progress.end()));
    // Worked value: the last frame has index 29 of 30, and 29 * 100 / 30 in integer division gives
    // 96. Only after that does the job's end set 100.
    EXPECT_EQ(progress[progress.size() - 2], 29 * 100 / 30) << "the last frame's share";
    EXPECT_EQ(progress.back(), 100);

    const auto video = Probe(mp4.string(), "v:0");
    // 540 pixels wide and all 30 movie frames decoded, so one video frame was written for each
    // movie frame.
    EXPECT_EQ(video.count("codec_type") ? video.at("codec_type") : "", "video");
    EXPECT_EQ(video.count("width") ? video.at("width") : "", "540");
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", "30");
    // One audio stream is present, which is the MP3 muxed in.
    EXPECT_EQ(Probe(mp4.string(), "a:0").count("codec_type"), 1u) << "the MP3 as sound track";
    EXPECT_TRUE(DecodesCleanly(mp4.string()));

    // Both buttons go to the DesktopRecorder instead of the desktop. The video is opened as a URL
    // of the local file, and the folder through a request that names the file itself.
    frame.m_pOutputDlg->findChild<QPushButton *>("IDOK")->click();
    frame.m_pOutputDlg->findChild<QPushButton *>("IDC_OPEN_FOLDER")->click();
    ASSERT_EQ(desktop.calls.size(), 2u);
    EXPECT_EQ(desktop.calls[0].first, quillo::app::DesktopRequest::OpenUrl);
    EXPECT_EQ(QUrl(desktop.calls[0].second).toLocalFile().toStdString(), mp4.string());
    EXPECT_EQ(desktop.calls[1].first, quillo::app::DesktopRequest::ShowFileInFolder);
    EXPECT_EQ(desktop.calls[1].second.toStdString(), mp4.string());

    // Close hides the dialog; the next Publish, without sound and in the earlier format, shows it
    // generating from 0 again.
    frame.m_pOutputDlg->findChild<QPushButton *>("IDCANCEL")->click();
    EXPECT_FALSE(frame.m_pOutputDlg->isVisible());
    const fs::path silent = dir / "silent.mp4";
    // Replacing `answer` ends the first one. An empty MP3 path means no sound, and the MPEG-4
    // radio is clicked.
    answer = AnswerSaveDialog(QString::fromStdString(silent.string()), QString(), "IDC_FORMAT_MPEG4");
    frame.OnPublish();
    // No sound was asked for, so the worker runs without audio and in the format that was clicked.
    EXPECT_EQ(frame.m_exportThread.m_bHasAudio, 0);
    EXPECT_EQ(frame.m_exportThread.GetVideoCodec(), VideoCodec::Mpeg4Part2);
    // A new job starts again from 0 with the format label hidden, whatever the previous job ended
    // on.
    EXPECT_EQ(StateOf(frame.m_pOutputDlg).progress, 0);
    EXPECT_TRUE(StateOf(frame.m_pOutputDlg).format.isEmpty());
    EXPECT_TRUE(frame.m_pOutputDlg->isVisible());
    ASSERT_TRUE(WaitFor([&frame] { return frame.m_bBusy == 0; }, 120000));
    // The label names the format the worker actually used, here the MPEG-4 Part 2 one.
    EXPECT_EQ(StateOf(frame.m_pOutputDlg).format, QString::fromUtf8("视频格式：MPEG-4 Part 2（Xvid）"));
    // An empty probe of a:0 means no audio stream, while v:0 is still there.
    EXPECT_TRUE(Probe(silent.string(), "a:0").empty()) << "no sound track";
    EXPECT_EQ(Probe(silent.string(), "v:0").count("codec_type"), 1u);
}

// Each case fails at a different point: either the movie cannot be read, or the MP4 cannot be
// created.
TEST(ExportFlow, AFailedJobSaysWhyAndOffersNoVideo)
{
    const fs::path dir = FreshFolder("failing");
    using quillo::exporter::ExportError;
    // movieWritten chooses whether a real movie is written. reason is the error the dialog has to
    // name.
    const struct {
        const char *name;
        bool movieWritten;
        fs::path mp4;
        ExportError reason;
    } cases[] = {
        {"the previewed movie is gone", false, dir / "a.mp4", ExportError::MovieUnreadable},
        {"output folder missing", true, dir / "nowhere" / "b.mp4", ExportError::OutputNotCreated},
    };
    SlidesInList slides(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so no state from the previous job carries over.
        CMainFrame frame;
        // The missing case points at gone.swf, a file this test never writes, so the worker finds
        // no movie to read.
        frame.m_strTempSwfPath = quillo::RunTempFolder() + (c.movieWritten ? "preview.swf" : "gone.swf");
        if (c.movieWritten) {
            ASSERT_TRUE(MakeSmallSwf(frame.m_strTempSwfPath, 5));
        }
        g_slidesChangedSinceBuild = 0; // as a Preview of the list leaves it
        auto answer = AnswerSaveDialog(QString::fromStdString(c.mp4.string()), QString());
        frame.OnPublish();
        // Publish still hands the job to the worker, so the failure is reported by the worker and
        // not by the window.
        ASSERT_EQ(frame.m_bBusy, 1);
        ASSERT_TRUE(WaitFor([&frame] { return frame.m_bBusy == 0; }, 60000));
        const DialogState failed = StateOf(frame.m_pOutputDlg);
        // The status text is exactly ExportErrorText() for the expected reason.
        EXPECT_EQ(failed.status, QString::fromUtf8(quillo::exporter::ExportErrorText(c.reason)));
        // A failed job must not show itself as complete.
        EXPECT_NE(failed.progress, 100);
        EXPECT_FALSE(failed.openVideo);
        EXPECT_FALSE(failed.openFolder);
        EXPECT_TRUE(failed.close);
        EXPECT_TRUE(failed.format.isEmpty()) << "no video, no format";
        // Nothing is left at the output path, whether or not the job got as far as starting to
        // write.
        EXPECT_FALSE(fs::exists(c.mp4)) << "no half-written file";
        // Close stays enabled after a failure and hides the dialog.
        frame.m_pOutputDlg->findChild<QPushButton *>("IDCANCEL")->click();
        EXPECT_FALSE(frame.m_pOutputDlg->isVisible());
    }
}

// A 100-frame job is closed partway through. The window hides at once, while the dialog and the
// program's event loop last until the job ends.
TEST(ExportFlow, ClosingDuringAJobKeepsItsProgressShownUntilTheMp4IsCompleteAndCleansUp)
{
    const fs::path dir = FreshFolder("closing");
    const fs::path mp4 = dir / "out.mp4";
    SlidesInList slides(3);
    // Held in a unique_ptr, so the frame can be destroyed at a chosen moment and the cleanup
    // checked right after.
    auto frame = std::make_unique<CMainFrame>();
    frame->show();
    const std::string runFolder = quillo::RunTempFolder();
    frame->m_strTempSwfPath = runFolder + "preview.swf";
    // 100 frames make the job long enough to still be running when the window closes.
    ASSERT_TRUE(MakeSmallSwf(frame->m_strTempSwfPath, 100));
    g_slidesChangedSinceBuild = 0; // as a Preview of the list leaves it
    auto answer = AnswerSaveDialog(QString::fromStdString(mp4.string()), QString());
    frame->OnPublish();
    // The QPointer turns null when the dialog is deleted, which is how the test sees it go with
    // the window.
    QPointer<COutputDlg> dialog = frame->m_pOutputDlg.data();
    auto *progress = dialog->findChild<QProgressBar *>("IDC_EXPORT_PROGRESS");
    // The job has reported at least one frame, so the close below happens during the job and not
    // before it starts.
    ASSERT_TRUE(WaitFor([progress] { return progress->value() > 0; }, 60000));

    // The window goes at once; the dialog stays on screen with the job's progress until the job
    // has closed its MP4, and then goes with the window.
    std::vector<std::pair<int, bool>> shown; // progress, and whether the dialog was on screen
    // From here on, each progress change is recorded together with whether the dialog was on
    // screen. The dialog is tested for null first, because it may already be deleted.
    QObject::connect(progress, &QProgressBar::valueChanged,
                     [&shown, &dialog](int value) { shown.emplace_back(value, dialog && dialog->isVisible()); });
    // close() returns false because the close is not accepted while the job runs.
    EXPECT_FALSE(frame->close()) << "the close waits for the job";
    EXPECT_FALSE(frame->isVisible());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // The program's event loop ends when the job has ended and the window has closed.
    bool timedOut = false;
    // A fallback: after 120 s it quits the loop and marks the timeout, so a job that never ends
    // fails the test instead of hanging it.
    QTimer::singleShot(120000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    // Returns once the program quits after the job and the close, or when the fallback timer
    // fires.
    QCoreApplication::exec();
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(frame->m_bBusy, 0);
    ASSERT_FALSE(shown.empty());
    // The last change seen is 100 with the dialog still on screen, so the end of the job was shown
    // before the dialog went.
    EXPECT_EQ(shown.back(), std::make_pair(100, true)) << "the end of the job is shown";
    for (const auto &[value, visible] : shown)
        EXPECT_TRUE(visible) << value << " %";
    const auto video = Probe(mp4.string(), "v:0");
    // All 100 frames are in the MP4, so closing the window did not cut the job short.
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", "100");
    EXPECT_TRUE(DecodesCleanly(mp4.string()));

    // The path is copied before the frame is destroyed.
    const std::string swf = frame->m_strTempSwfPath;
    // Destroying the frame has to remove the temporary movie and the run's folder and empty
    // g_slideList, which the checks below confirm.
    frame.reset();
    EXPECT_FALSE(fs::exists(swf)) << "the temporary movie is deleted";
    EXPECT_FALSE(fs::exists(runFolder)) << "the run's temporary folder is removed";
    EXPECT_TRUE(g_slideList.empty()) << "every slide is freed";
}

namespace {

// Photos of several formats, each its own picture: a gradient with a shape, so that a frame
// that shows the wrong photo, place or blend differs clearly.
std::vector<std::string> PhotosOfSeveralFormats(const fs::path &dir)
{
    // A landscape, a portrait and a square photo, each saved in the format its extension names,
    // with its own hue.
    const struct {
        const char *name;
        QSize size;
        int hue;
    } photos[] = {{"beach.jpg", {800, 600}, 20}, {"shop.png", {600, 800}, 140}, {"shoes.bmp", {700, 700}, 260}};
    std::vector<std::string> names;
    for (const auto &p : photos) {
        // A diagonal gradient from the hue to hue + 90, and an ellipse over the middle half in the
        // opposite hue. For example, hue 260 gives a gradient ending at 350 and an ellipse at 80,
        // all taken modulo 360.
        QImage image(p.size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, p.size.width(), p.size.height());
        gradient.setColorAt(0, QColor::fromHsv(p.hue, 180, 240));
        gradient.setColorAt(1, QColor::fromHsv((p.hue + 90) % 360, 220, 90));
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor::fromHsv((p.hue + 180) % 360, 200, 230));
        painter.drawEllipse(QRect(p.size.width() / 4, p.size.height() / 4, p.size.width() / 2, p.size.height() / 2));
        painter.end();
        // QImage picks JPEG, PNG or BMP from the file's extension.
        EXPECT_TRUE(image.save(QString::fromStdString((dir / p.name).string())));
        names.push_back(p.name);
    }
    return names;
}

// Mean absolute difference per channel between two pictures of the same size.
double MeanDifference(const QImage &first, const QImage &second)
{
    // Both images are converted to RGB888, so each pixel is three bytes whatever the source format
    // was.
    const QImage a = first.convertToFormat(QImage::Format_RGB888);
    const QImage b = second.convertToFormat(QImage::Format_RGB888);
    // A size mismatch or a null image returns 255, the largest possible mean, so it fails any
    // threshold below that.
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        // Reads width * 3 bytes of each row, not bytesPerLine(), so the padding at the end of a
        // row is never counted.
        for (int x = 0; x < a.width() * 3; ++x)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    // Divides by every channel of every pixel. For example, two 540 x 540 images that differ by 1
    // in every byte give exactly 1.0.
    return sum / (double(a.width()) * a.height() * 3);
}

// A missing key, an empty value or ffprobe's "N/A" gives -1, which no positive duration check
// accepts.
double Seconds(const std::map<std::string, std::string> &values, const char *key)
{
    auto it = values.find(key);
    return it == values.end() || it->second.empty() || it->second == "N/A" ? -1 : std::stod(it->second);
}

// Asks ffprobe only for the stream's duration, returned as key=value lines. A failed run gives an
// empty map, which Seconds turns into -1.
std::map<std::string, std::string> ProbeDuration(const std::string &path, const char *stream)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "stream=duration", "-of",
                      "default=nw=1", path});
    return r.exitCode == 0 ? ParseKeyValues(r.out) : std::map<std::string, std::string>{};
}

// Add photos: the file dialog is Qt's own; the names are typed, as the filter lists JPEGs only.
void AddPhotosThroughTheDialog(CMainFrame &frame, const fs::path &dir, const std::vector<std::string> &names)
{
    // The answer lasts only for this call, so it answers just the file dialog that OnAddPhotos
    // opens.
    WhenModal<QFileDialog> pick([&](QFileDialog *dialog) {
        dialog->setDirectory(QString::fromStdString(dir.string()));
        // Qt's own file dialog names its file-name field "fileNameEdit". The ASSERT only returns
        // from the lambda.
        auto *nameEdit = dialog->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(nameEdit, nullptr);
        QString typed;
        // Each name is quoted and followed by a space. For example, {"a.jpg", "b.png"} becomes
        // "a.jpg" "b.png" once the trailing space is trimmed.
        for (const std::string &name : names)
            typed += '"' + QString::fromStdString(name) + "\" ";
        nameEdit->setText(typed.trimmed());
        auto *buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        // A dialog still up after Open has refused the names. Rejecting it lets OnAddPhotos
        // return, so the test goes on instead of waiting.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not take " << typed.toStdString();
            dialog->reject();
        }
    });
    frame.OnAddPhotos();
}

} // namespace

// What a user does: photos added through the file dialog, times and transitions set, Preview
// watched, Publish with an MP3, and the video opened.
TEST(WholeProgram, PhotosToPreviewToPublishedVideo)
{
    const fs::path dir = FreshFolder("whole");
    const std::vector<std::string> names = PhotosOfSeveralFormats(dir);
    const fs::path mp3 = dir / "music.mp3";
    auto made = RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                         "sine=frequency=330:sample_rate=44100:duration=4.2", "-c:a", "libmp3lame", mp3.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The MP3's measured length, not the 4.2 s requested, is what the published audio track is
    // compared with later.
    const double mp3Seconds = Seconds(ProbeDuration(mp3.string(), "a:0"), "duration");
    ASSERT_GT(mp3Seconds, 4.0);

    // Starts from an empty slide list, so the three photos are the only slides.
    SlidesInList::Clear();
    DesktopRecorder desktop;
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    AddPhotosThroughTheDialog(frame, dir, names);
    ASSERT_EQ(g_slideCount, 3);
    std::vector<std::string> added;
    for (const auto &slide : g_slideList)
        added.push_back(fs::path(slide->m_szImagePath).filename().string());
    // The slides come in the order the names were typed, each as its own file.
    EXPECT_EQ(added, names);

    // Times and transitions: 2 s each and a 1 s transition after each, back to the first: 9 s.
    const int transitions[] = {ID_TRANSITION_FADE_IN, ID_TRANSITION_CHECKERBOARD_HORIZONTAL, ID_TRANSITION_WIPE_DOWN};
    int i = 0;
    // Each slide gets 2 s of showing and a 1 s transition, so three slides make 3 * (2 + 1) = 9 s.
    for (auto &slide : g_slideList) {
        slide->m_nDisplayTime = 2;
        slide->m_nTransitionId = transitions[i++];
        slide->m_nTransitionTime = 1;
    }

    // Preview: no question at nine seconds; the player's frames are the frame renderer's.
    MessageBoxRecorder boxes;
    frame.OnPreview();
    EXPECT_TRUE(boxes.texts.empty());
    CSwfPlayerWidget *player = frame.PreviewPane()->Player();
    ASSERT_TRUE(player->HasMovie());
    // With the clock stopped, frames advance only through StepFrame, so the player's frame can be
    // matched one to one with the renderer's.
    player->SetClockRunning(false);
    ASSERT_EQ(player->FramesPlayed(), 1);
    // A second renderer opened on the same movie at the published size gives the reference frames.
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(frame.m_strTempSwfPath.c_str());
    renderer->SetImageWidth(540);
    renderer->SetImageHeight(540);
    renderer->SetRenderOption(0);
    ASSERT_TRUE(renderer->BeginConversion());
    // 9 s in 225 frames works out to 25 frames per second.
    EXPECT_EQ(renderer->GetFrameCount(), 225);
    const std::string bmp = quillo::RunTempFolder() + "compare.bmp";
    // Sample frames spread over the slides and their transitions. FramesPlayed() counts from 1
    // while SetFrameIndex counts from 0, hence shown - 1.
    for (int shown : {1, 25, 63, 88, 140, 210}) {
        while (player->FramesPlayed() < shown)
            player->StepFrame();
        renderer->SetFrameIndex(shown - 1);
        ASSERT_TRUE(renderer->RenderFrame());
        ASSERT_TRUE(renderer->SaveImageToFile(bmp.c_str()));
        const QImage expected(QString::fromStdString(bmp));
        // The bitmap is removed once it has been read, so no file is left in the run's folder.
        fs::remove(bmp);
        EXPECT_EQ(expected.size(), QSize(540, 540));
        // On average less than one level per channel, which allows only rounding differences
        // between the player and the renderer.
        EXPECT_LT(MeanDifference(player->CurrentImage(), expected), 1.0) << "frame " << shown;
    }
    renderer->EndConversion();
    // Restarts the player's clock, so the preview runs on during the Publish that follows.
    player->SetClockRunning(true);

    // Publish with the MP3.
    auto answer = AnswerSaveDialog(QString::fromStdString((dir / "主图.mp4").string()),
                                   QString::fromStdString(mp3.string()));
    frame.OnPublish();
    ASSERT_TRUE(WaitFor([&frame] { return frame.m_bBusy == 0; }, 120000));
    const std::string mp4 = (dir / "主图.mp4").string();
    const DialogState done = StateOf(frame.m_pOutputDlg);
    EXPECT_EQ(done.status, QString::fromUtf8("生成结束"));
    EXPECT_EQ(done.progress, 100);
    EXPECT_TRUE(done.openVideo && done.openFolder && done.close);
    EXPECT_EQ(done.format, QString::fromUtf8("视频格式：H.264"));
    const auto video = Probe(mp4, "v:0");
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", "225");
    EXPECT_EQ(video.count("width") ? video.at("width") : "", "540");
    EXPECT_EQ(video.count("height") ? video.at("height") : "", "540");
    // 225 frames at 25 per second make 9.0 s, within 5 ms.
    EXPECT_NEAR(Seconds(ProbeDuration(mp4, "v:0"), "duration"), 9.0, 0.005);
    // The audio keeps the MP3's own length and is neither cut to nor stretched to the 9 s video.
    EXPECT_NEAR(Seconds(ProbeDuration(mp4, "a:0"), "duration"), mp3Seconds, 0.05) << "the MP3's own length";
    EXPECT_TRUE(DecodesCleanly(mp4));

    frame.m_pOutputDlg->findChild<QPushButton *>("IDOK")->click();
    frame.m_pOutputDlg->findChild<QPushButton *>("IDC_OPEN_FOLDER")->click();
    ASSERT_EQ(desktop.calls.size(), 2u);
    EXPECT_EQ(desktop.calls[0].first, quillo::app::DesktopRequest::OpenUrl);
    EXPECT_EQ(QUrl(desktop.calls[0].second).toLocalFile().toStdString(), mp4);
    EXPECT_EQ(desktop.calls[1].first, quillo::app::DesktopRequest::ShowFileInFolder);
    EXPECT_EQ(desktop.calls[1].second.toStdString(), mp4);
}

namespace {

QPoint Centre(const RECT &r)
{
    // The midpoint of the rectangle, rounded down by integer division.
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// n must lie between 1 and the list's size, because the iterator is dereferenced without any
// check.
CSlideItem &SlideAt(int n) // from 1
{
    return **std::next(g_slideList.begin(), n - 1);
}

// Scrolls the list with the wheel until slide `n` (from 1) is wholly in view, then clicks `cell`
// of it (a member rectangle of the slide) with `modifiers`.
void ClickSlide(XListView *list, int n, RECT CSlideItem::*cell, Qt::KeyboardModifiers modifiers = {})
{
    // Gives up after 2 * g_slideCount wheel steps. Repainting before each read keeps m_rcItem in
    // step with the scroll made by the last wheel event.
    for (int turn = 0; turn < 2 * g_slideCount; ++turn) {
        list->viewport()->repaint();
        const RECT &item = SlideAt(n).m_rcItem;
        // A slide above the viewport scrolls up with +120, one wheel notch, and a slide below it
        // scrolls down with -120. When the slide is wholly in view, the loop ends.
        const int delta = item.top < 0 ? 120 : item.bottom > list->viewport()->height() ? -120 : 0;
        if (delta == 0)
            break;
        const QPoint p(20, 20);
        QWheelEvent wheel(p, list->viewport()->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(list->viewport(), &wheel);
    }
    list->viewport()->repaint();
    // The pointer to member picks which rectangle of the slide is clicked, for example the
    // thumbnail or the display-time cell.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, Centre(SlideAt(n).*cell));
}

void ClickRemove(CMainFrame &frame)
{
    // Takes the first toolbar in the left pane and clicks each button whose tooltip is the remove
    // text.
    auto *bar = frame.LeftPane()->findChild<QToolBar *>();
    for (QAction *action : bar->actions())
        if (action->toolTip() == QString::fromUtf8("删除图片"))
            QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
}

// Frame `index` (from 0) of the video, decoded by ffmpeg.
QImage VideoFrame(const fs::path &mp4, int index)
{
    // One PNG per index next to the MP4. With -y, a frame taken again overwrites the earlier one.
    const fs::path png = mp4.parent_path() / ("frame" + std::to_string(index) + ".png");
    // select=eq(n,index) keeps only the frame numbered `index`, counted from 0. The comma is
    // escaped because a comma separates filters, and -frames:v 1 writes a single picture.
    auto r = RunTool({"ffmpeg", "-v", "error", "-y", "-i", mp4.string(), "-vf",
                      "select=eq(n\\," + std::to_string(index) + ")", "-frames:v", "1", png.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QImage(QString::fromStdString(png.string()));
}

// The mean colour of the middle 200 x 200 pixels.
QColor MiddleColour(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    long sum[3] = {};
    // The square is 200 x 200 around the centre, so the image must be at least 200 pixels each
    // way.
    const QRect middle(rgb.width() / 2 - 100, rgb.height() / 2 - 100, 200, 200);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgb.constScanLine(y)[3 * x + c];
    // 200 * 200 = 40000 pixels. Each mean is rounded down.
    const long n = long(middle.width()) * middle.height();
    return QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
}

int ColourDistance(const QColor &a, const QColor &b)
{
    // The largest difference in any one channel, so one badly wrong channel is enough to exceed
    // the limit.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

// A user previews five photos, removes two slides, types a new time and publishes without
// previewing again: the video holds the three slides left, with the new time.
TEST(WholeProgram, PublishedVideoShowsTheListAsItIsNow)
{
    const fs::path dir = FreshFolder("list-now");
    // Five solid colours, far enough apart that a frame showing the wrong slide differs by far
    // more than the limit.
    const QColor colours[] = {{220, 40, 40}, {40, 190, 60}, {40, 70, 220}, {230, 210, 40}, {200, 40, 200}};
    std::vector<std::string> names;
    for (const QColor &colour : colours) {
        QImage photo(540, 540, QImage::Format_RGB32);
        photo.fill(colour);
        // Each file is named by its colour's hex code without the '#'. For example, {220, 40, 40}
        // gives dc2828.png, so the slides left can be turned back into colours afterwards.
        names.push_back(colour.name().mid(1).toStdString() + ".png");
        ASSERT_TRUE(photo.save(QString::fromStdString((dir / names.back()).string())));
    }
    SlidesInList::Clear();
    CMainFrame frame;
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    AddPhotosThroughTheDialog(frame, dir, names);
    ASSERT_EQ(g_slideCount, 5);
    for (auto &slide : g_slideList) {
        slide->m_nDisplayTime = 2;
        slide->m_nTransitionId = ID_TRANSITION_FADE_IN;
        slide->m_nTransitionTime = 1;
    }
    MessageBoxRecorder boxes(QMessageBox::Ok); // 15 s, then 10 s: go on
    QTest::mouseClick(frame.m_wndToolBar->widgetForAction(frame.Command(ID_FILE_PREVIEW)), Qt::LeftButton);
    ASSERT_TRUE(frame.PreviewPane()->Player()->HasMovie());

    // Slides 2 and 4 removed, one at a time, with the left pane's button.
    XListView *list = frame.LeftPane()->GetListView();
    // Once slide 2 has gone, the original slide 4 is third, so the second removal clicks slide 3.
    ClickSlide(list, 2, &CSlideItem::m_rcThumbnail);
    ClickRemove(frame);
    ClickSlide(list, 3, &CSlideItem::m_rcThumbnail);
    ClickRemove(frame);
    ASSERT_EQ(g_slideCount, 3);
    // The last slide shown 3 s: typed, and Publish pressed without Enter.
    ClickSlide(list, 3, &CSlideItem::m_rcThumbnail);
    ClickSlide(list, 3, &CSlideItem::m_rcDisplayTimeCell);
    auto *edit = list->findChild<CNumEdit *>();
    ASSERT_NE(edit, nullptr);
    // Only "3" is typed, with no Enter. The Publish click itself has to commit the edit.
    QTest::keyClicks(edit, "3");
    const fs::path mp4 = dir / "list.mp4";
    auto answer = AnswerSaveDialog(QString::fromStdString(mp4.string()), QString());
    QTest::mouseClick(frame.m_wndToolBar->widgetForAction(frame.Command(ID_FILE_PUBLISH)), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&frame] { return frame.m_bBusy == 0; }, 120000));

    std::vector<QColor> listed;
    for (const auto &slide : g_slideList)
        listed.push_back(QColor(QString::fromStdString("#" + fs::path(slide->m_szImagePath).stem().string())));
    // The slides left are the first, third and fifth photos, in that order.
    ASSERT_EQ(listed, (std::vector<QColor>{colours[0], colours[2], colours[4]}));
    EXPECT_EQ(SlideAt(3).m_nDisplayTime, 3);
    EXPECT_EQ(boxes.texts.size(), 2u) << "the nine-second question at Preview and at Publish";

    // (2 + 1) + (2 + 1) + (3 + 1) seconds; the middle of each slide's own time shows its photo.
    const auto video = Probe(mp4.string(), "v:0");
    // (2+1) + (2+1) + (3+1) = 10 s, which at 25 frames per second is 250 frames.
    EXPECT_EQ(video.count("nb_read_frames") ? video.at("nb_read_frames") : "", "250");
    // Slide 1 shows for frames 0 to 49, so its middle is 25. Slide 2 starts at 75, so its middle
    // is 100. Slide 3 starts at 150 and shows for 75 frames, so its middle is about 187.
    const int middles[] = {25, 75 + 25, 150 + 37};
    for (int i = 0; i < 3; ++i) {
        const QColor seen = MiddleColour(VideoFrame(mp4, middles[i]));
        // A margin of 12 levels per channel allows for the video's compression, while the photos
        // differ by far more.
        EXPECT_LE(ColourDistance(seen, listed[std::size_t(i)]), 12)
            << "frame " << middles[i] << " shows " << seen.name().toStdString();
    }
}
