#pragma once
// The 4-byte MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5; Layers I, II and III) with
// the one set of bit-rate and sampling-frequency tables the program uses, and the rule by which
// every reader of MP3 data tells a first frame from a chance match. Which frames a reader then
// takes is its own choice.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillo::mp3 {

enum class MpegVersion { Mpeg1, Mpeg2, Mpeg25 };

struct Mp3Header {
    MpegVersion version = MpegVersion::Mpeg1;
    int layer = 3;            // 1, 2 or 3
    int bitrateKbps = 0;      // 0 for free format, which gives no frame length
    int sampleRate = 0;       // Hz
    int padding = 0;          // 0 or 1
    int channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    bool crcProtected = false;

    bool IsMpeg1() const { return version == MpegVersion::Mpeg1; }
    bool IsFreeFormat() const { return bitrateKbps == 0; }
    bool IsMono() const { return channelMode == 3; }
    // The frame's length in bytes, padding included; 0 for free format.
    std::uint32_t FrameLength() const;
    // The number of audio samples one frame holds per channel.
    int SamplesPerFrame() const;
};

// Parses the header at bytes[0..3]. Nothing when the sync bits are missing or when the version,
// layer, bit-rate index (15) or sampling-frequency index (3) is a reserved value. Free format
// (bit-rate index 0) is a header with bitrateKbps 0.
std::optional<Mp3Header> ParseMp3Header(const std::uint8_t *bytes);

// The header at bytes[0..3] when it is Layer III with a frame length (not free format), else
// nothing: the frames the program's MP3 readers take.
std::optional<Mp3Header> ParseLayer3Header(const std::uint8_t *bytes);

// Whether a second header follows the frame of `header`: `next` (the 4 bytes where the frame
// ends, nullptr when the data ends before them) holds a header of the same layer, and both have
// a frame length. A header found in other data (a WAV or AAC file named .mp3) seldom has one, so
// readers take a first frame only when this holds.
bool NextHeaderFollows(const Mp3Header &header, const std::uint8_t *next);

// An ID3v2 tag in front of the audio: "ID3", version, revision, flags, a 4-byte size stored in
// 7-bit bytes, and an optional 10-byte footer.
struct Id3v2Tag {
    std::uint64_t totalSize = 0; // header, body and footer: where the audio starts
    // The version bytes are not 0xFF and every size byte has its top bit clear, as the format
    // requires; a reader that trusts only well-formed tags looks at this.
    bool wellFormed = false;
};

// The tag that starts at bytes[0..n), or nothing when no "ID3" header of 10 bytes is there. The
// size is read from the low 7 bits of each size byte whether or not the tag is well formed.
std::optional<Id3v2Tag> ParseId3v2Tag(const std::uint8_t *bytes, std::size_t n);

} // namespace quillo::mp3
