// The reference movie end to end in both codecs: 9 seconds, 225 frames from the stand-in
// renderer, with and without sound, checked with ffprobe and ffmpeg and compared with the
// rendered frames.
#include "export/ConvertDibToI420.h"
#include "export/ExportJob.h"
#include "export/VideoCheck.h"
#include "export/XvidEncoder.h"
#include "platform/mp4/BoxReader.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
     {"-t", "3.5", "-ar", "44100", "-b:a", "128k", "-metadata", "title=主图视频", "-id3v2_version", "3"},
     "44100",
     0x6B},
    {"MPEG-2 VBR 22050 Hz, longer than the video",
     {"-t", "11", "-ar", "22050", "-q:a", "5", "-write_xing", "0"},
     "22050",
     0x69},
    {"MPEG-1 CBR 48000 Hz, 12 seconds", {"-t", "12", "-ar", "48000", "-b:a", "128k"}, "48000", 0x6B},
};

struct ReferenceCase {
    VideoCodec codec;
    SoundCase sound;
};

std::vector<ReferenceCase> ReferenceCases()
{
    std::vector<ReferenceCase> cases;
    for (const VideoCodec codec : kBothCodecs)
        for (const SoundCase &sound : kSounds)
            cases.push_back({codec, sound});
    return cases;
}

