#include "platform/imaging/ImageHeader.h"

#include "platform/imaging/Decoder.h"
#include "platform/imaging/FileRead.h"
#include "platform/imaging/Image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quillo::imaging {

namespace {

// The first read of a JPEG's header: its EXIF block (at most 64 KiB) and the tables behind it
// fit in most photos.
constexpr std::size_t kFirstHeaderRead = std::size_t{1} << 17;

bool Fail(std::string *error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

// The header of the JPEG file `path`; see detail::ReadJpegFileHeader.
bool ReadJpegHeader(const std::string &path, ImageHeader &out)
{
    std::uint64_t fileSize = 0;
    std::string ignored;
    const FileDescriptor fd = OpenRegularFile(path, fileSize, ignored);
    std::vector<std::uint8_t> prefix;
    return fd.IsOpen() && detail::ReadJpegFileHeader(fd.Get(), fileSize, prefix, out);
}

} // namespace

namespace detail {

bool ReadJpegFileHeader(int fd, std::uint64_t fileSize, std::vector<std::uint8_t> &prefix, ImageHeader &out)
{
    prefix.clear();
    if (fileSize > kMaxImageFileBytes)
        return false;
    // A file no longer than the first read is read whole.
    for (std::size_t want = std::min<std::uint64_t>(kFirstHeaderRead, fileSize); want > prefix.size();
         want = std::min<std::uint64_t>(2 * want, fileSize)) {
        const std::size_t have = prefix.size();
        prefix.resize(want);
        if (!ReadAt(fd, prefix.data() + have, want - have, have))
            return false;
        const char *decoder = SniffDecoder(prefix.data(), prefix.size());
        if (decoder == nullptr || std::strcmp(decoder, "JPEG") != 0)
            return false;
        if (ReadJpegHeaderFromPrefix(prefix.data(), prefix.size(), out))
            return true;
    }
    return false;
}

} // namespace detail

bool ReadImageHeader(const std::string &path, int format, ImageHeader &out, std::string *error)
{
    // A JPEG's header lies before its image data, which makes up nearly all of a photo's file;
    // only the bytes up to the header's end are read.
    if ((format == FormatUnknown || format == FormatJpeg) && ReadJpegHeader(path, out))
        return true;
    std::vector<std::uint8_t> bytes;
    std::string message;
    if (!ReadPictureFile(path, bytes, message))
        return Fail(error, message);
    if (bytes.empty())
        return Fail(error, path + " is empty");
    const auto ping = [&](const char *magick, std::string &failure) {
        return detail::ReadHeader(bytes.data(), bytes.size(), magick, out, failure) ? detail::DecodeResult::Decoded
                                                                                    : detail::DecodeResult::Declined;
    };
    if (detail::NamedThenByContents(format, message, ping))
        return true;
    return Fail(error, message);
}

bool ReadImageHeaderFromMemory(const std::uint8_t *data, std::size_t size, ImageHeader &out, std::string *error)
{
    if (data == nullptr || size == 0)
        return Fail(error, "no data");
    std::string message;
    if (detail::ReadHeader(data, size, nullptr, out, message))
        return true;
    return Fail(error, message);
}

} // namespace quillo::imaging
