// Reading photo files: the memory policy that comes with it keeps photo-sized blocks in mappings
// of their own without making the heaps hand back, and fault in again, every smaller block that
// is freed (the export draws each frame through such blocks).

#include "platform/imaging/FileRead.h"
#include "support/ScratchFolder.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes a block of `size` bytes, writes all of it, and frees it again.
[[maybe_unused]] void UseBlock(std::size_t size)
{
    unsigned char *volatile block = static_cast<unsigned char *>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    std::free(block);
}

} // namespace

TEST(PictureFileRead, BlocksFreedBelowThePhotoSizeAreNotFaultedInAgain)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not follow glibc's policy";
#else
    const std::string text(1000, 'x');
    const auto path = quillo::testing::ScratchFolder("file-read") / "small.bin";
    quillo::testing::WriteBytes(path, text.data(), text.size());
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(quillo::imaging::ReadPictureFile(path.string(), bytes, error)) << error;
    EXPECT_EQ(bytes.size(), text.size());

    // Larger than glibc's default trim threshold, smaller than a block that gets its own mapping:
    // the size of the export's group surfaces.
    constexpr std::size_t kBlock = std::size_t{1536} << 10;
    UseBlock(kBlock);
    const long before = MinorFaults();
    UseBlock(kBlock);
    EXPECT_LT(MinorFaults() - before, 32) << "the freed block went back to the system and was faulted in anew";
#endif
}
