#pragma once
// H.264 video encoder: one libx264 encoder for one fixed frame size, fed planar 4:2:0 (I420)
// frames, with settings that every browser, phone and upload page plays: High profile at level
// 3.1, 8-bit 4:2:0, a constant 25 frames per second, a key frame at least every 2 s, rate control
// that aims at a constant quality. A picture comes out as NAL units each behind its 4-byte length
// (an MP4 sample as it is) and goes to the sink's OnEncodedPicture with its rendering offset, as
// B-frames reorder the pictures. The sequence and picture parameter sets are not repeated in the
// stream; they are kept for the MP4 track's decoder configuration.

#include "export/VideoEncoder.h"
#include "export/VideoFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

struct x264_t;
struct x264_picture_t;

namespace quillo::exporter {

// The settings of every H.264 export (the export benchmark gives ffmpeg's libx264 the same).
struct X264Settings {
    // libx264's speed/effort preset and its constant-quality factor (lower is better and larger).
    // On the reference movie these beat the MPEG-4 Part 2 file's PSNR at a fraction of its bit
    // rate, in a time close to xvidcore's (bench/export measures both).
    static constexpr const char *kPreset = "veryfast";
    static constexpr float kQuality = 18.0f;
    static constexpr const char *kProfile = "high";
    // At most two seconds from one key frame to the next, so that a player seeking or joining
    // late waits no longer.
    static constexpr int kMostFramesBetweenKeyFrames = 2 * kVideoFrameRate;
    // Level 3.1 takes 540 x 540 at 25 frames per second; its High-profile bit rate and buffer
    // bound the rate control, so that the stream keeps to the level it announces.
    static constexpr int kLevel = 31;
    static constexpr int kLevelMaxKbitPerSecond = 17500;
    static constexpr int kLevelBufferKbit = 17500;
    // The matrix ConvertDibToI420 uses: ITU-R BT.601 (as SMPTE 170M), limited range.
    static constexpr int kMatrixBt601 = 6;
};

// The encoder's parameter sets, each a whole NAL unit (header byte first) without start code or
// length.
struct H264ParameterSets {
    std::vector<uint8_t> sequence;
    std::vector<uint8_t> picture;
};

class CX264Encoder : public IVideoEncoder {
public:
    // threads: how many frames libx264 may encode at once (at least 1; it takes no more than
    // are useful at the export's frame size).
    explicit CX264Encoder(int threads = 1);
    ~CX264Encoder() override;
    CX264Encoder(const CX264Encoder &) = delete;
    CX264Encoder &operator=(const CX264Encoder &) = delete;

    void Attach(int width, int height, CXvidEncHandler *handler) override;
    // Opens the encoder and takes its parameter sets. False without a handler, with an odd or
    // empty frame size, or when libx264 refuses the settings.
    bool Open() override;
    // 1 when a picture came out (the one of a frame before this one, mostly), else 0.
    int Encode(const uint8_t *image) override;
    // Hands over every picture libx264 still holds.
    int Flush() override;
    bool Close() override;
    bool IsOpen() const override { return m_encoder != nullptr; }

    // Empty before Open.
    const H264ParameterSets &ParameterSets() const { return m_parameterSets; }

private:
    struct EncoderClose {
        void operator()(x264_t *encoder) const;
    };

    // Encodes `in` (nullptr: a held frame) and hands a picture that comes out to the sink; 1 when
    // one did, 0 when none, -1 when libx264 failed.
    int EncodeAndHandOver(x264_picture_t *in);
    bool TakeParameterSets();

    CXvidEncHandler *m_pHandler = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_threads = 1;
    int64_t m_nextPts = 0;
    std::unique_ptr<x264_t, EncoderClose> m_encoder;
    H264ParameterSets m_parameterSets;
};

} // namespace quillo::exporter
