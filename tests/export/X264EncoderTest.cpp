// The libx264 wrapper: what reaches the sink, what the stream says about the encoder's set-up
// (read back by ffprobe), the pictures' order, and the lifecycle rules.
#include "export/ConvertDibToI420.h"
#include "export/StandInRenderer.h"
#include "export/VideoCheck.h"
#include "export/X264Encoder.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>

using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

constexpr int kSide = 540;

// The pictures as the sink got them.
struct PictureSink : CXvidEncHandler {
    bool OnEncodedFrame(const uint8_t *, int, int) override
    {
        ++inOrderCalls;
        return true;
    }
    bool OnEncodedPicture(const EncodedPicture &picture) override
    {
        samples.emplace_back(reinterpret_cast<const char *>(picture.data), std::size_t(picture.length));
        keyFrames.push_back(picture.keyFrame != 0);
        renderingOffsets.push_back(picture.renderingOffset);
        return true;
    }
    std::vector<std::string> samples; // NAL units, each behind its 4-byte length
    std::vector<bool> keyFrames;
    std::vector<int> renderingOffsets;
    int inOrderCalls = 0;
};

std::vector<std::vector<uint8_t>> I420Frames(int count, int first = 0)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = first; i < first + count; ++i) {
        auto picture = StandInPicture(i, kSide, kSide);
        std::vector<uint8_t> yuv(kSide * kSide * 3 / 2);
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(picture.data(), kSide, kSide, yuv.data(), length);
        frames.push_back(std::move(yuv));
    }
    return frames;
}

// Encodes the frames with `threads` threads; the encoder's parameter sets come back too.
H264ParameterSets Encode(const std::vector<std::vector<uint8_t>> &frames, PictureSink &sink, int threads)
{
    CX264Encoder encoder(threads);
    encoder.Attach(kSide, kSide, &sink);
    EXPECT_TRUE(encoder.Open());
    int out = 0;
    for (const auto &f : frames)
        out += encoder.Encode(f.data());
    out += encoder.Flush();
    EXPECT_EQ(out, int(frames.size())) << "every frame comes out, in Encode or in Flush";
    const H264ParameterSets sets = encoder.ParameterSets();
    EXPECT_TRUE(encoder.Close());
    return sets;
}

// An Annex B stream of the parameter sets and the samples, for ffprobe and ffmpeg.
std::string SaveAnnexB(const std::string &name, const H264ParameterSets &sets, const std::vector<std::string> &samples)
{
    const std::string startCode("\0\0\0\1", 4);
    std::string stream = startCode + std::string(sets.sequence.begin(), sets.sequence.end()) + startCode +
                         std::string(sets.picture.begin(), sets.picture.end());
    for (const std::string &sample : samples) {
        for (std::size_t at = 0; at + 4 <= sample.size();) {
            const auto *p = reinterpret_cast<const uint8_t *>(sample.data() + at);
            const std::size_t length =
                std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | p[3];
            EXPECT_LE(at + 4 + length, sample.size()) << "NAL units fill the sample exactly";
            stream += startCode + sample.substr(at + 4, length);
            at += 4 + length;
        }
    }
    const std::string path = (ScratchFolder("x264") / name).string();
    std::ofstream(path, std::ios::binary) << stream;
    return path;
}

} // namespace

