// Slides in sequence with their transitions: which clip each dispatch row puts below and above,
// the clips' contents, the transition's frames between the slides, the loop back to slide 1,
// and the cases without a transition.

#include "BuilderTestSupport.h"

#include "model/SlideList.h"
#include "swf/BuilderGlobals.h"
#include "swf/SlideSequencer.h"
#include "swf/TransitionGenerators.h"
#include "model/Transitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace swftest;

namespace {

// What the test knows of the transitions apart from their tables: which move, turn or fade whole
// clips (the others reveal or hide the upper clip through a mask), and which show the outgoing
// slide on top, as what disappears.
const std::set<int> kMotion = {
    ID_TRANSITION_COVER_DOWN,        ID_TRANSITION_COVER_LEFT,      ID_TRANSITION_COVER_RIGHT,
    ID_TRANSITION_COVER_UP,          ID_TRANSITION_COVER_DOWN_LEFT, ID_TRANSITION_COVER_UP_LEFT,
    ID_TRANSITION_COVER_DOWN_RIGHT,  ID_TRANSITION_COVER_UP_RIGHT,  ID_TRANSITION_FADE_IN,
    ID_TRANSITION_ROTATE_IN,         ID_TRANSITION_PUSH_DOWN,       ID_TRANSITION_PUSH_LEFT,
    ID_TRANSITION_PUSH_RIGHT,        ID_TRANSITION_PUSH_UP,         ID_TRANSITION_UNCOVER_DOWN,
    ID_TRANSITION_UNCOVER_LEFT,      ID_TRANSITION_UNCOVER_RIGHT,   ID_TRANSITION_UNCOVER_UP,
    ID_TRANSITION_UNCOVER_DOWN_LEFT, ID_TRANSITION_UNCOVER_UP_LEFT, ID_TRANSITION_UNCOVER_DOWN_RIGHT,
    ID_TRANSITION_UNCOVER_UP_RIGHT,
};
const std::set<int> kOutgoingOnTop = {
    ID_TRANSITION_BOX_IN,
    ID_TRANSITION_SPLIT_HORIZONTAL_IN,
    ID_TRANSITION_SPLIT_VERTICAL_IN,
    ID_TRANSITION_UNCOVER_DOWN,
    ID_TRANSITION_UNCOVER_LEFT,
    ID_TRANSITION_UNCOVER_RIGHT,
    ID_TRANSITION_UNCOVER_UP,
    ID_TRANSITION_UNCOVER_DOWN_LEFT,
    ID_TRANSITION_UNCOVER_UP_LEFT,
    ID_TRANSITION_UNCOVER_DOWN_RIGHT,
    ID_TRANSITION_UNCOVER_UP_RIGHT,
    ID_TRANSITION_WIPE_DOWN,
    ID_TRANSITION_WIPE_LEFT,
    ID_TRANSITION_WIPE_RIGHT,
    ID_TRANSITION_WIPE_UP,
};

// Fixture giving each test a fresh folder named after the test, holding two 270 by 270 photos that
// differ only in colour, so the two slides get distinct photo characters.
class SequencingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Naming the folder after the running test keeps one test's movie and photos from
        // overwriting another's.
        m_dir = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_a = m_dir + "a.jpg";
        m_b = m_dir + "b.jpg";
        WritePhoto(m_a, 270, 270, "#d03020");
        WritePhoto(m_b, 270, 270, "#2050c0");
    }
    // Slide 1 ends at (-10, -20) scaled 210 %; slide 2 starts at (0, 0) scaled 200 %, 90 % opaque.
    std::string TwoSlides(const std::string &transition, const std::string &duration = "100") const
    {
        SlideSetup first(m_a, 100, transition, duration);
        first.scale0 = 200;
        first.scale1 = 210;
        first.x1 = -10;
        first.y1 = -20;
        SlideSetup second(m_b, 100);
        second.scale0 = second.scale1 = 200;
        second.alpha0 = 90;
        return SlideXml(first) + SlideXml(second);
    }
    std::string m_dir, m_a, m_b;
};

