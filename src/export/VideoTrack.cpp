#include "export/VideoTrack.h"

#include <limits>

namespace quillo::exporter {
namespace {

// The MPEG-4 Visual profile-and-level indication: Advanced Simple profile, level 5. xvidcore
// writes Advanced Simple level 4 (XvidEncoder.cpp), which a level-5 decoder plays.
constexpr uint8_t kMpeg4ProfileLevel = 0xF5;
// Each NAL unit of an H.264 sample behind a 4-byte length (X264Encoder.cpp).
constexpr uint8_t kNalLengthSizeMinusOne = 3;

} // namespace

MP4TrackId AddMpeg4VideoTrack(MP4FileHandle file, int width, int height)
{
    const MP4TrackId track = MP4AddVideoTrack(file, kMovieTimeScale, kFrameDuration, uint16_t(width), uint16_t(height),
                                              MP4_MPEG4_VIDEO_TYPE);
    if (track != MP4_INVALID_TRACK_ID)
        MP4SetVideoProfileLevel(file, kMpeg4ProfileLevel);
    return track;
}

MP4TrackId AddH264VideoTrack(MP4FileHandle file, int width, int height, const H264ParameterSets &sets)
{
    // The profile, compatibility and level bytes follow the sequence parameter set's header byte.
    const auto &sps = sets.sequence;
    const auto &pps = sets.picture;
    constexpr std::size_t kMostBytes = std::numeric_limits<uint16_t>::max();
    if (sps.size() < 4 || pps.empty() || sps.size() > kMostBytes || pps.size() > kMostBytes)
        return MP4_INVALID_TRACK_ID;
    const MP4TrackId track = MP4AddH264VideoTrack(file, kMovieTimeScale, kFrameDuration, uint16_t(width),
                                                  uint16_t(height), sps[1], sps[2], sps[3], kNalLengthSizeMinusOne);
    if (track == MP4_INVALID_TRACK_ID ||
        !MP4AddH264SequenceParameterSet(file, track, sps.data(), uint16_t(sps.size())) ||
        !MP4AddH264PictureParameterSet(file, track, pps.data(), uint16_t(pps.size())))
        return MP4_INVALID_TRACK_ID;
    return track;
}

std::size_t HeaderBytesBeforeFirstVop(const uint8_t *data, int length)
{
    for (int i = 0; i + 3 < length; ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6)
            return std::size_t(i);
    return 0;
}

} // namespace quillo::exporter
