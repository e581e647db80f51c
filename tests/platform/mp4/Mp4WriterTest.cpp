// The MP4 writer checked with ffprobe and ffmpeg (outside readers) and by walking the boxes it
// wrote.
#include "platform/mp4/mp4.h"
#include "platform/mp4/BoxReader.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quillo::testing::Box;
using quillo::testing::BoxFile;
using quillo::testing::FileSizeLimit;
using quillo::testing::ParseCsv;
using quillo::testing::ParseKeyValues;
using quillo::testing::RunTool;

namespace {

// Paths sit in the "mp4" scratch folder; a name holding a slash points into a subfolder nobody
// creates, which FailuresAreReported relies on to make MP4Create fail.
std::string TempPath(const std::string &name)
{
    return (quillo::testing::ScratchFolder("mp4") / name).string();
}

// Video samples are arbitrary bytes; audio samples are MP3 frames (header, silence) because
// ffprobe re-frames MP3 by its headers.
std::vector<uint8_t> SampleBytes(int index, uint32_t size, uint32_t mp3Header)
{
    // Video bytes follow index * 37 + j * 11 + 1, cut to 8 bits, so samples of the same size still
    // differ; sample 1 starts 38, 49, 60. Audio samples are all zero except the header.
    std::vector<uint8_t> bytes(size);
    for (uint32_t j = 0; j < size; ++j)
        bytes[j] = mp3Header ? 0 : uint8_t(index * 37 + j * 11 + 1);
    // The header goes in big-endian, 0xFFFB9000 becoming FF FB 90 00; every audio sample in the
    // scenarios is over 200 bytes, so the four bytes always fit.
    for (int j = 0; j < 4 && mp3Header; ++j)
        bytes[j] = uint8_t(mp3Header >> (24 - 8 * j));
    return bytes;
}

// One MP4WriteSample call. With MP4_INVALID_DURATION the sample takes the track's fixed duration
// (3600 for video, audioDuration for audio, as the expected packets show); renderingOffset is the
// composition offset in the video's 1/90000 s.
struct Sample {
    int track; // 0 video, 1 audio
    uint32_t size;
    bool sync;
    uint32_t mp3Header = 0;
    MP4Duration duration = MP4_INVALID_DURATION;
    MP4Duration renderingOffset = 0;
};

// One parameterised run. createFlags goes to MP4Create, audioScale also names the output file, and
// the packet rows are compared in the order the samples were written.
struct Scenario {
    const char *name;
    uint32_t createFlags;
    bool withAudio;
    uint32_t audioScale;
    MP4Duration audioDuration;
    uint8_t audioType;
    std::vector<Sample> samples;
    // expected ffprobe packet rows: stream index, pts, duration, flags
    std::vector<std::vector<std::string>> packets;
    // "co64" where MP4_CREATE_64BIT_DATA asks for 64-bit chunk offsets, "stco" otherwise.
    const char *chunkOffsetBox;
    // The video's edit: its media time (0: no edit list) and length, each in 1/90000 s.
    MP4Timestamp editStart = 0;
    MP4Duration editDuration = 0;
};

// Audio sizes are the frame lengths of their headers (417 and 418 at MPEG-1 128 kbit/s with and
// without padding, 208 and 209 for MPEG-2), and audio pts count in the audio scale. In the MPEG-2
// case the first video sample lasts 7200, so the next video packet starts at 7200. In the B-frame
// case the second picture is shown at 1 * 3600 + 10800 - 3600 = 10800.
const Scenario kScenarios[] = {
    {"video only, key frames listed",
     0,
     false,
     0,
     0,
     0,
     {{0, 300, true}, {0, 120, false}, {0, 90, false}, {0, 250, true}, {0, 80, false}},
     {{"0", "0", "3600", "K_"},
      {"0", "3600", "3600", "__"},
      {"0", "7200", "3600", "__"},
      {"0", "10800", "3600", "K_"},
      {"0", "14400", "3600", "__"}},
     "stco"},
    {"video and MPEG-1 audio interleaved, 64-bit offsets",
     MP4_CREATE_64BIT_DATA,
     true,
     44100,
     1152,
     MP4_MPEG1_AUDIO_TYPE,
     {{0, 200, true},
      {1, 417, true, 0xFFFB9000},
      {1, 418, true, 0xFFFB9200},
      {0, 60, false},
      {1, 417, true, 0xFFFB9000},
      {0, 70, false}},
     {{"0", "0", "3600", "K_"},
      {"1", "0", "1152", "K_"},
      {"1", "1152", "1152", "K_"},
      {"0", "3600", "3600", "__"},
      {"1", "2304", "1152", "K_"},
      {"0", "7200", "3600", "__"}},
     "co64"},
    {"MPEG-2 audio, a video sample with its own duration",
     0,
     true,
     22050,
     576,
     MP4_MPEG2_AUDIO_TYPE,
     {{0, 100, true, 0, 7200},
      {1, 208, true, 0xFFF38000},
      {1, 209, true, 0xFFF38200},
      {0, 90, false},
      {1, 208, true, 0xFFF38000}},
     {{"0", "0", "7200", "K_"},
      {"1", "0", "576", "K_"},
      {"1", "576", "576", "K_"},
      {"0", "7200", "3600", "__"},
      {"1", "1152", "576", "K_"}},
     "stco"},
    // Shown 0 3 1 2 4: each picture's decode slot (0 1 2 3 4) plus its offset, less the edit's
    // one frame.
    {"video with B-frames: composition offsets and an edit that shows the first picture at 0",
     0,
     false,
     0,
     0,
     0,
     {{0, 300, true, 0, MP4_INVALID_DURATION, 3600},
      {0, 120, false, 0, MP4_INVALID_DURATION, 10800},
      {0, 90, false, 0, MP4_INVALID_DURATION, 0},
      {0, 80, false, 0, MP4_INVALID_DURATION, 0},
      {0, 110, false, 0, MP4_INVALID_DURATION, 3600}},
     {{"0", "0", "3600", "K_"},
      {"0", "10800", "3600", "__"},
      {"0", "3600", "3600", "__"},
      {"0", "7200", "3600", "__"},
      {"0", "14400", "3600", "__"}},
     "stco",
     3600,
     18000},
};

// Lets gtest print a scenario by its name in failure messages instead of its bytes.
void PrintTo(const Scenario &s, std::ostream *os)
{
    *os << s.name;
}

class Mp4WriterScenario : public ::testing::TestWithParam<Scenario> {};

} // namespace

