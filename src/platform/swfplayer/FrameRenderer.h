#pragma once
// The frame renderer the export worker drives: one movie, rendered frame by frame at a fixed
// size into 24-bit bitmap files. The operations keep the names and the calling order of the
// worker (SetSwfFile ... EndConversion). Failures are reported through return values only.

#include <memory>

namespace quillo::swfplayer {

class IFrameRenderer {
public:
    virtual ~IFrameRenderer() = default;

    virtual void SetSwfFile(const char *path) = 0;
    virtual void SetImageWidth(long width) = 0;
    virtual void SetImageHeight(long height) = 0;
    virtual void SetRenderOption(long option) = 0;
    virtual bool BeginConversion() = 0;
    virtual long GetFrameCount() = 0;
    virtual void SetFrameIndex(long index) = 0;
    virtual bool RenderFrame() = 0;
    // Writes the rendered frame as a 24-bit bottom-up BMP of the image size.
    virtual bool SaveImageToFile(const char *path) = 0;
    virtual bool EndConversion() = 0;
};

// The player's renderer; nullptr when the player cannot be used on this machine.
std::unique_ptr<IFrameRenderer> CreateFrameRenderer();

} // namespace quillo::swfplayer
