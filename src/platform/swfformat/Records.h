#pragma once
// Plain values of the SWF records that the kit writes and the player reads. Lengths are twips
// (1/20 pixel); fixed-point values are kept raw (16.16 for matrices, 8.8 for colour transforms
// and frame rates) so that a value reads back exactly as it was written.
//
// The records are canonical: the bit widths, "has" flags and short/long forms that the format
// leaves to the writer are not stored; the writer chooses the smallest encoding and the reader
// fills in the implied defaults (a matrix without scale has scale 1.0, and so on).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/swfformat/Fixed.h"
#include "platform/swfformat/FormatConstants.h"

namespace quillo::swfformat {

struct Rect {
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool operator==(const Rect &) const = default;
};

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba &) const = default;
};

// x' = scaleX * x + rotateSkew1 * y + translateX;  y' = rotateSkew0 * x + scaleY * y + translateY.
struct Matrix {
    std::int32_t scaleX = kFixedOne, scaleY = kFixedOne;
    std::int32_t rotateSkew0 = 0, rotateSkew1 = 0;
    std::int32_t translateX = 0, translateY = 0;
    bool operator==(const Matrix &) const = default;
};

// CXFORM and CXFORMWITHALPHA: colour' = colour * mult / 256 + add. Written without alpha, the
// alpha terms are left out (and read back as 256 and 0).
struct ColorTransform {
    std::int16_t multR = kFixed8One, multG = kFixed8One, multB = kFixed8One, multA = kFixed8One;
    std::int16_t addR = 0, addG = 0, addB = 0, addA = 0;
    bool operator==(const ColorTransform &) const = default;
    bool HasMult(bool withAlpha) const
    {
        return multR != kFixed8One || multG != kFixed8One || multB != kFixed8One || (withAlpha && multA != kFixed8One);
    }
    bool HasAdd(bool withAlpha) const { return addR || addG || addB || (withAlpha && addA); }
};

struct GradientRecord {
    std::uint8_t ratio = 0;
    Rgba color;
    bool operator==(const GradientRecord &) const = default;
};

struct Gradient {
    std::uint8_t spreadMode = 0;        // SWF 8; 0 before
    std::uint8_t interpolationMode = 0; // SWF 8; 0 before
    std::vector<GradientRecord> records; // 1 to 15
    bool operator==(const Gradient &) const = default;
};

constexpr bool IsGradientFill(std::uint8_t type) { return type == FillLinearGradient || type == FillRadialGradient; }
constexpr bool IsBitmapFill(std::uint8_t type) { return type >= 0x40 && type <= 0x43; }

struct FillStyle {
    std::uint8_t type = FillSolid;
    Rgba color;              // solid
    Matrix matrix;           // gradient and bitmap
    Gradient gradient;       // gradient
    std::uint16_t bitmapId = 0; // bitmap
    bool operator==(const FillStyle &) const = default;
};

struct LineStyle {
    std::uint16_t width = 0; // twips; 0 is a hairline
    Rgba color;
    bool operator==(const LineStyle &) const = default;
};

struct ShapeStyles {
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
    bool operator==(const ShapeStyles &) const = default;
};

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point &) const = default;
};

// Style indexes are 1-based; 0 clears the style.
struct StyleChangeRecord {
    std::optional<Point> moveTo; // absolute, twips
    std::optional<std::uint32_t> fillStyle0, fillStyle1, lineStyle;
    std::optional<ShapeStyles> newStyles; // DefineShape2 and later
    bool operator==(const StyleChangeRecord &) const = default;
};

struct StraightEdgeRecord {
    std::int32_t dx = 0, dy = 0;
    bool operator==(const StraightEdgeRecord &) const = default;
};

struct CurvedEdgeRecord {
    std::int32_t controlDx = 0, controlDy = 0, anchorDx = 0, anchorDy = 0;
    bool operator==(const CurvedEdgeRecord &) const = default;
};

// The end-of-shape record is implied by the end of the list.
using ShapeRecord = std::variant<StyleChangeRecord, StraightEdgeRecord, CurvedEdgeRecord>;

// SHAPE (glyphs): no style arrays; the index widths are part of the record.
struct Shape {
    std::uint8_t numFillBits = 1, numLineBits = 0;
    std::vector<ShapeRecord> records;
    bool operator==(const Shape &) const = default;
};

struct ShapeWithStyle {
    ShapeStyles styles;
    std::vector<ShapeRecord> records;
    bool operator==(const ShapeWithStyle &) const = default;
};

// DefineShape (version 1), DefineShape2 (2: more than 255 styles, new styles) and DefineShape3
// (3: colours with alpha).
struct DefineShapeTag {
    std::uint16_t id = 0;
    Rect bounds;
    ShapeWithStyle shape;
    std::uint8_t version = 1; // 1 to 3
    bool operator==(const DefineShapeTag &) const = default;
};

struct ButtonRecord {
    std::uint8_t states = 0; // ButtonState bits
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform; // DefineButton2 only
    bool operator==(const ButtonRecord &) const = default;
};

struct ButtonCondAction {
    std::uint16_t conditions = 0;
    std::vector<std::uint8_t> actions; // action records including the closing End action (0)
    bool operator==(const ButtonCondAction &) const = default;
};

struct DefineButton2Tag {
    std::uint16_t id = 0;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> characters;
    std::vector<ButtonCondAction> actions;
    bool operator==(const DefineButton2Tag &) const = default;
};

