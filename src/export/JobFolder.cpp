/*
 * Makes and removes the temporary files of one export job. JobFolder creates a uniquely named
 * folder under the run's temporary folder with mkdtemp, and deletes it with all its contents when
 * destroyed. FrameBitmap owns one bitmap path and removes that file when it is destroyed, replaced
 * or told to.
 */
#include "export/JobFolder.h"

#include "platform/tempdir/RunTempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quillo::exporter {

void RemoveRegularFile(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::path p(path);
    // symlink_status does not follow a symbolic link, so only a real regular file is removed.
    // Errors are ignored.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ignored)))
        std::filesystem::remove(p, ignored);
}

JobFolder::JobFolder()
{
    std::string pattern;
    try {
        // A system_error from RunTempFolder leaves m_path empty, with its code kept as the errno.
        pattern = RunTempFolder() + "export-XXXXXX";
    } catch (const std::system_error &e) {
        m_errno = e.code().value();
        return;
    }
    // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) {
        m_errno = errno;
        return;
    }
    m_path = pattern + '/';
}

JobFolder::~JobFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

FrameBitmap &FrameBitmap::operator=(FrameBitmap &&other) noexcept
{
    if (this != &other) {
        Remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void FrameBitmap::Remove()
{
    if (!m_path.empty())
        RemoveRegularFile(m_path);
    m_path.clear();
}

} // namespace quillo::exporter
