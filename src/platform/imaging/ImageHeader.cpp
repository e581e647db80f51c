#include "platform/imaging/ImageHeader.h"

#include "platform/imaging/Decoder.h"
#include "platform/imaging/FileRead.h"

#include <vector>

namespace quillo::imaging {

namespace {

bool Fail(std::string *error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return false;
}

} // namespace

bool ReadImageHeader(const std::string &path, int format, ImageHeader &out, std::string *error)
{
    std::vector<std::uint8_t> bytes;
    std::string message;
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
