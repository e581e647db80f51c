/*
 * Turns SWF records and tag bodies into bytes in `m_buf`, packing bit fields where the format
 * packs them and aligning to whole bytes elsewhere. Bit fields go through UB and SB. U8, U16, U32
 * and Bytes first pad out the current byte, so a byte field that follows bit fields starts on a
 * fresh byte. Field widths are derived from the values with UnsignedBits and SignedBits. A value
 * or count that cannot fit the width the format allows throws FormatError through Fail instead of
 * being written truncated. Tags whose headers need the size or offsets of later parts write those
 * parts into a scratch RecordWriter first, then copy its bytes.
 */
#include "platform/swfformat/RecordWriter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/swfformat/BitReader.h"
#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

namespace {

// Every write error passes through here with a common prefix. Because it throws, the code after a
// failed check never runs and the buffer is left partly written.
[[noreturn]] void Fail(const std::string &what) { throw FormatError("cannot write SWF record: " + what); }

// The widest signed width among the values, so fields that share one width prefix all fit, and 0
// when all are zero. Example: {3, -4} gives max(3, 3) = 3.
int SignedBitsOf(std::initializer_list<std::int32_t> values)
{
    int bits = 0;
    for (std::int32_t v : values)
        bits = std::max(bits, SignedBits(v));
    return bits;
}

} // namespace

