// The real program: it starts, makes its private temporary folder, and when the desktop ends it
// (SIGTERM, as at logging out) or its X display goes away it ends without a fault, writes no
// crash report and leaves no temporary files behind, nor a part of a video it was exporting.
#include "WindowTestSupport.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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


// The run folder of process `pid` under `tmp`; empty while there is none.
fs::path RunFolderOf(const fs::path &tmp, pid_t pid)
{
    const std::string prefix = "quillo-" + std::to_string(pid) + "-";
    for (const fs::path &folder : RunFolders(tmp))
        if (folder.filename().string().rfind(prefix, 0) == 0)
            return folder;
    return {};
}

// What the file holds; empty when there is none. A crash report from an earlier run may lie
// beside the program: a run is checked for what it adds to it.
std::string Content(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string CrashReport()
{
    return Content(std::string(QUILLO_PROGRAM) + ".RPT");
}

pid_t Spawn(std::vector<std::string> arguments, std::vector<std::string> environment,
            const posix_spawn_file_actions_t *actions = nullptr)
{
    std::vector<char *> argv, envp;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// The program, run with a temporary folder and settings of its own under `dir`; what it writes
// to stderr goes to `dir`/stderr.
class ProgramRun {
public:
    ProgramRun(const fs::path &dir, const std::vector<std::string> &display, const char *program = QUILLO_PROGRAM)
        : m_tmp(dir / "tmp"),
          m_stderr(dir / "stderr")
    {
        fs::create_directories(m_tmp);
        std::vector<std::string> environment = {"TMPDIR=" + m_tmp.string(), "XDG_CONFIG_HOME=" + dir.string(),
                                                "XDG_RUNTIME_DIR=" + dir.string(), "HOME=" + dir.string()};
        environment.insert(environment.end(), display.begin(), display.end());
        if (const char *path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, m_stderr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        m_pid = Spawn({program}, environment, &actions);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Started() const { return m_pid > 0; }
    // Up and running once its own temporary folder exists.
    bool Running() const
    {
        const bool made = quillo::testing::WaitFor([this] { return !RunFolder().empty(); }, 20000);
        QTest::qWait(300);
        return made;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    // The wait status once the program has ended; -1 when it has not after 30 s.
    int Ended()
    {
        int status = -1;
        quillo::testing::WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, 30000);
        if (status != -1)
            m_pid = -1;
        return status;
    }
    bool LeftTemporaryFolders() const { return !RunFolders(m_tmp).empty(); }
    // Its own run folder; empty while there is none.
    fs::path RunFolder() const { return RunFolderOf(m_tmp, m_pid); }
    std::string Stderr() const { return Content(m_stderr); }

private:
    fs::path m_tmp;
    fs::path m_stderr;
    pid_t m_pid = -1;
};

// An X server of its own (Xvfb) on a display number it picks; ends with the object unless it
// was ended before.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        std::vector<std::string> environment;
        if (const char *path = std::getenv("PATH"))
            environment.push_back(std::string("PATH=") + path);
        m_pid = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"}, environment,
                      &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        // Xvfb writes its display number once it takes connections.
        char number[16] = {};
        for (std::size_t n = 0; m_pid > 0 && n + 1 < sizeof number;) {
            const ssize_t got = read(ready[0], number + n, sizeof number - 1 - n);
            if (got <= 0 || std::memchr(number + n, '\n', std::size_t(got)))
                break;
            n += std::size_t(got);
        }
        close(ready[0]);
        m_display = std::string(":") + std::to_string(std::atoi(number));
        if (number[0] < '0' || number[0] > '9')
            m_display.clear();
    }
    ~VirtualDisplay() { End(); }
    const std::string &Name() const { return m_display; }
    void End()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace

TEST(ProgramRun, EndsNormallyOnSigtermAndRemovesItsTemporaryFolder)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string reportBefore = CrashReport();
        ProgramRun run(FreshFolder("run"), {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(run.Started());
        EXPECT_TRUE(run.Running());
        run.Signal(signal);
        const int status = run.Ended();
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        EXPECT_FALSE(run.LeftTemporaryFolders()) << "the run's temporary folder is gone";
        EXPECT_EQ(CrashReport(), reportBefore) << "no crash";
    }
}

TEST(ProgramRun, AFileSizeSignalDoesNotEndIt)
{
    // A write past a file-size limit raises SIGXFSZ; the program takes the failed write instead.
    ProgramRun run(FreshFolder("filesize"), {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.Running());
    run.Signal(SIGXFSZ);
    QTest::qWait(300);
    EXPECT_FALSE(run.RunFolder().empty()) << "still running";
    run.Signal(SIGTERM);
    const int status = run.Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

TEST(ProgramRun, AStartRemovesTheFolderOfAKilledRun)
{
    const fs::path dir = FreshFolder("killed");
    fs::path left;
    {
        ProgramRun killed(dir, {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(killed.Started());
        ASSERT_TRUE(killed.Running());
        left = killed.RunFolder();
        killed.Signal(SIGKILL);
        killed.Ended();
    }
    ASSERT_TRUE(fs::is_directory(left)) << "a killed run cleans up nothing";

    ProgramRun next(dir, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(next.Started());
    EXPECT_TRUE(next.Running());
    EXPECT_FALSE(fs::exists(left)) << "removed by the next start";
    next.Signal(SIGTERM);
    const int status = next.Ended();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(next.LeftTemporaryFolders());
}

TEST(ProgramRun, EndsWithoutAFaultWhenItsDisplayGoesAway)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string reportBefore = CrashReport();
    ProgramRun run(FreshFolder("display-gone"), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name()});
    ASSERT_TRUE(run.Started());
    EXPECT_TRUE(run.Running());
    display.End();
    const int status = run.Ended();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(CrashReport(), reportBefore) << "no crash";
}

namespace {

// The export's file is written beside the chosen one under a hidden name; Qt's X11 plugin ends
// the program with exit() while the export runs, in `codec`.
void ExportWhileTheDisplayGoesAway(const std::string &codec)
{
    VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const std::string reportBefore = CrashReport();
    const fs::path dir = FreshFolder("display-gone-export-" + codec);
    const fs::path videos = dir / "videos";
    fs::create_directories(videos);
    ProgramRun run(dir,
                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Name(),
                    "QUILLO_PROBE_VIDEO=" + (videos / "shop.mp4").string(), "QUILLO_PROBE_CODEC=" + codec},
                   QUILLO_EXPORT_PROBE);
    ASSERT_TRUE(run.Started());
    const auto partWritten = [&videos] {
        for (const auto &entry : fs::directory_iterator(videos))
            if (entry.is_regular_file() && entry.file_size() > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(quillo::testing::WaitFor(partWritten, 60000)) << "the export runs";
    display.End();
    const int status = run.Ended();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(videos))
        left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left: " << ::testing::PrintToString(left);
    EXPECT_EQ(CrashReport(), reportBefore) << "no crash";
    EXPECT_EQ(run.Stderr().find("invalid type"), std::string::npos) << run.Stderr();
}

} // namespace

TEST(ProgramRun, LeavesNoPartOfAVideoWhenItsDisplayGoesAwayDuringAnExport)
{
    for (const char *codec : {"mpeg4", "h264"}) {
        SCOPED_TRACE(codec);
        ExportWhileTheDisplayGoesAway(codec);
    }
}
