/*
 * Decodes SWF records and tags into plain structs on top of BitReader's bounds-checked reads.
 * Composite readers call smaller ones in stream order: a DefineShape reads its id, a Rect, then
 * styles and shape records, which dispatch to ReadEdge and ReadStyleChange. Bit-field readers
 * align before or after their fields so that the next byte-level field starts on a byte. Version
 * arguments choose between RGB and RGBA colours and between count widths. m_version sets the width
 * of clip event words, and m_leftOut, when set, collects clip-action errors instead of letting
 * them propagate. Font glyph tables are read by sub-readers over slices of the same bytes.
 */
#include "platform/swfformat/RecordReader.h"

#include <algorithm>

#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

namespace {
// Every structural error carries this prefix and is a FormatError, just like an overrun.
[[noreturn]] void Bad(const std::string &what) { throw FormatError("malformed SWF: " + what); }
} // namespace

Rect RecordReader::ReadRect()
{
    AlignByte();
    // One width n serves all four coordinates; n of 0 reads no further bits and gives zeros.
    const int n = static_cast<int>(ReadUB(5));
    Rect r;
    r.xMin = ReadSB(n);
    r.xMax = ReadSB(n);
    r.yMin = ReadSB(n);
    r.yMax = ReadSB(n);
    // Ends on a byte boundary, so the next field starts whole even when the last coordinate
    // stopped mid-byte.
    AlignByte();
    return r;
}

Rgba RecordReader::ReadRgb()
{
    Rgba c;
    c.r = ReadU8();
    c.g = ReadU8();
    c.b = ReadU8();
    // Colours stored without alpha are read as fully opaque.
    c.a = 255;
    return c;
}

Rgba RecordReader::ReadRgba()
{
    Rgba c = ReadRgb();
    c.a = ReadU8();
    return c;
}

Matrix RecordReader::ReadMatrix()
{
    AlignByte();
    Matrix m;
    // Scale and rotate/skew are optional, each with its own 5-bit width; an absent pair keeps the
    // Matrix's default values.
    if (ReadFlag()) {
        const int n = static_cast<int>(ReadUB(5));
        m.scaleX = ReadFB(n);
        m.scaleY = ReadFB(n);
    }
    if (ReadFlag()) {
        const int n = static_cast<int>(ReadUB(5));
        m.rotateSkew0 = ReadFB(n);
        m.rotateSkew1 = ReadFB(n);
    }
    // Translation is always present and has its own width.
    const int n = static_cast<int>(ReadUB(5));
    m.translateX = ReadSB(n);
    m.translateY = ReadSB(n);
    AlignByte();
    return m;
}

ColorTransform RecordReader::ReadColorTransform(bool withAlpha)
{
    AlignByte();
    ColorTransform cx;
    const bool hasAdd = ReadFlag();
    const bool hasMult = ReadFlag();
    // One 4-bit width serves every term, so each term is at most 15 bits wide.
    const int n = static_cast<int>(ReadUB(4));
    auto term = [&] { return static_cast<std::int16_t>(ReadSB(n)); };
    // Multiply terms are stored before add terms, although the add flag is read first.
    if (hasMult) {
        cx.multR = term();
        cx.multG = term();
        cx.multB = term();
        // Alpha terms exist only in the with-alpha form; otherwise multA and addA keep their
        // defaults.
        if (withAlpha)
            cx.multA = term();
    }
    if (hasAdd) {
        cx.addR = term();
        cx.addG = term();
        cx.addB = term();
        if (withAlpha)
            cx.addA = term();
    }
    AlignByte();
    return cx;
}

Gradient RecordReader::ReadGradient(int shapeVersion)
{
    Gradient g;
    AlignByte();
    g.spreadMode = static_cast<std::uint8_t>(ReadUB(2));
    g.interpolationMode = static_cast<std::uint8_t>(ReadUB(2));
    // A 4-bit count allows at most 15 stops.
    const unsigned count = ReadUB(4);
    for (unsigned i = 0; i < count; ++i) {
        GradientRecord r;
        r.ratio = ReadU8();
        // From shape version 3 on, each stop's colour carries an alpha byte.
        r.color = shapeVersion >= 3 ? ReadRgba() : ReadRgb();
        g.records.push_back(r);
    }
    return g;
}