TEST_P(Mp4WriterScenario, SamplesReadBackWhereAndWhenTheyWereWritten)
{
    const Scenario &s = GetParam();
    std::string path = TempPath(std::string("scenario") + std::to_string(s.audioScale) + ".mp4");
    // The test later looks for these exact bytes inside the video esds.
    const std::vector<uint8_t> dsi = {0x00, 0x00, 0x01, 0xB0, 0xF5, 0x00, 0x00, 0x01, 0xB5};

    // The movie and the video track both count in 1/90000 s, and each video sample defaults to
    // 3600 units.
    MP4FileHandle file = MP4Create(path.c_str(), s.createFlags);
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    ASSERT_TRUE(MP4SetTimeScale(file, 90000));
    MP4TrackId tracks[2] = {MP4AddVideoTrack(file, 90000, 3600, 540, 540, MP4_MPEG4_VIDEO_TYPE), 0};
    ASSERT_NE(tracks[0], MP4_INVALID_TRACK_ID);
    MP4SetVideoProfileLevel(file, 0xF5);
    ASSERT_TRUE(MP4SetTrackESConfiguration(file, tracks[0], dsi.data(), uint32_t(dsi.size())));
    if (s.withAudio) {
        tracks[1] = MP4AddAudioTrack(file, s.audioScale, s.audioDuration, s.audioType);
        ASSERT_NE(tracks[1], MP4_INVALID_TRACK_ID);
        MP4SetAudioProfileLevel(file, 0xF3);
    }
    // Every sample stays kept, in write order, so packet i from ffprobe can be compared byte for
    // byte with written[i].
    std::vector<std::vector<uint8_t>> written;
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        const Sample &sample = s.samples[i];
        written.push_back(SampleBytes(int(i), sample.size, sample.mp3Header));
        // renderingOffset and sync go through unchanged; a failure stops the scenario before a
        // half-written file is probed.
        ASSERT_TRUE(MP4WriteSample(file, tracks[sample.track], written.back().data(), sample.size, sample.duration,
                                   sample.renderingOffset, sample.sync));
    }
    // Only the B-frame scenario adds an edit; the first edit on a track is expected to get id 1.
    if (s.editStart) {
        ASSERT_EQ(MP4AddTrackEdit(file, tracks[0], MP4_INVALID_EDIT_ID, s.editStart, s.editDuration), 1u);
    }
    ASSERT_TRUE(MP4Close(file));

    // ffprobe prints the requested entries in its own order, not the order asked for; the comment
    // further down gives the column order the checks index by.
    auto probe = RunTool({"ffprobe", "-v", "quiet", "-show_entries",
                          "packet=stream_index,pts,duration,flags,pos,size", "-of", "csv=p=0", path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto rows = ParseCsv(probe.out);
    // One packet per sample written, with no frames merged or split.
    ASSERT_EQ(rows.size(), s.packets.size()) << probe.out;
    BoxFile boxes(path);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("packet " + std::to_string(i));
        // csv order of the entries: stream_index, pts, duration, size, pos, flags
        ASSERT_EQ(rows[i].size(), 6u) << probe.out;
        EXPECT_EQ(rows[i][0], s.packets[i][0]);
        EXPECT_EQ(rows[i][1], s.packets[i][1]);
        EXPECT_EQ(rows[i][2], s.packets[i][2]);
        EXPECT_EQ(rows[i][5], s.packets[i][3]);
        // The packet's bytes in the file are the sample written in the same order.
        std::size_t size = std::stoul(rows[i][3]), pos = std::stoul(rows[i][4]);
        ASSERT_EQ(size, written[i].size());
        // Checked first so that std::equal never reads past the end of the file's bytes.
        ASSERT_LE(pos + size, boxes.bytes.size());
        EXPECT_TRUE(std::equal(written[i].begin(), written[i].end(), boxes.bytes.begin() + pos));
    }

    // Layout: ftyp, the index, then one mdat holding exactly the samples (a player starts before
    // the whole file has arrived).
    auto top = boxes.TopLevel();
    // Exactly three top-level boxes, with no free box or second mdat.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].type, "ftyp");
    EXPECT_EQ(top[1].type, "moov");
    EXPECT_EQ(top[2].type, "mdat");
    uint64_t payload = 0;
    for (const Sample &sample : s.samples)
        payload += sample.size;
    // The mdat holds the samples and nothing else; in the first scenario 300 + 120 + 90 + 250 + 80
    // = 840 payload bytes.
    EXPECT_EQ(top[2].size - top[2].headerSize, payload);
    Box box;
    // Composition offsets and the edit only where samples are reordered.
    EXPECT_EQ(boxes.Find("moov/trak/mdia/minf/stbl/ctts", box), s.editStart != 0);
    EXPECT_EQ(boxes.Find("moov/trak/edts/elst", box), s.editStart != 0);
    if (s.editStart) {
        // A version 0 elst payload: version and flags at 0, entry count at 4, then the segment
        // duration at 8, the media time at 12 and the 16.16 media rate at 16, each 32 bits.
        const uint64_t elst = boxes.Payload(box);
        EXPECT_EQ(boxes.U32(elst + 4), 1u) << "one edit";
        EXPECT_EQ(boxes.U32(elst + 8), s.editDuration);
        EXPECT_EQ(boxes.U32(elst + 12), s.editStart);
        EXPECT_EQ(boxes.U32(elst + 16), 0x00010000u) << "media rate 1";
        auto start = RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "stream=start_time,duration", "-of", "csv=p=0", path});
        // 18000 / 90000 = 0.2 s; the 3600 edit start cancels the first picture's composition
        // offset.
        EXPECT_EQ(start.out, "0.000000,0.200000\n") << "the first picture at 0, for the edit's length";
    }
    EXPECT_TRUE(boxes.Find(std::string("moov/trak/mdia/minf/stbl/") + s.chunkOffsetBox, box));
    // The first stss found belongs to the video trak; the video has non-key samples, so it must
    // list its key frames.
    EXPECT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stss", box)) << "video lists its key frames";
    if (s.withAudio) {
        // skip 1 asks for a second stss anywhere under moov, which only the audio trak could
        // supply.
        EXPECT_FALSE(boxes.Find("moov/trak/mdia/minf/stbl/stss", box, 1))
            << "audio, all sync, has no stss";
    }

    // The video esds carries the decoder configuration after the object type 0x20.
    ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/mp4v/esds", box));
    // The whole esds box, header included, is copied so the search covers every byte of it.
    auto esds = std::vector<uint8_t>(boxes.bytes.begin() + long(box.offset),
                                     boxes.bytes.begin() + long(box.offset + box.size));
    auto dsiAt = std::search(esds.begin(), esds.end(), dsi.begin(), dsi.end());
    EXPECT_NE(dsiAt, esds.end());

    ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/mp4v", box));
    // In a visual sample entry, width and height sit as two 16-bit fields 24 bytes into the
    // payload, so 540 and 540 read back together as one 32-bit value.
    EXPECT_EQ(boxes.U32(boxes.Payload(box) + 24), (540u << 16) | 540u) << "width, height";

    auto streams = RunTool({"ffprobe", "-v", "quiet", "-show_entries",
                            "stream=codec_name,time_base", "-of", "csv=p=0", path});
    auto streamRows = ParseCsv(streams.out);
    // One row per stream, video first; the time base is the last field of each row, and for audio
    // it must equal audioScale.
    ASSERT_EQ(streamRows.size(), s.withAudio ? 2u : 1u) << streams.out;
    EXPECT_EQ(streamRows[0][0], "mpeg4");
    EXPECT_EQ(streamRows[0][1], "1/90000");
    if (s.withAudio) {
        EXPECT_EQ(streamRows[1][0], "mp3");
        EXPECT_EQ(streamRows[1].back(), "1/" + std::to_string(s.audioScale));
    }
}

