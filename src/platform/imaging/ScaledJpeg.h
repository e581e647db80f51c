#pragma once
// Decoding a JPEG at one of its DCT scales (1/8 to 8/8 of each side) with libjpeg-turbo, a band of
// rows at a time. The decoder then does only the work the smaller picture needs, and nobody has to
// hold the full-size picture, nor (reading from a file) the whole file: a 12-megapixel photo
// wanted as a thumbnail costs a few hundred kilobytes instead of tens of megabytes, every one of
// which the system would otherwise have to hand over and clear.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillo::imaging {

// The size of a side of `side` pixels at `eighths` / 8, rounded up as libjpeg rounds it.
int ScaledSide(int side, int eighths);

// The smallest DCT scale, in eighths (1 to 8), at which a picture of `width` x `height` still
// holds `minWidth` x `minHeight`; 8 when none smaller does.
int ScaleInEighths(int width, int height, int minWidth, int minHeight);

class ScaledJpegDecoder {
public:
    // From a file held in memory, which must outlive the decoder.
    ScaledJpegDecoder(const std::uint8_t *data, std::size_t size);
    // From the open file `fd` of `fileSize` bytes: first the `prefix` bytes already read from its
    // start (copied), then the rest of the file from offset prefix.size() on, read in small blocks.
    // The descriptor stays the caller's and must outlive the decoder.
    ScaledJpegDecoder(int fd, std::uint64_t fileSize, const std::uint8_t *prefix, std::size_t prefixSize);
    ~ScaledJpegDecoder();
    ScaledJpegDecoder(const ScaledJpegDecoder &) = delete;
    ScaledJpegDecoder &operator=(const ScaledJpegDecoder &) = delete;

    // Reads the header. False (with Error() set) when it is no JPEG, its size is beyond the pixel
    // budget, or its colours are not ones this decoder turns into RGB (CMYK and YCCK are left to
    // the image kit's general decoder).
    bool ReadHeader();
    // The size the file stores (before any orientation tag is applied); after ReadHeader.
    int StoredWidth() const;
    int StoredHeight() const;

    // Starts decoding at `eighths` / 8 (1 to 8); Width() x Height() is the size it decodes to.
    // Decodes run within the limits every JPEG decode has (decodelimits/JpegLimits.h: scans, data
    // enough for the picture, the decode budget): what this one holds, with `heldBytesPerPixel` for
    // each pixel it decodes to that the caller holds while the decoder lives (its rows, its
    // picture), is reserved from the decode budget here, waiting while other decodes leave too
    // little room; a progressive picture is read whole here.
    bool Start(int eighths, std::uint64_t heldBytesPerPixel = 0);
    int Width() const;
    int Height() const;

    // Decodes the next rows, top-down, as 3 * Width() bytes each (R, G, B) into `rows` (at most
    // `count` of them). Returns how many it wrote: 0 once every row is out, -1 on an error. Data
    // that ends early gives grey rows, as the decoder fills them, not an error.
    int ReadRows(std::uint8_t *const *rows, int count);

    const std::string &Error() const;
    // True when no other decoder should be given the file: the decode limits refused the picture
    // (too many scans, more memory than the budget, too little data), or libjpeg stopped on its
    // data once it had read the header. Such a file is damaged (a table that a scan names is
    // missing, a scan's parameters are impossible ...): every decoder of the program reads it with
    // libjpeg and would stop alike, or hand out a picture it never finished.
    bool Refused() const;

    // For a decoder without such limits that is to take the file after this one: reads the header
    // and, within the limits, every scan of a picture stored in several (any colours, no rows).
    // False when the file is not to be given to the other decoder (Refused()); a header that this
    // decoder cannot read is left to the other one. `decompressBytes` receives what a
    // decompression of it holds.
    bool ReadAllScans(std::uint64_t &decompressBytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quillo::imaging
