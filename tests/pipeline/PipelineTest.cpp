// The whole export as the program runs it: a slide list of small photos with pan/zoom and
// transitions is written as a description, built into an SWF and exported through the player's
// frame renderer into an MP4, with and without sound; ffprobe and ffmpeg judge the result and
// the decoded frames are compared with the renderer's own frames of the same SWF.

#include "PipelineSupport.h"

#include "export/VideoCheck.h"
#include "model/Transitions.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <future>
#include <fstream>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

// fontconfig leaks a little while parsing its configuration files; that is not ours to fix.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr int kSide = 540;
constexpr int kNineSeconds = 225; // frames at 25 frames per second

fs::path FreshPipelineFolder(const std::string &name)
{
    fs::path dir = ScratchFolder("pipeline") / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A product photo: a soft backdrop with a sharp-edged object on it.
std::string MakePhoto(const fs::path &file, int w, int h, const char *backdrop)
{
    const std::string path = file.string();
    const std::string box = "roundrectangle " + std::to_string(w / 4) + "," + std::to_string(h * 3 / 10) + " " +
                            std::to_string(w * 7 / 10) + "," + std::to_string(h * 8 / 10) + " 40,40";
    const std::string disc = "circle " + std::to_string(w * 48 / 100) + "," + std::to_string(h * 55 / 100) + " " +
                             std::to_string(w * 58 / 100) + "," + std::to_string(h * 62 / 100);
    auto made = RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), backdrop, "-swirl", "120",
                         "-fill", "white", "-stroke", "black", "-strokewidth", "6", "-draw", box, "-fill", "firebrick",
                         "-draw", disc, "-quality", "90", path});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

// Three photos of different shapes and kinds; 3 x (2 s shown + 1 s transition) = 9 s, the last
// transition leading back to slide 1.
std::vector<PipelineSlide> MakeSlides(const fs::path &dir)
{
    struct Photo {
        const char *name;
        int width, height;
        const char *backdrop;
        bool (CSlideItem::*preset)();
        int transition;
    };
    const Photo photos[] = {
        {"第一张.jpg", 800, 600, "gradient:tomato-navy", &CSlideItem::SetZoomInPreset, ID_TRANSITION_FADE_IN},
        {"second.png", 480, 640, "radial-gradient:gold-teal", &CSlideItem::SetTopToBottomPreset,
         ID_TRANSITION_CHECKERBOARD_HORIZONTAL},
        {"third.jpg", 1024, 768, "gradient:white-green", &CSlideItem::SetLeftToRightPreset,
         ID_TRANSITION_PUSH_LEFT},
    };
    std::vector<PipelineSlide> slides;
    for (const Photo &p : photos)
        slides.push_back({MakePhoto(dir / p.name, p.width, p.height, p.backdrop), p.preset, p.transition, 2, 1});
    return slides;
}

// The builder's SWF of the three slides, made once per test.
std::string BuildReferenceSwf(const fs::path &dir)
{
    std::string failure = WriteSlideshowXml(MakeSlides(dir), (dir / "movie.xml").string());
    if (failure.empty())
        failure = BuildMovieSwf((dir / "movie.xml").string(), (dir / "movie.swf").string());
    EXPECT_EQ(failure, "");
    return (dir / "movie.swf").string();
}

// The SWF of a description of `slides`.
std::string BuildSwfOf(const std::vector<PipelineSlide> &slides, const fs::path &dir, const std::string &name)
{
    const std::string xml = (dir / (name + ".xml")).string(), swf = (dir / (name + ".swf")).string();
    std::string failure = WriteSlideshowXml(slides, xml);
    if (failure.empty())
        failure = BuildMovieSwf(xml, swf);
    EXPECT_EQ(failure, "");
    return swf;
}

std::map<std::string, std::string> Probe(const std::string &path, const char *streams, const char *entries)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams, "-show_entries",
                      entries, "-of", "default=nw=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ParseKeyValues(r.out);
}

