/*
 * Parses an uncompressed SWF file into a Movie for tests: the header's stage, frame rate and frame
 * count, then a tag stream turned into timeline frames and a dictionary of character definitions.
 * Reader is a little-endian byte cursor that can also read bit fields; every byte-sized read
 * realigns, so a byte field after bit fields starts on the next whole byte. ReadTags replays
 * placement tags onto a running depth map and copies that map into each frame at ShowFrame.
 * Sprites are read by the same walker, recursively and without a dictionary. ActionStrings
 * separately pulls the string operands out of compiled action bytes.
 */
#include "SwfReader.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace swftest {
namespace {

// m_bit counts the bits of m_cur not yet consumed by UB; Align drops them, and each byte read
// aligns first. Any read past m_size throws std::runtime_error instead of touching memory beyond
// the buffer.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos >= m_size; }
    std::size_t Pos() const { return m_pos; }
    void Need(std::size_t n) const
    {
        if (m_pos + n > m_size)
            throw std::runtime_error("SWF record runs past its end");
    }
    std::uint8_t U8()
    {
        Align();
        Need(1);
        return m_data[m_pos++];
    }
    // Low byte first: the bytes 0x34 0x12 give 0x1234. U32 builds on this the same way from two
    // halves.
    std::uint16_t U16()
    {
        std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | U8() << 8);
    }
    std::uint32_t U32()
    {
        std::uint32_t lo = U16();
        return lo | static_cast<std::uint32_t>(U16()) << 16;
    }
    // Reads up to a zero byte, which is consumed but not kept; with no terminator, U8 reaches the
    // end and throws.
    std::string String()
    {
        Align();
        std::string s;
        for (std::uint8_t c; (c = U8()) != 0;)
            s += static_cast<char>(c);
        return s;
    }
    Bytes Take(std::size_t n)
    {
        Align();
        Need(n);
        Bytes b(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return b;
    }
    // Most significant bit first, across byte boundaries: from the byte 0b10110000, UB(3) gives
    // 0b101 = 5 and leaves 5 bits in m_cur for the next call.
    std::uint32_t UB(int n)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_bit == 0) {
                Need(1);
                m_cur = m_data[m_pos++];
                m_bit = 8;
            }
            --m_bit;
            v = v << 1 | ((m_cur >> m_bit) & 1);
        }
        return v;
    }
    // Sign-extends from bit n-1: with n = 4, the bits 1110 (14) have the top bit set, so the bits
    // above are filled with ones and the result is -2. n == 0 reads nothing, which also avoids
    // shifting by -1.
    std::int32_t SB(int n)
    {
        if (n == 0)
            return 0;
        std::uint32_t v = UB(n);
        if (v & (1u << (n - 1)))
            v |= ~((1u << n) - 1);
        return static_cast<std::int32_t>(v);
    }
    void Align() { m_bit = 0; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    int m_bit = 0;
    std::uint8_t m_cur = 0;
};

// A 5-bit width, then four signed fields of that width in twips; dividing by 20 gives pixels, so
// 100 twips becomes 5.0. The final Align makes the next byte read start on a fresh byte.
Rect ReadRect(Reader &r)
{
    r.Align();
    const int n = r.UB(5);
    Rect rect;
    rect.xMin = r.SB(n) / 20.0;
    rect.xMax = r.SB(n) / 20.0;
    rect.yMin = r.SB(n) / 20.0;
    rect.yMax = r.SB(n) / 20.0;
    r.Align();
    return rect;
}

// The scale pair and the skew pair each come only when their 1-bit flag is set and are 16.16 fixed
// point (65536 becomes 1.0). The translation is always present, in twips.
Matrix ReadMatrix(Reader &r)
{
    r.Align();
    Matrix m;
    if (r.UB(1)) {
        const int n = r.UB(5);
        m.scaleX = r.SB(n) / 65536.0;
        m.scaleY = r.SB(n) / 65536.0;
    }
    if (r.UB(1)) {
        const int n = r.UB(5);
        m.skew0 = r.SB(n) / 65536.0;
        m.skew1 = r.SB(n) / 65536.0;
    }
    const int n = r.UB(5);
    m.x = r.SB(n) / 20.0;
    m.y = r.SB(n) / 20.0;
    r.Align();
    return m;
}

// The add flag comes before the multiply flag, and both share one 4-bit field width. Multipliers
// are 8.8 fixed point (256 becomes 1.0); the add terms are read only to step past them and are
// dropped.
ColorTransform ReadColorTransform(Reader &r)
{
    r.Align();
    ColorTransform c;
    const bool hasAdd = r.UB(1);
    const bool hasMult = r.UB(1);
    const int n = r.UB(4);
    if (hasMult) {
        c.r = r.SB(n) / 256.0;
        c.g = r.SB(n) / 256.0;
        c.b = r.SB(n) / 256.0;
        c.a = r.SB(n) / 256.0;
    }
    if (hasAdd)
        for (int i = 0; i < 4; ++i)
            r.SB(n);
    r.Align();
    return c;
}

