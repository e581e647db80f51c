#pragma once
// Reads SWF records: the mirror of RecordWriter. Bounds-checked throughout: malformed or short
// data throws FormatError, nothing is read outside the given bytes, and every list grows only
// as far as the bytes that hold it, so untrusted files cannot make it allocate without limit.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/Records.h"

namespace quillo::swfformat {

class RecordReader : public BitReader {
public:
    using BitReader::BitReader;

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
    TagHeader ReadTagHeader();
    SwfHeader ReadSwfHeader();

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

private:
    std::vector<ShapeRecord> ReadShapeRecords(int fillBits, int lineBits, int shapeVersion);
};

} // namespace quillo::swfformat
