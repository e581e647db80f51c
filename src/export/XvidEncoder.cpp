#include "export/XvidEncoder.h"

#include "export/VideoFormat.h"

#include <xvid.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace quillo::exporter {

// Processor detection (0) lets xvidcore use its SIMD code paths; XVID_CPU_FORCE | XVID_CPU_ASM
// would force the portable C paths. bench/export measures both.
const unsigned g_xvidCpuFlags = 0;

namespace {

constexpr int g_xvidQuality = 6;
// Encoder effort levels; the program uses level 6 only.
constexpr int g_vopPresets[] = {0, 0, 0, 0, 0, 0, 0};
constexpr int g_motionPresets[] = {0, 0, 0, 0, 0, 0, XVID_ME_HALFPELREFINE16};

constexpr std::size_t kMinBitstreamSize = 1920 * 1080;

} // namespace

CXvidEncoder::CXvidEncoder() = default;

CXvidEncoder::~CXvidEncoder()
{
    if (m_hEncoder)
        Close();
}

void CXvidEncoder::GlobalInit()
{
    GlobalInit(g_xvidCpuFlags);
}

void CXvidEncoder::GlobalInit(unsigned cpuFlags)
{
    // xvidcore keeps the chosen code paths in globals that every instance reads while it
    // encodes: initialise once per choice, never again under a running encoder of another job.
    static std::mutex mutex;
    static std::optional<unsigned> initialisedWith;
    std::lock_guard lock(mutex);
    if (initialisedWith == cpuFlags)
        return;
    initialisedWith = cpuFlags;
    xvid_gbl_init_t init{};
    init.version = XVID_VERSION;
    init.cpu_flags = cpuFlags;
    init.debug = 0;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
}

void CXvidEncoder::Attach(int width, int height, CXvidEncHandler *handler)
{
    m_nWidth = width;
    m_nHeight = height;
    m_pHandler = handler;
}

bool CXvidEncoder::Open()
{
    if (!m_pHandler || m_nWidth <= 0 || m_nHeight <= 0)
        return false;
    if (m_hEncoder)
        Close();

    // The create record is this call's own: encoders of two export jobs may open at once.
    xvid_enc_create_t create{};
    create.version = XVID_VERSION;
    create.profile = XVID_PROFILE_AS_L4; // the MP4 track announces level 5 (GifThread.cpp)
    create.width = m_nWidth;
    create.height = m_nHeight;
    create.num_zones = 0;
    create.zones = nullptr;
    create.num_plugins = 0;
    create.plugins = nullptr;
    create.num_threads = 1;
    create.max_bframes = 0; // every input frame yields its output at once
    create.global = 0;
    create.fincr = 1;
    create.fbase = kVideoFrameRate;
    create.max_key_interval = -1;
    create.frame_drop_ratio = 0;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;

    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0 ||
        !create.handle) {
        m_hEncoder = nullptr;
        return false;
    }
    m_hEncoder = create.handle;
    // An encoded frame never exceeds the raw frame; keep at least a full-HD frame's worth.
    m_bitstream.assign(std::max<std::size_t>(kMinBitstreamSize,
                                             std::size_t(m_nWidth) * m_nHeight * 3),
                       0);
    m_bClosed = false;
    return true;
}

int CXvidEncoder::EncodeToBuffer(const uint8_t *image, uint8_t *bitstream, int *keyFlag)
{
    if (!m_hEncoder)
        return XVID_ERR_FAIL;
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION;
    frame.vol_flags = 0;
    frame.quant_intra_matrix = nullptr;
    frame.quant_inter_matrix = nullptr;
    frame.vop_flags = g_vopPresets[g_xvidQuality];
    frame.motion = g_motionPresets[g_xvidQuality];
    frame.input.csp = XVID_CSP_I420;
    // The chroma planes follow the luma plane in the contiguous I420 layout.
    frame.input.plane[0] = const_cast<uint8_t *>(image);
    frame.input.stride[0] = m_nWidth;
    frame.type = XVID_TYPE_AUTO;
    frame.quant = 0;
    frame.bitstream = bitstream;
    frame.length = int(m_bitstream.size());

    int n = xvid_encore(m_hEncoder, XVID_ENC_ENCODE, &frame, nullptr);
    if (keyFlag)
        *keyFlag = frame.out_flags & XVID_KEYFRAME;
    return n;
}

int CXvidEncoder::Encode(const uint8_t *image)
{
    if (m_bClosed)
        return 0;
    int n = EncodeToBuffer(image, m_bitstream.data(), &m_nKeyFrame);
    if (n > 0)
        m_pHandler->OnEncodedFrame(m_bitstream.data(), m_nKeyFrame, n);
    return 1;
}

bool CXvidEncoder::Close()
{
    m_bClosed = true;
    if (!m_hEncoder)
        return false;
    // Destroyed once only: a second Close must not hand the freed instance back to the library.
    void *instance = m_hEncoder;
    m_hEncoder = nullptr;
    return xvid_encore(instance, XVID_ENC_DESTROY, nullptr, nullptr) == 0;
}

} // namespace quillo::exporter
