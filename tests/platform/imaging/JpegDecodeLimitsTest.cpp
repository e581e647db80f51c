// Every way the image kit decodes a JPEG (a thumbnail straight from the file, a whole photo from
// a file or from memory, a file named as another format) keeps to the limits of every JPEG
// decode: a picture with more scans than a JPEG may have, or a file far too short for its picture,
// is refused with the kit's message (never handed to the library, which would read a thousand
// scans), and what a decode holds is drawn from the decode budget. A damaged file is refused after
// one decode. Progressive photos decode as the library decodes them.

#include "platform/decodelimits/JpegLimits.h"
#include "platform/imaging/Decoder.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ScaledJpeg.h"
#include "support/AddressSpaceCap.h"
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
using quillo::testing::FirstScan;
using quillo::testing::ManyScanJpeg;
using quillo::testing::UndefinedAcTableJpeg;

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

// Files of a kilobyte or less that declare 10000 x 10000 pixels (grey with 98 scans, CMYK with
// six, which the library's decoder would take) cannot hold them: every way refuses them with the
// reason, before it takes the picture's coefficients (here it could not take 150 MB more).
TEST(JpegDecodeLimits, FilesFarTooShortForTheirPictureAreRefusedEveryWay)
{
    for (const int components : {1, 4}) {
        SCOPED_TRACE(components);
        const Bytes bytes = ManyScanJpeg(10000, 10000, components, components == 1 ? 97 : 5, 1, FirstScan::Empty);
        const fs::path path = Written("too-short.jpg", bytes);
        for (const Way &way : kWays) {
            SCOPED_TRACE(way.what);
            std::string error;
            const quillo::testing::AddressSpaceCap cap(std::uint64_t{150} << 20);
            EXPECT_FALSE(way.decode(path, bytes, error));
            EXPECT_NE(error.find("pixels take at the least (a bit per 8 x 8 block): it is cut short or damaged"),
                      std::string::npos)
                << error;
        }
    }
}

// Large metadata (colour profiles, previews) can end the header near the end of the first bytes
// that a thumbnail reads of its file to find the header, which then hold little of the image data:
// the data past them counts too. Here the first read holds 2000 bytes of the 32 KB of data, and
// the least that the picture takes is 32 KB.
TEST(JpegDecodeLimits, ImageDataPastTheFirstReadOfTheFileCounts)
{
    constexpr std::size_t kFirstRead = std::size_t{1} << 17; // as the image kit reads a header
    Bytes bytes = ManyScanJpeg(4096, 4096, 1, 0);
    const std::size_t scan = std::string(bytes.begin(), bytes.end()).find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    const std::size_t header = scan + 2 + (std::size_t(bytes[scan + 2]) << 8 | bytes[scan + 3]);
    std::size_t metadata = kFirstRead - 2000 - header;
    while (metadata > 0) { // in segments of at most 65537 bytes, each at least 4
        const std::size_t segment = std::min<std::size_t>(metadata, 0xFFFF + 2);
        const std::size_t length = segment - 2;
        Bytes profile = {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length)};
        profile.resize(segment, 0);
        bytes.insert(bytes.begin() + 2, profile.begin(), profile.end());
        metadata -= segment;
    }
    const fs::path path = Written("large-metadata.jpg", bytes);
    std::string error;
    EXPECT_TRUE(kWays[0].decode(path, bytes, error)) << error;
}

namespace {

// A CMYK baseline JPEG as an encoder writes it, whose scan then names Huffman tables 2, which the
// file never defines: the library's decoder, which takes CMYK, stops on it before the first row.
Bytes CmykWithUndefinedTables()
{
    const fs::path path = quillo::testing::WriteTestPicture(
        quillo::testing::ScratchFolder("imaging-jpeg-limits") / "cmyk.jpg", "JPEG", 64, 48);
    Magick::Image picture(path.string());
    picture.colorSpace(Magick::CMYKColorspace);
    Magick::Blob blob;
    picture.write(&blob, "JPEG");
    const auto *data = static_cast<const std::uint8_t *>(blob.data());
    Bytes bytes(data, data + blob.length());
    const std::size_t scan = std::string(bytes.begin(), bytes.end()).find("\xFF\xDA");
    EXPECT_EQ(bytes.at(scan + 4), 4); // four components, each with its id and its tables
    for (std::size_t c = 0; c < 4; ++c)
        bytes.at(scan + 6 + 2 * c) = 0x22;
    return bytes;
}

} // namespace

