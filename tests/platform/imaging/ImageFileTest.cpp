// What the image kit reads from files: only regular files, headers without decoding, the pixel
// budget before any pixel memory, signatureless formats only with a plausible header, photos
// upright, and JPEGs at a reduced scale when only a small picture is wanted.

#include "platform/imaging/Decoder.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ImageHeader.h"
#include "platform/imaging/PixelBudget.h"
#include "support/AddressSpaceCap.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace img = quillo::imaging;
using quillo::imaging::Image;
using quillo::imaging::ImageHeader;
using quillo::testing::WriteBytes;
using quillo::testing::WriteTestPicture;

namespace {

fs::path TempDir()
{
    return quillo::testing::ScratchFolder("imaging-files");
}

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Crc32(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Bounds-checked: a buffer too short throws (a failed test), nothing is written past its end.
void PutBe32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + std::size_t(i)) = std::uint8_t(v >> (24 - 8 * i));
}

// A small real PNG whose IHDR (checksum mended) declares w x h pixels; none (and a failed test)
// if the file reads back shorter than its signature and IHDR.
Bytes PngDeclaring(std::uint32_t w, std::uint32_t h)
{
    const fs::path path = WriteTestPicture(TempDir() / "declaring.png", "PNG", 2, 2);
    Bytes png = ReadBytes(path);
    [&] { ASSERT_GE(png.size(), 33u) << path; }();
    if (png.size() < 33)
        return {};
    PutBe32(png, 16, w); // IHDR data starts at 16: width, height
    PutBe32(png, 20, h);
    PutBe32(png, 29, Crc32(png.data() + 12, 17)); // over "IHDR" and its 13 bytes
    return png;
}

// A Sun raster file: its 32-byte header (width, height, depth, image-data length, type, no
// colour map) and `dataBytes` bytes of data.
Bytes SunRaster(std::uint32_t w, std::uint32_t h, std::uint32_t depth, std::uint32_t length, std::uint32_t type,
                std::size_t dataBytes)
{
    Bytes b(32 + dataBytes, 0x40);
    const std::uint32_t fields[8] = {0x59A66A95, w, h, depth, length, type, 0, 0};
    for (std::size_t i = 0; i < 8; ++i)
        PutBe32(b, 4 * i, fields[i]);
    return b;
}

// A Targa header of 41 bytes declaring w x h 24-bit pixels, uncompressed or run-length.
Bytes TargaOf41Bytes(int w, int h, bool runLength)
{
    Bytes b(41, 0x11);
    const std::uint8_t header[18] = {0, 0, std::uint8_t(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h), std::uint8_t(h >> 8),
                                     24, 0};
    std::copy(std::begin(header), std::end(header), b.begin());
    return b;
}

} // namespace

TEST(ImageFiles, OnlyRegularFilesAreRead)
{
    const fs::path dir = TempDir() / "folder.jpg";
    fs::create_directories(dir);
    const fs::path zero = TempDir() / "zero.jpg";
    fs::remove(zero);
    fs::create_symlink("/dev/zero", zero);
    const fs::path toDir = TempDir() / "to-folder.png";
    fs::remove(toDir);
    fs::create_directory_symlink(dir, toDir);
    const fs::path fifo = TempDir() / "fifo.jpg";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const fs::path &path : {dir, zero, toDir, fifo}) {
        for (const int format : {img::FormatJpeg, img::FormatBmp, img::FormatUnknown}) {
            SCOPED_TRACE(path.string() + " as format " + std::to_string(format));
            // Run aside, so that a reader waiting for a FIFO's writer fails the test instead of
            // hanging it (opening the FIFO for writing releases the reader).
            auto outcome = std::async(std::launch::async, [&] {
                Image image;
                const bool loaded = image.Load(path.string(), format);
                ImageHeader header;
                std::string error;
                const bool pinged = img::ReadImageHeader(path.string(), format, header, &error);
                return std::make_tuple(loaded, image.LastError(), pinged, error);
            });
            if (outcome.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << "reading waits for a writer";
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
            const auto [loaded, loadError, pinged, headerError] = outcome.get();
            EXPECT_FALSE(loaded);
            EXPECT_NE(loadError.find("not a regular file"), std::string::npos) << loadError;
            EXPECT_FALSE(pinged);
            EXPECT_NE(headerError.find("not a regular file"), std::string::npos) << headerError;
        }
    }
}

