// Decoded photos during an export: the player keeps only those that the frames still to come
// need, however many photos the movie has; playback (the preview) shows every photo again when
// the movie loops.

#include "platform/imaging/Image.h"
#include "platform/swfkit/ming.h"
#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace quillo::swfplayer;

namespace {

constexpr int kPhotos = 8;
constexpr int kFramesPerSlide = 3;

uint32_t PhotoColour(int i)
{
    return 0x102030u + 0x1C0000u * uint32_t(i) + 0x000F00u * uint32_t(i % 3);
}

// A solid-coloured 200 x 150 baseline JPEG.
std::vector<unsigned char> SolidJpeg(uint32_t rgb)
{
    std::vector<uint8_t> bgr(200 * 150 * 3);
    for (std::size_t p = 0; p < bgr.size(); p += 3) {
        bgr[p] = uint8_t(rgb);
        bgr[p + 1] = uint8_t(rgb >> 8);
        bgr[p + 2] = uint8_t(rgb >> 16);
    }
    quillo::imaging::Image image;
    EXPECT_TRUE(image.FromBgr24BottomUp(bgr.data(), 200, 150));
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(image.EncodeBaselineJpeg(95, jpeg));
    return {jpeg.begin(), jpeg.end()};
}

// Slides as the builder makes them: each photo placed for a few frames and taken off again;
// between slides the next photo comes in inside a clip over the last frame of the slide before.
std::string SlideMovie(std::vector<std::vector<unsigned char>> &photos)
{
    Ming_init();
    Ming_useSWFVersion(5);
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, 100, 100);
    SWFMovie_setRate(movie, 25);
    std::vector<SWFShape> shapes;
    for (auto &bytes : photos) {
        SWFBitmap bitmap = newSWFBitmap_fromInput(newSWFInput_buffer(bytes.data(), int(bytes.size())));
        shapes.push_back(newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP));
    }
    for (int i = 0; i < kPhotos; ++i) {
        SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)shapes[i]);
        SWFDisplayItem_setDepth(item, 10);
        for (int f = 0; f < kFramesPerSlide; ++f) {
            SWFDisplayItem_moveTo(item, -f, 0);
            SWFMovie_nextFrame(movie);
        }
        SWFMovie_remove(movie, item);
        if (i + 1 < kPhotos) {
            // the incoming photo in a clip, in a corner of the stage
            SWFMovieClip clip = newSWFMovieClip();
            SWFMovieClip_add(clip, (SWFBlock)shapes[i + 1]);
            SWFMovieClip_nextFrame(clip);
            SWFDisplayItem incoming = SWFMovie_add(movie, (SWFBlock)clip);
            SWFDisplayItem_setDepth(incoming, 20);
            SWFDisplayItem_moveTo(incoming, 90, 90);
            SWFMovie_nextFrame(movie);
            SWFMovie_remove(movie, incoming);
        }
    }
    const fs::path dir = quillo::testing::ScratchFolder("decoded-photos");
    const std::string path = (dir / "slides.swf").string();
    EXPECT_GT(SWFMovie_save(movie, path.c_str()), 0);
    Ming_collectGarbage();
    return path;
}

// The photo that frame `frame` shows: in the middle of the stage during a slide, in the corner
// over the frame between two slides.
int PhotoAt(int frame)
{
    return (frame + 1) / (kFramesPerSlide + 1);
}

bool BetweenSlides(int frame)
{
    return frame % (kFramesPerSlide + 1) == kFramesPerSlide;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 4)
            return false;
    return true;
}

// The slide movie of kPhotos photos, each of its own colour, as the player reads it.
std::shared_ptr<const Movie> SlidesOfSolidPhotos()
{
    std::vector<std::vector<unsigned char>> photos;
    for (int i = 0; i < kPhotos; ++i)
        photos.push_back(SolidJpeg(PhotoColour(i)));
    return ReadSwfFile(SlideMovie(photos));
}

} // namespace

TEST(DecodedPhotos, ExportKeepsOnlyThePhotosStillNeeded)
{
    auto movie = SlidesOfSolidPhotos();
    ASSERT_TRUE(movie);
    const int frames = int(movie->timeline.frames.size());
    ASSERT_EQ(frames, kPhotos * (kFramesPerSlide + 1) - 1);

    Player player(movie);
    CairoRenderer renderer(100, 100);
    // Twice through, as an export that is run again with the same renderer would.
    for (int pass = 0; pass < 2; ++pass)
        for (int f = 0; f < frames; ++f) {
            SCOPED_TRACE("pass " + std::to_string(pass) + ", frame " + std::to_string(f));
            player.SeekExportFrame(f);
            player.Render(renderer);
            const int x = BetweenSlides(f) ? 95 : 50;
            EXPECT_TRUE(Near(renderer.Pixel(x, x) & 0xFFFFFF, PhotoColour(PhotoAt(f))));
            // the slide's photo and, over a slide's last frame, the one coming in
            EXPECT_LE(player.DecodedBitmapCount(), 2u);
        }
    EXPECT_LE(player.DecodedBitmapCount(), 1u);
}

TEST(DecodedPhotos, PlaybackShowsEveryPhotoAgainWhenTheMovieLoops)
{
    auto movie = SlidesOfSolidPhotos();
    ASSERT_TRUE(movie);
    const int frames = int(movie->timeline.frames.size());
    Player player(movie);
    CairoRenderer renderer(100, 100);
    // An export first, then playback from the start: the photos the export dropped come back.
    for (int f = 0; f < frames; ++f) {
        player.SeekExportFrame(f);
        player.Render(renderer);
    }
    // From the export's last frame, playback goes round to the first frame and on.
    for (int f = 0; f < 2 * frames; ++f) {
        SCOPED_TRACE("played frame " + std::to_string(f));
        player.AdvanceFrame();
        player.Render(renderer);
        const int shown = player.Root().currentFrame - 1, x = BetweenSlides(shown) ? 95 : 50;
        EXPECT_TRUE(Near(renderer.Pixel(x, x) & 0xFFFFFF, PhotoColour(PhotoAt(shown))));
    }
}
