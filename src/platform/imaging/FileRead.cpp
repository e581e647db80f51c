#include "platform/imaging/FileRead.h"

#include <malloc.h>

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

} // namespace

bool ReadPictureFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    KeepLargeBlocksInOwnMappings();
    // The path is only ever a file name: it is never handed to the decoder, whose file name
    // syntax ("format:name", "name[frame]", "@list") would change what a path means.
    if (inputfile::ReadWholeFile(path, kMaxImageFileBytes, bytes, error))
        return true;
    if (error.find("too large") != std::string::npos)
        error += ": no picture within the limit of " + std::to_string(kMaxImagePixels) + " pixels needs a larger file";
    return false;
}

} // namespace quillo::imaging
