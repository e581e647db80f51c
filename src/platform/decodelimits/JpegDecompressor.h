#pragma once
// A libjpeg decompression as every JPEG decode in the program runs it: the decompressor, owned
// here, reports its errors through the program's error manager (JpegError.h) and runs within the
// decode limits (JpegLimits.h).

#include "platform/decodelimits/JpegError.h"
#include "platform/decodelimits/JpegLimits.h"

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillo::decodelimits {

class JpegDecompressor {
public:
    JpegDecompressor();
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor &) = delete;
    JpegDecompressor &operator=(const JpegDecompressor &) = delete;

    jpeg_decompress_struct &Info() { return m_info; }
    const jpeg_decompress_struct &Info() const { return m_info; }

    // JpegErrorManager::Run, for the libjpeg calls on Info() (the source is set inside too). Nothing,
    // with the message, and without running `body`, when libjpeg could not set the decompressor up.
    template <class Body>
    std::optional<std::invoke_result_t<Body &>> Run(Body &&body)
    {
        if (!m_created)
            return std::nullopt;
        return m_error.Run(std::forward<Body>(body));
    }
    // libjpeg's message for the error that stopped it last.
    const char *Message() const { return m_error.Message(); }
    // True when that error was the decode limits refusing the picture (IsLimitRefusal).
    bool Refused() const { return IsLimitRefusal(m_error.Manager()); }

    // The decode limits for this decompression (JpegDecodeLimits::Apply), inside Run; they hold
    // until the decompressor goes.
    void ApplyLimits(std::uint64_t heldBytes, std::uint64_t unreadBytes = 0)
    {
        m_limits.Apply(m_info, heldBytes, unreadBytes);
    }

private:
    JpegErrorManager m_error;
    JpegDecodeLimits m_limits;
    jpeg_decompress_struct m_info{};
    bool m_created = false;
};

} // namespace quillo::decodelimits