struct GlyphEntry {
    std::uint32_t index = 0;
    std::int32_t advance = 0; // twips
    bool operator==(const GlyphEntry &) const = default;
};

// A font and its height come together.
struct TextRecord {
    std::optional<std::uint16_t> fontId;
    std::optional<Rgba> color;
    std::optional<std::int16_t> xOffset, yOffset;
    std::uint16_t height = 0; // twips; written only with a font
    std::vector<GlyphEntry> glyphs; // at most 255
    bool operator==(const TextRecord &) const = default;
};

// DefineText (version 1, RGB colours) and DefineText2 (version 2, RGBA).
struct DefineTextTag {
    std::uint16_t id = 0;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
    std::uint8_t version = 1; // 1 or 2
    bool operator==(const DefineTextTag &) const = default;
};

struct KerningRecord {
    std::uint16_t code1 = 0, code2 = 0;
    std::int16_t adjustment = 0;
    bool operator==(const KerningRecord &) const = default;
};

struct FontLayout {
    std::int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<std::int16_t> advances;
    std::vector<Rect> bounds;
    std::vector<KerningRecord> kerning;
    bool operator==(const FontLayout &) const = default;
};

// DefineFont2. Offsets are written 16-bit when they fit, else 32-bit.
struct DefineFont2Tag {
    std::uint16_t id = 0;
    bool shiftJis = false, smallText = false, ansi = false, wideCodes = true, italic = false, bold = false;
    std::uint8_t languageCode = 0;
    std::string name; // bytes as stored
    std::vector<Shape> glyphs;
    std::vector<std::uint16_t> codes;
    std::optional<FontLayout> layout;
    bool operator==(const DefineFont2Tag &) const = default;
};

struct SoundEnvelopePoint {
    std::uint32_t position44 = 0;
    std::uint16_t leftLevel = 0, rightLevel = 0;
    bool operator==(const SoundEnvelopePoint &) const = default;
};

struct SoundInfo {
    bool syncStop = false, syncNoMultiple = false;
    std::optional<std::uint32_t> inPoint, outPoint;
    std::optional<std::uint16_t> loopCount;
    std::optional<std::vector<SoundEnvelopePoint>> envelope;
    bool operator==(const SoundInfo &) const = default;
};

struct StartSoundTag {
    std::uint16_t soundId = 0;
    SoundInfo info;
    bool operator==(const StartSoundTag &) const = default;
};

// Format byte: SoundFormatBits. For MP3 the data begins with
// the 16-bit seek samples, then the frames.
struct DefineSoundTag {
    std::uint16_t id = 0;
    std::uint8_t format = 0;
    std::uint32_t sampleCount = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const DefineSoundTag &) const = default;
};

// One onClipEvent handler of a placed clip: the events it answers and its actions.
struct ClipActionRecord {
    std::uint32_t events = 0;            // ClipEvent bits
    std::optional<std::uint8_t> keyCode; // with ClipEventKeyPress, from SWF 6
    std::vector<std::uint8_t> actions;   // including the closing End action (0)
    bool operator==(const ClipActionRecord &) const = default;
};

// PlaceObject2's clip actions: the events of all handlers, then the handlers. Their event words
// are as wide as the SWF version says: the reader and writer are given the movie's.
struct ClipActions {
    std::uint32_t allEvents = 0;
    std::vector<ClipActionRecord> handlers;
    bool operator==(const ClipActions &) const = default;
};

struct PlaceObject2Tag {
    bool move = false;
    std::uint16_t depth = 0;
    std::optional<std::uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform; // with alpha
    std::optional<std::uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<std::uint16_t> clipDepth;
    std::optional<ClipActions> clipActions; // SWF 5 and later
    bool operator==(const PlaceObject2Tag &) const = default;
};

struct RemoveObject2Tag {
    std::uint16_t depth = 0;
    bool operator==(const RemoveObject2Tag &) const = default;
};

// DefineBitsLossless (version 1) and DefineBitsLossless2 (version 2: with alpha).
// Format 3: colour-mapped, 4: 15-bit, 5: 32-bit pixels. zlibData is the compressed pixel data.
struct DefineBitsLosslessTag {
    std::uint16_t id = 0;
    std::uint8_t format = 5;
    std::uint16_t width = 0, height = 0;
    std::uint8_t colorTableSize = 0; // format 3 only: entries - 1
    std::vector<std::uint8_t> zlibData;
    std::uint8_t version = 1; // 1 or 2
    bool operator==(const DefineBitsLosslessTag &) const = default;
};

struct DefineBitsJpeg2Tag {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data; // JPEG bytes (tables and image)
    bool operator==(const DefineBitsJpeg2Tag &) const = default;
};

// A tag's code and body length. The long form is written when asked for, when the length is 63
// or more, and for the tags that players expect in it.
struct TagHeader {
    std::uint16_t code = 0;
    std::uint32_t length = 0;
    bool longForm = false;
    bool operator==(const TagHeader &) const = default;
};

// The file header: "FWS" or "CWS", version, file length, then (uncompressed) frame size, rate
// (8.8) and frame count.
struct SwfHeader {
    bool compressed = false;
    std::uint8_t version = 5;
    std::uint32_t fileLength = 0;
    Rect frameSize;
    std::uint16_t frameRate = 0; // 8.8
    std::uint16_t frameCount = 0;
    bool operator==(const SwfHeader &) const = default;
};

} // namespace quillo::swfformat
