#pragma once
// What an MP3 file's frames declare: the highest sample rate and whether any frame carries two
// channels, as the SWF sound record of the file must state them.

#include <cstdint>
#include <cstdio>

// The rate ScanMp3Format reports when the file holds no MPEG audio Layer III frame.
inline constexpr std::uint32_t kMp3NoRate = 0xFFFFFFFFu;

// What a walk over an MP3 file's frames found.
struct Mp3Scan {
    std::uint32_t rate = kMp3NoRate; // the highest sample rate of the frames, Hz
    int stereo = 1;                  // 0 only when every frame is single-channel
    std::uint64_t frames = 0;
    std::uint64_t samples = 0; // per channel, all frames together
    double seconds = 0;        // how long the frames play
    bool reachedLimit = false; // the walk stopped at its byte limit before the end of the file
};

// Walks the MPEG audio Layer III frames from the file's current position, reading it forward in
// blocks: anything that is no Layer III frame (tags, junk) is stepped over one byte at a time,
// a frame of another layer whole, and each frame by its length. A header is taken as a frame
// only when another Layer III header follows where it ends, or when it follows a frame taken.
// The walk stops at the end of the file, or after `byteLimit` bytes (then reachedLimit). A file
// that cannot be read gives no frames.
Mp3Scan ScanMp3Frames(FILE *file, std::uint64_t byteLimit);

// The whole file's walk (ScanMp3Frames without a limit). rate: the highest sample rate seen in
// Hz, or kMp3NoRate when no frame was found; stereo: 0 only when every frame is single-channel,
// else 1. After finding frames the file is positioned at its start.
void ScanMp3Format(FILE *file, std::uint32_t &rate, int &stereo);

// The format byte of an SWF sound for MP3 data of that rate and channel layout: MP3, 16-bit, the
// SWF rate code at or below the sample rate (5.5, 11, 22 or 44 kHz) and the stereo bit.
std::uint8_t Mp3SoundFormatByte(std::uint32_t rate, int stereo);
