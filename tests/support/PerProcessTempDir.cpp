// Every test process gets a folder of its own, removed when the process ends. Its "tmp" becomes
// TMPDIR: the program keeps fixed file names in its temporary folder (font files, frame bitmaps),
// so test processes that ctest runs side by side would otherwise overwrite and delete each
// other's files. Its "scratch" holds the files the tests write themselves (ScratchFolder.h).

#include "support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PerProcessTempDir {
public:
    PerProcessTempDir()
    {
        const char *outer = std::getenv("TMPDIR");
        std::string pattern = (outer && *outer ? std::string(outer) : std::string("/tmp"));
        if (pattern.back() != '/')
            pattern += '/';
        pattern += "quillo-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return; // leave TMPDIR as it was; the tests still run, only without isolation
        m_path = pattern;
        std::error_code error;
        std::filesystem::create_directory(m_path / "tmp", error);
        if (!error)
            setenv("TMPDIR", (m_path / "tmp").c_str(), 1);
    }

    ~PerProcessTempDir()
    {
        if (m_path.empty() || getpid() != m_owner)
            return; // a forked child leaves its parent's folder alone
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    PerProcessTempDir(const PerProcessTempDir &) = delete;
    PerProcessTempDir &operator=(const PerProcessTempDir &) = delete;

    const std::filesystem::path &Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    pid_t m_owner = getpid();
};

const PerProcessTempDir &TheTempDir()
{
    static const PerProcessTempDir tempDir;
    return tempDir;
}

// Made before main(), so that TMPDIR is set before any test or library reads it.
[[maybe_unused]] const PerProcessTempDir &g_tempDir = TheTempDir();

} // namespace

namespace quillo::testing {

std::filesystem::path ScratchFolder(const std::string &name)
{
    const std::filesystem::path &root = TheTempDir().Path();
    if (root.empty())
        throw std::runtime_error("this test process has no temporary folder of its own");
    std::filesystem::path dir = root / "scratch" / name;
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace quillo::testing
