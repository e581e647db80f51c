// The video's file while it is written: what a job leaves when its folder is renamed under it,
// what a later start removes after a run was killed part-way, and what a run that exit() ends
// part-way removes itself.
#include "ExportJob.h"
#include "export/JobFolder.h"
#include "export/OutputFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using quillo::exporter::JobFolder;
using quillo::exporter::OutputFile;
using quillo::testing::FreshFolder;
using quillo::testing::NamesIn;
using quillo::testing::UseTempFolder;

namespace {

void WriteText(const fs::path &path, const std::string &text)
{
    std::ofstream(path) << text;
}

// Runs `job` in a child process that the job kills part-way, as a run ended by SIGKILL would be.
void RunAndKill(const std::function<void()> &job)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        job();
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// A path's bytes as C escapes, for a readable trace.
std::string Escaped(const std::string &text)
{
    std::string escaped;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            escaped += char(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", c);
            escaped += code;
        }
    }
    return escaped;
}

} // namespace

TEST(OutputFile, ARenamedFolderKeepsNothingOfTheJob)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "finished" : "failed");
        const fs::path dir = FreshFolder("renamed");
        UseTempFolder(dir / "tmp");
        fs::create_directories(dir / "videos");
        OutputFile output;
        const int fd = output.Create((dir / "videos" / "shop.mp4").string());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "video", 5), 5);
        close(fd);
        fs::rename(dir / "videos", dir / "renamed");
        if (commit) {
            EXPECT_FALSE(output.Commit());
            EXPECT_EQ(errno, ENOENT);
        } else {
            output.Discard();
        }
        EXPECT_TRUE(NamesIn(dir / "renamed").empty()) << "the hidden video is gone from the renamed folder";
        EXPECT_FALSE(fs::exists(dir / "videos"));
    }
}

TEST(OutputFile, ALaterStartRemovesWhatAKilledRunLeft)
{
    // The run is killed while it writes a video and holds a frame bitmap. The next start removes
    // its temporary folder and its hidden video, unless another file has taken that name since;
    // the folders of running processes, other names and other hidden files stay.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "hidden name taken by another file since" : "left as it was");
        const fs::path dir = FreshFolder("killed");
        const fs::path tmp = dir / "tmp";
        const fs::path videos = dir / "videos";
        fs::create_directories(videos);
        UseTempFolder(tmp);
        fs::create_directories(tmp / "quillo-abcdef");
        WriteText(videos / ".quillo-Abcdefgh.mp4", "not of the killed run");
        RunAndKill([&videos] {
            OutputFile output;
            const int fd = output.Create((videos / "shop.mp4").string());
            JobFolder job;
            const int bitmap = open((job.Path() + "Mq0.bmp").c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd < 0 || bitmap < 0 || write(fd, "part", 4) != 4)
                _exit(2);
            raise(SIGKILL); // while the job's files are there
        });
        const std::string running = quillo::RunTempFolder(); // this process's, in use
        std::vector<std::string> left = NamesIn(videos);
        ASSERT_EQ(left.size(), 2u);
        const fs::path hidden = videos / (left[0] == ".quillo-Abcdefgh.mp4" ? left[1] : left[0]);
        if (replaced) {
            fs::remove(hidden);
            WriteText(hidden, "the user's own");
        }
        const std::vector<std::string> runFolders = NamesIn(tmp);
        ASSERT_EQ(runFolders.size(), 3u) << "the killed run's, this one's and another name";

        quillo::SweepStaleRunFolders();

        EXPECT_EQ(fs::exists(hidden), replaced);
        EXPECT_TRUE(fs::exists(videos / ".quillo-Abcdefgh.mp4"));
        EXPECT_TRUE(fs::is_directory(running));
        EXPECT_TRUE(fs::is_directory(tmp / "quillo-abcdef"));
        EXPECT_EQ(NamesIn(tmp).size(), 2u) << "the killed run's folder and its frame bitmap are gone";
        EXPECT_TRUE(quillo::testing::FrameBitmapsIn(tmp).empty());
    }
}

TEST(OutputFile, ALaterStartRemovesAKilledRunsVideoWhateverBytesItsFolderNameHolds)
{
    // Any byte but '/' and NUL may be in a folder's name.
    const std::string names[] = {"line\nbreak",
                                 "ends in a newline\n",
                                 "\n",
                                 "\ttab, \x01 and \x7f",
                                 " leading and trailing space ",
                                 "not UTF-8 \xff\xfe\xc3",
                                 "back\\slash \"quoted\" 'q'",
                                 "\r\n\v\f",
                                 "成品 视频"};
    for (const std::string &name : names) {
        SCOPED_TRACE(Escaped(name));
        const fs::path dir = FreshFolder("odd-names");
        UseTempFolder(dir / "tmp");
        const fs::path videos = dir / name;
        fs::create_directories(videos);
        RunAndKill([&videos] {
            OutputFile output;
            const int fd = output.Create((videos / "shop.mp4").string());
            if (fd < 0 || write(fd, "part", 4) != 4)
                _exit(2);
            raise(SIGKILL);
        });
        ASSERT_EQ(NamesIn(videos).size(), 1u) << "the killed run's hidden video";

        quillo::SweepStaleRunFolders();

        EXPECT_TRUE(NamesIn(videos).empty());
    }
}

