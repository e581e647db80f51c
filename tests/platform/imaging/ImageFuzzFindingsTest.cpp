// Inputs the image fuzzer found that cost the image kit half a minute and hundreds of megabytes
// (under the fuzzer's sanitizers) before it refused them: a file taken first as the format its
// slide names and then sniffed by its contents. They must be refused, and cheaply.

#include "platform/imaging/Image.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Finding {
    const char *what;
    int format;   // the format id the file is loaded as first
    std::string bytes;
};

} // namespace

TEST(ImageFuzzFindings, AreRefused)
{
    const Finding findings[] = {
        {"a PNG without its first signature byte, as JPEG 2000", 11,
         std::string("\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x08\x00\x00\x00\x06\x10\x02\x00\x00\x00\x21\xf7\x94\xef"
             "\x00\x00\x00\x04\x67\x41\x4d\x41\x00\x00\xb1\x8f\x0b\xfc\x61\x05\x00\x00\x00\x20\x63\x48\x52\x4d\x00\x00\x7a\x26\x00\x00\x80\x84"
             "\x00\x00\xfa\x00\x00\x00\x80\xe8\x00\x00\x75\x30\x00\x00\xea\x60\x00\x00\x3a\x98\x00\x00\x17\x70\x9c\xba\x51\x3c\x00\x00\x00\x06"
             "\x62\x4b\x47\x44\xff\xff\xff\xff\xff\xff\x09\x58\xf7\xdc\x00\x00\x00\x07\x74\x49\x4d\x45\x07\xea\x0c\x0e\x0e\x25\x04\xbb\x24\x31"
             "\x61\x74\x65\x3a\x6d\x6f\x64\x69\x66\x79\x00\x32\x30\x32\x36\x2d\x31\x32\x2d\x31\x34\x54\x31\x34\x3a\x33\x37\x3a\x30\x34\x2b\x30"
             "\x30\xff\x09\x58\xf7\xdc\x00\x00\x44\xae\x42\x60\x82",
                     173)},
        {"29 bytes of nothing, as PGX", 13,
         std::string("\x5d\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x0b\x3f\xe3",
                     29)},
    };
    const std::filesystem::path dir = quillo::testing::ScratchFolder("imaging-fuzz-findings");
    for (const Finding &f : findings) {
        SCOPED_TRACE(f.what);
        const std::filesystem::path path = dir / "photo";
        std::ofstream(path, std::ios::binary) << f.bytes;
        quillo::imaging::Image image;
        EXPECT_FALSE(image.Load(path.string(), f.format));
        EXPECT_FALSE(image.LoadFromMemory(reinterpret_cast<const std::uint8_t *>(f.bytes.data()), f.bytes.size()));
    }
}
