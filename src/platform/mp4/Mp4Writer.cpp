#include "platform/mp4/Mp4Writer.h"

#include "platform/mp4/BoxBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>

#include <unistd.h>

namespace quillo::mp4 {
namespace {

constexpr uint32_t kMaxSamplesPerChunk = 64;
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800ULL;
// The mdat header while the samples are written: the 64-bit form, whatever the data grows to.
constexpr uint64_t kWideMdatHeader = 16;
// Bytes moved at a time when the samples move up behind the index.
constexpr std::size_t kMoveBlock = 1 << 20;
// avcC counts: five bits of sequence parameter sets, eight bits of picture parameter sets.
constexpr std::size_t kMostSequenceSets = 31;
constexpr std::size_t kMostPictureSets = 255;

uint64_t MediaTimeNow()
{
    return kSecondsFrom1904To1970 + uint64_t(std::time(nullptr));
}

// Version 1 of mvhd, tkhd and mdhd when one of the box's durations needs 64 bits, else version 0.
uint8_t TimeVersion(std::initializer_list<uint64_t> durations)
{
    for (uint64_t d : durations)
        if (d > std::numeric_limits<uint32_t>::max())
            return 1;
    return 0;
}

// A time or duration field: 32 bits in a version 0 box, 64 bits in version 1.
void WriteTime(BoxBuffer &out, uint8_t version, uint64_t value)
{
    if (version == 1)
        out.U64(value);
    else
        out.U32(uint32_t(value));
}

// Creation and modification time, both now (seconds since 1904).
void WriteTimes(BoxBuffer &out, uint8_t version)
{
    uint64_t now = MediaTimeNow();
    WriteTime(out, version, now);
    WriteTime(out, version, now);
}

// What the avcC of a High profile repeats from the sequence parameter set.
struct SequenceFormat {
    unsigned chromaFormat = 1; // 4:2:0
    unsigned lumaBitDepthMinus8 = 0;
    unsigned chromaBitDepthMinus8 = 0;
};

// The profiles whose sequence parameter set carries the chroma format and bit depths, and whose
// avcC repeats them: High, High 10, High 4:2:2 and High 4:4:4.
bool HasFormatExtension(uint8_t profile)
{
    return profile == 100 || profile == 110 || profile == 122 || profile == 144;
}

// Reads Exp-Golomb codes from a NAL unit's payload, skipping its emulation prevention bytes.
class RbspReader {
public:
    RbspReader(const uint8_t *data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (i >= 2 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0)
                continue;
            m_bytes.push_back(data[i]);
        }
    }
    std::optional<unsigned> Bit()
    {
        if (m_bit >= m_bytes.size() * 8)
            return std::nullopt;
        const unsigned bit = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return bit;
    }
    // ue(v)
    std::optional<unsigned> Unsigned()
    {
        int zeros = 0;
        for (std::optional<unsigned> b = Bit(); b != 1u; b = Bit()) {
            if (!b || ++zeros > 31)
                return std::nullopt;
        }
        unsigned value = 1;
        for (int i = 0; i < zeros; ++i) {
            const std::optional<unsigned> b = Bit();
            if (!b)
                return std::nullopt;
            value = value << 1 | *b;
        }
        return value - 1;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::size_t m_bit = 0;
};

// The chroma format and bit depths of a High profile sequence parameter set (NAL header byte,
// profile, constraint flags and level, then seq_parameter_set_id and those fields); nothing when
// it ends before them.
std::optional<SequenceFormat> ReadSequenceFormat(const std::vector<uint8_t> &sps)
{
    if (sps.size() < 5)
        return std::nullopt;
    RbspReader reader(sps.data() + 4, sps.size() - 4);
    SequenceFormat format;
    std::optional<unsigned> id = reader.Unsigned(), chroma = reader.Unsigned();
    if (!id || !chroma)
        return std::nullopt;
    if (*chroma == 3 && !reader.Bit()) // separate_colour_plane_flag
        return std::nullopt;
    std::optional<unsigned> luma = reader.Unsigned(), chromaDepth = reader.Unsigned();
    if (!luma || !chromaDepth || *chroma > 3 || *luma > 7 || *chromaDepth > 7)
        return std::nullopt;
    return SequenceFormat{*chroma, *luma, *chromaDepth};
}

// The unity transformation matrix of mvhd and tkhd.
void WriteMatrix(BoxBuffer &out)
{
    static constexpr uint32_t kUnityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0,
                                                 0x40000000};
    for (uint32_t m : kUnityMatrix)
        out.U32(m);
}

} // namespace

