#pragma once
// Inside the image kit: choosing the decoder of an in-memory picture file, reading its header,
// and decoding it within the pixel budget, upright. Every way into the kit (files, memory,
// headers only) goes through these functions.

#include "platform/imaging/ImageHeader.h"

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::imaging::detail {

void EnsureMagickInitialised();

// The decoder that reads each format id, or nullptr (no format, or EMF, which has no decoder).
const char *MagickName(int format);

// Targa and WBMP files carry no signature, so a file of any other kind would reach their
// decoders, which trust the size they find in it. True when the header is one they accept and
// the file is long enough for the pixels it declares (a run-length Targa at its best ratio).
bool PlausibleTgaHeader(const std::uint8_t *data, std::size_t size);
bool PlausibleWbmpHeader(const std::uint8_t *data, std::size_t size);
// The Sun raster decoder allocates the image-data length its header declares before it reads a
// byte of it. True when the header is one it accepts and that length is within the file and
// within what the declared pixels can take (for run-length data: no less than its best ratio).
bool PlausibleSunHeader(const std::uint8_t *data, std::size_t size);
// The PNG decoder allocates each chunk's declared length before it reads the chunk. True when
// every chunk lies within the file; only the image data may be cut short, which the decoder
// reads piece by piece.
bool PlausiblePngChunks(const std::uint8_t *data, std::size_t size);

// What the decoder library is allowed to hold, set once from the pixel budget with its own
// resource limits (which the system's policy may lower further): the most pixels and the
// longest side that one picture may decode to, so that the library's limits are never what
// refuses a picture.
struct DecoderCapacity {
    std::uint64_t pixels = 0;
    std::uint64_t side = 0;
};
const DecoderCapacity &Capacity();

// Reads the header as `magick` (any listed decoder name) or, when `magick` is nullptr, by the
// contents. False with `error` set when no decoder takes the file or the declared size is
// beyond the pixel budget.
bool ReadHeader(const std::uint8_t *data, std::size_t size, const char *magick, ImageHeader &out,
                std::string &error);

// The decoder of the listed format whose signature starts the file, or nullptr.
const char *SniffDecoder(const std::uint8_t *data, std::size_t size);

// Reads a JPEG's header from the first `size` bytes of its file; false when they end before the
// header does (the decoder warns when its data runs out) or hold no JPEG header.
bool ReadJpegHeaderFromPrefix(const std::uint8_t *data, std::size_t size, ImageHeader &out);

// Reads the header of the JPEG file open as `fd` (of `fileSize` bytes) from as few of its first
// bytes as hold it, read in growing steps into `prefix` (the whole file at most). False when
// the file is no JPEG or its header does not settle.
bool ReadJpegFileHeader(int fd, std::uint64_t fileSize, std::vector<std::uint8_t> &prefix, ImageHeader &out);

// What came of reading a file with one decoder: the picture (or its header); declined, with the
// reason, which leaves the file to the next decoder the caller has in mind; or refused, which
// ends the reading: no other decoder is to try the file. A file is refused when the decode limits
// refuse it (too many scans, more memory than the budget, too little data for its picture), and
// when a decoder that read its header then fails on it: it is damaged, and every other decoder
// would fail alike, or hand out a picture it never finished.
enum class DecodeResult { Decoded, Declined, Refused };

// Decodes the JPEG file open as `fd` (of `fileSize` bytes) at the smallest DCT scale that still
// holds the picture at `longestSide` on its longer side, reading the file block by block: neither
// the file nor the full-size picture is held. The pixels come out upright; `header` as for
// Decode. Declined for anything this cannot decode alike (no JPEG, CMYK, a header the decoders
// read differently ...): the caller decodes the file as usual then, which also gives the message.
// Refused, with `error`, as DecodeResult says.
DecodeResult DecodeReducedJpegFile(int fd, std::uint64_t fileSize, int longestSide, Magick::Image &out,
                                   ImageHeader &header, std::string &error);

// Decodes the first picture of the file as `magick` or, when nullptr, by its contents; the
// header is read first and refused beyond the pixel budget. A JPEG is decoded within the limits
// of every JPEG decode (decodelimits/JpegLimits.h). The pixels come out upright.
// `longestSide` > 0 lets a format that can decode at a reduced scale (JPEG) give fewer pixels,
// never fewer than the picture scaled to that longer side. `header` receives the file's
// declared (full, upright) size and orientation.
DecodeResult Decode(const std::uint8_t *data, std::size_t size, const char *magick, int longestSide, Magick::Image &out,
                    ImageHeader &header, std::string &error);

// The order in which a file named as `format` is read: that format's decoder, then the one its
// contents name. `attempt` (decoder name or nullptr, error message; a DecodeResult) is tried in
// that order, unless the first refuses the file.
template <class Attempt>
bool NamedThenByContents(int format, std::string &error, Attempt attempt)
{
    std::string named;
    if (const char *magick = MagickName(format); magick != nullptr) {
        const DecodeResult result = attempt(magick, named);
        if (result == DecodeResult::Refused)
            error = named;
        if (result != DecodeResult::Declined)
            return result == DecodeResult::Decoded;
    }
    std::string byContents;
    if (attempt(nullptr, byContents) == DecodeResult::Decoded)
        return true;
    error = named.empty() ? byContents : named + "; by content: " + byContents;
    return false;
}

} // namespace quillo::imaging::detail
