#pragma once
// The MP4's video track, one kind per codec: on a 90 kHz clock, one sample per frame of the
// export's frame rate.

#include "export/VideoFormat.h"
#include "export/X264Encoder.h"
#include "platform/mp4/mp4.h"

#include <cstddef>
#include <cstdint>

namespace quillo::exporter {

// The MP4's clock: 90 kHz, which every common frame rate divides.
inline constexpr uint32_t kMovieTimeScale = 90000;
static_assert(kMovieTimeScale % kVideoFrameRate == 0);
inline constexpr MP4Duration kFrameDuration = kMovieTimeScale / kVideoFrameRate;

// An MPEG-4 Part 2 track (mp4v) with the visual profile-and-level indication of the files made
// so far; its decoder configuration comes from the first key frame (HeaderBytesBeforeFirstVop).
MP4TrackId AddMpeg4VideoTrack(MP4FileHandle file, int width, int height);

// An H.264 track (avc1) whose avcC holds the encoder's parameter sets; MP4_INVALID_TRACK_ID when
// the file refuses the track or a set.
MP4TrackId AddH264VideoTrack(MP4FileHandle file, int width, int height, const H264ParameterSets &sets);

// The VOS/VOL headers that xvidcore puts in front of the first VOP of a key frame: the decoder
// configuration of an MPEG-4 video track. 0 when the frame has none.
std::size_t HeaderBytesBeforeFirstVop(const uint8_t *data, int length);

} // namespace quillo::exporter
