/*
 * Exercises the image kit's Image class on pictures that Magick++ writes in each listed format, on
 * a hand-built Windows metafile and on raw BGR rows. Fixtures are written to a scratch folder,
 * then loaded by format id, by a wrong id and with no id. The tests then check size and pixels,
 * save as BMP, resample, encode as JPEG and PNG, copy and move, and decode on several threads.
 * Every refusal must leave the image empty with a message set. Pixel buffers hold bottom-up BGR
 * rows of three bytes per pixel, while RGBA comes out top-down with four bytes per pixel.
 */
#include "platform/imaging/Image.h"
#include "support/ScratchFolder.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using quillo::imaging::Image;
namespace fs = std::filesystem;
namespace img = quillo::imaging;

namespace {

fs::path TempDir()
{
    return quillo::testing::ScratchFolder("imaging");
}

// A small picture with distinct corners, written by Magick++ in the given format.
fs::path MakeFixture(const std::string &magick, const std::string &name, int width, int height)
{
    // This must stay ahead of the Magick::Image below, because the fixture is built with the
    // library directly rather than through Image.
    Image probe; // makes sure the library is initialised
    Magick::Image picture(Magick::Geometry(width, height), Magick::Color("white"));
    // A red top-left corner and a blue bottom-right corner let tests check orientation; the
    // opaque-RGBA test reads the red corner as the first RGBA pixel.
    picture.pixelColor(0, 0, Magick::Color("red"));
    picture.pixelColor(width - 1, height - 1, Magick::Color("blue"));
    const fs::path path = TempDir() / name;
    Magick::Blob blob;
    // The picture is encoded into memory under the magick name, so the extension in name never
    // chooses the format.
    picture.write(&blob, magick);
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(blob.data()), static_cast<std::streamsize>(blob.length()));
    return path;
}