// Counts bits up to the highest set bit: 0 gives 0, 5 gives 3, 255 gives 8.
int UnsignedBits(std::uint32_t v)
{
    int bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// Two's-complement width including the sign bit, with zero taking a zero-width field.
int SignedBits(std::int32_t v)
{
    if (v == 0)
        return 0;
    // For a negative value, ~v equals its magnitude minus one, which is the part that needs bits.
    // So -1 takes 1 bit, and -4 gives ~(-4) = 3, then 2 + 1 = 3 bits (binary 100).
    const std::uint32_t magnitude = v < 0 ? ~static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
    return UnsignedBits(magnitude) + 1;
}

// Rejects a value with bits set above the field. The shift is skipped at 32 bits or more because
// shifting a 32-bit value that far is undefined, and any 32-bit value fits there.
void RecordWriter::UB(std::uint32_t value, int bits)
{
    if (bits < 32 && bits >= 0 && (value >> bits) != 0)
        Fail("unsigned value " + std::to_string(value) + " does not fit " + std::to_string(bits) + " bits");
    m_buf.WriteBits(value, bits);
}

// The check makes the sign bit land inside the field. For example, -3 needs 3 bits and fails in 2.
void RecordWriter::SB(std::int32_t value, int bits)
{
    if (SignedBits(value) > bits)
        Fail("signed value " + std::to_string(value) + " does not fit " + std::to_string(bits) + " bits");
    m_buf.WriteBits(static_cast<std::uint32_t>(value), bits);
}

// Aligning first makes a byte written after bit fields start on the next whole byte.
void RecordWriter::U8(std::uint8_t v)
{
    m_buf.AlignByte();
    m_buf.WriteU8(v);
}

void RecordWriter::U16(std::uint16_t v)
{
    m_buf.AlignByte();
    m_buf.WriteU16(v);
}

// Written as two 16-bit halves, low half first, so its byte order follows U16.
void RecordWriter::U32(std::uint32_t v)
{
    U16(static_cast<std::uint16_t>(v & 0xFFFF));
    U16(static_cast<std::uint16_t>(v >> 16));
}

// Written NUL-terminated. An embedded NUL would end the string early for any reader, so it is
// rejected.
void RecordWriter::String(const std::string &text)
{
    if (text.find('\0') != std::string::npos)
        Fail("string holds a NUL byte");
    for (char c : text)
        U8(static_cast<std::uint8_t>(c));
    U8(0);
}

void RecordWriter::Bytes(std::span<const std::uint8_t> bytes)
{
    m_buf.AlignByte();
    m_buf.WriteBytes(bytes.data(), bytes.size());
}

void RecordWriter::Clear()
{
    m_buf.Clear();
}

// Picks the smallest shared width. The width is stored in a 5-bit field, so it is capped at 31.
// Example: xMax 11000 needs 14 magnitude bits plus a sign bit, which is 15.
void RecordWriter::WriteRect(const Rect &r)
{
    const int n = SignedBitsOf({r.xMin, r.xMax, r.yMin, r.yMax});
    if (n > 31)
        Fail("rectangle too large");
    WriteRect(r, n);
}

// Takes the width from the caller so font layout bounds can share one width. The rectangle starts
// and ends byte-aligned.
void RecordWriter::WriteRect(const Rect &r, int n)
{
    m_buf.AlignByte();
    UB(static_cast<std::uint32_t>(n), 5);
    SB(r.xMin, n);
    SB(r.xMax, n);
    SB(r.yMin, n);
    SB(r.yMax, n);
    m_buf.AlignByte();
}

void RecordWriter::WriteRgb(const Rgba &c)
{
    U8(c.r);
    U8(c.g);
    U8(c.b);
}

void RecordWriter::WriteRgba(const Rgba &c)
{
    WriteRgb(c);
    U8(c.a);
}

// The scale part is left out when both scales equal kFixedOne, and the rotate part when both skews
// are 0. Translation is always present, with a width of 0 when both offsets are zero. Each part
// carries its own 5-bit width.
void RecordWriter::WriteMatrix(const Matrix &m)
{
    m_buf.AlignByte();
    const bool hasScale = m.scaleX != kFixedOne || m.scaleY != kFixedOne;
    UB(hasScale ? 1 : 0, 1);
    if (hasScale) {
        const int n = SignedBitsOf({m.scaleX, m.scaleY});
        UB(static_cast<std::uint32_t>(n), 5);
        SB(m.scaleX, n);
        SB(m.scaleY, n);
    }
    const bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    UB(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        const int n = SignedBitsOf({m.rotateSkew0, m.rotateSkew1});
        UB(static_cast<std::uint32_t>(n), 5);
        SB(m.rotateSkew0, n);
        SB(m.rotateSkew1, n);
    }
    const int n = SignedBitsOf({m.translateX, m.translateY});
    if (n > 31)
        Fail("translation too large");
    UB(static_cast<std::uint32_t>(n), 5);
    SB(m.translateX, n);
    SB(m.translateY, n);
    m_buf.AlignByte();
}

// One 4-bit width is shared by every term written, so no term may need more than 15 bits. The add
// flag comes before the mult flag, but the multiply terms are written first.
void RecordWriter::WriteColorTransform(const ColorTransform &cx, bool withAlpha)
{
    m_buf.AlignByte();
    const bool hasAdd = cx.HasAdd(withAlpha);
    const bool hasMult = cx.HasMult(withAlpha);
    UB(hasAdd ? 1 : 0, 1);
    UB(hasMult ? 1 : 0, 1);
    int n = 0;
    if (hasMult)
        n = std::max({n, SignedBitsOf({cx.multR, cx.multG, cx.multB}), withAlpha ? SignedBits(cx.multA) : 0});
    if (hasAdd)
        n = std::max({n, SignedBitsOf({cx.addR, cx.addG, cx.addB}), withAlpha ? SignedBits(cx.addA) : 0});
    if (n > 15)
        Fail("colour transform term too large");
    UB(static_cast<std::uint32_t>(n), 4);
    if (hasMult) {
        SB(cx.multR, n);
        SB(cx.multG, n);
        SB(cx.multB, n);
        if (withAlpha)
            SB(cx.multA, n);
    }
    if (hasAdd) {
        SB(cx.addR, n);
        SB(cx.addG, n);
        SB(cx.addB, n);
        if (withAlpha)
            SB(cx.addA, n);
    }
    m_buf.AlignByte();
}

// The colour count is a 4-bit field, so it allows 1 to 15 entries.
void RecordWriter::WriteGradient(const Gradient &g, int shapeVersion)
{
    if (g.records.empty() || g.records.size() > 15)
        Fail("a gradient needs 1 to 15 colours");
    UB(g.spreadMode, 2);
    UB(g.interpolationMode, 2);
    UB(static_cast<std::uint32_t>(g.records.size()), 4);
    for (const GradientRecord &r : g.records) {
        U8(r.ratio);
        // From shape version 3, gradient colours carry alpha.
        shapeVersion >= 3 ? WriteRgba(r.color) : WriteRgb(r.color);
    }
}

// The type byte decides what follows. A solid fill writes a colour, a gradient writes a matrix and
// then the gradient, and a bitmap writes its id and then a matrix.
void RecordWriter::WriteFillStyle(const FillStyle &f, int shapeVersion)
{
    U8(f.type);
    if (f.type == FillSolid) {
        shapeVersion >= 3 ? WriteRgba(f.color) : WriteRgb(f.color);
    } else if (IsGradientFill(f.type)) {
        WriteMatrix(f.matrix);
        WriteGradient(f.gradient, shapeVersion);
    } else if (IsBitmapFill(f.type)) {
        U16(f.bitmapId);
        WriteMatrix(f.matrix);
    } else {
        Fail("unknown fill style type " + std::to_string(f.type));
    }
}

void RecordWriter::WriteLineStyle(const LineStyle &l, int shapeVersion)
{
    U16(l.width);
    shapeVersion >= 3 ? WriteRgba(l.color) : WriteRgb(l.color);
}

void RecordWriter::WriteShapeStyles(const ShapeStyles &styles, int shapeVersion)
{
    // Counts below 255 take one byte. 255 and above use 0xFF as an escape followed by a 16-bit
    // count, which only shape version 2 and later allow. Example: 300 fills gives 0xFF and then
    // 300.
    auto writeCount = [&](std::size_t count) {
        if (count < 0xFF) {
            U8(static_cast<std::uint8_t>(count));
        } else if (shapeVersion >= 2 && count <= 0xFFFF) {
            U8(0xFF);
            U16(static_cast<std::uint16_t>(count));
        } else {
            Fail("too many styles for this shape version");
        }
    };
    writeCount(styles.fills.size());
    for (const FillStyle &f : styles.fills)
        WriteFillStyle(f, shapeVersion);
    writeCount(styles.lines.size());
    for (const LineStyle &l : styles.lines)
        WriteLineStyle(l, shapeVersion);
}

// Writes a non-edge record and may change the index widths. They are passed by reference so later
// records in the same shape use the new widths.
void RecordWriter::WriteStyleChange(const StyleChangeRecord &sc, int &fillBits, int &lineBits, int shapeVersion)
{
    const bool any = sc.moveTo || sc.fillStyle0 || sc.fillStyle1 || sc.lineStyle || sc.newStyles;
    // With every flag clear, this record would read as the end-of-shape marker.
    if (!any)
        Fail("empty style change record (it would end the shape)");
    if (sc.newStyles && shapeVersion < 2)
        Fail("new styles need DefineShape2 or later");
    // The type bit, then the five flags from newStyles down to moveTo.
    UB(0, 1); // not an edge
    UB(sc.newStyles ? 1 : 0, 1);
    UB(sc.lineStyle ? 1 : 0, 1);
    UB(sc.fillStyle1 ? 1 : 0, 1);
    UB(sc.fillStyle0 ? 1 : 0, 1);
    UB(sc.moveTo ? 1 : 0, 1);
    if (sc.moveTo) {
        // At least one bit: some readers mis-read zero-width signed fields.
        const int n = std::max(1, SignedBitsOf({sc.moveTo->x, sc.moveTo->y}));
        if (n > 31)
            Fail("move too large");
        UB(static_cast<std::uint32_t>(n), 5);
        SB(sc.moveTo->x, n);
        SB(sc.moveTo->y, n);
    }
    // Style indices use the current widths, so UB rejects an index that needs more bits than the
    // current styles give.
    if (sc.fillStyle0)
        UB(*sc.fillStyle0, fillBits);
    if (sc.fillStyle1)
        UB(*sc.fillStyle1, fillBits);
    if (sc.lineStyle)
        UB(*sc.lineStyle, lineBits);
    // The new style arrays are followed by their own widths. Example: 3 fills and 0 lines gives
    // fillBits 2 and lineBits 0.
    if (sc.newStyles) {
        WriteShapeStyles(*sc.newStyles, shapeVersion);
        fillBits = UnsignedBits(static_cast<std::uint32_t>(sc.newStyles->fills.size()));
        lineBits = UnsignedBits(static_cast<std::uint32_t>(sc.newStyles->lines.size()));
        UB(static_cast<std::uint32_t>(fillBits), 4);
        UB(static_cast<std::uint32_t>(lineBits), 4);
    }
}

// The width is stored minus 2 in 4 bits, so it ranges from 2 to 17. A line with both deltas set
// writes both; otherwise a flag chooses vertical or horizontal and only one delta is written. A
// zero-length edge takes the vertical branch with dy 0.
void RecordWriter::WriteStraightEdge(const StraightEdgeRecord &line)
{
    const int n = std::max(2, SignedBitsOf({line.dx, line.dy}));
    if (n > 17)
        Fail("straight edge too long");
    UB(1, 1);
    UB(1, 1);
    UB(static_cast<std::uint32_t>(n - 2), 4);
    if (line.dx != 0 && line.dy != 0) {
        UB(1, 1);
        SB(line.dx, n);
        SB(line.dy, n);
    } else if (line.dx == 0) {
        UB(0, 1);
        UB(1, 1); // vertical
        SB(line.dy, n);
    } else {
        UB(0, 1);
        UB(0, 1);
        SB(line.dx, n);
    }
}

// A curve always writes all four deltas at one shared width, again stored minus 2 and limited to
// 17.
void RecordWriter::WriteCurvedEdge(const CurvedEdgeRecord &curve)
{
    const int n = std::max(2, SignedBitsOf({curve.controlDx, curve.controlDy, curve.anchorDx, curve.anchorDy}));
    if (n > 17)
        Fail("curved edge too long");
    UB(1, 1);
    UB(0, 1);
    UB(static_cast<std::uint32_t>(n - 2), 4);
    SB(curve.controlDx, n);
    SB(curve.controlDy, n);
    SB(curve.anchorDx, n);
    SB(curve.anchorDy, n);
}

// fillBits and lineBits are local copies that style-change records replace as the shape goes on.
void RecordWriter::WriteShapeRecords(const std::vector<ShapeRecord> &records, int fillBits, int lineBits,
                                     int shapeVersion)
{
    for (const ShapeRecord &record : records) {
        if (const auto *sc = std::get_if<StyleChangeRecord>(&record))
            WriteStyleChange(*sc, fillBits, lineBits, shapeVersion);
        else if (const auto *line = std::get_if<StraightEdgeRecord>(&record))
            WriteStraightEdge(*line);
        else
            WriteCurvedEdge(std::get<CurvedEdgeRecord>(record));
    }
    // A zero type bit with five zero flags marks the end of the shape.
    UB(0, 6); // end of shape
    m_buf.AlignByte();
}

// Uses the widths stored in the shape as given. Version 1 means a glyph shape cannot carry new
// styles.
void RecordWriter::WriteShape(const Shape &shape)
{
    m_buf.AlignByte();
    UB(shape.numFillBits, 4);
    UB(shape.numLineBits, 4);
    WriteShapeRecords(shape.records, shape.numFillBits, shape.numLineBits, 1);
}

// An index up to the style count needs UnsignedBits(count) bits, with 0 meaning no style. Example:
// 4 fills gives 3 bits.
void RecordWriter::WriteShapeWithStyle(const ShapeWithStyle &shape, int shapeVersion)
{
    WriteShapeStyles(shape.styles, shapeVersion);
    const int fillBits = UnsignedBits(static_cast<std::uint32_t>(shape.styles.fills.size()));
    const int lineBits = UnsignedBits(static_cast<std::uint32_t>(shape.styles.lines.size()));
    UB(static_cast<std::uint32_t>(fillBits), 4);
    UB(static_cast<std::uint32_t>(lineBits), 4);
    WriteShapeRecords(shape.records, fillBits, lineBits, shapeVersion);
}

// At least one of the low four state bits must be set, and the high four must be clear.
void RecordWriter::WriteButtonRecord(const ButtonRecord &r, int buttonVersion)
{
    if ((r.states & 0x0F) == 0 || (r.states & 0xF0) != 0)
        Fail("a button record needs one to four of the states up, over, down and hit");
    U8(r.states);
    U16(r.characterId);
    U16(r.depth);
    WriteMatrix(r.matrix);
    if (buttonVersion >= 2)
        WriteColorTransform(r.colorTransform, true);
}

void RecordWriter::WriteButtonCondAction(const ButtonCondAction &a, bool last)
{
    if (a.actions.empty() || a.actions.back() != 0)
        Fail("button actions must end with the End action");
    // The size is the offset to the next record: 4 header bytes plus the actions. Example: 10
    // action bytes gives 14. The last record writes 0 instead, so its size is not limited.
    const std::size_t size = 4 + a.actions.size();
    if (!last && size > 0xFFFF)
        Fail("button action too long");
    U16(last ? 0 : static_cast<std::uint16_t>(size));
    U16(a.conditions);
    Bytes(a.actions);
}

void RecordWriter::WriteTextRecord(const TextRecord &r, int glyphBits, int advanceBits, int textVersion)
{
    if (r.glyphs.size() > 255)
        Fail("more than 255 glyphs in one text record");
    // Bit 0x80 marks a style record, and the low bits say which optional fields follow.
    U8(static_cast<std::uint8_t>(0x80 | (r.fontId ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.yOffset ? 0x02 : 0) |
                                 (r.xOffset ? 0x01 : 0)));
    if (r.fontId)
        U16(*r.fontId);
    if (r.color)
        textVersion >= 2 ? WriteRgba(*r.color) : WriteRgb(*r.color);
    if (r.xOffset)
        S16(*r.xOffset);
    if (r.yOffset)
        S16(*r.yOffset);
    // Height is written only alongside a font id.
    if (r.fontId)
        U16(r.height);
    U8(static_cast<std::uint8_t>(r.glyphs.size()));
    for (const GlyphEntry &g : r.glyphs) {
        UB(g.index, glyphBits);
        SB(g.advance, advanceBits);
    }
    // Glyph entries are bit-packed, so the record ends by padding to a byte.
    m_buf.AlignByte();
}

void RecordWriter::WriteSoundInfo(const SoundInfo &i)
{
    // Flags byte first, then each optional field whose flag is set, starting from in-point.
    U8(static_cast<std::uint8_t>((i.syncStop ? 0x20 : 0) | (i.syncNoMultiple ? 0x10 : 0) | (i.envelope ? 0x08 : 0) |
                                 (i.loopCount ? 0x04 : 0) | (i.outPoint ? 0x02 : 0) | (i.inPoint ? 0x01 : 0)));
    if (i.inPoint)
        U32(*i.inPoint);
    if (i.outPoint)
        U32(*i.outPoint);
    if (i.loopCount)
        U16(*i.loopCount);
    if (i.envelope) {
        // The point count is one byte.
        if (i.envelope->size() > 255)
            Fail("too many envelope points");
        U8(static_cast<std::uint8_t>(i.envelope->size()));
        for (const SoundEnvelopePoint &p : *i.envelope) {
            U32(p.position44);
            U16(p.leftLevel);
            U16(p.rightLevel);
        }
    }
}

void RecordWriter::WriteTagHeader(const TagHeader &h)
{
    if (h.code > 0x3FF)
        Fail("tag code out of range");
    // The short form keeps the length in the low 6 bits, and 0x3F there means a 32-bit length
    // follows. A length of exactly 63 must therefore use the long form. Example: code 26 with
    // length 10 gives (26 << 6) | 10 = 1674.
    const bool longForm = h.longForm || h.length >= 0x3F || AlwaysLongHeader(h.code);
    if (longForm) {
        U16(static_cast<std::uint16_t>((h.code << 6) | 0x3F));
        U32(h.length);
    } else {
        U16(static_cast<std::uint16_t>((h.code << 6) | h.length));
    }
}

void RecordWriter::WriteSwfHeader(const SwfHeader &h)
{
    // The first byte of the signature marks a compressed file.
    U8(h.compressed ? 'C' : 'F');
    U8('W');
    U8('S');
    U8(h.version);
    U32(h.fileLength);
    WriteRect(h.frameSize);
    U16(h.frameRate);
    U16(h.frameCount);
}

void RecordWriter::WriteDefineShape(const DefineShapeTag &tag, int shapeVersion)
{
    U16(tag.id);
    WriteRect(tag.bounds);
    WriteShapeWithStyle(tag.shape, shapeVersion);
}

// Character records go into a scratch writer first because the action offset before them needs
// their size.
void RecordWriter::WriteDefineButton2(const DefineButton2Tag &tag)
{
    U16(tag.id);
    U8(tag.trackAsMenu ? 1 : 0);
    RecordWriter characters;
    for (const ButtonRecord &r : tag.characters)
        characters.WriteButtonRecord(r, 2);
    characters.U8(0);
    // The offset counts from the offset field itself, so it adds its own 2 bytes. Example: 20
    // bytes of records, terminator included, gives 22. It is 0 when there are no actions.
    const std::size_t offset = tag.actions.empty() ? 0 : 2 + characters.Size();
    if (offset > 0xFFFF)
        Fail("button too large");
    U16(static_cast<std::uint16_t>(offset));
    Bytes(characters.Data());
    // Only the final action record is told it is last, so it writes a zero size.
    for (std::size_t i = 0; i < tag.actions.size(); ++i)
        WriteButtonCondAction(tag.actions[i], i + 1 == tag.actions.size());
}

void RecordWriter::WriteDefineText(const DefineTextTag &tag, int textVersion)
{
    // Both widths are the widest across every glyph in every record, and at least 1.
    int glyphBits = 1, advanceBits = 1;
    for (const TextRecord &r : tag.records)
        for (const GlyphEntry &g : r.glyphs) {
            glyphBits = std::max(glyphBits, UnsignedBits(g.index));
            advanceBits = std::max(advanceBits, SignedBits(g.advance));
        }
    if (glyphBits > 32 || advanceBits > 32)
        Fail("glyph fields too wide");
    U16(tag.id);
    WriteRect(tag.bounds);
    WriteMatrix(tag.matrix);
    U8(static_cast<std::uint8_t>(glyphBits));
    U8(static_cast<std::uint8_t>(advanceBits));
    for (const TextRecord &r : tag.records)
        WriteTextRecord(r, glyphBits, advanceBits, textVersion);
    // A zero byte ends the text records.
    U8(0);
}

namespace {

// Checks that the tables which share a count match the glyph count, and that the name fits its
// one-byte length.
void CheckFont2Tables(const DefineFont2Tag &tag, std::size_t glyphCount)
{
    if (glyphCount > 0xFFFF || tag.codes.size() != glyphCount)
        Fail("font code table and glyph table differ in size");
    if (tag.name.size() > 255)
        Fail("font name longer than 255 bytes");
    if (tag.layout && (tag.layout->advances.size() != glyphCount || tag.layout->bounds.size() != glyphCount))
        Fail("font layout tables differ in size from the glyph table");
    // Narrow codes are single bytes, so any code above 255 needs the wide form.
    if (!tag.wideCodes)
        for (std::uint16_t c : tag.codes)
            if (c > 0xFF)
                Fail("character code needs wide codes");
}

} // namespace

// The offset table has glyphCount + 1 two-byte entries. Its final entry, pointing past the shapes,
// is the largest value. Example: 100 glyphs and 65,400 shape bytes gives 65,602, which needs wide
// offsets.
bool RecordWriter::NeedsWideOffsets(std::size_t glyphCount, std::size_t shapesSize)
{
    return 2 * glyphCount + 2 + shapesSize > 0xFFFF;
}

void RecordWriter::WriteDefineFont2(const DefineFont2Tag &tag)
{
    CheckFont2Tables(tag, tag.glyphs.size());
    // Shapes are written first so their offsets and total size are known before the flag byte that
    // records the offset width.
    RecordWriter shapes;
    std::vector<std::uint32_t> offsets;
    for (const Shape &s : tag.glyphs) {
        offsets.push_back(static_cast<std::uint32_t>(shapes.Size()));
        shapes.WriteShape(s);
    }
    const bool wideOffsets = NeedsWideOffsets(tag.glyphs.size(), shapes.Size());
    U16(tag.id);
    WriteFont2Header(tag, wideOffsets);
    WriteGlyphTable(shapes.Data(), offsets, wideOffsets);
    WriteFont2Codes(tag);
    if (tag.layout)
        WriteFontLayout(*tag.layout, tag.wideCodes);
}

void RecordWriter::WriteFont2Header(const DefineFont2Tag &tag, bool wideOffsets)
{
    CheckFont2Tables(tag, tag.codes.size());
    U8(static_cast<std::uint8_t>((tag.layout ? 0x80 : 0) | (tag.shiftJis ? 0x40 : 0) | (tag.smallText ? 0x20 : 0) |
                                 (tag.ansi ? 0x10 : 0) | (wideOffsets ? 0x08 : 0) | (tag.wideCodes ? 0x04 : 0) |
                                 (tag.italic ? 0x02 : 0) | (tag.bold ? 0x01 : 0)));
    U8(tag.languageCode);
    U8(static_cast<std::uint8_t>(tag.name.size()));
    Bytes(std::span(reinterpret_cast<const std::uint8_t *>(tag.name.data()), tag.name.size()));
    U16(static_cast<std::uint16_t>(tag.codes.size()));
}

void RecordWriter::WriteGlyphTable(std::span<const std::uint8_t> shapes, std::span<const std::uint32_t> offsets,
                                   bool wideOffsets)
{
    // Offsets count from the start of the table, which holds one entry per glyph plus one more.
    const std::size_t tableSize = (wideOffsets ? 4 : 2) * (offsets.size() + 1);
    if (!wideOffsets && tableSize + shapes.size() > 0xFFFF)
        Fail("glyph shapes need wide offsets");
    auto writeOffset = [&](std::size_t v) {
        wideOffsets ? U32(static_cast<std::uint32_t>(v)) : U16(static_cast<std::uint16_t>(v));
    };
    for (std::uint32_t offset : offsets)
        writeOffset(tableSize + offset);
    writeOffset(tableSize + shapes.size());
    Bytes(shapes);
}

void RecordWriter::WriteFont2Codes(const DefineFont2Tag &tag)
{
    for (std::uint16_t c : tag.codes)
        tag.wideCodes ? U16(c) : U8(static_cast<std::uint8_t>(c));
}

// A positive boundsBits makes every bounds rectangle use that width. Otherwise each rectangle
// takes the smallest width it needs.
void RecordWriter::WriteFontLayout(const FontLayout &layout, bool wideCodes, int boundsBits)
{
    S16(layout.ascent);
    S16(layout.descent);
    S16(layout.leading);
    for (std::int16_t a : layout.advances)
        S16(a);
    for (const Rect &r : layout.bounds)
        boundsBits > 0 ? WriteRect(r, boundsBits) : WriteRect(r);
    if (layout.kerning.size() > 0xFFFF)
        Fail("too many kerning pairs");
    U16(static_cast<std::uint16_t>(layout.kerning.size()));
    for (const KerningRecord &k : layout.kerning) {
        if (wideCodes) {
            U16(k.code1);
            U16(k.code2);
        } else {
            // Narrow kerning codes are single bytes, like the code table.
            if (k.code1 > 0xFF || k.code2 > 0xFF)
                Fail("kerning code needs wide codes");
            U8(static_cast<std::uint8_t>(k.code1));
            U8(static_cast<std::uint8_t>(k.code2));
        }
        S16(k.adjustment);
    }
}

void RecordWriter::WriteDefineSound(const DefineSoundTag &tag)
{
    U16(tag.id);
    U8(tag.format);
    U32(tag.sampleCount);
    Bytes(tag.data);
}

void RecordWriter::WriteStartSound(const StartSoundTag &tag)
{
    U16(tag.soundId);
    WriteSoundInfo(tag.info);
}

void RecordWriter::WritePlaceObject2(const PlaceObject2Tag &t)
{
    // The flags byte records which optional fields follow. The fields then appear in this fixed
    // order, each only when present.
    U8(static_cast<std::uint8_t>((t.clipActions ? PlaceHasClipActions : 0) | (t.clipDepth ? PlaceHasClipDepth : 0) |
                                 (t.name ? PlaceHasName : 0) | (t.ratio ? PlaceHasRatio : 0) |
                                 (t.colorTransform ? PlaceHasColorTransform : 0) | (t.matrix ? PlaceHasMatrix : 0) |
                                 (t.characterId ? PlaceHasCharacter : 0) | (t.move ? PlaceMove : 0)));
    U16(t.depth);
    if (t.characterId)
        U16(*t.characterId);
    if (t.matrix)
        WriteMatrix(*t.matrix);
    if (t.colorTransform)
        WriteColorTransform(*t.colorTransform, true);
    if (t.ratio)
        U16(*t.ratio);
    if (t.name)
        String(*t.name);
    if (t.clipDepth)
        U16(*t.clipDepth);
    if (t.clipActions)
        WriteClipActions(*t.clipActions);
}

void RecordWriter::WriteRemoveObject2(const RemoveObject2Tag &tag) { U16(tag.depth); }

// Event words are 32 bits from SWF 6 and 16 bits before that. A zero event word ends the handler
// list.
void RecordWriter::WriteClipActions(const ClipActions &actions)
{
    const auto events = [&](std::uint32_t bits) {
        if (m_version >= 6)
            U32(bits);
        else
            U16(static_cast<std::uint16_t>(bits));
    };
    U16(0); // reserved
    events(actions.allEvents);
    for (const ClipActionRecord &handler : actions.handlers) {
        events(handler.events);
        // The record size counts the key code byte, when present, along with the action bytes.
        U32(static_cast<std::uint32_t>(handler.actions.size() + (handler.keyCode ? 1 : 0)));
        if (handler.keyCode)
            U8(*handler.keyCode);
        Bytes(handler.actions);
    }
    events(0);
}

void RecordWriter::WriteDefineBitsLossless(const DefineBitsLosslessTag &tag, int /*version*/)
{
    U16(tag.id);
    U8(tag.format);
    U16(tag.width);
    U16(tag.height);
    // Only format 3 stores a colour table size byte.
    if (tag.format == 3)
        U8(tag.colorTableSize);
    Bytes(tag.zlibData);
}

void RecordWriter::WriteDefineBitsJpeg2(const DefineBitsJpeg2Tag &tag)
{
    U16(tag.id);
    Bytes(tag.data);
}

void RecordWriter::WritePlaceObject(const PlaceObjectTag &tag)
{
    U16(tag.characterId);
    U16(tag.depth);
    WriteMatrix(tag.matrix);
    if (tag.colorTransform)
        WriteColorTransform(*tag.colorTransform, false);
}

void RecordWriter::WriteRemoveObject(const RemoveObjectTag &tag)
{
    U16(tag.characterId);
    U16(tag.depth);
}

// The layout of DefineBitsJPEG2; only the code differs.
void RecordWriter::WriteDefineBits(const DefineBitsTag &tag) { WriteDefineBitsJpeg2({tag.id, tag.data}); }

void RecordWriter::WriteDefineBitsJpeg3(const DefineBitsJpeg3Tag &tag)
{
    if (tag.data.size() > 0xFFFFFFFFu)
        Fail("image data too long");
    U16(tag.id);
    // This 32-bit field gives the size of the image data, so the alpha data that follows can be
    // found.
    U32(static_cast<std::uint32_t>(tag.data.size()));
    Bytes(tag.data);
    Bytes(tag.alphaZlib);
}

void RecordWriter::WriteDefineButton(const DefineButtonTag &tag)
{
    // The actions run to the end of the tag after the zero byte that ends the records, and must
    // end with a zero End action.
    if (tag.actions.empty() || tag.actions.back() != 0)
        Fail("button actions must end with the End action");
    U16(tag.id);
    for (const ButtonRecord &r : tag.characters)
        WriteButtonRecord(r, 1);
    U8(0);
    Bytes(tag.actions);
}

void RecordWriter::WriteDefineButtonCxform(const DefineButtonCxformTag &tag)
{
    U16(tag.buttonId);
    WriteColorTransform(tag.colorTransform, false);
}

void RecordWriter::WriteDefineFont(const DefineFontTag &tag)
{
    // The offset table is as long as the first offset says: two bytes a glyph.
    RecordWriter shapes;
    std::vector<std::size_t> offsets;
    for (const Shape &s : tag.glyphs) {
        // The table holds two bytes per glyph, so the first offset equals its size. Example: 3
        // glyphs gives a first offset of 6.
        offsets.push_back(2 * tag.glyphs.size() + shapes.Size());
        shapes.WriteShape(s);
    }
    U16(tag.id);
    for (std::size_t offset : offsets) {
        if (offset > 0xFFFF)
            Fail("font glyphs too large for DefineFont");
        U16(static_cast<std::uint16_t>(offset));
    }
    Bytes(shapes.Data());
}

void RecordWriter::WriteTag(std::uint16_t code, std::span<const std::uint8_t> body)
{
    if (body.size() > 0xFFFFFFFFu)
        Fail("tag too long");
    // The header picks the short or long form from the body length.
    WriteTagHeader({code, static_cast<std::uint32_t>(body.size()), false});
    Bytes(body);
}

} // namespace quillo::swfformat
