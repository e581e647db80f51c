// The MP3 frame walk over hand-made frame sequences and over files encoded by ffmpeg.

#include "swf/Mp3Format.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using quillo::testing::RunTool;
using Bytes = std::vector<unsigned char>;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An in-memory file holding the bytes.
FilePtr MemoryFile(const Bytes &bytes)
{
    FILE *f = std::tmpfile();
    if (f && !bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    if (f)
        std::rewind(f);
    return FilePtr(f);
}

enum Version { Mpeg1 = 3, Mpeg2 = 2, Mpeg25 = 0 };
enum Layer { Layer3 = 1, Layer2 = 2 };
enum Mode { Stereo = 0, JointStereo = 1, Mono = 3 };

struct Frame {
    Version version = Mpeg1;
    Layer layer = Layer3;
    unsigned bitrateIndex = 9; // 128 kbit/s for MPEG-1 Layer III
    unsigned rateIndex = 0;    // 44100 Hz for MPEG-1
    unsigned padding = 0;
    Mode mode = Stereo;
    std::size_t length = 0;    // body included; 0: the header alone
};

void Append(Bytes &out, const Frame &f)
{
    const std::size_t at = out.size();
    out.push_back(0xFF);
    out.push_back(static_cast<unsigned char>(0xE0 | f.version << 3 | f.layer << 1 | 1));
    out.push_back(static_cast<unsigned char>(f.bitrateIndex << 4 | f.rateIndex << 2 | f.padding << 1));
    out.push_back(static_cast<unsigned char>(f.mode << 6));
    out.resize(std::max(out.size(), at + f.length), 0);
}

// `count` frames of the same kind, each `length` bytes long.
Bytes Frames(Frame f, std::size_t length, int count = 3)
{
    f.length = length;
    Bytes out;
    for (int i = 0; i < count; ++i)
        Append(out, f);
    return out;
}

struct ScanCase {
    const char *what;
    Bytes bytes;
    std::uint32_t rate;
    int stereo;
};

std::vector<ScanCase> ScanCases()
{
    std::vector<ScanCase> cases;
    // One frame kind per file; lengths are 144 (MPEG-1) or 72 (MPEG-2, 2.5) * bit rate / rate.
    cases.push_back({"MPEG-1 44.1 kHz stereo", Frames({}, 417), 44100, 1});
    cases.push_back({"MPEG-1 48 kHz joint stereo",
                     Frames({.rateIndex = 1, .mode = JointStereo}, 384), 48000, 1});
    cases.push_back({"MPEG-1 32 kHz mono", Frames({.rateIndex = 2, .mode = Mono}, 576), 32000, 0});
    cases.push_back({"MPEG-2 22.05 kHz mono (64 kbit/s)",
                     Frames({.version = Mpeg2, .bitrateIndex = 8, .mode = Mono}, 208), 22050, 0});
    cases.push_back({"MPEG-2 16 kHz stereo (32 kbit/s)",
                     Frames({.version = Mpeg2, .bitrateIndex = 4, .rateIndex = 2}, 144), 16000, 1});
    cases.push_back({"MPEG-2.5 8 kHz mono (8 kbit/s)",
                     Frames({.version = Mpeg25, .bitrateIndex = 1, .rateIndex = 2, .mode = Mono}, 72), 8000, 0});
    cases.push_back({"MPEG-2.5 12 kHz mono",
                     Frames({.version = Mpeg25, .bitrateIndex = 1, .rateIndex = 1, .mode = Mono}, 48), 12000, 0});

    {   // A tag before the frames is stepped over byte by byte.
        Bytes b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20};
        b.resize(b.size() + 20, 0x55);
        const Bytes frames = Frames({.mode = Mono}, 417);
        b.insert(b.end(), frames.begin(), frames.end());
        cases.push_back({"ID3 tag first", b, 44100, 0});
    }
    {   // Mono frames with one joint-stereo frame among them.
        Bytes b = Frames({.mode = Mono}, 417, 2);
        Append(b, {.mode = JointStereo, .length = 417});
        const Bytes more = Frames({.mode = Mono}, 417, 2);
        b.insert(b.end(), more.begin(), more.end());
        cases.push_back({"mono with one joint-stereo frame", b, 44100, 1});
    }
    {   // 22.05 kHz frames then 44.1 kHz frames: the highest rate counts.
        Bytes b = Frames({.version = Mpeg2, .bitrateIndex = 8, .mode = Mono}, 208, 2);
        const Bytes more = Frames({.mode = Mono}, 417, 2);
        b.insert(b.end(), more.begin(), more.end());
        cases.push_back({"22.05 then 44.1 kHz", b, 44100, 0});
    }
    for (unsigned padding : {0u, 1u}) {
        // The walk jumps by the frame length (417, or 418 with padding): a 48 kHz header inside
        // the frame's data is never read.
        Bytes b;
        Append(b, {.padding = padding, .mode = Mono, .length = 417 + padding});
        Append(b, {.rateIndex = 1, .mode = Stereo, .length = 0});
        b.resize(417 + padding, 0);
        Append(b, {.mode = Mono, .length = 417});
        cases.push_back({padding ? "jump of 418 with padding" : "jump of 417", b, 44100, 0});
    }
    {   // A header with the free-format bit rate or a reserved rate is stepped over.
        Bytes b;
        Append(b, {.bitrateIndex = 0, .rateIndex = 1, .length = 0});
        Append(b, {.bitrateIndex = 15, .rateIndex = 1, .length = 0});
        Append(b, {.rateIndex = 3, .length = 0});
        const Bytes frames = Frames({.mode = Mono}, 417, 2);
        b.insert(b.end(), frames.begin(), frames.end());
        cases.push_back({"invalid headers before frames", b, 44100, 0});
    }
    {   // A header that no other follows is no frame: a stereo 48 kHz match in other data (as a
        // WAV or AAC file holds by chance) before mono frames, and a lone header after them.
        Bytes b;
        Append(b, {.rateIndex = 1, .length = 500});
        const Bytes frames = Frames({.mode = Mono}, 417, 2);
        b.insert(b.end(), frames.begin(), frames.end());
        b.resize(b.size() + 50, 0x12);
        Append(b, {.bitrateIndex = 14, .length = 100});
        cases.push_back({"lone headers around frames", b, 44100, 0});
        Bytes lone(300, 0x12);
        Append(lone, {.length = 417});
        lone.resize(lone.size() + 300, 0x12);
        cases.push_back({"a lone header in other data", lone, kMp3NoRate, 1});
    }
    {   // Layer II frames (160 kbit/s at 48 kHz: 480 bytes) whose data holds what looks like a
        // Layer III header: the frames are stepped over whole, so nothing is found.
        Bytes b;
        for (int i = 0; i < 3; ++i) {
            const std::size_t at = b.size();
            Append(b, {.layer = Layer2, .rateIndex = 1, .length = 0});
            Append(b, {.length = 0});
            b.resize(at + 480, 0);
        }
        cases.push_back({"Layer II only", b, kMp3NoRate, 1});
    }
    cases.push_back({"reserved version", Bytes{0xFF, 0xEA, 0x90, 0x00, 0, 0, 0, 0}, kMp3NoRate, 1});
    cases.push_back({"three bytes", Bytes{0xFF, 0xFB, 0x90}, kMp3NoRate, 1});
    cases.push_back({"empty", Bytes{}, kMp3NoRate, 1});
    return cases;
}

