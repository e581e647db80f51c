// A slide's own frames: frame count from the two keys, the photo's position, scale and alpha in
// each frame, the label, the end-of-movie scripts, and slides that cannot be built.

#include "BuilderTestSupport.h"

#include "model/SlideList.h"
#include "swf/BuildSwf.h"
#include "swf/BuilderXml.h"
#include "swf/SlideBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace swftest;

namespace {

class SlideFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_photo = m_dir + "a.jpg";
        WritePhoto(m_photo, 54, 54, "red");
    }
    // The photo's placement at depth 1006 in every frame that shows it.
    static std::vector<DisplayObject> PhotoFrames(const Timeline &t)
    {
        std::vector<DisplayObject> out;
        for (const Frame &f : t.frames)
            if (f.display.count(DEPTH_SLIDE_IMAGE))
                out.push_back(f.display.at(DEPTH_SLIDE_IMAGE));
        return out;
    }
    std::string m_dir;
    std::string m_photo;
};

TEST_F(SlideFramesTest, KeysGiveFramesPositionsScalesAndAlpha)
{
    const struct {
        const char *what;
        std::string keys;
        std::vector<double> x, scale, alpha;
    } cases[] = {
        {"3 s at 25 fps: 75 frames", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"300\" XPos=\"74\" YPos=\"0\" />",
         std::vector<double>(75), std::vector<double>(75, 1.0), std::vector<double>(75, 1.0)},
        {"n = 1 gives 2 frames", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"4\" XPos=\"10\" YPos=\"0\" />",
         {0, 10}, {1, 1}, {1, 1}},
        {"end before start gives 2 frames", "<PanZoom Time=\"300\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"0\" XPos=\"10\" YPos=\"0\" />",
         {0, 10}, {1, 1}, {1, 1}},
        {"alpha 0 to 100 in 3 frames", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" Alpha=\"0\" /><PanZoom Time=\"12\" XPos=\"20\" YPos=\"0\" Alpha=\"100\" />",
         {0, 10, 20}, {1, 1, 1}, {0, 0.5, 1}},
        {"scale 50 throughout", "<PanZoom Time=\"0\" XScale=\"50\" YScale=\"50\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"12\" XScale=\"50\" YScale=\"50\" XPos=\"0\" YPos=\"0\" />",
         {0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}},
        {"scale 100 to 200", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"12\" XScale=\"200\" YScale=\"200\" XPos=\"0\" YPos=\"0\" />",
         {0, 0, 0}, {1, 1.5, 2}, {1, 1, 1}},
        {"a third key is ignored", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"8\" XPos=\"6\" YPos=\"0\" /><PanZoom Time=\"900\" XPos=\"900\" />",
         {0, 6}, {1, 1}, {1, 1}},
        {"absent key values: position 100", "<PanZoom /><PanZoom Time=\"8\" />", {100, 100}, {1, 1}, {1, 1}},
        // A single key stands for both: the photo holds still there.
        {"one key", "<PanZoom Time=\"0\" XScale=\"50\" YScale=\"50\" XPos=\"7\" YPos=\"0\" />", {7, 7}, {0.5, 0.5}, {1, 1}},
        {"no keys: the defaults", "", std::vector<double>(75, 100), std::vector<double>(75, 1.0), std::vector<double>(75, 1.0)},
        // A zero scale cannot be divided out of the next frame: that frame keeps the last scale.
        {"scale down to 0", "<PanZoom Time=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"12\" XScale=\"0\" YScale=\"0\" XPos=\"0\" YPos=\"0\" />",
         {0, 0, 0}, {1, 0.5, 0.5}, {1, 1, 1}},
        {"scale up from 0", "<PanZoom Time=\"0\" XScale=\"0\" YScale=\"0\" XPos=\"0\" YPos=\"0\" /><PanZoom Time=\"12\" XPos=\"0\" YPos=\"0\" />",
         {0, 0, 0}, {1, 0.5, 1}, {1, 1, 1}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        if (c.x.size() == 75 && c.keys.find("XPos=\"74\"") != std::string::npos)
            for (int i = 0; i < 75; ++i)
                c.x[i] = i;
        const std::string slide = "<Slide><Image FileName=\"" + m_photo + "\" /><PanZooms>" + c.keys + "</PanZooms></Slide>";
        BuildResult r = BuildDescription(m_dir, MovieXml(slide));
        ASSERT_TRUE(r.written);
        const std::vector<DisplayObject> photo = PhotoFrames(r.movie.timeline);
        ASSERT_EQ(photo.size(), c.x.size());
        EXPECT_EQ(r.movie.timeline.FrameOfLabel("Slide_1"), 0);
        for (std::size_t i = 0; i < photo.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Matrix &m = photo[i].matrix;
            ASSERT_TRUE(std::isfinite(m.scaleX) && std::isfinite(m.scaleY) && std::isfinite(m.x));
            EXPECT_NEAR(m.x, c.x[i], 0.051);
            EXPECT_NEAR(m.scaleX, c.scale[i], 1e-3);
            EXPECT_NEAR(m.scaleY, c.scale[i], 1e-3);
            EXPECT_NEAR(photo[i].color.a, c.alpha[i], 1.0 / 256);
        }
    }
}

TEST_F(SlideFramesTest, LastSlideEndsTheMovieOrLoopsBack)
{
    const std::vector<std::string> stop = {"_root.bg_mc.gotoAndPlay('bg_sound_off');", "_root.stop();"};
    const std::vector<std::string> loop = {"_root.gotoAndPlay('Slide_1');"};
    const struct {
        const char *what;
        std::string loopAttr;
        std::string transition;
        std::vector<std::string> lastSlideFrame;
        bool loopBackAnywhere;
    } cases[] = {
        {"loop, no transition", "True", "", loop, true},
        {"no loop, no transition", "False", "", stop, false},
        {"no loop, transition", "False", "逐渐淡入", stop, false},
        {"loop, transition follows", "True", "逐渐淡入", {}, true},
        {"loop, unknown transition", "True", "淡入", {}, false},
        {"loop, empty transition name", "True", "", loop, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SlideSetup a, b;
        a.image = b.image = m_photo;
        a.endTime = b.endTime = 8;
        b.transition = c.transition;
        BuildResult r = BuildDescription(m_dir, MovieXml(SlideXml(a) + SlideXml(b), "FrameRate=\"25\" Loop=\"" + c.loopAttr + "\""));
        ASSERT_TRUE(r.written);
        const Timeline &t = r.movie.timeline;
        const int second = t.FrameOfLabel("Slide_2");
        ASSERT_EQ(second, 2);
        EXPECT_EQ(t.frames[second].actions, CompiledAll({"_root.curSlide=2;"}));
        EXPECT_EQ(t.frames[second + 1].actions, CompiledAll(c.lastSlideFrame));
        const Bytes back = Compiled("_root.gotoAndPlay('Slide_1');");
        bool found = false;
        for (const Frame &f : t.frames)
            for (const Bytes &a : f.actions)
                found |= a == back;
        EXPECT_EQ(found, c.loopBackAnywhere);
    }
}

TEST_F(SlideFramesTest, UnusableSlidesAreSkippedWithoutFramesOrTransition)
{
    const std::string text = m_dir + "notes.jpg";
    WriteText(text, "this is not a photo");
    const std::string empty = m_dir + "empty.jpg";
    WriteText(empty, "");
    const std::string png = m_dir + "b.png";
    WritePhoto(png, 54, 54, "green", PhotoKind::Png);
    // Slide 2 is the one under test; slide 1 leads into it without or with a transition. A
    // photo that cannot be used is told under the kit's heading; one that cannot be read (gone
    // since it was added, or never a file) is named.
    const std::string heading = "生成视频出现少许错误(可能是您的图片文件不规范导致):\n";
    const struct {
        const char *what;
        std::string middle;
        std::string told;             // what the message says after the heading; empty: no message
        int slide2At[2], slide3At[2]; // without, with a transition into slide 2; -1: no Slide_2
    } cases[] = {
        {"png photo", SlideXml(SlideSetup(png, 8, "逐渐淡入")), "", {2, 27}, {29, 54}},
        {"missing file",
         SlideXml(SlideSetup(m_dir + "absent.jpg", 8, "逐渐淡入")),
         "cannot open " + m_dir + "absent.jpg: No such file or directory",
         {-1, -1},
         {2, 2}},
        {"no Image element",
         "<Slide><PanZooms><PanZoom /><PanZoom Time=\"8\" /></PanZooms><Transition Name=\"逐渐淡入\" /></Slide>",
         "",
         {-1, -1},
         {2, 2}},
        // Loaded for the incoming clip, the photo is used without keys: 3 s at the default key,
        // then the 10 s fade of a Transition without Duration.
        {"no PanZooms",
         "<Slide><Image FileName=\"" + m_photo + "\" /><Transition Name=\"逐渐淡入\" /></Slide>",
         "",
         {-1, 27},
         {2, 27 + 75 + 250}},
        {"not a photo", SlideXml(SlideSetup(text, 8, "逐渐淡入")), "Unrecognised file type", {-1, -1}, {2, 2}},
        // An empty file is a photo nothing can decode: reported like one, then skipped.
        {"empty file", SlideXml(SlideSetup(empty, 8, "逐渐淡入")), "Unrecognised file type", {-1, -1}, {2, 2}},
        {"a folder",
         SlideXml(SlideSetup(m_dir, 8, "逐渐淡入")),
         "cannot open " + m_dir + ": not a regular file",
         {-1, -1},
         {2, 2}},
    };
    for (const auto &c : cases) {
        for (int into = 0; into < 2; ++into) {
            SCOPED_TRACE(std::string(c.what) + (into ? ", with a transition into it" : ""));
            const std::string xml = MovieXml(SlideXml(SlideSetup(m_photo, 8, into ? "逐渐淡入" : "")) + c.middle
                                             + SlideXml(SlideSetup(m_photo, 8)), "FrameRate=\"25\" Loop=\"False\"");
            BuildResult r = BuildDescription(m_dir, xml);
            ASSERT_TRUE(r.written);
            EXPECT_EQ(r.result, 1);
            EXPECT_EQ(r.steps, 5);
            if (c.told.empty()) {
                EXPECT_TRUE(r.messages.empty());
            } else {
                ASSERT_EQ(r.messages.size(), 1u) << "each photo is told once";
                EXPECT_EQ(r.messages[0].rfind(heading + c.told, 0), 0u) << r.messages[0];
            }
            const Timeline &t = r.movie.timeline;
            EXPECT_EQ(t.FrameOfLabel("Slide_1"), 0);
            EXPECT_EQ(t.FrameOfLabel("Slide_2"), c.slide2At[into]);
            EXPECT_EQ(t.FrameOfLabel("Slide_3"), c.slide3At[into]);
            if (c.slide2At[into] < 0) {
                // No transition leaves slide 1, and slide 3's first frame still says which slide it is.
                for (const Frame &f : t.frames)
                    EXPECT_EQ(f.display.count(DEPTH_INCOMING), 0u);
                EXPECT_EQ(t.frames[2].actions, CompiledAll({"_root.curSlide=2;", "_root.curSlide=3;"}));
            }
            for (const Frame &f : t.frames)
                for (const auto &[depth, o] : f.display)
                    EXPECT_TRUE(std::isfinite(o.matrix.scaleX) && std::isfinite(o.matrix.x));
        }
    }
}

TEST_F(SlideFramesTest, EachPhotoIsDefinedOnce)
{
    const std::string b = m_dir + "b.jpg";
    WritePhoto(b, 54, 54, "blue");
    const std::string c = m_dir + "c.png";
    WritePhoto(c, 54, 54, "green", PhotoKind::Png);
    const std::string xml = MovieXml(SlideXml(SlideSetup(m_photo, 8, "逐渐淡入"))
                                     + SlideXml(SlideSetup(b, 8, "旋转进入"))
                                     + SlideXml(SlideSetup(c, 8, "圆形进入")));
    BuildResult r = BuildDescription(m_dir, xml);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.movie.CountDefinitions({6, 21, 35, 20, 36}), 3);
}

TEST_F(SlideFramesTest, AShapeAtHandIsUsedWithoutReadingTheFile)
{
    // The slide names a missing file and has no keys: with its shape already at hand it is built
    // all the same, at the default keys (3 s, 75 frames at 25 fps).
    const std::unique_ptr<CXmlNode> slide = XmlParseDescription("<Slide><Image FileName=\"/nonexistent/a.jpg\" /></Slide>");
    ASSERT_TRUE(slide);
    std::vector<std::string> messages;
    SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
    int result = 0;
    SWFShape given = nullptr, after = nullptr;
    const Movie movie = RunGenerator("preset", [&](auto, auto) {
        given = after = LoadBitmapShape(m_photo);
        result = BuildSlide(slide.get(), &after);
    }, 25, 1, 2);
    SetBuilderMessageBox(nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(after, given);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(movie.timeline.FrameOfLabel("Slide_1"), 0);
    EXPECT_EQ(PhotoFrames(movie.timeline).size(), 75u);

    // Without the shape at hand, the same slide is not built.
    SWFShape none = nullptr;
    const Movie skipped = RunGenerator("missing", [&](auto, auto) { result = BuildSlide(slide.get(), &none); });
    EXPECT_EQ(result, -4);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(skipped.timeline.frames.empty());
}

} // namespace