TEST(ImageFiles, HeaderSizesAreTheDecodedSizesForEveryListedFormat)
{
    struct Case {
        const char *magick;
        const char *file;
        int format;
    };
    const Case cases[] = {
        {"BMP3", "h.bmp", img::FormatBmp}, {"BMP", "h4.bmp", img::FormatBmp}, {"GIF", "h.gif", img::FormatGif},
        {"JPEG", "h.jpg", img::FormatJpeg}, {"PNG", "h.png", img::FormatPng},  {"ICO", "h.ico", img::FormatIco},
        {"TIFF", "h.tif", img::FormatTiff}, {"TGA", "h.tga", img::FormatTga},  {"PCX", "h.pcx", img::FormatPcx},
        {"WBMP", "h.wbmp", img::FormatWbmp}, {"JP2", "h.jp2", img::FormatJp2}, {"J2K", "h.j2k", img::FormatJpc},
        {"PGX", "h.pgx", img::FormatPgx},   {"PNM", "h.pnm", img::FormatPnm},  {"PGM", "h.pgm", img::FormatPnm},
        {"SUN", "h.ras", img::FormatRas},   {"MNG", "h.mng", img::FormatMng},  {"JNG", "h.jng", img::FormatMng},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = WriteTestPicture(TempDir() / c.file, c.magick, 37, 23);
        Image decoded;
        ASSERT_TRUE(decoded.Load(path.string(), c.format)) << decoded.LastError();
        ASSERT_EQ(decoded.Width(), 37);
        ASSERT_EQ(decoded.Height(), 23);
        EXPECT_EQ(decoded.FullWidth(), 37);
        EXPECT_EQ(decoded.FullHeight(), 23);
        for (const int format : {c.format, int(img::FormatUnknown)}) {
            ImageHeader header;
            std::string error;
            ASSERT_TRUE(img::ReadImageHeader(path.string(), format, header, &error)) << format << ": " << error;
            EXPECT_EQ(header.width, 37);
            EXPECT_EQ(header.height, 23);
            EXPECT_EQ(header.orientation, img::OrientationUpright);
        }
        const Bytes bytes = ReadBytes(path);
        ImageHeader fromMemory;
        ASSERT_TRUE(img::ReadImageHeaderFromMemory(bytes.data(), bytes.size(), fromMemory));
        EXPECT_EQ(fromMemory.width, 37);
        EXPECT_EQ(fromMemory.height, 23);
    }
    ImageHeader none;
    EXPECT_FALSE(img::ReadImageHeader((TempDir() / "missing.png").string(), img::FormatPng, none));
    EXPECT_FALSE(img::ReadImageHeaderFromMemory(nullptr, 0, none));
    const std::string text = "no picture here at all";
    EXPECT_FALSE(img::ReadImageHeaderFromMemory(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), none));
    EXPECT_EQ(none.width, 0);
}

