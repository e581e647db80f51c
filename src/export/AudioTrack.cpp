#include "export/AudioTrack.h"

#include "export/Mp3FrameReader.h"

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
                     int &writeErrno)
{
    CMp3FrameReader reader;
    if (reader.Open(mp3Path) == 0xFFFFFFFF)
        return true;
    // The track was made for this file's timing; a file that changed since has none of it.
    if (reader.SampleRate() != timing.sampleRate || reader.Version() != timing.version)
        return true;
    std::vector<uint8_t> buffer;
    for (int n = reader.NextFrameSize(); n > 0; n = reader.NextFrameSize()) {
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