FillStyle RecordReader::ReadFillStyle(int shapeVersion)
{
    FillStyle f;
    f.type = ReadU8();
    if (f.type == FillSolid) {
        f.color = shapeVersion >= 3 ? ReadRgba() : ReadRgb();
    } else if (IsGradientFill(f.type)) {
        f.matrix = ReadMatrix();
        f.gradient = ReadGradient(shapeVersion);
    } else if (IsBitmapFill(f.type)) {
        f.bitmapId = ReadU16();
        f.matrix = ReadMatrix();
    } else {
        // An unknown type has no known length to skip, so the whole read fails.
        Bad("unknown fill style type " + std::to_string(f.type));
    }
    return f;
}

LineStyle RecordReader::ReadLineStyle(int shapeVersion)
{
    LineStyle l;
    l.width = ReadU16();
    l.color = shapeVersion >= 3 ? ReadRgba() : ReadRgb();
    return l;
}

ShapeStyles RecordReader::ReadShapeStyles(int shapeVersion)
{
    auto readCount = [&]() -> std::size_t {
        std::size_t count = ReadU8();
        // 0xFF escapes to a 16-bit count only from shape version 2 on; in version 1 it means 255
        // styles.
        if (count == 0xFF && shapeVersion >= 2)
            count = ReadU16();
        return count;
    };
    ShapeStyles styles;
    const std::size_t fills = readCount();
    for (std::size_t i = 0; i < fills; ++i)
        styles.fills.push_back(ReadFillStyle(shapeVersion));
    const std::size_t lines = readCount();
    for (std::size_t i = 0; i < lines; ++i)
        styles.lines.push_back(ReadLineStyle(shapeVersion));
    return styles;
}

ShapeRecord RecordReader::ReadEdge()
{
    const bool straight = ReadFlag();
    // The coordinate width is stored minus 2, so it ranges from 2 to 17 bits.
    const int n = static_cast<int>(ReadUB(4)) + 2;
    if (!straight) {
        CurvedEdgeRecord c;
        c.controlDx = ReadSB(n);
        c.controlDy = ReadSB(n);
        c.anchorDx = ReadSB(n);
        c.anchorDy = ReadSB(n);
        return c;
    }
    StraightEdgeRecord e;
    // The general-line flag means both deltas follow; otherwise a second flag picks a lone dy
    // (set) or dx (clear), and the other keeps its default.
    if (ReadFlag()) {
        e.dx = ReadSB(n);
        e.dy = ReadSB(n);
    } else if (ReadFlag()) {
        e.dy = ReadSB(n);
    } else {
        e.dx = ReadSB(n);
    }
    return e;
}

StyleChangeRecord RecordReader::ReadStyleChange(unsigned flags, int &fillBits, int &lineBits, int shapeVersion)
{
    StyleChangeRecord sc;
    // The flag bits, from low to high, are move-to, fill style 0, fill style 1, line style and new
    // styles.
    if (flags & 0x01) {
        const int n = static_cast<int>(ReadUB(5));
        Point p;
        p.x = ReadSB(n);
        p.y = ReadSB(n);
        sc.moveTo = p;
    }
    if (flags & 0x02)
        sc.fillStyle0 = ReadUB(fillBits);
    if (flags & 0x04)
        sc.fillStyle1 = ReadUB(fillBits);
    if (flags & 0x08)
        sc.lineStyle = ReadUB(lineBits);
    // DefineShape (version 1) has no new styles; the bit there belongs to nothing.
    if ((flags & 0x10) && shapeVersion >= 2) {
        sc.newStyles = ReadShapeStyles(shapeVersion);
        // New styles bring new index widths; fillBits and lineBits are references, so every later
        // record in ReadShapeRecords reads with the new widths.
        fillBits = static_cast<int>(ReadUB(4));
        lineBits = static_cast<int>(ReadUB(4));
    }
    return sc;
}

std::vector<ShapeRecord> RecordReader::ReadShapeRecords(int fillBits, int lineBits, int shapeVersion)
{
    std::vector<ShapeRecord> records;
    for (;;) {
        // A type bit of 1 starts an edge; 0 starts a style change, or ends the shape when all five
        // flag bits are clear.
        if (ReadFlag()) {
            records.push_back(ReadEdge());
            continue;
        }
        const unsigned flags = ReadUB(5);
        if (flags == 0)
            break; // end of shape
        records.push_back(ReadStyleChange(flags, fillBits, lineBits, shapeVersion));
    }
    // The record list is padded out to the next byte.
    AlignByte();
    return records;
}

