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

void KeepLargeBlocksInOwnMappings()
{
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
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
