/*
 * Builds SWF files in memory for the player tests. BitWriter packs fields most significant bit
 * first and byte-aligns before each whole-byte write, and the other helpers all write through it.
 * WriteRect, WriteMatrix and WriteCxformAlpha emit variable-width records whose widths come from
 * BitsFor. Tag wraps a body in a short or long tag header, and Movie collects such tags, which
 * ToBytes wraps in an uncompressed file header. ShapeRecords writes the shape record stream used
 * in shape and glyph bodies, and Actions assembles action bytecode for DoAction tags, buttons and
 * clip events.
 */
#pragma once
// A small SWF writer for the player's tests: bit-exact records and tags, built in memory.
// Apart from the SWF kit and swfformat on purpose, so that the player is not tested with files
// that share the mistakes of the code that reads them.

#include "platform/swfplayer/Geometry.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quillo::swfplayer::testing {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    // Writes the low n bits of v, highest first; an n of 0 writes nothing, which WriteMatrix
    // relies on when there is no translation.
    void Ub(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            m_cur = uint8_t(m_cur << 1 | ((v >> i) & 1));
            if (++m_bits == 8) {
                out.push_back(m_cur);
                m_cur = 0;
                m_bits = 0;
            }
        }
    }
    // Two's complement cut to n bits, so -1 in 5 bits becomes 11111; an n of 32 is handled apart
    // because 1u << 32 is undefined.
    void Sb(int32_t v, int n) { Ub(uint32_t(v) & (n == 32 ? ~0u : ((1u << n) - 1)), n); }
    // Pads the current byte with zero bits, and does nothing when the writer is already aligned.
    void Flush()
    {
        if (m_bits) {
            Ub(0, 8 - m_bits);
        }
    }
    void U8(uint8_t v)
    {
        Flush();
        out.push_back(v);
    }
    // Little-endian: 0x1234 writes 34 and then 12.
    void U16(uint16_t v)
    {
        U8(v & 255);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Str(const std::string &s)
    {
        Flush();
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void Append(const Bytes &b)
    {
        Flush();
        out.insert(out.end(), b.begin(), b.end());
    }
    Bytes out;

private:
    // m_cur holds the pending bits and m_bits their count (0..7); a byte goes to out once eight
    // are in.
    uint8_t m_cur = 0;
    int m_bits = 0;
};

// Smallest signed width that holds v, up to 32: 0 and -1 need 1, while 255 and -256 need 9 (range
// -256..255).
inline int BitsFor(int32_t v)
{
    int n = 1;
    while (n < 32 && !(v >= -(1 << (n - 1)) && v < (1 << (n - 1))))
        ++n;
    return n;
}
// The widest of the values, so a single width serves a whole record.
inline int BitsFor(std::initializer_list<int32_t> vs)
{
    int n = 1;
    for (int32_t v : vs)
        n = std::max(n, BitsFor(v));
    return n;
}

// The order is x min, x max, y min, y max, behind a 5-bit width; the record ends byte-aligned.
inline void WriteRect(BitWriter &w, int32_t x0, int32_t x1, int32_t y0, int32_t y1)
{
    int n = BitsFor({x0, x1, y0, y1});
    w.Ub(n, 5);
    w.Sb(x0, n);
    w.Sb(x1, n);
    w.Sb(y0, n);
    w.Sb(y1, n);
    w.Flush();
}

// Matrix values are 16.16 fixed point, so 1.0 becomes 65536 and a scale of 2 becomes 131072; the
// translation is rounded to whole twips.
inline void WriteMatrix(BitWriter &w, const Matrix &m)
{
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    // The scale pair, then the rotate-skew pair: a flag, and the two 16.16 values when it is set.
    auto pair = [&](bool present, double first, double second) {
        w.Ub(present, 1);
        if (!present)
            return;
        int n = BitsFor({fx(first), fx(second)});
        w.Ub(n, 5);
        w.Sb(fx(first), n);
        w.Sb(fx(second), n);
    };
    // If either scale differs from 1 both are written; the identity writes only the flag bit.
    pair(m.a != 1 || m.d != 1, m.a, m.d);
    pair(m.b != 0 || m.c != 0, m.b, m.c);
    int32_t tx = int32_t(std::lround(m.tx)), ty = int32_t(std::lround(m.ty));
    // A zero translation uses width 0, so only the 5-bit field is written.
    int n = (tx || ty) ? BitsFor({tx, ty}) : 0;
    w.Ub(n, 5);
    w.Sb(tx, n);
    w.Sb(ty, n);
    w.Flush();
}

// Always writes both the multiply and the add terms behind a 4-bit width, so every value must fit
// in 15 bits. Multipliers are 8.8 (1.0 is 256, 0.5 is 128) and adds are whole numbers; for the
// tests' half-alpha transform the width is 10, set by 256.
inline void WriteCxformAlpha(BitWriter &w, const ColorTransform &c)
{
    auto m = [](double v) { return int32_t(std::lround(v * 256)); };
    auto a = [](double v) { return int32_t(std::lround(v)); };
    int n = BitsFor({m(c.rMult), m(c.gMult), m(c.bMult), m(c.aMult), a(c.rAdd), a(c.gAdd), a(c.bAdd), a(c.aAdd)});
    w.Ub(1, 1);
    w.Ub(1, 1);
    w.Ub(n, 4);
    for (double v : {c.rMult, c.gMult, c.bMult, c.aMult})
        w.Sb(m(v), n);
    for (double v : {c.rAdd, c.gAdd, c.bAdd, c.aAdd})
        w.Sb(a(v), n);
    w.Flush();
}

// Short form when the body is under 63 bytes: code << 6 | length in one 16-bit word, so an empty
// ShowFrame (code 1) becomes 0x0040. Otherwise a length field of 0x3F marks the long form, and a
// 32-bit length follows.
inline Bytes Tag(uint16_t code, const Bytes &body, bool forceLong = false)
{
    BitWriter w;
    if (body.size() < 0x3F && !forceLong)
        w.U16(uint16_t(code << 6 | body.size()));
    else {
        w.U16(uint16_t(code << 6 | 0x3F));
        w.U32(uint32_t(body.size()));
    }
    w.Append(body);
    return w.out;
}

// Shape records: a pen that writes edges with the current styles.
class ShapeRecords {
public:
    // Writes the 4-bit fill and line index widths that each later Style record uses.
    ShapeRecords(int fillBits, int lineBits) : m_fillBits(fillBits), m_lineBits(lineBits)
    {
        w.Ub(fillBits, 4);
        w.Ub(lineBits, 4);
    }
    void Style(int fill0, int fill1, int line)
    {
        w.Ub(0, 1);
        // Flags for a style change that sets fill0, fill1 and line without moving; the three
        // indices follow in that order.
        w.Ub(0b01110, 5);
        w.Ub(fill0, m_fillBits);
        w.Ub(fill1, m_fillBits);
        w.Ub(line, m_lineBits);
    }
    void MoveTo(int32_t x, int32_t y)
    {
        w.Ub(0, 1);
        // Move-only flags. The coordinates are absolute and become the pen position for the next
        // edges.
        w.Ub(0b00001, 5);
        int n = BitsFor({x, y});
        w.Ub(n, 5);
        w.Sb(x, n);
        w.Sb(y, n);
        m_px = x;
        m_py = y;
    }
    void LineTo(int32_t x, int32_t y)
    {
        int32_t dx = x - m_px, dy = y - m_py;
        // Edges store the width minus 2 in 4 bits, so widths run from 2 to 17; the deltas are
        // relative to the pen.
        int n = std::max(2, BitsFor({dx, dy}));
        w.Ub(1, 1);
        w.Ub(1, 1);
        w.Ub(n - 2, 4);
        w.Ub(1, 1);
        w.Sb(dx, n);
        w.Sb(dy, n);
        m_px = x;
        m_py = y;
    }
    void CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y)
    {
        // The control point is relative to the pen, and the anchor is relative to the control
        // point.
        int32_t a = cx - m_px, b = cy - m_py, c = x - cx, d = y - cy;
        int n = std::max(2, BitsFor({a, b, c, d}));
        w.Ub(1, 1);
        w.Ub(0, 1);
        w.Ub(n - 2, 4);
        w.Sb(a, n);
        w.Sb(b, n);
        w.Sb(c, n);
        w.Sb(d, n);
        m_px = x;
        m_py = y;
    }
    void Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        MoveTo(x0, y0);
        LineTo(x1, y0);
        LineTo(x1, y1);
        LineTo(x0, y1);
        // Ends on the start point, so the contour closes.
        LineTo(x0, y0);
    }
    Bytes Finish()
    {
        // Six zero bits form a non-edge record with no flags, which ends the shape.
        w.Ub(0, 6);
        w.Flush();
        return w.out;
    }
    BitWriter w;

