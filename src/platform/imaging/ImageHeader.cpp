#include "platform/imaging/ImageHeader.h"

#include "platform/imaging/Decoder.h"
#include "platform/imaging/FileRead.h"
#include "platform/imaging/Image.h"

#include <algorithm>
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

// The leading bytes of the JPEG file `path` that JpegHeaderLength asks for, read in growing
// steps; false when the file is no JPEG, its header is damaged or it cannot be read.
bool ReadJpegHeaderBytes(const std::string &path, std::vector<std::uint8_t> &bytes)
{
    std::uint64_t fileSize = 0;
    std::string ignored;
    const FileDescriptor fd = OpenRegularFile(path, fileSize, ignored);
    if (!fd.IsOpen() || fileSize > kMaxImageFileBytes)
        return false;
    std::size_t have = 0;
    std::size_t want = std::min<std::uint64_t>(kFirstHeaderRead, fileSize);
    while (want > have) {
        bytes.resize(want);
        if (!ReadAt(fd.Get(), bytes.data() + have, want - have, have))
            return false;
        have = want;
        if (const std::size_t length = JpegHeaderLength(bytes.data(), have)) {
            bytes.resize(length);
            return true;
        }
        want = std::min<std::uint64_t>(2 * have, fileSize);
    }
    return false;
}

} // namespace

std::size_t JpegHeaderLength(const std::uint8_t *data, std::size_t size)
{
    if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 0;
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF)
            return 0; // not a marker: a damaged header
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            pos += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9)
            return 0;
        const std::size_t length = (static_cast<std::size_t>(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2)
            return 0;
        pos += 2 + length;
        if (marker == 0xDA) // the first scan header: its data follows
            return pos <= size ? pos : 0;
    }
    return 0;
}

bool ReadImageHeader(const std::string &path, int format, ImageHeader &out, std::string *error)
{
    std::string message;
    // A JPEG's header ends with its first scan header, before the image data that makes up
    // nearly all of a photo's file; only those bytes are read. Whatever that does not settle
    // (a damaged header) is read from the whole file as for any other picture.
    if (format == FormatUnknown || format == FormatJpeg) {
        std::vector<std::uint8_t> head;
        if (ReadJpegHeaderBytes(path, head) && detail::ReadHeader(head.data(), head.size(), "JPEG", out, message))
            return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(path, bytes, message))
        return Fail(error, message);
    if (bytes.empty())
        return Fail(error, path + " is empty");
    const auto ping = [&](const char *magick, std::string &failure) {
        return detail::ReadHeader(bytes.data(), bytes.size(), magick, out, failure);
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
