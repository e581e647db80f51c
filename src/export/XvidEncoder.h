#pragma once
// MPEG-4 Part 2 video encoder: one xvidcore instance for one fixed frame size, fed planar 4:2:0
// (I420) frames; every non-empty encoded frame goes to the attached sink's OnEncodedFrame at once
// (no B-frames: the library holds no frame back).

#include "export/VideoEncoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillo::exporter {

class CXvidEncoder : public IVideoEncoder {
public:
    CXvidEncoder();
    ~CXvidEncoder() override; // closes an instance that the owner left open
    CXvidEncoder(const CXvidEncoder &) = delete;
    CXvidEncoder &operator=(const CXvidEncoder &) = delete;

    // Initialises xvidcore with the processor support chosen for this program (see
    // g_xvidCpuFlags); the overload takes explicit xvid_gbl_init_t cpu flags (0 = detect).
    static void GlobalInit();
    static void GlobalInit(unsigned cpuFlags);

    void Attach(int width, int height, CXvidEncHandler *handler) override;
    // Creates the library instance. False without a handler, and when the library refuses to
    // create an instance (the encoder then stays closed).
    bool Open() override;
    // Encodes one I420 frame of the attached size into `bitstream` (room for BitstreamCapacity()
    // bytes); returns the byte count
    // (0: nothing produced, negative: library error) and the key-frame flag through keyFlag.
    int EncodeToBuffer(const uint8_t *image, uint8_t *bitstream, int *keyFlag);
    // Encodes into the member buffer and hands a non-empty result to the handler. Every frame
    // comes out at once: 1 while open (an empty or failed result drops the frame), else 0.
    int Encode(const uint8_t *image) override;
    // Nothing is held back: 0.
    int Flush() override { return 0; }
    // Destroys the instance; true when the library did so.
    bool Close() override;

    bool IsOpen() const override { return !m_bClosed; }
    std::size_t BitstreamCapacity() const { return m_bitstream.size(); }

private:
    CXvidEncHandler *m_pHandler = nullptr;
    void *m_hEncoder = nullptr;
    std::vector<uint8_t> m_bitstream;
    bool m_bClosed = true;
    int m_nKeyFrame = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// The cpu flags GlobalInit() passes to xvidcore.
extern const unsigned g_xvidCpuFlags;

} // namespace quillo::exporter