// The photo inside a transition clip, at the clip's depth 3.
const DisplayObject &ClipPhoto(const Movie &movie, int clip)
{
    // at() throws when the id is not in the dictionary; the tag check then reports a non-clip
    // without stopping the test.
    const Character &sprite = movie.dictionary.at(clip);
    EXPECT_EQ(sprite.tag, 39);
    // Only the clip's first frame is read, and at() fails if nothing sits at depth 3.
    return sprite.sprite.frames.at(0).display.at(3);
}

TEST_F(SequencingTest, EveryTransitionRowPlacesItsClipsBetweenTheSlides)
{
    // When this variable is set, each row's movie is copied out as rowNN.swf and listed in
    // rows.txt for viewing; otherwise nothing is written outside the test folder.
    const char *keep = std::getenv("QUILLO_TRANSITION_SWF_DIR");
    // Every transition of the table but "no transition" (row 0), in table order.
    for (std::size_t index = 1; index < kTransitionCount; ++index) {
        const CTransitionInfo &row = g_transitionTable[index];
        SCOPED_TRACE(row.szName);
        // Rows in kMotion have their upper clip at DEPTH_INCOMING; all other rows put it at
        // DEPTH_MASKED_CLIP and use DEPTH_INCOMING for the mask.
        const bool motion = kMotion.count(row.nCommandId) > 0;
        // Rows in both sets, such as the uncover rows, move whole clips and also show slide 1
        // above slide 2.
        const bool incomingOnTop = kOutgoingOnTop.count(row.nCommandId) == 0;
        BuildResult r = BuildDescription(
            m_dir, MovieXml(TwoSlides(row.szName), "FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"False\""));
        ASSERT_TRUE(r.written);
        EXPECT_TRUE(r.messages.empty());
        if (keep) {
            std::filesystem::create_directories(keep);
            char name[32];
            std::snprintf(name, sizeof name, "/row%02zu.swf", index);
            std::filesystem::copy_file(m_dir + "movie.swf", std::string(keep) + name,
                                       std::filesystem::copy_options::overwrite_existing);
            // Truncating on row 1 restarts the list on each run, and later rows append to it.
            std::ofstream(std::string(keep) + "/rows.txt", index == 1 ? std::ios::trunc : std::ios::app)
                << std::string(name + 1, 5) << ' ' << row.szName << '\n';
        }
        const Timeline &t = r.movie.timeline;
        // Slide 1 lasts 100 hundredths, so 25 frames at 25 fps (0 to 24); the 25-frame transition
        // fills 25 to 49, so Slide_2 starts at 50.
        ASSERT_EQ(t.FrameOfLabel("Slide_2"), 50);
        // Photo ids are read from a frame of plain slide 1 and a frame of plain slide 2, to
        // compare against the photos inside the transition clips.
        const int photoA = t.frames[0].display.at(DEPTH_SLIDE_IMAGE).character;
        const int photoB = t.frames[50].display.at(DEPTH_SLIDE_IMAGE).character;
        ASSERT_NE(photoA, photoB);
        const int upperDepth = motion ? DEPTH_INCOMING : DEPTH_MASKED_CLIP;
        // Frames 25 to 49 are the transition's frames between the two slides.
        for (int i = 25; i < 50; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const Frame &f = t.frames[i];
            ASSERT_EQ(f.display.count(DEPTH_SLIDE_IMAGE), 1u);
            ASSERT_EQ(f.display.count(upperDepth), 1u);
            if (!motion) {
                // In a mask row, the mask at DEPTH_INCOMING has clipDepth 7000, so it clips the
                // masked clip placed beneath that depth.
                EXPECT_EQ(f.display.at(DEPTH_INCOMING).clipDepth, 7000);
            }
            // Transition frames carry no scripts; slide scripts belong to the slides' own frames.
            EXPECT_TRUE(f.actions.empty());
            const int lowerPhoto = ClipPhoto(r.movie, f.display.at(DEPTH_SLIDE_IMAGE).character).character;
            const int upperPhoto = ClipPhoto(r.movie, f.display.at(upperDepth).character).character;
            // With the incoming slide on top, the upper clip holds slide 2's photo and the lower
            // clip holds slide 1's; rows in kOutgoingOnTop swap them.
            EXPECT_EQ(upperPhoto, incomingOnTop ? photoB : photoA);
            EXPECT_EQ(lowerPhoto, incomingOnTop ? photoA : photoB);
        }
        // The row's generator with its direction and flags, run on its own: the movement of the
        // item at 5006 (upper clip or mask) and the mask's outline are the same in the movie.
        const TransitionGenerator *generator = FindTransitionGenerator(row.nCommandId);
        ASSERT_NE(generator, nullptr);
        ASSERT_NE(generator->run, nullptr);
        // The generator runs alone with Duration 100, the same value the movie uses, so the two
        // timelines can be compared frame by frame.
        const Movie alone = RunGenerator("row", [generator](auto l, auto u) { generator->run(l, u, 100); });
        // 100 hundredths at 25 fps gives 25 frames, one for each transition frame in the movie.
        ASSERT_EQ(alone.timeline.frames.size(), 25u);
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE("transition frame " + std::to_string(i + 1));
            const DisplayObject &built = t.frames[25 + i].display.at(DEPTH_INCOMING);
            const DisplayObject &want = alone.timeline.frames[i].display.at(DEPTH_INCOMING);
            EXPECT_EQ(built.matrix.x, want.matrix.x);
            EXPECT_EQ(built.matrix.y, want.matrix.y);
            EXPECT_EQ(built.matrix.scaleX, want.matrix.scaleX);
            EXPECT_EQ(built.matrix.scaleY, want.matrix.scaleY);
            EXPECT_EQ(built.matrix.skew0, want.matrix.skew0);
            EXPECT_EQ(built.color.a, want.color.a);
            // Only x is compared for the lower clip; some motion rows move the outgoing slide as
            // well.
            EXPECT_EQ(t.frames[25 + i].display.at(DEPTH_SLIDE_IMAGE).matrix.x, alone.timeline.frames[i].display.at(DEPTH_SLIDE_IMAGE).matrix.x);
            if (!motion) {
                // For mask rows the item at DEPTH_INCOMING is a mask shape, so its outline points
                // are compared too; only whether a fill is set is checked, not which one.
                const auto &builtOutlines = r.movie.dictionary.at(built.character).outlines;
                const auto &wantOutlines = alone.dictionary.at(want.character).outlines;
                ASSERT_EQ(builtOutlines.size(), wantOutlines.size());
                for (std::size_t k = 0; k < wantOutlines.size(); ++k) {
                    EXPECT_EQ(builtOutlines[k].points, wantOutlines[k].points);
                    EXPECT_EQ(builtOutlines[k].fill0 != 0, wantOutlines[k].fill0 != 0);
                }
            }
        }
        // Nothing of the transition is left when slide 2 begins.
        EXPECT_EQ(t.frames[50].display.count(DEPTH_INCOMING), 0u);
        EXPECT_EQ(t.frames[50].display.count(DEPTH_MASKED_CLIP), 0u);
        // Two definitions of these tags are expected, one per photo, although the photos also
        // appear inside the transition clips.
        EXPECT_EQ(r.movie.CountDefinitions({6, 21, 35, 20, 36}), 2);
    }
}