TEST(ScanMp3Format, WalksFrameHeaders)
{
    for (const auto &c : ScanCases()) {
        SCOPED_TRACE(c.what);
        FilePtr f = MemoryFile(c.bytes);
        ASSERT_TRUE(f);
        std::uint32_t rate = 0;
        int stereo = -1;
        ScanMp3Format(f.get(), rate, stereo);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(stereo, c.stereo);
        if (c.rate != kMp3NoRate) {
            EXPECT_EQ(std::ftell(f.get()), 0); // ready for reading the sound from its start
        }
    }
}

TEST(ScanMp3Format, StartsAtTheCurrentPosition)
{
    // Stereo 48 kHz frames first, then mono 44.1 kHz frames; scanning from the second part sees
    // only the mono frames.
    Bytes b = Frames({.rateIndex = 1}, 384, 2);
    const Bytes mono = Frames({.mode = Mono}, 417, 2);
    b.insert(b.end(), mono.begin(), mono.end());
    FilePtr f = MemoryFile(b);
    std::fseek(f.get(), 2 * 384, SEEK_SET);
    std::uint32_t rate = 0;
    int stereo = -1;
    ScanMp3Format(f.get(), rate, stereo);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(stereo, 0);
}

TEST(Mp3SoundFormatByte, DeclaresTheRateAtOrBelowTheSampleRate)
{
    const struct {
        std::uint32_t rate;
        int stereo;
        std::uint8_t byte;
    } cases[] = {
        {44100, 1, 0x2F}, {22050, 0, 0x2A}, {8000, 0, 0x22}, {48000, 1, 0x2F}, {48000, 0, 0x2E},
        {32000, 1, 0x2B}, {32000, 0, 0x2A}, {24000, 0, 0x2A}, {16000, 0, 0x26}, {12000, 1, 0x27},
        {11025, 0, 0x26}, {11024, 0, 0x22},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Mp3SoundFormatByte(c.rate, c.stereo), c.byte) << c.rate << " Hz, stereo " << c.stereo;
}

