#pragma once
// Bit values that the SWF format fixes and that callers name: button states and conditions,
// fill style types, placement flags, clip events, the DefineSound format byte. The kit's
// libming-style constants are these.

#include <cstdint>

namespace quillo::swfformat {

// The SWF version that a record reader or writer made without a movie's version works in: the
// one the kit writes unless told otherwise. Of the records, only clip actions depend on it.
constexpr int kDefaultSwfVersion = 5;

enum ButtonState : std::uint8_t {
    ButtonStateUp = 1,
    ButtonStateOver = 2,
    ButtonStateDown = 4,
    ButtonStateHitTest = 8,
};

// Condition bits as the little-endian 16-bit word of the record: bit 0 IdleToOverUp,
// 1 OverUpToIdle, 2 OverUpToOverDown (press), 3 OverDownToOverUp (release), 4 OverDownToOutDown,
// 5 OutDownToOverDown, 6 OutDownToIdle, 7 IdleToOverDown, 8 OverDownToIdle, 9-15 key code.
enum ButtonCondition : std::uint16_t {
    CondIdleToOverUp = 1 << 0,
    CondOverUpToIdle = 1 << 1,
    CondOverUpToOverDown = 1 << 2,
    CondOverDownToOverUp = 1 << 3,
    CondOverDownToOutDown = 1 << 4,
    CondOutDownToOverDown = 1 << 5,
    CondOutDownToIdle = 1 << 6,
    CondIdleToOverDown = 1 << 7,
    CondOverDownToIdle = 1 << 8,
};

enum FillStyleType : std::uint8_t {
    FillSolid = 0x00,
    FillLinearGradient = 0x10,
    FillRadialGradient = 0x12,
    FillRepeatingBitmap = 0x40,
    FillClippedBitmap = 0x41,
    FillNonSmoothedRepeatingBitmap = 0x42,
    FillNonSmoothedClippedBitmap = 0x43,
};

// The flags byte of PlaceObject2 (and the first of PlaceObject3): which fields follow.
enum PlaceFlag : std::uint8_t {
    PlaceMove = 0x01, // changes the character at the depth rather than adding one
    PlaceHasCharacter = 0x02,
    PlaceHasMatrix = 0x04,
    PlaceHasColorTransform = 0x08,
    PlaceHasRatio = 0x10,
    PlaceHasName = 0x20,
    PlaceHasClipDepth = 0x40,
    PlaceHasClipActions = 0x80,
};

// Clip event bits as the little-endian event word of a clip action record: 16 bits up to SWF 5,
// 32 bits from SWF 6.
enum ClipEvent : std::uint32_t {
    ClipEventLoad = 0x0001,
    ClipEventEnterFrame = 0x0002,
    ClipEventUnload = 0x0004,
    ClipEventMouseMove = 0x0008,
    ClipEventMouseDown = 0x0010,
    ClipEventMouseUp = 0x0020,
    ClipEventKeyPress = 0x00020000, // the record then holds a key code before its actions
};

// The DefineSound format byte: format << 4 | rate << 2 | 16-bit << 1 | stereo.
enum SoundFormatBits : std::uint8_t {
    SoundFormatMp3 = 2 << 4,
    SoundRate5kHz = 0 << 2,
    SoundRate11kHz = 1 << 2,
    SoundRate22kHz = 2 << 2,
    SoundRate44kHz = 3 << 2,
    SoundSamples8Bit = 0 << 1,
    SoundSamples16Bit = 1 << 1,
    SoundMono = 0,
    SoundStereo = 1,
    SoundFormatMask = 0xF << 4,
    SoundRateMask = 3 << 2,
};

// The fields of a DefineSound format byte: the codec number (2 is MP3) and the rate index (0 is
// 5.5 kHz ... 3 is 44 kHz).
constexpr std::uint8_t SoundCodecOf(std::uint8_t format)
{
    return (format & SoundFormatMask) >> 4;
}
constexpr std::uint8_t SoundRateOf(std::uint8_t format)
{
    return (format & SoundRateMask) >> 2;
}

} // namespace quillo::swfformat
