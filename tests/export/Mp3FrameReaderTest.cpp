// The MP3 frame reader on files built byte by byte: frame lengths of every MPEG version, padding,
// variable bit rate, ID3v2 tags, refused layers and cut-off ends.
#include "export/Mp3FrameReader.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quillo::exporter::CMp3FrameReader;

namespace {

using Bytes = std::vector<uint8_t>;

// VersionBits is the two-bit version field at bits 4-3 of header byte 1; the value 1 has no
// enumerator, so no frame built here uses it.
enum VersionBits { Mpeg25 = 0, Mpeg2 = 2, Mpeg1 = 3 };
enum LayerBits { Layer3 = 1, Layer2 = 2, Layer1 = 3 };

// One frame: its 4-byte header, then filler up to `length` bytes.
Bytes Frame(int version, int bitrateIndex, int rateIndex, int padding, uint32_t length,
            int layer = Layer3)
{
    // The 0x55 filler never equals 0xFF, so no false sync pattern can appear inside a frame's body
    // and mislead the reader's search.
    Bytes b(length, 0x55);
    b[0] = 0xFF;
    // The top three bits of 0xE0 finish the 11-bit sync begun by byte 0, and the set low bit means
    // no CRC follows the header; for example, Mpeg1 with Layer3 gives 0xE0|0x18|0x02|1 = 0xFB.
    b[1] = uint8_t(0xE0 | version << 3 | layer << 1 | 1);
    // The bitrate index goes in the high nibble, the sampling-frequency index in bits 3-2 and
    // padding in bit 1; for example, Frame(Mpeg1, 9, 0, 0, ...) gives 0x90.
    b[2] = uint8_t(bitrateIndex << 4 | rateIndex << 2 | padding << 1);
    // Channel-mode bits 00 mean stereo, which is why the MPEG-1 Xing case puts the tag after 32
    // bytes of side information.
    b[3] = 0x00;
    return b;
}

// A frame carrying an encoder's tag (no audio) at `offset`.
Bytes TagFrame(Bytes frame, std::size_t offset, const char *id)
{
    // Only the four id characters are copied, with no terminator, and `offset` counts from the
    // frame's first byte, so callers pass 4 plus the side-information length.
    std::copy(id, id + 4, frame.begin() + long(offset));
    return frame;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The header is "ID3" with version 4.0 and no flags, followed by the body size as four 7-bit
// bytes; for example, 300 gives 0, 0, 2, 44. resize pads a short body with zeros up to bodySize
// and would cut a longer one.
Bytes Id3v2Tag(uint32_t bodySize, const Bytes &body)
{
    Bytes tag = {'I', 'D', '3', 4, 0, 0, uint8_t(bodySize >> 21 & 0x7F),
                 uint8_t(bodySize >> 14 & 0x7F), uint8_t(bodySize >> 7 & 0x7F),
                 uint8_t(bodySize & 0x7F)};
    Bytes padded = body;
    padded.resize(bodySize, 0);
    return Cat({tag, padded});
}

// A case lists the expected frame lengths in file order; sampleRate and samplesPerFrame stay 0 in
// the cases where Open must fail.
struct ReaderCase {
    const char *name;
    Bytes file;
    std::vector<int> frames; // empty: Open fails
    int sampleRate = 0;
    int samplesPerFrame = 0;
};

std::vector<ReaderCase> Cases()
{
    // MPEG-1 Layer III is 144 * bitrate / rate bytes, plus one with padding: 144 * 128000 / 44100
    // = 417.96, which rounds down to 417. MPEG-2 and 2.5 use 72, so 72 * 64000 / 22050 gives 208.
    const Bytes mpeg1 = Frame(Mpeg1, 9, 0, 0, 417);
    // In the last case, the size bytes 0x27 and 0x10 decode to 39 * 128 + 16 = 5008 body bytes,
    // far more than the 427 bytes that follow the tag.
    return {
        {"MPEG-1 128 kbit/s 44100 Hz, padding adds a byte",
         Cat({mpeg1, Frame(Mpeg1, 9, 0, 1, 418), mpeg1}), {417, 418, 417}, 44100, 1152},
        {"MPEG-1 128 kbit/s 48000 Hz", Cat({Frame(Mpeg1, 9, 1, 0, 384), Frame(Mpeg1, 9, 1, 0, 384)}),
         {384, 384}, 48000, 1152},
        {"MPEG-1 320 kbit/s 48000 Hz", Cat({Frame(Mpeg1, 14, 1, 0, 960), Frame(Mpeg1, 14, 1, 0, 960)}),
         {960, 960}, 48000, 1152},
        {"MPEG-1 32 kbit/s 32000 Hz", Cat({Frame(Mpeg1, 1, 2, 0, 144), Frame(Mpeg1, 1, 2, 0, 144)}),
         {144, 144}, 32000, 1152},
        {"MPEG-2 64 kbit/s 22050 Hz", Cat({Frame(Mpeg2, 8, 0, 0, 208), Frame(Mpeg2, 8, 0, 1, 209)}),
         {208, 209}, 22050, 576},
        {"MPEG-2 8 kbit/s 16000 Hz", Cat({Frame(Mpeg2, 1, 2, 0, 36), Frame(Mpeg2, 1, 2, 0, 36)}), {36, 36},
         16000, 576},
        {"MPEG-2.5 8 kbit/s 8000 Hz", Cat({Frame(Mpeg25, 1, 2, 0, 72), Frame(Mpeg25, 1, 2, 1, 73)}),
         {72, 73}, 8000, 576},
        {"variable bit rate keeps every frame",
         Cat({mpeg1, Frame(Mpeg1, 14, 0, 0, 1044), Frame(Mpeg1, 1, 0, 0, 104), mpeg1}),
         {417, 1044, 104, 417}, 44100, 1152},
        {"ID3v2 tag skipped by its size, a header-like pattern inside it ignored",
         Cat({Id3v2Tag(300, Frame(Mpeg1, 14, 1, 0, 8)), mpeg1, mpeg1}), {417, 417}, 44100, 1152},
        {"leading bytes before the first header", Cat({Bytes{0x00, 0x11, 0x22}, mpeg1, mpeg1}), {417, 417},
         44100, 1152},
        {"0xFF 0xFF 0xFB: the Layer III header one byte later is taken",
         Cat({Bytes{0xFF}, mpeg1, mpeg1}), {417, 417}, 44100, 1152},
        {"invalid sampling-frequency index skipped", Cat({Frame(Mpeg1, 9, 3, 0, 6), mpeg1, mpeg1}),
         {417, 417}, 44100, 1152},
        {"a header that no other follows is no frame", Cat({Bytes(100, 0x12), mpeg1, Bytes(600, 0x12)}), {}},
        {"a lone header in other data before the frames is passed over",
         Cat({Frame(Mpeg1, 9, 0, 0, 300), Bytes(200, 0x12), mpeg1, mpeg1}), {417, 417}, 44100, 1152},
        {"a lone Layer II header before the frames does not refuse the file",
         Cat({Frame(Mpeg1, 9, 0, 0, 100, Layer2), mpeg1, mpeg1}), {417, 417}, 44100, 1152},
        {"truncated last frame dropped", Cat({mpeg1, mpeg1, Bytes(mpeg1.begin(), mpeg1.begin() + 100)}),
         {417, 417}, 44100, 1152},
        {"a frame of another sampling frequency ends the audio",
         Cat({mpeg1, Frame(Mpeg1, 9, 1, 0, 384), mpeg1}), {417}, 44100, 1152},
        {"trailing ID3v1 tag ends the audio", Cat({mpeg1, mpeg1, Bytes{'T', 'A', 'G', 0, 0, 0, 0}}),
         {417, 417}, 44100, 1152},
        {"Xing tag frame of an MPEG-1 stereo file skipped",
         Cat({TagFrame(mpeg1, 4 + 32, "Xing"), mpeg1, mpeg1}), {417, 417}, 44100, 1152},
        {"Info tag frame of an MPEG-2 mono file skipped",
         Cat({TagFrame(Cat({Bytes{0xFF, 0xF3, 0x80, 0xC0}, Bytes(204, 0)}), 4 + 9, "Info"),
              Frame(Mpeg2, 8, 0, 0, 208)}),
         {208}, 22050, 576},
        {"Xing at another offset is audio", Cat({TagFrame(mpeg1, 4 + 17, "Xing"), mpeg1}),
         {417, 417}, 44100, 1152},
        {"Layer II refused", Cat({Frame(Mpeg1, 9, 0, 0, 417, Layer2), Frame(Mpeg1, 9, 0, 0, 417, Layer2)}), {}},
        {"Layer I refused", Cat({Frame(Mpeg1, 9, 0, 0, 136, Layer1), Frame(Mpeg1, 9, 0, 0, 136, Layer1)}), {}},
        {"empty file", {}, {}},
        {"no header at all", Bytes(2000, 0x12), {}},
        {"ID3v2 tag claiming more than the file",
         Cat({Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0x27, 0x10}, mpeg1}), {}},
    };
}

// The unnamed ofstream is destroyed at the end of its statement, so the bytes are flushed and the
// file is closed before the path is returned.
std::string WriteFile(const std::string &name, const Bytes &bytes)
{
    fs::path path = quillo::testing::ScratchFolder("mp3reader") / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

} // namespace

TEST(Mp3FrameReader, FrameSequences)
{
    int index = 0;
    for (const ReaderCase &c : Cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file name, so no case reads bytes left by an earlier one.
        std::string path = WriteFile("case" + std::to_string(index++) + ".mp3", c.file);
        CMp3FrameReader reader;
        // Open returns the first frame's length on success and 0xFFFFFFFF when it finds no usable
        // audio.
        uint32_t first = reader.Open(path.c_str());
        if (c.frames.empty()) {
            EXPECT_EQ(first, 0xFFFFFFFFu);
            EXPECT_EQ(reader.NextFrameSize(), 0) << "no file stays open";
            continue;
        }
        ASSERT_EQ(first, uint32_t(c.frames[0]));
        EXPECT_EQ(reader.SampleRate(), c.sampleRate);
        EXPECT_EQ(reader.SamplesPerFrame(), c.samplesPerFrame);
        std::vector<int> frames;
        Bytes read;
        // The 100-frame cap ends the loop if the reader keeps reporting frames; no case expects
        // more than four.
        for (int n = reader.NextFrameSize(); n > 0 && frames.size() < 100; n = reader.NextFrameSize()) {
            Bytes frame(std::size_t(n), 0);
            // ReadFrame is asked for exactly the size NextFrameSize reported, so the two calls
            // step through the file together.
            ASSERT_TRUE(reader.ReadFrame(frame.data(), n));
            EXPECT_EQ(frame[0], 0xFF);
            frames.push_back(n);
            read.insert(read.end(), frame.begin(), frame.end());
        }
        reader.Close();
        EXPECT_EQ(frames, c.frames);
        // The frames are the file's bytes from the first header on, in order.
        auto at = std::search(c.file.begin(), c.file.end(), read.begin(), read.end());
        // std::search finds the concatenated frames only if they form one unbroken run of the
        // file's bytes, which proves that nothing was skipped or reordered between frames.
        EXPECT_NE(at, c.file.end());
    }
}

TEST(Mp3FrameReader, MissingFileAndRepeatedClose)
{
    CMp3FrameReader reader;
    EXPECT_EQ(reader.Open((quillo::testing::ScratchFolder("mp3reader") / "no-such.mp3").c_str()), 0xFFFFFFFFu);
    // A null path is refused like a missing file, and Close may be called again on a reader that
    // is already closed; ReadFrame then fails instead of reading.
    EXPECT_EQ(reader.Open(nullptr), 0xFFFFFFFFu);
    reader.Close();
    reader.Close();
    uint8_t byte;
    EXPECT_FALSE(reader.ReadFrame(&byte, 1));
}

TEST(Mp3FrameReader, ArbitraryBytesNeverTrapTheReader)
{
    // Random files, half of them seeded with header-like bytes: the reader ends, every frame it
    // returns starts with a sync byte and lies inside the file.
    uint32_t state = 12345;
    int framesSeen = 0;
    // This linear congruential generator starts from a fixed seed, so every run builds the same
    // 200 files.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int file = 0; file < 200; ++file) {
        // File sizes run from 0 to 2999 bytes, so some files are empty.
        Bytes bytes(next() % 3000);
        for (uint8_t &b : bytes)
            b = uint8_t(next() >> 24);
        // On even files, a header start is planted every 1 to 400 bytes; the i + 3 < size bound
        // keeps all four header bytes inside the file.
        for (std::size_t i = 0; file % 2 == 0 && i + 3 < bytes.size(); i += 1 + next() % 400) {
            bytes[i] = 0xFF;
            bytes[i + 1] = uint8_t(0xE2 | (next() >> 28 & 0x1A)); // sync, any version, Layer III
        }
        // Every fourth file gets two consistent 417-byte frames inserted at any position from the
        // start to the end, so at least some files hold a real frame sequence.
        if (file % 4 == 0) {
            // Two frames in step somewhere among them.
            const Bytes pair = Cat({Frame(Mpeg1, 9, 0, 0, 417), Frame(Mpeg1, 9, 0, 0, 417)});
            bytes.insert(bytes.begin() + long(next() % (bytes.size() + 1)), pair.begin(), pair.end());
        }
        std::string path = WriteFile("random.mp3", bytes);
        CMp3FrameReader reader;
        // Files the reader refuses are skipped, because only the frame walk is under test here.
        if (reader.Open(path.c_str()) == 0xFFFFFFFF)
            continue;
        std::size_t total = 0;
        for (int n = reader.NextFrameSize(); n > 0; n = reader.NextFrameSize()) {
            Bytes frame(std::size_t(n), 0);
            ASSERT_TRUE(reader.ReadFrame(frame.data(), n));
            ASSERT_EQ(frame[0], 0xFF);
            total += std::size_t(n);
            // A reader that ran past the file or repeated bytes would push the total above the
            // file size.
            ASSERT_LE(total, bytes.size());
            ++framesSeen;
        }
    }
    // If no file produced a frame, the walk loop would never have run and the checks above would
    // prove nothing.
    EXPECT_GT(framesSeen, 0) << "the seeded files must reach the frame walk";
}