TEST(X264Encoder, EveryFrameReachesTheSinkAsTheStreamDescribesIt)
{
    // Frames across a slide change and past two seconds, so that key frames have reason to come.
    const auto frames = I420Frames(80, 40);
    PictureSink sink;
    const H264ParameterSets sets = Encode(frames, sink, 2);
    ASSERT_EQ(sink.samples.size(), frames.size());
    EXPECT_EQ(sink.inOrderCalls, 0) << "every picture comes with its rendering offset";
    ASSERT_GE(sets.sequence.size(), 4u);
    EXPECT_EQ(sets.sequence[0] & 0x1F, 7) << "a sequence parameter set";
    EXPECT_EQ(sets.sequence[1], 100) << "High profile";
    EXPECT_EQ(sets.sequence[3], 31) << "level 3.1";
    ASSERT_FALSE(sets.picture.empty());
    EXPECT_EQ(sets.picture[0] & 0x1F, 8) << "a picture parameter set";
    for (const std::string &sample : sink.samples)
        for (std::size_t at = 0; at + 4 < sample.size();) {
            const int type = sample[at + 4] & 0x1F;
            EXPECT_TRUE(type != 7 && type != 8) << "the parameter sets are not repeated in the stream";
            at += 4 + (std::size_t(uint8_t(sample[at])) << 24 | std::size_t(uint8_t(sample[at + 1])) << 16 |
                       std::size_t(uint8_t(sample[at + 2])) << 8 | uint8_t(sample[at + 3]));
        }

    const std::string path = SaveAnnexB("sink.264", sets, sink.samples);
    auto stream =
        RunTool({"ffprobe", "-v", "error", "-show_entries",
                 "stream=codec_name,profile,level,width,height,pix_fmt,color_space", "-of", "default=nw=1", path});
    ASSERT_EQ(stream.exitCode, 0) << stream.err;
    auto values = ParseKeyValues(stream.out);
    EXPECT_EQ(values["codec_name"], "h264");
    EXPECT_EQ(values["profile"], "High");
    EXPECT_EQ(values["level"], "31");
    EXPECT_EQ(values["width"], "540");
    EXPECT_EQ(values["height"], "540");
    EXPECT_EQ(values["pix_fmt"], "yuv420p");
    EXPECT_EQ(values["color_space"], "smpte170m") << "the matrix of the conversion";

    // Decode order: the key-frame flag of each picture is the decoder's, and no more than two
    // seconds pass between key frames.
    auto keys = RunTool({"ffprobe", "-v", "error", "-show_entries", "packet=flags", "-of", "csv=p=0", path});
    auto rows = ParseCsv(keys.out);
    ASSERT_EQ(rows.size(), frames.size()) << keys.err;
    int sinceKey = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0][0] == 'K', sink.keyFrames[i]) << "picture " << i;
        sinceKey = sink.keyFrames[i] ? 0 : sinceKey + 1;
        EXPECT_LT(sinceKey, 50) << "picture " << i;
    }
    EXPECT_TRUE(sink.keyFrames[0]);

    // Each picture is shown at its decode slot plus its rendering offset: those times are the
    // frames 0 .. n - 1 shifted by the first picture's offset, each once.
    std::vector<int> shown;
    for (std::size_t i = 0; i < sink.renderingOffsets.size(); ++i) {
        EXPECT_GE(sink.renderingOffsets[i], 0);
        shown.push_back(int(i) + sink.renderingOffsets[i] - sink.renderingOffsets[0]);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<int> expected(frames.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(std::any_of(sink.renderingOffsets.begin(), sink.renderingOffsets.end(), [&](int offset) {
        return offset != sink.renderingOffsets[0];
    })) << "B-frames reorder the pictures";

    // In the order shown, the decoded pictures are the frames.
    const std::string decoded = DecodeFrames(path, "yuv420p");
    ASSERT_EQ(decoded.size(), frames.size() * frames[0].size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const auto *picture = reinterpret_cast<const uint8_t *>(decoded.data()) + f * frames[0].size();
        EXPECT_GE(Psnr(frames[f].data(), picture, frames[f].size()), 38.0) << "frame " << f;
    }
}

TEST(X264Encoder, NothingIsEncodedOutsideOpenAndClose)
{
    const auto frames = I420Frames(1);
    PictureSink sink;
    {
        CX264Encoder encoder; // never attached or opened
        EXPECT_EQ(encoder.Encode(frames[0].data()), 0);
        EXPECT_FALSE(encoder.Open()) << "no handler";
        EXPECT_FALSE(encoder.IsOpen());
        EXPECT_EQ(encoder.Flush(), 0);
        EXPECT_TRUE(encoder.ParameterSets().sequence.empty());
    }
    {
        CX264Encoder encoder;
        encoder.Attach(541, kSide, &sink);
        EXPECT_FALSE(encoder.Open()) << "I420 needs even sides";
        encoder.Attach(kSide, kSide, &sink);
        EXPECT_EQ(encoder.Encode(frames[0].data()), 0) << "before Open";
        ASSERT_TRUE(encoder.Open());
        encoder.Encode(frames[0].data());
        encoder.Flush();
        EXPECT_TRUE(encoder.Close());
        EXPECT_EQ(encoder.Encode(frames[0].data()), 0) << "after Close";
        EXPECT_FALSE(encoder.Close()) << "closed once";
    }
    EXPECT_EQ(sink.samples.size(), 1u);
}
