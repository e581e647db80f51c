#pragma once
// The writer behind the mp4v2-shaped functions of mp4.h: one output file, its tracks and their
// sample tables. Samples go to the mdat at once; at Close the moov is built from the tables and
// put in front of the mdat, which moves up behind it within the same file.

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
    // The avcC's fixed bytes of an H.264 track.
    struct AvcSettings {
        uint8_t profile = 0;       // AVCProfileIndication
        uint8_t compatibility = 0; // profile_compatibility
        uint8_t level = 0;         // AVCLevelIndication
        uint8_t lengthSizeMinusOne = 3;
    };
    enum class ParameterSet { Sequence, Picture };

    // Creates the file (for reading too, as Close moves the samples) and writes ftyp and the mdat
    // header; nullptr when it cannot be created.
    // force64BitData: chunk offsets as co64 even where 32 bits would do.
    static std::unique_ptr<Mp4Writer> Create(const std::string &path, bool force64BitData);
    // The same on a file the caller opened for reading and writing; the writer takes the
    // descriptor over (it is closed also when this fails).
    static std::unique_ptr<Mp4Writer> Create(int fd, bool force64BitData);
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    void SetTimeScale(uint32_t timeScale) { m_timeScale = timeScale; }
    // Returns the new track's id, 0 on bad arguments.
    uint32_t AddTrack(Kind kind, uint32_t timeScale, uint64_t sampleDuration, uint16_t width,
                      uint16_t height, uint8_t objectType);
    // An H.264 video track; 0 on bad arguments (lengthSizeMinusOne other than 0, 1 or 3).
    uint32_t AddH264Track(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                          const AvcSettings &settings);
    // Adds a parameter set to an H.264 track's avcC; false for another track, an empty set, or
    // more sets than the avcC counts (31 sequence, 255 picture).
    bool AddParameterSet(uint32_t trackId, ParameterSet kind, const uint8_t *data, uint16_t size);
    void SetVideoProfileLevel(uint8_t value) { m_videoProfileLevel = value; }
    void SetAudioProfileLevel(uint8_t value) { m_audioProfileLevel = value; }
    bool SetDecoderConfig(uint32_t trackId, const uint8_t *data, uint32_t size);
    // useFixedDuration: the track's fixed duration instead of `duration`. renderingOffset: the
    // time from the sample's decoding to its showing (ctts).
    bool WriteSample(uint32_t trackId, const uint8_t *data, uint32_t size, bool useFixedDuration, uint64_t duration,
                     uint64_t renderingOffset, bool sync);
    // Appends an edit (see MP4AddTrackEdit); its id, or 0 when refused.
    uint32_t AddEdit(uint32_t trackId, uint32_t editId, uint64_t mediaTime, uint64_t duration, bool dwell);
    // Writes ftyp and moov in front of the samples, moving them up, and closes the file. True when
    // every write since Create succeeded; else errno holds the first failure's.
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
    struct Edit {
        uint64_t mediaTime; // track time scale
        uint64_t duration;  // movie time scale
        bool dwell;
    };
    struct Track {
        uint32_t id = 0;
        Kind kind = Kind::Video;
        uint32_t timeScale = 0;
        uint64_t fixedDuration = 0;
        uint16_t width = 0, height = 0;
        uint8_t objectType = 0;
        std::vector<uint8_t> decoderConfig;
        bool avc = false; // H.264: avc1 with avcC instead of mp4v with esds
        AvcSettings avcSettings;
        std::vector<std::vector<uint8_t>> sequenceSets, pictureSets;
        std::vector<Edit> edits;
        std::vector<uint32_t> sizes;
        std::vector<Run> durations;       // stts runs
        std::vector<Run> renderingOffsets; // ctts runs, written when one is not 0
        bool reordered = false;            // a rendering offset is not 0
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
    // Notes a failed write or read; the first errno is the one Close reports.
    void Fail(int error);
    Track *FindTrack(uint32_t id);
    uint64_t ToMovieTime(uint64_t value, uint32_t timeScale) const;
    // The track's length in the movie's time: its edits, or else its samples.
    uint64_t PresentationDuration(const Track &track) const;

    // Close's steps: ftyp, moov and the mdat header for samples that start right behind them;
    // moving `size` bytes at `from` up to `to` (from the end down, so that nothing is read after
    // it was overwritten); pread/pwrite of the whole range.
    void BuildHead(BoxBuffer &head, uint64_t samplesAt, uint64_t samplesSize);
    bool MoveUp(uint64_t from, uint64_t size, uint64_t to);
    template <typename Transfer>
    bool MoveAll(uint64_t at, std::size_t size, Transfer transfer);
    bool ReadAt(uint64_t at, uint8_t *data, std::size_t size);
    bool WriteAt(uint64_t at, const uint8_t *data, std::size_t size);

    // One function per box, named after it; each writes its box whole, children included.
    void WriteFtyp(BoxBuffer &out) const;
    void WriteMoov(BoxBuffer &out) const;
    void WriteMvhd(BoxBuffer &out) const;
    void WriteIods(BoxBuffer &out) const;
    void WriteTrak(BoxBuffer &out, const Track &track) const;
    void WriteTkhd(BoxBuffer &out, const Track &track, uint8_t version) const;
    static void WriteEdts(BoxBuffer &out, const Track &track);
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
    static void BeginVisualSampleEntry(BoxBuffer &out, const Track &track);
    static void WriteMp4v(BoxBuffer &out, const Track &track);
    static void WriteAvc1(BoxBuffer &out, const Track &track);
    static void WriteAvcC(BoxBuffer &out, const Track &track);
    static void WriteMp4a(BoxBuffer &out, const Track &track);
    static void WriteEsds(BoxBuffer &out, const Track &track);
    static void WriteRunTable(BoxBuffer &out, const char *type, const std::vector<Run> &runs);
    static void WriteStts(BoxBuffer &out, const Track &track);
    static void WriteCtts(BoxBuffer &out, const Track &track);
    static void WriteStss(BoxBuffer &out, const Track &track);
    static void WriteStsc(BoxBuffer &out, const Track &track);
    static void WriteStsz(BoxBuffer &out, const Track &track);
    void WriteStco(BoxBuffer &out, const Track &track) const;

    std::FILE *m_file;
    bool m_ok = true;
    int m_errno = 0; // of the first failure
    bool m_force64BitData;
    uint64_t m_mdatStart = 0; // offset of the mdat header while the samples are written
    uint64_t m_position = 0;  // bytes written so far
    int64_t m_sampleShift = 0; // from a sample's offset while written to its offset in the file closed
    uint32_t m_timeScale = 1000;
    uint8_t m_videoProfileLevel = 0xFF;
    uint8_t m_audioProfileLevel = 0xFF;
    uint32_t m_lastTrackWritten = 0;
    std::vector<Track> m_tracks;
};

} // namespace quillo::mp4