private:
    int m_fillBits, m_lineBits;
    // The pen, in the same units as the coordinates, starts at 0, 0.
    int32_t m_px = 0, m_py = 0;
};

// Tags in file order; ToBytes adds the header, the frame count and the End tag.
struct Movie {
    int version = 5;
    int width = 100, height = 100; // pixels
    std::vector<Bytes> tags;

    void Add(uint16_t code, const Bytes &body) { tags.push_back(Tag(code, body)); }
    // The background tag carries RGB only, so the alpha is dropped.
    void Background(Rgba c) { Add(9, {c.r, c.g, c.b}); }
    void ShowFrame() { Add(1, {}); }

    // DefineShape3 with one solid fill; a rectangle in twips.
    void SolidRect(uint16_t id, Rgba c, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        BitWriter w;
        w.U16(id);
        WriteRect(w, x0, x1, y0, y1);
        // One fill style of type 0 (solid) with an RGBA colour, then zero line styles; the records
        // draw with fill1 set to style 1.
        w.U8(1);
        w.U8(0x00);
        w.U8(c.r);
        w.U8(c.g);
        w.U8(c.b);
        w.U8(c.a);
        w.U8(0);
        ShapeRecords s(1, 0);
        s.Style(0, 1, 0);
        s.Rectangle(x0, y0, x1, y1);
        w.Append(s.Finish());
        Add(32, w.out);
    }