void ReadTags(Reader &r, Timeline &timeline, std::map<int, Character> *dictionary);

// Steps past a shape's fill and line style arrays. A count byte of 0xFF means a 16-bit count
// follows. Tag 32 stores colours with alpha, one byte more per colour. Fill type 0 is a bare
// colour; 0x10 and 0x12 carry a matrix and then the number of gradient records in the low 4 bits
// of a byte, each record a ratio byte plus a colour; every other type is a 16-bit id plus a
// matrix. Each line style is a 16-bit width plus a colour.
void SkipStyles(Reader &r, int tag)
{
    const bool rgba = tag == 32;
    int fills = r.U8();
    if (fills == 0xFF)
        fills = r.U16();
    for (int i = 0; i < fills; ++i) {
        const int type = r.U8();
        if (type == 0x00) {
            r.Take(rgba ? 4 : 3);
        } else if (type == 0x10 || type == 0x12) {
            ReadMatrix(r);
            const int count = r.U8() & 0x0F;
            r.Take(count * (rgba ? 5 : 4));
        } else {
            r.U16();
            ReadMatrix(r);
        }
    }
    int lines = r.U8();
    if (lines == 0xFF)
        lines = r.U16();
    r.Take(lines * (rgba ? 6 : 5));
}

// Walks shape records with a pen position in pixels. A style change that moves the pen or changes
// either fill starts a new Outline at the pen. A straight edge appends its end point; a curved
// edge appends only its anchor, reached through the control and anchor deltas, and marks the
// outline curved. Line style indices are read and ignored. A record with all five flags clear ends
// the shape.
std::vector<Outline> ReadShapeOutlines(Reader &r, int tag)
{
    SkipStyles(r, tag);
    r.Align();
    int fillBits = r.UB(4);
    int lineBits = r.UB(4);
    std::vector<Outline> outlines;
    double x = 0, y = 0;
    int fill0 = 0, fill1 = 0;
    // Edges that come before any style change still need an outline, so the first one is created
    // here at the current pen.
    auto current = [&]() -> Outline & {
        if (outlines.empty()) {
            outlines.push_back(Outline{{{x, y}}, fill0, fill1, false});
        }
        return outlines.back();
    };
    for (;;) {
        if (r.UB(1) == 0) {
            const int flags = r.UB(5);
            if (flags == 0)
                break;
            bool newRun = false;
            if (flags & 1) {
                const int n = r.UB(5);
                x = r.SB(n) / 20.0;
                y = r.SB(n) / 20.0;
                newRun = true;
            }
            if (flags & 2) {
                fill0 = r.UB(fillBits);
                newRun = true;
            }
            if (flags & 4) {
                fill1 = r.UB(fillBits);
                newRun = true;
            }
            if (flags & 8)
                r.UB(lineBits);
            if (flags & 16) {
                SkipStyles(r, tag);
                r.Align();
                // New styles bring their own bit widths, which every later fill index must use.
                fillBits = r.UB(4);
                lineBits = r.UB(4);
            }
            if (newRun)
                outlines.push_back(Outline{{{x, y}}, fill0, fill1, false});
        } else if (r.UB(1) == 1) { // straight
            // Edge field widths are stored as their value minus 2.
            const int n = r.UB(4) + 2;
            double dx = 0, dy = 0;
            // A general line has both deltas; otherwise a second flag chooses a vertical-only or
            // horizontal-only line.
            if (r.UB(1)) {
                dx = r.SB(n) / 20.0;
                dy = r.SB(n) / 20.0;
            } else if (r.UB(1)) {
                dy = r.SB(n) / 20.0;
            } else {
                dx = r.SB(n) / 20.0;
            }
            x += dx;
            y += dy;
            current().points.emplace_back(x, y);
        } else { // curved
            const int n = r.UB(4) + 2;
            const double cx = r.SB(n) / 20.0, cy = r.SB(n) / 20.0;
            const double ax = r.SB(n) / 20.0, ay = r.SB(n) / 20.0;
            x += cx + ax;
            y += cy + ay;
            current().points.emplace_back(x, y);
            current().curved = true;
        }
    }
    // A style change without a move continues the pen: drop runs that hold no edge.
    std::vector<Outline> kept;
    for (Outline &o : outlines)
        if (o.points.size() > 1)
            kept.push_back(std::move(o));
    return kept;
}