std::map<std::string, std::string> Probe(const std::string &path, const char *streams,
                                         const char *entries)
{
    auto r = RunTool({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                      entries, "-of", "default=nw=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ParseKeyValues(r.out);
}

// The video samples of an MP4 against what xvidcore makes of the stand-in's 225 frames.
void ExpectXvidSamples(const std::string &mp4)
{
    struct : CXvidEncHandler {
        bool OnEncodedFrame(const uint8_t *data, int, int length) override
        {
            stream.append(reinterpret_cast<const char *>(data), std::size_t(length));
            return true;
        }
        std::string stream;
    } sink;
    CXvidEncoder::GlobalInit();
    CXvidEncoder encoder;
    encoder.Attach(540, 540, &sink);
    ASSERT_TRUE(encoder.Open());
    std::vector<uint8_t> yuv(540 * 540 * 3 / 2);
    for (int i = 0; i < 225; ++i) {
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(StandInPicture(i, 540, 540).data(), 540, 540, yuv.data(), length);
        encoder.Encode(yuv.data());
    }
    encoder.Close();

    auto packets = RunTool(
        {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pos,size", "-of", "csv=p=0", mp4});
    BoxFile file(mp4);
    std::string samples;
    for (const auto &row : ParseCsv(packets.out)) {
        ASSERT_EQ(row.size(), 2u) << packets.out;
        const std::size_t size = std::stoul(row[0]), pos = std::stoul(row[1]);
        ASSERT_LE(pos + size, file.bytes.size());
        samples.append(reinterpret_cast<const char *>(file.bytes.data() + pos), size);
    }
    EXPECT_EQ(samples.size(), sink.stream.size());
    EXPECT_TRUE(samples == sink.stream) << "the samples are the encoder's bytes";
}

void PrintTo(const ReferenceCase &c, std::ostream *os)
{
    *os << CodecName(c.codec) << ", " << c.sound.name;
}

class ReferenceMovie : public ::testing::TestWithParam<ReferenceCase> {};

} // namespace

TEST_P(ReferenceMovie, PlaysAsRenderedWithItsSound)
{
    const SoundCase &sound = GetParam().sound;
    const VideoCodec codec = GetParam().codec;
    const bool h264 = codec == VideoCodec::H264;
    fs::path dir = FreshFolder("reference");
    UseTempFolder(dir / "tmp");
    JobSetup setup;
    setup.mp4Path = (dir / "out.mp4").string();
    // The worker is told the codec only for H.264: one told nothing writes MPEG-4 Part 2.
    if (h264)
        setup.codec = codec;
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

    // One video stream: 540 x 540 4:2:0, 25 fps, 225 frames, from 0 to 9.00 s.
    auto types = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                          "csv=p=0", setup.mp4Path});
    EXPECT_EQ(types.out, sound.mp3Arguments.empty() ? "video\n" : "video\naudio\n");
    auto video = Probe(setup.mp4Path, "v",
                       "stream=codec_name,profile,level,pix_fmt,width,height,r_frame_rate,avg_frame_rate,nb_frames,"
                       "start_time,duration");
    EXPECT_EQ(video["codec_name"], h264 ? "h264" : "mpeg4");
    if (h264) {
        EXPECT_EQ(video["profile"], "High");
        EXPECT_LE(std::stoi(video["level"]), 31);
    }
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], "540");
    EXPECT_EQ(video["height"], "540");
    EXPECT_EQ(video["r_frame_rate"], "25/1");
    EXPECT_EQ(video["avg_frame_rate"], "25/1");
    EXPECT_EQ(video["nb_frames"], "225");
    EXPECT_EQ(video["start_time"], "0.000000") << "the first picture shows at 0";
    EXPECT_EQ(video["duration"], "9.000000");

    // The index comes before the samples, so that a player starts before the file has arrived.
    {
        BoxFile boxes(setup.mp4Path);
        std::vector<std::string> top;
        for (const Box &box : boxes.TopLevel())
            top.push_back(box.type);
        EXPECT_EQ(top, (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    }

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
        const double rate = std::stod(mp3Values["sample_rate"]);
        double mp3Seconds = std::stod(mp3Values["nb_read_packets"]) * samplesPerFrame / rate;
        // The sound ends with the picture: the frames that start before 9 s, the last of them
        // reaching past it by less than a frame. A shorter sound stays whole.
        const double framesBeforeTheEnd = std::ceil(9.0 * rate / samplesPerFrame);
        const double kept = std::min(mp3Seconds, framesBeforeTheEnd * samplesPerFrame / rate);
        EXPECT_NEAR(std::stod(audio["duration"]), kept, 0.001);
        auto file = Probe(setup.mp4Path, "a", "format=duration");
        EXPECT_GE(std::stod(file["duration"]), 9.0);
        EXPECT_LT(std::stod(file["duration"]), 9.0 + samplesPerFrame / rate) << "as long as the movie";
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

    // The video esds carries the VOS and VOL headers for players that read only the container;
    // the avcC the SPS and PPS with their profile (High) and level (at most 3.1).
    if (h264) {
        BoxFile boxes(setup.mp4Path);
        Box avcC;
        ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/avc1/avcC", avcC));
        const uint64_t at = boxes.Payload(avcC);
        EXPECT_EQ(boxes.bytes[at], 1) << "configuration version";
        EXPECT_EQ(boxes.bytes[at + 1], 100) << "High profile";
        EXPECT_LE(boxes.bytes[at + 3], 31) << "level";
        EXPECT_EQ(boxes.bytes[at + 4], 0xFF) << "4-byte NAL unit lengths";
        EXPECT_EQ(boxes.bytes[at + 5], 0xE1) << "one SPS";
        EXPECT_EQ(boxes.bytes[at + 8] & 0x1F, 7);
        // B-frames: composition offsets, and an edit that starts the picture at its first frame
        // and lasts as long as the movie.
        Box elst;
        ASSERT_TRUE(boxes.Find("moov/trak/edts/elst", elst));
        EXPECT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/ctts", avcC));
        EXPECT_EQ(boxes.U32(boxes.Payload(elst) + 4), 1u);
        EXPECT_EQ(boxes.U32(boxes.Payload(elst) + 8), 225u * 3600u);
    } else {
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
    // visual 0xF5 for MPEG-4 Part 2 (none required for H.264), audio 0xF3 only with sound.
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
        EXPECT_EQ(boxes.bytes[at + 3], h264 ? 0xFF : 0xF5);
    }

    // Every video sample that the encoder marked as a key frame is a sync sample, and only those
    // (in decode order, which the packets and ffprobe's frames both follow); H.264 has one at
    // least every two seconds.
    {
        auto flags = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "packet=flags", "-of", "csv=p=0", setup.mp4Path});
        auto keys = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame",
                             "-of", "csv=p=0", setup.mp4Path});
        auto flagRows = ParseCsv(flags.out), keyRows = ParseCsv(keys.out);
        ASSERT_EQ(flagRows.size(), 225u) << flags.err;
        ASSERT_EQ(keyRows.size(), 225u) << keys.err;
        std::vector<std::size_t> mismatched;
        std::size_t longestRun = 0, run = 0;
        for (std::size_t i = 0; i < flagRows.size(); ++i) {
            if ((flagRows[i][0][0] == 'K') != (keyRows[i][0] == "1"))
                mismatched.push_back(i);
            run = flagRows[i][0][0] == 'K' ? 0 : run + 1;
            longestRun = std::max(longestRun, run);
        }
        EXPECT_TRUE(mismatched.empty()) << mismatched.size() << " frames, the first "
                                        << mismatched.front();
        if (h264) {
            EXPECT_LT(longestRun, 50u) << "frames without a key frame";
        }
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
        std::cout << CodecName(codec) << ": mean PSNR " << sum / frames << " dB, worst frame " << worst << " dB, "
                  << fs::file_size(setup.mp4Path) << " bytes\n";
    }

    // The MPEG-4 Part 2 samples are xvidcore's output for the frames, byte for byte, in order:
    // what the files made before the index moved to the front and the sound was cut held too.
    if (!h264)
        ExpectXvidSamples(setup.mp4Path);
}

namespace {

std::string CaseName(const ::testing::TestParamInfo<ReferenceCase> &info)
{
    static const char *const kSoundNames[] = {"NoSound", "Mpeg1Cbr", "Mpeg2Vbr", "TwelveSeconds"};
    static_assert(std::size(kSoundNames) == std::size(kSounds));
    return std::string(info.param.codec == VideoCodec::H264 ? "H264" : "Mpeg4") +
           kSoundNames[info.index % std::size(kSounds)];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(CodecsAndSounds, ReferenceMovie, ::testing::ValuesIn(ReferenceCases()), CaseName);