TEST(OutputFile, ALaterStartInAnotherFolderRemovesAVideoGivenByARelativePath)
{
    // The killed run was given the video's path relative to the folder it was started in; the
    // next start begins in another folder.
    const struct {
        const char *startedIn; // under the test's folder
        const char *video;     // as the killed run was given it
    } cases[] = {{"videos", "shop.mp4"}, {".", "videos/shop.mp4"}, {"elsewhere", "../videos/./shop.mp4"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.video) + " from " + c.startedIn);
        const fs::path dir = FreshFolder("relative");
        UseTempFolder(dir / "tmp");
        const fs::path videos = dir / "videos";
        fs::create_directories(videos);
        fs::create_directories(dir / "elsewhere");
        const fs::path later = dir / "later" / "start"; // where no path of the cases leads to the videos
        fs::create_directories(later);
        RunAndKill([&] {
            OutputFile output;
            if (chdir((dir / c.startedIn).c_str()) != 0)
                _exit(2);
            const int fd = output.Create(c.video);
            if (fd < 0 || write(fd, "part", 4) != 4)
                _exit(2);
            raise(SIGKILL);
        });
        ASSERT_EQ(NamesIn(videos).size(), 1u) << "the killed run's hidden video";

        const fs::path startedIn = fs::current_path();
        fs::current_path(later);
        quillo::SweepStaleRunFolders();
        fs::current_path(startedIn);

        EXPECT_TRUE(NamesIn(videos).empty());
    }
}

TEST(OutputFile, ARunThatExitEndsPartWayRemovesItsVideo)
{
    // exit() from inside a library (Qt's X11 plugin calls it when the display goes away) while
    // a job writes: the job's objects are never destroyed, the run's folder goes at exit, and
    // the hidden video with it, whatever the folder's name.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string name : {"videos", "line\nbreak"}) {
        SCOPED_TRACE(Escaped(name));
        const fs::path dir = FreshFolder("exit");
        UseTempFolder(dir / "tmp");
        const fs::path videos = dir / name;
        fs::create_directories(videos);
        EXPECT_EXIT(
            {
                OutputFile output; // exit() does not destroy it, as the job of a run that exit() ends
                const int fd = output.Create((videos / "shop.mp4").string());
                if (fd < 0 || write(fd, "part", 4) != 4 || NamesIn(videos).size() != 1)
                    _exit(2);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_TRUE(NamesIn(videos).empty());
        EXPECT_TRUE(NamesIn(dir / "tmp").empty()) << "the run's folder is gone";
    }
}

TEST(OutputFile, ALaterStartReadsTheNotesOfEarlierVersions)
{
    // Earlier versions ended the noted path with a newline; a note cut short by a crash while
    // it was written names nothing.
    const struct {
        const char *folder;
        bool cutShort;
        bool removed;
    } cases[] = {{"videos", false, true}, {"line\nbreak", false, true}, {"videos", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(Escaped(c.folder) + (c.cutShort ? ", cut short" : ""));
        const fs::path dir = FreshFolder("old-notes");
        UseTempFolder(dir / "tmp");
        const fs::path videos = dir / c.folder;
        fs::create_directories(videos);
        RunAndKill([&videos] {
            OutputFile output;
            if (output.Create((videos / "shop.mp4").string()) < 0)
                _exit(2);
            raise(SIGKILL);
        });
        std::vector<fs::path> notes;
        for (const auto &entry : fs::recursive_directory_iterator(dir / "tmp"))
            if (entry.path().filename().string().rfind("pending-", 0) == 0)
                notes.push_back(entry.path());
        ASSERT_EQ(notes.size(), 1u);
        std::ifstream in(notes[0], std::ios::binary);
        std::string note((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(note.back(), '\0');
        note.pop_back();
        if (c.cutShort)
            note.resize(note.size() - 3);
        else
            note += '\n';
        std::ofstream(notes[0], std::ios::binary | std::ios::trunc) << note;

        quillo::SweepStaleRunFolders();

        EXPECT_EQ(NamesIn(videos).empty(), c.removed);
    }
}
