#include "platform/swfplayer/MoviePlayback.h"

#include "PlayerTestSupport.h"

namespace quillo::swfplayer {
namespace {

using testing::Actions;

TEST(MoviePlayback, PlaysRendersAndRoutesMouseAndSoundsToTheHost)
{
    // a 200 x 100 stage; a button at stage pixels (100..150, 50..100) whose release calls
    // getURL; frame 2 starts a sound; the movie loops
    testing::Movie m;
    m.width = 200;
    m.height = 100;
    m.Background({0, 128, 0, 255});
    m.SolidRect(1, {255, 0, 0, 255}, 0, 0, 1000, 1000);
    Bytes getUrl{'h', 't', 't', 'p', ':', '/', '/', 'x', '/', 0, '_', 'b', 'l', 'a', 'n', 'k', 0};
    m.Button2(2, {{0x0F, 1, 1, {}}}, {{0x0008, Actions().Op(0x83, getUrl).End()}});
    m.Add(14, {7, 0, 0x2E, 4, 0, 0, 0, 0xFF, 0xFB}); // an MP3 sound, data abbreviated
    m.Place(1, 2, Matrix::Translate(2000, 1000));
    m.ShowFrame();
    m.Add(15, {7, 0, 0x04, 3, 0}); // start sound 7, loop 3 times
    m.ShowFrame();
    Bytes data = m.ToBytes();

    std::vector<std::string> events;
    PlayerHost host;
    host.getUrl = [&](const std::string &u, const std::string &t) { events.push_back(u + " " + t); };
    host.startSound = [&](uint16_t id, const SoundCharacter &s, const SoundInfo &i) {
        events.push_back("sound " + std::to_string(id) + " format " + std::to_string(s.format) + " loops " +
                         std::to_string(i.loopCount));
    };
    MoviePlayback playback(host);
    std::string error;
    ASSERT_TRUE(playback.LoadData(data.data(), data.size(), &error)) << error;
    EXPECT_EQ(playback.StageWidth(), 200);
    EXPECT_EQ(playback.StageHeight(), 100);
    EXPECT_EQ(playback.FrameRate(), 25);
    EXPECT_EQ(playback.FrameCount(), 2);

    playback.AdvanceFrame();
    EXPECT_EQ(playback.CurrentFrame(), 1);
    // render at half size into a buffer with padding at the end of each row
    const int w = 100, h = 50, stride = 112 * 4;
    std::vector<uint8_t> pixels(size_t(stride) * h, 0xAB);
    ASSERT_TRUE(playback.Render(pixels.data(), w, h, stride));
    auto px = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, &pixels[size_t(y) * stride + x * 4], 4);
        return v;
    };
    EXPECT_EQ(px(10, 10), 0xFF008000u);
    EXPECT_EQ(px(60, 30), 0xFFFF0000u);
    EXPECT_EQ(pixels[size_t(stride) * h - 1], 0xAB) << "the padding is left alone";

    playback.MouseMove(10, 10); // image pixels: not over the button
    playback.MouseDown();
    playback.MouseUp();
    EXPECT_TRUE(events.empty());
    playback.MouseMove(60, 30); // over the button at half size
    playback.MouseDown();
    playback.MouseUp();
    playback.AdvanceFrame();
    playback.AdvanceFrame(); // loops to frame 1
    EXPECT_EQ(playback.CurrentFrame(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"http://x/ _blank", "sound 7 format 2 loops 3"}));

    EXPECT_FALSE(playback.LoadData(data.data(), 5, &error));
    EXPECT_FALSE(playback.IsLoaded());
    EXPECT_FALSE(playback.Render(pixels.data(), w, h, stride));
    EXPECT_TRUE(IsPlayerUsable());
}

} // namespace
} // namespace quillo::swfplayer
