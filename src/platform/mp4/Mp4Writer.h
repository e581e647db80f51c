#pragma once
// The writer behind the mp4v2-shaped functions of mp4.h: one output file, its tracks and their
// sample tables. Samples go to the mdat at once; the moov is built from the tables at Close.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillo::mp4 {

class BoxBuffer;

class Mp4Writer {
public:
    enum class Kind { Video, Audio };

    // Creates the file and writes ftyp and the mdat header; nullptr when it cannot be created.
    // force64BitData: chunk offsets as co64 even where 32 bits would do.
    static std::unique_ptr<Mp4Writer> Create(const std::string &path, bool force64BitData);
    // The same on a file the caller opened for writing; the writer takes the descriptor over
    // (it is closed also when this fails).
    static std::unique_ptr<Mp4Writer> Create(int fd, bool force64BitData);
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    void SetTimeScale(uint32_t timeScale) { m_timeScale = timeScale; }
    // Returns the new track's id, 0 on bad arguments.
    uint32_t AddTrack(Kind kind, uint32_t timeScale, uint64_t sampleDuration, uint16_t width,
                      uint16_t height, uint8_t objectType);
    void SetVideoProfileLevel(uint8_t value) { m_videoProfileLevel = value; }
    void SetAudioProfileLevel(uint8_t value) { m_audioProfileLevel = value; }
    bool SetDecoderConfig(uint32_t trackId, const uint8_t *data, uint32_t size);
    // useFixedDuration: the track's fixed duration instead of `duration`. Samples are shown in
    // the order they are written (no composition offsets, so no B-frames).
    bool WriteSample(uint32_t trackId, const uint8_t *data, uint32_t size, bool useFixedDuration,
                     uint64_t duration, bool sync);
    // Patches the mdat size, appends the moov and closes the file. True when every write since
    // Create succeeded.
    bool Close();

private:
    struct Chunk {
        uint64_t offset;
        uint32_t samples;
    };
    struct Run {
        uint32_t count;
        uint64_t value;
    };
    struct Track {
        uint32_t id = 0;
        Kind kind = Kind::Video;
        uint32_t timeScale = 0;
        uint64_t fixedDuration = 0;
        uint16_t width = 0, height = 0;
        uint8_t objectType = 0;
        std::vector<uint8_t> decoderConfig;
        std::vector<uint32_t> sizes;
        std::vector<Run> durations;       // stts runs
        std::vector<uint32_t> syncSamples; // 1-based
        std::vector<Chunk> chunks;
        uint64_t duration = 0; // in timeScale units
        uint64_t bytes = 0;
        uint32_t maxSize = 0;
        std::vector<uint64_t> bytesPerSecond; // for the peak bit rate
    };

    explicit Mp4Writer(std::FILE *file, bool force64BitData);
    // Writes ftyp and the mdat header into `file` (nullptr: it could not be opened).
    static std::unique_ptr<Mp4Writer> Start(std::FILE *file, bool force64BitData);
    bool Put(const void *data, std::size_t size);
    Track *FindTrack(uint32_t id);
    uint64_t ToMovieTime(uint64_t value, uint32_t timeScale) const;

    // One function per box, named after it; each writes its box whole, children included.
    static void WriteFtyp(BoxBuffer &out);
    void WriteMoov(BoxBuffer &out) const;
    void WriteMvhd(BoxBuffer &out) const;
    void WriteIods(BoxBuffer &out) const;
    void WriteTrak(BoxBuffer &out, const Track &track) const;
    void WriteTkhd(BoxBuffer &out, const Track &track, uint8_t version) const;
    void WriteMdia(BoxBuffer &out, const Track &track, uint8_t version) const;
    static void WriteMdhd(BoxBuffer &out, const Track &track, uint8_t version);
    static void WriteHdlr(BoxBuffer &out, const Track &track);
    void WriteMinf(BoxBuffer &out, const Track &track) const;
    static void WriteVmhd(BoxBuffer &out);
    static void WriteSmhd(BoxBuffer &out);
    static void WriteDinf(BoxBuffer &out);
    void WriteStbl(BoxBuffer &out, const Track &track) const;
    static void WriteStsd(BoxBuffer &out, const Track &track);
    static std::size_t BeginSampleEntry(BoxBuffer &out, const char *type);
    static void WriteMp4v(BoxBuffer &out, const Track &track);
    static void WriteMp4a(BoxBuffer &out, const Track &track);
    static void WriteEsds(BoxBuffer &out, const Track &track);
    static void WriteStts(BoxBuffer &out, const Track &track);
    static void WriteStss(BoxBuffer &out, const Track &track);
    static void WriteStsc(BoxBuffer &out, const Track &track);
    static void WriteStsz(BoxBuffer &out, const Track &track);
    void WriteStco(BoxBuffer &out, const Track &track) const;

    std::FILE *m_file;
    bool m_ok = true;
    bool m_force64BitData;
    uint64_t m_mdatStart = 0; // offset of the mdat header
    uint64_t m_position = 0;  // bytes written so far
    uint32_t m_timeScale = 1000;
    uint8_t m_videoProfileLevel = 0xFF;
    uint8_t m_audioProfileLevel = 0xFF;
    uint32_t m_lastTrackWritten = 0;
    std::vector<Track> m_tracks;
};

} // namespace quillo::mp4
