// The xvidcore wrapper: what reaches the sink, what the bitstream says about the encoder's set-up
// (read back by ffprobe), and the lifecycle rules.
#include "export/ConvertDibToI420.h"
#include "export/StandInRenderer.h"
#include "export/VideoCheck.h"
#include "export/XvidEncoder.h"
#include "support/ToolRun.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <xvid.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace quillo::exporter;
using namespace quillo::testing;

namespace {

struct RecordingSink : CXvidEncHandler {
    // Keeps each call's key-frame flag and appends its bytes, so stream becomes the raw MPEG-4
    // elementary stream that ffprobe reads with -f m4v.
    bool OnEncodedFrame(const uint8_t *data, int keyFrame, int length) override
    {
        keyFrames.push_back(keyFrame);
        stream.append(reinterpret_cast<const char *>(data), std::size_t(length));
        return true;
    }
    std::vector<int> keyFrames;
    std::string stream;
};

std::vector<std::vector<uint8_t>> I420Frames(int count, int first = 0)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int i = first; i < first + count; ++i) {
        auto picture = StandInPicture(i, 540, 540);
        std::vector<uint8_t> yuv(540 * 540 * 3 / 2);
        uint32_t length = uint32_t(yuv.size());
        ConvertDibToI420(picture.data(), 540, 540, yuv.data(), length);
        frames.push_back(std::move(yuv));
    }
    return frames;
}

// Runs the whole Attach, Open, Encode, Close sequence on one encoder and returns what the sink
// gathered, with Open and Close checked as test expectations.
std::string Encode(const std::vector<std::vector<uint8_t>> &frames, RecordingSink &sink)
{
    CXvidEncoder encoder;
    encoder.Attach(540, 540, &sink);
    EXPECT_TRUE(encoder.Open());
    for (const auto &f : frames)
        encoder.Encode(f.data());
    EXPECT_TRUE(encoder.Close());
    return sink.stream;
}

std::string SaveStream(const std::string &name, const std::string &stream)
{
    // Each name gets its own file in the xvid scratch folder, so ffprobe and ffmpeg can read it by
    // path.
    std::string path = (ScratchFolder("xvid") / name).string();
    std::ofstream(path, std::ios::binary) << stream;
    return path;
}

} // namespace

TEST(XvidEncoder, EveryFrameReachesTheSinkAsTheBitstreamDescribesIt)
{
    // Called without flags, GlobalInit restores default processor detection, which the processor
    // test in this file changes.
    CXvidEncoder::GlobalInit();
    // Frames across a slide change, so that the encoder has reason to place a second key frame.
    auto frames = I420Frames(40, 60);
    RecordingSink sink;
    std::string path = SaveStream("sink.m4v", Encode(frames, sink));
    ASSERT_EQ(sink.keyFrames.size(), frames.size()) << "one sink call per frame";
    // The stream must open with a key frame to decode from its start.
    EXPECT_EQ(sink.keyFrames[0], XVID_KEYFRAME);

    auto stream = RunTool({"ffprobe", "-v", "error", "-f", "m4v", "-show_entries",
                           "stream=codec_name,profile,level,width,height,r_frame_rate", "-of",
                           "default=nw=1", path});
    ASSERT_EQ(stream.exitCode, 0) << stream.err;
    auto values = ParseKeyValues(stream.out);
    EXPECT_EQ(values["codec_name"], "mpeg4");
    EXPECT_EQ(values["profile"], "Advanced Simple Profile");
    EXPECT_EQ(values["level"], "4");
    EXPECT_EQ(values["width"], "540");
    EXPECT_EQ(values["height"], "540");
    EXPECT_EQ(values["r_frame_rate"], "25/1");

    // The key-frame flag of each sink call is the picture type the decoder sees.
    auto pictures = RunTool({"ffprobe", "-v", "error", "-f", "m4v", "-show_entries",
                             "frame=pict_type", "-of", "csv=p=0", path});
    auto rows = ParseCsv(pictures.out);
    ASSERT_EQ(rows.size(), frames.size()) << pictures.err;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0] == "I", sink.keyFrames[i] == XVID_KEYFRAME) << "frame " << i;
}

TEST(XvidEncoder, NothingIsEncodedOutsideOpenAndClose)
{
    CXvidEncoder::GlobalInit();
    auto frames = I420Frames(1);
    RecordingSink sink;
    {
        CXvidEncoder encoder; // never attached or opened
        // The result is left unchecked; with no handler attached, nothing can reach a sink.
        encoder.Encode(frames[0].data());
        EXPECT_FALSE(encoder.Open()) << "no handler";
        encoder.Encode(frames[0].data());
        EXPECT_FALSE(encoder.IsOpen());
    }
    {
        CXvidEncoder encoder;
        encoder.Attach(540, 540, &sink);
        EXPECT_EQ(encoder.Encode(frames[0].data()), 0) << "before Open";
        ASSERT_TRUE(encoder.Open());
        EXPECT_EQ(encoder.Encode(frames[0].data()), 1) << "each frame comes out at once";
        // Xvid hands each frame over from Encode itself, so Flush has nothing left to emit.
        EXPECT_EQ(encoder.Flush(), 0) << "nothing held back";
        EXPECT_TRUE(encoder.Close());
        EXPECT_EQ(encoder.Encode(frames[0].data()), 0) << "after Close";
        EXPECT_FALSE(encoder.Close()) << "the instance is destroyed once";
    }
    // Only the single frame encoded between Open and Close reached the sink.
    EXPECT_EQ(sink.keyFrames.size(), 1u);
}

