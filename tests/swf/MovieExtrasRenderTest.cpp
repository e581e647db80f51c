// A movie with a preloader, a navigation bar, slide texts with shadows and sounds, as an
// independent Flash player (Ruffle) shows it.
//
// Ruffle does not run here: tests/swf/make_extras_pngs.sh builds the movie with this test
// (QUILLO_EXTRAS_SWF_DIR=<folder>), renders the preloader frame and a slide frame with
// ruffle-frame and keeps them under tests/data/swf/extras. The test checks those pictures where
// the bar, the buttons, the loading bar, its caption and the texts must show.

#include "MovieExtrasTestSupport.h"

#include "platform/imaging/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace swftest;
using namespace extrastest;

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 240, kBar = 32;

struct Rgb {
    int r, g, b;
};

class Picture {
public:
    bool Load(const fs::path &path)
    {
        quillo::imaging::Image image;
        if (!image.Load(path.string(), quillo::imaging::FormatPng))
            return false;
        m_w = image.Width();
        m_h = image.Height();
        m_bgr = image.Bgr24BottomUp();
        return true;
    }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    Rgb At(int x, int y) const
    {
        const std::size_t at = static_cast<std::size_t>(((m_h - 1 - y) * m_w + x) * 3);
        return {m_bgr[at + 2], m_bgr[at + 1], m_bgr[at]};
    }
    // Whether some pixel of the box is close to the colour.
    bool AnyNear(int x0, int y0, int x1, int y1, Rgb c, int tolerance = 40) const
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Near(At(x, y), c, tolerance))
                    return true;
        return false;
    }
    static bool Near(Rgb a, Rgb b, int tolerance = 40)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
    }

private:
    int m_w = 0, m_h = 0;
    std::vector<std::uint8_t> m_bgr;
};

std::string Description(const std::string &photo, const std::string &mp3)
{
    SlideSetup first(photo, 40);
    // A text with its shadow one pixel further right and down, drawn first; then a Chinese text.
    first.extra = "<Texts>"
                  "<Text Content=\"Quillo\" FontName=\"Arial\" Bold=\"True\" Size=\"36\" XPos=\"21\" YPos=\"131\" Color=\"#000000\" />"
                  "<Text Content=\"Quillo\" FontName=\"Arial\" Bold=\"True\" Size=\"36\" XPos=\"20\" YPos=\"130\" Color=\"#FFFF00\" />"
                  "<Text Content=\"你好世界\" FontName=\"宋体\" Size=\"30\" XPos=\"20\" YPos=\"180\" Color=\"#FF0000\" />"
                  "</Texts>"
                  "<Sound FileName=\"" + mp3 + "\" AutoLoop=\"True\" />";
    SlideSetup second(photo, 40);
    std::string xml = MovieXml(SlideXml(first) + SlideXml(second), "FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\"",
                               "<NavButton BGColor=\"#336699\" /><Preloader Color=\"#0000FF\" />"
                               "<Sound FileName=\"" + mp3 + "\" AutoLoop=\"True\" />");
    const std::string size = "Width=\"540\" Height=\"540\"";
    xml.replace(xml.find(size), size.size(),
                "Width=\"" + std::to_string(kWidth) + "\" Height=\"" + std::to_string(kHeight) + "\"");
    return xml;
}

TEST(MovieExtrasRender, RufflesPicturesShowEveryPart)
{
    const std::string dir = FreshDir("MovieExtrasRender");
    ScopedTempFolder temp(dir + "tmp/");
    WritePhoto(dir + "a.jpg", kWidth, kHeight, "blue");
    WriteMp3(dir + "tone.mp3");
    const BuildResult r = BuildDescription(dir, Description(dir + "a.jpg", dir + "tone.mp3"));
    ASSERT_TRUE(r.written);
    ASSERT_EQ(r.movie.timeline.FrameOfLabel("Preloader"), 0);
    const int slideFrame = r.movie.timeline.FrameOfLabel("Slide_1") + 2;
    ASSERT_GT(slideFrame, 2);

    if (const char *out = std::getenv("QUILLO_EXTRAS_SWF_DIR"); out && *out) {
        fs::create_directories(out);
        fs::copy_file(dir + "movie.swf", fs::path(out) / "extras.swf", fs::copy_options::overwrite_existing);
        std::ofstream(fs::path(out) / "frames.txt") << 0 << ' ' << slideFrame << '\n';
    }

    const fs::path pictures = fs::path(QUILLO_TEST_DATA) / "swf" / "extras";
    Picture preloader, slide;
    ASSERT_TRUE(preloader.Load(pictures / "preloader.png"));
    ASSERT_TRUE(slide.Load(pictures / "slide.png"));
    ASSERT_EQ(slide.Width(), kWidth);
    ASSERT_EQ(slide.Height(), kHeight + kBar);

    // Preloader: the half-transparent blue bar inside the blue outline, centred just below the
    // middle, and the blue caption above it.
    const int x0 = (kWidth - 202) / 2, y0 = kHeight / 2;
    EXPECT_TRUE(Picture::Near(preloader.At(x0 + 100, y0 + 4), {135, 135, 255}, 30));
    EXPECT_TRUE(preloader.AnyNear(x0 + 100, y0, x0 + 100, y0 + 2, {60, 60, 255}, 30)); // the hairline
    EXPECT_TRUE(preloader.AnyNear(x0 + 2, y0 - 12, x0 + 60, y0 - 3, {0, 0, 255}, 60));
    EXPECT_TRUE(Picture::Near(preloader.At(x0 + 100, y0 - 30), {255, 255, 255}, 10));

    // Slide: the bar across the bottom, the five buttons of the playing movie (first, previous,
    // pause, next, last) at its right end, grey circles with white icons.
    EXPECT_TRUE(Picture::Near(slide.At(10, kHeight + 16), {0x33, 0x66, 0x99}, 10));
    const int left = kWidth - 136, cy = kHeight + 16;
    const struct {
        int cx, iconX;
    } buttons[] = {{16, 10}, {42, 39}, {68, 64}, {94, 97}, {120, 126}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.cx);
        EXPECT_TRUE(Picture::Near(slide.At(left + b.cx, cy + 10), {0x40, 0x40, 0x40}, 20));
        EXPECT_TRUE(Picture::Near(slide.At(left + b.iconX, cy), {255, 255, 255}, 30));
    }
    // The play button's triangle is not shown while the movie plays: the pause bars' gap is grey.
    EXPECT_TRUE(Picture::Near(slide.At(left + 68, cy), {0x40, 0x40, 0x40}, 30));

    // Over the plain blue lower left of the photo: the yellow text with its black shadow, and
    // the red Chinese text below it.
    EXPECT_TRUE(slide.AnyNear(20, 135, 140, 166, {255, 255, 0}, 30));
    EXPECT_TRUE(slide.AnyNear(20, 135, 141, 167, {0, 0, 0}, 30));
    EXPECT_TRUE(slide.AnyNear(20, 183, 140, 212, {255, 0, 0}, 40));
}

} // namespace
