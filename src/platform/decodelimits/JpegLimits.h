#pragma once
// The limits every libjpeg decompression in the program runs under (photos, thumbnails, the
// builder's reductions, the player's bitmaps). A few kilobytes of JPEG can declare a huge
// progressive picture and then hold thousands of scans that say nothing: the decoder allocates
// the whole picture's coefficients and goes over every block of it once a scan, which takes
// seconds to minutes. The number of scans is limited, and what a decompression allocates is
// reserved from the decode budget (MemoryBudget.h) before it starts and capped at that.

#include "platform/decodelimits/MemoryBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <jpeglib.h> // needs size_t and FILE first

namespace quillo::decodelimits {

// The most scans a JPEG may have. Photos have one (sequential) or about ten (progressive); the
// most elaborate progressions that encoders write have a few dozen.
inline constexpr int kMaxJpegScans = 100;

// What a decompression allocates once started: the coefficients of the whole picture when it
// is stored in several scans, and rows of working memory. After jpeg_read_header and the output
// settings.
std::uint64_t JpegDecompressBytes(j_decompress_ptr cinfo);

// True when the error manager's last message is one of these limits refusing the picture (too
// many scans, more memory than the budget): another decoder should not try the file then.
bool IsLimitRefusal(const jpeg_error_mgr &error);

class JpegDecodeLimits {
public:
    JpegDecodeLimits() = default;
    JpegDecodeLimits(const JpegDecodeLimits &) = delete;
    JpegDecodeLimits &operator=(const JpegDecodeLimits &) = delete;

    // After jpeg_read_header and the output settings, before jpeg_start_decompress (which reads
    // every scan of a progressive picture): takes over the progress monitor, which stops the
    // decompression past kMaxJpegScans scans; caps what libjpeg may allocate at what the
    // decompression needs; and reserves that, with `heldBytes` that the caller holds while it
    // runs (its rows, its picture), from the decode budget, waiting while other decodes leave too
    // little room. A decompression that alone needs more than the whole budget is refused; with
    // the caller's bytes a decode takes at most the whole budget (and so runs alone). A refusal
    // exits through the error manager with these limits' own message. The object must outlive
    // the decompression's last use; the reservation is held until the object goes.
    void Apply(jpeg_decompress_struct &cinfo, std::uint64_t heldBytes);

private:
    jpeg_progress_mgr m_progress{};
    std::optional<MemoryReservation> m_reservation;
};

} // namespace quillo::decodelimits
