// A Chinese title in a Latin face ("Arial") once came out as empty glyphs and vanished from the
// movie: built and rendered by the player, its characters must show where the text stands.

#include "platform/imaging/Image.h"
#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"
#include "swf/BuildSwf.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::swfplayer;

namespace {

// Pixels of the box (stage pixels of a 320 x 240 stage) that are clearly red.
int RedPixels(const CairoRenderer &r, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = r.Pixel(x, y);
            const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            count += red > 180 && green < 90 && blue < 90;
        }
    }
    return count;
}

} // namespace

TEST(LatinFaceChineseTitle, ShowsInTheRenderedFrame)
{
    const fs::path dir = quillo::testing::ScratchFolder("pipeline") / "latin-face-chinese";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A plain white photo the size of the stage.
    std::vector<std::uint8_t> white(320 * 240 * 3, 0xFF);
    quillo::imaging::Image photo;
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(photo.FromBgr24BottomUp(white.data(), 320, 240) && photo.EncodePng(png));
    const fs::path photoPath = dir / "white.png";
    std::ofstream(photoPath, std::ios::binary).write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));

    const struct {
        const char *what;
        const char *content;
        const char *face;
    } cases[] = {
        {"Chinese in Arial", "你好世界", "Arial"},
        {"mixed in Arial, bold", "Hi 你好世界", "Arial\" Bold=\"True"},
        {"Chinese in a Chinese face", "你好世界", "宋体"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string xml =
            std::string("<Movie FrameRate=\"25\" BGColor=\"#FFFFFF\" Loop=\"True\"><Slides Width=\"320\" Height=\"240\">"
                        "<Slide><Image FileName=\"") + photoPath.string() + "\" /><PanZooms>"
            "<PanZoom Time=\"0\" XScale=\"100\" YScale=\"100\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" />"
            "<PanZoom Time=\"8\" XScale=\"100\" YScale=\"100\" XPos=\"0\" YPos=\"0\" Alpha=\"100\" /></PanZooms>"
            "<Texts><Text Content=\"" + c.content + "\" FontName=\"" + c.face +
            "\" Size=\"40\" XPos=\"20\" YPos=\"100\" Color=\"#FF0000\" /></Texts></Slide></Slides></Movie>";
        const fs::path xmlPath = dir / "movie.xml", swfPath = dir / "movie.swf";
        std::ofstream(xmlPath, std::ios::binary) << xml;
        std::vector<std::string> messages;
        SetBuilderMessageBox([&messages](const std::string &m) { messages.push_back(m); });
        EXPECT_EQ(BuildSwf(xmlPath.string(), swfPath.string(), nullptr, nullptr), 1);
        SetBuilderMessageBox(nullptr);
        EXPECT_TRUE(messages.empty()) << messages.front();

        std::string error;
        auto movie = ReadSwfFile(swfPath.string(), &error);
        ASSERT_TRUE(movie) << error;
        Player player(movie);
        player.SeekExportFrame(0);
        CairoRenderer renderer(320, 240);
        player.Render(renderer);
        // Four characters of 40 pixels from x = 20, standing on the line below y = 100.
        EXPECT_GT(RedPixels(renderer, 20, 100, 200, 150), 800);
        EXPECT_EQ(RedPixels(renderer, 0, 0, 320, 90), 0);
    }
}