// ---- files written by a real encoder ----

// Half a second of a tone encoded by ffmpeg; ID3-tagged like ffmpeg's MP3 files are by default.
std::string Encode(const std::string &name, int rate, int channels, const char *codec)
{
    const std::filesystem::path dir = quillo::testing::ScratchFolder("mp3format");
    const std::string out = (dir / name).string();
    const bool ok = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.5",
                                "-ar", std::to_string(rate), "-ac", std::to_string(channels), "-c:a", codec,
                                "-metadata", "title=Quillo test tone", out}).Succeeded();
    return ok ? out : std::string();
}

Bytes ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct EncodedCase {
    const char *name;
    int rate;
    int channels;
    const char *codec;
    std::uint32_t scannedRate;
    int stereo;
    std::uint8_t formatByte;
};

TEST(ScanMp3Format, ReadsFilesFromARealEncoder)
{
    if (!RunTool({"ffmpeg", "-v", "quiet", "-version"}).Succeeded())
        GTEST_SKIP() << "ffmpeg is not installed";
    const EncodedCase cases[] = {
        {"s44.mp3", 44100, 2, "libmp3lame", 44100, 1, 0x2F},
        {"m22.mp3", 22050, 1, "libmp3lame", 22050, 0, 0x2A},
        {"m8.mp3", 8000, 1, "libmp3lame", 8000, 0, 0x22},
        {"s48.mp3", 48000, 2, "libmp3lame", 48000, 1, 0x2F},
        {"m32.mp3", 32000, 1, "libmp3lame", 32000, 0, 0x2A},
        {"s44.mp2", 44100, 2, "mp2", kMp3NoRate, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Encode(c.name, c.rate, c.channels, c.codec);
        ASSERT_FALSE(path.empty()) << "ffmpeg could not encode it";
        const Bytes bytes = ReadAll(path);
        if (std::string(c.codec) == "libmp3lame") {
            ASSERT_GE(bytes.size(), 3u);
            ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
        }
        FilePtr f(std::fopen(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        std::uint32_t rate = 0;
        int stereo = -1;
        ScanMp3Format(f.get(), rate, stereo);
        EXPECT_EQ(rate, c.scannedRate);
        EXPECT_EQ(stereo, c.stereo);
        if (rate != kMp3NoRate) {
            EXPECT_EQ(Mp3SoundFormatByte(rate, stereo), c.formatByte);
        }
    }

    // A mono file followed by a stereo file's frames is declared stereo.
    const Bytes mono = ReadAll(Encode("mix-m.mp3", 44100, 1, "libmp3lame"));
    const Bytes stereo = ReadAll(Encode("mix-s.mp3", 44100, 2, "libmp3lame"));
    ASSERT_FALSE(mono.empty() || stereo.empty());
    Bytes mixed = mono;
    mixed.insert(mixed.end(), stereo.begin(), stereo.end());
    for (const auto &[bytes, expectStereo] : {std::pair{mono, 0}, std::pair{mixed, 1}}) {
        FilePtr f = MemoryFile(bytes);
        std::uint32_t rate = 0;
        int isStereo = -1;
        ScanMp3Format(f.get(), rate, isStereo);
        EXPECT_EQ(rate, 44100u);
        EXPECT_EQ(isStereo, expectStereo);
    }
}

} // namespace