// A job tells the progress of each frame, in order, each with the frame count, then its end.
void ExpectProgressThenDone(const RecordingTarget &target, long frames)
{
    ASSERT_EQ(target.notifications.size(), std::size_t(frames + 1));
    for (long i = 0; i < frames; ++i) {
        const Notification &told = target.notifications[std::size_t(i)];
        ASSERT_EQ(told.kind, Notification::Kind::Progress) << "notification " << i;
        EXPECT_EQ(told.frame, i);
        EXPECT_EQ(told.frameCount, frames);
    }
    EXPECT_EQ(target.notifications.back().kind, Notification::Kind::Done);
}

// The movie's frame count as the frame renderer reports it.
long RendererFrameCount(const std::string &swf)
{
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(kSide);
    renderer->SetImageHeight(kSide);
    if (!renderer->BeginConversion())
        return 0;
    long frames = renderer->GetFrameCount();
    renderer->EndConversion();
    return frames;
}

double Frames(long frames)
{
    return double(frames) / 25.0;
}

std::string Seconds(long frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(frames) / 25.0);
    return text;
}

// One video stream of `frames` frames at 25 per second that decodes cleanly, from 0 on.
void ExpectTheVideoStream(const std::string &mp4, long frames, VideoCodec codec = VideoCodec::Mpeg4Part2)
{
    auto video = Probe(mp4, "v",
                       "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_frames,nb_read_frames,start_time,"
                       "duration");
    EXPECT_EQ(video["codec_name"], codec == VideoCodec::H264 ? "h264" : "mpeg4");
    EXPECT_EQ(video["start_time"], "0.000000");
    EXPECT_EQ(video["width"], "540");
    EXPECT_EQ(video["height"], "540");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(video["avg_frame_rate"], "25/1");
    EXPECT_EQ(video["nb_frames"], std::to_string(frames));
    EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
    EXPECT_EQ(video["duration"], Seconds(frames));
    auto check = RunTool({"ffmpeg", "-v", "error", "-i", mp4, "-f", "null", "-"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out + check.err, "") << "decoding reports nothing";
}

struct FrameComparison {
    double mean = 0, worst = 100;
    long worstFrame = -1;
};

// The MP4's decoded frames against the frame renderer's own frames of the SWF (PSNR in dB).
FrameComparison CompareWithRenderer(const std::string &swf, const std::string &mp4, long frames, const fs::path &dir)
{
    FrameComparison c;
    const std::string raw = (dir / "decoded.rgb").string();
    auto decode = RunTool({"ffmpeg", "-v", "error", "-y", "-i", mp4, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    EXPECT_EQ(decode.exitCode, 0) << decode.err;
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(kSide);
    renderer->SetImageHeight(kSide);
    renderer->SetRenderOption(0);
    EXPECT_TRUE(renderer->BeginConversion());
    EXPECT_EQ(renderer->GetFrameCount(), frames);
    std::ifstream in(raw, std::ios::binary);
    const std::size_t frameBytes = std::size_t(kSide) * kSide * 3;
    std::vector<uint8_t> decoded(frameBytes);
    const std::string bmp = (dir / "reference.bmp").string();
    double sum = 0;
    for (long i = 0; i < frames; ++i) {
        if (!in.read(reinterpret_cast<char *>(decoded.data()), std::streamsize(frameBytes))) {
            ADD_FAILURE() << "frame " << i << " missing";
            return {};
        }
        renderer->SetFrameIndex(i);
        EXPECT_TRUE(renderer->RenderFrame());
        fs::remove(bmp); // the renderer writes every bitmap as a new file
        EXPECT_TRUE(renderer->SaveImageToFile(bmp.c_str()));
        int w = 0, h = 0;
        std::vector<uint8_t> rendered = ReadBmp24AsRgb(bmp, w, h);
        if (w != kSide || h != kSide) {
            ADD_FAILURE() << "frame " << i << " not rendered";
            return {};
        }
        const double psnr = Psnr(rendered.data(), decoded.data(), frameBytes);
        sum += psnr;
        if (psnr < c.worst) {
            c.worst = psnr;
            c.worstFrame = i;
        }
    }
    renderer->EndConversion();
    EXPECT_FALSE(in.read(reinterpret_cast<char *>(decoded.data()), 1)) << "more frames than rendered";
    c.mean = frames > 0 ? sum / double(frames) : 0;
    fs::remove(raw);
    fs::remove(bmp);
    return c;
}

} // namespace

class PipelineCodec : public ::testing::TestWithParam<VideoCodec> {};

TEST_P(PipelineCodec, SlideListExportsToAnMp4ThatShowsWhatThePlayerRenders)
{
    const fs::path dir = FreshPipelineFolder("video");
    UseTempFolder(dir / "tmp");
    const std::string swf = BuildReferenceSwf(dir);
    const std::string mp4 = (dir / "out.mp4").string();

    const long frames = RendererFrameCount(swf);
    ASSERT_GE(frames, kNineSeconds);
    ExportRun run;
    ExportWithPlayer(swf, mp4, "", run, GetParam());
    ASSERT_TRUE(run.target.errors.empty()) << run.target.details[0];
    ExpectProgressThenDone(run.target, frames);
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty()) << "frame bitmaps left behind";

    auto types = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", mp4});
    EXPECT_EQ(types.out, "video\n");
    ExpectTheVideoStream(mp4, frames, GetParam());

    // The decoded frames against the renderer's own frames of the same SWF.
    const FrameComparison c = CompareWithRenderer(swf, mp4, frames, dir);
    EXPECT_GE(c.mean, 36.0) << "worst frame " << c.worstFrame << ": " << c.worst << " dB";
    std::cout << "mean PSNR " << c.mean << " dB, worst frame " << c.worstFrame << " at " << c.worst << " dB, "
              << fs::file_size(mp4) << " bytes\n";
}

INSTANTIATE_TEST_SUITE_P(Codecs, PipelineCodec, ::testing::ValuesIn(kBothCodecs), [](const auto &info) {
    return std::string(info.param == VideoCodec::H264 ? "H264" : "Mpeg4Part2");
});

TEST(Pipeline, SlideListExportsWithItsMp3)
{
    // UTF-8 names all the way: photo, sound, temporary folder and output.
    const fs::path dir = FreshPipelineFolder("sound");
    UseTempFolder(dir / "临时文件");
    const std::string swf = BuildReferenceSwf(dir);
    fs::create_directories(dir / "导出的视频");
    const std::string mp4 = (dir / "导出的视频" / "主图视频.mp4").string();
    const std::string mp3 = (dir / "背景音乐.mp3").string();
    auto made = RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=9",
                         "-c:a", "libmp3lame", "-b:a", "128k", mp3});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const long frames = RendererFrameCount(swf);
    ASSERT_GE(frames, kNineSeconds);
    ExportRun run;
    ExportWithPlayer(swf, mp4, mp3, run);
    ASSERT_TRUE(run.target.errors.empty()) << run.target.details[0];
    ExpectProgressThenDone(run.target, frames);
    EXPECT_TRUE(FrameBitmapsIn(dir / "临时文件").empty()) << "frame bitmaps left behind";

    auto types = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", mp4});
    EXPECT_EQ(types.out, "video\naudio\n");
    ExpectTheVideoStream(mp4, frames);
    auto audio = Probe(mp4, "a", "stream=codec_name,sample_rate,duration");
    EXPECT_EQ(audio["codec_name"], "mp3");
    EXPECT_EQ(audio["sample_rate"], "44100");
    // The MP3's own length as ffmpeg's MP3 reader counts it: its audio frames of 1152 samples.
    auto source = RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                           "-of", "default=nw=1", mp3});
    const double mp3Seconds = std::stod(ParseKeyValues(source.out)["nb_read_packets"]) * 1152 / 44100.0;
    EXPECT_NEAR(mp3Seconds, 9.0, 0.1);
    // The sound ends with the picture: its frames that start before the movie's end.
    const double framesBeforeTheEnd = std::ceil(Frames(frames) * 44100.0 / 1152);
    EXPECT_NEAR(std::stod(audio["duration"]), std::min(mp3Seconds, framesBeforeTheEnd * 1152 / 44100.0), 0.001);
}