// Test names become Scenario0 to Scenario3, by index into kScenarios.
INSTANTIATE_TEST_SUITE_P(Layouts, Mp4WriterScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto &info) { return "Scenario" + std::to_string(info.index); });

// A file with a track but no samples still closes, and ffprobe sees one mpeg4 stream.
TEST(Mp4Writer, EmptyVideoTrackIsAValidFile)
{
    std::string path = TempPath("empty.mp4");
    MP4FileHandle file = MP4Create(path.c_str());
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    // The result goes unchecked here; the track added next only needs the file handle.
    MP4SetTimeScale(file, 90000);
    ASSERT_NE(MP4AddVideoTrack(file, 90000, 3600, 540, 540), MP4_INVALID_TRACK_ID);
    ASSERT_TRUE(MP4Close(file));
    auto probe = RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                          "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_EQ(probe.out, "mpeg4\n");
}

TEST(Mp4Writer, FailuresAreReported)
{
    // A folder that does not exist: no file, no handle.
    EXPECT_EQ(MP4Create(TempPath("no-such-folder/out.mp4").c_str()), MP4_INVALID_FILE_HANDLE);
    // An empty path also yields no handle.
    EXPECT_EQ(MP4Create(""), MP4_INVALID_FILE_HANDLE);

    // Calls on no file or on an unknown track do nothing and say so.
    uint8_t byte = 0;
    // The call leaves duration, offset and sync at their defaults; what matters is the invalid
    // handle.
    EXPECT_FALSE(MP4WriteSample(MP4_INVALID_FILE_HANDLE, 1, &byte, 1));
    EXPECT_EQ(MP4AddVideoTrack(MP4_INVALID_FILE_HANDLE, 90000, 3600, 540, 540),
              MP4_INVALID_TRACK_ID);
    EXPECT_FALSE(MP4Close(MP4_INVALID_FILE_HANDLE));

    std::string path = TempPath("unknown-track.mp4");
    MP4FileHandle file = MP4Create(path.c_str());
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    // A zero time scale or zero width is refused before any track exists.
    EXPECT_EQ(MP4AddVideoTrack(file, 0, 3600, 540, 540), MP4_INVALID_TRACK_ID) << "no time scale";
    EXPECT_EQ(MP4AddVideoTrack(file, 90000, 3600, 0, 540), MP4_INVALID_TRACK_ID) << "no width";
    // Track 7 was never added, so writing to it fails.
    EXPECT_FALSE(MP4WriteSample(file, 7, &byte, 1));
    MP4TrackId video = MP4AddVideoTrack(file, 90000, 3600, 540, 540);
    // Edits are appended one after the other; parameter sets belong to H.264 tracks only.
    EXPECT_EQ(MP4AddTrackEdit(file, video, 2, 0, 3600), MP4_INVALID_EDIT_ID) << "not the next edit";
    EXPECT_EQ(MP4AddTrackEdit(file, 7, MP4_INVALID_EDIT_ID, 0, 3600), MP4_INVALID_EDIT_ID) << "no such track";
    const uint8_t sps[] = {0x67, 0x64, 0x00, 0x1F, 0xAC};
    EXPECT_FALSE(MP4AddH264SequenceParameterSet(file, video, sps, sizeof sps)) << "not an H.264 track";
    // The last argument is the NAL length size minus one, so 2 would mean 3-byte lengths and is
    // refused; 3 gives the 4-byte lengths the H.264 test uses.
    EXPECT_EQ(MP4AddH264VideoTrack(file, 90000, 3600, 540, 540, 0x64, 0, 0x1F, 2), MP4_INVALID_TRACK_ID)
        << "NAL unit lengths of 3 bytes do not exist";
    MP4TrackId h264 = MP4AddH264VideoTrack(file, 90000, 3600, 540, 540, 0x64, 0, 0x1F, 3);
    ASSERT_NE(h264, MP4_INVALID_TRACK_ID);
    EXPECT_FALSE(MP4AddH264PictureParameterSet(file, h264, sps, 0)) << "an empty set";
    // Thirty-one sequence parameter sets are taken and the thirty-second is refused, matching the
    // avcC's count limit.
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(MP4AddH264SequenceParameterSet(file, h264, sps, sizeof sps));
    EXPECT_FALSE(MP4AddH264SequenceParameterSet(file, h264, sps, sizeof sps)) << "the avcC counts 31 at most";
    EXPECT_TRUE(MP4Close(file));

    // A device that takes no bytes: the close reports that the file is incomplete.
    if (fs::exists("/dev/full")) {
        MP4FileHandle full = MP4Create("/dev/full");
        ASSERT_NE(full, MP4_INVALID_FILE_HANDLE);
        MP4TrackId track = MP4AddVideoTrack(full, 90000, 3600, 540, 540);
        std::vector<uint8_t> big(4 << 20, 1);
        bool allWritten = MP4WriteSample(full, track, big.data(), uint32_t(big.size()));
        EXPECT_FALSE(MP4Close(full) && allWritten);
    }
}