Mp4Writer::Mp4Writer(std::FILE *file, bool force64BitData)
    : m_file(file), m_force64BitData(force64BitData)
{
}

Mp4Writer::~Mp4Writer()
{
    if (m_file)
        std::fclose(m_file);
}

std::unique_ptr<Mp4Writer> Mp4Writer::Create(const std::string &path, bool force64BitData)
{
    return Start(std::fopen(path.c_str(), "w+b"), force64BitData);
}

std::unique_ptr<Mp4Writer> Mp4Writer::Create(int fd, bool force64BitData)
{
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return Start(file, force64BitData);
}

std::unique_ptr<Mp4Writer> Mp4Writer::Start(std::FILE *file, bool force64BitData)
{
    if (!file)
        return nullptr;
    std::unique_ptr<Mp4Writer> writer(new Mp4Writer(file, force64BitData));
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);

    // A file that is readable as it is until Close puts the index in front.
    BoxBuffer head;
    writer->WriteFtyp(head);
    writer->m_mdatStart = head.Size();
    head.U32(1);
    head.FourCC("mdat");
    head.U64(0);
    if (!writer->Put(head.Data(), head.Size()))
        return nullptr;
    return writer;
}

bool Mp4Writer::Put(const void *data, std::size_t size)
{
    if (!m_ok)
        return false;
    if (size && std::fwrite(data, 1, size, m_file) != size) {
        Fail(errno);
        return false;
    }
    m_position += size;
    return true;
}

void Mp4Writer::Fail(int error)
{
    if (m_ok)
        m_errno = error != 0 ? error : EIO;
    m_ok = false;
}

Mp4Writer::Track *Mp4Writer::FindTrack(uint32_t id)
{
    for (Track &t : m_tracks)
        if (t.id == id)
            return &t;
    return nullptr;
}

uint32_t Mp4Writer::AddTrack(Kind kind, uint32_t timeScale, uint64_t sampleDuration,
                             uint16_t width, uint16_t height, uint8_t objectType)
{
    if (timeScale == 0 || (kind == Kind::Video && (width == 0 || height == 0)))
        return 0;
    Track track;
    track.id = uint32_t(m_tracks.size() + 1);
    track.kind = kind;
    track.timeScale = timeScale;
    track.fixedDuration = sampleDuration;
    track.width = width;
    track.height = height;
    track.objectType = objectType;
    m_tracks.push_back(std::move(track));
    return m_tracks.back().id;
}

uint32_t Mp4Writer::AddH264Track(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                 const AvcSettings &settings)
{
    if (settings.lengthSizeMinusOne == 2 || settings.lengthSizeMinusOne > 3)
        return 0;
    const uint32_t id = AddTrack(Kind::Video, timeScale, sampleDuration, width, height, 0);
    if (id != 0) {
        m_tracks.back().avc = true;
        m_tracks.back().avcSettings = settings;
    }
    return id;
}

bool Mp4Writer::AddParameterSet(uint32_t trackId, ParameterSet kind, const uint8_t *data, uint16_t size)
{
    Track *track = FindTrack(trackId);
    if (!track || !track->avc || !data || size == 0)
        return false;
    auto &sets = kind == ParameterSet::Sequence ? track->sequenceSets : track->pictureSets;
    if (sets.size() >= (kind == ParameterSet::Sequence ? kMostSequenceSets : kMostPictureSets))
        return false;
    sets.emplace_back(data, data + size);
    return true;
}

bool Mp4Writer::SetDecoderConfig(uint32_t trackId, const uint8_t *data, uint32_t size)
{
    Track *track = FindTrack(trackId);
    if (!track || (size && !data))
        return false;
    track->decoderConfig.assign(data, data + size);
    return true;
}