// Three slides of 2 s with 1 s transitions make a 9-second video: the removals that follow the
// last transition must not add a blank frame at the end.
TEST(Pipeline, NineSecondsOfSlidesMakeNineSecondsOfVideo)
{
    const fs::path dir = FreshPipelineFolder("length");
    UseTempFolder(dir / "tmp");
    const std::string swf = BuildReferenceSwf(dir);
    const std::string mp4 = (dir / "out.mp4").string();
    EXPECT_EQ(RendererFrameCount(swf), kNineSeconds);
    ExportRun run;
    ExportWithPlayer(swf, mp4, "", run);
    ASSERT_TRUE(run.target.errors.empty()) << run.target.details[0];
    ExpectProgressThenDone(run.target, kNineSeconds);
    ExpectTheVideoStream(mp4, kNineSeconds);
}

TEST(Pipeline, TwoExportsAtOnceEachShowTheirOwnMovie)
{
    // Two workers in one process export two different movies at the same time, sharing the
    // run's temporary folder: each video shows its own movie, frame by frame.
    const fs::path dir = FreshPipelineFolder("twoexports");
    UseTempFolder(dir / "tmp");
    const char *backdrops[2] = {"gradient:tomato-navy", "radial-gradient:gold-teal"};
    std::string swf[2], mp4[2];
    long frames[2];
    for (int j = 0; j < 2; ++j) {
        const std::string name = "movie" + std::to_string(j);
        const std::string photo = MakePhoto(dir / (name + ".jpg"), 640 + 160 * j, 480, backdrops[j]);
        swf[j] = BuildSwfOf({{photo, &CSlideItem::SetZoomInPreset, ID_TRANSITION_NONE, 2, 1}}, dir, name);
        mp4[j] = (dir / (name + ".mp4")).string();
        frames[j] = RendererFrameCount(swf[j]);
        ASSERT_GT(frames[j], 0);
    }
    ExportRun runs[2];
    std::thread other([&] { ExportWithPlayer(swf[1], mp4[1], "", runs[1]); });
    ExportWithPlayer(swf[0], mp4[0], "", runs[0]);
    other.join();
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(mp4[j]);
        ASSERT_TRUE(runs[j].target.errors.empty()) << runs[j].target.details[0];
        ExpectProgressThenDone(runs[j].target, frames[j]);
        const FrameComparison c = CompareWithRenderer(swf[j], mp4[j], frames[j], dir);
        EXPECT_GE(c.worst, 30.0) << "frame " << c.worstFrame;
    }
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty()) << "frame bitmaps left behind";
}