// A file that a decoder stops on once it has read the header is damaged: every way refuses it
// with the decoder's reason and hands out no picture (the library's decoder returns the picture it
// began, with its error recorded on it: that is an error too). Progressive, colour or CMYK, and a
// CMYK file that only the library decodes.
TEST(JpegDecodeLimits, DamagedPicturesAreRefusedEveryWay)
{
    struct Case {
        const char *what;
        Bytes bytes;
        const char *reason;
    } cases[] = {
        {"progressive grey", UndefinedAcTableJpeg(2048, 1536, 1, 6144),
         "the JPEG file is damaged: Huffman table 0x00 was not defined"},
        {"progressive CMYK", UndefinedAcTableJpeg(1024, 1024, 4, 8192),
         "the JPEG file is damaged: Huffman table 0x00 was not defined"},
        {"baseline CMYK", CmykWithUndefinedTables(), "Huffman table 0x02 was not defined"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = Written("damaged.jpg", c.bytes);
        for (const Way &way : kWays) {
            SCOPED_TRACE(way.what);
            std::string error;
            EXPECT_FALSE(way.decode(path, c.bytes, error));
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

// A 60-KB file of 10000 x 10000 pixels, progressive, whose second scan names an AC table it never
// defines. Its thumbnail is refused, not taken for a black picture; the whole decodes of the kit
// (from memory, as the builder decodes it) say it is refused, so that no other decoder reads the
// file again.
TEST(JpegDecodeLimits, TheDamagedProgressiveFileIsRefusedAtItsFirstDecode)
{
    const Bytes bytes = UndefinedAcTableJpeg(10000, 10000, 1, 60000);
    ASSERT_LT(bytes.size(), 61000u);
    const fs::path path = Written("report.jpg", bytes);
    std::string error;
    EXPECT_FALSE(LoadFile(path, img::FormatJpeg, 256, error));
    EXPECT_EQ(error, "the JPEG file is damaged: Huffman table 0x00 was not defined");

    Magick::Image picture;
    img::ImageHeader header;
    error.clear();
    EXPECT_EQ(img::detail::Decode(bytes.data(), bytes.size(), nullptr, 0, picture, header, error),
              img::detail::DecodeResult::Refused);
    EXPECT_EQ(error, "the JPEG file is damaged: Huffman table 0x00 was not defined");
}

// A decoder's refusal ends the reading of a file named as a format: the decoder its contents name
// is not tried after it. When the named decoder declines, the contents' decoder has its turn, and
// the message tells both.
TEST(JpegDecodeLimits, ARefusalEndsTheReading)
{
    using img::detail::DecodeResult;
    struct Case {
        DecodeResult named, byContents;
        bool decoded;
        int attempts;
        const char *error;
    } cases[] = {
        {DecodeResult::Decoded, DecodeResult::Decoded, true, 1, ""},
        {DecodeResult::Refused, DecodeResult::Decoded, false, 1, "named"},
        {DecodeResult::Declined, DecodeResult::Decoded, true, 2, ""},
        {DecodeResult::Declined, DecodeResult::Refused, false, 2, "named; by content: by contents"},
        {DecodeResult::Declined, DecodeResult::Declined, false, 2, "named; by content: by contents"},
    };
    for (const Case &c : cases) {
        int attempts = 0;
        std::string error;
        const bool decoded =
            img::detail::NamedThenByContents(img::FormatJpeg, error, [&](const char *magick, std::string &message) {
                ++attempts;
                message = magick != nullptr ? "named" : "by contents";
                return magick != nullptr ? c.named : c.byContents;
            });
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(attempts, c.attempts);
        if (!c.decoded) {
            EXPECT_EQ(error, c.error);
        }
    }
}

namespace {

// `photo` as an encoder writes it: progressive or not, YCbCr or CMYK.
Bytes GenuinePhoto(Magick::Image photo, bool progressive, bool cmyk)
{
    if (cmyk)
        photo.colorSpace(Magick::CMYKColorspace);
    photo.interlaceType(progressive ? Magick::PlaneInterlace : Magick::NoInterlace);
    Magick::Blob blob;
    photo.write(&blob, "JPEG");
    const auto *data = static_cast<const std::uint8_t *>(blob.data());
    return Bytes(data, data + blob.length());
}

// The first `percent` of `bytes`: a file cut short in its image data.
Bytes Cut(const Bytes &bytes, int percent)
{
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * percent / 100));
}

// The picture as the library decodes it, in sRGB.
Image LibraryPicture(const Bytes &bytes)
{
    Magick::Image picture;
    picture.quiet(true); // the cut files warn that their data ends early
    picture.read(Magick::Blob(bytes.data(), bytes.size()));
    picture.colorSpace(Magick::sRGBColorspace);
    picture.flip(); // bottom-up rows
    std::vector<std::uint8_t> bgr(3 * picture.columns() * picture.rows());
    picture.write(0, 0, picture.columns(), picture.rows(), "BGR", Magick::CharPixel, bgr.data());
    Image image;
    EXPECT_TRUE(image.FromBgr24BottomUp(bgr.data(), int(picture.columns()), int(picture.rows())));
    return image;
}

} // namespace

// Photos as encoders write them, whole or cut short (a camera's file cut at 65%, a progressive one
// cut within its first scans), keep coming in every way, with the library's own pixels: the
// missing rows or refinements come out as the library gives them.
TEST(JpegDecodeLimits, GenuinePhotosComeInWithTheLibrarysPixels)
{
    const Magick::Image photo(quillo::testing::WritePhotoJpeg(
                                  quillo::testing::ScratchFolder("imaging-jpeg-limits") / "genuine.jpg", 1200, 900)
                                  .string());
    const Bytes baseline = GenuinePhoto(photo, false, false), progressive = GenuinePhoto(photo, true, false);
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"baseline", baseline},
        {"progressive", progressive},
        {"CMYK", GenuinePhoto(photo, false, true)},
        {"progressive CMYK", GenuinePhoto(photo, true, true)},
        {"baseline cut at 65%", Cut(baseline, 65)},
        {"progressive cut at 65%", Cut(progressive, 65)},
        {"progressive cut at 15%", Cut(progressive, 15)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = Written("genuine.jpg", c.bytes);
        const Image library = LibraryPicture(c.bytes);
        Image fromFile;
        ASSERT_TRUE(fromFile.Load(path.string(), img::FormatJpeg)) << fromFile.LastError();
        EXPECT_EQ(quillo::testing::Psnr(fromFile, library), 99);
        Image fromMemory;
        ASSERT_TRUE(fromMemory.LoadFromMemory(c.bytes.data(), c.bytes.size())) << fromMemory.LastError();
        EXPECT_EQ(quillo::testing::Psnr(fromMemory, library), 99);
        Image thumbnail;
        ASSERT_TRUE(thumbnail.Load(path.string(), img::FormatJpeg, 256)) << thumbnail.LastError();
        EXPECT_EQ(thumbnail.FullWidth(), 1200);
        EXPECT_EQ(thumbnail.FullHeight(), 900);
    }
}
