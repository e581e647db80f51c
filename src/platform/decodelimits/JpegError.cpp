/*
 * Installs the error handlers: emit_message is silenced, so warnings and trace messages are
 * dropped, and error_exit formats the message into the manager and longjmps back to the setjmp in
 * Run.
 */
#include "platform/decodelimits/JpegError.h"

#include <cstddef>

namespace quillo::decodelimits {

namespace {

void IgnoreMessage(j_common_ptr, int)
{}

} // namespace

JpegErrorManager::JpegErrorManager()
{
    jpeg_std_error(&m_manager);
    m_manager.error_exit = OnError;
    m_manager.emit_message = IgnoreMessage;
}

void JpegErrorManager::OnError(j_common_ptr cinfo)
{
    // The cast from libjpeg's err pointer back to the manager needs m_manager at offset zero of a
    // standard-layout class.
    static_assert(std::is_standard_layout_v<JpegErrorManager> && offsetof(JpegErrorManager, m_manager) == 0);
    auto *self = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, self->m_message);
    std::longjmp(self->m_jump, 1);
}

} // namespace quillo::decodelimits