    // A characterId of -1 writes no character, which together with move changes what is already at
    // that depth, as Move does. The matrix flag is always set, so a placement without a matrix
    // gets the identity.
    void Place(uint16_t depth, int characterId, const Matrix &m = {}, const std::string &name = "", int clipDepth = 0,
               const ColorTransform *cx = nullptr, bool move = false)
    {
        BitWriter w;
        uint8_t flags = (move ? 1 : 0) | (characterId >= 0 ? 2 : 0) | 4 | (cx ? 8 : 0) | (name.empty() ? 0 : 0x20) |
                        (clipDepth ? 0x40 : 0);
        w.U8(flags);
        w.U16(depth);
        if (characterId >= 0)
            w.U16(uint16_t(characterId));
        WriteMatrix(w, m);
        if (cx)
            WriteCxformAlpha(w, *cx);
        if (!name.empty())
            w.Str(name);
        if (clipDepth)
            w.U16(uint16_t(clipDepth));
        Add(26, w.out);
    }
    void Move(uint16_t depth, const Matrix &m) { Place(depth, -1, m, "", 0, nullptr, true); }
    void Remove(uint16_t depth)
    {
        BitWriter w;
        w.U16(depth);
        Add(28, w.out);
    }
    void Label(const std::string &l)
    {
        BitWriter w;
        w.Str(l);
        Add(43, w.out);
    }
    void DoAction(const Bytes &actions) { Add(12, actions); }

    // A sprite from tags written into `inner` (its ShowFrames included).
    void Sprite(uint16_t id, uint16_t frames, const std::vector<Bytes> &inner)
    {
        BitWriter w;
        w.U16(id);
        w.U16(frames);
        for (const Bytes &t : inner)
            w.Append(t);
        w.Append(Tag(0, {}));
        Add(39, w.out);
    }

    struct ButtonRecord {
        uint8_t states;
        uint16_t characterId, depth;
        Matrix matrix;
    };
    struct ButtonCondition {
        uint16_t conditions;
        Bytes actions;
    };
    // Each record gets an identity colour transform.
    void Button2(uint16_t id, const std::vector<ButtonRecord> &records, const std::vector<ButtonCondition> &actions)
    {
        BitWriter w;
        w.U16(id);
        w.U8(0);
        BitWriter recs;
        for (const ButtonRecord &r : records) {
            recs.U8(r.states);
            recs.U16(r.characterId);
            recs.U16(r.depth);
            WriteMatrix(recs, r.matrix);
            WriteCxformAlpha(recs, ColorTransform{});
        }
        recs.U8(0);
        // Offset to the first condition, counted from the start of this field: its own 2 bytes
        // plus the records, or 0 when there are no conditions.
        w.U16(actions.empty() ? 0 : uint16_t(2 + recs.out.size()));
        w.Append(recs.out);
        for (size_t i = 0; i < actions.size(); ++i) {
            bool last = i + 1 == actions.size();
            // Offset to the next condition: 2 for this field, 2 for the conditions, plus the
            // action bytes, with 0 for the last; the actions are expected to be already ended, as
            // Actions::End returns them.
            w.U16(last ? 0 : uint16_t(4 + actions[i].actions.size()));
            w.U16(actions[i].conditions);
            w.Append(actions[i].actions);
        }
        Add(34, w.out);
    }