bool Mp4Writer::WriteSample(uint32_t trackId, const uint8_t *data, uint32_t size, bool useFixedDuration,
                            uint64_t duration, uint64_t renderingOffset, bool sync)
{
    Track *track = FindTrack(trackId);
    if (!track || (size && !data))
        return false;
    uint64_t offset = m_position;
    if (!Put(data, size))
        return false;

    if (useFixedDuration)
        duration = track->fixedDuration;
    // The sample starts a new chunk unless it directly follows the previous sample of its track.
    if (track->chunks.empty() || m_lastTrackWritten != trackId ||
        track->chunks.back().samples >= kMaxSamplesPerChunk)
        track->chunks.push_back({offset, 0});
    ++track->chunks.back().samples;
    m_lastTrackWritten = trackId;

    uint64_t second = track->duration / track->timeScale;
    if (track->bytesPerSecond.size() <= second)
        track->bytesPerSecond.resize(second + 1, 0);
    track->bytesPerSecond[second] += size;

    track->sizes.push_back(size);
    if (!track->durations.empty() && track->durations.back().value == duration)
        ++track->durations.back().count;
    else
        track->durations.push_back({1, duration});
    if (!track->renderingOffsets.empty() && track->renderingOffsets.back().value == renderingOffset)
        ++track->renderingOffsets.back().count;
    else
        track->renderingOffsets.push_back({1, renderingOffset});
    track->reordered = track->reordered || renderingOffset != 0;
    if (sync)
        track->syncSamples.push_back(uint32_t(track->sizes.size()));
    track->duration += duration;
    track->bytes += size;
    track->maxSize = std::max(track->maxSize, size);
    return true;
}

uint64_t Mp4Writer::ToMovieTime(uint64_t value, uint32_t timeScale) const
{
    unsigned __int128 scaled = (unsigned __int128)value * m_timeScale / timeScale;
    return scaled > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                         : uint64_t(scaled);
}

uint32_t Mp4Writer::AddEdit(uint32_t trackId, uint32_t editId, uint64_t mediaTime, uint64_t duration, bool dwell)
{
    Track *track = FindTrack(trackId);
    if (!track || (editId != 0 && editId != track->edits.size() + 1))
        return 0;
    track->edits.push_back({mediaTime, duration, dwell});
    return uint32_t(track->edits.size());
}

uint64_t Mp4Writer::PresentationDuration(const Track &track) const
{
    if (track.edits.empty())
        return ToMovieTime(track.duration, track.timeScale);
    uint64_t sum = 0;
    for (const Edit &e : track.edits)
        sum += e.duration;
    return sum;
}

bool Mp4Writer::Close()
{
    if (m_ok && std::fflush(m_file) != 0)
        Fail(errno);
    const uint64_t samplesAt = m_mdatStart + kWideMdatHeader;
    const uint64_t samplesSize = m_position - samplesAt;
    BoxBuffer head;
    BuildHead(head, samplesAt, samplesSize);
    if (m_ok && MoveUp(samplesAt, samplesSize, head.Size()))
        WriteAt(0, head.Data(), head.Size());
    if (std::fclose(m_file) != 0)
        Fail(errno);
    m_file = nullptr;
    if (!m_ok)
        errno = m_errno;
    return m_ok;
}

void Mp4Writer::BuildHead(BoxBuffer &head, uint64_t samplesAt, uint64_t samplesSize)
{
    // The chunk offsets depend on the head's size, which depends on them where one needs 64 bits:
    // build until the size holds (the second build at most changes stco into co64).
    // The head is larger than ftyp and mdat header alone, so the samples only ever move up.
    uint64_t size = samplesAt;
    for (;;) {
        m_sampleShift = size - samplesAt;
        head = BoxBuffer();
        WriteFtyp(head);
        WriteMoov(head);
        const bool wide = samplesSize + 8 > std::numeric_limits<uint32_t>::max();
        head.U32(wide ? 1 : uint32_t(samplesSize + 8));
        head.FourCC("mdat");
        if (wide)
            head.U64(samplesSize + 16);
        if (head.Size() == size)
            return;
        size = head.Size();
    }
}

bool Mp4Writer::MoveUp(uint64_t from, uint64_t size, uint64_t to)
{
    if (size == 0 || from == to)
        return true;
    const std::size_t blockSize = std::size_t(std::min<uint64_t>(size, kMoveBlock));
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
    if (!block) {
        Fail(ENOMEM);
        return false;
    }
    for (uint64_t left = size; left > 0;) {
        const std::size_t n = std::size_t(std::min<uint64_t>(left, blockSize));
        left -= n;
        if (!ReadAt(from + left, block.get(), n) || !WriteAt(to + left, block.get(), n))
            return false;
    }
    return true;
}

