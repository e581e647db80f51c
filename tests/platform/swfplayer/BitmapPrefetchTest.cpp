// Bitmaps decoded in the background: what the player takes is what it would have decoded itself,
// a guess at the wrong reduction or a bitmap taken twice gives nothing, and a budget smaller than
// one image still lets every image through, one after the other.
#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/swfplayer/BitmapPrefetch.h"
#include "JpegTestData.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>

namespace quillo::swfplayer {
namespace {

// A w x h JPEG with a pattern that differs at every reduction.
Bytes PatternJpeg(int w, int h, int variant)
{
    return testing::EncodeJpeg(w, h, 75, [&](unsigned y, std::vector<uint8_t> &row) {
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = uint8_t((x * (k + 1) + y * 3 + variant * 50) ^ (x * y >> 4));
    });
}

bool SamePixels(cairo_surface_t *a, cairo_surface_t *b)
{
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b))
        return false;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    for (int y = 0; y < h; ++y)
        if (std::memcmp(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a),
                        cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b), size_t(w) * 4))
            return false;
    return true;
}

struct Photos {
    Movie movie;
    Photos(int count)
    {
        for (int i = 0; i < count; ++i) {
            BitmapCharacter bitmap;
            bitmap.jpeg = PatternJpeg(96 + 8 * i, 64, i);
            movie.dictionary[uint16_t(10 + i)] = std::make_shared<const Character>(bitmap);
        }
    }
    const BitmapCharacter &Bitmap(uint16_t id) { return std::get<BitmapCharacter>(*movie.GetCharacter(id)); }
};

} // namespace

TEST(BitmapPrefetch, TakesWhatThePlayerWouldDecode)
{
    Photos photos(4);
    // Id 99 is no bitmap: it is left out.
    BitmapPrefetch prefetch(photos.movie, {{10, 1, 6144}, {11, 2, 1664}, {12, 4, 416}, {13, 2, 1920}, {99, 1, 1}}, 2,
                            1 << 20);
    for (auto [id, denominator] : {std::pair{10, 1}, {11, 2}, {12, 4}}) {
        SCOPED_TRACE(id);
        SurfacePtr taken = prefetch.Take(uint16_t(id), denominator);
        ASSERT_TRUE(taken);
        SurfacePtr own = DecodeBitmap(photos.Bitmap(uint16_t(id)), denominator);
        EXPECT_TRUE(SamePixels(taken.get(), own.get()));
        EXPECT_EQ(prefetch.Take(uint16_t(id), denominator), nullptr) << "taken once";
    }
    EXPECT_EQ(prefetch.Take(13, 4), nullptr) << "decoded at another reduction";
    EXPECT_EQ(prefetch.Take(13, 2), nullptr) << "dropped by the miss";
    EXPECT_EQ(prefetch.Take(99, 1), nullptr);
    EXPECT_EQ(prefetch.Take(7, 1), nullptr);
}

TEST(BitmapPrefetch, BudgetAndEndingEarly)
{
    Photos photos(5);
    {
        // A budget below one image: the images still come, one at a time, in any order taken.
        BitmapPrefetch prefetch(photos.movie,
                                {{10, 1, 6144}, {11, 1, 6656}, {12, 1, 7168}, {13, 1, 7680}, {14, 1, 8192}}, 2, 100);
        for (uint16_t id : {12, 10, 14, 11, 13}) {
            SurfacePtr taken = prefetch.Take(id, 1);
            ASSERT_TRUE(taken);
            EXPECT_EQ(cairo_image_surface_get_width(taken.get()), 96 + 8 * (id - 10));
        }
    }
    // Ending with images decoded, decoding and queued frees them all (checked under ASan).
    BitmapPrefetch prefetch(photos.movie, {{10, 1, 6144}, {11, 1, 6656}, {12, 1, 7168}, {13, 1, 7680}, {14, 1, 8192}},
                            3, 1 << 20);
    // No threads at all: the image is decoded when taken.
    BitmapPrefetch none(photos.movie, {{10, 2, 1536}, {11, 1, 6656}}, 0, 1 << 20);
    SurfacePtr taken = none.Take(10, 2);
    ASSERT_TRUE(taken);
    EXPECT_EQ(cairo_image_surface_get_width(taken.get()), 48);
}

} // namespace quillo::swfplayer
