// The H.264 video in a real browser: headless Chromium plays the published file with a sound
// longer than the picture to its end, at 540 x 540, with no corrupted frame, and shows the
// frames that ffmpeg decodes from it, the first one at time 0.
#include "export/ExportJob.h"
#include "export/VideoCheck.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

constexpr int kSide = 540;
constexpr int kGrid = 6;

// What tests/support/chromium_video.py printed: its values by name, and the grids by frame.
struct BrowserView {
    std::map<std::string, std::string> values;
    std::map<int, std::vector<double>> grids;
};

BrowserView ParseView(const std::string &printed)
{
    BrowserView view;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "grid") {
            int frame = -1;
            words >> frame;
            auto &means = view.grids[frame];
            for (double mean = 0; words >> mean;)
                means.push_back(mean);
        } else {
            std::string value;
            std::getline(words >> std::ws, value);
            view.values[name] = value;
        }
    }
    return view;
}

// The same grid of a top-down RGB frame: the mean red, green and blue of 6 x 6 blocks.
std::vector<double> Grid(const uint8_t *rgb)
{
    const int block = kSide / kGrid;
    std::vector<double> means;
    for (int by = 0; by < kGrid; ++by)
        for (int bx = 0; bx < kGrid; ++bx) {
            double sum[3] = {0, 0, 0};
            for (int y = by * block; y < (by + 1) * block; ++y)
                for (int x = bx * block; x < (bx + 1) * block; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += rgb[(std::size_t(y) * kSide + x) * 3 + c];
            for (double s : sum)
                means.push_back(s / (block * block));
        }
    return means;
}

} // namespace

TEST(BrowserPlayback, H264VideoPlaysToItsEndInChromium)
{
    const fs::path dir = FreshFolder("browser");
    UseTempFolder(dir / "tmp");
    JobSetup setup;
    setup.codec = VideoCodec::H264;
    setup.mp4Path = (dir / "主图视频.mp4").string();
    setup.mp3Path = (dir / "music.mp3").string();
    auto made =
        RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=12",
                 "-c:a", "libmp3lame", "-b:a", "128k", setup.mp3Path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    JobResult result;
    RunOneJob(setup, result);
    ASSERT_TRUE(result.outcome.succeeded) << result.outcome.detail;

    const std::vector<int> frames = {0, 1, 2, 3, 112, 224};
    std::vector<std::string> command = {"python3", std::string(QUILLO_SOURCE_DIR) + "/tests/support/chromium_video.py",
                                        setup.mp4Path};
    for (int frame : frames)
        command.push_back(std::to_string(frame));
    const auto played = RunTool(command);
    if (played.exitCode == 77)
        GTEST_SKIP() << played.err;
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const BrowserView view = ParseView(played.out);
    ASSERT_EQ(view.values.count("error"), 0u) << view.values.at("error");
    EXPECT_EQ(view.values.at("ended"), "1") << "played to its end";
    EXPECT_EQ(view.values.at("width"), "540");
    EXPECT_EQ(view.values.at("height"), "540");
    EXPECT_EQ(view.values.at("totalFrames"), "225");
    EXPECT_EQ(view.values.at("corruptedFrames"), "0");
    // The picture's 9 s and the last MP3 frame that starts within them.
    EXPECT_NEAR(std::stod(view.values.at("duration")), 9.0, 1152 / 44100.0);

    // Each frame as the browser shows it is the frame ffmpeg decodes, block for block (the two
    // convert to RGB a little differently).
    const std::string decoded = DecodeFrames(setup.mp4Path, "rgb24");
    const std::size_t frameBytes = std::size_t(kSide) * kSide * 3;
    ASSERT_EQ(decoded.size(), 225 * frameBytes);
    for (int frame : frames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_EQ(view.grids.count(frame), 1u);
        const std::vector<double> &shown = view.grids.at(frame);
        const std::vector<double> expected =
            Grid(reinterpret_cast<const uint8_t *>(decoded.data()) + std::size_t(frame) * frameBytes);
        ASSERT_EQ(shown.size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < shown.size(); ++i)
            worst = std::max(worst, std::fabs(shown[i] - expected[i]));
        EXPECT_LT(worst, 4.0) << "largest difference of a block's mean";
    }
}
