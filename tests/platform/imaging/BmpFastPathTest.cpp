// Loading a BMP as FormatBmp reads plain 24-bit files without the decoder: the pixels must be
// exactly what Magick++ decodes from the same bytes, and every other or malformed file must come
// out as the decoder leaves it (same pixels, or the same refusal), never read past its end.

#include "platform/imaging/Image.h"
#include "support/ScratchFolder.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quillo::imaging::Image;
namespace img = quillo::imaging;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes &b, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

// A 24-bit bottom-up BI_RGB file of w x h pixels with a varied pattern; `padding` fills the row
// padding, `gap` bytes sit between the headers and the pixels.
Bytes Bmp24(int w, int h, std::uint8_t padding = 0, std::uint32_t gap = 0)
{
    const std::uint32_t stride = (3u * std::uint32_t(w) + 3u) & ~3u;
    const std::uint32_t offset = 54 + gap;
    Bytes b(offset + stride * std::uint32_t(h), padding);
    b[0] = 'B';
    b[1] = 'M';
    Put(b, 2, std::uint32_t(b.size()), 4);
    Put(b, 6, 0, 4);
    Put(b, 10, offset, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, std::uint32_t(w), 4);
    Put(b, 22, std::uint32_t(h), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, 24, 2);
    Put(b, 30, 0, 4);
    Put(b, 34, stride * std::uint32_t(h), 4);
    Put(b, 38, 2835, 4);
    Put(b, 42, 2835, 4);
    Put(b, 46, 0, 4);
    Put(b, 50, 0, 4);
    for (std::uint32_t i = 54; i < offset; ++i)
        b[i] = std::uint8_t(0xA5 ^ i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                b[offset + stride * std::uint32_t(y) + 3u * std::uint32_t(x) + std::uint32_t(c)] =
                    std::uint8_t(x * 37 + y * 11 + c * 85 + (x * y) % 7);
    return b;
}

struct Decoded {
    int width = 0, height = 0;
    Bytes bgrBottomUp;
};

// What Magick++ makes of the bytes, read as Image::Load reads a FormatBmp file: as BMP first,
// then by its contents.
std::optional<Decoded> MagickDecode(const Bytes &bytes)
{
    Image initialise; // makes sure the library is initialised
    for (const char *magick : {"BMP", ""}) {
        try {
            Magick::Image image;
            image.quiet(true);
            image.subImage(0);
            image.subRange(1);
            if (*magick)
                image.magick(magick);
            image.read(Magick::Blob(bytes.data(), bytes.size()));
            Decoded d;
            d.width = int(image.columns());
            d.height = int(image.rows());
            if (d.width == 0 || d.height == 0)
                continue;
            const std::size_t stride = 3 * std::size_t(d.width);
            Bytes topDown(stride * std::size_t(d.height));
            image.write(0, 0, std::size_t(d.width), std::size_t(d.height), "BGR", Magick::CharPixel,
                        topDown.data());
            d.bgrBottomUp.resize(topDown.size());
            for (int y = 0; y < d.height; ++y)
                std::memcpy(&d.bgrBottomUp[stride * std::size_t(y)], &topDown[stride * std::size_t(d.height - 1 - y)],
                            stride);
            return d;
        } catch (const std::exception &) {
        }
    }
    return std::nullopt;
}

fs::path WriteFixture(const std::string &name, const Bytes &bytes)
{
    const fs::path path = quillo::testing::ScratchFolder("bmp") / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Loads the bytes as FormatBmp and compares the outcome with Magick++'s.
void ExpectSameAsMagick(const std::string &name, const Bytes &bytes, bool magickMustDecode)
{
    SCOPED_TRACE(name);
    const std::optional<Decoded> reference = MagickDecode(bytes);
    if (magickMustDecode) {
        ASSERT_TRUE(reference.has_value()) << "the fixture itself is wrong";
    }
    Image image;
    const bool loaded = image.Load(WriteFixture(name + ".bmp", bytes).string(), img::FormatBmp);
    ASSERT_EQ(loaded, reference.has_value()) << image.LastError();
    if (!loaded) {
        EXPECT_FALSE(image.LastError().empty());
        EXPECT_EQ(image.Width(), 0);
        EXPECT_TRUE(image.Bgr24BottomUp().empty());
        return;
    }
    EXPECT_EQ(image.Width(), reference->width);
    EXPECT_EQ(image.Height(), reference->height);
    EXPECT_EQ(image.Bgr24BottomUp(), reference->bgrBottomUp);
}

} // namespace

TEST(ImageBmp, PlainTwentyFourBitFilesGiveTheDecodersPixels)
{
    struct Case {
        const char *name;
        Bytes bytes;
    };
    Bytes noImageSize = Bmp24(6, 4);
    Put(noImageSize, 34, 0, 4); // allowed for BI_RGB
    Bytes trailing = Bmp24(5, 3);
    trailing.insert(trailing.end(), 17, 0xEE);
    Put(trailing, 2, std::uint32_t(trailing.size()), 4);
    Bytes colourTable = Bmp24(4, 4, 0, 8);
    Put(colourTable, 46, 2, 4); // two colour table entries that a 24-bit file does not use
    const Case cases[] = {
        {"frame 540 x 540", Bmp24(540, 540)},
        {"one pixel", Bmp24(1, 1)},
        {"odd width with nonzero padding", Bmp24(7, 5, 0xCC)},
        {"two-pixel rows", Bmp24(2, 3, 0x5A)},
        {"no image size", noImageSize},
        {"bytes after the pixels", trailing},
        {"gap before the pixels", colourTable},
    };
    for (const Case &c : cases)
        ExpectSameAsMagick(c.name, c.bytes, true);
}

TEST(ImageBmp, OtherAndMalformedHeadersGoToTheDecoder)
{
    struct Case {
        const char *name;
        std::function<void(Bytes &)> damage;
        bool magickDecodes; // a valid file of another kind
    };
    const Case cases[] = {
        {"top-down rows", [](Bytes &b) { Put(b, 22, std::uint32_t(-6), 4); }, true},
        {"truncated last row", [](Bytes &b) { b.pop_back(); }, false},
        {"truncated last row, file size field to match", [](Bytes &b) { b.pop_back(), Put(b, 2, std::uint32_t(b.size()), 4); }, false},
        {"file size field beyond the file", [](Bytes &b) { Put(b, 2, std::uint32_t(b.size() + 1), 4); }, false},
        {"file size field short of the file", [](Bytes &b) { Put(b, 2, std::uint32_t(b.size() - 1), 4); }, false},
        {"file size field zero", [](Bytes &b) { Put(b, 2, 0, 4); }, false},
        {"only half the pixels", [](Bytes &b) { b.resize(54 + (b.size() - 54) / 2); }, false},
        {"truncated header", [](Bytes &b) { b.resize(30); }, false},
        {"zero width", [](Bytes &b) { Put(b, 18, 0, 4); }, false},
        {"zero height", [](Bytes &b) { Put(b, 22, 0, 4); }, false},
        {"huge width", [](Bytes &b) { Put(b, 18, 0x7FFFFFFF, 4); }, false},
        {"huge width and height", [](Bytes &b) { Put(b, 18, 0x7FFFFFFF, 4), Put(b, 22, 0x7FFFFFFF, 4); }, false},
        {"pixel offset past the end", [](Bytes &b) { Put(b, 10, 0xFFFFFFF0, 4); }, false},
        {"pixel offset inside the header", [](Bytes &b) { Put(b, 10, 20, 4); }, false},
        {"pixel offset leaves too few bytes", [](Bytes &b) { Put(b, 10, 58, 4); }, false},
        {"bitfields compression", [](Bytes &b) { Put(b, 30, 3, 4); }, false},
        {"run-length compression", [](Bytes &b) { Put(b, 30, 1, 4); }, false},
        {"no planes", [](Bytes &b) { Put(b, 26, 0, 2); }, false},
        {"32 bits per pixel", [](Bytes &b) { Put(b, 28, 32, 2); }, false},
        {"core header size", [](Bytes &b) { Put(b, 14, 12, 4); }, false},
        {"not a BMP signature", [](Bytes &b) { b[1] = 'A'; }, false},
    };
    for (const Case &c : cases) {
        Bytes bytes = Bmp24(6, 6, 0x33);
        c.damage(bytes);
        ExpectSameAsMagick(c.name, bytes, c.magickDecodes);
    }
}

TEST(ImageBmp, DirectlyReadPixelsServeEveryOperation)
{
    // A plain BMP read without the decoder behaves like any decoded image: resample, RGBA, BMP
    // and JPEG output, copies.
    const Bytes bytes = Bmp24(9, 7, 0x11);
    const std::optional<Decoded> reference = MagickDecode(bytes);
    ASSERT_TRUE(reference);
    Image image;
    ASSERT_TRUE(image.Load(WriteFixture("operations.bmp", bytes).string(), img::FormatBmp));
    EXPECT_FALSE(image.HasAlpha());

    const Bytes rgba = image.Rgba32TopDown();
    ASSERT_EQ(rgba.size(), 4u * 9 * 7);
    // top-left pixel = first pixel of the last bottom-up row
    const std::uint8_t *topLeft = &reference->bgrBottomUp[3 * 9 * 6];
    EXPECT_EQ(rgba[0], topLeft[2]);
    EXPECT_EQ(rgba[1], topLeft[1]);
    EXPECT_EQ(rgba[2], topLeft[0]);
    EXPECT_EQ(rgba[3], 255);

    const fs::path saved = quillo::testing::ScratchFolder("bmp") / "saved.bmp";
    ASSERT_TRUE(image.SaveBmp(saved.string()));
    Image again;
    ASSERT_TRUE(again.Load(saved.string(), img::FormatBmp));
    EXPECT_EQ(again.Bgr24BottomUp(), reference->bgrBottomUp);

    Bytes jpeg;
    EXPECT_TRUE(image.EncodeBaselineJpeg(90, jpeg));
    Image fromJpeg;
    ASSERT_TRUE(fromJpeg.LoadFromMemory(jpeg.data(), jpeg.size()));
    EXPECT_EQ(fromJpeg.Width(), 9);

    Image copy = image;
    ASSERT_TRUE(image.Resample(18, 14));
    EXPECT_EQ(image.Width(), 18);
    EXPECT_EQ(image.Height(), 14);
    EXPECT_EQ(image.Bgr24BottomUp().size(), 3u * 18 * 14);
    EXPECT_EQ(copy.Width(), 9) << "the copy keeps its own pixels";
    EXPECT_EQ(copy.Bgr24BottomUp(), reference->bgrBottomUp);

    // Loading another file into the same object replaces the directly read pixels.
    ASSERT_TRUE(copy.Load(WriteFixture("other.bmp", Bmp24(3, 2)).string(), img::FormatBmp));
    EXPECT_EQ(copy.Width(), 3);
    EXPECT_FALSE(copy.Load(WriteFixture("broken.bmp", Bytes{'B', 'M', 1, 2}).string(), img::FormatBmp));
    EXPECT_EQ(copy.Width(), 0);

    // Taking the rows gives what Bgr24BottomUp gives, whether read directly or decoded, and
    // leaves the image empty.
    Image direct;
    ASSERT_TRUE(direct.Load(WriteFixture("take.bmp", bytes).string(), img::FormatBmp));
    EXPECT_EQ(direct.TakeBgr24BottomUp(), reference->bgrBottomUp);
    EXPECT_FALSE(direct.IsValid());
    EXPECT_TRUE(direct.TakeBgr24BottomUp().empty());
    const Bytes resampled = image.Bgr24BottomUp();
    EXPECT_EQ(image.TakeBgr24BottomUp(), resampled);
    EXPECT_FALSE(image.IsValid());
}
