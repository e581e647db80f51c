// The mp4v2-shaped functions of mp4.h over Mp4Writer.
#include "platform/mp4/mp4.h"

#include "platform/mp4/Mp4Writer.h"

#include <memory>

// The opaque type behind MP4FileHandle. Each handle is made by HandleOf with new and deleted only
// by MP4Close, and it owns exactly one writer.
struct MP4FileHandleStruct {
    // Never null in a handle made by HandleOf, so the functions below check only the handle
    // pointer and then call the writer directly.
    std::unique_ptr<quillo::mp4::Mp4Writer> writer;
};

using quillo::mp4::Mp4Writer;

namespace {

// The handle owns the writer until MP4Close.
MP4FileHandle HandleOf(std::unique_ptr<Mp4Writer> writer)
{
    // A failed Mp4Writer::Create becomes the invalid handle, so no handle ever exists with an
    // empty writer.
    if (!writer)
        return MP4_INVALID_FILE_HANDLE;
    // The raw pointer is what crosses the C-style interface. Ownership of the writer moves into
    // the struct here.
    return new MP4FileHandleStruct{std::move(writer)};
}

} // namespace

MP4FileHandle MP4Create(const char *fileName, uint32_t flags)
{
    // A null or empty name is refused before the writer is asked to create anything.
    if (!fileName || !*fileName)
        return MP4_INVALID_FILE_HANDLE;
    // Only the MP4_CREATE_64BIT_DATA bit is read from flags; every other bit is ignored.
    return HandleOf(Mp4Writer::Create(fileName, (flags & MP4_CREATE_64BIT_DATA) != 0));
}

MP4FileHandle MP4CreateFromDescriptor(int fd, uint32_t flags)
{
    // The descriptor is passed to the writer unchecked. Whether it is usable is for
    // Mp4Writer::Create to decide.
    return HandleOf(Mp4Writer::Create(fd, (flags & MP4_CREATE_64BIT_DATA) != 0));
}

bool MP4SetTimeScale(MP4FileHandle hFile, uint32_t value)
{
    // A zero time scale is refused here, so the writer never receives one through this call.
    if (!hFile || value == 0)
        return false;
    hFile->writer->SetTimeScale(value);
    return true;
}

MP4TrackId MP4AddVideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                            uint16_t width, uint16_t height, uint8_t videoType)
{
    if (!hFile)
        return MP4_INVALID_TRACK_ID;
    // Plain video and audio tracks share one AddTrack. They differ only in Kind, and audio passes
    // 0 for both sizes.
    return hFile->writer->AddTrack(Mp4Writer::Kind::Video, timeScale, sampleDuration, width,
                                   height, videoType);
}

void MP4SetVideoProfileLevel(MP4FileHandle hFile, uint8_t value)
{
    // These setters return nothing, so a null handle is silently ignored.
    if (hFile)
        hFile->writer->SetVideoProfileLevel(value);
}

MP4TrackId MP4AddAudioTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration,
                            uint8_t audioType)
{
    if (!hFile)
        return MP4_INVALID_TRACK_ID;
    return hFile->writer->AddTrack(Mp4Writer::Kind::Audio, timeScale, sampleDuration, 0, 0,
                                   audioType);
}

void MP4SetAudioProfileLevel(MP4FileHandle hFile, uint8_t value)
{
    if (hFile)
        hFile->writer->SetAudioProfileLevel(value);
}

MP4TrackId MP4AddH264VideoTrack(MP4FileHandle hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t AVCProfileIndication, uint8_t profile_compat,
                                uint8_t AVCLevelIndication, uint8_t sampleLenFieldSizeMinusOne)
{
    if (!hFile)
        return MP4_INVALID_TRACK_ID;
    // The four avcC bytes go to the writer as one braced aggregate, in the order of this
    // function's parameters.
    return hFile->writer->AddH264Track(
        timeScale, sampleDuration, width, height,
        {AVCProfileIndication, profile_compat, AVCLevelIndication, sampleLenFieldSizeMinusOne});
}

bool MP4AddH264SequenceParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pSequence,
                                    uint16_t sequenceLen)
{
    // The && short-circuits, so a null handle yields false without touching the writer.
    return hFile && hFile->writer->AddParameterSet(trackId, Mp4Writer::ParameterSet::Sequence, pSequence, sequenceLen);
}

bool MP4AddH264PictureParameterSet(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pPict, uint16_t pictLen)
{
    return hFile && hFile->writer->AddParameterSet(trackId, Mp4Writer::ParameterSet::Picture, pPict, pictLen);
}

bool MP4SetTrackESConfiguration(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pConfig,
                                uint32_t configSize)
{
    return hFile && hFile->writer->SetDecoderConfig(trackId, pConfig, configSize);
}

bool MP4WriteSample(MP4FileHandle hFile, MP4TrackId trackId, const uint8_t *pBytes,
                    uint32_t numBytes, MP4Duration duration, MP4Duration renderingOffset,
                    bool isSyncSample)
{
    if (!hFile)
        return false;
    // MP4_INVALID_DURATION (all bits set) is turned into a flag telling the writer to use the
    // track's fixed duration. The raw duration is passed along as well.
    return hFile->writer->WriteSample(trackId, pBytes, numBytes, duration == MP4_INVALID_DURATION, duration,
                                      renderingOffset, isSyncSample);
}

MP4EditId MP4AddTrackEdit(MP4FileHandle hFile, MP4TrackId trackId, MP4EditId editId, MP4Timestamp startTime,
                          MP4Duration duration, bool dwell)
{
    if (!hFile)
        return MP4_INVALID_EDIT_ID;
    return hFile->writer->AddEdit(trackId, editId, startTime, duration, dwell);
}

bool MP4Close(MP4FileHandle hFile, uint32_t /*flags*/)
{
    if (!hFile)
        return false;
    // Ownership is taken before Close, so the struct and its writer are deleted when this returns,
    // whatever Close reports. The flags are ignored.
    std::unique_ptr<MP4FileHandleStruct> owner(hFile);
    return owner->writer->Close();
}
