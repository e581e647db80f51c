// The movie frame: settings read from the description, the first frame, the step callback and
// its cancel, failures before anything is built, and the movie link.

#include "BuilderTestSupport.h"

#include "model/SlideList.h"
#include "swf/BuildSwf.h"
#include "swf/HtmlColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace swftest;

namespace {

class MovieFrameTest : public ::testing::Test {
protected:
    // Each test works in its own folder, named after the running test, with a 54 by 54 red photo
    // that every slide of the fixture uses.
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "red");
    }
    // Builds the XML of one slide of the fixture photo; an empty transition leaves the slide
    // without one, so the frame counts in the tests below stay two per slide.
    std::string OneSlide(const std::string &transition = "") const
    {
        SlideSetup s;
        s.image = m_photo;
        s.endTime = 8; // 2 frames at 25 fps
        s.transition = transition;
        return SlideXml(s);
    }
    std::string m_dir;
    std::string m_photo;
};

// ParseHex reads hex digits until the first character that is not one. For example, "1g" gives 1,
// while "g1" and "" give 0, and "FFFFFFFF" fills all 32 bits of the unsigned result.
TEST(ParseHexTest, ReadsLeadingHexDigits)
{
    const struct {
        const char *text;
        unsigned int value;
    } cases[] = {{"1A", 26}, {"ff", 255}, {"1g", 1}, {"", 0}, {"g1", 0}, {"FFFFFFFF", 0xFFFFFFFFu}, {"00aB", 0xAB}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseHex(c.text), c.value) << c.text;
}

