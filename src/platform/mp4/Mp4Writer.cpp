#include "platform/mp4/Mp4Writer.h"

#include "platform/mp4/BoxBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>

#include <unistd.h>

namespace quillo::mp4 {
namespace {

constexpr uint32_t kMaxSamplesPerChunk = 64;
constexpr uint64_t kSecondsFrom1904To1970 = 2082844800ULL;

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
    return Start(std::fopen(path.c_str(), "wb"), force64BitData);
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

    BoxBuffer head;
    WriteFtyp(head);
    writer->m_mdatStart = head.Size();
    // 64-bit mdat header: the size is patched at close, whatever the data grows to.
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
        m_ok = false;
        return false;
    }
    m_position += size;
    return true;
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

bool Mp4Writer::SetDecoderConfig(uint32_t trackId, const uint8_t *data, uint32_t size)
{
    Track *track = FindTrack(trackId);
    if (!track || (size && !data))
        return false;
    track->decoderConfig.assign(data, data + size);
    return true;
}

bool Mp4Writer::WriteSample(uint32_t trackId, const uint8_t *data, uint32_t size,
                            bool useFixedDuration, uint64_t duration, bool sync)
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

bool Mp4Writer::Close()
{
    uint64_t mdatSize = m_position - m_mdatStart;
    BoxBuffer moov;
    WriteMoov(moov);
    Put(moov.Data(), moov.Size());
    if (m_ok) {
        BoxBuffer size;
        size.U64(mdatSize);
        if (fseeko(m_file, off_t(m_mdatStart + 8), SEEK_SET) != 0 ||
            std::fwrite(size.Data(), 1, size.Size(), m_file) != size.Size())
            m_ok = false;
    }
    if (std::fclose(m_file) != 0)
        m_ok = false;
    m_file = nullptr;
    return m_ok;
}

// ---------------------------------------------------------------- boxes, one function each

void Mp4Writer::WriteFtyp(BoxBuffer &out)
{
    std::size_t ftyp = out.BeginBox("ftyp");
    out.FourCC("isom");
    out.U32(0x200);
    out.FourCC("isom");
    out.FourCC("iso2");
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
        movieDuration = std::max(movieDuration, ToMovieTime(t.duration, t.timeScale));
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
    uint8_t version = TimeVersion({ToMovieTime(t.duration, t.timeScale), t.duration});
    std::size_t trak = out.BeginBox("trak");
    WriteTkhd(out, t, version);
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
    WriteTime(out, version, ToMovieTime(t.duration, t.timeScale));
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
    if (t.kind == Kind::Video)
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

void Mp4Writer::WriteMp4v(BoxBuffer &out, const Track &t)
{
    std::size_t mp4v = BeginSampleEntry(out, "mp4v");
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
    WriteEsds(out, t);
    out.EndBox(mp4v);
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

// Sample durations as runs of equal values.
void Mp4Writer::WriteStts(BoxBuffer &out, const Track &t)
{
    std::size_t stts = out.BeginFullBox("stts", 0, 0);
    out.U32(uint32_t(t.durations.size()));
    for (const Run &r : t.durations) {
        out.U32(r.count);
        out.U32(uint32_t(std::min<uint64_t>(r.value, std::numeric_limits<uint32_t>::max())));
    }
    out.EndBox(stts);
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
        wide = wide || c.offset > std::numeric_limits<uint32_t>::max();
    std::size_t stco = out.BeginFullBox(wide ? "co64" : "stco", 0, 0);
    out.U32(uint32_t(t.chunks.size()));
    for (const Chunk &c : t.chunks) {
        if (wide)
            out.U64(c.offset);
        else
            out.U32(uint32_t(c.offset));
    }
    out.EndBox(stco);
}

} // namespace quillo::mp4