// Runs `transfer` (pread or pwrite on the file's descriptor) until `size` bytes at `at` are
// moved. A file that gives back less than was written into it, or takes no more, is no file to
// finish.
template <typename Transfer>
bool Mp4Writer::MoveAll(uint64_t at, std::size_t size, Transfer transfer)
{
    const int fd = fileno(m_file);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(fd, done, size - done, off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : EIO);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

bool Mp4Writer::ReadAt(uint64_t at, uint8_t *data, std::size_t size)
{
    return MoveAll(at, size, [data](int fd, std::size_t done, std::size_t left, off_t where) {
        return ::pread(fd, data + done, left, where);
    });
}

bool Mp4Writer::WriteAt(uint64_t at, const uint8_t *data, std::size_t size)
{
    return MoveAll(at, size, [data](int fd, std::size_t done, std::size_t left, off_t where) {
        return ::pwrite(fd, data + done, left, where);
    });
}

// ---------------------------------------------------------------- boxes, one function each

void Mp4Writer::WriteFtyp(BoxBuffer &out) const
{
    const bool avc = std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.avc; });
    std::size_t ftyp = out.BeginBox("ftyp");
    out.FourCC("isom");
    out.U32(0x200);
    out.FourCC("isom");
    out.FourCC("iso2");
    if (avc)
        out.FourCC("avc1");
    out.FourCC("mp41");
    out.EndBox(ftyp);
}

void Mp4Writer::WriteMoov(BoxBuffer &out) const
{
    std::size_t moov = out.BeginBox("moov");
    WriteMvhd(out);
    WriteIods(out);
    for (const Track &t : m_tracks)
        WriteTrak(out, t);
    out.EndBox(moov);
}

void Mp4Writer::WriteMvhd(BoxBuffer &out) const
{
    uint64_t movieDuration = 0;
    for (const Track &t : m_tracks)
        movieDuration = std::max(movieDuration, PresentationDuration(t));
    uint8_t version = TimeVersion({movieDuration});

    std::size_t mvhd = out.BeginFullBox("mvhd", version, 0);
    WriteTimes(out, version);
    out.U32(m_timeScale);
    WriteTime(out, version, movieDuration);
    out.U32(0x00010000); // rate 1.0
    out.U16(0x0100);     // volume 1.0
    out.Zeros(10);
    WriteMatrix(out);
    out.Zeros(24);
    out.U32(uint32_t(m_tracks.size() + 1)); // next track id
    out.EndBox(mvhd);
}

void Mp4Writer::WriteIods(BoxBuffer &out) const
{
    std::size_t iods = out.BeginFullBox("iods", 0, 0);
    std::size_t od = out.BeginDescriptor(0x10); // MP4_IOD_Tag
    out.U16((1 << 6) | 0x0F); // object descriptor id 1, no URL, no inline profiles, reserved bits
    out.U8(0xFF);             // OD profile: none required
    out.U8(0xFF);             // scene profile
    out.U8(m_audioProfileLevel);
    out.U8(m_videoProfileLevel);
    out.U8(0xFF); // graphics profile
    for (const Track &t : m_tracks) {
        std::size_t inc = out.BeginDescriptor(0x0E); // ES_ID_Inc
        out.U32(t.id);
        out.EndDescriptor(inc);
    }
    out.EndDescriptor(od);
    out.EndBox(iods);
}

void Mp4Writer::WriteTrak(BoxBuffer &out, const Track &t) const
{
    // tkhd and mdhd share one version: wide when either duration needs it.
    uint8_t version = TimeVersion({PresentationDuration(t), t.duration});
    std::size_t trak = out.BeginBox("trak");
    WriteTkhd(out, t, version);
    if (!t.edits.empty())
        WriteEdts(out, t);
    WriteMdia(out, t, version);
    out.EndBox(trak);
}

void Mp4Writer::WriteTkhd(BoxBuffer &out, const Track &t, uint8_t version) const
{
    bool video = t.kind == Kind::Video;
    std::size_t tkhd = out.BeginFullBox("tkhd", version, 0x000003); // enabled, in movie
    WriteTimes(out, version);
    out.U32(t.id);
    out.U32(0);
    WriteTime(out, version, PresentationDuration(t));
    out.Zeros(8);
    out.U16(0);                  // layer
    out.U16(0);                  // alternate group
    out.U16(video ? 0 : 0x0100); // volume
    out.U16(0);
    WriteMatrix(out);
    out.U32(video ? uint32_t(t.width) << 16 : 0);
    out.U32(video ? uint32_t(t.height) << 16 : 0);
    out.EndBox(tkhd);
}

