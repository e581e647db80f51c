#pragma once
// What an MP3 file's frames declare: the highest sample rate and whether any frame carries two
// channels, as the SWF sound record of the file must state them.

#include <cstdint>
#include <cstdio>

// The rate ScanMp3Format reports when the file holds no MPEG audio Layer III frame.
inline constexpr std::uint32_t kMp3NoRate = 0xFFFFFFFFu;

// Walks the MPEG audio frame headers from the file's current position to its end, stepping over
// anything that is not a Layer III header (tags, junk) one byte at a time and over each frame by
// its length. rate: the highest sample rate seen in Hz, or kMp3NoRate when no frame was found;
// stereo: 0 only when every frame is single-channel, else 1. After finding frames the file is
// positioned at its start.
void ScanMp3Format(FILE *file, std::uint32_t &rate, int &stereo);

// The format byte of an SWF sound for MP3 data of that rate and channel layout: MP3, 16-bit, the
// SWF rate code at or below the sample rate (5.5, 11, 22 or 44 kHz) and the stereo bit.
std::uint8_t Mp3SoundFormatByte(std::uint32_t rate, int stereo);
