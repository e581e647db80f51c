#include "export/AudioTrack.h"

#include "export/Mp3FrameReader.h"
#include "export/VideoFormat.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quillo::exporter {
namespace {

constexpr uint8_t kAudioProfileLevel = 0xF3;

} // namespace

std::optional<Mp3Timing> ProbeMp3(const std::string &path)
{
    CMp3FrameReader probe;
    if (probe.Open(path.c_str()) == 0xFFFFFFFF || probe.NextFrameSize() <= 0)
        return std::nullopt;
    return Mp3Timing{probe.SampleRate(), probe.Version(), probe.SamplesPerFrame()};
}

MP4TrackId AddMp3Track(MP4FileHandle file, const Mp3Timing &timing)
{
    const uint8_t audioType = timing.version == 1 ? MP4_MPEG1_AUDIO_TYPE : MP4_MPEG2_AUDIO_TYPE;
    const MP4TrackId track =
        MP4AddAudioTrack(file, uint32_t(timing.sampleRate), MP4Duration(timing.samplesPerFrame), audioType);
    if (track != MP4_INVALID_TRACK_ID)
        MP4SetAudioProfileLevel(file, kAudioProfileLevel);
    return track;
}

bool WriteMp3Samples(MP4FileHandle file, MP4TrackId track, const char *mp3Path, const Mp3Timing &timing,
                     long videoFrames, int &writeErrno)
{
    CMp3FrameReader reader;
    if (reader.Open(mp3Path) == 0xFFFFFFFF)
        return true;
    // The track was made for this file's timing; a file that changed since has none of it.
    if (reader.SampleRate() != timing.sampleRate || reader.Version() != timing.version)
        return true;
    // The picture's end in the track's own units (the MP3's samples), rounded up: a frame that
    // starts before it starts before the picture ends.
    const uint64_t pictureEnd =
        (uint64_t(std::max(videoFrames, 0L)) * uint64_t(timing.sampleRate) + kVideoFrameRate - 1) / kVideoFrameRate;
    std::vector<uint8_t> buffer;
    uint64_t start = 0;
    for (int n = reader.NextFrameSize(); n > 0 && start < pictureEnd;
         n = reader.NextFrameSize(), start += uint64_t(timing.samplesPerFrame)) {
        buffer.resize(std::size_t(n));
        if (!reader.ReadFrame(buffer.data(), n))
            break;
        if (!MP4WriteSample(file, track, buffer.data(), uint32_t(n), MP4_INVALID_DURATION, 0, true)) {
            writeErrno = errno;
            return false;
        }
    }
    reader.Close();
    return true;
}

} // namespace quillo::exporter
