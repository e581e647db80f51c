#pragma once
// A stand-in for the SWF frame renderer behind the same operation table: it draws a 9-second
// slideshow-like test picture (three gradient "slides" with a slow zoom and moving soft discs,
// cross-faded) and writes each frame as a real 24-bit bottom-up BMP file. Failure modes and a
// call log serve the export worker's tests.

#include "platform/swfplayer/FrameRenderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillo::testing {

// The picture of frame `index` at width x height, as bottom-up B, G, R rows (3 * width bytes).
std::vector<uint8_t> StandInPicture(int index, int width, int height);

// Writes a 24-bit bottom-up BMP (BITMAPFILEHEADER + 40-byte BITMAPINFOHEADER).
bool WriteBmp24(const std::string &path, const std::vector<uint8_t> &bottomUpBgr, int width,
                int height);

class StandInRenderer : public swfplayer::IFrameRenderer {
public:
    struct Options {
        long frameCount = 225;
        bool beginFails = false;
        long renderFailsAt = -1;    // RenderFrame returns false at this frame
        long saveWritesJunkAt = -1; // SaveImageToFile writes a file that is no image
        long throwsAt = -1;         // RenderFrame throws at this frame
        long wrongSizeAt = -1;      // SaveImageToFile writes a half-size bitmap
        swfplayer::FrameRendererProblem beginProblem = swfplayer::FrameRendererProblem::None; // told when beginFails
        long saveFailsAt = -1;      // SaveImageToFile writes nothing and tells FileNotWritten...
        int saveErrno = 0;          // ...with this errno
        int firstPicture = 0;       // frame i shows StandInPicture(firstPicture + i)
        int grain = 0;              // noise of up to +-grain on every byte, new in every frame: a
                                    // movie that compresses badly, for large files
    };
    explicit StandInRenderer(Options options) : m_options(options) {}
    StandInRenderer() : StandInRenderer(Options{}) {}

    void SetSwfFile(const char *path) override;
    void SetImageWidth(long width) override;
    void SetImageHeight(long height) override;
    void SetRenderOption(long option) override;
    bool BeginConversion() override;
    long GetFrameCount() override;
    void SetFrameIndex(long index) override;
    bool RenderFrame() override;
    bool SaveImageToFile(const char *path) override;
    bool EndConversion() override;
    swfplayer::FrameRendererProblem LastProblem() const override { return m_problem; }
    int LastErrno() const override { return m_errno; }

    // What happened, shared with the test (the worker owns the renderer).
    struct Log {
        std::vector<std::string> calls;       // operation names with their arguments
        std::vector<std::string> savedPaths;  // paths of SaveImageToFile
        std::size_t mostEarlierBitmaps = 0;   // bitmaps of earlier frames present at one save, at most
        bool destroyed = false;
    };
    Log *log = nullptr;
    ~StandInRenderer() override;

private:
    void Note(const std::string &call);
    Options m_options;
    long m_width = 0, m_height = 0, m_index = 0;
    std::vector<uint8_t> m_picture;
    swfplayer::FrameRendererProblem m_problem = swfplayer::FrameRendererProblem::None;
    int m_errno = 0;
};

} // namespace quillo::testing