std::vector<std::uint8_t> ReadAll(const fs::path &path)
{
    // Binary mode keeps every byte as written; a file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t> &b, std::size_t at)
{
    // Bytes promote to int, so the top byte is shifted as uint32 to keep a value of 0x80 or more
    // from overflowing a signed int. For example, bytes 36 00 00 00 give 54.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// 3 x 2 pixels, bottom-up BGR rows: bottom row (1,2,3)(4,5,6)(7,8,9), top row (10..18).
const std::vector<std::uint8_t> kBgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

} // namespace

TEST(ImageLoad, DecodesEveryListedFormatByIdAndByContent)
{
    struct Case {
        const char *magick;
        const char *file;
        int format;
        bool byContent; // whether a wrong format id is overcome by the contents
    };
    const Case cases[] = {
        {"BMP3", "f.bmp", img::FormatBmp, true},    {"GIF", "f.gif", img::FormatGif, true},
        {"JPEG", "f.jpg", img::FormatJpeg, true},   {"PNG", "f.png", img::FormatPng, true},
        {"ICO", "f.ico", img::FormatIco, false},     {"TIFF", "f.tif", img::FormatTiff, true},
        {"TGA", "f.tga", img::FormatTga, false},    {"PCX", "f.pcx", img::FormatPcx, true},
        {"WBMP", "f.wbmp", img::FormatWbmp, false}, {"JP2", "f.jp2", img::FormatJp2, true},
        {"J2K", "f.j2k", img::FormatJpc, true},     {"PGX", "f.pgx", img::FormatPgx, true},
        {"PNM", "f.pnm", img::FormatPnm, true},     {"SUN", "f.ras", img::FormatRas, true},
        {"MNG", "f.mng", img::FormatMng, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = MakeFixture(c.magick, c.file, 7, 5);
        Image image;
        ASSERT_TRUE(image.Load(path.string(), c.format)) << image.LastError();
        EXPECT_EQ(image.Width(), 7);
        EXPECT_EQ(image.Height(), 5);
        EXPECT_EQ(image.Bgr24BottomUp().size(), 3u * 7 * 5);
        // ICO, TGA and WBMP are the only cases not also loaded under a wrong id.
        if (c.byContent) {
            Image other;
            // Every format but JPEG is loaded as JPEG, and JPEG is loaded as PNG. The named id is
            // therefore always wrong, and only the contents can lead to the right decoder.
            EXPECT_TRUE(other.Load(path.string(), c.format == img::FormatJpeg ? img::FormatPng
                                                                               : img::FormatJpeg));
            EXPECT_EQ(other.Width(), 7);
        }
        // Without a format id every listed format is found, also those without a signature.
        Image unnamed;
        EXPECT_TRUE(unnamed.Load(path.string(), img::FormatUnknown)) << unnamed.LastError();
        EXPECT_EQ(unnamed.Width(), 7);
    }
}

namespace {

void PutLe(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes)
{
    // Appends the least significant byte first, for the given byte count; for example, 72 in two
    // bytes gives 48 00.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A placeable Windows metafile of 20 x 10 units at 72 units per inch holding one rectangle.
std::vector<std::uint8_t> TinyWmf()
{
    std::vector<std::uint8_t> header;
    PutLe(header, 0x9AC6CDD7, 4); // placeable key
    PutLe(header, 0, 2);          // handle
    for (int v : {0, 0, 20, 10})  // bounding box left, top, right, bottom
        PutLe(header, static_cast<std::uint32_t>(v), 2);
    PutLe(header, 72, 2); // units per inch
    PutLe(header, 0, 4);  // reserved
    // The checksum is the XOR of the ten little-endian 16-bit words in the 20 header bytes written
    // so far. It has to be computed before it is appended, because it covers only those bytes.
    std::uint16_t checksum = 0;
    for (std::size_t i = 0; i < header.size(); i += 2)
        checksum ^= static_cast<std::uint16_t>(header[i] | header[i + 1] << 8);
    PutLe(header, checksum, 2);

    std::vector<std::uint8_t> records;
    const auto record = [&records](std::uint16_t function, std::initializer_list<int> params) {
        // A record's size counts 16-bit words: two for this size field, one for the function and
        // one per parameter, so Rectangle takes 3 + 4 = 7.
        PutLe(records, static_cast<std::uint32_t>(3 + params.size()), 4);
        PutLe(records, function, 2);
        for (int p : params)
            PutLe(records, static_cast<std::uint32_t>(p), 2);
    };
    record(0x020B, {0, 0});         // SetWindowOrg
    record(0x020C, {10, 20});       // SetWindowExt
    record(0x041B, {8, 16, 2, 2});  // Rectangle
    record(0x0000, {});             // end of file

    std::vector<std::uint8_t> file = header;
    PutLe(file, 1, 2);      // memory metafile
    PutLe(file, 9, 2);      // header words
    PutLe(file, 0x300, 2);  // version
    // The size in words is the 18 bytes of this header plus 40 bytes of records (5, 5, 7 and 3
    // words), which gives 29.
    PutLe(file, static_cast<std::uint32_t>((18 + records.size()) / 2), 4);
    PutLe(file, 0, 2);      // objects
    // 7 matches the Rectangle record, the largest of the four.
    PutLe(file, 7, 4);      // largest record, words
    PutLe(file, 0, 2);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

} // namespace

TEST(ImageLoad, DecodesWindowsMetafiles)
{
    const auto bytes = TinyWmf();
    const fs::path path = TempDir() / "tiny.wmf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    Image image;
    ASSERT_TRUE(image.Load(path.string(), img::FormatWmf)) << image.LastError();
    // The test expects the bounding box extent of 20 x 10 units, at 72 units per inch, as the size
    // in pixels.
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(image.Height(), 10);
}

TEST(ImageLoad, RefusesWhatItCannotDecode)
{
    const fs::path garbage = TempDir() / "garbage.jpg";
    std::ofstream(garbage, std::ios::binary) << "this is not a picture at all";
    const fs::path empty = TempDir() / "empty.png";
    std::ofstream(empty, std::ios::binary).flush();
    // A picture in a format outside the list that would read another local file into itself.
    const fs::path secret = MakeFixture("PNG", "secret.png", 4, 4);
    const fs::path svg = TempDir() / "drawing.jpg";
    std::ofstream(svg, std::ios::binary)
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"4\" height=\"4\"><image xlink:href=\"" << secret.string()
        << "\" width=\"4\" height=\"4\"/></svg>";
    const fs::path emf = TempDir() / "f.emf";
    std::ofstream(emf, std::ios::binary) << std::string("\x01\x00\x00\x00\x6c\x00\x00\x00", 8);

    struct Case {
        std::string path;
        int format;
    };
    // Every case must fail. The cases are wrong contents under a listed id, an SVG named as JPEG
    // and unnamed, an empty file, the eight bytes in f.emf loaded as WMF, a missing path, and two
    // of the library's built-in pictures.
    const Case cases[] = {
        {garbage.string(), img::FormatJpeg},
        {svg.string(), img::FormatJpeg},
        {svg.string(), img::FormatUnknown},
        {empty.string(), img::FormatPng},
        {emf.string(), img::FormatWmf},
        {(TempDir() / "missing.png").string(), img::FormatPng},
        {"logo:", img::FormatUnknown}, // a decoder's built-in picture is not a file
        {"rose:", img::FormatPng},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        Image image;
        // After any refusal the image holds nothing: it is not valid, has a message, has width 0
        // and no pixels, and refuses Resample.
        EXPECT_FALSE(image.Load(c.path, c.format));
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(image.LastError().empty());
        EXPECT_EQ(image.Width(), 0);
        EXPECT_TRUE(image.Bgr24BottomUp().empty());
        EXPECT_FALSE(image.Resample(10, 10));
    }
    Image memory;
    // Both a null pointer with size 0 and four bytes of text are refused from memory.
    EXPECT_FALSE(memory.LoadFromMemory(nullptr, 0));
    const std::string junk = "junk";
    EXPECT_FALSE(memory.LoadFromMemory(reinterpret_cast<const std::uint8_t *>(junk.data()), junk.size()));
}

TEST(ImagePixels, BgrRowsBmpFileAndRgba)
{
    Image image;
    // kBgr holds 3 x 2 pixels in 18 bytes with no row padding.
    ASSERT_TRUE(image.FromBgr24BottomUp(kBgr.data(), 3, 2));
    EXPECT_EQ(image.Bgr24BottomUp(), kBgr);
    EXPECT_FALSE(image.HasAlpha());

    const std::vector<std::uint8_t> rgba = image.Rgba32TopDown();
    // The top row comes first. Its first pixel, stored as B10 G11 R12, becomes R12 G11 B10 with
    // alpha 255; the bottom row then starts from 3, 2, 1.
    const std::vector<std::uint8_t> expectedRgba = {12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255,
                                                    3,  2,  1,  255, 6,  5,  4,  255, 9,  8,  7,  255};
    EXPECT_EQ(rgba, expectedRgba);

    const fs::path bmp = TempDir() / "pixels.bmp";
    ASSERT_TRUE(image.SaveBmp(bmp.string()));
    const auto file = ReadAll(bmp);
    // 54 header bytes plus two rows, where each row of 3 x 3 = 9 bytes is padded to 12, a multiple
    // of four.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The offsets follow the BMP layout: file size at 2, pixel data offset at 10, info header size
    // at 14, width at 18, height at 22, bits per pixel at 28 and compression at 30, where 0 means
    // none.
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 3u);
    EXPECT_EQ(Le32(file, 22), 2u); // positive height: bottom-up
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(Le32(file, 30), 0u);
    // The first stored row is the bottom row, at bytes 54 to 62; its three padding bytes are not
    // compared.
    const std::vector<std::uint8_t> firstRow(file.begin() + 54, file.begin() + 63);
    EXPECT_EQ(firstRow, std::vector<std::uint8_t>(kBgr.begin(), kBgr.begin() + 9));

    Image back;
    ASSERT_TRUE(back.Load(bmp.string(), img::FormatBmp)) << back.LastError();
    EXPECT_EQ(back.Bgr24BottomUp(), kBgr);

    // An empty image, a path in a missing directory, zero width and null data are each refused.
    EXPECT_FALSE(Image().SaveBmp(bmp.string()));
    EXPECT_FALSE(image.SaveBmp((TempDir() / "no-such-dir" / "x.bmp").string()));
    EXPECT_FALSE(Image().FromBgr24BottomUp(kBgr.data(), 0, 2));
    EXPECT_FALSE(Image().FromBgr24BottomUp(nullptr, 3, 2));
}

TEST(ImagePixels, PicturesWithoutAlphaGiveOpaqueRgba)
{
    // Formats whose decoders fill only the colours: the alpha bytes must not be left to chance,
    // so each file is decoded repeatedly (fresh pixel memory each time).
    for (const char *magick : {"TGA", "SUN", "BMP", "PCX"}) {
        SCOPED_TRACE(magick);
        const fs::path path = MakeFixture(magick, std::string("opaque.") + magick, 61, 37);
        const std::vector<std::uint8_t> file = ReadAll(path);
        // Counted over all 20 rounds, so a single stray alpha byte in any round fails the test.
        std::size_t notOpaque = 0;
        for (int round = 0; round < 20; ++round) {
            Image image;
            ASSERT_TRUE(image.LoadFromMemory(file.data(), file.size())) << image.LastError();
            EXPECT_FALSE(image.HasAlpha());
            const std::vector<std::uint8_t> rgba = image.Rgba32TopDown();
            ASSERT_EQ(rgba.size(), 4u * 61 * 37);
            for (std::size_t i = 3; i < rgba.size(); i += 4)
                notOpaque += rgba[i] != 255;
            // Pixel (0,0) is the red corner from MakeFixture, and RGBA is top-down, so its first
            // two bytes are R 255 and G 0.
            EXPECT_EQ(rgba[0], 255); // the red corner keeps its colour
            EXPECT_EQ(rgba[1], 0);
        }
        EXPECT_EQ(notOpaque, 0u);
    }
}

TEST(ImagePixels, ResampleKeepsFlatColourAndRefusesEmptySizes)
{
    std::vector<std::uint8_t> flat(3 * 40 * 30);
    // Every pixel is B 200, G 100, R 50; resampling a single colour must keep each channel within
    // 1.
    for (std::size_t i = 0; i < flat.size(); i += 3) {
        flat[i] = 200;
        flat[i + 1] = 100;
        flat[i + 2] = 50;
    }
    struct Case {
        int width, height;
        bool ok;
    };
    const Case cases[] = {{20, 15, true}, {80, 60, true}, {1, 1, true}, {40, 30, true},
                          {0, 10, false}, {10, -1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Image image;
        ASSERT_TRUE(image.FromBgr24BottomUp(flat.data(), 40, 30));
        EXPECT_EQ(image.Resample(c.width, c.height), c.ok);
        // Refused sizes (zero or negative) must leave the 40 x 30 image and its pixels unchanged.
        const int w = c.ok ? c.width : 40, h = c.ok ? c.height : 30;
        EXPECT_EQ(image.Width(), w);
        EXPECT_EQ(image.Height(), h);
        const auto pixels = image.Bgr24BottomUp();
        ASSERT_EQ(pixels.size(), 3u * w * h);
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            ASSERT_NEAR(pixels[i], 200, 1);
            ASSERT_NEAR(pixels[i + 1], 100, 1);
            ASSERT_NEAR(pixels[i + 2], 50, 1);
        }
    }
}

namespace {

// The sampling factor byte of the first component in the first SOFn frame, and the marker.
std::pair<int, int> JpegFrame(const std::vector<std::uint8_t> &jpeg)
{
    // The search starts after the two-byte SOI. A SOF segment holds its length (2 bytes),
    // precision, height (2), width (2) and component count, then the first component's id at i +
    // 10 and its sampling byte at i + 11, which the bound i + 12 < size keeps in range. C0 to C2
    // are the baseline, extended and progressive markers; {0, 0} means none was found.
    for (std::size_t i = 2; i + 12 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xC0 && jpeg[i + 1] <= 0xC2)
            return {jpeg[i + 1], jpeg[i + 11]};
    return {0, 0};
}

} // namespace

TEST(ImageEncode, BaselineJpegAndPng)
{
    const fs::path source = MakeFixture("PNG", "encode.png", 16, 16);
    Image image;
    ASSERT_TRUE(image.Load(source.string(), img::FormatPng));

    struct Case {
        int quality;
        int sampling;
    };
    // A sampling byte of 0x11 means no chroma subsampling, and 0x22 means half in both directions.
    // The test expects quality 95 to keep full chroma and qualities 85 and 50 to halve it.
    for (const Case c : {Case{95, 0x11}, Case{85, 0x22}, Case{50, 0x22}}) {
        SCOPED_TRACE(c.quality);
        std::vector<std::uint8_t> jpeg;
        ASSERT_TRUE(image.EncodeBaselineJpeg(c.quality, jpeg));
        ASSERT_GE(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        const auto [marker, sampling] = JpegFrame(jpeg);
        EXPECT_EQ(marker, 0xC0) << "baseline, not progressive";
        EXPECT_EQ(sampling, c.sampling);
        Image back;
        ASSERT_TRUE(back.LoadFromMemory(jpeg.data(), jpeg.size()));
        EXPECT_EQ(back.Width(), 16);
    }

    std::vector<std::uint8_t> png;
    ASSERT_TRUE(image.EncodePng(png));
    Image opaque;
    ASSERT_TRUE(opaque.LoadFromMemory(png.data(), png.size()));
    EXPECT_FALSE(opaque.HasAlpha());
    // A PNG of an opaque picture must carry no alpha and give back exactly the same BGR rows.
    EXPECT_EQ(opaque.Bgr24BottomUp(), image.Bgr24BottomUp());

    // A picture with transparent pixels keeps them through PNG.
    Magick::Image transparent(Magick::Geometry(4, 4), Magick::Color("red"));
    transparent.matte(true);
    transparent.pixelColor(1, 1, Magick::Color("transparent"));
    Magick::Blob blob;
    transparent.write(&blob, "PNG32");
    Image withAlpha;
    ASSERT_TRUE(withAlpha.LoadFromMemory(static_cast<const std::uint8_t *>(blob.data()), blob.length()));
    EXPECT_TRUE(withAlpha.HasAlpha());
    const auto rgba = withAlpha.Rgba32TopDown();
    // In a 4-wide picture, pixel (1,1) starts at (1 * 4 + 1) * 4 = 20, so its alpha is byte 23;
    // pixel (0,0) must stay opaque.
    EXPECT_EQ(rgba[(1 * 4 + 1) * 4 + 3], 0);
    EXPECT_EQ(rgba[3], 255);
    ASSERT_TRUE(withAlpha.EncodePng(png));
    Image again;
    ASSERT_TRUE(again.LoadFromMemory(png.data(), png.size()));
    EXPECT_TRUE(again.HasAlpha());

    std::vector<std::uint8_t> none{1, 2, 3};
    EXPECT_FALSE(Image().EncodePng(none));
    // A failed EncodePng leaves the output empty instead of keeping the old bytes.
    EXPECT_TRUE(none.empty());
}

TEST(ImageCopy, CopiesAreIndependentAndMovesLeaveAnEmptyImage)
{
    Image a;
    ASSERT_TRUE(a.FromBgr24BottomUp(kBgr.data(), 3, 2));
    Image b = a;
    // Resampling the copy must not touch the source, so b becomes 6 x 4 while a stays 3 x 2.
    ASSERT_TRUE(b.Resample(6, 4));
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(b.Width(), 6);
    Image c = std::move(b);
    EXPECT_EQ(c.Width(), 6);
    EXPECT_FALSE(b.IsValid()); // NOLINT(bugprone-use-after-move): moved-from images are empty
    EXPECT_TRUE(b.LastError().empty());
    // Assigning to a moved-from image must work and give back a's pixels.
    b = a;
    EXPECT_EQ(b.Bgr24BottomUp(), kBgr);
}

TEST(ImageThreads, DecodeAndResampleOnSeveralThreads)
{
    const fs::path path = MakeFixture("JPEG", "threads.jpg", 64, 48);
    std::vector<int> widths(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread writes only its own widths slot, so no lock is needed, and the joins make
        // the writes visible before the checks.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                Image image;
                if (image.Load(path.string(), img::FormatJpeg) && image.Resample(32, 24) &&
                    image.Bgr24BottomUp().size() == 3u * 32 * 24)
                    widths[t] += image.Width();
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int w : widths)
        EXPECT_EQ(w, 5 * 32);
}
