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
    void ub(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            cur_ = uint8_t(cur_ << 1 | ((v >> i) & 1));
            if (++bits_ == 8) { out.push_back(cur_); cur_ = 0; bits_ = 0; }
        }
    }
    void sb(int32_t v, int n) { ub(uint32_t(v) & (n == 32 ? ~0u : ((1u << n) - 1)), n); }
    void flush() { if (bits_) { ub(0, 8 - bits_); } }
    void u8(uint8_t v) { flush(); out.push_back(v); }
    void u16(uint16_t v) { u8(v & 255); u8(v >> 8); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    void str(const std::string &s) { flush(); out.insert(out.end(), s.begin(), s.end()); out.push_back(0); }
    void bytes(const Bytes &b) { flush(); out.insert(out.end(), b.begin(), b.end()); }
    Bytes out;

private:
    uint8_t cur_ = 0;
    int bits_ = 0;
};

inline int bitsFor(int32_t v) {
    int n = 1;
    while (n < 32 && !(v >= -(1 << (n - 1)) && v < (1 << (n - 1)))) ++n;
    return n;
}
inline int bitsFor(std::initializer_list<int32_t> vs) {
    int n = 1;
    for (int32_t v : vs) n = std::max(n, bitsFor(v));
    return n;
}

inline void rect(BitWriter &w, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int n = bitsFor({x0, x1, y0, y1});
    w.ub(n, 5); w.sb(x0, n); w.sb(x1, n); w.sb(y0, n); w.sb(y1, n);
    w.flush();
}

inline void matrix(BitWriter &w, const Matrix &m) {
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    bool scale = m.a != 1 || m.d != 1, rotate = m.b != 0 || m.c != 0;
    w.ub(scale, 1);
    if (scale) { int n = bitsFor({fx(m.a), fx(m.d)}); w.ub(n, 5); w.sb(fx(m.a), n); w.sb(fx(m.d), n); }
    w.ub(rotate, 1);
    if (rotate) { int n = bitsFor({fx(m.b), fx(m.c)}); w.ub(n, 5); w.sb(fx(m.b), n); w.sb(fx(m.c), n); }
    int32_t tx = int32_t(std::lround(m.tx)), ty = int32_t(std::lround(m.ty));
    int n = (tx || ty) ? bitsFor({tx, ty}) : 0;
    w.ub(n, 5); w.sb(tx, n); w.sb(ty, n);
    w.flush();
}

inline void cxformAlpha(BitWriter &w, const ColorTransform &c) {
    auto m = [](double v) { return int32_t(std::lround(v * 256)); };
    auto a = [](double v) { return int32_t(std::lround(v)); };
    int n = bitsFor({m(c.rMult), m(c.gMult), m(c.bMult), m(c.aMult), a(c.rAdd), a(c.gAdd), a(c.bAdd), a(c.aAdd)});
    w.ub(1, 1); w.ub(1, 1); w.ub(n, 4);
    for (double v : {c.rMult, c.gMult, c.bMult, c.aMult}) w.sb(m(v), n);
    for (double v : {c.rAdd, c.gAdd, c.bAdd, c.aAdd}) w.sb(a(v), n);
    w.flush();
}

inline Bytes tag(uint16_t code, const Bytes &body, bool forceLong = false) {
    BitWriter w;
    if (body.size() < 0x3F && !forceLong) w.u16(uint16_t(code << 6 | body.size()));
    else { w.u16(uint16_t(code << 6 | 0x3F)); w.u32(uint32_t(body.size())); }
    w.bytes(body);
    return w.out;
}