TEST(ImageFiles, JpegHeadersReadWithoutTheImageDataGiveTheDecodedSize)
{
    // Whatever follows the first scan header has no say in the header: damaged image data, and
    // a header longer than the first read (comment segments of 65,000 bytes each).
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const fs::path intact = quillo::testing::WritePhotoJpeg(TempDir() / "head.jpg", 1000, 800, orientation);
        Image decoded;
        ASSERT_TRUE(decoded.Load(intact.string(), img::FormatJpeg)) << decoded.LastError();
        const Bytes bytes = ReadBytes(intact);
        ASSERT_GT(bytes.size(), std::size_t{1} << 18) << "larger than the first read of a header";
        const std::uint8_t scanMarker[] = {0xFF, 0xDA};
        const auto scan = std::search(bytes.begin(), bytes.end(), std::begin(scanMarker), std::end(scanMarker));
        ASSERT_NE(scan, bytes.end());
        const std::size_t headerLength = std::size_t(scan - bytes.begin()) + 2 + (scan[2] << 8 | scan[3]);

        Bytes damaged = bytes;
        std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(headerLength), damaged.end() - 2, 0x5A);
        Bytes longHeader(bytes.begin(), bytes.begin() + 2);
        for (int i = 0; i < 5; ++i) {
            const std::size_t length = 65000;
            longHeader.insert(longHeader.end(), {0xFF, 0xFE, std::uint8_t(length >> 8), std::uint8_t(length & 0xFF)});
            longHeader.insert(longHeader.end(), length - 2, std::uint8_t('c'));
        }
        longHeader.insert(longHeader.end(), bytes.begin() + 2, bytes.end());
        const std::pair<const char *, const Bytes *> files[] = {
            {"intact", &bytes}, {"damaged image data", &damaged}, {"long header", &longHeader}};
        for (const auto &[what, content] : files) {
            SCOPED_TRACE(what);
            const fs::path path = TempDir() / "head-variant.jpg";
            WriteBytes(path, content->data(), content->size());
            for (const int format : {int(img::FormatJpeg), int(img::FormatUnknown)}) {
                ImageHeader header;
                std::string error;
                ASSERT_TRUE(img::ReadImageHeader(path.string(), format, header, &error)) << error;
                EXPECT_EQ(header.width, decoded.Width());
                EXPECT_EQ(header.height, decoded.Height());
                EXPECT_EQ(header.orientation, orientation);
            }
        }
        // A file that ends inside its header is no picture, read either way.
        const fs::path cut = TempDir() / "head-cut.jpg";
        WriteBytes(cut, bytes.data(), headerLength / 2);
        ImageHeader none;
        Image cutImage;
        EXPECT_FALSE(img::ReadImageHeader(cut.string(), img::FormatUnknown, none));
        EXPECT_FALSE(cutImage.Load(cut.string(), img::FormatUnknown));
    }
}

TEST(ImageFiles, DeclaredSizesBeyondThePixelBudgetAreRefusedBeforeDecoding)
{
    struct Case {
        const char *name;
        Bytes bytes;
        int format;
    };
    // 225 megapixels: sides that the library's own limits let through.
    const std::string pnm = "P5\n15000 15000\n255\n0123456789";
    const Case cases[] = {
        {"huge.png", PngDeclaring(15000, 15000), img::FormatPng},
        {"huge.pgm", Bytes(pnm.begin(), pnm.end()), img::FormatPnm},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = TempDir() / c.name;
        WriteBytes(path, c.bytes.data(), c.bytes.size());
        for (const int format : {c.format, int(img::FormatUnknown)}) {
            Image image;
            EXPECT_FALSE(image.Load(path.string(), format));
            EXPECT_NE(image.LastError().find("more than the limit"), std::string::npos) << image.LastError();
            ImageHeader header;
            std::string error;
            EXPECT_FALSE(img::ReadImageHeader(path.string(), format, header, &error));
            EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;
        }
        Image memory;
        EXPECT_FALSE(memory.LoadFromMemory(c.bytes.data(), c.bytes.size()));
    }
    // A file larger than any picture within the budget (sparse: nothing is written) is not read.
    const fs::path vast = TempDir() / "vast.jpg";
    WriteBytes(vast, "\xFF\xD8\xFF", 3);
    fs::resize_file(vast, 8 * img::kMaxImagePixels + (std::uint64_t{4} << 20));
    Image tooLarge;
    EXPECT_FALSE(tooLarge.Load(vast.string(), img::FormatJpeg));
    EXPECT_NE(tooLarge.LastError().find("too large"), std::string::npos) << tooLarge.LastError();
    fs::remove(vast);

    // Within the budget the same kind of file decodes.
    const Bytes fine = PngDeclaring(2, 2);
    Image image;
    EXPECT_TRUE(image.LoadFromMemory(fine.data(), fine.size())) << image.LastError();
}