// Records the change in the frame, then applies it to the running display. Place resets the
// depth's object before applying fields, so nothing from an earlier character survives; Modify
// keeps every field the placement does not carry. A negative character keeps the existing one.
void ApplyPlacement(Frame &frame, std::map<int, DisplayObject> &display, const Placement &p)
{
    frame.changes.push_back(p);
    if (p.kind == Placement::Remove) {
        display.erase(p.depth);
        return;
    }
    DisplayObject &o = display[p.depth];
    if (p.kind == Placement::Place)
        o = DisplayObject{};
    if (p.character >= 0)
        o.character = p.character;
    if (p.hasMatrix)
        o.matrix = p.matrix;
    if (p.hasColor)
        o.color = p.color;
    if (p.clipDepth)
        o.clipDepth = p.clipDepth;
    if (!p.name.empty())
        o.name = p.name;
}

// A tag header packs the code into the upper 10 bits and the length into the lower 6; a length of
// 0x3F means a 32-bit length follows. Each body is taken whole and parsed with its own Reader, so
// a tag that reads less than its length cannot shift the stream. Code 0 ends the walk, and
// whatever followed the last ShowFrame is kept in timeline.unshown.
void ReadTags(Reader &r, Timeline &timeline, std::map<int, Character> *dictionary)
{
    Frame frame;
    std::map<int, DisplayObject> display;
    while (!r.AtEnd()) {
        const std::uint16_t head = r.U16();
        const int code = head >> 6;
        std::uint32_t length = head & 0x3F;
        if (length == 0x3F)
            length = r.U32();
        const Bytes body = r.Take(length);
        if (code == 0)
            break;
        Reader t(body.data(), body.size());
        switch (code) {
        case 1: // ShowFrame
            // Each frame gets a copy of the depth map as it stood when shown; later placements
            // change only the running map.
            frame.display = display;
            timeline.frames.push_back(std::move(frame));
            frame = Frame{};
            break;
        case 12: frame.actions.push_back(body); break;
        case 43: frame.label = t.String(); break;
        case 5: { // RemoveObject
            Placement p;
            p.kind = Placement::Remove;
            t.U16();
            p.depth = t.U16();
            ApplyPlacement(frame, display, p);
            break;
        }
        case 28: { // RemoveObject2
            Placement p;
            p.kind = Placement::Remove;
            p.depth = t.U16();
            ApplyPlacement(frame, display, p);
            break;
        }
        case 26: { // PlaceObject2
            const std::uint8_t flags = t.U8();
            Placement p;
            p.depth = t.U16();
            // Flag 1 marks a move and flag 2 a new character: a move without a character modifies
            // the existing object, and every other case places a fresh one.
            p.kind = (flags & 1) && !(flags & 2) ? Placement::Modify : Placement::Place;
            if (flags & 2)
                p.character = t.U16();
            if (flags & 4) {
                p.hasMatrix = true;
                p.matrix = ReadMatrix(t);
            }
            if (flags & 8) {
                p.hasColor = true;
                p.color = ReadColorTransform(t);
            }
            // A 16-bit field is skipped so that the name and clip depth after it are read at the
            // right place.
            if (flags & 16)
                t.U16();
            if (flags & 32)
                p.name = t.String();
            if (flags & 64)
                p.clipDepth = t.U16();
            ApplyPlacement(frame, display, p);
            break;
        }
        default:
            // Sprite timelines are read with no dictionary, so definitions inside a sprite are
            // skipped.
            if (!dictionary)
                break;
            if (code == 2 || code == 22 || code == 32 || code == 39 || code == 34 || code == 7 || code == 6
                || code == 21 || code == 35 || code == 20 || code == 36 || code == 10 || code == 48 || code == 11
                || code == 33 || code == 37 || code == 14) {
                Character c;
                c.tag = code;
                const int id = t.U16();
                // The stored body leaves out the 2-byte id.
                c.body = Bytes(body.begin() + 2, body.end());
                if (code == 2 || code == 22 || code == 32) {
                    c.bounds = ReadRect(t);
                    c.outlines = ReadShapeOutlines(t, code);
                }
                if (code == 39) {
                    // The frame count is skipped; the sprite's own tags start after the id and the
                    // frame count, 4 bytes into the body.
                    t.U16();
                    Reader sprite(body.data() + 4, body.size() - 4);
                    ReadTags(sprite, c.sprite, nullptr);
                }
                // After a flag byte comes a 16-bit offset counted from that field's own position;
                // 0 means the button has no actions. Only the first condition record is read: a
                // size of 0 marks the last record, whose actions then run to the end of the body,
                // otherwise they fill size - 4 bytes.
                if (code == 34) {
                    t.U8();
                    const std::size_t offsetPos = t.Pos();
                    const int offset = t.U16();
                    if (offset) {
                        const std::size_t at = offsetPos + offset;
                        Reader a(body.data() + at, body.size() - at);
                        const int size = a.U16();
                        c.buttonCondition = a.U16();
                        const std::size_t len = size ? size - 4 : body.size() - at - 4;
                        c.buttonActions = a.Take(len);
                    }
                }
                (*dictionary)[id] = std::move(c);
            }
            break;
        }
    }
    timeline.unshown = std::move(frame);
}

} // namespace