TEST_F(SequencingTest, TransitionClipsShowTheSlidesAtTheirKeys)
{
    BuildResult r = BuildDescription(m_dir, MovieXml(TwoSlides("从右向左覆盖")));
    ASSERT_TRUE(r.written);
    // Frame 25 is the transition's first frame; it holds the outgoing clip at DEPTH_SLIDE_IMAGE
    // and the incoming clip at DEPTH_INCOMING.
    const Frame &f = r.movie.timeline.frames.at(25);
    for (int depth : {DEPTH_SLIDE_IMAGE, DEPTH_INCOMING}) {
        const Character &clip = r.movie.dictionary.at(f.display.at(depth).character);
        ASSERT_EQ(clip.sprite.frames.size(), 1u);
        const auto &inside = clip.sprite.frames[0].display;
        ASSERT_EQ(inside.size(), 3u);
        // Depth 1 has clipDepth 3, so its shape masks everything up to the photo at depth 3; the
        // same shape is also placed unmasked at depth 2.
        EXPECT_EQ(inside.at(1).clipDepth, 3);
        EXPECT_EQ(inside.at(1).character, inside.at(2).character);
        EXPECT_EQ(inside.at(2).clipDepth, 0);
        const Rect &rect = r.movie.dictionary.at(inside.at(1).character).bounds;
        // The shape is 540 wide, which is a 270-pixel photo at 200 %, within 0.11.
        EXPECT_NEAR(rect.xMax - rect.xMin, 540, 0.11);
        const DisplayObject &photo = inside.at(3);
        if (depth == DEPTH_SLIDE_IMAGE) { // outgoing: slide 1's end key
            // Slide 1 ends at (-10, -20) scaled 210 %. It sets no alpha, so the photo stays fully
            // opaque, within 1/256.
            EXPECT_NEAR(photo.matrix.x, -10, 0.051);
            EXPECT_NEAR(photo.matrix.y, -20, 0.051);
            EXPECT_NEAR(photo.matrix.scaleX, 2.1, 1e-4);
            EXPECT_NEAR(photo.color.a, 1, 1.0 / 256);
        } else { // incoming: slide 2's start key
            EXPECT_NEAR(photo.matrix.x, 0, 0.051);
            EXPECT_NEAR(photo.matrix.scaleY, 2.0, 1e-4);
            EXPECT_NEAR(photo.color.a, 0.9, 1.0 / 256);
        }
    }
}

