// The preloader: its two frames and scripts, the bar, board and caption and where they stand.

#include "MovieExtrasTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace swftest;
using namespace extrastest;

namespace {

// Builds movies with a Preloader element and checks the two frames the builder puts before the
// slides. The first frame holds the script that sets bar_mc's x-scale from bytes loaded, and the
// second jumps back to the Preloader label. The bar, board and caption sit at depths 9000 to 9002
// around a box 202 wide, centred horizontally. Build rewrites the stage width so that centring can
// be checked on a narrow stage. ClipColour and PenRuns read the single shape inside each one-frame
// clip.
class PreloaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "red");
        m_temp = std::make_unique<ScopedTempFolder>(m_dir + "tmp/");
    }

    BuildResult Build(const std::string &preloader, int width = 540)
    {
        std::string xml = MovieXml(SlideXml(SlideSetup(m_photo, 8)), "FrameRate=\"25\" BGColor=\"#FFFFFF\"", preloader);
        const std::string size = "Width=\"540\"";
        // MovieXml must emit exactly Width="540"; otherwise find returns npos and replace throws
        // std::out_of_range.
        xml.replace(xml.find(size), size.size(), "Width=\"" + std::to_string(width) + "\"");
        return BuildDescription(m_dir, xml);
    }

    std::string m_dir, m_photo;
    std::unique_ptr<ScopedTempFolder> m_temp;
};

// The colour of the first fill or line of the one shape inside a one-frame clip.
quillo::swfformat::Rgba ClipColour(const Movie &movie, int clipId, bool fill)
{
    // EXPECT is used rather than ASSERT so the function can still return. An empty style list
    // records a failure and gives a zero Rgba instead of indexing past the end.
    const Character &clip = movie.dictionary.at(clipId);
    EXPECT_EQ(clip.tag, 39);
    EXPECT_EQ(clip.sprite.frames.size(), 1u);
    const auto &display = clip.sprite.frames.at(0).display;
    EXPECT_EQ(display.size(), 1u);
    const auto styles = ReadShape(movie.dictionary.at(display.begin()->second.character)).shape.styles;
    if (fill) {
        EXPECT_EQ(styles.fills.size(), 1u);
        return styles.fills.empty() ? quillo::swfformat::Rgba{} : styles.fills[0].color;
    }
    EXPECT_EQ(styles.lines.size(), 1u);
    return styles.lines.empty() ? quillo::swfformat::Rgba{} : styles.lines[0].color;
}

