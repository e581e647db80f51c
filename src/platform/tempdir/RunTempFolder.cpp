#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quillo {
namespace {

std::mutex g_mutex;
std::string g_folder; // empty until made

void RemoveAtExit()
{
    RemoveRunTempFolder();
}

std::string MakeFolder()
{
    const char *outer = std::getenv("TMPDIR");
    std::string pattern = outer && *outer ? outer : "/tmp";
    if (pattern.back() != '/')
        pattern += '/';
    pattern += "quillo-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) // mkdtemp makes it 0700
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder in " + pattern);
    return pattern + '/';
}

} // namespace

std::string RunTempFolder()
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RemoveAtExit); });
    std::lock_guard lock(g_mutex);
    if (g_folder.empty())
        g_folder = MakeFolder();
    return g_folder;
}

void RemoveRunTempFolder()
{
    std::lock_guard lock(g_mutex);
    if (g_folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    g_folder.clear();
}

int CreateFileExclusive(const std::string &path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int CreateFileForWriting(const std::string &path, FileCreation how)
{
    if (how == FileCreation::NewOnly)
        return CreateFileExclusive(path);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

} // namespace quillo