TEST(Pipeline, MoviesWithoutFramesOrCutShortFailWithTheirReason)
{
    // A description without Slides builds a movie without frames; a movie file cut off holds
    // only part of its frames. Neither gives a video: the job fails with its reason.
    const fs::path dir = FreshPipelineFolder("failures");
    UseTempFolder(dir / "tmp");
    const std::string empty = (dir / "empty.swf").string();
    std::ofstream(dir / "empty.xml") << "\r\r\n<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\" />";
    ASSERT_EQ(BuildMovieSwf((dir / "empty.xml").string(), empty), "");
    const std::string whole = BuildReferenceSwf(dir);
    const std::string cut = (dir / "cut.swf").string();
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, fs::file_size(whole) / 3);
    struct Case {
        std::string swf;
        ExportError error;
    };
    for (const Case &c : {Case{empty, ExportError::MovieEmpty}, Case{cut, ExportError::MovieIncomplete},
                          Case{(dir / "missing.swf").string(), ExportError::MovieUnreadable}}) {
        SCOPED_TRACE(c.swf);
        const std::string mp4 = (dir / "out.mp4").string();
        ExportRun run;
        ExportWithPlayer(c.swf, mp4, "", run);
        const ExportOutcome &outcome = run.outcome;
        ASSERT_EQ(run.target.errors.size(), 1u);
        EXPECT_EQ(run.target.errors[0], c.error) << run.target.details[0];
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(run.target.Count(Notification::Kind::Progress), 0);
        EXPECT_EQ(run.target.notifications.back().kind, Notification::Kind::Done);
        EXPECT_FALSE(fs::exists(mp4)) << "no video left behind";
    }
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
}