Shape RecordReader::ReadShape()
{
    AlignByte();
    Shape s;
    s.numFillBits = static_cast<std::uint8_t>(ReadUB(4));
    s.numLineBits = static_cast<std::uint8_t>(ReadUB(4));
    // A bare shape, as used for glyphs, is read as version 1, so a new-styles bit in it is
    // ignored.
    s.records = ReadShapeRecords(s.numFillBits, s.numLineBits, 1);
    return s;
}

ShapeWithStyle RecordReader::ReadShapeWithStyle(int shapeVersion)
{
    ShapeWithStyle s;
    // Styles are byte-aligned reads; the index widths for the first records follow them as bit
    // fields.
    s.styles = ReadShapeStyles(shapeVersion);
    const int fillBits = static_cast<int>(ReadUB(4));
    const int lineBits = static_cast<int>(ReadUB(4));
    s.records = ReadShapeRecords(fillBits, lineBits, shapeVersion);
    return s;
}

ButtonRecord RecordReader::ReadButtonRecord(int buttonVersion)
{
    ButtonRecord r;
    r.states = ReadU8();
    r.characterId = ReadU16();
    r.depth = ReadU16();
    r.matrix = ReadMatrix();
    // Only DefineButton2 records carry a colour transform, always the form with alpha.
    if (buttonVersion >= 2)
        r.colorTransform = ReadColorTransform(true);
    return r;
}

ButtonCondAction RecordReader::ReadButtonCondAction(bool &last)
{
    const std::size_t start = BytePosition();
    const std::uint16_t size = ReadU16();
    ButtonCondAction a;
    a.conditions = ReadU16();
    // A size of 0 marks the last condition action, whose actions take the rest of the tag.
    last = size == 0;
    if (last) {
        auto rest = ReadRest();
        a.actions.assign(rest.begin(), rest.end());
    } else {
        // Below 4, the record's end would fall before the two words already read.
        if (size < 4)
            Bad("button action size too small");
        // The size counts from this record's start; e.g. size 10 read at byte 100 ends the record
        // at 110, leaving 6 action bytes after the two words.
        auto part = ReadBytes(start + size - BytePosition());
        a.actions.assign(part.begin(), part.end());
    }
    return a;
}

bool RecordReader::ReadTextRecord(TextRecord &r, int glyphBits, int advanceBits, int textVersion)
{
    const std::uint8_t flags = ReadU8();
    // A zero flags byte ends the list, and r is left untouched.
    if (flags == 0)
        return false;
    // Resets r, since the caller moves it out after each record and passes it in again.
    r = TextRecord{};
    // Flag 0x08 governs both font id and height, but the height is stored after the colour and
    // offsets.
    if (flags & 0x08)
        r.fontId = ReadU16();
    if (flags & 0x04)
        r.color = textVersion >= 2 ? ReadRgba() : ReadRgb();
    if (flags & 0x01)
        r.xOffset = ReadS16();
    if (flags & 0x02)
        r.yOffset = ReadS16();
    if (flags & 0x08)
        r.height = ReadU16();
    const unsigned count = ReadU8();
    for (unsigned i = 0; i < count; ++i) {
        GlyphEntry g;
        // Glyph index and advance widths come from the tag header, not from this record.
        g.index = ReadUB(glyphBits);
        g.advance = ReadSB(advanceBits);
        r.glyphs.push_back(g);
    }
    // Each text record ends on a byte boundary.
    AlignByte();
    return true;
}

SoundInfo RecordReader::ReadSoundInfo()
{
    SoundInfo i;
    const std::uint8_t flags = ReadU8();
    i.syncStop = flags & 0x20;
    i.syncNoMultiple = flags & 0x10;
    if (flags & 0x01)
        i.inPoint = ReadU32();
    if (flags & 0x02)
        i.outPoint = ReadU32();
    if (flags & 0x04)
        i.loopCount = ReadU16();
    // Envelope points are a count byte followed by fixed 8-byte entries.
    if (flags & 0x08) {
        std::vector<SoundEnvelopePoint> points;
        const unsigned count = ReadU8();
        for (unsigned k = 0; k < count; ++k) {
            SoundEnvelopePoint p;
            p.position44 = ReadU32();
            p.leftLevel = ReadU16();
            p.rightLevel = ReadU16();
            points.push_back(p);
        }
        i.envelope = std::move(points);
    }
    return i;
}

