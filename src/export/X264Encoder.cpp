#include "export/X264Encoder.h"

#include "export/VideoFormat.h"

#include <algorithm>
#include <cstdint>

#include <x264.h>

namespace quillo::exporter {
namespace {

// More frames at once do not help at 540 x 540: each waits for the rows of the one before it
// that its motion search reaches into. On the reference movie 4 threads took 0.40 s, 6 threads
// 0.45 s, 2 threads 0.45 s.
constexpr int kMostUsefulThreads = 4;

} // namespace

void CX264Encoder::EncoderClose::operator()(x264_t *encoder) const
{
    x264_encoder_close(encoder);
}

CX264Encoder::CX264Encoder(int threads) : m_threads(std::clamp(threads, 1, kMostUsefulThreads))
{}

CX264Encoder::~CX264Encoder() = default;

void CX264Encoder::Attach(int width, int height, CXvidEncHandler *handler)
{
    m_nWidth = width;
    m_nHeight = height;
    m_pHandler = handler;
}

bool CX264Encoder::Open()
{
    // I420 halves both dimensions for the chroma planes.
    if (!m_pHandler || m_nWidth <= 0 || m_nHeight <= 0 || m_nWidth % 2 || m_nHeight % 2)
        return false;
    Close();
    x264_param_t param;
    if (x264_param_default_preset(&param, X264Settings::kPreset, nullptr) < 0)
        return false;
    param.i_threads = m_threads;
    param.i_log_level = X264_LOG_ERROR;
    param.i_width = m_nWidth;
    param.i_height = m_nHeight;
    param.i_csp = X264_CSP_I420;
    param.vui.i_colmatrix = X264Settings::kMatrixBt601;
    param.i_fps_num = kVideoFrameRate;
    param.i_fps_den = 1;
    param.i_timebase_num = 1;
    param.i_timebase_den = kVideoFrameRate; // times count frames
    param.b_vfr_input = 0;
    param.i_keyint_max = X264Settings::kMostFramesBetweenKeyFrames;
    param.i_level_idc = X264Settings::kLevel;
    param.rc.i_rc_method = X264_RC_CRF;
    param.rc.f_rf_constant = X264Settings::kQuality;
    param.rc.i_vbv_max_bitrate = X264Settings::kLevelMaxKbitPerSecond;
    param.rc.i_vbv_buffer_size = X264Settings::kLevelBufferKbit;
    param.b_repeat_headers = 0; // the parameter sets go to the MP4 track's avcC
    param.b_annexb = 0;         // each NAL unit behind its 4-byte length, as MP4 samples hold them
    if (x264_param_apply_profile(&param, X264Settings::kProfile) < 0)
        return false;
    m_encoder.reset(x264_encoder_open(&param));
    if (!m_encoder || !TakeParameterSets()) {
        m_encoder.reset();
        return false;
    }
    m_nextPts = 0;
    return true;
}

bool CX264Encoder::TakeParameterSets()
{
    x264_nal_t *nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(m_encoder.get(), &nals, &count) < 0)
        return false;
    m_parameterSets = {};
    for (int i = 0; i < count; ++i) {
        // Behind the 4-byte length; x264's own SEI (its version and settings) is left out.
        const x264_nal_t &nal = nals[i];
        if (nal.i_payload <= 4 || (nal.i_type != NAL_SPS && nal.i_type != NAL_PPS))
            continue;
        auto &set = nal.i_type == NAL_SPS ? m_parameterSets.sequence : m_parameterSets.picture;
        set.assign(nal.p_payload + 4, nal.p_payload + nal.i_payload);
    }
    return !m_parameterSets.sequence.empty() && !m_parameterSets.picture.empty();
}

int CX264Encoder::Encode(const uint8_t *image)
{
    if (!m_encoder)
        return 0;
    x264_picture_t in;
    x264_picture_init(&in);
    // The contiguous I420 layout: the Cb plane right after the luma plane, Cr after Cb. libx264
    // only reads the planes.
    uint8_t *luma = const_cast<uint8_t *>(image);
    const int lumaSize = m_nWidth * m_nHeight;
    in.img.i_csp = X264_CSP_I420;
    in.img.i_plane = 3;
    in.img.plane[0] = luma;
    in.img.plane[1] = luma + lumaSize;
    in.img.plane[2] = luma + lumaSize + lumaSize / 4;
    in.img.i_stride[0] = m_nWidth;
    in.img.i_stride[1] = m_nWidth / 2;
    in.img.i_stride[2] = m_nWidth / 2;
    in.i_pts = m_nextPts++;
    return std::max(EncodeAndHandOver(&in), 0);
}

int CX264Encoder::Flush()
{
    int out = 0;
    // A call may give nothing while a thread that had no frame is passed over; libx264 counts
    // down what it still holds.
    while (m_encoder && x264_encoder_delayed_frames(m_encoder.get()) > 0) {
        const int picture = EncodeAndHandOver(nullptr);
        if (picture < 0)
            break;
        out += picture;
    }
    return out;
}

int CX264Encoder::EncodeAndHandOver(x264_picture_t *in)
{
    x264_nal_t *nals = nullptr;
    int count = 0;
    x264_picture_t out;
    const int size = x264_encoder_encode(m_encoder.get(), &nals, &count, in, &out);
    if (size < 0)
        return -1;
    if (size == 0 || count <= 0)
        return 0;
    // libx264 puts the NAL units of one picture one after the other in memory.
    EncodedPicture picture;
    picture.data = nals[0].p_payload;
    picture.length = size;
    picture.keyFrame = out.b_keyframe ? 1 : 0;
    picture.renderingOffset = int(out.i_pts - out.i_dts);
    m_pHandler->OnEncodedPicture(picture);
    return 1;
}

bool CX264Encoder::Close()
{
    const bool wasOpen = m_encoder != nullptr;
    m_encoder.reset();
    return wasOpen;
}

} // namespace quillo::exporter
