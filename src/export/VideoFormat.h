#pragma once
// The video every export writes, whatever stage size and frame rate the movie itself has: the
// renderer scales each movie frame to it, and the converter, the encoder and the MP4 track take
// it from here. The slideshow's movie is made in the same size and rate (the model's
// kListingVideo... constants); app/VideoFormatCheck.cpp checks that the two agree.

namespace quillo::exporter {

// Square frames of 540 x 540 pixels, the size of a listing's main-image video.
inline constexpr int kVideoFrameSize = 540;
// Frames per second: the encoder's frame timing and the duration of each sample in the MP4.
inline constexpr int kVideoFrameRate = 25;

// The video codec of a published file. H.264 plays in browsers, on phones and on the
// marketplaces' upload pages; MPEG-4 Part 2 (Xvid) is the earlier format, kept for those who
// want the files they made before.
enum class VideoCodec { Mpeg4Part2, H264 };

} // namespace quillo::exporter
