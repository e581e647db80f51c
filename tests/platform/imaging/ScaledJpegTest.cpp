// JPEGs decoded at a DCT scale a band of rows at a time: straight from the file for a small
// picture (thumbnails), giving what the image library gives for the same file and scale, upright,
// with data cut short read as far as it goes, and everything it does not take left to the
// library's decode.

#include "platform/imaging/Decoder.h"
#include "platform/imaging/Image.h"
#include "platform/imaging/ScaledJpeg.h"
#include "platform/inputfile/InputFile.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace img = quillo::imaging;
using quillo::imaging::Image;
using quillo::testing::Psnr;

namespace {

using Bytes = std::vector<std::uint8_t>;

fs::path TempDir()
{
    return quillo::testing::ScratchFolder("imaging-scaled-jpeg");
}

Bytes ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reduced decode straight from the file, into `image` (through a copy of its pixels).
bool DecodeFromFile(const fs::path &path, int longestSide, Image &image, img::ImageHeader &header)
{
    std::uint64_t size = 0;
    std::string error;
    const quillo::inputfile::FileDescriptor fd = quillo::inputfile::OpenRegularFile(path.string(), size, error);
    Magick::Image pixels;
    if (!fd.IsOpen() || img::detail::DecodeReducedJpegFile(fd.Get(), size, longestSide, pixels, header, error) !=
                            img::detail::DecodeResult::Decoded)
        return false;
    std::vector<std::uint8_t> bgr(3 * pixels.columns() * pixels.rows());
    pixels.flip(); // bottom-up rows
    pixels.write(0, 0, pixels.columns(), pixels.rows(), "BGR", Magick::CharPixel, bgr.data());
    return image.FromBgr24BottomUp(bgr.data(), int(pixels.columns()), int(pixels.rows()));
}

} // namespace

// Photos of every orientation, wanted at thumbnail size: the decode straight from the file is
// at the smallest DCT scale that still holds the wanted size, upright, and once both are brought
// to that size it looks as the library's own reduced decode of the file (which may pick a larger
// scale).
TEST(ScaledJpeg, FromTheFileLikeTheLibrarysReducedDecode)
{
    struct Case {
        int width, height, orientation, longestSide;
        int decodedWidth, decodedHeight; // stored sides at the smallest scale holding the wanted ones
    } cases[] = {
        {1600, 1200, 1, 256, 400, 300}, {1600, 1200, 3, 256, 400, 300}, {1600, 1200, 6, 256, 400, 300},
        {1600, 1200, 8, 256, 400, 300}, {1201, 803, 1, 256, 301, 201},  {1201, 803, 5, 300, 301, 201},
        {900, 1700, 7, 100, 113, 213},  {640, 480, 2, 640, 640, 480},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " orientation " +
                     std::to_string(c.orientation) + " side " + std::to_string(c.longestSide));
        const fs::path path =
            quillo::testing::WritePhotoJpeg(TempDir() / "photo.jpg", c.width, c.height, c.orientation);
        Image fromFile;
        img::ImageHeader header;
        ASSERT_TRUE(DecodeFromFile(path, c.longestSide, fromFile, header));
        const bool swap = img::OrientationSwapsSides(c.orientation);
        EXPECT_EQ(header.width, swap ? c.height : c.width);
        EXPECT_EQ(header.height, swap ? c.width : c.height);
        EXPECT_EQ(header.orientation, c.orientation);
        EXPECT_EQ(fromFile.Width(), swap ? c.decodedHeight : c.decodedWidth);
        EXPECT_EQ(fromFile.Height(), swap ? c.decodedWidth : c.decodedHeight);

        const Bytes bytes = ReadBytes(path);
        Image library;
        ASSERT_TRUE(library.LoadFromMemory(bytes.data(), bytes.size(), c.longestSide)) << library.LastError();
        EXPECT_EQ(header.width, library.FullWidth());
        EXPECT_EQ(header.height, library.FullHeight());
        ASSERT_TRUE(library.Resample(fromFile.Width(), fromFile.Height()));
        EXPECT_GT(Psnr(fromFile, library), 30.0);
        // Load takes the same way for a JPEG wanted small.
        Image loaded;
        ASSERT_TRUE(loaded.Load(path.string(), img::FormatJpeg, c.longestSide)) << loaded.LastError();
        EXPECT_EQ(loaded.FullWidth(), header.width);
        EXPECT_EQ(loaded.SourceOrientation(), c.orientation);
        EXPECT_EQ(Psnr(loaded, fromFile), 99);
    }
}

// A photo cut off in its image data: the rows that are there decode, the rest comes out grey,
// as the library gives it; the header alone is no picture, nor are no bytes at all.
TEST(ScaledJpeg, DataCutShortIsReadAsFarAsItGoes)
{
    const fs::path whole = quillo::testing::WritePhotoJpeg(TempDir() / "whole.jpg", 1600, 1200);
    const Bytes bytes = ReadBytes(whole);
    const fs::path cut = TempDir() / "cut.jpg";
    quillo::testing::WriteBytes(cut, bytes.data(), bytes.size() * 2 / 3);
    Image fromFile;
    img::ImageHeader header;
    ASSERT_TRUE(DecodeFromFile(cut, 256, fromFile, header));
    Image library;
    ASSERT_TRUE(library.LoadFromMemory(bytes.data(), bytes.size() * 2 / 3, 256)) << library.LastError();
    ASSERT_EQ(fromFile.Width(), library.Width());
    EXPECT_GT(Psnr(fromFile, library), 40.0) << "same scale, same rows";
    const auto rgba = fromFile.Rgba32TopDown();
    const std::uint8_t *last = &rgba[rgba.size() - 4];
    EXPECT_TRUE(last[0] == last[1] && last[1] == last[2]) << "the missing rows are grey";

    img::ScaledJpegDecoder headerOnly(bytes.data(), 100);
    EXPECT_FALSE(headerOnly.Start(1));
    EXPECT_FALSE(headerOnly.Error().empty());
    img::ScaledJpegDecoder nothing(bytes.data(), 0);
    EXPECT_FALSE(nothing.Start(1));
    EXPECT_FALSE(nothing.Error().empty());
}

// CMYK photos are not this decoder's: the reduced decode declines them, and Load still gives the
// picture (through the library) at a reduced size.
TEST(ScaledJpeg, CmykIsLeftToTheLibrary)
{
    Image probe;
    Magick::Image photo(Magick::Geometry(800, 600), Magick::Color("orange"));
    photo.colorSpace(Magick::CMYKColorspace);
    photo.quality(90);
    Magick::Blob blob;
    photo.write(&blob, "JPEG");
    const fs::path path = TempDir() / "cmyk.jpg";
    quillo::testing::WriteBytes(path, blob.data(), blob.length());

    img::ScaledJpegDecoder decoder(static_cast<const std::uint8_t *>(blob.data()), blob.length());
    EXPECT_FALSE(decoder.ReadHeader());
    Image loaded;
    ASSERT_TRUE(loaded.Load(path.string(), img::FormatJpeg, 100)) << loaded.LastError();
    EXPECT_EQ(loaded.FullWidth(), 800);
    EXPECT_LE(loaded.Width(), 400);
    EXPECT_GE(loaded.Width(), 100);
}
