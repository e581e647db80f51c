/*
 * Checks that ThumbnailPrefetcher hands out, one per path and in list order, the same result
 * DecodeThumbnail gives for that path, whatever the thread count. It also checks that Cancel,
 * early destruction and an empty list end cleanly. MixedPaths builds the input list in a scratch
 * folder of the running test, and each test pulls results with Next and compares them against a
 * direct decode of the same path.
 */
#include "model/ThumbnailPrefetcher.h"
#include "support/TestPictures.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folder is named after the running test, so tests never read each other's pictures;
// create_directories is a no-op when the folder exists, which lets MixedPaths call this once per
// picture.
fs::path TempDir()
{
    // One folder per test.
    fs::path dir =
        quillo::testing::ScratchFolder("prefetch") / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    return dir;
}

// Photos of different sizes and formats, with a missing file and an unknown name among them.
std::vector<std::string> MixedPaths()
{
    std::vector<std::string> paths;
    // Indices 0, 3, 6 and 9 become PNG, the rest JPEG; sizes grow per index (i = 2 gives 374 x
    // 222), and the last argument is 6 for i = 1, 5, 9 and 1 otherwise.
    for (int i = 0; i < 12; ++i) {
        const bool png = i % 3 == 0;
        const fs::path path = TempDir() / ("p" + std::to_string(i) + (png ? ".png" : ".jpg"));
        quillo::testing::WriteTestPicture(path, png ? "PNG" : "JPEG", 300 + 37 * i, 200 + 11 * i, i % 4 == 1 ? 6 : 1);
        paths.push_back(path.string());
    }
    // After both inserts the list holds 14 paths: the never-written missing.jpg at index 4 and
    // p1.webp, a name with no file behind it, at index 7.
    paths.insert(paths.begin() + 4, (TempDir() / "missing.jpg").string());
    paths.insert(paths.begin() + 7, (TempDir() / "p1.webp").string());
    return paths;
}

} // namespace

TEST(ThumbnailPrefetcher, HandsOutWhatDecodeThumbnailGivesInListOrder)
{
    const std::vector<std::string> paths = MixedPaths();
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        ThumbnailPrefetcher prefetcher(paths, threads, 2);
        EXPECT_EQ(prefetcher.Count(), paths.size());
        for (const std::string &path : paths) {
            SCOPED_TRACE(path);
            std::optional<CDecodedThumbnail> got = prefetcher.Next();
            ASSERT_TRUE(got.has_value());
            const CDecodedThumbnail expected = DecodeThumbnail(path.c_str());
            // For the missing and unknown paths only the absence of an image is compared, so a
            // failed decode must still yield a value from Next rather than an empty optional.
            ASSERT_EQ(got->image != nullptr, expected.image != nullptr);
            if (!expected.image)
                continue;
            EXPECT_EQ(got->info.m_nImageWidth, expected.info.m_nImageWidth);
            EXPECT_EQ(got->info.m_nImageHeight, expected.info.m_nImageHeight);
            EXPECT_EQ(got->image->Bgr24BottomUp(), expected.image->Bgr24BottomUp());
        }
        // Once every path is handed out, NextReady reports true and Next returns nothing, so a
        // caller polling NextReady is never left waiting at the end.
        EXPECT_TRUE(prefetcher.NextReady());
        EXPECT_FALSE(prefetcher.Next().has_value());
    }
}

TEST(ThumbnailPrefetcher, CancelStopsAndLeavingEarlyWaitsForTheWorkers)
{
    const std::vector<std::string> paths = MixedPaths();
    {
        ThumbnailPrefetcher prefetcher(paths, 2);
        ASSERT_TRUE(prefetcher.Next().has_value());
        // Cancel after one thumbnail has been taken: the rest of the list is dropped and the
        // prefetcher reports itself finished straight away.
        prefetcher.Cancel();
        EXPECT_TRUE(prefetcher.NextReady());
        EXPECT_FALSE(prefetcher.Next().has_value());
    }
    {
        ThumbnailPrefetcher untouched(paths); // destroyed while decoding: no thumbnail leaks or hangs
    }
    ThumbnailPrefetcher empty({});
    EXPECT_TRUE(empty.NextReady());
    EXPECT_FALSE(empty.Next().has_value());
}