// 2.5e9 fits in 32 bits (below 2^32, about 4.29e9), but the 5e9 total does not, so the three
// header boxes must carry 64-bit times.
TEST(Mp4Writer, DurationsBeyond32BitsUseVersion1TimeBoxes)
{
    // Two samples of 2.5e9 units: each fits stts, their sum (the track and movie duration) does not.
    std::string path = TempPath("long.mp4");
    MP4FileHandle file = MP4Create(path.c_str());
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    MP4SetTimeScale(file, 90000);
    MP4TrackId track = MP4AddVideoTrack(file, 90000, 3600, 540, 540);
    uint8_t bytes[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}};
    ASSERT_TRUE(MP4WriteSample(file, track, bytes[0], 8, 2500000000ULL, 0, true));
    ASSERT_TRUE(MP4WriteSample(file, track, bytes[1], 8, 2500000000ULL, 0, false));
    ASSERT_TRUE(MP4Close(file));

    BoxFile boxes(path);
    for (const char *name : {"moov/mvhd", "moov/trak/tkhd", "moov/trak/mdia/mdhd"}) {
        Box box;
        ASSERT_TRUE(boxes.Find(name, box)) << name;
        // The first payload byte of a full box is its version.
        EXPECT_EQ(boxes.bytes[boxes.Payload(box)], 1) << name << " has version 1";
    }
    auto probe = RunTool({"ffprobe", "-v", "error", "-show_entries",
                          "stream=duration_ts,nb_frames:format=duration", "-of", "csv=p=0", path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    auto rows = ParseCsv(probe.out);
    ASSERT_EQ(rows.size(), 2u) << probe.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"5000000000", "2"}));
    // The format duration is 5e9 / 90000 = 55555.555556 s.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"55555.555556"}));
}

