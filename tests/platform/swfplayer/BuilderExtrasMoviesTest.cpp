// The builder's movies with a preloader, a navigation bar, slide texts with shadows (a Latin and a
// Chinese one), a slide sound and a movie sound, kept with Ruffle's pictures of some of their
// frames under tests/data/swfplayer/builder-extras for the conformance test.
//
// The movies are kept rather than built in the conformance test because their glyphs come from
// the fonts of the machine that builds them, and Ruffle's pictures are of those glyphs. This test
// builds them again with the real builder and checks that the kept frame numbers still point at
// the preloader, a slide with its texts and a frame of the transition; with
// QUILLO_BUILDER_EXTRAS_OUT=<folder> it writes the movies and frames.txt there, which is what
// tests/data/swfplayer/refresh_builder_extras.sh uses before Ruffle renders the frames.

#include "platform/swfplayer/SwfReader.h"
#include "swf/BuildSwf.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// fontconfig leaks a little while parsing its configuration files when the builder looks up the
// texts' fonts; that is not ours to fix.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace quillo::swfplayer {
namespace {

namespace fs = std::filesystem;

struct Variant {
    std::string name;
    int width, height; // slide area; the navigation bar adds its strip below
    bool loop;
    std::string transition;
    std::string navColor, preloaderColor;
    int transitionFrame; // the kept frame of the transition, counted from its first frame
};

// The push moves the slides 12.8 pixels a frame; its kept frame, halfway, puts the seam between
// them inside a pixel.
const Variant kVariants[] = {
    {"extras_loop", 320, 240, true, "向左推开", "#336699", "#0000FF", 12},
    {"extras_once", 320, 200, false, "圆形进入", "#884422", "#CC0000", 12},
    {"extras_full", 540, 540, true, "逐渐淡入", "#000000", "#008000", 12},
};

// A photo with a contrasting disc and bar over a plain background, so motion and texts show.
void WritePhoto(const std::string &path, int w, int h, const std::string &color)
{
    Magick::InitializeMagick(nullptr);
    Magick::Image image(Magick::Geometry(w, h), Magick::Color(color));
    image.fillColor(Magick::Color("white"));
    image.strokeColor(Magick::Color("black"));
    image.strokeWidth(2);
    image.draw(Magick::DrawableCircle(w * 0.3, h * 0.3, w * 0.3, h * 0.1));
    image.fillColor(Magick::Color("yellow"));
    image.draw(Magick::DrawableRectangle(w * 0.55, h * 0.1, w * 0.7, h * 0.9));
    image.magick("JPEG");
    image.quality(85);
    image.write(path);
}

// MPEG-1 Layer III frames of 128 kbit/s at 44.1 kHz stereo with silent data.
void WriteMp3(const std::string &path)
{
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 40; ++i) {
        std::string frame(417, '\0');
        frame[0] = '\xFF', frame[1] = '\xFB', frame[2] = '\x90';
        out << frame;
    }
}

std::string Key(int time, int scale)
{
    return "<PanZoom Time=\"" + std::to_string(time) + "\" XScale=\"" + std::to_string(scale) + "\" YScale=\"" +
           std::to_string(scale) + "\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />";
}

// Two slides of one second at 25 fps; the first has the texts (a black shadow one pixel right and
// down of a yellow text, then a red Chinese text), its own sound and the transition.
std::string Description(const Variant &v, const std::string &dir)
{
    const std::string sound = "<Sound FileName=\"" + dir + "tone.mp3\" AutoLoop=\"True\" />";
    const int y = v.height / 2;
    const std::string texts =
        "<Texts>"
        "<Text Content=\"Quillo\" FontName=\"Arial\" Bold=\"True\" Size=\"36\" XPos=\"21\" YPos=\"" +
        std::to_string(y + 1) +
        "\" Color=\"#000000\" />"
        "<Text Content=\"Quillo\" FontName=\"Arial\" Bold=\"True\" Size=\"36\" XPos=\"20\" YPos=\"" +
        std::to_string(y) +
        "\" Color=\"#FFFF00\" />"
        "<Text Content=\"你好世界\" FontName=\"宋体\" Size=\"30\" XPos=\"20\" YPos=\"" +
        std::to_string(y + 45) +
        "\" Color=\"#FF0000\" />"
        "</Texts>";
    const std::string first = "<Slide><Image FileName=\"" + dir + "a.jpg\" /><PanZooms>" + Key(0, 100) + Key(100, 100) +
                              "</PanZooms>" + texts + sound + "<Transition Name=\"" + v.transition +
                              "\" Duration=\"100\" /></Slide>";
    const std::string second = "<Slide><Image FileName=\"" + dir + "b.jpg\" /><PanZooms>" + Key(0, 100) +
                               Key(100, 110) + "</PanZooms></Slide>";
    return "<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"" + std::string(v.loop ? "True" : "False") + "\" >" +
           "<NavButton BGColor=\"" + v.navColor + "\" /><Preloader Color=\"" + v.preloaderColor + "\" />" + sound +
           "<Slides Width=\"" + std::to_string(v.width) + "\" Height=\"" + std::to_string(v.height) + "\" >" + first +
           second + "</Slides></Movie>";
}

