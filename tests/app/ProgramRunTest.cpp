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

} // namespace

TEST(ProgramRun, EndsNormallyOnSigtermAndRemovesItsTemporaryFolder)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path dir = FreshFolder("run");
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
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
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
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