void Mp4Writer::WriteEdts(BoxBuffer &out, const Track &t)
{
    uint8_t version = 0;
    for (const Edit &e : t.edits)
        version = std::max(version, TimeVersion({e.duration, e.mediaTime}));
    std::size_t edts = out.BeginBox("edts");
    std::size_t elst = out.BeginFullBox("elst", version, 0);
    out.U32(uint32_t(t.edits.size()));
    for (const Edit &e : t.edits) {
        WriteTime(out, version, e.duration);
        WriteTime(out, version, e.mediaTime);
        out.U16(e.dwell ? 0 : 1); // media rate: 0 holds the picture at mediaTime
        out.U16(0);
    }
    out.EndBox(elst);
    out.EndBox(edts);
}

void Mp4Writer::WriteMdia(BoxBuffer &out, const Track &t, uint8_t version) const
{
    std::size_t mdia = out.BeginBox("mdia");
    WriteMdhd(out, t, version);
    WriteHdlr(out, t);
    WriteMinf(out, t);
    out.EndBox(mdia);
}

void Mp4Writer::WriteMdhd(BoxBuffer &out, const Track &t, uint8_t version)
{
    std::size_t mdhd = out.BeginFullBox("mdhd", version, 0);
    WriteTimes(out, version);
    out.U32(t.timeScale);
    WriteTime(out, version, t.duration);
    out.U16(0x55C4); // language "und"
    out.U16(0);
    out.EndBox(mdhd);
}

void Mp4Writer::WriteHdlr(BoxBuffer &out, const Track &t)
{
    bool video = t.kind == Kind::Video;
    std::size_t hdlr = out.BeginFullBox("hdlr", 0, 0);
    out.U32(0);
    out.FourCC(video ? "vide" : "soun");
    out.Zeros(12);
    const char *name = video ? "VideoHandler" : "SoundHandler";
    out.Bytes(reinterpret_cast<const uint8_t *>(name), std::strlen(name) + 1);
    out.EndBox(hdlr);
}

void Mp4Writer::WriteMinf(BoxBuffer &out, const Track &t) const
{
    std::size_t minf = out.BeginBox("minf");
    if (t.kind == Kind::Video)
        WriteVmhd(out);
    else
        WriteSmhd(out);
    WriteDinf(out);
    WriteStbl(out, t);
    out.EndBox(minf);
}

void Mp4Writer::WriteVmhd(BoxBuffer &out)
{
    std::size_t vmhd = out.BeginFullBox("vmhd", 0, 1);
    out.Zeros(8); // graphics mode, op colour
    out.EndBox(vmhd);
}

void Mp4Writer::WriteSmhd(BoxBuffer &out)
{
    std::size_t smhd = out.BeginFullBox("smhd", 0, 0);
    out.Zeros(4); // balance, reserved
    out.EndBox(smhd);
}

// One data reference: the media are in this file.
void Mp4Writer::WriteDinf(BoxBuffer &out)
{
    std::size_t dinf = out.BeginBox("dinf");
    std::size_t dref = out.BeginFullBox("dref", 0, 0);
    out.U32(1);
    std::size_t url = out.BeginFullBox("url ", 0, 1);
    out.EndBox(url);
    out.EndBox(dref);
    out.EndBox(dinf);
}

void Mp4Writer::WriteStbl(BoxBuffer &out, const Track &t) const
{
    std::size_t stbl = out.BeginBox("stbl");
    WriteStsd(out, t);
    WriteStts(out, t);
    if (t.reordered)
        WriteCtts(out, t);
    // Without stss every sample is a sync sample; video always lists its key frames.
    if (t.kind == Kind::Video || t.syncSamples.size() != t.sizes.size())
        WriteStss(out, t);
    WriteStsc(out, t);
    WriteStsz(out, t);
    WriteStco(out, t);
    out.EndBox(stbl);
}

