/*
 * Wraps one Player for the preview. Load and LoadData read an SWF and build a fresh player,
 * dropping the old one first. Render draws through a CairoRenderer that is kept while the
 * requested size stays the same and copies the pixels into the caller's buffer. MouseMove maps
 * positions from that image back to stage pixels by inverting the same stage-to-device mapping the
 * player draws with.
 */
#include "platform/swfplayer/MoviePlayback.h"

#include "platform/swfplayer/SwfReader.h"

#include <cstring>
#include <exception>

namespace quillo::swfplayer {

MoviePlayback::MoviePlayback(PlayerHost host) : m_host(std::move(host))
{}
MoviePlayback::~MoviePlayback() = default;

bool MoviePlayback::Load(const std::string &path, std::string *error)
{
    // Unloading first means a failed load leaves nothing loaded and any playing host sounds
    // stopped.
    Unload();
    try {
        auto movie = ReadSwfFile(path, error);
        if (!movie)
            return false;
        m_player = std::make_unique<Player>(movie, m_host);
        return true;
    } catch (const std::exception &e) { // out of memory on a huge file
        if (error)
            *error = e.what();
        return false;
    }
}

bool MoviePlayback::LoadData(const uint8_t *data, size_t size, std::string *error)
{
    Unload();
    try {
        auto movie = ReadSwf(data, size, error);
        if (!movie)
            return false;
        m_player = std::make_unique<Player>(movie, m_host);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        return false;
    }
}

void MoviePlayback::Unload()
{
    m_player.reset();
    // Called even when no movie was loaded, so the host's sounds always end here.
    if (m_host.stopAllSounds)
        m_host.stopAllSounds();
}

double MoviePlayback::FrameRate() const
{
    double rate = m_player ? m_player->GetMovie().frameRate : 0;
    // A missing player and a zero or negative rate both give 12.
    return rate > 0 ? rate : 12;
}

int MoviePlayback::StageWidth() const
{
    // Twips converted to pixels and truncated toward zero.
    return m_player ? int(Twips::ToPixels(m_player->GetMovie().width)) : 0;
}
int MoviePlayback::StageHeight() const
{
    return m_player ? int(Twips::ToPixels(m_player->GetMovie().height)) : 0;
}
int MoviePlayback::FrameCount() const
{
    return m_player ? int(m_player->GetMovie().timeline.TotalFrames()) : 0;
}
int MoviePlayback::CurrentFrame() const
{
    return m_player ? m_player->Root().currentFrame : 0;
}

void MoviePlayback::AdvanceFrame()
{
    if (m_player)
        m_player->AdvanceFrame();
}

bool MoviePlayback::Render(uint8_t *pixels, int width, int height, int stride)
{
    // The stride must hold `width` four-byte pixels per row.
    if (!m_player || !pixels || width <= 0 || height <= 0 || stride < width * 4)
        return false;
    // The renderer is kept across calls at the same size; a new size replaces it.
    if (!m_renderer || m_renderer->Width() != width || m_renderer->Height() != height) {
        m_renderer = std::make_unique<CairoRenderer>(width, height);
        if (!m_renderer->Ok()) {
            m_renderer.reset();
            return false;
        }
    }
    m_player->Render(*m_renderer);
    cairo_surface_t *s = m_renderer->Surface();
    // Cairo must finish pending drawing before its raw data is read.
    cairo_surface_flush(s);
    const uint8_t *src = cairo_image_surface_get_data(s);
    int srcStride = cairo_image_surface_get_stride(s);
    // Copied row by row because the two strides may differ; only width × 4 bytes per row are
    // written, so any padding in the caller's rows is untouched.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * stride, src + size_t(y) * srcStride, size_t(width) * 4);
    return true;
}

void MoviePlayback::MouseMove(double x, double y)
{
    if (!m_player)
        return;
    // Uses the size of the last rendered image so that positions match what was shown; before any
    // Render the stage size stands in.
    int w = m_renderer ? m_renderer->Width() : StageWidth(), h = m_renderer ? m_renderer->Height() : StageHeight();
    // The inverse of the drawing matrix turns image pixels into stage twips, which
    // Player::MouseMove expects in pixels again.
    Point stage = m_player->StageToDevice(w, h).Inverted().Apply({x, y});
    m_player->MouseMove(Twips::ToPixels(stage.x), Twips::ToPixels(stage.y));
}

void MoviePlayback::PrefetchBitmaps(int width, int height)
{
    if (m_player && width > 0 && height > 0)
        m_player->PrefetchBitmaps(width, height);
}

void MoviePlayback::MouseDown()
{
    if (m_player)
        m_player->MouseDown();
}

void MoviePlayback::MouseUp()
{
    if (m_player)
        m_player->MouseUp();
}

bool IsPlayerUsable()
{
    // A tiny surface is enough to tell whether Cairo can create and use an image surface.
    CairoRenderer probe(2, 2);
    return probe.Ok();
}

} // namespace quillo::swfplayer