    Bytes ToBytes() const
    {
        BitWriter body;
        // Stage bounds in twips, so 100 px becomes 2000.
        WriteRect(body, 0, width * 20, 0, height * 20);
        // Frame rate in 8.8 fixed point: 25 << 8 is 25 frames per second.
        body.U16(25 << 8);
        uint16_t frames = 0;
        // Counts only top-level tags with code 1 (ShowFrame), taking the code from the top 10 bits
        // of the little-endian header; a sprite's frames sit inside its body and are not counted.
        for (const Bytes &t : tags)
            if (t.size() >= 2 && ((t[0] | t[1] << 8) >> 6) == 1)
                ++frames;
        body.U16(frames);
        for (const Bytes &t : tags)
            body.Append(t);
        body.Append(Tag(0, {}));
        BitWriter file;
        file.U8('F');
        file.U8('W');
        file.U8('S');
        file.U8(uint8_t(version));
        // The length covers the 8-byte header plus the uncompressed body.
        file.U32(uint32_t(8 + body.out.size()));
        file.Append(body.out);
        return file.out;
    }
};

// Action assembly for script tests.
class Actions {
public:
    Actions &Op(uint8_t code)
    {
        out.push_back(code);
        return *this;
    }
    // Codes with a payload get a 16-bit little-endian length, so a push of the string "a" is 96 03
    // 00 00 61 00.
    Actions &Op(uint8_t code, const Bytes &payload)
    {
        out.push_back(code);
        out.push_back(uint8_t(payload.size() & 255));
        out.push_back(uint8_t(payload.size() >> 8));
        out.insert(out.end(), payload.begin(), payload.end());
        return *this;
    }
    Actions &Push(const std::string &s)
    {
        Bytes p{0};
        p.insert(p.end(), s.begin(), s.end());
        p.push_back(0);
        return Op(0x96, p);
    }
    // A type 6 double: the high 32-bit word is written first, then the low word, each
    // little-endian.
    Actions &Push(double d)
    {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Bytes p{6};
        uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
        for (uint32_t v : {hi, lo})
            for (int i = 0; i < 4; ++i)
                p.push_back(uint8_t(v >> (8 * i)));
        return Op(0x96, p);
    }
    Actions &PushUndefined() { return Op(0x96, {3}); }
    Actions &GetVar(const std::string &n) { return Push(n).Op(0x1C); }
    Actions &SetVar(const std::string &n, double v) { return Push(n).Push(v).Op(0x1D); }
    Actions &SetVar(const std::string &n, const std::string &v) { return Push(n).Push(v).Op(0x1D); }
    // Arguments are pushed last first, then their count, the object and the method name; the
    // result is popped afterwards, so the call runs only for its effects.
    Actions &CallMethod(const std::string &obj, const std::string &method, std::vector<std::string> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            Push(*it);
        Push(double(args.size())).GetVar(obj).Push(method).Op(0x52).Op(0x17);
        return *this;
    }
    // The same stack layout as CallMethod, with the function name in place of the object and
    // method.
    Actions &CallFunction(const std::string &fn, std::vector<std::string> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            Push(*it);
        Push(double(args.size())).Push(fn).Op(0x3D).Op(0x17);
        return *this;
    }
    // with (<value on the stack>) { body }
    Actions &With(const Actions &body)
    {
        // The payload is the 16-bit size of the body, and the body follows inline.
        Op(0x94, {uint8_t(body.out.size() & 255), uint8_t(body.out.size() >> 8)});
        out.insert(out.end(), body.out.begin(), body.out.end());
        return *this;
    }
    Actions &IfTrue(const Actions &body)
    { // if (<top>) body
        // The condition is inverted so that the branch, whose offset equals the body's size, jumps
        // past the body when the top is false; the body must stay under 32768 bytes to fit in
        // int16.
        Op(0x12);
        int16_t off = int16_t(body.out.size());
        Op(0x9D, {uint8_t(off & 255), uint8_t(uint16_t(off) >> 8)});
        out.insert(out.end(), body.out.begin(), body.out.end());
        return *this;
    }
    // Returns a copy with the closing 0 action appended, while out stays open so more ops can be
    // added.
    Bytes End() const
    {
        Bytes b = out;
        b.push_back(0);
        return b;
    }
    Bytes out;
};

} // namespace quillo::swfplayer::testing