void Mp4Writer::WriteStsd(BoxBuffer &out, const Track &t)
{
    std::size_t stsd = out.BeginFullBox("stsd", 0, 0);
    out.U32(1);
    if (t.avc)
        WriteAvc1(out, t);
    else if (t.kind == Kind::Video)
        WriteMp4v(out, t);
    else
        WriteMp4a(out, t);
    out.EndBox(stsd);
}

// The fields every sample entry starts with: six reserved bytes and the data reference index
// (the one entry of dref). Returns the box's start for EndBox.
std::size_t Mp4Writer::BeginSampleEntry(BoxBuffer &out, const char *type)
{
    std::size_t entry = out.BeginBox(type);
    out.Zeros(6);
    out.U16(1); // data reference index
    return entry;
}

// The VisualSampleEntry fields after the common ones, up to the decoder configuration box.
void Mp4Writer::BeginVisualSampleEntry(BoxBuffer &out, const Track &t)
{
    out.Zeros(16);
    out.U16(t.width);
    out.U16(t.height);
    out.U32(0x00480000); // 72 dpi
    out.U32(0x00480000);
    out.U32(0);
    out.U16(1);    // frames per sample
    out.Zeros(32); // compressor name
    out.U16(0x18); // depth
    out.U16(0xFFFF);
}

void Mp4Writer::WriteMp4v(BoxBuffer &out, const Track &t)
{
    std::size_t mp4v = BeginSampleEntry(out, "mp4v");
    BeginVisualSampleEntry(out, t);
    WriteEsds(out, t);
    out.EndBox(mp4v);
}

void Mp4Writer::WriteAvc1(BoxBuffer &out, const Track &t)
{
    std::size_t avc1 = BeginSampleEntry(out, "avc1");
    BeginVisualSampleEntry(out, t);
    WriteAvcC(out, t);
    out.EndBox(avc1);
}

// AVCDecoderConfigurationRecord. The High profiles add the chroma format and bit depths, which
// only the sequence parameter set tells.
void Mp4Writer::WriteAvcC(BoxBuffer &out, const Track &t)
{
    std::size_t avcC = out.BeginBox("avcC");
    out.U8(1); // configurationVersion
    out.U8(t.avcSettings.profile);
    out.U8(t.avcSettings.compatibility);
    out.U8(t.avcSettings.level);
    out.U8(0xFC | t.avcSettings.lengthSizeMinusOne);
    out.U8(uint8_t(0xE0 | t.sequenceSets.size()));
    for (const auto &sps : t.sequenceSets) {
        out.U16(uint16_t(sps.size()));
        out.Bytes(sps.data(), sps.size());
    }
    out.U8(uint8_t(t.pictureSets.size()));
    for (const auto &pps : t.pictureSets) {
        out.U16(uint16_t(pps.size()));
        out.Bytes(pps.data(), pps.size());
    }
    std::optional<SequenceFormat> format;
    if (HasFormatExtension(t.avcSettings.profile) && !t.sequenceSets.empty())
        format = ReadSequenceFormat(t.sequenceSets.front());
    if (format) {
        out.U8(uint8_t(0xFC | format->chromaFormat));
        out.U8(uint8_t(0xF8 | format->lumaBitDepthMinus8));
        out.U8(uint8_t(0xF8 | format->chromaBitDepthMinus8));
        out.U8(0); // no sequence parameter set extensions
    }
    out.EndBox(avcC);
}

void Mp4Writer::WriteMp4a(BoxBuffer &out, const Track &t)
{
    std::size_t mp4a = BeginSampleEntry(out, "mp4a");
    out.Zeros(8);
    out.U16(2);  // channels (the stream's own headers rule)
    out.U16(16); // sample size
    out.U32(0);
    out.U32(t.timeScale <= 0xFFFF ? t.timeScale << 16 : 0);
    WriteEsds(out, t);
    out.EndBox(mp4a);
}