TEST_F(SequencingTest, SlidesWithoutTwoKeysStillMakeTheirTransitionClips)
{
    // Each case names the keys given to slide 1 and the placement expected for its photo inside
    // the outgoing transition clip.
    const struct {
        const char *what;
        std::string keys;
        double x, y, scale;
    } cases[] = {
        // The missing end key is the start key.
        {"one key", "<PanZoom Time=\"0\" XScale=\"50\" YScale=\"50\" XPos=\"5\" YPos=\"6\" />", 5, 6, 0.5},
        {"no keys", "", 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = "<Slide><Image FileName=\"" + m_a + "\" /><PanZooms>" + c.keys
                                  + "</PanZooms><Transition Name=\"从右向左覆盖\" Duration=\"100\" /></Slide>";
        // Slide 2 uses SlideSetup's own keys; only slide 1's keys change between cases.
        BuildResult r = BuildDescription(m_dir, MovieXml(first + SlideXml(SlideSetup(m_b, 100)), "FrameRate=\"25\" Loop=\"False\""));
        ASSERT_TRUE(r.written);
        const Timeline &t = r.movie.timeline;
        // The transition here lasts Duration 100, which is 25 frames, so its first frame is 25
        // frames before Slide_2.
        const int transition = t.FrameOfLabel("Slide_2") - 25;
        // A non-positive result means Slide_2 was missing or the transition frames were absent,
        // and the indexing below would be meaningless.
        ASSERT_GT(transition, 0);
        const DisplayObject &photo = ClipPhoto(r.movie, t.frames[transition].display.at(DEPTH_SLIDE_IMAGE).character);
        EXPECT_NEAR(photo.matrix.x, c.x, 0.051);
        EXPECT_NEAR(photo.matrix.y, c.y, 0.051);
        EXPECT_NEAR(photo.matrix.scaleX, c.scale, 1e-4);
    }
}

TEST_F(SequencingTest, TransitionsBetweenAndAfterSlides)
{
    const std::string loop = "FrameRate=\"25\" Loop=\"True\"";
    const std::string noLoop = "FrameRate=\"25\" Loop=\"False\"";
    const struct {
        const char *what;
        std::string xml;
        // Frame numbers assume 25 fps with 100-hundredth slides, each 25 frames long. Without
        // Duration the fade takes 250 frames, so Slide_2 falls at 275. Duration 3 is under one
        // frame, so Slide_2 stays at 25.
        int slide2At;        // frame of Slide_2, -1 when absent
        std::size_t shown;   // frames in all
        int loopBackFrame;   // frame carrying the loop-back action, -1 for none
    } cases[] = {
        {"Duration absent: 10 s", MovieXml(TwoSlides("逐渐淡入", ""), noLoop), 25 + 250, 25 + 250 + 25, -1},
        {"Duration 3: no frames", MovieXml(TwoSlides("逐渐淡入", "3"), noLoop), 25, 50, -1},
        {"no transition", MovieXml(TwoSlides("无动画"), noLoop), 25, 50, -1},
        {"empty name", MovieXml(TwoSlides(""), noLoop), 25, 50, -1},
        {"unknown name", MovieXml(TwoSlides("淡入"), noLoop), 25, 50, -1},
        {"one slide looping into itself", MovieXml(SlideXml(SlideSetup(m_a, 100, "从内向外扩散")), loop),
         -1, 50, 49},
        {"one slide, no loop", MovieXml(SlideXml(SlideSetup(m_a, 100, "从内向外扩散")), noLoop), -1, 25, -1},
        {"loop back after slide 2", MovieXml(TwoSlides("逐渐淡入"), loop), 50, 100, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string xml = c.xml;
        // This case is picked by its description, so renaming it in the table would drop the added
        // transition.
        if (std::string(c.what) == "loop back after slide 2") {
            // Slide 2 gets its own transition back into slide 1.
            const std::string tail = "</PanZooms></Slide></Slides>";
            // rfind finds the close of the last slide, which is slide 2, and its transition is
            // inserted there.
            xml.replace(xml.rfind(tail), tail.size(), "</PanZooms><Transition Name=\"向左推开\" Duration=\"100\" /></Slide></Slides>");
        }
        BuildResult r = BuildDescription(m_dir, xml);
        ASSERT_TRUE(r.written);
        const Timeline &t = r.movie.timeline;
        EXPECT_EQ(t.FrameOfLabel("Slide_2"), c.slide2At);
        // A trailing frame without the photo, such as one holding only end scripts, is not counted
        // among the shown frames.
        EXPECT_EQ(t.frames.size() - (t.frames.back().display.count(DEPTH_SLIDE_IMAGE) ? 0 : 1), c.shown);
        const Bytes back = Compiled("_root.gotoAndPlay('Slide_1');");
        int found = -1;
        for (std::size_t i = 0; i < t.frames.size(); ++i)
            for (const Bytes &a : t.frames[i].actions)
                if (a == back)
                    found = static_cast<int>(i);
        EXPECT_EQ(found, c.loopBackFrame);
    }
}

TEST_F(SequencingTest, CancelAfterASlideLeavesNoTransitionAfterIt)
{
    const std::string xml = MovieXml(TwoSlides("逐渐淡入") + SlideXml(SlideSetup(m_a, 100, "逐渐淡入")));
    // With 2 passed in, the build reports 3 steps, and no frame ever holds DEPTH_INCOMING or a
    // Slide_2 label, so nothing past slide 1 is built.
    BuildResult r = BuildDescription(m_dir, xml, 2);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.steps, 3);
    for (const Frame &f : r.movie.timeline.frames)
        EXPECT_EQ(f.display.count(DEPTH_INCOMING), 0u);
    EXPECT_EQ(r.movie.timeline.FrameOfLabel("Slide_2"), -1);
}

TEST_F(SequencingTest, EmptySlidesOnlyCountsThem)
{
    BuildResult r = BuildDescription(m_dir, "<Movie FrameRate=\"25\" ><Slides Width=\"540\" Height=\"540\" /></Movie>");
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.steps, 2);
    const Timeline &t = r.movie.timeline;
    // With no slides the timeline may have no frames, and the scripts are then kept in t.unshown.
    const Frame &first = t.frames.empty() ? t.unshown : t.frames[0];
    EXPECT_EQ(first.actions, CompiledAll({"if(_root.bRun==undefined)_root.bRun=1;", "_root.totalSlides=0;"}));
    EXPECT_EQ(t.FrameOfLabel("Slide_1"), -1);
}

} // namespace

