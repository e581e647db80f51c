#pragma once
// The image kit: decodes photos of every listed format, reports their size, resamples them and
// hands their pixels out in the layouts the rest of the program needs. Backed by Magick++.
// Image objects may be used from any thread (one object by one thread at a time).
// Photos come out upright: a file's orientation tag (EXIF, TIFF) is applied when it is decoded.
// Only regular files are read, and no picture beyond the pixel budget (PixelBudget.h) is decoded.

#include "platform/imaging/ImageHeader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::imaging {

// Format ids of the slide records and the description writer (0: no format).
enum ImageFormat : int {
    FormatUnknown = 0,
    FormatBmp = 1,
    FormatGif = 2,
    FormatJpeg = 3,
    FormatPng = 4,
    FormatIco = 5,
    FormatTiff = 6,
    FormatTga = 7,
    FormatPcx = 8,
    FormatWbmp = 9,
    FormatWmf = 10, // WMF and EMF
    FormatJp2 = 11,
    FormatJpc = 12,
    FormatPgx = 13,
    FormatPnm = 14,
    FormatRas = 15,
    FormatMng = 17, // MNG and JNG
};

class Image {
public:
    Image();
    ~Image();
    Image(const Image &other);
    Image &operator=(const Image &other);
    Image(Image &&other) noexcept;
    Image &operator=(Image &&other) noexcept;

    // Decodes the file as `format`; when that fails, as whatever its contents are. A path is
    // taken as UTF-8 bytes. Returns IsValid().
    // `longestSide` > 0: the picture is wanted no larger than that on its longer side, so a format
    // that can decode at a reduced scale (JPEG's DCT scaling) may give fewer pixels than the
    // file holds, never fewer than the picture scaled to that longer side (FullWidth/FullHeight
    // keep the file's size). The caller resamples to the size it wants.
    bool Load(const std::string &path, int format, int longestSide = 0);
    // Memory that the next Load may keep the pixels of a plain 24-bit BMP in, so that loading
    // many files of one size does not allocate and clear a new block for each.
    void ReuseBuffer(std::vector<std::uint8_t> buffer);
    // Decodes an in-memory file by its contents; `longestSide` as for Load.
    bool LoadFromMemory(const std::uint8_t *data, std::size_t size, int longestSide = 0);
    // Adopts 24-bit pixels: `rows` bottom-up rows of exactly 3 * width bytes (B, G, R).
    bool FromBgr24BottomUp(const std::uint8_t *pixels, int width, int height);

    bool IsValid() const;
    int Width() const;
    int Height() const;
    // The upright size of the picture in the file that was loaded (Width/Height before any
    // reduced decode or resample), and the orientation tag it carried (OrientationUpright when
    // none). Pixels taken from memory (FromBgr24BottomUp) count as their own file.
    int FullWidth() const;
    int FullHeight() const;
    int SourceOrientation() const;

    // Bicubic resampling in place (edge pixels repeated, averaging when shrinking).
    bool Resample(int width, int height);

    // The pixels as bottom-up rows of exactly 3 * width bytes (B, G, R), no row padding.
    std::vector<std::uint8_t> Bgr24BottomUp() const;
    // The same pixels, moved out where they are held in that form already (a plain 24-bit BMP
    // that was loaded): the image is left invalid, as if never loaded.
    std::vector<std::uint8_t> TakeBgr24BottomUp();
    // The pixels as top-down rows of 4 * width bytes (R, G, B, A), alpha not premultiplied.
    std::vector<std::uint8_t> Rgba32TopDown() const;

    // 24-bit bottom-up BMP (BITMAPFILEHEADER + 40-byte BITMAPINFOHEADER).
    bool SaveBmp(const std::string &path) const;
    // Baseline (sequential, not progressive) JPEG of the given quality, 4:4:4 sampling above 90.
    bool EncodeBaselineJpeg(int quality, std::vector<std::uint8_t> &out) const;
    // PNG with alpha when the image has any.
    bool EncodePng(std::vector<std::uint8_t> &out) const;
    bool HasAlpha() const;

    // The decoder's message of the last failed Load/LoadFromMemory, for error reports.
    const std::string &LastError() const;

private:
    // Makes the image empty and ready to take new pixels.
    void ClearForLoad();
    // Load's way for a JPEG file wanted no larger than `longestSide`; false when it does not apply
    // (the general way reads the file then), true when it decoded the file or refused it (the
    // decode limits, a damaged file; valid or not).
    bool LoadReducedJpeg(const std::string &path, int longestSide);

    struct Impl;
    std::unique_ptr<Impl> m_impl; // keeps Magick++ out of this header
};

} // namespace quillo::imaging
