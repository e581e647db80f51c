/*
 * Checks that the run's temporary folder is a directory open only to its owner, named with a
 * trailing slash and returned unchanged by each call until RemoveRunTempFolder deletes it with the
 * files in it, after which a different folder is made; and that CreateFileExclusive refuses a name
 * already taken.
 */
#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using quillo::CreateFileExclusive;
using quillo::RemoveRunTempFolder;
using quillo::RunTempFolder;

TEST(RunTempFolder, IsPrivateStableAndRemovedWithItsFiles)
{
    const std::string folder = RunTempFolder();
    ASSERT_EQ(folder.back(), '/');
    EXPECT_EQ(RunTempFolder(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner's read, write and search bits may be set; any group or other bit fails.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const int fd = CreateFileExclusive(folder + "Mq0.bmp");
    ASSERT_GE(fd, 0);
    ::close(fd);
    RemoveRunTempFolder();
    EXPECT_FALSE(fs::exists(folder));

    const std::string next = RunTempFolder();
    // A removed folder is not handed out again: the next call makes a fresh one.
    EXPECT_NE(next, folder);
    EXPECT_TRUE(fs::is_directory(next));
}

TEST(RunTempFolder, ExclusiveCreationRefusesExistingFilesAndLinks)
{
    const std::string folder = RunTempFolder();
    const std::string existing = folder + "existing.swf";
    const int first = CreateFileExclusive(existing);
    ASSERT_GE(first, 0);
    ::close(first);
    EXPECT_EQ(CreateFileExclusive(existing), -1);
    EXPECT_EQ(errno, EEXIST);

    // A link planted under an expected name is not followed to its target.
    const std::string target = folder + "target";
    const std::string link = folder + "Arial_0_0.fdb";
    fs::create_symlink(target, link);
    EXPECT_EQ(CreateFileExclusive(link), -1);
    // The link dangles, so a create that followed it would have made the target.
    EXPECT_FALSE(fs::exists(target));
}
