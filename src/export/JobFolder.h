#pragma once
// The files of one export job in the temporary folder.

#include <string>
#include <utility>

namespace quillo::exporter {

// Removes a file the job wrote; never anything but a regular file.
void RemoveRegularFile(const std::string &path);

// The frame bitmaps of one job, in a folder of its own inside the run's temporary folder: two
// jobs at once (two workers in one process) never meet in each other's "Mq0.bmp", and the
// folder goes with everything in it when the job ends.
class JobFolder {
public:
    JobFolder();
    ~JobFolder();
    JobFolder(const JobFolder &) = delete;
    JobFolder &operator=(const JobFolder &) = delete;

    // Ends in '/'; empty when the folder could not be made (Errno says why).
    const std::string &Path() const { return m_path; }
    int Errno() const { return m_errno; }

private:
    std::string m_path;
    int m_errno = 0;
};

// A frame bitmap in the job's folder, deleted with its owner: also the bitmaps of frames that a
// failed job drops on their way.
class FrameBitmap {
public:
    FrameBitmap() = default;
    explicit FrameBitmap(std::string path) : m_path(std::move(path)) {}
    FrameBitmap(FrameBitmap &&other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    FrameBitmap &operator=(FrameBitmap &&other) noexcept;
    ~FrameBitmap() { Remove(); }
    const std::string &Path() const { return m_path; }
    void Remove();

private:
    std::string m_path;
};

} // namespace quillo::exporter
