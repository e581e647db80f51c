// The built movie as an independent SWF parser (python3-yaswfp) reads it: the same frames,
// labels and display-list changes as the tests' own reader sees.

#include "BuilderTestSupport.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace swftest;

namespace {

const char *kYaswfpScript = R"(
import sys
from yaswfp import swfparser
p = swfparser.parsefile(sys.argv[1])
line = []
for t in p.tags:
    if t.name == 'ShowFrame':
        print(' '.join(line)); line = []
    elif t.name == 'PlaceObject2':
        line.append(('P' if t.PlaceFlagHasCharacter else 'M') + str(t.Depth))
    elif t.name == 'RemoveObject2':
        line.append('R' + str(t.Depth))
    elif t.name == 'FrameLabel':
        line.append('L' + t.Name)
    elif t.name == 'DoAction':
        line.append('A')
)";

// What the script prints, or nothing when it fails.
std::string RunYaswfpScript(const std::string &swf)
{
    const auto run = quillo::testing::RunTool({"/usr/bin/python3", "-c", kYaswfpScript, swf});
    return run.Succeeded() ? run.out : std::string();
}

TEST(IndependentReaderTest, YaswfpSeesTheSameTimeline)
{
    if (!quillo::testing::HaveYaswfp())
        GTEST_SKIP() << "python3-yaswfp is not installed";
    const std::string dir = FreshDir("IndependentReader");
    WritePhoto(dir + "a.jpg", 54, 54, "red");
    WritePhoto(dir + "b.png", 54, 54, "blue", PhotoKind::Png);
    const BuildResult r = BuildDescription(dir, MovieXml(SlideXml(SlideSetup(dir + "a.jpg", 12, "水平棋盘交错"))
                                                         + SlideXml(SlideSetup(dir + "b.png", 12, "旋转进入"))));
    ASSERT_TRUE(r.written);
    const std::string dump = RunYaswfpScript(dir + "movie.swf");
    ASSERT_FALSE(dump.empty());

    std::ostringstream ours;
    for (const Frame &f : r.movie.timeline.frames) {
        std::string line;
        auto add = [&line](const std::string &item) { line += (line.empty() ? "" : " ") + item; };
        // Our reader keeps labels, scripts and changes apart; yaswfp lists them in file order,
        // so compare each kind in its own order.
        for (const Placement &p : f.changes)
            add((p.kind == Placement::Remove ? "R" : p.character >= 0 ? "P" : "M") + std::to_string(p.depth));
        if (!f.label.empty())
            add("L" + f.label);
        for (std::size_t i = 0; i < f.actions.size(); ++i)
            add("A");
        ours << line << '\n';
    }
    auto normalise = [](const std::string &text) {
        // Sort the items of each line by kind, keeping their order within a kind.
        std::istringstream in(text);
        std::string out, line;
        while (std::getline(in, line)) {
            std::istringstream items(line);
            std::string changes, labels, actions, item;
            while (items >> item)
                (item[0] == 'L' ? labels : item[0] == 'A' ? actions : changes) += item + " ";
            out += changes + labels + actions + "\n";
        }
        return out;
    };
    EXPECT_EQ(normalise(dump), normalise(ours.str()));
}

} // namespace
