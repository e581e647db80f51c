// The real program: it starts, makes its private temporary folder, and when the desktop ends it
// (SIGTERM, as at logging out) it ends normally and leaves no temporary files behind.
#include "WindowTestSupport.h"

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char **environ;
namespace fs = std::filesystem;
using quillo::testing::FreshFolder;

namespace {

std::vector<fs::path> RunFolders(const fs::path &tmp)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().rfind("quillo-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

// Starts the real program with its temporary folder under `tmp`; its process id.
pid_t StartProgram(const fs::path &dir, const fs::path &tmp)
{
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + tmp.string(),
                                            "XDG_CONFIG_HOME=" + dir.string(),
                                            "XDG_RUNTIME_DIR=" + dir.string(),
                                            "HOME=" + dir.string()};
    if (const char *path = std::getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = QUILLO_PROGRAM;
    char *argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
}

// The run folder of process `pid` under `tmp`; empty while there is none.
fs::path RunFolderOf(const fs::path &tmp, pid_t pid)
{
    const std::string prefix = "quillo-" + std::to_string(pid) + "-";
    for (const fs::path &folder : RunFolders(tmp))
        if (folder.filename().string().rfind(prefix, 0) == 0)
            return folder;
    return {};
}

// Ends the program as the desktop does; its exit status.
int EndProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(ProgramRun, EndsNormallyOnSigtermAndRemovesItsTemporaryFolder)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path dir = FreshFolder("run");
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        const std::string program = QUILLO_PROGRAM;
        const pid_t pid = StartProgram(dir, tmp);
        ASSERT_GT(pid, 0);
        // Up and running once its temporary folder exists.
        EXPECT_TRUE(quillo::testing::WaitFor([&tmp] { return !RunFolders(tmp).empty(); }, 20000));
        QTest::qWait(300);
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        EXPECT_TRUE(RunFolders(tmp).empty()) << "the run's temporary folder is gone";
        EXPECT_FALSE(fs::exists(program + ".RPT")) << "no crash";
    }
}

TEST(ProgramRun, AFileSizeSignalDoesNotEndIt)
{
    // A write past a file-size limit raises SIGXFSZ; the program takes the failed write instead.
    const fs::path dir = FreshFolder("filesize");
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const pid_t pid = StartProgram(dir, tmp);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(quillo::testing::WaitFor([&] { return !RunFolderOf(tmp, pid).empty(); }, 20000));
    kill(pid, SIGXFSZ);
    QTest::qWait(300);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still running";
    status = EndProgram(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(ProgramRun, AStartRemovesTheFolderOfAKilledRun)
{
    const fs::path dir = FreshFolder("killed");
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const pid_t killed = StartProgram(dir, tmp);
    ASSERT_GT(killed, 0);
    ASSERT_TRUE(quillo::testing::WaitFor([&] { return !RunFolderOf(tmp, killed).empty(); }, 20000));
    const fs::path left = RunFolderOf(tmp, killed);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_TRUE(fs::is_directory(left)) << "a killed run cleans up nothing";

    const pid_t next = StartProgram(dir, tmp);
    ASSERT_GT(next, 0);
    EXPECT_TRUE(quillo::testing::WaitFor([&] { return !RunFolderOf(tmp, next).empty(); }, 20000));
    EXPECT_FALSE(fs::exists(left)) << "removed by the next start";
    const int status = EndProgram(next);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(RunFolders(tmp).empty());
}
