// Saving a movie: the tags go to the file as they are written, so that the save holds the movie
// only once (in the objects it is made of); whatever makes a save fail, it returns -1, says why
// and leaves no file at the path that could be taken for the movie.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "SwfTestSupport.h"
#include "platform/swfkit/ming.h"
#include "support/AllocationPeak.h"
#include "support/FileSizeLimit.h"

using namespace swfkit_test;
using quillo::testing::AllocationPeak;
using quillo::testing::FileSizeLimit;
namespace fs = std::filesystem;

namespace {

class MovieSave : public FreshKit {};

// A movie of `count` frames, each showing a photo of its own (the same picture, stored anew).
SWFMovie PhotoMovie(std::vector<std::uint8_t> &jpeg, int count)
{
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, 540, 540);
    for (int i = 0; i < count; ++i) {
        SWFBitmap bitmap = newSWFBitmap_fromInput(newSWFInput_buffer(jpeg.data(), static_cast<int>(jpeg.size())));
        SWFMovie_add(movie, (SWFBlock)newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP));
        SWFMovie_nextFrame(movie);
    }
    return movie;
}

void WriteJunk(const std::string &path, std::size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

} // namespace

TEST_F(MovieSave, TheMovieIsNotHeldASecondTimeWhileItIsSaved)
{
    std::vector<std::uint8_t> jpeg = MakeJpeg(800, 600, false);
    SWFMovie movie = PhotoMovie(jpeg, 32);
    const std::string path = TempPath("save-held-once.swf");
    std::size_t peak = 0;
    int written = 0;
    {
        const AllocationPeak allocations;
        written = SWFMovie_save(movie, path.c_str());
        peak = allocations.Bytes();
    }
    ASSERT_GT(written, static_cast<int>(32 * jpeg.size()));
    EXPECT_EQ(fs::file_size(path), static_cast<std::uintmax_t>(written));
    // A photo at a time (with its copies on the way) instead of the whole movie, or two.
    EXPECT_LT(peak, static_cast<std::size_t>(written) / 4)
        << "the save held " << peak << " bytes at once for a movie of " << written << " bytes";
    const YaswfpResult independent = RunYaswfp(path);
    EXPECT_TRUE(independent.ok) << independent.output;
    EXPECT_EQ(independent.fileLength, written);
    EXPECT_EQ(independent.Count("DefineBitsJPEG2"), 32);
}

TEST_F(MovieSave, ASaveReplacesWhatThePathHeldAndSavesTheSameBytesAgain)
{
    std::vector<std::uint8_t> jpeg = MakeJpeg(64, 48, false);
    SWFMovie movie = PhotoMovie(jpeg, 3);
    const std::string path = TempPath("save-replaces.swf");
    WriteJunk(path, 1 << 20); // longer than the movie: nothing of it may stay at the end
    const int written = SWFMovie_save(movie, path.c_str());
    ASSERT_GT(written, 0);
    const std::vector<std::uint8_t> first = ReadFile(path);
    EXPECT_EQ(first.size(), static_cast<std::size_t>(written));
    EXPECT_EQ(SWFMovie_save(movie, path.c_str()), written);
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_TRUE(Messages::Errors().empty());
}

TEST_F(MovieSave, AFailedSaveLeavesNoFileAndSaysWhy)
{
    const struct Case {
        const char *what;
        const char *file;    // in the test folder
        const char *message; // part of the one error reported
        std::function<void(SWFMovie, const std::string &)> arrange;
        std::function<int(SWFMovie, const std::string &)> save;
    } cases[] = {
        {"the disk fills up part way (a file-size limit)", "save-full.swf", "disk full",
         [](SWFMovie, const std::string &path) { WriteJunk(path, 100); },
         [](SWFMovie movie, const std::string &path) {
             const FileSizeLimit limit(64 * 1024);
             EXPECT_TRUE(limit.Valid());
             return SWFMovie_save(movie, path.c_str());
         }},
        {"a clip that holds itself, met after the photos were written", "save-cycle.swf", "contains itself",
         [](SWFMovie movie, const std::string &) {
             SWFMovieClip outer = newSWFMovieClip(), inner = newSWFMovieClip();
             SWFMovieClip_add(outer, (SWFBlock)inner);
             SWFMovieClip_add(inner, (SWFBlock)outer);
             SWFMovie_add(movie, (SWFBlock)outer);
             SWFMovie_nextFrame(movie);
         },
         nullptr},
        {"the path is a folder", "save-folder.swf", "cannot create",
         [](SWFMovie, const std::string &path) { fs::create_directory(path); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> jpeg = MakeJpeg(800, 600, false);
        SWFMovie movie = PhotoMovie(jpeg, 8);
        const std::string path = TempPath(c.file);
        fs::remove_all(path);
        c.arrange(movie, path);
        Messages::Clear();
        const int written = c.save ? c.save(movie, path) : SWFMovie_save(movie, path.c_str());
        EXPECT_EQ(written, -1);
        ASSERT_EQ(Messages::Errors().size(), 1u);
        EXPECT_NE(Messages::Errors()[0].find(c.message), std::string::npos) << Messages::Errors()[0];
        EXPECT_FALSE(fs::is_regular_file(path)) << "a partial movie was left at the path";
        fs::remove_all(path);
        Ming_collectGarbage();
    }
}

TEST_F(MovieSave, OnlyARegularFileTakesAMovie)
{
    std::vector<std::uint8_t> jpeg = MakeJpeg(64, 48, false);
    SWFMovie movie = PhotoMovie(jpeg, 2);
    // A device stays as it is (the failed write is not followed by removing it).
    EXPECT_EQ(SWFMovie_save(movie, "/dev/full"), -1);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // A FIFO nobody reads: refused at once instead of waiting for a reader.
    const std::string fifo = TempPath("save-fifo.swf");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(SWFMovie_save(movie, fifo.c_str()), -1);
    // And one that is read gets nothing: a movie's length is written last, at its start.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(SWFMovie_save(movie, fifo.c_str()), -1);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);
    ASSERT_EQ(Messages::Errors().size(), 3u);
    for (const std::string &error : Messages::Errors())
        EXPECT_NE(error.find("cannot create the movie file"), std::string::npos) << error;
}