// The colour word puts red in the low byte and blue in the third. For example, "#123456" gives
// 0x00563412. Text that is not hex, such as "#GG0000", and empty text both give 0.
TEST(ParseHtmlColorTest, TurnsHashRgbIntoBgrWord)
{
    const struct {
        const char *text;
        std::uint32_t color;
    } cases[] = {{"#FF0000", 0x000000FF}, {"#123456", 0x00563412}, {"#00ff80", 0x0080FF00},
                 {"#GG0000", 0},          {"#1", 0x00010001},      {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ParseHtmlColor(c.text), c.color) << c.text;
}

// A missing FrameRate gives 15 and missing sizes give 320 by 240. Only the exact text "True" turns
// Loop on, so "true", "TRUE" and "yes" leave it off. A NavButton adds its height below the stage:
// the default of 32 turns 80 into 112, and Height="10" gives 90.
TEST_F(MovieFrameTest, ReadsStageRateColourAndLoopFromTheRoot)
{
    MovieSettingsGuard settings;
    const struct {
        std::string rootAttrs;
        std::string slidesAttrs;
        std::string rootChildren;
        int stageW, stageH, swfH, rate;
        std::uint32_t color;
        int loop;
    } cases[] = {
        {"FrameRate=\"25\" BGColor=\"#00ff80\" Loop=\"True\"", "Width=\"540\" Height=\"540\"", "", 540, 540, 540, 25, 0x0080FF00, 1},
        {"BGColor=\"#123456\"", "", "", 320, 240, 240, 15, 0x00563412, 0},
        {"FrameRate=\"12\" BGColor=\"00FF80\" Loop=\"true\"", "Width=\"100\" Height=\"80\"", "", 100, 80, 80, 12, 0x00332211, 0},
        {"BGColor=\"#0F8\" Loop=\"TRUE\"", "Width=\"100\" Height=\"80\"", "", 100, 80, 80, 15, 0x00332211, 0},
        {"Loop=\"yes\"", "Width=\"100\" Height=\"80\"", "", 100, 80, 80, 15, 0x00332211, 0},
        {"BGColor=\"#GG0000\"", "Width=\"100\" Height=\"80\"", "<NavButton />", 100, 80, 112, 15, 0, 0},
        {"", "Width=\"100\" Height=\"80\"", "<NavButton Height=\"10\" />", 100, 80, 90, 15, 0x00332211, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rootAttrs + " " + c.slidesAttrs + " " + c.rootChildren);
        // Seeds the colour global with a marker, so a BGColor without '#' or in the three-digit
        // form shows up as the marker left unchanged rather than as a parsed value.
        g_movieBgColor = 0x00332211;
        const std::string xml = "<Movie " + c.rootAttrs + " >" + c.rootChildren + "<Slides " + c.slidesAttrs + " >"
                                + OneSlide() + "</Slides></Movie>";
        BuildResult r = BuildDescription(m_dir, xml);
        ASSERT_TRUE(r.written);
        EXPECT_EQ(g_movieWidth, c.stageW);
        EXPECT_EQ(g_movieHeight, c.stageH);
        EXPECT_EQ(g_movieFrameRate, c.rate);
        EXPECT_EQ(g_movieBgColor, c.color);
        EXPECT_EQ(int(g_movieLoop), c.loop);
        EXPECT_EQ(r.movie.version, 5);
        EXPECT_DOUBLE_EQ(r.movie.stage.xMax, c.stageW);
        EXPECT_DOUBLE_EQ(r.movie.stage.yMax, c.swfH);
        EXPECT_DOUBLE_EQ(r.movie.frameRate, c.rate);
        ASSERT_TRUE(r.movie.hasBackground);
        // The background bytes come in colour-word order, so bg[0] is compared with the low byte,
        // which holds red.
        EXPECT_EQ(r.movie.bg[0], c.color & 0xFF);
        EXPECT_EQ(r.movie.bg[1], (c.color >> 8) & 0xFF);
        EXPECT_EQ(r.movie.bg[2], (c.color >> 16) & 0xFF);
    }
}

// A DisablePrint of exactly "True" adds a frame before the slide holding the menu script, which
// moves Slide_1 to frame 1; "TRUE" is not honoured. AutoStart="False" adds a guarded stop script
// to the slide frame. The stage mask clips every depth up to 8999, and the stage itself is a
// sprite, which has tag 39.
TEST_F(MovieFrameTest, FirstFrameHoldsStageClipsStartScriptsAndSlideOne)
{
    const struct {
        std::string rootAttrs;
        std::vector<std::string> frame0;
        std::vector<std::string> slideFrame; // scripts of the frame labelled Slide_1
        int slideFrameIndex;
    } cases[] = {
        {"FrameRate=\"25\" Loop=\"True\"",
         {},
         {"if(_root.bRun==undefined)_root.bRun=1;", "_root.totalSlides=1;", "_root.curSlide=1;"},
         0},
        {"FrameRate=\"25\" Loop=\"True\" DisablePrint=\"True\"",
         {"Stage.showMenu = false;"},
         {"if(_root.bRun==undefined)_root.bRun=1;", "_root.totalSlides=1;", "_root.curSlide=1;"},
         1},
        {"FrameRate=\"25\" Loop=\"True\" DisablePrint=\"TRUE\" AutoStart=\"False\"",
         {},
         {"if(_root.bRun==undefined)_root.stop();", "if(_root.bRun==undefined)_root.bRun=0;", "_root.totalSlides=1;",
          "_root.curSlide=1;"},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rootAttrs);
        BuildResult r = BuildDescription(m_dir, MovieXml(OneSlide(), c.rootAttrs));
        ASSERT_TRUE(r.written);
        const Timeline &t = r.movie.timeline;
        ASSERT_EQ(t.FrameOfLabel("Slide_1"), c.slideFrameIndex);
        const Frame &first = t.frames[0];
        ASSERT_EQ(first.display.count(DEPTH_STAGE_MASK), 1u);
        EXPECT_EQ(first.display.at(DEPTH_STAGE_MASK).clipDepth, 8999);
        ASSERT_EQ(first.display.count(DEPTH_STAGE), 1u);
        EXPECT_EQ(first.display.at(DEPTH_STAGE).clipDepth, 0);
        const auto &stageClip = r.movie.dictionary.at(first.display.at(DEPTH_STAGE).character);
        EXPECT_EQ(stageClip.tag, 39);
        // Only when the extra frame is there does frame 0 differ from the slide frame: it must
        // then hold just the menu script and no slide image.
        if (c.slideFrameIndex == 1) {
            EXPECT_EQ(first.actions, CompiledAll(c.frame0));
            EXPECT_EQ(first.display.count(DEPTH_SLIDE_IMAGE), 0u);
        }
        const Frame &slide = t.frames[c.slideFrameIndex];
        EXPECT_EQ(slide.actions, CompiledAll(c.slideFrame));
        EXPECT_EQ(slide.display.count(DEPTH_SLIDE_IMAGE), 1u);
    }
}

// The build reports steps through the callback. Three slides give 5 calls. With cancelAt k (1 to
// 3), the counter sees k+1 calls and k-1 slides get labels, yet the result is still 1 and the
// movie is still written. A description that cannot be read gives -1 and no calls, and one that
// does not parse gives -2.
TEST_F(MovieFrameTest, StepCallbackAndResults)
{
    const std::string three = OneSlide() + OneSlide() + OneSlide();
    const struct {
        const char *what;
        std::string xml;
        bool writeXml;       // else the description path is `absentPath` in the folder
        std::string absentPath;
        int cancelAt;
        int result, steps;
        bool written;
        int slides; // labels found
    } cases[] = {
        {"three slides", MovieXml(three), true, "", 0, 1, 5, true, 3},
        {"cancel at once", MovieXml(three), true, "", 1, 1, 2, true, 0},
        {"cancel after slide 1", MovieXml(three), true, "", 2, 1, 3, true, 1},
        {"cancel after slide 2", MovieXml(three), true, "", 3, 1, 4, true, 2},
        {"no Slides", "<Movie FrameRate=\"25\" ></Movie>", true, "", 0, 1, 1, true, 0},
        {"missing file", "", false, "absent.xml", 0, -1, 0, false, 0},
        // A folder opens but cannot be read: it cannot be opened as a description either.
        {"a folder", "", false, "folder.xml", 0, -1, 0, false, 0},
        {"a device", "", false, "/dev/zero", 0, -1, 0, false, 0},
        {"not well formed", "<Movie><Slides></Movie>", true, "", 0, -2, 0, false, 0},
        {"no element", "just text", true, "", 0, -2, 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BuildResult r;
        if (c.writeXml) {
            r = BuildDescription(m_dir, c.xml, c.cancelAt);
        } else {
            // The folder is made in every iteration that does not write XML; an existing directory
            // does not stop the run, and the "a folder" case needs it in place.
            std::filesystem::create_directory(m_dir + "folder.xml");
            // An absolute path such as /dev/zero is used as given; any other name is taken inside
            // the test folder.
            const std::string path = c.absentPath[0] == '/' ? c.absentPath : m_dir + c.absentPath;
            StepCounter counter;
            // The description was never written here, so BuildSwf is called directly with its own
            // step counter, and whether the output file exists shows whether anything was built.
            r.result = BuildSwf(path, m_dir + "absent.swf", &StepCounter::Step, &counter);
            r.steps = counter.calls;
            r.written = FileExists(m_dir + "absent.swf");
        }
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.written, c.written);
        if (!r.written)
            continue;
        int labels = 0;
        // Counts which of Slide_1 to Slide_3 have a frame; FrameOfLabel gives a negative value for
        // a label it does not find.
        for (int k = 1; k <= 3; ++k)
            labels += r.movie.timeline.FrameOfLabel("Slide_" + std::to_string(k)) >= 0;
        EXPECT_EQ(labels, c.slides);
        // Two frames per slide and no transition: a cancel leaves exactly the slides built.
        if (c.cancelAt > 0) {
            int photoFrames = 0;
            for (const Frame &f : r.movie.timeline.frames)
                photoFrames += f.display.count(DEPTH_SLIDE_IMAGE) == 1;
            EXPECT_EQ(photoFrames, 2 * c.slides);
        }
    }
}

// The movie's height is the slides' height plus the bar's height, and it must stay within 32767.
// For example, 32735 plus the default bar of 32 gives 32767 and is built, while 32736 plus 32 is
// refused, and so is 32768 without a bar. Zero is accepted. Negative sizes and sums that overflow
// int are refused before any step, with kBuildRefused and a single message naming 32767.
TEST_F(MovieFrameTest, RefusesStageSizesTheMovieCannotCarry)
{
    MovieSettingsGuard settings;
    const struct {
        std::string slidesAttrs;
        std::string rootChildren;
        bool built;
    } cases[] = {
        {"Width=\"32767\" Height=\"32735\"", "<NavButton />", true},
        {"Width=\"0\" Height=\"0\"", "<NavButton Height=\"0\" />", true},
        {"Width=\"540\" Height=\"540\"", "<NavButton Height=\"2147483647\" />", false},
        {"Width=\"540\" Height=\"32736\"", "<NavButton />", false},
        {"Width=\"540\" Height=\"540\"", "<NavButton Height=\"-1\" />", false},
        {"Width=\"2147483647\" Height=\"540\"", "", false},
        {"Width=\"540\" Height=\"32768\"", "", false},
        {"Width=\"-540\" Height=\"540\"", "", false},
        {"Width=\"540\" Height=\"-1\"", "", false},
        {"Width=\"540\" Height=\"-2147483648\"", "<NavButton Height=\"2147483647\" />", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slidesAttrs + " " + c.rootChildren);
        const std::string xml = "<Movie FrameRate=\"25\" >" + c.rootChildren + "<Slides " + c.slidesAttrs + " >" +
                                OneSlide() + "</Slides></Movie>";
        const BuildResult r = BuildDescription(m_dir, xml);
        EXPECT_EQ(r.written, c.built);
        if (c.built) {
            EXPECT_EQ(r.result, 1);
            EXPECT_TRUE(r.messages.empty());
            continue;
        }
        EXPECT_EQ(r.result, kBuildRefused);
        EXPECT_EQ(r.steps, 0);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_NE(r.messages[0].find("32767"), std::string::npos) << r.messages[0];
    }
}

TEST_F(MovieFrameTest, LinkScriptsOpenExactlyTheirAddress)
{
    const struct {
        std::string url, target;
    } cases[] = {
        {"http://example.com/a?b=1&c=2", "_blank"},
        {"http://example.com/it's\\\"here\"", "_self"},
        {"http://x/');_root.stop();('", ""},
    };
    // Escapes quotes, apostrophes and ampersands for an XML attribute, so the description carries
    // each address exactly. The cases include quotes, backslashes and script-like text, which must
    // reach the button's actions unchanged.
    auto attr = [](const std::string &s) {
        std::string out;
        for (char ch : s)
            out += ch == '"' ? std::string("&quot;") : ch == '\'' ? std::string("&apos;") : ch == '&' ? std::string("&amp;") : std::string(1, ch);
        return out;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const std::string link = "<Link URL=\"" + attr(c.url) + "\" Target=\"" + attr(c.target) + "\" />";
        SlideSetup s;
        s.image = m_photo;
        s.endTime = 8;
        s.extra = link;
        BuildResult r = BuildDescription(m_dir, MovieXml(SlideXml(s), "FrameRate=\"25\" Loop=\"True\"", link));
        ASSERT_TRUE(r.written);
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        int buttons = 0;
        // Tag 34 is a DefineButton2. Each link button must hold the exact address and target among
        // its action strings.
        for (const auto &[id, ch] : r.movie.dictionary) {
            if (ch.tag != 34)
                continue;
            ++buttons;
            EXPECT_EQ(ch.buttonCondition & 0xFF, 4) << "mouse down over the button";
            const std::vector<std::string> strings = ActionStrings(ch.buttonActions);
            EXPECT_NE(std::find(strings.begin(), strings.end(), c.url), strings.end());
            EXPECT_NE(std::find(strings.begin(), strings.end(), c.target), strings.end());
        }
        EXPECT_EQ(buttons, 2) << "movie link and slide link";
        // The slide link lives at depth 10 for the slide's frames only; the movie link has no
        // fixed depth and stays.
        const Timeline &t = r.movie.timeline;
        ASSERT_GE(t.frames.size(), 2u);
        ASSERT_EQ(t.frames[0].display.count(DEPTH_SLIDE_LINK), 1u);
        EXPECT_EQ(t.frames[0].display.at(DEPTH_SLIDE_LINK).name, "LinkURL");
        int movieLinks = 0;
        // The movie link is the object named LinkURL at any depth other than the slide link's.
        for (const auto &[depth, o] : t.frames[0].display)
            movieLinks += depth != DEPTH_SLIDE_LINK && o.name == "LinkURL";
        EXPECT_EQ(movieLinks, 1);
    }
}

// A slide link without a URL defines no button (tag 34) and places nothing at the slide link
// depth.
TEST_F(MovieFrameTest, SlideLinkNeedsAnAddress)
{
    SlideSetup s;
    s.image = m_photo;
    s.endTime = 8;
    s.extra = "<Link Target=\"_blank\" />";
    BuildResult r = BuildDescription(m_dir, MovieXml(SlideXml(s)));
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.movie.CountDefinitions({34}), 0);
    EXPECT_EQ(r.movie.timeline.frames[0].display.count(DEPTH_SLIDE_LINK), 0u);
}

// The handler shows its format text as it stands, under a fixed heading line: "%s" is not filled
// in and the extra argument is ignored.
TEST(MingErrorHandlerTest, ShowsTheKitsMessageUnderTheBuildersHeading)
{
    std::vector<std::string> shown;
    SetBuilderMessageBox([&shown](const std::string &m) { shown.push_back(m); });
    MingErrorHandler("Unrecognised file type %s", "ignored");
    // Clears the hook before the checks, so no later message reaches a lambda that holds a
    // reference to this test's local vector.
    SetBuilderMessageBox(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "生成视频出现少许错误(可能是您的图片文件不规范导致):\nUnrecognised file type %s");
}

} // namespace