// Runs `step` aside. When it has not ended after a minute it waits on `fifo`: a writer then
// opens it (which lets a reader go on) and the test fails instead of hanging.
template <class Step>
auto WithoutWaitingOn(const fs::path &fifo, Step step)
{
    auto outcome = std::async(std::launch::async, step);
    if (outcome.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "waits for a writer of " << fifo;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return outcome.get();
}

TEST(Pipeline, InputFilesThatAreFifosFailWithoutWaiting)
{
    // A FIFO never has a writer here: any input opened with a blocking open would wait forever.
    const fs::path dir = FreshPipelineFolder("fifos");
    UseTempFolder(dir / "tmp");
    const fs::path fifo = dir / "named.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string photo = MakePhoto(dir / "photo.jpg", 120, 90, "plasma:gold-teal");
    const auto description = [&](const std::string &image, const std::string &sound) {
        std::string slide = "<Slide><Image FileName=\"" + image +
                            "\" /><PanZooms><PanZoom Time=\"0\" /><PanZoom Time=\"100\" /></PanZooms>";
        if (!sound.empty())
            slide += "<Sound FileName=\"" + sound + "\" AutoLoop=\"False\" />";
        return "<Movie FrameRate=\"25\"><Slides Width=\"54\" Height=\"54\">" + slide + "</Slide></Slides></Movie>";
    };
    struct BuildCase {
        const char *what;
        std::string xmlPath; // written unless it is the FIFO
        std::string xml;
    };
    const BuildCase builds[] = {
        {"a FIFO named as the photo", (dir / "photo-fifo.xml").string(), description(fifo.string(), "")},
        {"a FIFO named as a slide's sound", (dir / "sound-fifo.xml").string(), description(photo, fifo.string())},
        {"a FIFO named as the description", fifo.string(), ""},
    };
    for (const BuildCase &c : builds) {
        SCOPED_TRACE(c.what);
        if (c.xmlPath != fifo.string())
            std::ofstream(c.xmlPath) << c.xml;
        const std::string swf = (dir / "movie.swf").string();
        WithoutWaitingOn(fifo, [&] { return BuildMovieSwf(c.xmlPath, swf); });
    }

    // The export worker: a FIFO named as the movie fails the job with its reason; one named as
    // the sound is told as an unreadable sound, and the video is made without it (as for any
    // sound file without frames).
    const std::string good = BuildReferenceSwf(dir);
    struct ExportCase {
        const char *what;
        std::string swf, mp3;
        ExportError error;
        bool videoMade;
    };
    const ExportCase exports[] = {
        {"a FIFO named as the movie", fifo.string(), "", ExportError::MovieUnreadable, false},
        {"a FIFO named as the sound", good, fifo.string(), ExportError::AudioUnreadable, true},
    };
    for (const ExportCase &c : exports) {
        SCOPED_TRACE(c.what);
        const std::string mp4 = (dir / "out.mp4").string();
        ExportRun run;
        WithoutWaitingOn(fifo, [&] {
            ExportWithPlayer(c.swf, mp4, c.mp3, run);
            return 0;
        });
        ASSERT_EQ(run.target.errors.size(), 1u);
        EXPECT_EQ(run.target.errors[0], c.error) << run.target.details[0];
        EXPECT_EQ(run.outcome.succeeded, c.videoMade);
        EXPECT_EQ(run.target.notifications.back().kind, Notification::Kind::Done);
    }
}

TEST(Pipeline, FrameBitmapsPastAFileSizeLimitAreToldAsSuch)
{
    // Under a file size limit smaller than a frame bitmap the first bitmap cannot be written,
    // and the job says that a file grew past what the system lets the program write, neither
    // that frame 0 failed nor that the disk is full.
    const fs::path dir = FreshPipelineFolder("diskfull");
    UseTempFolder(dir / "tmp");
    const std::string photo = MakePhoto(dir / "photo.jpg", 640, 480, "gradient:white-green");
    const std::string swf = BuildSwfOf({{photo, &CSlideItem::SetZoomInPreset, ID_TRANSITION_NONE, 1, 1}}, dir, "small");
    const std::string mp4 = (dir / "out.mp4").string();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 200 * 1024; // a 540 x 540 bitmap takes 875 KB
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExportRun run;
    ExportWithPlayer(swf, mp4, "", run);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(run.target.errors.size(), 1u);
    EXPECT_EQ(run.target.errors[0], ExportError::FileTooLarge) << run.target.details[0];
    EXPECT_EQ(run.target.notifications.back().kind, Notification::Kind::Done);
    EXPECT_FALSE(fs::exists(mp4));
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());
}
