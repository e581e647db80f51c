#include "platform/imaging/FileRead.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <new>

#include <mutex>

namespace quillo::imaging {

namespace {

// Photo files are megabytes each, read on one thread and often released on another (the
// builder's read-ahead and reductions, the thumbnails' workers). glibc raises its mmap threshold
// to the largest block freed so far, after which such blocks come from per-thread arenas and
// stay with the process once freed: a build of 200 photos kept hundreds of megabytes it no
// longer used. A fixed threshold keeps blocks of this size in mappings of their own, returned to
// the system when they are freed; smaller blocks (video frames among them) are not affected.
constexpr int kOwnMappingBytes = 2 << 20;
// A fixed mmap threshold also stops glibc from raising the trim threshold with it (to twice the
// mmap threshold), which leaves that at 128 KB: every free at the top of a heap then hands the
// memory back, and the next block of that size must be faulted in and cleared again. The export
// draws each frame through such blocks (a group surface is above a megabyte), and ran nearly
// three times slower whenever a photo file had been read before any larger block was freed. The
// heaps keep what glibc's own rule would let them keep.
constexpr int kKeptAtHeapTopBytes = 2 * kOwnMappingBytes;

void KeepLargeBlocksInOwnMappings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
        ::mallopt(M_TRIM_THRESHOLD, kKeptAtHeapTopBytes);
    });
}

// Fresh memory is handed over a page at a time as it is first touched, and each such fault costs
// about as much as reading the page from the file cache: a photo's buffer (a mapping of its own,
// see above) gets all its pages in one call before it is filled, which takes a third of the time.
// A kernel without that call leaves them to come on first touch, as ever.
void PrefaultForWriting(std::uint8_t *data, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end > first)
        (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

// Makes room in `bytes` for the file `path` as large as it is now, pages ready. Only a hint: the
// read itself checks what the file is and how large, and sizes the buffer to what it finds.
void PrepareBuffer(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<std::uint64_t>(status.st_size) > kMaxImageFileBytes)
        return;
    const auto size = static_cast<std::size_t>(status.st_size);
    try {
        bytes.clear();
        bytes.reserve(size);
    } catch (const std::bad_alloc &) {
        return; // the read says so
    }
    PrefaultForWriting(bytes.data(), size);
}

} // namespace

bool ReadPictureFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    KeepLargeBlocksInOwnMappings();
    // The path is only ever a file name: it is never handed to the decoder, whose file name
    // syntax ("format:name", "name[frame]", "@list") would change what a path means.
    PrepareBuffer(path, bytes);
    if (inputfile::ReadWholeFile(path, kMaxImageFileBytes, bytes, error))
        return true;
    if (error.find("too large") != std::string::npos)
        error += ": no picture within the limit of " + std::to_string(kMaxImagePixels) + " pixels needs a larger file";
    return false;
}

} // namespace quillo::imaging