void Mp4Writer::WriteEsds(BoxBuffer &out, const Track &t)
{
    uint64_t avgBitrate = t.duration ? (unsigned __int128)t.bytes * 8 * t.timeScale / t.duration : 0;
    uint64_t maxBitrate = 0;
    for (uint64_t b : t.bytesPerSecond)
        maxBitrate = std::max(maxBitrate, b * 8);
    // A track shorter than a second has no full window: its peak is at least its average.
    maxBitrate = std::max(maxBitrate, avgBitrate);
    constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

    std::size_t esds = out.BeginFullBox("esds", 0, 0);
    std::size_t es = out.BeginDescriptor(0x03); // ES_Descriptor
    out.U16(0);                                 // ES id: 0 inside a file
    out.U8(0);                                  // no dependence, URL or OCR stream; priority 0
    std::size_t dc = out.BeginDescriptor(0x04); // DecoderConfigDescriptor
    out.U8(t.objectType);
    out.U8(uint8_t(((t.kind == Kind::Video ? 0x04 : 0x05) << 2) | 1)); // stream type, reserved 1
    out.U24(std::min<uint32_t>(t.maxSize, 0xFFFFFF));
    out.U32(uint32_t(std::min(maxBitrate, kMax32)));
    out.U32(uint32_t(std::min(avgBitrate, kMax32)));
    if (!t.decoderConfig.empty()) {
        std::size_t dsi = out.BeginDescriptor(0x05); // DecoderSpecificInfo
        out.Bytes(t.decoderConfig.data(), t.decoderConfig.size());
        out.EndDescriptor(dsi);
    }
    out.EndDescriptor(dc);
    std::size_t sl = out.BeginDescriptor(0x06); // SLConfigDescriptor
    out.U8(0x02);                               // predefined: MP4 file
    out.EndDescriptor(sl);
    out.EndDescriptor(es);
    out.EndBox(esds);
}

// A table of runs of equal values (stts: sample durations, ctts: composition offsets).
void Mp4Writer::WriteRunTable(BoxBuffer &out, const char *type, const std::vector<Run> &runs)
{
    std::size_t box = out.BeginFullBox(type, 0, 0);
    out.U32(uint32_t(runs.size()));
    for (const Run &r : runs) {
        out.U32(r.count);
        out.U32(uint32_t(std::min<uint64_t>(r.value, std::numeric_limits<uint32_t>::max())));
    }
    out.EndBox(box);
}

void Mp4Writer::WriteStts(BoxBuffer &out, const Track &t)
{
    WriteRunTable(out, "stts", t.durations);
}

void Mp4Writer::WriteCtts(BoxBuffer &out, const Track &t)
{
    WriteRunTable(out, "ctts", t.renderingOffsets);
}

void Mp4Writer::WriteStss(BoxBuffer &out, const Track &t)
{
    std::size_t stss = out.BeginFullBox("stss", 0, 0);
    out.U32(uint32_t(t.syncSamples.size()));
    for (uint32_t s : t.syncSamples)
        out.U32(s);
    out.EndBox(stss);
}

// Samples per chunk, one entry where the count changes.
void Mp4Writer::WriteStsc(BoxBuffer &out, const Track &t)
{
    std::size_t stsc = out.BeginFullBox("stsc", 0, 0);
    std::size_t countAt = out.Size();
    out.U32(0);
    uint32_t entries = 0;
    for (std::size_t i = 0; i < t.chunks.size(); ++i) {
        if (i > 0 && t.chunks[i].samples == t.chunks[i - 1].samples)
            continue;
        out.U32(uint32_t(i + 1));
        out.U32(t.chunks[i].samples);
        out.U32(1);
        ++entries;
    }
    out.Patch32(countAt, entries);
    out.EndBox(stsc);
}

void Mp4Writer::WriteStsz(BoxBuffer &out, const Track &t)
{
    std::size_t stsz = out.BeginFullBox("stsz", 0, 0);
    out.U32(0); // sizes listed one by one
    out.U32(uint32_t(t.sizes.size()));
    for (uint32_t s : t.sizes)
        out.U32(s);
    out.EndBox(stsz);
}

// Chunk offsets: co64 when asked for or when an offset needs more than 32 bits, else stco.
void Mp4Writer::WriteStco(BoxBuffer &out, const Track &t) const
{
    bool wide = m_force64BitData;
    for (const Chunk &c : t.chunks)
        wide = wide || c.offset + m_sampleShift > std::numeric_limits<uint32_t>::max();
    std::size_t stco = out.BeginFullBox(wide ? "co64" : "stco", 0, 0);
    out.U32(uint32_t(t.chunks.size()));
    for (const Chunk &c : t.chunks) {
        if (wide)
            out.U64(c.offset + m_sampleShift);
        else
            out.U32(uint32_t(c.offset + m_sampleShift));
    }
    out.EndBox(stco);
}

} // namespace quillo::mp4
