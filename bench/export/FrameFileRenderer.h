#pragma once
// A frame renderer that draws nothing: it serves frames the player rendered once, from a file of
// raw frames (bottom-up B, G, R rows, frame after frame, as the frame bitmaps hold them), and
// saves each as the player does, as a 24-bit BMP. The export worker driven by it does all of its
// own work on each frame (the bitmap file, the conversion, the encoder, the MP4 file), starting
// from the same frames that ffmpeg is given.

#include "platform/swfplayer/FrameRenderer.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace quillo::bench {

class FrameFileRenderer : public quillo::swfplayer::IFrameRenderer {
public:
    // SetSwfFile names the file of frames.
    void SetSwfFile(const char *path) override { m_path = path ? path : ""; }
    void SetImageWidth(long width) override { m_width = width; }
    void SetImageHeight(long height) override { m_height = height; }
    void SetRenderOption(long) override {}
    // False when the file is missing or does not hold whole frames of the image size.
    bool BeginConversion() override;
    long GetFrameCount() override { return m_frameCount; }
    void SetFrameIndex(long index) override { m_index = index; }
    bool RenderFrame() override;
    bool SaveImageToFile(const char *path) override;
    bool EndConversion() override;
    quillo::swfplayer::FrameRendererProblem LastProblem() const override { return m_problem; }

private:
    std::size_t FrameBytes() const { return std::size_t(m_width) * std::size_t(m_height) * 3; }

    std::string m_path;
    long m_width = 0, m_height = 0, m_index = 0, m_frameCount = 0;
    std::ifstream m_frames;
    std::vector<uint8_t> m_picture;
    quillo::swfplayer::FrameRendererProblem m_problem = quillo::swfplayer::FrameRendererProblem::None;
};

} // namespace quillo::bench
