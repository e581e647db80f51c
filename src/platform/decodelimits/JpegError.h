#pragma once
// libjpeg's errors, handled one way for every compression and decompression in the program:
// warnings (such as data that ends early, which leaves a usable picture) are not reported, and an
// error keeps libjpeg's message and leaves the library by a jump back to where the caller's
// libjpeg calls began (JpegErrorManager::Run). libjpeg is C built without exceptions: none may
// pass through its frames, so its error exit jumps.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <type_traits>

#include <jpeglib.h> // needs size_t and FILE first

namespace quillo::decodelimits {

class JpegErrorManager {
public:
    JpegErrorManager();
    JpegErrorManager(const JpegErrorManager &) = delete;
    JpegErrorManager &operator=(const JpegErrorManager &) = delete;

    // The `err` of a compressor or decompressor, set before jpeg_create_compress or
    // jpeg_create_decompress (which may fail, and so belong inside Run).
    jpeg_error_mgr *Manager() { return &m_manager; }
    const jpeg_error_mgr &Manager() const { return m_manager; }
    // libjpeg's message for the error that stopped it last; empty before any.
    const char *Message() const { return m_message; }

    // Runs `body`, whose libjpeg calls report through this manager, and returns what it returns;
    // nothing when libjpeg stopped with an error. The error jumps from inside libjpeg back to
    // here, past `body` and all it called, and runs no destructors on the way: while `body`
    // calls libjpeg it may hold no object that has one (keep such objects outside it), and it may
    // not start another Run of this manager.
    template <class Body>
    std::optional<std::invoke_result_t<Body &>> Run(Body &&body)
    {
        if (setjmp(m_jump) != 0)
            return std::nullopt;
        return body();
    }

private:
    [[noreturn]] static void OnError(j_common_ptr cinfo);

    jpeg_error_mgr m_manager{}; // first: libjpeg's pointer to it points to the whole manager
    std::jmp_buf m_jump{};
    char m_message[JMSG_LENGTH_MAX]{};
};

} // namespace quillo::decodelimits