int Continue(void *)
{
    return 1;
}

int FrameOfLabel(const Movie &movie, const std::string &label)
{
    for (const auto &[name, frame] : movie.timeline.labels)
        if (name == label)
            return frame;
    return -1;
}

// The frames.txt line of a kept set: name and its frames.
std::map<std::string, std::string> KeptFrames()
{
    std::map<std::string, std::string> kept;
    std::ifstream in(std::string(QUILLO_TEST_DATA) + "/swfplayer/builder-extras/frames.txt");
    for (std::string name, frames; in >> name >> frames;)
        kept[name] = frames;
    return kept;
}

TEST(BuilderExtrasMovies, KeptFramesStillShowThePreloaderASlideAndTheTransition)
{
    const char *out = std::getenv("QUILLO_BUILDER_EXTRAS_OUT");
    const bool writing = out && *out;
    if (writing) {
        fs::create_directories(out);
        std::ofstream(fs::path(out) / "frames.txt", std::ios::trunc);
    }
    const auto kept = KeptFrames();
    for (const Variant &v : kVariants) {
        SCOPED_TRACE(v.name);
        const fs::path dir = quillo::testing::ScratchFolder("builder-extras") / v.name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string d = dir.string() + "/";
        WritePhoto(d + "a.jpg", v.width, v.height, "blue");
        WritePhoto(d + "b.jpg", v.width, v.height, "#2e8b57");
        WriteMp3(d + "tone.mp3");
        std::ofstream(d + "movie.xml", std::ios::binary) << Description(v, d);
        SetBuilderMessageBox([](const std::string &message) { ADD_FAILURE() << "builder message: " << message; });
        ASSERT_EQ(BuildSwf(d + "movie.xml", d + "movie.swf", &Continue, nullptr), 1);
        SetBuilderMessageBox(nullptr);

        std::string error;
        auto movie = ReadSwfFile(d + "movie.swf", &error);
        ASSERT_TRUE(movie) << error;
        EXPECT_EQ(movie->width / 20, v.width);
        EXPECT_GT(movie->height / 20, v.height); // the navigation bar's strip
        const int preloader = FrameOfLabel(*movie, "Preloader");
        const int slide1 = FrameOfLabel(*movie, "Slide_1"), slide2 = FrameOfLabel(*movie, "Slide_2");
        ASSERT_EQ(preloader, 0);
        ASSERT_GT(slide1, preloader);
        // slide 1 shows for 25 frames, then the transition runs until slide 2
        const int transitionStart = slide1 + 25;
        ASSERT_GT(slide2, transitionStart + v.transitionFrame);
        const std::string frames = std::to_string(preloader) + "," + std::to_string(slide1 + 12) + "," +
                                   std::to_string(transitionStart + v.transitionFrame);

        if (writing) {
            fs::copy_file(d + "movie.swf", fs::path(out) / (v.name + ".swf"), fs::copy_options::overwrite_existing);
            std::ofstream(fs::path(out) / "frames.txt", std::ios::app) << v.name << ' ' << frames << '\n';
        } else {
            auto it = kept.find(v.name);
            ASSERT_NE(it, kept.end()) << "not kept; run tests/data/swfplayer/refresh_builder_extras.sh";
            EXPECT_EQ(it->second, frames)
                << "the builder's frames moved; run tests/data/swfplayer/refresh_builder_extras.sh";
        }
    }
}

} // namespace
} // namespace quillo::swfplayer