namespace {

// The NAL units of an H.264 Annex B byte stream, each without its start code.
std::vector<std::vector<uint8_t>> NalUnits(const std::vector<uint8_t> &stream)
{
    // Each 00 00 01 marks the start of a unit; a unit begins right after it.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i + 3 <= stream.size(); ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            starts.push_back(i + 3);
    std::vector<std::vector<uint8_t>> units;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // A unit ends where the next start code begins, three bytes before the next start, or at
        // the end of the stream.
        std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
        while (end > starts[k] && stream[end - 1] == 0) // the zero byte of a 4-byte start code
            --end;
        units.emplace_back(stream.begin() + long(starts[k]), stream.begin() + long(end));
    }
    return units;
}

std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(Mp4Writer, H264TrackCarriesItsParameterSetsInAvcC)
{
    // A stream made by ffmpeg's libx264 (High profile, no B-frames) goes into an avc1 track: its
    // sequence and picture parameter sets into the avcC, each picture as one sample of
    // length-prefixed NAL units. ffmpeg then decodes the MP4 to the very pictures of the stream.
    const std::string raw = TempPath("stream.264"), path = TempPath("h264.mp4");
    auto made =
        RunTool({"ffmpeg",    "-v", "error", "-y",      "-f",         "lavfi", "-i",       "testsrc=size=96x64:rate=25",
                 "-frames:v", "6",  "-c:v",  "libx264", "-profile:v", "high",  "-pix_fmt", "yuv420p",
                 "-bf",       "0",  "-f",    "h264",    raw});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::vector<uint8_t> sps, pps;
    std::vector<std::pair<std::vector<uint8_t>, bool>> pictures; // sample, and whether an IDR picture
    for (const auto &nal : NalUnits(FileBytes(raw))) {
        // The low five bits of the first byte give the NAL type: 7 is SPS, 8 PPS, 5 an IDR slice,
        // 1 a non-IDR slice.
        const int type = nal.at(0) & 0x1F;
        if (type == 7)
            sps = nal;
        else if (type == 8)
            pps = nal;
        // Parameter sets and any other unit types go only into the avcC, never into samples; each
        // slice becomes one sample, so the count of 6 also checks one slice per picture.
        if (type != 1 && type != 5)
            continue;
        // A 4-byte big-endian length prefix, matching the length size of 4 chosen for the track.
        std::vector<uint8_t> sample = {uint8_t(nal.size() >> 24), uint8_t(nal.size() >> 16), uint8_t(nal.size() >> 8),
                                       uint8_t(nal.size())};
        sample.insert(sample.end(), nal.begin(), nal.end());
        pictures.emplace_back(sample, type == 5);
    }
    ASSERT_GE(sps.size(), 4u);
    ASSERT_FALSE(pps.empty());
    ASSERT_EQ(pictures.size(), 6u);

    MP4FileHandle file = MP4Create(path.c_str());
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    MP4SetTimeScale(file, 90000);
    // sps[1], sps[2] and sps[3] are profile_idc, the constraint flags and level_idc, which the
    // avcC repeats.
    MP4TrackId track = MP4AddH264VideoTrack(file, 90000, 3600, 96, 64, sps[1], sps[2], sps[3], 3);
    ASSERT_NE(track, MP4_INVALID_TRACK_ID);
    ASSERT_TRUE(MP4AddH264SequenceParameterSet(file, track, sps.data(), uint16_t(sps.size())));
    ASSERT_TRUE(MP4AddH264PictureParameterSet(file, track, pps.data(), uint16_t(pps.size())));
    for (const auto &[sample, idr] : pictures)
        ASSERT_TRUE(MP4WriteSample(file, track, sample.data(), uint32_t(sample.size()), MP4_INVALID_DURATION, 0, idr));
    ASSERT_TRUE(MP4Close(file));

    auto probe = RunTool({"ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_name,profile,width,height,pix_fmt,nb_frames", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.out, "h264,High,96,64,yuv420p,6\n") << probe.err;
    // framemd5 hashes each decoded frame, so equal lists mean the MP4 decodes to the same pictures
    // as the raw stream.
    auto decodedMp4 = RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"});
    auto decodedRaw = RunTool({"ffmpeg", "-v", "error", "-i", raw, "-f", "framemd5", "-"});
    EXPECT_EQ(decodedMp4.err, "");
    // Lines starting with '#' are framemd5's header; the hash is the last field of every other
    // row.
    const auto hashes = [](const std::string &framemd5) {
        std::vector<std::string> md5;
        for (const auto &row : ParseCsv(framemd5))
            if (!row.empty() && row[0][0] != '#')
                md5.push_back(row.back());
        return md5;
    };
    EXPECT_EQ(hashes(decodedMp4.out), hashes(decodedRaw.out));
    EXPECT_EQ(hashes(decodedMp4.out).size(), 6u);

    // avcC: version 1, the SPS's profile, compatibility and level, 4-byte lengths, one SPS and one
    // PPS, then High's chroma format (4:2:0) and bit depths (8).
    BoxFile boxes(path);
    Box avcC;
    ASSERT_TRUE(boxes.Find("moov/trak/mdia/minf/stbl/stsd/avc1/avcC", avcC));
    // 0xFF is reserved bits plus a length size of 4, 0xE1 is reserved bits plus one SPS, and the
    // trailing bytes are the High-profile fields: 4:2:0 chroma, 8-bit luma and chroma, and no SPS
    // extensions.
    std::vector<uint8_t> expected = {
        1, sps[1], sps[2], sps[3], 0xFF, 0xE1, uint8_t(sps.size() >> 8), uint8_t(sps.size())};
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.insert(expected.end(), {1, uint8_t(pps.size() >> 8), uint8_t(pps.size())});
    expected.insert(expected.end(), pps.begin(), pps.end());
    expected.insert(expected.end(), {0xFD, 0xF8, 0xF8, 0});
    const auto at = boxes.bytes.begin() + long(boxes.Payload(avcC));
    EXPECT_EQ(std::vector<uint8_t>(at, at + long(avcC.size - avcC.headerSize)), expected);
    Box ftyp;
    ASSERT_TRUE(boxes.Find("ftyp", ftyp));
    // Compatible brands begin 16 bytes in, after the 8-byte header, the major brand and the minor
    // version.
    const std::string brands(boxes.bytes.begin() + long(ftyp.offset + 16),
                             boxes.bytes.begin() + long(ftyp.offset + ftyp.size));
    EXPECT_EQ(brands, "isomiso2avc1mp41");
}

TEST(Mp4Writer, NoRoomToPutTheIndexInFrontFailsTheClose)
{
    // The samples reach the file, but moving them up behind the index would make it larger than
    // the process may write: the close fails with EFBIG, as with a full disk.
    const std::string path = TempPath("no-room-for-index.mp4");
    // Five samples of 100000 bytes each, written while the mdat still sits right after ftyp.
    std::vector<uint8_t> sample(100000, 7);
    MP4FileHandle file = MP4Create(path.c_str());
    ASSERT_NE(file, MP4_INVALID_FILE_HANDLE);
    MP4TrackId track = MP4AddVideoTrack(file, 90000, 3600, 540, 540);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(MP4WriteSample(file, track, sample.data(), uint32_t(sample.size())));
    // ftyp (28 bytes) and the mdat header (16) before the samples while they are written.
    const FileSizeLimit limit(28 + 16 + 5 * sample.size() + 10);
    ASSERT_TRUE(limit.Valid());
    // Cleared first so that the EFBIG check can only pass if MP4Close itself sets errno.
    errno = 0;
    EXPECT_FALSE(MP4Close(file));
    EXPECT_EQ(errno, EFBIG);
}