TEST(XvidEncoder, ProcessorDetectionDecodesLikeThePortableCode)
{
    auto frames = I420Frames(50, 50);
    std::string streams[2];
    // The first pass forces the assembly paths and the second passes no flags at all; the
    // comparison treats the second as the portable code.
    const unsigned flags[2] = {unsigned(XVID_CPU_FORCE | XVID_CPU_ASM), 0};
    for (int i = 0; i < 2; ++i) {
        CXvidEncoder::GlobalInit(flags[i]);
        RecordingSink sink;
        streams[i] = Encode(frames, sink);
    }
    // Restores default detection before decoding and before later tests run.
    CXvidEncoder::GlobalInit();
    std::string decoded[2];
    for (int i = 0; i < 2; ++i) {
        decoded[i] = DecodeFrames(SaveStream("cpu" + std::to_string(i) + ".m4v", streams[i]),
                                  "yuv420p");
        ASSERT_EQ(decoded[i].size(), frames.size() * frames[0].size());
    }
    // The two code paths make different bitstreams (their motion search and transforms round
    // differently) that decode to pictures of the same quality.
    const std::size_t frameSize = frames[0].size();
    double quality[2] = {0, 0};
    for (std::size_t f = 0; f < frames.size(); ++f) {
        auto *a = reinterpret_cast<const uint8_t *>(decoded[0].data()) + f * frameSize;
        auto *b = reinterpret_cast<const uint8_t *>(decoded[1].data()) + f * frameSize;
        // Each decoded frame of one path must lie within 40 dB PSNR of the other's, while the mean
        // quality against the source must be at least 36 dB and the two means within 0.5 dB.
        EXPECT_GE(Psnr(a, b, frameSize), 40.0) << "frame " << f;
        quality[0] += Psnr(frames[f].data(), a, frameSize) / double(frames.size());
        quality[1] += Psnr(frames[f].data(), b, frameSize) / double(frames.size());
    }
    EXPECT_GE(quality[0], 36.0);
    EXPECT_NEAR(quality[1], quality[0], 0.5);
}

TEST(XvidEncoder, EncodersOnTwoThreadsMakeTheSameBytesAsAlone)
{
    // Two encoders of different frame sizes opened again and again at the same time, as two
    // export jobs in one process would: each one's set-up belongs to it alone, so every stream
    // is byte for byte what that encoder makes when nothing else runs.
    CXvidEncoder::GlobalInit();
    struct Job {
        int width, height;
        std::vector<uint8_t> frame;
        std::string alone;
        // Atomic although each thread increments only its own job's counter.
        std::atomic<int> mismatches{0};
    };
    auto makeJob = [](Job &job, int shade) {
        job.frame.resize(std::size_t(job.width) * job.height * 3 / 2);
        for (std::size_t i = 0; i < job.frame.size(); ++i)
            job.frame[i] = uint8_t((i * 7 + std::size_t(shade) * (i / std::size_t(job.width))) & 255);
    };
    auto encodeOnce = [](const Job &job) {
        RecordingSink sink;
        CXvidEncoder encoder;
        encoder.Attach(job.width, job.height, &sink);
        if (!encoder.Open())
            return std::string("not opened");
        encoder.Encode(job.frame.data());
        encoder.Encode(job.frame.data());
        encoder.Close();
        return sink.stream;
    };
    // Different frame sizes make any set-up shared between encoders change at least one stream.
    Job jobs[2] = {{540, 540, {}, {}}, {176, 144, {}, {}}};
    makeJob(jobs[0], 3);
    makeJob(jobs[1], 11);
    for (Job &job : jobs) {
        job.alone = encodeOnce(job);
        ASSERT_GT(job.alone.size(), 100u);
    }
    // Both threads spin on go, so their 150 rounds of Open, Encode and Close overlap as closely as
    // possible.
    std::atomic<bool> go{false};
    auto run = [&](Job &job) {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < 150; ++i)
            if (encodeOnce(job) != job.alone)
                ++job.mismatches;
    };
    std::thread a(run, std::ref(jobs[0])), b(run, std::ref(jobs[1]));
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(jobs[0].mismatches, 0);
    EXPECT_EQ(jobs[1].mismatches, 0);
}
