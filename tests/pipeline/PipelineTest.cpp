// The whole export as the program runs it: a slide list of small photos with pan/zoom and
// transitions is written as a description, built into an SWF and exported through the player's
// frame renderer into an MP4, with and without sound; ffprobe and ffmpeg judge the result and
// the decoded frames are compared with the renderer's own frames of the same SWF.

#include "PipelineSupport.h"

#include "export/VideoCheck.h"
#include "model/Transitions.h"
#include "platform/mp4/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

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
    fs::path dir = fs::path(QUILLO_TEST_TMP) / "pipeline" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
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
    for (const Photo &p : photos) {
        std::string path = (dir / p.name).string();
        // A product photo: a soft backdrop with a sharp-edged object on it.
        const int w = p.width, h = p.height;
        const std::string box = "roundrectangle " + std::to_string(w / 4) + "," + std::to_string(h * 3 / 10) + " " +
                                std::to_string(w * 7 / 10) + "," + std::to_string(h * 8 / 10) + " 40,40";
        const std::string disc = "circle " + std::to_string(w * 48 / 100) + "," + std::to_string(h * 55 / 100) + " " +
                                 std::to_string(w * 58 / 100) + "," + std::to_string(h * 62 / 100);
        auto made = RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), p.backdrop,
                             "-swirl", "120", "-fill", "white", "-stroke", "black", "-strokewidth", "6", "-draw", box,
                             "-fill", "firebrick", "-draw", disc, "-quality", "90", path});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        slides.push_back({path, p.preset, p.transition, 2, 1});
    }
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

std::map<std::string, std::string> Probe(const std::string &path, const char *streams, const char *entries)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams, "-show_entries",
                      entries, "-of", "default=nw=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ParseKeyValues(r.out);
}

// A job posts one progress message per frame, in order, each with the frame count, then one done.
void ExpectProgressThenDone(const RecordingTarget &target, long frames)
{
    ASSERT_EQ(target.messages.size(), std::size_t(frames + 1));
    for (long i = 0; i < frames; ++i) {
        const PostedMessage &m = target.messages[std::size_t(i)];
        ASSERT_EQ(m.message, WM_EXPORT_PROGRESS) << "message " << i;
        EXPECT_EQ(m.wParam, std::uintptr_t(i));
        EXPECT_EQ(m.lParam, frames);
    }
    EXPECT_EQ(target.messages.back().message, WM_EXPORT_DONE);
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

std::string Seconds(long frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(frames) / 25.0);
    return text;
}

// One MPEG-4 Part 2 video stream of `frames` frames at 25 per second that decodes cleanly.
void ExpectTheVideoStream(const std::string &mp4, long frames)
{
    auto video = Probe(mp4, "v",
                       "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_frames,nb_read_frames,duration");
    EXPECT_EQ(video["codec_name"], "mpeg4");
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

} // namespace

TEST(Pipeline, SlideListExportsToAnMp4ThatShowsWhatThePlayerRenders)
{
    const fs::path dir = FreshPipelineFolder("video");
    UseTempFolder(dir / "tmp");
    const std::string swf = BuildReferenceSwf(dir);
    const std::string mp4 = (dir / "out.mp4").string();

    const long frames = RendererFrameCount(swf);
    ASSERT_GE(frames, kNineSeconds);
    ExportRun run;
    ExportWithPlayer(swf, mp4, "", run);
    ASSERT_TRUE(run.target.errors.empty()) << run.target.details[0];
    ExpectProgressThenDone(run.target, frames);
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty()) << "frame bitmaps left behind";

    auto types = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", mp4});
    EXPECT_EQ(types.out, "video\n");
    ExpectTheVideoStream(mp4, frames);

    // The decoded frames against the renderer's own frames of the same SWF.
    const std::string raw = (dir / "decoded.rgb").string();
    auto decode = RunTool({"ffmpeg", "-v", "error", "-i", mp4, "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    auto renderer = quillo::swfplayer::CreateFrameRenderer();
    ASSERT_TRUE(renderer);
    renderer->SetSwfFile(swf.c_str());
    renderer->SetImageWidth(kSide);
    renderer->SetImageHeight(kSide);
    renderer->SetRenderOption(0);
    ASSERT_TRUE(renderer->BeginConversion());
    ASSERT_EQ(renderer->GetFrameCount(), frames);
    std::ifstream in(raw, std::ios::binary);
    const std::size_t frameBytes = std::size_t(kSide) * kSide * 3;
    std::vector<uint8_t> decoded(frameBytes);
    const std::string bmp = (dir / "reference.bmp").string();
    double sum = 0, worst = 100;
    long worstFrame = -1;
    for (long i = 0; i < frames; ++i) {
        ASSERT_TRUE(in.read(reinterpret_cast<char *>(decoded.data()), std::streamsize(frameBytes))) << "frame " << i;
        renderer->SetFrameIndex(i);
        ASSERT_TRUE(renderer->RenderFrame());
        fs::remove(bmp); // the renderer writes every bitmap as a new file
        ASSERT_TRUE(renderer->SaveImageToFile(bmp.c_str()));
        int w = 0, h = 0;
        std::vector<uint8_t> rendered = ReadBmp24AsRgb(bmp, w, h);
        ASSERT_EQ(w, kSide);
        ASSERT_EQ(h, kSide);
        const double psnr = Psnr(rendered.data(), decoded.data(), frameBytes);
        sum += psnr;
        if (psnr < worst) {
            worst = psnr;
            worstFrame = i;
        }
    }
    renderer->EndConversion();
    EXPECT_FALSE(in.read(reinterpret_cast<char *>(decoded.data()), 1)) << "more frames than rendered";
    EXPECT_GE(sum / double(frames), 36.0) << "worst frame " << worstFrame << ": " << worst << " dB";
    std::cout << "mean PSNR " << sum / double(frames) << " dB, worst frame " << worstFrame << " at " << worst << " dB\n";
    fs::remove(raw);
}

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
    EXPECT_NEAR(std::stod(audio["duration"]), mp3Seconds, 0.001);
    EXPECT_NEAR(mp3Seconds, 9.0, 0.1);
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
