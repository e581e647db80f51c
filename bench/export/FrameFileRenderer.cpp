/*
 * Serves frames rendered earlier. BeginConversion derives the frame count from the file's size and
 * the image size set before it, RenderFrame reads the frame at the set index into m_picture, and
 * SaveImageToFile writes that buffer as a BMP.
 */
#include "FrameFileRenderer.h"

#include "export/StandInRenderer.h"

#include <filesystem>

namespace quillo::bench {

using quillo::swfplayer::FrameRendererProblem;

bool FrameFileRenderer::BeginConversion()
{
    // Reset first, so a failed begin reports zero frames.
    m_frameCount = 0;
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(m_path, error);
    m_frames = std::ifstream(m_path, std::ios::binary);
    // Example: 640×480 frames take 921600 bytes each, so a file of 1843200 bytes gives 2 frames
    // and one of 1843201 is refused. A zero FrameBytes (width or height unset) is caught before
    // the modulo.
    if (error || !m_frames || FrameBytes() == 0 || bytes % FrameBytes() != 0) {
        m_problem = FrameRendererProblem::MovieUnreadable;
        return false;
    }
    m_frameCount = long(bytes / FrameBytes());
    m_picture.resize(FrameBytes());
    return true;
}

bool FrameFileRenderer::RenderFrame()
{
    // An out-of-range index, a failed seek to index × FrameBytes or a short read each report
    // MovieIncomplete.
    if (m_index < 0 || m_index >= m_frameCount ||
        !m_frames.seekg(std::streamoff(m_index) * std::streamoff(FrameBytes())) ||
        !m_frames.read(reinterpret_cast<char *>(m_picture.data()), std::streamsize(m_picture.size()))) {
        m_problem = FrameRendererProblem::MovieIncomplete;
        return false;
    }
    return true;
}

bool FrameFileRenderer::SaveImageToFile(const char *path)
{
    if (quillo::testing::WriteBmp24(path, m_picture, int(m_width), int(m_height)))
        return true;
    m_problem = FrameRendererProblem::FileNotWritten;
    return false;
}

bool FrameFileRenderer::EndConversion()
{
    m_frames.close();
    return true;
}

} // namespace quillo::bench
