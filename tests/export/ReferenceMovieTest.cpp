// The reference movie end to end: 9 seconds, 225 frames from the stand-in renderer, with and
// without sound, checked with ffprobe and ffmpeg and compared with the rendered frames.
#include "export/ExportJob.h"
#include "export/VideoCheck.h"
#include "platform/mp4/BoxReader.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

struct SoundCase {
    const char *name;
    // ffmpeg arguments that make the MP3 from a sine wave (empty: no sound)
    std::vector<std::string> mp3Arguments;
    const char *sampleRate;
    uint8_t objectType;
};

const SoundCase kSounds[] = {
    {"no sound", {}, "", 0},
    {"MPEG-1 CBR 44100 Hz with an ID3v2 tag, shorter than the video",
     {"-t", "3.5", "-ar", "44100", "-b:a", "128k", "-metadata", "title=主图视频", "-id3v2_version",
      "3"},
     "44100", 0x6B},
    {"MPEG-2 VBR 22050 Hz, longer than the video",
     {"-t", "11", "-ar", "22050", "-q:a", "5", "-write_xing", "0"}, "22050", 0x69},
};

std::map<std::string, std::string> Probe(const std::string &path, const char *streams,
                                         const char *entries)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                      entries, "-of", "default=nw=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ParseKeyValues(r.out);
}

void PrintTo(const SoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReferenceMovie : public ::testing::TestWithParam<SoundCase> {};

} // namespace