TagHeader RecordReader::ReadTagHeader()
{
    // The top 10 bits are the code and the low 6 bits the length, with 0x3F escaping to a 32-bit
    // length; e.g. word 0x0BC5 gives code 47 and length 5.
    const std::uint16_t word = ReadU16();
    TagHeader h;
    h.code = static_cast<std::uint16_t>(word >> 6);
    h.length = word & 0x3F;
    if (h.length == 0x3F) {
        h.length = ReadU32();
        h.longForm = true;
    }
    return h;
}

SwfHeader RecordReader::ReadSwfHeader()
{
    SwfHeader h;
    const std::uint8_t sig0 = ReadU8();
    const std::uint8_t sig1 = ReadU8();
    const std::uint8_t sig2 = ReadU8();
    if ((sig0 != 'F' && sig0 != 'C') || sig1 != 'W' || sig2 != 'S')
        Bad("not an SWF file (no FWS or CWS signature)");
    h.compressed = sig0 == 'C';
    h.version = ReadU8();
    h.fileLength = ReadU32();
    // In a compressed file the frame size, rate and count are inside the zlib stream, so they are
    // left unread here.
    if (h.compressed)
        return h; // the rest is zlib data
    h.frameSize = ReadRect();
    // The frame rate is kept as its raw unsigned 8.8 value.
    h.frameRate = ReadU16();
    h.frameCount = ReadU16();
    return h;
}

DefineShapeTag RecordReader::ReadDefineShape(int shapeVersion)
{
    DefineShapeTag t;
    t.version = static_cast<std::uint8_t>(shapeVersion);
    t.id = ReadU16();
    t.bounds = ReadRect();
    t.shape = ReadShapeWithStyle(shapeVersion);
    return t;
}

std::vector<ButtonRecord> RecordReader::ReadButtonRecords(int buttonVersion)
{
    std::vector<ButtonRecord> records;
    for (;;) {
        // A zero byte ends the list (no record can have zero states and the reserved bits zero).
        if (Remaining() == 0)
            Bad("button records run past the tag");
        // Peeks without consuming, so a nonzero byte is read again as the next record's states
        // byte.
        if (Bytes()[BytePosition()] == 0) {
            ReadU8();
            return records;
        }
        records.push_back(ReadButtonRecord(buttonVersion));
    }
}

DefineButton2Tag RecordReader::ReadDefineButton2()
{
    DefineButton2Tag t;
    t.id = ReadU16();
    t.trackAsMenu = ReadU8() & 1;
    // The action offset counts from its own field, so that field's position is kept.
    const std::size_t offsetPos = BytePosition();
    const std::uint16_t actionOffset = ReadU16();
    t.characters = ReadButtonRecords(2);
    // An offset of zero means the button has no actions.
    if (actionOffset == 0)
        return t;
    // An offset beyond the end of the record list skips the gap; one pointing back into bytes
    // already read, or past the tag, is rejected.
    if (offsetPos + actionOffset != BytePosition()) {
        if (offsetPos + actionOffset > Bytes().size() || offsetPos + actionOffset < BytePosition())
            Bad("button action offset out of range");
        ReadBytes(offsetPos + actionOffset - BytePosition());
    }
    bool last = false;
    // Stops after the record of size 0 or at the end of the tag, whichever comes first.
    while (!last && !AtEnd())
        t.actions.push_back(ReadButtonCondAction(last));
    return t;
}

DefineTextTag RecordReader::ReadDefineText(int textVersion)
{
    DefineTextTag t;
    t.version = static_cast<std::uint8_t>(textVersion);
    t.id = ReadU16();
    t.bounds = ReadRect();
    t.matrix = ReadMatrix();
    const int glyphBits = ReadU8();
    const int advanceBits = ReadU8();
    // Widths are checked here so that the error names the glyph fields rather than a generic bit
    // field.
    if (glyphBits > 32 || advanceBits > 32)
        Bad("glyph fields wider than 32 bits");
    TextRecord r;
    while (ReadTextRecord(r, glyphBits, advanceBits, textVersion))
        t.records.push_back(std::move(r));
    return t;
}

