// Slides and transitions whose times run past the frame limit of an SWF movie: the build stops
// adding frames at the limit, tells the user and still saves a movie that can be read.

#include "BuilderTestSupport.h"

#include "swf/BuildSwf.h"
#include "swf/BuilderGlobals.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

using namespace swftest;

namespace {

TEST(FrameLimitTest, LongTimesStopAtTheFrameLimitAndAreReported)
{
    const std::string dir = FreshDir("FrameLimitTest");
    const std::string photo = dir + "a.jpg";
    WritePhoto(photo, 32, 32, "red");
    const std::string shortSlide = SlideXml(SlideSetup(photo, 8));
    const struct {
        const char *what;
        SlideSetup first;
        bool secondShown; // the second slide still fits
        bool fillsFrames; // stops at the frame limit, not at the character limit
    } cases[] = {
        // Once 95 s of work ending in bad_alloc.
        {"fade of 2000000000", SlideSetup(photo, 8, "逐渐淡入", "2000000000"), false, true},
        {"cover of 2000000000", SlideSetup(photo, 8, "从右向左覆盖", "2000000000"), false, true},
        {"circle of 2000000000", SlideSetup(photo, 8, "圆形进入", "2000000000"), false, false},
        {"blinds of 300000", SlideSetup(photo, 8, "水平百叶窗", "300000"), false, false},
        {"pan/zoom of 80000000", SlideSetup(photo, 80000000), false, true},
        {"pan/zoom of 270000", SlideSetup(photo, 270000), false, true},
        {"long but within the limit", SlideSetup(photo, 160000, "逐渐淡入", "40000"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const BuildResult r = BuildDescription(dir, MovieXml(SlideXml(c.first) + shortSlide));
        EXPECT_EQ(r.result, 1);
        ASSERT_TRUE(r.written);
        EXPECT_LE(r.movie.headerFrameCount, MAX_MOVIE_FRAMES);
        EXPECT_EQ(static_cast<int>(r.movie.timeline.frames.size()), r.movie.headerFrameCount);
        EXPECT_GE(r.movie.timeline.FrameOfLabel("Slide_1"), 0);
        EXPECT_EQ(r.movie.timeline.FrameOfLabel("Slide_2") >= 0, c.secondShown);
        if (c.secondShown) {
            EXPECT_TRUE(r.messages.empty());
            continue;
        }
        // A transition that draws a mask per frame stops a little earlier, at the character limit.
        EXPECT_GE(r.movie.headerFrameCount, MAX_MOVIE_FRAMES - 2 * SLIDE_CHARACTER_RESERVE);
        ASSERT_EQ(r.messages.size(), 1u);
        // The message names the frames a full movie holds, which is what this one holds when
        // it stopped at the frame limit.
        const std::size_t open = r.messages[0].find("（"), frames = r.messages[0].find(" 帧");
        ASSERT_TRUE(open != std::string::npos && frames != std::string::npos) << r.messages[0];
        const int named = std::stoi(r.messages[0].substr(open + std::strlen("（"), frames - open));
        EXPECT_EQ(named, MAX_MOVIE_FRAMES) << r.messages[0];
        if (c.fillsFrames) {
            EXPECT_EQ(r.movie.headerFrameCount, named);
        }
    }
}

} // namespace
