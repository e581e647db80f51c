#pragma once
// Writes SWF records into bytes. Every record that RecordReader reads, this writes, choosing the
// smallest field widths the format allows. Values the format cannot hold (a bit field too wide,
// more than 255 glyphs in one text record ...) throw FormatError instead of writing garbage.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/swfformat/BitBuffer.h"
#include "platform/swfformat/Records.h"
#include "platform/swfformat/TagRecords.h"

namespace quillo::swfformat {

// Smallest two's complement width holding v (0 for 0).
int SignedBits(std::int32_t v);
// Smallest unsigned width holding v (0 for 0).
int UnsignedBits(std::uint32_t v);

class RecordWriter {
public:
    // `swfVersion`: the movie's, for the records whose layout depends on it.
    explicit RecordWriter(int swfVersion = kDefaultSwfVersion) : m_version(swfVersion) {}

    // Primitives. Byte writes align first.
    void UB(std::uint32_t value, int bits);
    void SB(std::int32_t value, int bits);
    void Align() { m_buf.AlignByte(); }
    void U8(std::uint8_t v);
    void U16(std::uint16_t v);
    void S16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v);
    void String(const std::string &text); // NUL-terminated
    void Bytes(std::span<const std::uint8_t> bytes);

    // Basic records.
    void WriteRect(const Rect &rect);
    // In the given field width instead of the smallest.
    void WriteRect(const Rect &rect, int bits);
    void WriteRgb(const Rgba &color);
    void WriteRgba(const Rgba &color);
    void WriteMatrix(const Matrix &matrix);
    void WriteColorTransform(const ColorTransform &cx, bool withAlpha);
    void WriteGradient(const Gradient &gradient, int shapeVersion);
    void WriteFillStyle(const FillStyle &fill, int shapeVersion);
    void WriteLineStyle(const LineStyle &line, int shapeVersion);
    // The two style arrays (with their counts).
    void WriteShapeStyles(const ShapeStyles &styles, int shapeVersion);
    void WriteShape(const Shape &shape);
    void WriteShapeWithStyle(const ShapeWithStyle &shape, int shapeVersion);
    void WriteButtonRecord(const ButtonRecord &record, int buttonVersion);
    void WriteButtonCondAction(const ButtonCondAction &action, bool last);
    void WriteTextRecord(const TextRecord &record, int glyphBits, int advanceBits, int textVersion);
    void WriteSoundInfo(const SoundInfo &info);
    // The mirror of RecordReader::ReadClipActions.
    void WriteClipActions(const ClipActions &actions);
    void WriteTagHeader(const TagHeader &header);
    // The uncompressed file header (signature, version, length, frame size, rate, count).
    void WriteSwfHeader(const SwfHeader &header);

    // Tag bodies (everything after the tag header).
    void WriteDefineShape(const DefineShapeTag &tag, int shapeVersion);
    void WriteDefineButton2(const DefineButton2Tag &tag);
    void WriteDefineText(const DefineTextTag &tag, int textVersion);
    void WriteDefineFont2(const DefineFont2Tag &tag);
    void WriteDefineSound(const DefineSoundTag &tag);
    void WriteStartSound(const StartSoundTag &tag);
    void WritePlaceObject2(const PlaceObject2Tag &tag);
    void WriteRemoveObject2(const RemoveObject2Tag &tag);
    void WriteDefineBitsLossless(const DefineBitsLosslessTag &tag, int version);
    void WriteDefineBitsJpeg2(const DefineBitsJpeg2Tag &tag);
    void WritePlaceObject(const PlaceObjectTag &tag);
    void WriteRemoveObject(const RemoveObjectTag &tag);
    void WriteDefineBits(const DefineBitsTag &tag);
    void WriteDefineBitsJpeg3(const DefineBitsJpeg3Tag &tag);
    void WriteDefineButton(const DefineButtonTag &tag);
    void WriteDefineButtonCxform(const DefineButtonCxformTag &tag);
    void WriteDefineFont(const DefineFontTag &tag);
    void WriteSprite(const SpriteTag &tag);

    // DefineFont2 after its id, in the steps that a writer with glyph shapes of its own encoding
    // (the font writer) shares: flags to glyph count (the size of the code table), the offset
    // table with the encoded shapes, the code table, and the layout (bounds in `boundsBits` wide
    // fields, or the smallest when 0).
    static bool NeedsWideOffsets(std::size_t glyphCount, std::size_t shapesSize);
    void WriteFont2Header(const DefineFont2Tag &tag, bool wideOffsets);
    void WriteGlyphTable(std::span<const std::uint8_t> shapes, std::span<const std::uint32_t> offsets, bool wideOffsets);
    void WriteFont2Codes(const DefineFont2Tag &tag);
    void WriteFontLayout(const FontLayout &layout, bool wideCodes, int boundsBits = 0);

    // A whole tag: header (long form where needed) and body.
    void WriteTag(std::uint16_t code, std::span<const std::uint8_t> body);
    // A tag record: the mirror of RecordReader::ReadTag.
    void WriteTag(const TagRecord &tag);

    // Completed bytes (call Align first when bits are pending).
    const std::vector<std::uint8_t> &Data() const { return m_buf.Bytes(); }
    std::size_t Size() const { return m_buf.GetTotalSize(); }
    // Forgets the completed bytes once they have been handed on: what is written next starts a
    // new Data() (after a partly written byte, if any).
    void Clear();

private:
    void WriteShapeRecords(const std::vector<ShapeRecord> &records, int fillBits, int lineBits, int shapeVersion);
    // A record with new styles changes the index widths.
    void WriteStyleChange(const StyleChangeRecord &record, int &fillBits, int &lineBits, int shapeVersion);
    void WriteStraightEdge(const StraightEdgeRecord &record);
    void WriteCurvedEdge(const CurvedEdgeRecord &record);

    CBitBuffer m_buf;
    int m_version;
};

} // namespace quillo::swfformat
