#pragma once
// The frame renderer the export worker drives: one movie, rendered frame by frame at a fixed
// size into 24-bit bitmap files. The operations keep the names and the calling order of the
// worker (SetSwfFile ... EndConversion). Failures are reported through return values, and what
// went wrong through LastProblem. A movie that cannot be read to its end is refused here (the
// preview still plays what there is of it): a video must not silently be shorter than its movie.

#include <memory>

namespace quillo::swfplayer {

// Why the last BeginConversion, RenderFrame or SaveImageToFile failed.
enum class FrameRendererProblem {
    None,
    MovieUnreadable, // the file cannot be opened or holds no movie
    MovieIncomplete, // the file ends before the movie does (cut off, or damaged in its data)
    FileNotWritten,  // the frame bitmap cannot be created or written; errno says why
    Other,
};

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
    // Writes the rendered frame as a 24-bit bottom-up BMP of the image size into a new file:
    // it fails when anything (a file, a link) is at the path already.
    virtual bool SaveImageToFile(const char *path) = 0;
    virtual bool EndConversion() = 0;

    // After a failed call: what went wrong, and for FileNotWritten the errno of the write.
    virtual FrameRendererProblem LastProblem() const { return FrameRendererProblem::None; }
    virtual int LastErrno() const { return 0; }
};

// The player's renderer; nullptr when the player cannot be used on this machine.
std::unique_ptr<IFrameRenderer> CreateFrameRenderer();

} // namespace quillo::swfplayer
