// What a slide places besides its photo (texts, sound clip, link) and the order in which its
// first frame gets them, its sound scripts, and how everything leaves after its last frame.

#include "MovieExtrasTestSupport.h"

#include "swf/BuilderGlobals.h"

#include <gtest/gtest.h>

using namespace swftest;
using namespace extrastest;

namespace {

TEST(SlideItemsTest, SlideItemsComeInOrderAndLeaveAfterTheSlide)
{
    const std::string dir = FreshDir("SlideItems");
    // The temporary folder collects the build's font files, so the check at the end can confirm
    // the build removed them.
    ScopedTempFolder temp(dir + "tmp/");
    const std::string photo = dir + "a.jpg";
    WritePhoto(photo, 54, 54, "red");
    const std::string mp3 = dir + "tone.mp3";
    WriteMp3(mp3);
    SlideSetup first(photo, 12); // 3 frames
    first.extra = "<Texts><Text Content=\"One\" FontName=\"Arial\" /><Text Content=\"Two\" FontName=\"Arial\" /></Texts>"
                  "<Sound FileName=\"" + mp3 + "\" AutoLoop=\"True\" /><Link URL=\"http://example.com/\" />";
    // The movie-level Sound, with AutoLoop False, is the background sound; it gets its own first
    // frame, so Slide_1 moves to frame 1.
    const BuildResult r = BuildDescription(
        dir, MovieXml(SlideXml(first) + SlideXml(SlideSetup(photo, 8)), "FrameRate=\"25\" Loop=\"True\"",
                      "<Sound FileName=\"" + mp3 + "\" AutoLoop=\"False\" />"));
    ASSERT_TRUE(r.written);
    const Timeline &t = r.movie.timeline;

    // The background sound takes a frame of its own before the slides.
    EXPECT_EQ(t.frames[0].actions, CompiledAll({"if(_root.bRun==undefined)_root.bRun=1;", "_root.bg_mc.gotoAndPlay('bg_sound_on');"}));
    ASSERT_EQ(t.FrameOfLabel("Slide_1"), 1);
    const Frame &start = t.frames[1];
    std::vector<int> placed;
    // Only Place changes are kept, in the order they happen, so the expected list checks ordering
    // as well as membership.
    for (const Placement &p : start.changes)
        if (p.kind == Placement::Place)
            placed.push_back(p.depth);
    // Texts come first at consecutive depths from DEPTH_TEXT_BASE, then the sound clip and the
    // link, and the photo is placed last.
    EXPECT_EQ(placed, (std::vector<int>{DEPTH_TEXT_BASE, DEPTH_TEXT_BASE + 1, DEPTH_SLIDE_SOUND, DEPTH_SLIDE_LINK, DEPTH_SLIDE_IMAGE}));
    EXPECT_EQ(start.display.at(DEPTH_SLIDE_SOUND).name, "slide1_sound_mc");
    EXPECT_EQ(start.display.at(DEPTH_SLIDE_LINK).name, "LinkURL");
    EXPECT_EQ(start.actions, CompiledAll({"_root.totalSlides=2;", "_root.curSlide=1;",
                                          "_root.slide1_sound_mc.gotoAndPlay('slide1_sound_on');"}));
    // Frame 2 is slide 1's middle frame and has no scripts; frame 3, its last, stops the slide
    // sound.
    EXPECT_TRUE(t.frames[2].actions.empty());
    EXPECT_EQ(t.frames[3].actions, CompiledAll({"_root.slide1_sound_mc.gotoAndPlay('slide1_sound_off');"}));

    // Slide 2 follows at once: slide 1's photo leaves first, then its texts, sound and link.
    ASSERT_EQ(t.FrameOfLabel("Slide_2"), 4);
    // Slide 2 starts right at frame 4 with no transition, and slide 1's items are removed in that
    // frame in the order listed below.
    std::vector<int> removed;
    for (const Placement &p : t.frames[4].changes)
        if (p.kind == Placement::Remove)
            removed.push_back(p.depth);
    EXPECT_EQ(removed, (std::vector<int>{DEPTH_SLIDE_IMAGE, DEPTH_TEXT_BASE, DEPTH_TEXT_BASE + 1, DEPTH_SLIDE_SOUND, DEPTH_SLIDE_LINK}));
    for (int depth : {DEPTH_TEXT_BASE, DEPTH_SLIDE_SOUND, DEPTH_SLIDE_LINK})
        EXPECT_EQ(t.frames[4].display.count(depth), 0u);
    // The background sound clip outlives slide 1's items and remains in place into slide 2.
    EXPECT_EQ(t.frames[4].display.at(DEPTH_BG_SOUND).name, "bg_mc");
    // The last slide without a transition in a looping movie jumps back.
    EXPECT_EQ(t.frames[5].actions, CompiledAll({"_root.gotoAndPlay('Slide_1');"}));
    // The build's font files are gone.
    EXPECT_TRUE(temp.FontFiles().empty());
}

TEST(SlideItemsTest, SlideSoundNeedsFileNameAndAutoLoop)
{
    const std::string dir = FreshDir("SlideSound");
    ScopedTempFolder temp(dir + "tmp/");
    const std::string photo = dir + "a.jpg";
    WritePhoto(photo, 54, 54, "red");
    const std::string mp3 = dir + "tone.mp3";
    WriteMp3(mp3);
    const struct {
        std::string sound;
        bool clip;
    } cases[] = {
        {"<Sound FileName=\"" + mp3 + "\" />", false},
        {"<Sound FileName=\"" + mp3 + "\" AutoLoop=\"\" />", false},
        {"<Sound AutoLoop=\"True\" />", false},
        {"<Sound FileName=\"" + mp3 + "\" AutoLoop=\"False\" />", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sound);
        SlideSetup s(photo, 8);
        s.extra = c.sound;
        // With no background sound, slide 1 starts at frame 0. Its 8 hundredths give 2 frames, and
        // the default MovieXml settings loop back at frame 1.
        const BuildResult r = BuildDescription(dir, MovieXml(SlideXml(s)));
        ASSERT_TRUE(r.written);
        const Timeline &t = r.movie.timeline;
        ASSERT_GE(t.frames.size(), 2u);
        EXPECT_EQ(t.frames[0].display.count(DEPTH_SLIDE_SOUND), c.clip ? 1u : 0u);
        const std::vector<std::string> first = {"if(_root.bRun==undefined)_root.bRun=1;", "_root.totalSlides=1;", "_root.curSlide=1;"};
        std::vector<std::string> withSound = first;
        withSound.push_back("_root.slide1_sound_mc.gotoAndPlay('slide1_sound_on');");
        EXPECT_EQ(t.frames[0].actions, CompiledAll(c.clip ? withSound : first));
        std::vector<std::string> last = {"_root.gotoAndPlay('Slide_1');"};
        // The slide sound is stopped before the jump back, so it comes first in the last frame's
        // scripts.
        if (c.clip)
            last.insert(last.begin(), "_root.slide1_sound_mc.gotoAndPlay('slide1_sound_off');");
        EXPECT_EQ(t.frames[1].actions, CompiledAll(last));
    }
}

} // namespace