// Shape records: a pen that writes edges with the current styles.
class ShapeRecords {
public:
    ShapeRecords(int fillBits, int lineBits) : fillBits_(fillBits), lineBits_(lineBits) {
        w.ub(fillBits, 4); w.ub(lineBits, 4);
    }
    void style(int fill0, int fill1, int line) {
        w.ub(0, 1); w.ub(0b01110, 5);
        w.ub(fill0, fillBits_); w.ub(fill1, fillBits_); w.ub(line, lineBits_);
    }
    void moveTo(int32_t x, int32_t y) {
        w.ub(0, 1); w.ub(0b00001, 5);
        int n = bitsFor({x, y}); w.ub(n, 5); w.sb(x, n); w.sb(y, n);
        px_ = x; py_ = y;
    }
    void lineTo(int32_t x, int32_t y) {
        int32_t dx = x - px_, dy = y - py_;
        int n = std::max(2, bitsFor({dx, dy}));
        w.ub(1, 1); w.ub(1, 1); w.ub(n - 2, 4); w.ub(1, 1); w.sb(dx, n); w.sb(dy, n);
        px_ = x; py_ = y;
    }
    void curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
        int32_t a = cx - px_, b = cy - py_, c = x - cx, d = y - cy;
        int n = std::max(2, bitsFor({a, b, c, d}));
        w.ub(1, 1); w.ub(0, 1); w.ub(n - 2, 4); w.sb(a, n); w.sb(b, n); w.sb(c, n); w.sb(d, n);
        px_ = x; py_ = y;
    }
    void rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        moveTo(x0, y0); lineTo(x1, y0); lineTo(x1, y1); lineTo(x0, y1); lineTo(x0, y0);
    }
    Bytes finish() { w.ub(0, 6); w.flush(); return w.out; }
    BitWriter w;

private:
    int fillBits_, lineBits_;
    int32_t px_ = 0, py_ = 0;
};

struct Movie {
    int version = 5;
    int width = 100, height = 100;  // pixels
    std::vector<Bytes> tags;

    void add(uint16_t code, const Bytes &body) { tags.push_back(tag(code, body)); }
    void background(Rgba c) { add(9, {c.r, c.g, c.b}); }
    void showFrame() { add(1, {}); }

    // DefineShape3 with one solid fill; a rectangle in twips.
    void solidRect(uint16_t id, Rgba c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        BitWriter w;
        w.u16(id);
        rect(w, x0, x1, y0, y1);
        w.u8(1); w.u8(0x00); w.u8(c.r); w.u8(c.g); w.u8(c.b); w.u8(c.a);
        w.u8(0);
        ShapeRecords s(1, 0);
        s.style(0, 1, 0);
        s.rectangle(x0, y0, x1, y1);
        w.bytes(s.finish());
        add(32, w.out);
    }

    void place(uint16_t depth, int characterId, const Matrix &m = {}, const std::string &name = "",
               int clipDepth = 0, const ColorTransform *cx = nullptr, bool move = false) {
        BitWriter w;
        uint8_t flags = (move ? 1 : 0) | (characterId >= 0 ? 2 : 0) | 4 | (cx ? 8 : 0) | (name.empty() ? 0 : 0x20) |
                        (clipDepth ? 0x40 : 0);
        w.u8(flags); w.u16(depth);
        if (characterId >= 0) w.u16(uint16_t(characterId));
        matrix(w, m);
        if (cx) cxformAlpha(w, *cx);
        if (!name.empty()) w.str(name);
        if (clipDepth) w.u16(uint16_t(clipDepth));
        add(26, w.out);
    }
    void move(uint16_t depth, const Matrix &m) { place(depth, -1, m, "", 0, nullptr, true); }
    void remove(uint16_t depth) { BitWriter w; w.u16(depth); add(28, w.out); }
    void label(const std::string &l) { BitWriter w; w.str(l); add(43, w.out); }
    void doAction(const Bytes &actions) { add(12, actions); }

