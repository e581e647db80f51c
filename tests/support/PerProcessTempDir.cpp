// Every test process gets a temporary folder of its own and points TMPDIR at it. The program
// keeps fixed file names in its temporary folder (font files, frame bitmaps), so test processes
// that ctest runs side by side would otherwise overwrite and delete each other's files.

#include <cstdlib>
#include <filesystem>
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
        setenv("TMPDIR", m_path.c_str(), 1);
    }

    ~PerProcessTempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    PerProcessTempDir(const PerProcessTempDir &) = delete;
    PerProcessTempDir &operator=(const PerProcessTempDir &) = delete;

private:
    std::string m_path;
};

const PerProcessTempDir g_tempDir;

} // namespace
