// The video's file while it is written: what a job leaves when its folder is renamed under it,
// and what a later start removes after a run was killed part-way.
#include "ExportJob.h"
#include "export/JobFolder.h"
#include "export/OutputFile.h"

#include <csignal>
#include <fstream>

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