namespace {

// Every transition of the table makes its frames through the dispatch; "no transition" makes
// none, and an id that has no generator is told to the user instead of passing unnoticed.
TEST(DispatchTransitionTest, EveryTransitionMakesItsFramesAndAnIdWithoutAGeneratorIsReported)
{
    struct Case {
        int id;
        bool made;
        std::size_t frames;
        std::size_t messages;
    };
    std::vector<Case> cases;
    // Every table row except ID_TRANSITION_NONE is expected to give 25 frames for Duration 100 and
    // no message.
    for (const CTransitionInfo &row : g_transitionTable)
        cases.push_back(row.nCommandId == ID_TRANSITION_NONE ? Case{row.nCommandId, false, 0, 0}
                                                             : Case{row.nCommandId, true, 25, 0});
    cases.push_back({32802, false, 0, 1}); // between two ids of the table
    std::vector<std::string> messages;
    SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        messages.clear();
        // made starts opposite to what is expected, so if the callback never runs, the check
        // fails.
        bool made = !c.made;
        const Movie movie = RunGenerator("dispatch", [&](auto outgoing, auto incoming) {
            made = DispatchTransition(c.id, outgoing, incoming, 100);
        });
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(movie.timeline.frames.size(), c.frames);
        ASSERT_EQ(messages.size(), c.messages);
        if (!messages.empty()) {
            // The message must contain the unknown id's number, so a user can tell which
            // transition failed.
            EXPECT_NE(messages[0].find(std::to_string(c.id)), std::string::npos) << messages[0];
        }
    }
    SetBuilderMessageBox(nullptr);
}

