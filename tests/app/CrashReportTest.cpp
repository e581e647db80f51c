// The crash report: a program that faults on purpose (each signal) appends a report with the
// expected lines and still ends with its signal.
#include "WindowTestSupport.h"

#include "app/Resource.h"

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

extern char **environ;
namespace fs = std::filesystem;
using quillo::testing::FreshFolder;

namespace {

// Runs the probe (copied into `folder`, so that its report lands there) and returns the signal
// that ended it, or 0.
int RunProbe(const fs::path &probe, const std::string &fault, const std::string &stateHome = {})
{
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0)
            environment.emplace_back(*e);
    if (!stateHome.empty())
        environment.push_back("XDG_STATE_HOME=" + stateHome);
    std::vector<char *> envp;
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = probe.string();
    std::string argument = fault;
    char *argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::vector<std::string> Lines(const fs::path &file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

fs::path CopyOfProbe(const fs::path &folder)
{
    const fs::path copy = folder / "crash_probe";
    fs::copy_file(QUILLO_CRASH_PROBE, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// The register lines of each processor the report knows: the first line, and the last lines from
// the one that starts with `anchor` on.
struct MachineRegisters {
    const char *machine; // as uname names it
    const char *first;
    const char *anchor;
    std::array<const char *, 4> lastLines;
};
const MachineRegisters kMachineRegisters[] = {
    {"x86_64",
     "RAX:[0-9A-F]{16}",
     "CS:RIP:",
     {"CS:RIP:[0-9A-F]{4}:[0-9A-F]{16}", "SS:RSP:[0-9A-F]{4}:[0-9A-F]{16}  RBP:[0-9A-F]{16}",
      "FS:[0-9A-F]{4}  GS:[0-9A-F]{4}", "Flags:[0-9A-F]{8}"}},
    {"aarch64",
     "X0:[0-9A-F]{16}",
     "LR:",
     {"LR:[0-9A-F]{16}", "SP:[0-9A-F]{16}", "PC:[0-9A-F]{16}", "PSTATE:[0-9A-F]{8}"}},
};

// Checks the registers of the processor the report was written on, from line `at`; returns the
// line after them.
std::size_t CheckRegisters(const std::vector<std::string> &lines, std::size_t at)
{
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };
    utsname system{};
    uname(&system);
    for (const MachineRegisters &m : kMachineRegisters) {
        if (m.machine != std::string(system.machine))
            continue;
        EXPECT_TRUE(std::regex_match(line(at), std::regex(m.first))) << line(at);
        while (at < lines.size() && !line(at).empty() && line(at).rfind(m.anchor, 0) != 0)
            ++at;
        for (const char *pattern : m.lastLines) {
            EXPECT_TRUE(std::regex_match(line(at), std::regex(pattern))) << line(at);
            ++at;
        }
        return at;
    }
    while (at < lines.size() && !line(at).empty()) // registers of a processor this test does not know
        ++at;
    return at;
}

// Checks one report starting at `at`; returns the line after it.
struct Expected {
    int signal;
    std::string name;        // the code line's text after the number
    std::string faultModule; // part of the fault address line
    bool namesProbeFunction; // the faulting function of the probe is on the stack
    bool reachesMain;        // the walk gets as far as main
};

std::size_t CheckReport(const std::vector<std::string> &lines, std::size_t at, const Expected &e)
{
    auto line = [&](std::size_t i) { return at + i < lines.size() ? lines[at + i] : std::string(); };
    EXPECT_EQ(line(0), "");
    EXPECT_EQ(line(1), "//" + std::string(53, '='));
    EXPECT_TRUE(std::regex_match(line(2), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << line(2);
    EXPECT_EQ(line(3), AFX_IDS_APP_TITLE);
    utsname system{};
    uname(&system);
    EXPECT_EQ(line(4), std::string(system.sysname) + " " + system.release + " " + system.version + " " +
                           system.machine);
    EXPECT_EQ(line(5), "");
    char code[64];
    std::snprintf(code, sizeof code, "Exception code: %08X %s", e.signal, e.name.c_str());
    EXPECT_EQ(line(6).rfind(code, 0), 0u) << line(6);
    EXPECT_TRUE(std::regex_match(line(7), std::regex("Fault address:  [0-9A-F]{16} [0-9A-F]{16} .*")))
        << line(7);
    EXPECT_NE(line(7).find(e.faultModule), std::string::npos) << line(7);

    std::size_t i = 8;
    if (line(i).rfind("Access address: ", 0) == 0)
        ++i;
    EXPECT_EQ(line(i), "");
    EXPECT_EQ(line(i + 1), "Registers:");
    i = CheckRegisters(lines, at + i + 2) - at;
    EXPECT_EQ(line(i), "");
    EXPECT_EQ(line(i + 1), "Call stack:");
    EXPECT_EQ(line(i + 2), "Address           Frame             Function");
    i += 3;
    bool probeFunction = false, mainFunction = false;
    const std::regex frame("[0-9A-F]{16}  [0-9A-F]{16}  .*\\+[0-9A-F]+");
    for (; at + i < lines.size() && !line(i).empty(); ++i) {
        EXPECT_TRUE(std::regex_match(line(i), frame)) << line(i);
        probeFunction |= line(i).find("  QuilloProbeFault") != std::string::npos;
        mainFunction |= line(i).find("  main+") != std::string::npos;
    }
    EXPECT_TRUE(probeFunction || !e.namesProbeFunction) << "the faulting function is named";
    EXPECT_TRUE(mainFunction || !e.reachesMain) << "the walk reaches main";
    return at + i + 1;
}

} // namespace

// Under AddressSanitizer and UndefinedBehaviorSanitizer the sanitizers' own handlers take the
// probe's deliberate faults before the program's handler sees them.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers handle fatal signals in this build"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

TEST(CrashReport, EachFatalSignalAppendsAReportAndEndsTheProcessWithIt)
{
    SKIP_UNDER_SANITIZERS();
    const struct {
        const char *fault;
        int signal;
        const char *name;
        bool inProbeCode; // else in the C library (abort)
        bool reachesMain;
    } cases[] = {
        {"segv", SIGSEGV, "SIGSEGV (address not mapped)", true, true},
        {"bus", SIGBUS, "SIGBUS", true, true},
        {"fpe", SIGFPE, "SIGFPE (integer divide by zero)", true, true},
        {"ill", SIGILL, "SIGILL", true, true},
        {"abrt", SIGABRT, "SIGABRT", false, true},
        // deep recursion: reported from the alternate stack; the walk stops after 64 frames
        {"overflow", SIGSEGV, "SIGSEGV", false, false},
        {"thread-overflow", SIGSEGV, "SIGSEGV", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path dir = FreshFolder(std::string("crash-") + c.fault);
        const fs::path probe = CopyOfProbe(dir);
        // Two faults, two reports in one file.
        ASSERT_EQ(RunProbe(probe, c.fault), c.signal);
        ASSERT_EQ(RunProbe(probe, c.fault), c.signal);
        const std::vector<std::string> lines = Lines(dir / "crash_probe.RPT");
        ASSERT_GT(lines.size(), 20u);
        const Expected expected{c.signal, c.name, c.signal == SIGABRT ? "libc" : probe.string(),
                                c.inProbeCode, c.reachesMain};
        CheckReport(lines, CheckReport(lines, 0, expected), expected);
    }
}

TEST(CrashReport, GoesToTheStateFolderWhenTheFileNextToTheProgramCannotBeWritten)
{
    SKIP_UNDER_SANITIZERS();
    const fs::path dir = FreshFolder("crash-fallback");
    const fs::path probe = CopyOfProbe(dir);
    fs::create_directory(dir / "crash_probe.RPT"); // a folder in the way: no file can be opened there
    const fs::path state = dir / "state";
    ASSERT_EQ(RunProbe(probe, "segv", state.string()), SIGSEGV);
    const std::vector<std::string> lines = Lines(state / "quillo" / "crash_probe.RPT");
    ASSERT_GT(lines.size(), 20u);
    CheckReport(lines, 0, {SIGSEGV, "SIGSEGV", probe.string(), true, true});
}
