#pragma once
// Cuts an MP3 file (MPEG-1, MPEG-2 or MPEG-2.5 audio, Layer III) into its frames without decoding
// them, so that each frame can be stored as one sample of an MP4 audio track.

#include <cstdint>
#include <cstdio>

namespace quillo::exporter {

class CMp3FrameReader {
public:
    CMp3FrameReader() = default;
    ~CMp3FrameReader(); // closes the file if the owner did not
    CMp3FrameReader(const CMp3FrameReader &) = delete;
    CMp3FrameReader &operator=(const CMp3FrameReader &) = delete;

    // Opens the file (path as UTF-8 bytes), skips an ID3v2 tag and finds the first frame header:
    // the first valid header that another of its layer follows where its frame ends. Returns
    // that frame's length, or 0xFFFFFFFF when the file cannot be read, holds no such header, or
    // its first is not Layer III; then no file stays open.
    uint32_t Open(const char *path);
    // The length of the frame at the current position, measured from its own header; 0 when no
    // valid header of the first frame's version and sampling frequency stands there, or when the
    // frame is cut short by the end of the file.
    int NextFrameSize();
    // Reads `size` bytes of the current frame and steps past them; false on a short read.
    bool ReadFrame(uint8_t *buffer, int size);
    void Close();

    int SampleRate() const { return m_nSampleRate; } // Hz
    int Version() const { return m_nVersion; }       // 1 = MPEG-1, 0 = MPEG-2/2.5
    int SamplesPerFrame() const { return m_nVersion == 1 ? 1152 : 576; }

private:
    std::FILE *m_fp = nullptr;
    int m_nSampleRate = 0;
    int m_nVersion = 0;
    int64_t m_nFramePos = 0;
    int64_t m_nFileSize = 0;
};

} // namespace quillo::exporter
