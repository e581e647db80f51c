#pragma once
// The MP4's sound track from an MP3 file: every MP3 frame that starts before the picture ends is
// one sample, stored as it is, on the MP3's own timing.

#include "platform/mp4/mp4.h"

#include <optional>
#include <string>

namespace quillo::exporter {

// The timing of an MP3, from its first frame.
struct Mp3Timing {
    int sampleRate = 0;      // Hz: the track's time scale
    int version = 0;         // 1 = MPEG-1, 0 = MPEG-2/2.5
    int samplesPerFrame = 0; // the duration of one sample
};

// The timing of the MP3 at `path`; nothing when no Layer III frame of it can be read.
std::optional<Mp3Timing> ProbeMp3(const std::string &path);

// Adds an audio track with that timing to `file` and sets the audio profile level;
// MP4_INVALID_TRACK_ID when the file refuses the track.
MP4TrackId AddMp3Track(MP4FileHandle file, const Mp3Timing &timing);

// Writes the frames of the MP3 at `mp3Path` that start before the end of `videoFrames` frames at
// the export's frame rate, each as one sync sample of `track`: the sound ends with the picture
// (within its last frame), and a shorter sound stays as it is. An MP3 that cannot be opened, or
// no longer has the timing the track was made for, adds nothing. False when a sample could not
// be written, with the errno of that write in `writeErrno`.
bool WriteMp3Samples(MP4FileHandle file, MP4TrackId track, const char *mp3Path, const Mp3Timing &timing,
                     long videoFrames, int &writeErrno);

} // namespace quillo::exporter
