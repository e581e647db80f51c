// A slide list as the program holds it, written by the description writer and built into a
// movie: every slide, every transition and the loop back to slide 1.

#include "BuilderTestSupport.h"

#include "model/MovieXmlWriter.h"
#include "model/SlideList.h"
#include "model/Transitions.h"
#include "swf/BuildSwf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace swftest;

namespace {

// Fills g_slideList with three photos, each with its own transition and preset, and writes the
// description with CMovieXmlWriter. It then builds it with BuildSwf and reads the SWF back to
// check slide labels, the frame scripts and the loop back to Slide_1. AlwaysOn stands in for the
// progress window: it never cancels and keeps the list of photos left out. The globals are cleared
// right after writing, so the build works from the file alone.
class AlwaysOn : public CMovieXmlProgress {
public:
    bool Exists() const override { return true; }
    void Step() override {}
    void PumpMessages() override {}
    bool Cancelled() const override { return false; }
    // The writer's list of problems is kept so the test can require it to be empty.
    void PhotosLeftOut(const std::vector<std::string> &problems) override { leftOut = problems; }
    std::vector<std::string> leftOut;
};

TEST(RealSlideListTest, WrittenDescriptionBuildsIntoALoopingMovie)
{
    const std::string dir = FreshDir("RealSlideList");
    struct Photo {
        std::string name, color;
        int w, h;
        PhotoKind kind;
        int transition;
        bool (CSlideItem::*preset)();
    };
    const Photo photos[] = {
        {"first.jpg", "#d03020", 800, 600, PhotoKind::Jpeg, ID_TRANSITION_FADE_IN, &CSlideItem::SetZoomInPreset},
        {"second.png", "#2050c0", 1024, 768, PhotoKind::Png, ID_TRANSITION_CHECKERBOARD_HORIZONTAL, &CSlideItem::SetLeftToRightPreset},
        {"third.jpg", "#30a040", 540, 540, PhotoKind::Jpeg, ID_TRANSITION_ROTATE_IN, &CSlideItem::SetZoomOutPreset},
    };
    g_slideList.clear();
    for (const Photo &p : photos) {
        WritePhoto(dir + p.name, p.w, p.h, p.color, p.kind);
        auto item = std::make_unique<CSlideItem>();
        ASSERT_TRUE(item->SetImagePath(dir + p.name));
        ASSERT_TRUE(item->LoadThumbnail(item->m_szImagePath.c_str()));
        ASSERT_TRUE((item.get()->*p.preset)());
        item->m_nTransitionId = p.transition;
        item->m_nDisplayTime = 2;
        item->m_nTransitionTime = 1;
        g_slideList.push_back(std::move(item));
    }
    // The count is set by hand to match the three items pushed above.
    g_slideCount = 3;
    AlwaysOn progress;
    CMovieXmlWriter writer;
    ASSERT_TRUE(writer.WriteMovieXml(dir + "movie.xml", &progress));
    EXPECT_TRUE(progress.leftOut.empty());
    g_slideList.clear();
    g_slideCount = 0;

    std::vector<std::string> messages;
    // Builder messages go into a list instead of a box. The hook is reset to nullptr after the
    // build so later tests are not affected.
    SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
    StepCounter steps;
    EXPECT_EQ(BuildSwf(dir + "movie.xml", dir + "movie.swf", &StepCounter::Step, &steps), 1);
    SetBuilderMessageBox(nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(steps.calls, 5);
    // Setting QUILLO_LOOP_SWF keeps a copy of the built movie at that path for inspection.
    if (const char *keep = std::getenv("QUILLO_LOOP_SWF"))
        std::filesystem::copy_file(dir + "movie.swf", keep, std::filesystem::copy_options::overwrite_existing);

    const Movie movie = ReadSwf(dir + "movie.swf");
    const Timeline &t = movie.timeline;
    // Each slide 2 s, each transition 1 s, the last one back into slide 1.
    EXPECT_EQ(t.FrameOfLabel("Slide_1"), 0);
    // Each slide takes 75 frames, 2 s shown plus 1 s of transition, so slide 3 starts at 150. The
    // three slides fill 225 frames, the last being 224.
    EXPECT_EQ(t.FrameOfLabel("Slide_2"), 75);
    EXPECT_EQ(t.FrameOfLabel("Slide_3"), 150);
    ASSERT_GE(t.frames.size(), 225u);
    EXPECT_EQ(t.frames[224].actions, CompiledAll({"_root.gotoAndPlay('Slide_1');", "getUrl('FSCommand:movieend');"}));
    EXPECT_EQ(t.frames[0].actions, CompiledAll({"if(_root.bRun==undefined)_root.bRun=1;", "_root.totalSlides=3;", "_root.curSlide=1;"}));
    EXPECT_EQ(t.frames[75].actions, CompiledAll({"_root.curSlide=2;"}));
    // These are the SWF bitmap definition tags, and each of the three photos is defined exactly
    // once.
    EXPECT_EQ(movie.CountDefinitions({6, 21, 35, 20, 36}), 3);
    // The transition clips show the photos exactly where their slides' frames leave and take them.
    for (int boundary : {49, 124}) {
        const Matrix &last = t.frames[boundary].display.at(DEPTH_SLIDE_IMAGE).matrix;
        const int clip = t.frames[boundary + 1].display.at(DEPTH_SLIDE_IMAGE).character;
        const Matrix &inClip = movie.dictionary.at(clip).sprite.frames.at(0).display.at(3).matrix;
        EXPECT_NEAR(inClip.x, last.x, 0.11);
        EXPECT_NEAR(inClip.y, last.y, 0.11);
        EXPECT_NEAR(inClip.scaleX, last.scaleX, 2e-3);
    }
}

} // namespace