namespace {

// With no glyphs some writers leave the code-table offset out; the length of what follows the
// glyph count tells which.
bool HasEmptyFontCodeTableOffset(std::size_t rest, bool wideOffsets, bool wideCodes, bool hasLayout)
{
    const std::size_t offsetSize = wideOffsets ? 4 : 2;
    // Without layout data, any room left for an offset means one is present.
    if (!hasLayout)
        return rest >= offsetSize;
    // With zero glyphs, the layout data is 8 bytes (ascent, descent, leading and kerning count)
    // followed by whole kerning records.
    if (rest < offsetSize + 8)
        return false;
    const std::size_t kerningSize = wideCodes ? 6 : 4;
    // The offset counts as present only if the rest minus the offset splits into whole kerning
    // records and the rest alone does not; e.g. narrow offsets and codes with 14 bytes left give 4
    // % 4 = 0 and 6 % 4 = 2, so it is present. When both lengths fit, the answer is no offset.
    return (rest - offsetSize - 8) % kerningSize == 0 && (rest - 8) % kerningSize != 0;
}

} // namespace

DefineFont2Tag RecordReader::ReadDefineFont2()
{
    DefineFont2Tag t;
    t.id = ReadU16();
    const std::uint8_t flags = ReadU8();
    // The flag bits, from high to low, are layout, ShiftJIS, small text, ANSI, wide offsets, wide
    // codes, italic and bold.
    const bool hasLayout = flags & 0x80;
    t.shiftJis = flags & 0x40;
    t.smallText = flags & 0x20;
    t.ansi = flags & 0x10;
    const bool wideOffsets = flags & 0x08;
    t.wideCodes = flags & 0x04;
    t.italic = flags & 0x02;
    t.bold = flags & 0x01;
    t.languageCode = ReadU8();
    // The name is a length-prefixed byte string, not NUL-terminated.
    const std::size_t nameLength = ReadU8();
    auto name = ReadBytes(nameLength);
    t.name.assign(name.begin(), name.end());
    const std::size_t n = ReadU16();
    // ReadGlyphTable leaves the reader at the code table, so the codes are read next.
    t.glyphs = ReadGlyphTable(n, wideOffsets, t.wideCodes, hasLayout);
    for (std::size_t i = 0; i < n; ++i)
        t.codes.push_back(t.wideCodes ? ReadU16() : ReadU8());
    if (hasLayout)
        t.layout = ReadFontLayout(n, t.wideCodes);
    return t;
}

std::vector<Shape> RecordReader::ReadGlyphTable(std::size_t n, bool wideOffsets, bool wideCodes, bool hasLayout)
{
    // All offsets are relative to the start of the offset table.
    const std::size_t tableStart = BytePosition();
    auto readOffset = [&]() -> std::size_t { return wideOffsets ? ReadU32() : ReadU16(); };
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < n; ++i)
        offsets.push_back(readOffset());
    // With glyphs present, the code-table offset is always read; with none, its presence is
    // inferred from the remaining length.
    const bool hasCodeTableOffset =
        n > 0 || HasEmptyFontCodeTableOffset(Remaining(), wideOffsets, wideCodes, hasLayout);
    // Without a stored offset, the code table starts right where the reader stands.
    const std::size_t codeTableOffset = hasCodeTableOffset ? readOffset() : BytePosition() - tableStart;
    const std::size_t codeTable = tableStart + codeTableOffset;
    // The code table must lie inside the tag and not before the offsets just read.
    if (codeTable > Bytes().size() || codeTable < BytePosition())
        Bad("font code table offset out of range");
    std::vector<Shape> glyphs;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t begin = tableStart + offsets[i];
        const std::size_t end = i + 1 < n ? tableStart + offsets[i + 1] : codeTable;
        // Each glyph must start after the offset table, run forward and end by the code table;
        // e.g. 2 narrow glyphs with offsets 6 and 20 and the code table at 40 give slices [6,20)
        // and [20,40).
        if (begin < BytePosition() || end < begin || end > codeTable)
            Bad("font glyph offsets out of order");
        // A separate reader over exactly the glyph's slice keeps one glyph from reading into the
        // next.
        RecordReader glyph(Bytes().subspan(begin, end - begin));
        glyphs.push_back(glyph.ReadShape());
    }
    // Skips the glyph bytes this reader did not walk, leaving it at the code table.
    ReadBytes(codeTable - BytePosition());
    return glyphs;
}

