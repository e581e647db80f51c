#pragma once
// The limits every libjpeg decompression in the program runs under (photos, thumbnails, the
// builder's reductions, the player's bitmaps). A few kilobytes of JPEG can declare a huge
// progressive picture and then hold thousands of scans that say nothing: the decoder allocates
// the whole picture's coefficients and goes over every block of it once a scan, which takes
// seconds to minutes. The number of scans is limited, and what a decompression allocates is
// reserved from the decode budget (MemoryBudget.h) before it starts and capped at that. And a
// file far too short for the picture it declares is refused before anything is allocated (see
// JpegLeastDataBytes).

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

// The fewest bytes of image data that can hold a whole Huffman-coded picture: every 8 x 8 block
// of every component (as the declared size and sampling make them) spends at least a bit on its
// DC coefficient. 0 for an arithmetic-coded picture, which can spend less. After jpeg_read_header.
std::uint64_t JpegLeastDataBytes(j_decompress_ptr cinfo);

// A picture is refused when its file holds less than 1 / kLeastDataShare of JpegLeastDataBytes.
// A photo cut short keeps its share: it spends several bits on most blocks, so even a small part
// of it passes and is decoded from what it holds (the rest comes out grey), as it always was. A
// few hundred bytes that declare a hundred megapixels cannot hold them, and would otherwise cost
// the whole picture's coefficients and a pass over every block for each of their scans.
inline constexpr std::uint64_t kLeastDataShare = 8;

// True when the error manager's last message is one of these limits refusing the picture (too
// many scans, more memory than the budget, too little data): another decoder should not try the
// file then.
bool IsLimitRefusal(const jpeg_error_mgr &error);

class JpegDecodeLimits {
public:
    JpegDecodeLimits() = default;
    JpegDecodeLimits(const JpegDecodeLimits &) = delete;
    JpegDecodeLimits &operator=(const JpegDecodeLimits &) = delete;

    // After jpeg_read_header and the output settings, before jpeg_start_decompress (which reads
    // every scan of a progressive picture): refuses a picture whose file is too short for it
    // (kLeastDataShare; its data is what the source holds past the header and `unreadBytes` of
    // the stream that the source has not handed to libjpeg yet); takes over the progress monitor,
    // which stops the decompression past kMaxJpegScans scans; caps what libjpeg may allocate at
    // what the decompression needs; and reserves that, with `heldBytes` that the caller holds
    // while it runs (its rows, its picture), from the decode budget, waiting while other decodes
    // leave too little room. A decompression that alone needs more than the whole budget is
    // refused; with the caller's bytes a decode takes at most the whole budget (and so runs
    // alone). A refusal exits through the error manager with these limits' own message. The
    // object must outlive the decompression's last use; the reservation is held until the object
    // goes.
    void Apply(jpeg_decompress_struct &cinfo, std::uint64_t heldBytes, std::uint64_t unreadBytes = 0);

private:
    jpeg_progress_mgr m_progress{};
    std::optional<MemoryReservation> m_reservation;
};

} // namespace quillo::decodelimits
