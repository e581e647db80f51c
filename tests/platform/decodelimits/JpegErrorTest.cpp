// libjpeg's errors as the program handles them: an error leaves libjpeg for the start of the
// caller's libjpeg calls with libjpeg's message, warnings go unreported and stop nothing, and the
// same compressor or decompressor can be used again after an error.

#include "platform/decodelimits/JpegDecompressor.h"
#include "platform/decodelimits/JpegError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace limits = quillo::decodelimits;
using Bytes = std::vector<std::uint8_t>;

// A `width` x `height` grey ramp as a baseline JPEG; nothing, with libjpeg's message, when libjpeg
// refuses to make it.
std::optional<Bytes> EncodeRamp(int width, int height, std::string &message)
{
    limits::JpegErrorManager error;
    jpeg_compress_struct cinfo{};
    cinfo.err = error.Manager();
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width > 0 ? width : 1));
    for (std::size_t x = 0; x < row.size(); ++x)
        row[x] = static_cast<JSAMPLE>(x * 255 / row.size());
    JSAMPROW rows[] = {row.data()};
    const auto finished = error.Run([&] {
        jpeg_create_compress(&cinfo);
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, rows, 1);
        jpeg_finish_compress(&cinfo);
        return size;
    });
    std::optional<Bytes> jpeg;
    if (finished)
        jpeg.emplace(buffer, buffer + *finished);
    message = error.Message();
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

struct Decoded {
    std::optional<int> rows; // nothing when libjpeg stopped
    std::string message;
};

// Decodes every row of `jpeg`.
Decoded Decode(limits::JpegDecompressor &decompressor, const Bytes &jpeg)
{
    jpeg_decompress_struct &cinfo = decompressor.Info();
    std::vector<JSAMPLE> row(1 << 12);
    JSAMPROW rows[] = {row.data()};
    const auto decoded = decompressor.Run([&] {
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        decompressor.ApplyLimits(0);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height)
            jpeg_read_scanlines(&cinfo, rows, 1);
        const int read = static_cast<int>(cinfo.output_scanline);
        jpeg_finish_decompress(&cinfo);
        return read;
    });
    return {decoded, decompressor.Message()};
}

} // namespace

TEST(JpegError, CompressionErrorsComeBackWithTheirMessage)
{
    struct Case {
        int width, height;
        bool made;
        const char *message;
    } cases[] = {
        {24, 16, true, ""},
        {0, 16, false, "Empty JPEG image (DNL not supported)"},
        {70000, 16, false, "Maximum supported image dimension is 65500 pixels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        std::string message;
        const std::optional<Bytes> jpeg = EncodeRamp(c.width, c.height, message);
        EXPECT_EQ(jpeg.has_value(), c.made);
        EXPECT_EQ(message, c.message);
        if (jpeg) {
            ASSERT_GE(jpeg->size(), 4u);
            EXPECT_EQ((*jpeg)[0], 0xFF);
            EXPECT_EQ((*jpeg)[1], 0xD8);
        }
    }
}

TEST(JpegError, DecompressionErrorsStopItAndWarningsDoNot)
{
    std::string message;
    const std::optional<Bytes> ramp = EncodeRamp(640, 48, message);
    ASSERT_TRUE(ramp);
    // Halfway into the image data, which follows the scan header (FF DA, length 8 for one component).
    const Bytes startOfScan = {0xFF, 0xDA, 0x00, 0x08};
    const auto scan = std::search(ramp->begin(), ramp->end(), startOfScan.begin(), startOfScan.end());
    ASSERT_NE(scan, ramp->end());
    const Bytes cut(ramp->begin(), scan + 10 + (ramp->end() - scan - 10) / 2);
    struct Case {
        const char *what;
        Bytes jpeg;
        std::optional<int> rows;
        const char *message;
    } cases[] = {
        {"a whole picture", *ramp, 48, ""},
        {"data that ends early: grey rows and a warning", cut, 48, ""},
        {"no JPEG", {0x00, 0x01, 0x02, 0x03}, std::nullopt, "Not a JPEG file: starts with 0x00 0x01"},
        {"tables only", {0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt, "JPEG datastream contains no image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        limits::JpegDecompressor decompressor;
        const Decoded decoded = Decode(decompressor, c.jpeg);
        EXPECT_EQ(decoded.rows, c.rows);
        EXPECT_EQ(decoded.message, c.message);
        EXPECT_FALSE(decompressor.Refused());
    }
    EXPECT_EQ(limits::DecodeMemoryInUse(), 0u);
}

// After an error the next Run jumps back to its own start, not to the one before.
TEST(JpegError, ADecompressorServesAgainAfterAnError)
{
    std::string message;
    const std::optional<Bytes> ramp = EncodeRamp(32, 8, message);
    ASSERT_TRUE(ramp);
    limits::JpegDecompressor decompressor;
    EXPECT_FALSE(Decode(decompressor, {0x00, 0x01}).rows);
    ASSERT_TRUE(decompressor.Run([&] {
        jpeg_abort_decompress(&decompressor.Info());
        return true;
    }));
    EXPECT_EQ(Decode(decompressor, *ramp).rows, 8);
    const Decoded again = Decode(decompressor, {0x47, 0x49, 0x46});
    EXPECT_FALSE(again.rows);
    EXPECT_EQ(again.message, "Not a JPEG file: starts with 0x47 0x49");
}
