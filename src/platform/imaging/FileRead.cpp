#include "platform/imaging/FileRead.h"

namespace quillo::imaging {

bool ReadPictureFile(const std::string &path, std::vector<std::uint8_t> &bytes, std::string &error)
{
    // The path is only ever a file name: it is never handed to the decoder, whose file name
    // syntax ("format:name", "name[frame]", "@list") would change what a path means.
    if (inputfile::ReadWholeFile(path, kMaxImageFileBytes, bytes, error))
        return true;
    if (error.find("too large") != std::string::npos)
        error += ": no picture within the limit of " + std::to_string(kMaxImagePixels) + " pixels needs a larger file";
    return false;
}

} // namespace quillo::imaging
