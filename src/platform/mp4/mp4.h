#pragma once
// MP4 file writer with the mp4v2 library's names, types and parameter lists for the operations the
// export worker uses. It writes a standard ISO base media file whose index comes first, so that a
// player can start before the whole file has arrived: ftyp, the moov with the sample index (mvhd,
// iods, and per track tkhd, an edit list where one was added, mdia with mdhd, hdlr, minf with
// vmhd/smhd, dinf and stbl), then one mdat with the samples. The samples go into the file as they
// are written (memory stays small); at close the mdat is moved up behind the index.
//
// Handles are not shared between threads; one thread uses one file at a time.

#include <cstdint>

typedef struct MP4FileHandleStruct *MP4FileHandle;
typedef uint32_t MP4TrackId;
typedef uint64_t MP4Duration;
typedef uint64_t MP4Timestamp;
typedef uint32_t MP4EditId;

#define MP4_INVALID_FILE_HANDLE ((MP4FileHandle)nullptr)
#define MP4_INVALID_TRACK_ID ((MP4TrackId)0)
#define MP4_INVALID_DURATION ((MP4Duration)-1)
#define MP4_INVALID_EDIT_ID ((MP4EditId)0)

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

// An H.264 video track (sample entry avc1 with its avcC): the profile, compatibility and level
// bytes of its sequence parameter set, and the size of the length field before each NAL unit of
// a sample, less one (3: four bytes). Returns MP4_INVALID_TRACK_ID on bad arguments.
MP4TrackId MP4AddH264VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t AVCProfileIndication, uint8_t profile_compat,
                                uint8_t AVCLevelIndication, uint8_t sampleLenFieldSizeMinusOne);
// A sequence or picture parameter set of that track's avcC (the NAL unit without start code or
// length). mp4v2's return nothing; these also tell whether the set was taken (callers that ignore
// the result compile unchanged).
bool MP4AddH264SequenceParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pSequence,
                                    uint16_t sequenceLen);
bool MP4AddH264PictureParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pPict, uint16_t pictLen);

// The decoder specific info of the track's esds (for MPEG-4 video: its VOS/VOL headers).
bool MP4SetTrackESConfiguration(MP4FileHandle hFile, MP4TrackId trackId,
                                const uint8_t *pConfig, uint32_t configSize);

// Appends one sample to the mdat. duration MP4_INVALID_DURATION takes the track's fixed sample
// duration. renderingOffset: how long after its decode time the sample is shown, in the track's
// time scale (B-frames come after the pictures they are shown before); the track gets a ctts
// when one is not 0. False when the handle or track is unknown or the bytes could not be
// written.
bool MP4WriteSample(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pBytes,
                    uint32_t numBytes, MP4Duration duration = MP4_INVALID_DURATION,
                    MP4Duration renderingOffset = 0, bool isSyncSample = true);

// Appends an edit to the track's edit list: `duration` (movie time scale) of the track's media
// from `startTime` (track time scale) on, or, with dwell, that media time held. Edits are only
// appended: editId must be MP4_INVALID_EDIT_ID or the number of edits plus one. Returns the new
// edit's id, MP4_INVALID_EDIT_ID when refused.
MP4EditId MP4AddTrackEdit(MP4FileHandle hFile, MP4TrackId trackId, MP4EditId editId = MP4_INVALID_EDIT_ID,
                          MP4Timestamp startTime = 0, MP4Duration duration = 0, bool dwell = false);

// Writes the index in front of the samples and closes the file; the handle is freed in every
// case. mp4v2's MP4Close returns nothing; this one also tells whether every byte reached the file,
// with errno set to the first failure's (callers that ignore the result compile unchanged).
bool MP4Close(MP4FileHandle hFile, uint32_t flags = 0);
