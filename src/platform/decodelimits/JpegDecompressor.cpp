#include "platform/decodelimits/JpegDecompressor.h"

namespace quillo::decodelimits {

JpegDecompressor::JpegDecompressor()
{
    m_info.err = m_error.Manager();
    const auto created = m_error.Run([this] {
        jpeg_create_decompress(&m_info);
        return true;
    });
    m_created = created.has_value();
}

JpegDecompressor::~JpegDecompressor()
{
    // Also after a failed jpeg_create_decompress: libjpeg frees what there is.
    jpeg_destroy_decompress(&m_info);
}

} // namespace quillo::decodelimits
