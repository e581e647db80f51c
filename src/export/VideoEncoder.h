#pragma once
// What every video encoder of the export is to the frame pipeline: planar 4:2:0 (I420) frames of
// one fixed size go in, encoded pictures come out to a sink, in decode order. The MPEG-4 Part 2
// encoder (CXvidEncoder) hands each picture over while it encodes the frame; the H.264 encoder
// (CX264Encoder) holds frames back (look-ahead, B-frames) and hands the rest over when flushed.

#include <cstdint>

namespace quillo::exporter {

// One encoded picture. The bytes are valid only during the call that hands it over.
struct EncodedPicture {
    const uint8_t *data = nullptr;
    int length = 0;
    int keyFrame = 0; // non-zero: a decoder can start here
    // Frame periods from the picture's place in decode order to its showing: a picture that
    // B-frames are predicted from is decoded before them and shown after them.
    int renderingOffset = 0;
};

// The sink of encoded pictures.
class CXvidEncHandler {
public:
    // A picture that is shown in the order it is decoded; keyFrame is non-zero for a key frame
    // (xvidcore's XVID_KEYFRAME, 2). The bytes are valid only during the call.
    virtual bool OnEncodedFrame(const uint8_t *data, int keyFrame, int length) = 0;
    // Any picture, with its rendering offset; encoders that reorder pictures hand them over here.
    // A sink that keeps pictures in decode order only (or counts their bytes) takes them as
    // OnEncodedFrame does.
    virtual bool OnEncodedPicture(const EncodedPicture &picture)
    {
        return OnEncodedFrame(picture.data, picture.keyFrame, picture.length);
    }

protected:
    virtual ~CXvidEncHandler() = default;
};

class IVideoEncoder {
public:
    virtual ~IVideoEncoder() = default;

    // The frame size and the sink; nothing else.
    virtual void Attach(int width, int height, CXvidEncHandler *handler) = 0;
    // Creates the library's encoder; false without a handler or when the library refuses (the
    // encoder then stays closed).
    virtual bool Open() = 0;
    // Encodes one I420 frame of the attached size. Returns how many frames have come out of the
    // encoder during the call, handed to the sink or dropped by the library: 0 while it holds
    // the frame back, and 0 when the encoder is not open.
    virtual int Encode(const uint8_t *image) = 0;
    // Hands over the frames that the encoder still holds; returns how many came out. Called once,
    // after the last frame.
    virtual int Flush() = 0;
    // Destroys the library's encoder; true when the library did so.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;
};

} // namespace quillo::exporter
