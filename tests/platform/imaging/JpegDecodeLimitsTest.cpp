// Every way the image kit decodes a JPEG (a thumbnail straight from the file, a whole photo from
// a file or from memory, a file named as another format) keeps to the limits of every JPEG
// decode: a picture with more scans than a JPEG may have is refused with the kit's message
// (never handed to the library, which would read a thousand of them), and what a decode holds
// is drawn from the decode budget. Progressive photos decode as the library decodes them.

#include "platform/decodelimits/JpegLimits.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ScaledJpeg.h"
#include "support/DecodeBudget.h"
#include "support/ManyScanJpeg.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace img = quillo::imaging;
using Bytes = std::vector<std::uint8_t>;
using quillo::imaging::Image;
using quillo::testing::ManyScanJpeg;

namespace {

fs::path Written(const std::string &name, const Bytes &bytes)
{
    const fs::path path = quillo::testing::ScratchFolder("imaging-jpeg-limits") / name;
    quillo::testing::WriteBytes(path, bytes.data(), bytes.size());
    return path;
}

// Loads the file as `format`, wanted no larger than `longestSide` (0: whole).
bool LoadFile(const fs::path &path, int format, int longestSide, std::string &error)
{
    Image image;
    const bool ok = image.Load(path.string(), format, longestSide);
    error = image.LastError();
    return ok;
}

// The ways the kit decodes a JPEG file; each gives the message of a failure.
struct Way {
    const char *what;
    bool (*decode)(const fs::path &path, const Bytes &bytes, std::string &error);
};

const Way kWays[] = {
    {"thumbnail from the file", [](const fs::path &path, const Bytes &,
                                   std::string &error) { return LoadFile(path, img::FormatJpeg, 256, error); }},
    {"whole from the file",
     [](const fs::path &path, const Bytes &, std::string &error) { return LoadFile(path, img::FormatJpeg, 0, error); }},
    {"thumbnail of a file named as PNG", [](const fs::path &path, const Bytes &,
                                            std::string &error) { return LoadFile(path, img::FormatPng, 256, error); }},
    {"whole from memory",
     [](const fs::path &, const Bytes &bytes, std::string &error) {
         Image image;
         const bool ok = image.LoadFromMemory(bytes.data(), bytes.size());
         error = image.LastError();
         return ok;
     }},
};

// A progressive photo as an encoder writes it, with the orientation tag given.
Bytes ProgressivePhoto(int width, int height, int orientation)
{
    const fs::path baseline = quillo::testing::WritePhotoJpeg(
        quillo::testing::ScratchFolder("imaging-jpeg-limits") / "baseline.jpg", width, height, orientation);
    Magick::Image photo(baseline.string());
    photo.interlaceType(Magick::PlaneInterlace);
    Magick::Blob blob;
    photo.write(&blob, "JPEG");
    const auto *data = static_cast<const std::uint8_t *>(blob.data());
    return Bytes(data, data + blob.length());
}

} // namespace

// A few kilobytes declaring a large progressive picture with scan after scan of nothing: every
// way of decoding it stops at the most scans a JPEG may have and says so, grey, colour and CMYK
// alike (the library's decoder, which takes CMYK, reads a thousand scans before it gives up).
// Within the limit the same files decode.
TEST(JpegDecodeLimits, PicturesWithTooManyScansAreRefusedEveryWay)
{
    for (const int components : {1, 3, 4}) {
        for (const int refinements : {40, 150}) {
            const std::string name = std::to_string(components) + "-" + std::to_string(refinements);
            SCOPED_TRACE(name);
            const Bytes bytes = ManyScanJpeg(2048, 1536, components, refinements);
            const fs::path path = Written(name + ".jpg", bytes);
            const bool tooMany = 1 + refinements > quillo::decodelimits::kMaxJpegScans;
            for (const Way &way : kWays) {
                SCOPED_TRACE(way.what);
                std::string error;
                EXPECT_EQ(way.decode(path, bytes, error), !tooMany) << error;
                if (tooMany) {
                    EXPECT_NE(error.find("the JPEG picture has more than 100 scans"), std::string::npos) << error;
                }
            }
        }
    }
    const Bytes bytes = ManyScanJpeg(2048, 1536, 3, 150);
    img::ScaledJpegDecoder scaled(bytes.data(), bytes.size());
    EXPECT_FALSE(scaled.Start(1));
    EXPECT_TRUE(scaled.Refused());
}

// A JPEG decode takes its share of the decode budget: a budget too small for the picture's
// coefficients refuses it every way, and a decode waits while the budget is taken.
TEST(JpegDecodeLimits, DecodesDrawOnTheDecodeBudget)
{
    Image probe;                                        // sets the budget from the library's limits first
    const Bytes bytes = ManyScanJpeg(2048, 1536, 3, 2); // 18.9 MB of coefficients
    const fs::path path = Written("budget.jpg", bytes);
    {
        const quillo::testing::ScopedDecodeMemoryTotal total(10'000'000);
        for (const Way &way : kWays) {
            SCOPED_TRACE(way.what);
            std::string error;
            EXPECT_FALSE(way.decode(path, bytes, error));
            EXPECT_NE(error.find("more than picture decodes may hold"), std::string::npos) << error;
        }
    }
    for (const Way &way : kWays) {
        SCOPED_TRACE(way.what);
        std::string error;
        bool decoded = false;
        EXPECT_TRUE(quillo::testing::DecodeWaitsForRoom([&] { return way.decode(path, bytes, error); }, decoded));
        EXPECT_TRUE(decoded) << error;
    }
}

// Progressive photos, upright or to be turned, decode from memory and from the file exactly as
// the library decodes them, whole and as thumbnails.
TEST(JpegDecodeLimits, ProgressivePhotosDecodeAsTheLibraryDecodesThem)
{
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        const Bytes bytes = ProgressivePhoto(640, 400, orientation);
        const fs::path path = Written("progressive.jpg", bytes);
        Magick::Image expected(Magick::Blob(bytes.data(), bytes.size()));
        expected.autoOrient();
        std::vector<std::uint8_t> bgr(3 * expected.columns() * expected.rows());
        expected.flip();
        expected.write(0, 0, expected.columns(), expected.rows(), "BGR", Magick::CharPixel, bgr.data());
        Image library;
        ASSERT_TRUE(library.FromBgr24BottomUp(bgr.data(), int(expected.columns()), int(expected.rows())));

        Image fromMemory;
        ASSERT_TRUE(fromMemory.LoadFromMemory(bytes.data(), bytes.size())) << fromMemory.LastError();
        EXPECT_EQ(quillo::testing::Psnr(fromMemory, library), 99);
        Image fromFile;
        ASSERT_TRUE(fromFile.Load(path.string(), img::FormatJpeg)) << fromFile.LastError();
        EXPECT_EQ(quillo::testing::Psnr(fromFile, library), 99);
        Image thumbnail;
        ASSERT_TRUE(thumbnail.Load(path.string(), img::FormatJpeg, 100)) << thumbnail.LastError();
        EXPECT_EQ(thumbnail.FullWidth(), orientation == 6 ? 400 : 640);
        EXPECT_LT(thumbnail.Width(), 640 / 2);
        ASSERT_TRUE(library.Resample(thumbnail.Width(), thumbnail.Height()));
        EXPECT_GT(quillo::testing::Psnr(thumbnail, library), 30.0);
    }
}