TEST_F(PreloaderTest, TwoLoadingFramesWithBarBoardAndCaption)
{
    // The short form "#0C2" is not accepted and leaves the default black. The 201-wide case places
    // the 202-wide box half a pixel left of the stage.
    const struct {
        const char *element;
        int width;
        std::uint8_t r, g, b;
    } cases[] = {
        {"<Preloader />", 540, 0, 0, 0},
        {"<Preloader Color=\"#00C020\" />", 540, 0, 0xC0, 0x20},
        {"<Preloader Color=\"#0C2\" />", 201, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        const BuildResult r = Build(c.element, c.width);
        ASSERT_TRUE(r.written);
        const Timeline &main = r.movie.timeline;
        ASSERT_EQ(main.FrameOfLabel("Preloader"), 0);
        ASSERT_GE(main.frames.size(), 3u);
        EXPECT_EQ(main.frames[0].actions, CompiledAll({"byteloaded = _root.getBytesLoaded();",
                                                       "bytetotal = _root.getBytesTotal();",
                                                       "loaded = int ((byteloaded / bytetotal) * 100);",
                                                       "bar_mc._xscale = loaded;"}));
        EXPECT_EQ(main.frames[1].actions, CompiledAll({"if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}"}));

        // For width 540, x = (540 − 202) × 0.5 = 169; for width 201, x = −0.5.
        const double x = (c.width - 202) * 0.5;
        const struct {
            int depth;
            const char *name;
            double x, y;
        } items[] = {{9000, "bar_mc", x, 270}, {9001, "board_mc", x, 270}, {9002, "Loading...", x + 2, 267}};
        for (const auto &item : items) {
            SCOPED_TRACE(item.name);
            ASSERT_TRUE(main.frames[0].display.contains(item.depth));
            const DisplayObject &o = main.frames[0].display.at(item.depth);
            EXPECT_EQ(o.name, item.name);
            EXPECT_DOUBLE_EQ(o.matrix.x, item.x);
            EXPECT_DOUBLE_EQ(o.matrix.y, item.y);
            EXPECT_TRUE(main.frames[1].display.contains(item.depth));
            EXPECT_FALSE(main.frames[2].display.contains(item.depth)); // gone after the loop
        }
        const auto fill = ClipColour(r.movie, main.frames[0].display.at(9000).character, true);
        // The bar is filled in the chosen colour at alpha 120, and the board's outline uses the
        // same colour fully opaque.
        EXPECT_EQ(std::tuple(fill.r, fill.g, fill.b, fill.a), std::tuple(c.r, c.g, c.b, std::uint8_t{120}));
        const auto line = ClipColour(r.movie, main.frames[0].display.at(9001).character, false);
        EXPECT_EQ(std::tuple(line.r, line.g, line.b, line.a), std::tuple(c.r, c.g, c.b, std::uint8_t{255}));
        const Character &board = r.movie.dictionary.at(main.frames[0].display.at(9001).character);
        EXPECT_TRUE(ReadShape(r.movie.dictionary.at(board.sprite.frames[0].display.begin()->second.character))
                        .shape.styles.fills.empty());
        // The bar filled inside the outline, one pixel in from it on every side.
        const struct {
            int depth;
            std::uint32_t fill;
            double x0, y0, x1, y1;
        } rectangles[] = {{9000, 1, 2, 2, 201, 6}, {9001, 0, 1, 1, 202, 7}};
        for (const auto &e : rectangles) {
            SCOPED_TRACE(e.depth);
            const Character &clip = r.movie.dictionary.at(main.frames[0].display.at(e.depth).character);
            const auto runs =
                PenRuns(ReadShape(r.movie.dictionary.at(clip.sprite.frames[0].display.begin()->second.character)));
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_EQ(runs[0].fill, e.fill);
            EXPECT_EQ(runs[0].points, (std::vector<std::pair<double, double>>{
                                          {e.x0, e.y0}, {e.x1, e.y0}, {e.x1, e.y1}, {e.x0, e.y1}, {e.x0, e.y0}}));
        }

        const auto caption = ReadText(r.movie.dictionary.at(main.frames[0].display.at(9002).character));
        ASSERT_FALSE(caption.records.empty());
        const auto &record = caption.records.front();
        EXPECT_EQ(record.height, 240);
        ASSERT_TRUE(record.color && record.fontId);
        EXPECT_EQ(std::tuple(record.color->r, record.color->g, record.color->b), std::tuple(c.r, c.g, c.b));
        const auto font = ReadFont(r.movie.dictionary.at(*record.fontId));
        EXPECT_EQ(font.name, "Arial");
        EXPECT_FALSE(font.bold || font.italic);
        EXPECT_EQ(record.glyphs.size(), 10u); // "Loading..."
    }
}

// Without the element there is no Preloader label (FrameOfLabel gives −1), and no frame uses
// depths 9000 to 9002.
TEST_F(PreloaderTest, NoElementNoFrames)
{
    const BuildResult r = Build("");
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.movie.timeline.FrameOfLabel("Preloader"), -1);
    for (const Frame &frame : r.movie.timeline.frames)
        for (int depth : {9000, 9001, 9002})
            EXPECT_FALSE(frame.display.contains(depth));
}

TEST_F(PreloaderTest, WithoutTheArialFontThereIsNoCaption)
{
    std::filesystem::create_directories(m_temp->Path() + "Arial_0_0.fdb"); // the font file cannot be written
    const BuildResult r = Build("<Preloader />");
    ASSERT_TRUE(r.written);
    const Timeline &main = r.movie.timeline;
    ASSERT_EQ(main.FrameOfLabel("Preloader"), 0);
    EXPECT_TRUE(main.frames[0].display.contains(9000));
    EXPECT_TRUE(main.frames[0].display.contains(9001));
    // Only the caption is dropped: the bar and board stay, and the second frame still has its
    // single jump-back script.
    EXPECT_FALSE(main.frames[0].display.contains(9002));
    EXPECT_EQ(main.frames[1].actions.size(), 1u);
}

} // namespace