TEST(ImageFiles, PicturesBeyondWhatTheDecoderCanHoldAreToldTooLarge)
{
    // The decoder library's own limits (and the system's policy above them) bound what one
    // picture may decode to; a picture beyond them is refused by the kit, saying that it is too
    // large, before the library gives up on its pixel cache part way.
    const img::detail::DecoderCapacity &capacity = img::detail::Capacity();
    ASSERT_GT(capacity.pixels, 0u);
    ASSERT_LE(capacity.pixels, img::kMaxImagePixels);
    if (capacity.pixels == img::kMaxImagePixels && capacity.side >= img::kMaxImagePixels)
        GTEST_SKIP() << "the decoder can hold any picture within the pixel budget here";
    const std::uint32_t side = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(capacity.side + 1, std::sqrt(static_cast<double>(capacity.pixels)) + 1));
    const Bytes png = PngDeclaring(side, side);
    const fs::path path = TempDir() / "beyond-decoder.png";
    WriteBytes(path, png.data(), png.size());
    Image image;
    EXPECT_FALSE(image.Load(path.string(), img::FormatPng));
    EXPECT_NE(image.LastError().find("too large"), std::string::npos) << image.LastError();
    Image memory;
    EXPECT_FALSE(memory.LoadFromMemory(png.data(), png.size()));
    EXPECT_NE(memory.LastError().find("too large"), std::string::npos) << memory.LastError();
}

TEST(ImageFiles, APhotoFileIsHeldOnceOnItsWayToTheDecoder)
{
    // 128 MB named as a JPEG (sparse: nothing is written): within an address space that holds
    // it once, but not twice, it reaches the decoder, which finds no JPEG in it.
    const fs::path path = TempDir() / "large.jpg";
    WriteBytes(path, "\xFF\xD8\xFF", 3);
    constexpr std::uint64_t kSize = std::uint64_t{128} << 20;
    fs::resize_file(path, kSize);
    {
        const quillo::testing::AddressSpaceCap cap(kSize + (std::uint64_t{96} << 20));
        Image image;
        EXPECT_FALSE(image.Load(path.string(), img::FormatJpeg));
        EXPECT_EQ(image.LastError().find("alloc"), std::string::npos) << image.LastError();
        EXPECT_EQ(image.LastError().find("memory"), std::string::npos) << image.LastError();
    }
    fs::remove(path);
}

