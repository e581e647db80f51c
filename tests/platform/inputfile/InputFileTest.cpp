// Every input file of the program is opened through one rule: regular files only, and opening
// never waits (a FIFO without a writer, a device), in each of the ways the program reads.

#include "platform/inputfile/InputFile.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::inputfile;

TEST(InputFile, OnlyRegularFilesOpenAndNothingWaits)
{
    const fs::path dir = quillo::testing::ScratchFolder("inputfile");
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "text") << "twelve bytes";
    std::ofstream(dir / "empty");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "text", dir / "link");

    struct Case {
        const char *name;
        bool regular;
        std::string contents;
    };
    const Case cases[] = {
        {"text", true, "twelve bytes"},
        {"link", true, "twelve bytes"},
        {"empty", true, ""},
        {"folder", false, ""},
        {"fifo", false, ""},
        {"zero", false, ""},
        {"missing", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::uint64_t size = 0;
        std::string error;
        EXPECT_EQ(OpenRegularFile(path, size, error).IsOpen(), c.regular) << error;
        if (!c.regular) {
            EXPECT_NE(error.find(path), std::string::npos) << error;
        }

        const InputFile file = InputFile::Open(path);
        ASSERT_EQ(static_cast<bool>(file), c.regular);
        if (file) {
            std::string read(64, '\0');
            read.resize(std::fread(read.data(), 1, read.size(), file.Get()));
            EXPECT_EQ(read, c.contents);
            EXPECT_EQ(file.Size(), c.contents.size());
        }

        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ReadWholeFile(path, 64, bytes, error), c.regular) << error;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.contents);
    }

    // A file beyond the size the caller takes is refused unread, saying why.
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadWholeFile((dir / "text").string(), 11, bytes, error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());
}
