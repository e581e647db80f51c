/*
 * Implements the export worker's frame renderer on top of a Player and a CairoRenderer. The
 * setters only store the path and the image size. BeginConversion reads the movie, creates the
 * player and a surface of that size, and starts decoding bitmaps ahead. After that, SetFrameIndex
 * and RenderFrame seek the player's export timeline and draw into the surface, and SaveImageToFile
 * writes the last drawn image as a BMP. Each call that can fail first sets m_problem to Other and
 * replaces it with the exact reason, or None on success.
 */
#include "platform/swfplayer/FrameRenderer.h"

#include "platform/swfplayer/BmpWriter.h"
#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/Player.h"
#include "platform/swfplayer/SwfReader.h"

#include <cerrno>
#include <string>

namespace quillo::swfplayer {
namespace {

// Upper bound on each side of the image in pixels; BeginConversion refuses larger or non-positive
// sizes.
constexpr long kMaxImageSide = 8192;

class FrameRenderer final : public IFrameRenderer {
public:
    void SetSwfFile(const char *path) override { m_path = path ? path : ""; }
    void SetImageWidth(long width) override { m_width = width; }
    void SetImageHeight(long height) override { m_height = height; }
    void SetRenderOption(long option) override { m_option = option; }

    bool BeginConversion() override
    {
        // Discards any earlier conversion first, so a failed start never leaves the previous movie
        // loaded.
        EndConversion();
        // The default reason covers a bad image size and any exception; the reasons found below
        // overwrite it.
        m_problem = FrameRendererProblem::Other;
        if (m_width <= 0 || m_height <= 0 || m_width > kMaxImageSide || m_height > kMaxImageSide)
            return false;
        try {
            auto movie = ReadSwfFile(m_path);
            if (!movie) {
                m_problem = FrameRendererProblem::MovieUnreadable;
                return false;
            }
            if (movie->truncated) {
                m_problem = FrameRendererProblem::MovieIncomplete;
                return false;
            }
            m_player = std::make_unique<Player>(movie);
            m_renderer = std::make_unique<CairoRenderer>(int(m_width), int(m_height));
            if (!m_renderer->Ok()) {
                // A surface that cannot be created also drops the player, so GetFrameCount then
                // reports 0.
                EndConversion();
                return false;
            }
            m_player->PrefetchBitmaps(int(m_width), int(m_height));
            // The declared count limits the frames only when it is smaller and non-zero: 120
            // stored frames declared as 100 give 100; declared 0 or 150 give 120.
            m_frameCount = long(movie->timeline.frames.size());
            if (movie->timeline.frameCount > 0 && movie->timeline.frameCount < m_frameCount)
                m_frameCount = movie->timeline.frameCount;
            m_index = 0;
            m_rendered = false;
            m_problem = FrameRendererProblem::None;
            return true;
        } catch (...) {
            EndConversion();
            return false;
        }
    }

    long GetFrameCount() override { return m_player ? m_frameCount : 0; }
    void SetFrameIndex(long index) override { m_index = index; }

    bool RenderFrame() override
    {
        // Cleared first, so after a failed render SaveImageToFile refuses instead of writing the
        // previous frame.
        m_rendered = false;
        m_problem = FrameRendererProblem::Other;
        // The index is 0-based; before BeginConversion m_player is null and every index fails.
        if (!m_player || m_index < 0 || m_index >= m_frameCount)
            return false;
        try {
            // A seek to an earlier frame replays the movie from its start inside the player, so
            // rendering in rising order costs least.
            m_player->SeekExportFrame(int(m_index));
            m_player->Render(*m_renderer);
            m_rendered = true;
            m_problem = FrameRendererProblem::None;
            return true;
        } catch (...) {
            return false;
        }
    }

    // Frame bitmaps are temporary files: each one is a new file, never one found at the path.
    bool SaveImageToFile(const char *path) override
    {
        m_problem = FrameRendererProblem::Other;
        m_errno = 0;
        if (!m_rendered || !m_renderer || !path)
            return false;
        // The BMP is built in m_bmpBuffer, which keeps its allocation from one frame to the next.
        if (!WriteBmp24(m_renderer->Surface(), path, &m_bmpBuffer, FileCreation::NewOnly)) {
            // Read at once, before anything else can change errno.
            m_errno = errno;
            m_problem = FrameRendererProblem::FileNotWritten;
            return false;
        }
        m_problem = FrameRendererProblem::None;
        return true;
    }

    FrameRendererProblem LastProblem() const override { return m_problem; }
    int LastErrno() const override { return m_errno; }

    bool EndConversion() override
    {
        // Reports whether a conversion was open; m_problem is left as it was.
        bool was = m_player != nullptr;
        m_player.reset();
        m_renderer.reset();
        m_frameCount = 0;
        m_rendered = false;
        return was;
    }

private:
    std::string m_path;
    long m_width = 0, m_height = 0, m_option = 0;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CairoRenderer> m_renderer;
    long m_frameCount = 0, m_index = 0;
    bool m_rendered = false;
    FrameRendererProblem m_problem = FrameRendererProblem::None;
    int m_errno = 0;
    std::vector<uint8_t> m_bmpBuffer; // one BMP file, reused frame after frame
};

} // namespace

std::unique_ptr<IFrameRenderer> CreateFrameRenderer()
{
    return std::make_unique<FrameRenderer>();
}

} // namespace quillo::swfplayer