// Returns the index of the first frame carrying the label, or -1 if there is none; an empty label
// matches the first unlabelled frame.
int Timeline::FrameOfLabel(const std::string &label) const
{
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].label == label)
            return static_cast<int>(i);
    return -1;
}

// Each definition is counted once per matching entry in tags, so a tag listed twice counts twice.
int Movie::CountDefinitions(std::initializer_list<int> tags) const
{
    int count = 0;
    for (const auto &[id, c] : dictionary)
        for (int tag : tags)
            count += c.tag == tag;
    return count;
}

// Only the uncompressed signature is accepted. The little-endian length at bytes 4 to 7 must equal
// the file size. The frame rate is 8.8 fixed point: 25 fps is stored as 6400, and 6400 / 256 gives
// 25.0.
Movie ReadSwf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 8 || data[0] != 'F' || data[1] != 'W' || data[2] != 'S')
        throw std::runtime_error("not an uncompressed SWF: " + path);
    Movie movie;
    movie.version = data[3];
    const std::uint32_t length = data[4] | data[5] << 8 | data[6] << 16 | static_cast<std::uint32_t>(data[7]) << 24;
    if (length != data.size())
        throw std::runtime_error("SWF length field does not match the file size");
    Reader r(data.data() + 8, data.size() - 8);
    movie.stage = ReadRect(r);
    movie.frameRate = r.U16() / 256.0;
    movie.headerFrameCount = r.U16();
    // SetBackgroundColor, when first, is read here; the rest goes to the tag walker.
    std::map<int, Character> dictionary;
    // Starts after the header fields. A peek at a copy checks whether the first tag is code 9;
    // only then is it consumed here, as a short header and three colour bytes. Any other first tag
    // is left for ReadTags.
    Reader rest(data.data() + 8 + r.Pos(), data.size() - 8 - r.Pos());
    {
        Reader peek = rest;
        const std::uint16_t head = peek.U16();
        if ((head >> 6) == 9) {
            rest.U16();
            movie.bg[0] = rest.U8();
            movie.bg[1] = rest.U8();
            movie.bg[2] = rest.U8();
            movie.hasBackground = true;
        }
    }
    ReadTags(rest, movie.timeline, &movie.dictionary);
    return movie;
}

// Action codes below 0x80 carry no length and take one byte; the others have a 16-bit length.
// Strings are taken from GetURL's two operands, from every ConstantPool entry and from the string
// items of a Push. Other push items are stepped over by their type's size, and an unknown type
// ends the Push. The record's end is clamped to the buffer so a truncated record cannot overrun,
// and pos jumps to it afterwards.
std::vector<std::string> ActionStrings(const Bytes &actions)
{
    std::vector<std::string> strings;
    std::size_t pos = 0;
    while (pos < actions.size()) {
        const std::uint8_t code = actions[pos++];
        if (code < 0x80)
            continue;
        if (pos + 2 > actions.size())
            break;
        const std::size_t len = actions[pos] | actions[pos + 1] << 8;
        pos += 2;
        const std::size_t end = std::min(actions.size(), pos + len);
        // Stops at a zero byte or at the record's end, and the increment steps past the
        // terminator.
        auto readString = [&](std::size_t &p) {
            std::string s;
            while (p < end && actions[p] != 0)
                s += static_cast<char>(actions[p++]);
            ++p;
            return s;
        };
        std::size_t p = pos;
        if (code == 0x83) { // GetURL
            strings.push_back(readString(p));
            strings.push_back(readString(p));
        } else if (code == 0x88 && p + 2 <= end) { // ConstantPool
            const int count = actions[p] | actions[p + 1] << 8;
            p += 2;
            for (int i = 0; i < count && p < end; ++i)
                strings.push_back(readString(p));
        } else if (code == 0x96) { // Push
            while (p < end) {
                const std::uint8_t type = actions[p++];
                static const int sizes[] = {-1, 4, 0, 0, 1, 1, 8, 4, 1, 2};
                if (type == 0)
                    strings.push_back(readString(p));
                else if (type < 10)
                    p += sizes[type];
                else
                    break;
            }
        }
        pos = end;
    }
    return strings;
}

} // namespace swftest