TEST(EmptyStageTest, TransitionsOnAStageWithoutAreaStayFinite)
{
    MovieSettingsGuard settings;
    const std::string dir = FreshDir("EmptyStage");
    WritePhoto(dir + "a.jpg", 20, 20, "red");
    // These transitions are tested on a stage of width and height 0, where dividing by the stage
    // size could yield infinities or NaN.
    for (const char *name : {"从内向外扩散", "从外向内扩散", "圆形进入", "菱形进入", "旋转进入", "水平分割出", "垂直分割入"}) {
        SCOPED_TRACE(name);
        const std::string xml = "<Movie FrameRate=\"25\" Loop=\"True\" ><Slides Width=\"0\" Height=\"0\" >"
                                + SlideXml(SlideSetup(dir + "a.jpg", 8, name, "12")) + "</Slides></Movie>";
        const BuildResult r = BuildDescription(dir, xml);
        ASSERT_TRUE(r.written);
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        ASSERT_EQ(r.movie.timeline.FrameOfLabel("Slide_1"), 0);
        EXPECT_GE(r.movie.timeline.frames.size(), 5u);
        for (const Frame &f : r.movie.timeline.frames)
            for (const auto &[depth, o] : f.display)
                EXPECT_TRUE(std::isfinite(o.matrix.scaleX) && std::isfinite(o.matrix.scaleY) && std::isfinite(o.matrix.x)
                            && std::isfinite(o.matrix.y));
    }
}

} // namespace
