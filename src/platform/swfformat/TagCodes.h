/*
 * Names the SWF tag codes and says which tags must be written with the long length form. A tag's
 * code is the upper ten bits of its header word, so each value here fits in ten bits.
 * AlwaysLongHeader takes a raw code, so a code read from a file that has no enumerator still works
 * and simply gets false.
 */
#pragma once
// SWF tag codes (the upper ten bits of a tag's code-and-length word).

#include <cstdint>

namespace quillo::swfformat {

enum class TagCode : std::uint16_t {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    PlaceObject = 4,
    RemoveObject = 5,
    DefineBits = 6,
    DefineButton = 7,
    JpegTables = 8,
    SetBackgroundColor = 9,
    DefineFont = 10,
    DefineText = 11,
    DoAction = 12,
    DefineFontInfo = 13,
    DefineSound = 14,
    StartSound = 15,
    DefineButtonSound = 17,
    SoundStreamHead = 18,
    SoundStreamBlock = 19,
    DefineBitsLossless = 20,
    DefineBitsJpeg2 = 21,
    DefineShape2 = 22,
    DefineButtonCxform = 23,
    Protect = 24,
    PlaceObject2 = 26,
    RemoveObject2 = 28,
    DefineShape3 = 32,
    DefineText2 = 33,
    DefineButton2 = 34,
    DefineBitsJpeg3 = 35,
    DefineBitsLossless2 = 36,
    DefineEditText = 37,
    DefineSprite = 39,
    FrameLabel = 43,
    SoundStreamHead2 = 45,
    DefineMorphShape = 46,
    DefineFont2 = 48,
    ExportAssets = 56,
    ImportAssets = 57,
    EnableDebugger = 58,
    DoInitAction = 59,
    DefineVideoStream = 60,
    VideoFrame = 61,
    DefineFontInfo2 = 62,
    EnableDebugger2 = 64,
    ScriptLimits = 65,
    SetTabIndex = 66,
    FileAttributes = 69,
    PlaceObject3 = 70,
    DefineFont3 = 75,
    DefineShape4 = 83,
};

// Raw numeric code of an enumerator, for writing into a tag header.
constexpr std::uint16_t ToU16(TagCode code) { return static_cast<std::uint16_t>(code); }

// Tags that players expect with the long (32-bit) length form whatever their size.
constexpr bool AlwaysLongHeader(std::uint16_t code)
{
    // The cast is defined for any 16-bit value because the enum's underlying type is fixed; codes
    // outside this list reach the default branch.
    switch (static_cast<TagCode>(code)) {
    case TagCode::DefineBits:
    case TagCode::DefineBitsJpeg2:
    case TagCode::DefineBitsJpeg3:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
    case TagCode::SoundStreamBlock:
        return true;
    default:
        return false;
    }
}

} // namespace quillo::swfformat
