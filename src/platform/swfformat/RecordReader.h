#pragma once
// Reads SWF records: the mirror of RecordWriter. Bounds-checked throughout: malformed or short
// data throws FormatError, nothing is read outside the given bytes, and every list grows only
// as far as the bytes that hold it, so untrusted files cannot make it allocate without limit.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/Records.h"
#include "platform/swfformat/TagRecords.h"

namespace quillo::swfformat {

class RecordReader : public BitReader {
public:
    // `swfVersion`: the movie's, for the records whose layout depends on it. `leftOut`: when
    // given, a part that a record can do without and that cannot be read (a placement's clip
    // actions) is left out of the record and noted there instead of failing it, as players still
    // place a character whose handlers are damaged.
    explicit RecordReader(std::span<const std::uint8_t> bytes, int swfVersion = kDefaultSwfVersion,
                          std::vector<std::string> *leftOut = nullptr)
        : BitReader(bytes),
          m_version(swfVersion),
          m_leftOut(leftOut)
    {}

    Rect ReadRect();
    Rgba ReadRgb();
    Rgba ReadRgba();
    Matrix ReadMatrix();
    ColorTransform ReadColorTransform(bool withAlpha);
    Gradient ReadGradient(int shapeVersion);
    FillStyle ReadFillStyle(int shapeVersion);
    LineStyle ReadLineStyle(int shapeVersion);
    ShapeStyles ReadShapeStyles(int shapeVersion);
    Shape ReadShape();
    ShapeWithStyle ReadShapeWithStyle(int shapeVersion);
    ButtonRecord ReadButtonRecord(int buttonVersion);
    // Sets `last` when the record says no other follows.
    ButtonCondAction ReadButtonCondAction(bool &last);
    // Returns false at the end-of-records byte.
    bool ReadTextRecord(TextRecord &record, int glyphBits, int advanceBits, int textVersion);
    SoundInfo ReadSoundInfo();
    // PlaceObject2's clip actions, whose event words are 16 bits up to SWF 5 and 32 from SWF 6.
    ClipActions ReadClipActions();
    TagHeader ReadTagHeader();
    SwfHeader ReadSwfHeader();

    // One tag, header and body. Inside a sprite only control tags become records.
    TagRecord ReadTag(bool inSprite = false);

    // Tag bodies; each must be given exactly its tag's body.
    DefineShapeTag ReadDefineShape(int shapeVersion);
    DefineButton2Tag ReadDefineButton2();
    DefineTextTag ReadDefineText(int textVersion);
    DefineFont2Tag ReadDefineFont2();
    DefineSoundTag ReadDefineSound();
    StartSoundTag ReadStartSound();
    PlaceObject2Tag ReadPlaceObject2();
    RemoveObject2Tag ReadRemoveObject2();
    DefineBitsLosslessTag ReadDefineBitsLossless(int version);
    DefineBitsJpeg2Tag ReadDefineBitsJpeg2();
    PlaceObjectTag ReadPlaceObject();
    RemoveObjectTag ReadRemoveObject();
    DefineBitsTag ReadDefineBits();
    DefineBitsJpeg3Tag ReadDefineBitsJpeg3();
    DefineButtonTag ReadDefineButton();
    DefineButtonCxformTag ReadDefineButtonCxform();
    DefineFontTag ReadDefineFont();
    SpriteTag ReadSprite();

private:
    std::vector<ShapeRecord> ReadShapeRecords(int fillBits, int lineBits, int shapeVersion);
    ShapeRecord ReadEdge();
    // `flags`: the five state bits; a record with new styles changes the index widths.
    StyleChangeRecord ReadStyleChange(unsigned flags, int &fillBits, int &lineBits, int shapeVersion);
    // Button records up to the zero byte that ends them.
    std::vector<ButtonRecord> ReadButtonRecords(int buttonVersion);
    // DefineFont2: the offset table and the glyphs, up to the code table.
    std::vector<Shape> ReadGlyphTable(std::size_t glyphCount, bool wideOffsets, bool wideCodes, bool hasLayout);
    FontLayout ReadFontLayout(std::size_t glyphCount, bool wideCodes);

    int m_version;
    std::vector<std::string> *m_leftOut;
};

// A tag's record from its code and body (see RecordReader::ReadTag), in a movie of `swfVersion`;
// `leftOut` as for RecordReader.
TagRecord ReadTagBody(std::uint16_t code, std::span<const std::uint8_t> body, int swfVersion, bool inSprite = false,
                      std::vector<std::string> *leftOut = nullptr);

} // namespace quillo::swfformat
