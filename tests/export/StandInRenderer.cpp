/*
 * Draws a repeatable test picture for each frame and writes frames as 24-bit BMP files, behind a
 * renderer double that records every call into an optional Log owned by the test. StandInPicture
 * picks one of three slides from the frame index and draws a zoomed, drifting gradient with
 * SlideColour. During a slide's last frames it cross-fades into the next slide's first frame.
 * WriteBmp24 writes those bottom-up BGR rows with each row padded. The setters store the size and
 * SetFrameIndex stores the index; RenderFrame fills m_picture from them, and SaveImageToFile
 * writes that picture or fails on purpose according to the options checked against the current
 * index.
 */
#include "export/StandInRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace quillo::testing {
namespace {

// Since slide = min(index / 75, 2), frames 150 and later all stay on slide 2, and the default 225
// frames cover the three slides.
constexpr int kFramesPerSlide = 75;  // 3 s at 25 fps
// The fade covers local frames 56 to 74, because 75 - 19 = 56.
constexpr int kFadeFrames = 19;      // about 0.75 s

struct Rgb {
    float r, g, b;
};

// One slide: two-axis colour gradient, zoomed about the centre over time, with soft discs that
// drift across it.
Rgb SlideColour(int slide, float x, float y, float t, int width, int height)
{
    // zoom grows from 1.0 at t = 0 to 1.12 at t = 3 s, and dividing the offset from the centre by
    // it magnifies the picture about the centre; the 6 * t term pans the gradient sideways.
    float zoom = 1.0f + 0.04f * t;
    float u = (x - width / 2.0f) / zoom + width / 2.0f + 6.0f * t;
    float v = (y - height / 2.0f) / zoom + height / 2.0f;
    float fu = u / float(width), fv = v / float(height);
    Rgb c;
    // Channel values can leave 0..255 here (for fu > 1, 40 + 180 * fu passes 220), and only ToByte
    // clamps them.
    switch (slide % 3) {
    case 0:
        c = {40 + 180 * fu, 60 + 150 * fv, 200 - 120 * fu};
        break;
    case 1:
        c = {220 - 100 * fv, 120 + 90 * fu, 60 + 140 * fv};
        break;
    default:
        c = {90 + 120 * fv * fu, 200 - 150 * fu, 120 + 100 * fv};
        break;
    }
    for (int d = 0; d < 3; ++d) {
        // Disc d sits at a quarter, a half or three quarters of the width; the factor d - 1 moves
        // disc 0 left, keeps disc 1 still and moves disc 2 right, at 20 px per second, and the
        // vertical slot rotates with the slide.
        float cx = width * (0.25f + 0.25f * d) + 20.0f * t * (d - 1);
        float cy = height * (0.3f + 0.2f * ((d + slide) % 3)) + 10.0f * t;
        float dx = u - cx, dy = v - cy;
        float radius = width * 0.12f;
        // The bounding-square test skips the square root for pixels that are plainly outside the
        // disc.
        if (std::fabs(dx) > radius || std::fabs(dy) > radius)
            continue;
        float dist = std::sqrt(dx * dx + dy * dy);
        // Opacity rises linearly over the 12 pixels inside the rim and is capped at 0.7, so the
        // edge is soft; at dist = radius - 6, a = 0.5 * 0.7 = 0.35.
        float a = std::clamp((radius - dist) / 12.0f, 0.0f, 1.0f) * 0.7f;
        Rgb disc = d == 0 ? Rgb{250, 240, 220} : d == 1 ? Rgb{30, 40, 60} : Rgb{240, 200, 40};
        c.r += (disc.r - c.r) * a;
        c.g += (disc.g - c.g) * a;
        c.b += (disc.b - c.b) * a;
    }
    return c;
}

uint8_t ToByte(float v)
{
    // Adding 0.5 before the truncating cast rounds to the nearest value, and the clamp keeps
    // out-of-range gradient values from wrapping around.
    return uint8_t(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

} // namespace

std::vector<uint8_t> StandInPicture(int index, int width, int height)
{
    std::vector<uint8_t> bgr(std::size_t(width) * height * 3);
    // Index 160 gives slide 2 and local 10; index 60 gives slide 0 and local 60.
    int slide = std::min(index / kFramesPerSlide, 2);
    int local = index - slide * kFramesPerSlide;
    // The last frames of a slide fade into the next slide.
    float fade = 0.0f;
    // Slide 2 has no next slide and never fades. Local 56 gives fade 1/20 = 0.05 and local 74
    // gives 19/20 = 0.95, so the fade never reaches 1 and the next slide's frame 0 is the first
    // full picture.
    if (slide < 2 && local >= kFramesPerSlide - kFadeFrames)
        fade = float(local - (kFramesPerSlide - kFadeFrames) + 1) / float(kFadeFrames + 1);
    // Seconds since the slide began, at 25 frames per second.
    float t = local / 25.0f;
    for (int y = 0; y < height; ++y) {
        // Picture row y is stored at row height - 1 - y, so the buffer is bottom-up like a BMP
        // pixel array.
        uint8_t *row = &bgr[std::size_t(height - 1 - y) * width * 3]; // bottom-up
        for (int x = 0; x < width; ++x) {
            Rgb c = SlideColour(slide, float(x), float(y), t, width, height);
            if (fade > 0.0f) {
                // The next slide is drawn at t = 0, so the fade lands exactly on that slide's
                // first frame.
                Rgb n = SlideColour(slide + 1, float(x), float(y), 0.0f, width, height);
                c = {c.r + (n.r - c.r) * fade, c.g + (n.g - c.g) * fade, c.b + (n.b - c.b) * fade};
            }
            // Channels are stored in B, G, R order, the byte order of a 24-bit BMP.
            row[3 * x] = ToByte(c.b);
            row[3 * x + 1] = ToByte(c.g);
            row[3 * x + 2] = ToByte(c.r);
        }
    }
    return bgr;
}

bool WriteBmp24(const std::string &path, const std::vector<uint8_t> &bottomUpBgr, int width,
                int height)
{
    const uint32_t rowBytes = uint32_t(width) * 3;
    // BMP rows are padded to a multiple of 4 bytes; a width of 175 gives 525 bytes and a stride of
    // 528.
    const uint32_t stride = (rowBytes + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(height);
    uint8_t header[54] = {'B', 'M'};
    // Writes v in little-endian byte order at header offset at.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = uint8_t(v >> (8 * i));
    };
    // Offset 2 holds the file size, 10 the pixel-data offset (14 + 40 = 54), and 14 the info
    // header size; the positive height at 22 marks the rows as bottom-up.
    put32(2, 54 + imageSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    header[26] = 1;  // planes
    header[28] = 24; // bits per pixel
    put32(34, imageSize);
    // 2835 pixels per metre is about 72 dpi, in both directions.
    put32(38, 2835);
    put32(42, 2835);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    const uint8_t pad[3] = {0, 0, 0};
    // The input rows are unpadded (rowBytes each), so the padding is written separately; the loop
    // stops at the first short write.
    for (int y = 0; y < height && ok; ++y) {
        ok = std::fwrite(&bottomUpBgr[std::size_t(y) * rowBytes], 1, rowBytes, f) == rowBytes &&
             std::fwrite(pad, 1, stride - rowBytes, f) == stride - rowBytes;
    }
    // fclose runs even after a failed write so the handle is released, and a failing fclose also
    // counts as failure, because buffered data can fail to flush there.
    return std::fclose(f) == 0 && ok;
}

StandInRenderer::~StandInRenderer()
{
    // Lets the test see that the worker destroyed the renderer, since the Log outlives it.
    if (log)
        log->destroyed = true;
}

void StandInRenderer::Note(const std::string &call)
{
    if (log)
        log->calls.push_back(call);
}

void StandInRenderer::SetSwfFile(const char *path)
{
    Note(std::string("SetSwfFile ") + path);
}
void StandInRenderer::SetImageWidth(long width)
{
    m_width = width;
    Note("SetImageWidth " + std::to_string(width));
}
void StandInRenderer::SetImageHeight(long height)
{
    m_height = height;
    Note("SetImageHeight " + std::to_string(height));
}
void StandInRenderer::SetRenderOption(long option)
{
    Note("SetRenderOption " + std::to_string(option));
}
bool StandInRenderer::BeginConversion()
{
    Note("BeginConversion");
    // On success the problem is reset to None, so a problem from an earlier BeginConversion does
    // not linger.
    m_problem = m_options.beginFails ? m_options.beginProblem : swfplayer::FrameRendererProblem::None;
    return !m_options.beginFails;
}
long StandInRenderer::GetFrameCount()
{
    Note("GetFrameCount");
    return m_options.frameCount;
}
void StandInRenderer::SetFrameIndex(long index)
{
    Note("SetFrameIndex " + std::to_string(index));
    m_index = index;
}
bool StandInRenderer::RenderFrame()
{
    Note("RenderFrame");
    // throwsAt is checked before renderFailsAt, so when both name the same frame the call throws.
    if (m_index == m_options.throwsAt)
        throw std::runtime_error("renderer exploded");
    if (m_index == m_options.renderFailsAt)
        return false;
    // firstPicture shifts which test picture frame 0 shows; a failed render leaves m_picture as
    // the previous frame's.
    m_picture = StandInPicture(m_options.firstPicture + int(m_index), int(m_width), int(m_height));
    if (m_options.grain > 0) {
        // The seed depends only on the frame index, so the noise changes from frame to frame but
        // repeats exactly across runs.
        uint32_t state = uint32_t(m_index) * 2654435761u + 1;
        for (uint8_t &byte : m_picture) {
            state = state * 1664525u + 1013904223u;
            // The top 8 bits of the state (0..255) go through % (2 * grain + 1) - grain; with
            // grain 3 that is 0..6 minus 3, so the noise is -3..3.
            const int noise = int(state >> 24) % (2 * m_options.grain + 1) - m_options.grain;
            byte = uint8_t(std::clamp(int(byte) + noise, 0, 255));
        }
    }
    return true;
}
bool StandInRenderer::SaveImageToFile(const char *path)
{
    Note(std::string("SaveImageToFile ") + path);
    if (log) {
        log->savedPaths.push_back(path);
        // Counts the earlier saved paths that still exist at this save, leaving out the path just
        // appended; the running maximum shows how many earlier bitmaps the worker kept on disk at
        // once.
        std::size_t present = 0;
        for (std::size_t i = 0; i + 1 < log->savedPaths.size(); ++i)
            present += std::filesystem::exists(log->savedPaths[i]) ? 1 : 0;
        log->mostEarlierBitmaps = std::max(log->mostEarlierBitmaps, present);
    }
    // The failure options are checked in this order, so saveFailsAt wins over junk and wrong size
    // when they name the same frame.
    if (m_index == m_options.saveFailsAt) {
        m_problem = swfplayer::FrameRendererProblem::FileNotWritten;
        m_errno = m_options.saveErrno;
        return false;
    }
    if (m_index == m_options.saveWritesJunkAt) {
        std::FILE *f = std::fopen(path, "wb");
        if (f) {
            std::fputs("not a bitmap", f);
            std::fclose(f);
        }
        return true;
    }
    if (m_index == m_options.wrongSizeAt) {
        // The half-size picture is drawn from m_index alone, without firstPicture.
        int w = int(m_width / 2), h = int(m_height / 2);
        return WriteBmp24(path, StandInPicture(int(m_index), w, h), w, h);
    }
    return WriteBmp24(path, m_picture, int(m_width), int(m_height));
}
bool StandInRenderer::EndConversion()
{
    Note("EndConversion");
    return true;
}

} // namespace quillo::testing