FontLayout RecordReader::ReadFontLayout(std::size_t glyphCount, bool wideCodes)
{
    FontLayout l;
    l.ascent = ReadS16();
    l.descent = ReadS16();
    l.leading = ReadS16();
    // One advance and one bounds rectangle per glyph, all advances first.
    for (std::size_t i = 0; i < glyphCount; ++i)
        l.advances.push_back(ReadS16());
    for (std::size_t i = 0; i < glyphCount; ++i)
        l.bounds.push_back(ReadRect());
    const std::size_t kerning = ReadU16();
    for (std::size_t i = 0; i < kerning; ++i) {
        KerningRecord k;
        // Kerning codes follow the same width flag as the code table.
        k.code1 = wideCodes ? ReadU16() : ReadU8();
        k.code2 = wideCodes ? ReadU16() : ReadU8();
        k.adjustment = ReadS16();
        l.kerning.push_back(k);
    }
    return l;
}

DefineSoundTag RecordReader::ReadDefineSound()
{
    DefineSoundTag t;
    t.id = ReadU16();
    t.format = ReadU8();
    t.sampleCount = ReadU32();
    // The rest of the tag is kept as the sound data, exactly as stored.
    auto rest = ReadRest();
    t.data.assign(rest.begin(), rest.end());
    return t;
}

StartSoundTag RecordReader::ReadStartSound()
{
    StartSoundTag t;
    t.soundId = ReadU16();
    t.info = ReadSoundInfo();
    return t;
}

PlaceObject2Tag RecordReader::ReadPlaceObject2()
{
    PlaceObject2Tag t;
    const std::uint8_t flags = ReadU8();
    // Each flag bit announces an optional field, and those fields follow in this fixed order.
    t.move = flags & PlaceMove;
    t.depth = ReadU16();
    if (flags & PlaceHasCharacter)
        t.characterId = ReadU16();
    if (flags & PlaceHasMatrix)
        t.matrix = ReadMatrix();
    if (flags & PlaceHasColorTransform)
        t.colorTransform = ReadColorTransform(true);
    if (flags & PlaceHasRatio)
        t.ratio = ReadU16();
    if (flags & PlaceHasName)
        t.name = ReadString();
    if (flags & PlaceHasClipDepth)
        t.clipDepth = ReadU16();
    if (flags & PlaceHasClipActions) {
        // Clip actions are the last field, so what was read before survives a failure here; with
        // m_leftOut set, the error is recorded and the tag is returned without clip actions.
        try {
            t.clipActions = ReadClipActions();
        } catch (const FormatError &e) {
            if (!m_leftOut)
                throw;
            m_leftOut->push_back(std::string("clip actions: ") + e.what());
        }
    }
    return t;
}

ClipActions RecordReader::ReadClipActions()
{
    // Event words are 32 bits from SWF 6 on and 16 bits before.
    const auto events = [&] { return m_version >= 6 ? ReadU32() : std::uint32_t{ReadU16()}; };
    ClipActions out;
    ReadU16(); // reserved
    out.allEvents = events();
    while (!AtEnd()) {
        ClipActionRecord handler;
        handler.events = events();
        // A zero event word ends the handler list.
        if (handler.events == 0)
            break;
        std::uint32_t size = ReadU32();
        // The size is checked against the rest of the tag before anything is read, and it includes
        // the key code byte.
        if (size > Remaining())
            throw FormatError("clip action runs past the tag");
        // From SWF 6 on, a key-press handler spends the first byte of its size on the key code;
        // e.g. size 5 leaves 4 action bytes.
        if (m_version >= 6 && (handler.events & ClipEventKeyPress) && size > 0) {
            handler.keyCode = ReadU8();
            --size;
        }
        const auto actions = ReadBytes(size);
        handler.actions.assign(actions.begin(), actions.end());
        out.handlers.push_back(std::move(handler));
    }
    return out;
}

RemoveObject2Tag RecordReader::ReadRemoveObject2()
{
    RemoveObject2Tag t;
    t.depth = ReadU16();
    return t;
}

