#pragma once
// The playback API the preview uses: load a movie, advance it one frame at a time at its frame
// rate with every script running, draw it into the caller's pixel buffer, and pass mouse moves,
// presses and releases to its buttons. getURL, FSCommand and sounds reach the host's callbacks.
// No toolkit types: the preview widget owns the timer and the buffer.

#include "platform/swfplayer/Player.h"

#include <memory>
#include <string>

namespace quillo::swfplayer {

class MoviePlayback {
public:
    explicit MoviePlayback(PlayerHost host = {});
    ~MoviePlayback();

    // Replaces the current movie; false (and `error`) when the file cannot be read as an SWF.
    bool Load(const std::string &path, std::string *error = nullptr);
    bool LoadData(const uint8_t *data, size_t size, std::string *error = nullptr);
    void Unload();
    bool IsLoaded() const { return m_player != nullptr; }

    double FrameRate() const; // frames per second; 12 when the file says 0
    int StageWidth() const;   // pixels
    int StageHeight() const;
    int FrameCount() const;
    int CurrentFrame() const; // 1-based; 0 before the first AdvanceFrame

    // Enters the next frame (the first one on the first call) and runs its scripts.
    void AdvanceFrame();

    // Draws the stage, scaled to fit and centred, into a 32-bit premultiplied ARGB buffer in the
    // machine's byte order (Cairo's ARGB32, Qt's Format_ARGB32_Premultiplied).
    bool Render(uint8_t *pixels, int width, int height, int stride);

    // Mouse position in pixels of the last rendered image.
    void MouseMove(double x, double y);
    void MouseDown();
    void MouseUp();
    bool IsOverButton() const { return m_player && m_player->IsOverButton(); }

    // Starts decoding the movie's bitmaps in the background for images of this size.
    void PrefetchBitmaps(int width, int height);

    Player *GetPlayer() { return m_player.get(); }

private:
    PlayerHost m_host;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<CairoRenderer> m_renderer;
};

// Whether the player can run on this machine (its libraries work); the start-up check asks it.
bool IsPlayerUsable();

} // namespace quillo::swfplayer