    // A sprite from tags written into `inner` (its ShowFrames included).
    void sprite(uint16_t id, uint16_t frames, const std::vector<Bytes> &inner) {
        BitWriter w;
        w.u16(id); w.u16(frames);
        for (const Bytes &t : inner) w.bytes(t);
        w.bytes(tag(0, {}));
        add(39, w.out);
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
    void button2(uint16_t id, const std::vector<ButtonRecord> &records, const std::vector<ButtonCondition> &actions) {
        BitWriter w;
        w.u16(id);
        w.u8(0);
        BitWriter recs;
        for (const ButtonRecord &r : records) {
            recs.u8(r.states); recs.u16(r.characterId); recs.u16(r.depth);
            matrix(recs, r.matrix);
            cxformAlpha(recs, ColorTransform{});
        }
        recs.u8(0);
        w.u16(actions.empty() ? 0 : uint16_t(2 + recs.out.size()));
        w.bytes(recs.out);
        for (size_t i = 0; i < actions.size(); ++i) {
            bool last = i + 1 == actions.size();
            w.u16(last ? 0 : uint16_t(4 + actions[i].actions.size()));
            w.u16(actions[i].conditions);
            w.bytes(actions[i].actions);
        }
        add(34, w.out);
    }

    Bytes bytes() const {
        BitWriter body;
        rect(body, 0, width * 20, 0, height * 20);
        body.u16(25 << 8);
        uint16_t frames = 0;
        for (const Bytes &t : tags) if (t.size() >= 2 && ((t[0] | t[1] << 8) >> 6) == 1) ++frames;
        body.u16(frames);
        for (const Bytes &t : tags) body.bytes(t);
        body.bytes(tag(0, {}));
        BitWriter file;
        file.u8('F'); file.u8('W'); file.u8('S'); file.u8(uint8_t(version));
        file.u32(uint32_t(8 + body.out.size()));
        file.bytes(body.out);
        return file.out;
    }
};

// Action assembly for script tests.
class Actions {
public:
    Actions &op(uint8_t code) { out.push_back(code); return *this; }
    Actions &op(uint8_t code, const Bytes &payload) {
        out.push_back(code);
        out.push_back(uint8_t(payload.size() & 255)); out.push_back(uint8_t(payload.size() >> 8));
        out.insert(out.end(), payload.begin(), payload.end());
        return *this;
    }
    Actions &push(const std::string &s) {
        Bytes p{0}; p.insert(p.end(), s.begin(), s.end()); p.push_back(0);
        return op(0x96, p);
    }
    Actions &push(double d) {
        uint64_t bits; std::memcpy(&bits, &d, 8);
        Bytes p{6};
        uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
        for (uint32_t v : {hi, lo}) for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
        return op(0x96, p);
    }
    Actions &pushUndefined() { return op(0x96, {3}); }
    Actions &getVar(const std::string &n) { return push(n).op(0x1C); }
    Actions &setVar(const std::string &n, double v) { return push(n).push(v).op(0x1D); }
    Actions &setVar(const std::string &n, const std::string &v) { return push(n).push(v).op(0x1D); }
    Actions &callMethod(const std::string &obj, const std::string &method, std::vector<std::string> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
        push(double(args.size())).getVar(obj).push(method).op(0x52).op(0x17);
        return *this;
    }
    Actions &callFunction(const std::string &fn, std::vector<std::string> args) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
        push(double(args.size())).push(fn).op(0x3D).op(0x17);
        return *this;
    }
    // with (<value on the stack>) { body }
    Actions &with(const Actions &body) {
        op(0x94, {uint8_t(body.out.size() & 255), uint8_t(body.out.size() >> 8)});
        out.insert(out.end(), body.out.begin(), body.out.end());
        return *this;
    }
    Actions &ifTrue(const Actions &body) {  // if (<top>) body
        op(0x12);
        int16_t off = int16_t(body.out.size());
        op(0x9D, {uint8_t(off & 255), uint8_t(uint16_t(off) >> 8)});
        out.insert(out.end(), body.out.begin(), body.out.end());
        return *this;
    }
    Bytes end() const { Bytes b = out; b.push_back(0); return b; }
    Bytes out;
};

} // namespace quillo::swfplayer::testing