TEST_P(ReferenceMovie, PlaysAsRenderedWithItsSound)
{
    const SoundCase &sound = GetParam();
    fs::path dir = FreshFolder("reference" + std::to_string(sound.objectType));
    UseTempFolder(dir / "tmp");
    JobSetup setup;
    setup.mp4Path = (dir / "out.mp4").string();
    if (!sound.mp3Arguments.empty()) {
        setup.mp3Path = (dir / "sound.mp3").string();
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "sine=frequency=440:sample_rate=44100:duration=20"};
        args.insert(args.end(), sound.mp3Arguments.begin(), sound.mp3Arguments.end());
        args.insert(args.end(), {"-c:a", "libmp3lame", setup.mp3Path});
        auto made = RunTool(args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    JobResult result;
    RunOneJob(setup, result);
    ASSERT_TRUE(result.target.errors.empty()) << result.target.details[0];
    ASSERT_EQ(result.target.Count(Notification::Kind::Progress), 225);
    EXPECT_TRUE(FrameBitmapsIn(dir / "tmp").empty());

    // One MPEG-4 Part 2 video stream: 540 x 540, 25 fps, 225 frames, 9.00 s.
    auto types = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                          "csv=p=0", setup.mp4Path});
    EXPECT_EQ(types.out, sound.mp3Arguments.empty() ? "video\n" : "video\naudio\n");
    auto video = Probe(setup.mp4Path, "v",
                       "stream=codec_name,width,height,r_frame_rate,avg_frame_rate,nb_frames,duration");
    EXPECT_EQ(video["codec_name"], "mpeg4");
    EXPECT_EQ(video["width"], "540");
    EXPECT_EQ(video["height"], "540");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(video["avg_frame_rate"], "25/1");
    EXPECT_EQ(video["nb_frames"], "225");
    EXPECT_EQ(video["duration"], "9.000000");

    auto audio = Probe(setup.mp4Path, "a", "stream=codec_name,sample_rate,time_base,duration");
    if (sound.mp3Arguments.empty()) {
        EXPECT_TRUE(audio.empty()) << "no audio stream without an MP3";
    } else {
        EXPECT_EQ(audio["codec_name"], "mp3");
        EXPECT_EQ(audio["sample_rate"], sound.sampleRate);
        EXPECT_EQ(audio["time_base"], std::string("1/") + sound.sampleRate);
        // The MP3's audio as ffmpeg's own MP3 reader sees it: its frames (an encoder's tag
        // frame is no audio) times the samples per frame.
        auto mp3 = RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                            "stream=nb_read_packets,sample_rate", "-of", "default=nw=1",
                            setup.mp3Path});
        auto mp3Values = ParseKeyValues(mp3.out);
        double samplesPerFrame = sound.objectType == 0x6B ? 1152 : 576;
        double mp3Seconds = std::stod(mp3Values["nb_read_packets"]) * samplesPerFrame /
                            std::stod(mp3Values["sample_rate"]);
        EXPECT_NEAR(std::stod(audio["duration"]), mp3Seconds, 0.001);
        // The audio object type says which MPEG audio version the track holds.
        BoxFile boxes(setup.mp4Path);
        Box esds;
        ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/mp4a/esds", esds));
        std::vector<uint8_t> bytes(boxes.bytes.begin() + long(esds.offset),
                                   boxes.bytes.begin() + long(esds.offset + esds.size));
        const uint8_t configTag[] = {0x04, 0x80, 0x80, 0x80};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(configTag), std::end(configTag));
        ASSERT_NE(at, bytes.end());
        EXPECT_EQ(at[5], sound.objectType);
    }

    // The video esds carries the VOS and VOL headers for players that read only the container.
    {
        BoxFile boxes(setup.mp4Path);
        Box esds;
        ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/mp4v/esds", esds));
        std::vector<uint8_t> bytes(boxes.bytes.begin() + long(esds.offset),
                                   boxes.bytes.begin() + long(esds.offset + esds.size));
        const uint8_t vos[] = {0x00, 0x00, 0x01, 0xB0, 0xF4};
        const uint8_t vol[] = {0x00, 0x00, 0x01, 0x20};
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(vos), std::end(vos)), bytes.end());
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(vol), std::end(vol)), bytes.end());
    }

    // The movie time scale and the profile-level indications of the initial object descriptor:
    // visual 0xF5, audio 0xF3 only with sound.
    {
        BoxFile boxes(setup.mp4Path);
        Box mvhd, iods;
        ASSERT_TRUE(boxes.Find("moov/mvhd", mvhd));
        ASSERT_EQ(boxes.bytes[boxes.Payload(mvhd)], 0) << "version 0 times";
        EXPECT_EQ(boxes.U32(boxes.Payload(mvhd) + 12), 90000u);
        ASSERT_TRUE(boxes.Find("moov/iods", iods));
        uint64_t at = boxes.Payload(iods) + 4; // after version and flags
        ASSERT_EQ(boxes.bytes[at++], 0x10) << "MP4 initial object descriptor";
        while (boxes.bytes[at++] & 0x80) {
        }
        at += 2; // descriptor id and flags
        // OD, scene, audio, visual, graphics
        EXPECT_EQ(boxes.bytes[at + 2], sound.mp3Arguments.empty() ? 0xFF : 0xF3);
        EXPECT_EQ(boxes.bytes[at + 3], 0xF5);
    }

    // Every video sample that the encoder marked as a key frame is a sync sample, and only those.
    {
        auto flags = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "packet=flags", "-of", "csv=p=0", setup.mp4Path});
        auto types = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "frame=pict_type", "-of", "csv=p=0", setup.mp4Path});
        auto flagRows = ParseCsv(flags.out), typeRows = ParseCsv(types.out);
        ASSERT_EQ(flagRows.size(), 225u) << flags.err;
        ASSERT_EQ(typeRows.size(), 225u) << types.err;
        std::vector<std::size_t> mismatched;
        for (std::size_t i = 0; i < flagRows.size(); ++i)
            if ((flagRows[i][0][0] == 'K') != (typeRows[i][0] == "I"))
                mismatched.push_back(i);
        EXPECT_TRUE(mismatched.empty()) << mismatched.size() << " frames, the first "
                                        << mismatched.front();
    }

    // Decoding reports nothing.
    auto check = RunTool({"ffmpeg", "-v", "error", "-i", setup.mp4Path, "-f", "null", "-"});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.out + check.err, "");

    // The decoded frames match the rendered frames.
    if (sound.mp3Arguments.empty()) {
        std::string raw = (dir / "decoded.rgb").string();
        auto decode = RunTool({"ffmpeg", "-v", "error", "-i", setup.mp4Path, "-f", "rawvideo",
                               "-pix_fmt", "rgb24", raw});
        ASSERT_EQ(decode.exitCode, 0) << decode.err;
        std::ifstream in(raw, std::ios::binary);
        const std::size_t frameBytes = 540 * 540 * 3;
        std::vector<uint8_t> decoded(frameBytes);
        double sum = 0, worst = 100;
        int frames = 0;
        while (in.read(reinterpret_cast<char *>(decoded.data()), std::streamsize(frameBytes))) {
            auto rendered = TopDownRgb(StandInPicture(frames, 540, 540), 540, 540);
            double psnr = Psnr(rendered.data(), decoded.data(), frameBytes);
            sum += psnr;
            worst = std::min(worst, psnr);
            ++frames;
        }
        ASSERT_EQ(frames, 225);
        EXPECT_GE(sum / frames, 36.0) << "worst frame " << worst;
        fs::remove(raw);
        std::cout << "mean PSNR " << sum / frames << " dB, worst frame " << worst << " dB\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Sounds, ReferenceMovie, ::testing::ValuesIn(kSounds),
                         [](const auto &info) {
                             return std::string(info.index == 0   ? "NoSound"
                                                : info.index == 1 ? "Mpeg1Cbr"
                                                                  : "Mpeg2Vbr");
                         });