TEST(ImageFiles, SignaturelessFormatsAreTriedOnlyWithAPlausibleHeader)
{
    const Bytes tga = ReadBytes(WriteTestPicture(TempDir() / "p.tga", "TGA", 37, 23));
    const Bytes wbmp = ReadBytes(WriteTestPicture(TempDir() / "p.wbmp", "WBMP", 37, 23));
    ASSERT_GT(tga.size(), 3u);
    Magick::Image rle(Magick::Geometry(300, 2), Magick::Color("navy"));
    rle.compressType(Magick::RLECompression);
    Magick::Blob rleBlob;
    rle.write(&rleBlob, "TGA");
    const auto *rleData = static_cast<const std::uint8_t *>(rleBlob.data());
    const Bytes tgaRle(rleData, rleData + rleBlob.length());
    ASSERT_EQ(tgaRle[2], 10) << "a run-length Targa";
    const Bytes noise = {0x3A, 0x00, 0x02, 0x9C, 0x41, 0xD0, 0x13, 0x08, 0x77, 0xE1, 0x00, 0x5F, 0x2B, 0xC4,
                         0x90, 0x0E, 0x18, 0x6D, 0xA2, 0x31, 0xF7, 0x84, 0x05, 0x4B, 0xBE, 0x29, 0x60, 0xD3,
                         0x1C, 0x88, 0x7A, 0x02, 0xEF, 0x55, 0x93, 0x46, 0xC8, 0x0B, 0x71, 0xA9, 0x3E};
    ASSERT_EQ(noise.size(), 41u);
    const Bytes wbmpHuge = {0, 0, 0x81, 0xFF, 0x7F, 0x81, 0xFF, 0x7F, 0, 0, 0, 0};

    struct Case {
        const char *what;
        Bytes bytes;
        bool tga;
        bool wbmp;
    };
    const Case cases[] = {
        {"a Targa", tga, true, false},
        {"a run-length Targa", tgaRle, true, false},
        {"a WBMP", wbmp, false, true},
        {"a Targa cut short", Bytes(tga.begin(), tga.end() - 3), false, false},
        {"41 bytes declaring 5000 x 5000 Targa pixels", TargaOf41Bytes(5000, 5000, false), false, false},
        {"41 bytes declaring 5000 x 5000 run-length pixels", TargaOf41Bytes(5000, 5000, true), false, false},
        {"41 bytes of noise", noise, false, false},
        {"a WBMP header declaring 32767 x 32767", wbmpHuge, false, false},
        {"nothing", Bytes(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(img::detail::PlausibleTgaHeader(c.bytes.data(), c.bytes.size()), c.tga);
        EXPECT_EQ(img::detail::PlausibleWbmpHeader(c.bytes.data(), c.bytes.size()), c.wbmp);
        const fs::path path = TempDir() / "signatureless.tga";
        WriteBytes(path, c.bytes.data(), c.bytes.size());
        for (const int format : {int(img::FormatTga), int(img::FormatWbmp), int(img::FormatUnknown)}) {
            Image image;
            EXPECT_EQ(image.Load(path.string(), format), c.tga || c.wbmp) << image.LastError();
        }
    }
}

TEST(ImageFiles, SunRastersDeclaringMoreDataThanTheFileHoldsAreRefusedUnread)
{
    const Bytes real = ReadBytes(WriteTestPicture(TempDir() / "real.ras", "SUN", 37, 23));
    // 66 bytes whose header declares 4,009,754,816 bytes of image data for 8 x 6 pixels: the
    // decoder would allocate and fill that much before it found the file's end.
    const Bytes finding = SunRaster(8, 6, 8, 4009754816u, 1, 34);
    ASSERT_EQ(finding.size(), 66u);
    struct Case {
        const char *what;
        Bytes bytes;
        bool plausible;
    };
    const Case cases[] = {
        {"a Sun raster", real, true},
        {"the 66-byte finding", finding, false},
        {"data one byte longer than the file", SunRaster(8, 6, 8, 49, 1, 48), false},
        {"more data than 8 x 6 pixels take", SunRaster(8, 6, 8, 60, 1, 60), false},
        {"run-length data too short for its pixels", SunRaster(4000, 4000, 24, 40, 2, 40), false},
        {"no data length", SunRaster(8, 6, 8, 0, 1, 48), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(img::detail::PlausibleSunHeader(c.bytes.data(), c.bytes.size()), c.plausible);
        // Named as a Sun raster and as a JPEG (which the contents then send to the same decoder).
        for (const char *name : {"photo.ras", "photo.jpg"}) {
            const fs::path path = TempDir() / name;
            WriteBytes(path, c.bytes.data(), c.bytes.size());
            const quillo::testing::AddressSpaceCap cap(std::uint64_t{512} << 20);
            for (const int format : {int(img::FormatRas), int(img::FormatJpeg), int(img::FormatUnknown)}) {
                Image image;
                EXPECT_EQ(image.Load(path.string(), format), c.plausible) << image.LastError();
                if (!c.plausible) {
                    EXPECT_NE(image.LastError().find("not a SUN file"), std::string::npos) << image.LastError();
                }
                ImageHeader header;
                EXPECT_EQ(img::ReadImageHeader(path.string(), format, header), c.plausible);
            }
            Image memory;
            EXPECT_EQ(memory.LoadFromMemory(c.bytes.data(), c.bytes.size()), c.plausible) << memory.LastError();
        }
    }
}

TEST(ImageFiles, PngChunksLongerThanTheFileAreRefusedUnread)
{
    const Bytes real = ReadBytes(WriteTestPicture(TempDir() / "real.png", "PNG", 37, 23));
    // A fuzzed 8 x 6 PNG whose fourth chunk declares 1,698,327,919 bytes: the decoder allocated
    // that much before it read the chunk.
    const Bytes finding = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x10, 0x02, 0x00, 0x00, 0x00, 0x21, 0xf7, 0x94, 0xef, 0x00, 0x00, 0x00,
        0x04, 0x67, 0x41, 0x4d, 0x41, 0x00, 0x00, 0xb1, 0x8f, 0x0b, 0xfc, 0x61, 0x05, 0x00, 0x00, 0x00, 0x20, 0x63,
        0x48, 0x52, 0x4d, 0x00, 0x00, 0x7a, 0x26, 0x00, 0x00, 0x80, 0x83, 0xff, 0x44, 0x41, 0x54, 0x18, 0xd3, 0x63,
        0xfc, 0xff, 0x7f, 0xe9, 0x52, 0x06, 0x12, 0x00, 0x13, 0x34, 0xe7, 0x67, 0xfd, 0x6f, 0x55, 0x45, 0x58, 0x74,
        0x64, 0x61, 0x74, 0x65, 0x3a, 0x6d, 0x6f, 0x64, 0x69, 0x66, 0x79, 0x00, 0x34, 0x30, 0x35, 0x32, 0x2d, 0x31,
        0x32, 0x2d, 0x31, 0x34, 0x54, 0x32, 0x32, 0x3a, 0x33, 0x38, 0x3a, 0x33, 0x38, 0x2b, 0x30, 0x30, 0x3a, 0x30,
        0x30, 0xfb, 0x13, 0x20, 0x2a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The real picture with a text chunk before its end that declares a gigabyte.
    ASSERT_GT(real.size(), 12u);
    Bytes longText = real;
    const Bytes text = {0x40, 0x00, 0x00, 0x00, 't', 'E', 'X', 't', 'a', 'b'};
    longText.insert(longText.end() - 12, text.begin(), text.end());
    struct Case {
        const char *what;
        Bytes bytes;
        bool plausible;
    };
    const Case cases[] = {
        {"a PNG", real, true},
        {"the fuzzed finding", finding, false},
        {"a text chunk longer than the file", longText, false},
        {"no chunk at all", Bytes(real.begin(), real.begin() + 8), true},
        {"shorter than the signature", Bytes(real.begin(), real.begin() + 5), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(img::detail::PlausiblePngChunks(c.bytes.data(), c.bytes.size()), c.plausible);
        if (c.bytes.size() <= 8)
            continue;
        const quillo::testing::AddressSpaceCap cap(std::uint64_t{512} << 20);
        Image memory;
        EXPECT_EQ(memory.LoadFromMemory(c.bytes.data(), c.bytes.size()), c.plausible) << memory.LastError();
        if (!c.plausible) {
            EXPECT_NE(memory.LastError().find("not a PNG file"), std::string::npos) << memory.LastError();
        }
    }
    // Image data cut short is still read as far as it goes, as before.
    const std::string chunks(real.begin(), real.end());
    const std::size_t imageData = chunks.find("IDAT");
    ASSERT_NE(imageData, std::string::npos);
    const Bytes cut(real.begin(), real.begin() + std::ptrdiff_t(imageData + 6));
    EXPECT_TRUE(img::detail::PlausiblePngChunks(cut.data(), cut.size()));
}

TEST(ImageOrientation, TaggedPhotosComeOutUpright)
{
    // The stored picture is 40 x 24 with a red top-left and a blue bottom-right pixel; where the
    // red corner lands once the tag is applied (0 top-left, 1 top-right, 2 bottom-right, 3
    // bottom-left). The blue corner is always opposite.
    struct Case {
        const char *magick;
        int orientation;
        int redCorner;
    };
    const Case cases[] = {{"JPEG", 1, 0}, {"JPEG", 2, 1}, {"JPEG", 3, 2}, {"JPEG", 4, 3}, {"JPEG", 5, 0},
                          {"JPEG", 6, 1}, {"JPEG", 7, 2}, {"JPEG", 8, 3}, {"TIFF", 6, 1}, {"TIFF", 3, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.magick) + " orientation " + std::to_string(c.orientation));
        const fs::path path = WriteTestPicture(TempDir() / ("turned." + std::string(c.magick)), c.magick, 40, 24,
                                               c.orientation);
        const bool swaps = c.orientation >= 5;
        const int w = swaps ? 24 : 40;
        const int h = swaps ? 40 : 24;

        ImageHeader header;
        ASSERT_TRUE(img::ReadImageHeader(path.string(), img::FormatUnknown, header));
        EXPECT_EQ(header.width, w);
        EXPECT_EQ(header.height, h);
        EXPECT_EQ(header.orientation, c.orientation);

        const Bytes bytes = ReadBytes(path);
        Image fromFile;
        Image fromMemory;
        ASSERT_TRUE(fromFile.Load(path.string(), img::FormatUnknown));
        ASSERT_TRUE(fromMemory.LoadFromMemory(bytes.data(), bytes.size()));
        for (const Image *image : {&fromFile, &fromMemory}) {
            ASSERT_EQ(image->Width(), w);
            ASSERT_EQ(image->Height(), h);
            EXPECT_EQ(image->FullWidth(), w);
            EXPECT_EQ(image->SourceOrientation(), c.orientation);
            // Corners, each as red minus blue: the reddest is the red pixel, the bluest the blue.
            const auto rgba = image->Rgba32TopDown();
            const auto redness = [&](int x, int y) {
                const std::size_t at = 4 * (std::size_t(y) * std::size_t(w) + std::size_t(x));
                return int(rgba[at]) - int(rgba[at + 2]);
            };
            const int corners[4] = {redness(0, 0), redness(w - 1, 0), redness(w - 1, h - 1), redness(0, h - 1)};
            EXPECT_EQ(std::max_element(corners, corners + 4) - corners, c.redCorner);
            EXPECT_EQ(std::min_element(corners, corners + 4) - corners, (c.redCorner + 2) % 4);
        }
    }
}

TEST(ImageReduced, JpegsDecodeSmallerButNeverBelowTheWantedSide)
{
    const fs::path landscape = quillo::testing::WritePhotoJpeg(TempDir() / "reduce.jpg", 1600, 1200);
    const fs::path turned = quillo::testing::WritePhotoJpeg(TempDir() / "reduce6.jpg", 1600, 1200, 6);
    const fs::path png = WriteTestPicture(TempDir() / "reduce.png", "PNG", 1600, 1200);
    struct Case {
        fs::path path;
        int longestSide;
        int fullWidth, fullHeight;
        int maxWidth; // what the decode may not exceed on the upright width
    };
    const Case cases[] = {
        {landscape, 256, 1600, 1200, 800}, // at most half: a scale of 1/4 reaches 400 x 300
        {landscape, 100, 1600, 1200, 200}, // 1/8: 200 x 150
        {landscape, 1600, 1600, 1200, 1600},
        {landscape, 0, 1600, 1200, 1600},
        {turned, 256, 1200, 1600, 600},
        {png, 256, 1600, 1200, 1600}, // no reduced decode for this format
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.filename().string() + " longest side " + std::to_string(c.longestSide));
        Image image;
        ASSERT_TRUE(image.Load(c.path.string(), img::FormatJpeg, c.longestSide)) << image.LastError();
        EXPECT_EQ(image.FullWidth(), c.fullWidth);
        EXPECT_EQ(image.FullHeight(), c.fullHeight);
        EXPECT_LE(image.Width(), c.maxWidth);
        // Never below the picture scaled to the wanted longer side, and the shape kept.
        const int side = c.longestSide > 0 ? c.longestSide : std::max(c.fullWidth, c.fullHeight);
        const double scale = double(side) / std::max(c.fullWidth, c.fullHeight);
        EXPECT_GE(image.Width(), int(c.fullWidth * scale));
        EXPECT_GE(image.Height(), int(c.fullHeight * scale));
        EXPECT_NEAR(double(image.Width()) / image.Height(), double(c.fullWidth) / c.fullHeight, 0.01);
    }
}
