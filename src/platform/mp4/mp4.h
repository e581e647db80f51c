#pragma once
// MP4 file writer with the mp4v2 library's names, types and parameter lists for the operations the
// export worker uses. It writes a standard ISO base media file: ftyp, then one mdat that receives
// every sample as soon as it is written, then at close the moov with the sample index (mvhd, iods,
// and per track tkhd, mdia with mdhd, hdlr, minf with vmhd/smhd, dinf and stbl).
//
// Handles are not shared between threads; one thread uses one file at a time.

#include <cstdint>

typedef struct MP4FileHandleStruct *MP4FileHandle;
typedef uint32_t MP4TrackId;
typedef uint64_t MP4Duration;

#define MP4_INVALID_FILE_HANDLE ((MP4FileHandle)nullptr)
#define MP4_INVALID_TRACK_ID ((MP4TrackId)0)
#define MP4_INVALID_DURATION ((MP4Duration)-1)

// MP4Create flags
#define MP4_CREATE_64BIT_DATA 0x01 // chunk offsets always as co64
// (mvhd, tkhd and mdhd switch to 64-bit times by themselves when a duration needs them.)

// MP4Close flags
#define MP4_CLOSE_DO_NOT_COMPUTE_BITRATE 0x01

// Object type indications of the esds decoder configuration
#define MP4_MPEG4_VIDEO_TYPE 0x20
#define MP4_MPEG4_AUDIO_TYPE 0x40
#define MP4_MPEG2_AUDIO_TYPE 0x69 // MPEG-2 (lower sampling frequencies) audio, e.g. MP3 at 16-24 kHz
#define MP4_MPEG1_AUDIO_TYPE 0x6B // MPEG-1 audio, e.g. MP3 at 32-48 kHz

// Creates (truncates) the file; the name is taken as UTF-8 bytes. Returns
// MP4_INVALID_FILE_HANDLE when the file cannot be created.
MP4FileHandle MP4Create(const char *fileName, uint32_t flags = 0);
// The same on a file the caller has opened for writing (for one made under a name of its own
// choosing, exclusively): the handle takes the descriptor over and closes it, also when this
// fails.
MP4FileHandle MP4CreateFromDescriptor(int fd, uint32_t flags = 0);

// The movie time scale (mvhd); 1000 until set.
bool MP4SetTimeScale(MP4FileHandle hFile, uint32_t value);

// A video track whose samples last sampleDuration units of timeScale unless a sample says
// otherwise. Returns MP4_INVALID_TRACK_ID on bad arguments.
MP4TrackId MP4AddVideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                            uint16_t width, uint16_t height,
                            uint8_t videoType = MP4_MPEG4_VIDEO_TYPE);
// The visual profile-level indication of the iods.
void MP4SetVideoProfileLevel(MP4FileHandle hFile, uint8_t value);

MP4TrackId MP4AddAudioTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                            uint8_t audioType = MP4_MPEG4_AUDIO_TYPE);
// The audio profile-level indication of the iods.
void MP4SetAudioProfileLevel(MP4FileHandle hFile, uint8_t value);

// The decoder specific info of the track's esds (for MPEG-4 video: its VOS/VOL headers).
bool MP4SetTrackESConfiguration(MP4FileHandle hFile, MP4TrackId trackId,
                                const uint8_t *pConfig, uint32_t configSize);

// Appends one sample to the mdat. duration MP4_INVALID_DURATION takes the track's fixed sample
// duration. Samples are shown in the order written: a renderingOffset other than 0 (B-frames) is
// refused rather than written with the wrong timing. False when the handle or track is unknown,
// the offset is refused or the bytes could not be written.
bool MP4WriteSample(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pBytes,
                    uint32_t numBytes, MP4Duration duration = MP4_INVALID_DURATION,
                    MP4Duration renderingOffset = 0, bool isSyncSample = true);

// Writes the index and closes the file; the handle is freed in every case. mp4v2's MP4Close
// returns nothing; this one also tells whether every byte reached the file (callers that ignore
// the result compile unchanged).
bool MP4Close(MP4FileHandle hFile, uint32_t flags = 0);