DefineBitsLosslessTag RecordReader::ReadDefineBitsLossless(int version)
{
    DefineBitsLosslessTag t;
    t.version = static_cast<std::uint8_t>(version);
    t.id = ReadU16();
    t.format = ReadU8();
    t.width = ReadU16();
    t.height = ReadU16();
    // Only format 3 has the table-size byte; formats 4 and 5 go straight to the zlib data, and any
    // other format fails.
    if (t.format == 3)
        t.colorTableSize = ReadU8();
    else if (t.format != 4 && t.format != 5)
        Bad("unknown lossless bitmap format " + std::to_string(t.format));
    auto rest = ReadRest();
    t.zlibData.assign(rest.begin(), rest.end());
    return t;
}

DefineBitsJpeg2Tag RecordReader::ReadDefineBitsJpeg2()
{
    DefineBitsJpeg2Tag t;
    t.id = ReadU16();
    auto rest = ReadRest();
    t.data.assign(rest.begin(), rest.end());
    return t;
}

PlaceObjectTag RecordReader::ReadPlaceObject()
{
    PlaceObjectTag t;
    t.characterId = ReadU16();
    t.depth = ReadU16();
    t.matrix = ReadMatrix();
    // The colour transform is optional and is read only if bytes remain in the tag.
    if (!AtEnd())
        t.colorTransform = ReadColorTransform(false);
    return t;
}

RemoveObjectTag RecordReader::ReadRemoveObject()
{
    RemoveObjectTag t;
    t.characterId = ReadU16();
    t.depth = ReadU16();
    return t;
}

// The layout of DefineBitsJPEG2; only the code differs.
DefineBitsTag RecordReader::ReadDefineBits()
{
    DefineBitsJpeg2Tag t = ReadDefineBitsJpeg2();
    return {t.id, std::move(t.data)};
}

// An alpha offset past the tag takes the rest as the image and leaves no alpha.
DefineBitsJpeg3Tag RecordReader::ReadDefineBitsJpeg3()
{
    DefineBitsJpeg3Tag t;
    t.id = ReadU16();
    // The alpha offset is used as the length of the image bytes that follow it; the alpha data is
    // whatever comes after them.
    const std::size_t alphaOffset = ReadU32();
    auto data = ReadBytes(std::min(alphaOffset, Remaining()));
    t.data.assign(data.begin(), data.end());
    auto alpha = ReadRest();
    t.alphaZlib.assign(alpha.begin(), alpha.end());
    return t;
}

DefineButtonTag RecordReader::ReadDefineButton()
{
    DefineButtonTag t;
    t.id = ReadU16();
    // Version 1 records have no colour transform, and the actions run to the end of the tag.
    t.characters = ReadButtonRecords(1);
    auto rest = ReadRest();
    t.actions.assign(rest.begin(), rest.end());
    return t;
}

DefineButtonCxformTag RecordReader::ReadDefineButtonCxform()
{
    DefineButtonCxformTag t;
    t.buttonId = ReadU16();
    // This tag's transform has no alpha terms.
    t.colorTransform = ReadColorTransform(false);
    return t;
}

// The glyph count is half the first offset; each glyph runs to the next offset, the last to the
// end of the tag.
DefineFontTag RecordReader::ReadDefineFont()
{
    DefineFontTag t;
    t.id = ReadU16();
    const std::span<const std::uint8_t> table = ReadRest();
    RecordReader r(table);
    // Offsets are relative to the table's start, which is why a reader over just the table is
    // used; an empty table gives no glyphs.
    const std::size_t count = r.AtEnd() ? 0 : r.ReadU16() / 2;
    std::vector<std::size_t> offsets;
    // The first offset, already read to derive the count, doubles as glyph 0's start; e.g. 6 means
    // 3 glyphs and 2 more offsets to read.
    if (count)
        offsets.push_back(count * 2);
    for (std::size_t i = 1; i < count; ++i)
        offsets.push_back(r.ReadU16());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::size_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : table.size();
        // Offsets must not decrease and must stay inside the table; e.g. offsets 4 and 10 in a
        // 30-byte table give glyphs [4,10) and [10,30).
        if (from > to || to > table.size())
            Bad("font glyph offsets out of order");
        RecordReader glyph(table.subspan(from, to - from));
        t.glyphs.push_back(glyph.ReadShape());
    }
    return t;
}

} // namespace quillo::swfformat
