#include "platform/swfplayer/SwfReader.h"

#include "platform/swfplayer/BitmapDecoder.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillo::swfplayer {
namespace {

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Byte and bit reading over one bounded range; reading past its end throws ParseError.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    size_t pos() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }

    void need(size_t n) const {
        if (n > size_ - pos_) throw ParseError("data ends inside a record");
    }
    uint8_t u8() { align(); need(1); return data_[pos_++]; }
    uint16_t u16() { align(); need(2); uint16_t v = data_[pos_] | (data_[pos_ + 1] << 8); pos_ += 2; return v; }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        align(); need(4);
        uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                     uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    Bytes bytes(size_t n) { align(); need(n); Bytes b(data_ + pos_, data_ + pos_ + n); pos_ += n; return b; }
    Bytes rest() { align(); Bytes b(data_ + pos_, data_ + size_); pos_ = size_; return b; }
    void skip(size_t n) { align(); need(n); pos_ += n; }
    std::string string() {
        align();
        size_t end = pos_;
        while (end < size_ && data_[end] != 0) ++end;
        std::string s(reinterpret_cast<const char *>(data_ + pos_), end - pos_);
        pos_ = end < size_ ? end + 1 : end;
        return s;
    }
    Cursor sub(size_t n) { align(); need(n); Cursor c(data_ + pos_, n); pos_ += n; return c; }

    uint32_t ub(int n) {
        if (n < 0 || n > 32) throw ParseError("bad bit count");
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (bitPos_ == 0) { need(1); bitByte_ = data_[pos_++]; bitPos_ = 8; }
            --bitPos_;
            v = (v << 1) | ((bitByte_ >> bitPos_) & 1);
        }
        return v;
    }
    int32_t sb(int n) {
        if (n == 0) return 0;
        uint32_t v = ub(n);
        if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
        return static_cast<int32_t>(v);
    }
    double fb(int n) { return sb(n) / 65536.0; }
    void align() { bitPos_ = 0; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t bitByte_ = 0;
    int bitPos_ = 0;
};

Bounds readRect(Cursor &c) {
    c.align();
    int n = int(c.ub(5));
    Bounds b;
    b.xMin = c.sb(n); b.xMax = c.sb(n); b.yMin = c.sb(n); b.yMax = c.sb(n);
    c.align();
    return b;
}

Matrix readMatrix(Cursor &c) {
    c.align();
    Matrix m;
    if (c.ub(1)) { int n = int(c.ub(5)); m.a = c.fb(n); m.d = c.fb(n); }
    if (c.ub(1)) { int n = int(c.ub(5)); m.b = c.fb(n); m.c = c.fb(n); }
    int n = int(c.ub(5));
    m.tx = c.sb(n); m.ty = c.sb(n);
    c.align();
    return m;
}

ColorTransform readCxform(Cursor &c, bool withAlpha) {
    c.align();
    ColorTransform t;
    bool hasAdd = c.ub(1), hasMult = c.ub(1);
    int n = int(c.ub(4));
    if (hasMult) {
        t.rMult = c.sb(n) / 256.0; t.gMult = c.sb(n) / 256.0; t.bMult = c.sb(n) / 256.0;
        if (withAlpha) t.aMult = c.sb(n) / 256.0;
    }
    if (hasAdd) {
        t.rAdd = c.sb(n); t.gAdd = c.sb(n); t.bAdd = c.sb(n);
        if (withAlpha) t.aAdd = c.sb(n);
    }
    c.align();
    return t;
}

Rgba readRgb(Cursor &c) { Rgba r; r.r = c.u8(); r.g = c.u8(); r.b = c.u8(); return r; }
Rgba readRgba(Cursor &c) { Rgba r = readRgb(c); r.a = c.u8(); return r; }

// shapeVersion: 1, 2, 3 (RGBA colours), 4 (line styles 2); 0 for glyph shapes.
FillStyle readFillStyle(Cursor &c, int shapeVersion) {
    FillStyle f;
    uint8_t type = c.u8();
    if (type == 0x00) {
        f.kind = FillStyle::Kind::Solid;
        f.color = shapeVersion >= 3 ? readRgba(c) : readRgb(c);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
        f.kind = type == 0x10 ? FillStyle::Kind::LinearGradient
               : type == 0x12 ? FillStyle::Kind::RadialGradient : FillStyle::Kind::FocalGradient;
        f.matrix = readMatrix(c);
        uint8_t head = c.u8();
        f.spread = (head >> 6) & 3;
        f.linearRgb = ((head >> 4) & 3) == 1;
        int count = head & 15;
        for (int i = 0; i < count; ++i) {
            GradientStop s;
            s.ratio = c.u8();
            s.color = shapeVersion >= 3 ? readRgba(c) : readRgb(c);
            f.stops.push_back(s);
        }
        if (type == 0x13) f.focal = std::clamp(c.s16() / 256.0, -1.0, 1.0);
    } else if (type >= 0x40 && type <= 0x43) {
        f.kind = FillStyle::Kind::Bitmap;
        f.bitmapId = c.u16();
        f.matrix = readMatrix(c);
        f.repeat = type == 0x40 || type == 0x42;
        f.smooth = type == 0x40 || type == 0x41;
    } else {
        throw ParseError("unknown fill style type");
    }
    return f;
}

std::vector<FillStyle> readFillStyles(Cursor &c, int shapeVersion) {
    size_t count = c.u8();
    if (count == 0xFF && shapeVersion >= 2) count = c.u16();
    std::vector<FillStyle> fills;
    for (size_t i = 0; i < count; ++i) fills.push_back(readFillStyle(c, shapeVersion));
    return fills;
}

std::vector<LineStyle> readLineStyles(Cursor &c, int shapeVersion) {
    size_t count = c.u8();
    if (count == 0xFF && shapeVersion >= 2) count = c.u16();
    std::vector<LineStyle> lines;
    for (size_t i = 0; i < count; ++i) {
        LineStyle l;
        l.width = c.u16();
        if (shapeVersion >= 4) {
            uint16_t flags = c.u16();
            if (((flags >> 4) & 3) == 2) c.u16();  // miter limit
            if (flags & 0x0800) {
                FillStyle f = readFillStyle(c, shapeVersion);
                l.color = f.kind == FillStyle::Kind::Solid ? f.color
                        : f.stops.empty() ? Rgba{} : f.stops.front().color;
            } else {
                l.color = readRgba(c);
            }
        } else {
            l.color = shapeVersion >= 3 ? readRgba(c) : readRgb(c);
        }
        lines.push_back(l);
    }
    return lines;
}

// Shape records up to the end record. For glyphs (shapeVersion 0) the one implied fill is solid.
Shape readShapeRecords(Cursor &c, int shapeVersion, Bounds bounds, std::vector<FillStyle> fills,
                       std::vector<LineStyle> lines) {
    c.align();
    int fillBits = int(c.ub(4)), lineBits = int(c.ub(4));
    std::vector<RawShapeLayer> raws(1);
    raws.back().fills = std::move(fills);
    raws.back().lines = std::move(lines);
    Point pen;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    for (;;) {
        bool isEdge = c.ub(1);
        if (!isEdge) {
            uint32_t flags = c.ub(5);
            if (flags == 0) break;
            if (flags & 1) {
                int n = int(c.ub(5));
                pen.x = c.sb(n);
                pen.y = c.sb(n);
            }
            if (flags & 2) fill0 = c.ub(fillBits);
            if (flags & 4) fill1 = c.ub(fillBits);
            if (flags & 8) line = c.ub(lineBits);
            if (flags & 16) {
                if (shapeVersion < 2) throw ParseError("new styles in a shape that cannot have them");
                RawShapeLayer layer;
                layer.fills = readFillStyles(c, shapeVersion);
                layer.lines = readLineStyles(c, shapeVersion);
                raws.push_back(std::move(layer));
                fillBits = int(c.ub(4));
                lineBits = int(c.ub(4));
                fill0 = fill1 = line = 0;
            }
            continue;
        }
        ShapeEdge e;
        e.from = pen;
        e.fill0 = fill0; e.fill1 = fill1; e.line = line;
        bool straight = c.ub(1);
        int n = int(c.ub(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            if (c.ub(1)) { dx = c.sb(n); dy = c.sb(n); }
            else if (c.ub(1)) dy = c.sb(n);
            else dx = c.sb(n);
            e.segment.to = {pen.x + dx, pen.y + dy};
        } else {
            double cx = c.sb(n), cy = c.sb(n), ax = c.sb(n), ay = c.sb(n);
            e.segment.curve = true;
            e.segment.control = {pen.x + cx, pen.y + cy};
            e.segment.to = {pen.x + cx + ax, pen.y + cy + ay};
        }
        pen = e.segment.to;
        raws.back().edges.push_back(e);
    }
    c.align();
    Shape shape;
    shape.bounds = bounds;
    for (RawShapeLayer &raw : raws) shape.layers.push_back(AssembleShapeLayer(std::move(raw)));
    return shape;
}

Shape readGlyph(Cursor c) {
    std::vector<FillStyle> fills(1);  // solid; the text's colour replaces it when drawn
    return readShapeRecords(c, 0, {}, std::move(fills), {});
}

SoundInfo readSoundInfo(Cursor &c) {
    SoundInfo info;
    uint8_t flags = c.u8();
    info.syncStop = flags & 0x20;
    info.syncNoMultiple = flags & 0x10;
    if (flags & 0x01) c.u32();  // in point
    if (flags & 0x02) c.u32();  // out point
    if (flags & 0x04) info.loopCount = c.u16();
    if (flags & 0x08) c.skip(size_t(c.u8()) * 8);  // envelope
    return info;
}

class Reader {
public:
    explicit Reader(Movie &movie) : movie_(movie) {}

    // Reads tags into a timeline; `inSprite` allows only control tags.
    void readTags(Cursor &c, Timeline &timeline, bool inSprite, int depthLimit) {
        std::vector<ControlTag> frame;
        while (!c.atEnd()) {
            uint16_t codeAndLength;
            size_t length;
            try {
                codeAndLength = c.u16();
                length = codeAndLength & 0x3F;
                if (length == 0x3F) length = c.u32();
            } catch (const ParseError &) {
                movie_.truncated = true;
                break;
            }
            uint16_t code = codeAndLength >> 6;
            if (length > c.remaining()) {
                movie_.truncated = true;
                movie_.warnings.push_back("tag " + std::to_string(code) + " runs past the end of the data");
                length = c.remaining();
            }
            Cursor body = c.sub(length);
            if (code == 0) break;
            if (code == 1) {
                timeline.frames.push_back(std::move(frame));
                frame.clear();
                continue;
            }
            try {
                readTag(code, body, timeline, frame, inSprite, depthLimit);
            } catch (const ParseError &e) {
                movie_.warnings.push_back("tag " + std::to_string(code) + ": " + e.what());
            }
        }
        if (!frame.empty()) timeline.frames.push_back(std::move(frame));
    }

private:
    void define(uint16_t id, Character ch) {
        movie_.dictionary[id] = std::make_shared<const Character>(std::move(ch));
    }

    void readTag(uint16_t code, Cursor &c, Timeline &timeline, std::vector<ControlTag> &frame,
                 bool inSprite, int depthLimit) {
        switch (code) {
        case 4: {  // PlaceObject
            PlaceObject p;
            p.characterId = c.u16();
            p.depth = c.u16();
            p.matrix = readMatrix(c);
            if (!c.atEnd()) p.colorTransform = readCxform(c, false);
            frame.push_back(p);
            return;
        }
        case 26:  // PlaceObject2
        case 70: {  // PlaceObject3
            PlaceObject p;
            uint8_t flags = c.u8();
            uint8_t flags3 = code == 70 ? c.u8() : 0;
            p.depth = c.u16();
            p.move = flags & 0x01;
            if (code == 70 && (flags3 & 0x08)) c.string();  // class name
            if (flags & 0x02) p.characterId = c.u16();
            if (flags & 0x04) p.matrix = readMatrix(c);
            if (flags & 0x08) p.colorTransform = readCxform(c, true);
            if (flags & 0x10) p.ratio = c.u16();
            if (flags & 0x20) p.name = c.string();
            if (flags & 0x40) p.clipDepth = c.u16();
            frame.push_back(p);
            return;
        }
        case 5: { c.u16(); frame.push_back(RemoveObject{c.u16()}); return; }
        case 28: frame.push_back(RemoveObject{c.u16()}); return;
        case 12: frame.push_back(DoAction{std::make_shared<const Bytes>(c.rest())}); return;
        case 15: {
            StartSound s;
            s.soundId = c.u16();
            s.info = readSoundInfo(c);
            frame.push_back(s);
            return;
        }
        case 43: {
            std::string label = c.string();
            timeline.labels.emplace_back(label, static_cast<uint16_t>(timeline.frames.size()));
            return;
        }
        default: break;
        }
        if (inSprite) return;  // definitions inside sprites are not allowed; skipped

        switch (code) {
        case 9: movie_.background = readRgb(c); return;
        case 2: case 22: case 32: case 83: {
            int version = code == 2 ? 1 : code == 22 ? 2 : code == 32 ? 3 : 4;
            uint16_t id = c.u16();
            Bounds bounds = readRect(c);
            if (version == 4) { readRect(c); c.u8(); }  // edge bounds, flags
            auto fills = readFillStyles(c, version);
            auto lines = readLineStyles(c, version);
            define(id, ShapeCharacter{readShapeRecords(c, version, bounds, std::move(fills), std::move(lines))});
            return;
        }
        case 8: jpegTables_ = c.rest(); return;
        case 6: case 21: case 35: {
            uint16_t id = c.u16();
            BitmapCharacter b;
            size_t alphaOffset = code == 35 ? c.u32() : c.remaining();
            Bytes data = c.bytes(std::min(alphaOffset, c.remaining()));
            if (code == 35) b.alphaZlib = c.rest();
            if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
                b.format = BitmapCharacter::Format::Png;
                b.jpeg = std::move(data);
                b.alphaZlib.clear();
            } else {
                b.jpeg = NormalizeJpeg(code == 6 ? jpegTables_ : Bytes{}, data);
            }
            define(id, std::move(b));
            return;
        }
        case 20: case 36: {
            BitmapCharacter b;
            uint16_t id = c.u16();
            b.format = BitmapCharacter::Format::Lossless;
            b.losslessAlpha = code == 36;
            b.losslessFormat = c.u8();
            b.width = c.u16();
            b.height = c.u16();
            if (b.losslessFormat == 3) b.colorTableSize = c.u8();
            b.losslessZlib = c.rest();
            define(id, std::move(b));
            return;
        }
        case 39: {
            uint16_t id = c.u16();
            SpriteCharacter s;
            s.timeline.frameCount = c.u16();
            if (depthLimit > 0) readTags(c, s.timeline, true, depthLimit - 1);
            define(id, std::move(s));
            return;
        }
        case 7: case 34: { readButton(code, c); return; }
        case 23: {
            uint16_t id = c.u16();
            ColorTransform cx = readCxform(c, false);
            auto it = movie_.dictionary.find(id);
            if (it != movie_.dictionary.end()) {
                if (auto *btn = std::get_if<ButtonCharacter>(it->second.get())) {
                    ButtonCharacter copy = *btn;
                    for (ButtonRecord &r : copy.records) r.colorTransform = cx;
                    define(id, std::move(copy));
                }
            }
            return;
        }
        case 10: { readFont1(c); return; }
        case 48: case 75: { readFont2(c, code == 75); return; }
        case 11: case 33: { readText(c, code == 33); return; }
        case 14: {
            uint16_t id = c.u16();
            SoundCharacter s;
            uint8_t flags = c.u8();
            s.format = flags >> 4;
            s.rate = (flags >> 2) & 3;
            s.is16Bit = flags & 2;
            s.stereo = flags & 1;
            s.sampleCount = c.u32();
            s.data = std::make_shared<const Bytes>(c.rest());
            define(id, std::move(s));
            return;
        }
        default: return;  // unknown or unused tag: skipped
        }
    }

    void readButton(uint16_t code, Cursor &c) {
        ButtonCharacter b;
        uint16_t id = c.u16();
        uint16_t actionOffset = 0;
        if (code == 34) {
            b.trackAsMenu = c.u8() & 1;
            actionOffset = c.u16();
        }
        for (;;) {
            uint8_t flags = c.u8();
            if (flags == 0) break;
            ButtonRecord r;
            r.states = flags & 0x0F;
            r.characterId = c.u16();
            r.depth = c.u16();
            r.matrix = readMatrix(c);
            if (code == 34) {
                r.colorTransform = readCxform(c, true);
                if (flags & 0x10) {  // filter list: not drawn; skip it
                    uint8_t n = c.u8();
                    if (n) throw ParseError("button filters are not supported");
                }
                if (flags & 0x20) c.u8();  // blend mode
            }
            b.records.push_back(r);
        }
        if (code == 7) {
            b.actions.push_back({0x0008, std::make_shared<const Bytes>(c.rest())});
        } else if (actionOffset != 0) {
            for (;;) {
                uint16_t size = c.u16();
                uint16_t conditions = c.u16();
                Bytes actions = size == 0 ? c.rest() : c.bytes(size >= 4 ? std::min<size_t>(size - 4, c.remaining()) : 0);
                b.actions.push_back({conditions, std::make_shared<const Bytes>(std::move(actions))});
                if (size == 0 || c.atEnd()) break;
            }
        }
        define(id, std::move(b));
    }

    void readFont1(Cursor &c) {
        uint16_t id = c.u16();
        FontCharacter f;
        Cursor table = c;  // glyph offsets count from the start of the offset table
        size_t count = c.atEnd() ? 0 : c.u16() / 2;
        std::vector<size_t> offsets;
        if (count) offsets.push_back(count * 2);
        for (size_t i = 1; i < count; ++i) offsets.push_back(c.u16());
        readGlyphs(table, offsets, table.remaining(), f);
        define(id, std::move(f));
    }

    static void readGlyphs(const Cursor &table, const std::vector<size_t> &offsets, size_t end, FontCharacter &f) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            size_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : end;
            if (from > to || to > table.remaining()) throw ParseError("bad glyph offset");
            Cursor g = table;
            g.skip(from);
            f.glyphs.push_back(readGlyph(g.sub(to - from)));
        }
    }

    void readFont2(Cursor &c, bool font3) {
        uint16_t id = c.u16();
        FontCharacter f;
        f.emSize = font3 ? 20480 : 1024;
        uint8_t flags = c.u8();
        c.u8();  // language
        Bytes name = c.bytes(c.u8());
        f.name.assign(name.begin(), name.end());
        size_t count = c.u16();
        bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
        Cursor table = c;  // offsets are relative to the start of the offset table
        std::vector<size_t> offsets;
        for (size_t i = 0; i < count; ++i) offsets.push_back(wideOffsets ? c.u32() : c.u16());
        size_t codeOffset = count == 0 && c.remaining() < (wideOffsets ? 4u : 2u) ? 0
                          : (wideOffsets ? c.u32() : c.u16());
        readGlyphs(table, offsets, codeOffset, f);
        if (codeOffset && codeOffset <= table.remaining()) {
            Cursor codes = table;
            codes.skip(codeOffset);
            for (size_t i = 0; i < count && !codes.atEnd(); ++i)
                f.codes.push_back(wideCodes ? codes.u16() : codes.u8());
        }
        define(id, std::move(f));
    }

    void readText(Cursor &c, bool withAlpha) {
        uint16_t id = c.u16();
        TextCharacter t;
        t.bounds = readRect(c);
        t.matrix = readMatrix(c);
        int glyphBits = c.u8(), advanceBits = c.u8();
        if (glyphBits > 32 || advanceBits > 32) throw ParseError("bad glyph bit counts");
        TextRun state;
        for (;;) {
            uint8_t flags = c.u8();
            if (flags == 0) break;
            TextRun run = state;
            run.glyphs.clear();
            if (flags & 0x08) run.fontId = c.u16();
            if (flags & 0x04) run.color = withAlpha ? readRgba(c) : readRgb(c);
            bool hasX = flags & 0x01;
            if (hasX) run.x = c.s16();
            if (flags & 0x02) run.y = c.s16();
            if (flags & 0x08) run.height = c.u16();
            size_t count = c.u8();
            double x = run.x;
            for (size_t i = 0; i < count; ++i) {
                TextGlyph g;
                g.index = c.ub(glyphBits);
                g.advance = c.sb(advanceBits);
                run.glyphs.push_back(g);
                x += g.advance;
            }
            c.align();
            t.runs.push_back(run);
            state = run;
            state.x = x;  // a record without an x offset continues where the last one ended
        }
        define(id, std::move(t));
    }

    Movie &movie_;
    Bytes jpegTables_;
};

} // namespace

std::shared_ptr<const Movie> ReadSwf(const uint8_t *data, size_t size, std::string *error) {
    auto fail = [&](const char *msg) -> std::shared_ptr<const Movie> {
        if (error) *error = msg;
        return nullptr;
    };
    if (size < 8 || !data) return fail("not an SWF file: too short");
    bool compressed = data[0] == 'C';
    if (!((data[0] == 'F' || compressed) && data[1] == 'W' && data[2] == 'S'))
        return fail("not an SWF file: bad signature");
    auto movie = std::make_shared<Movie>();
    movie->version = data[3];
    movie->fileLength = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;

    Bytes inflated;
    const uint8_t *body = data + 8;
    size_t bodySize = size - 8;
    if (compressed) {
        size_t want = std::min<size_t>(movie->fileLength > 8 ? movie->fileLength - 8 : 0, kMaxMovieBytes);
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) return fail("zlib failure");
        zs.next_in = const_cast<Bytef *>(body);
        zs.avail_in = static_cast<uInt>(std::min<size_t>(bodySize, UINT32_MAX));
        // grow as data actually arrives, so a lying header cannot reserve memory on its own
        uint8_t chunk[65536];
        int rc = Z_OK;
        while (rc == Z_OK && inflated.size() < want) {
            zs.next_out = chunk;
            zs.avail_out = static_cast<uInt>(std::min(sizeof chunk, want - inflated.size()));
            rc = inflate(&zs, Z_NO_FLUSH);
            inflated.insert(inflated.end(), chunk, chunk + (zs.next_out - chunk));
            if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
        }
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) movie->truncated = true;
        body = inflated.data();
        bodySize = inflated.size();
    } else if (movie->fileLength < size) {
        bodySize = movie->fileLength > 8 ? movie->fileLength - 8 : 0;
    }
    if (bodySize < movie->fileLength - std::min<uint32_t>(movie->fileLength, 8)) movie->truncated = true;

    Cursor c(body, bodySize);
    try {
        movie->frameRect = readRect(c);
        movie->width = movie->frameRect.xMax - movie->frameRect.xMin;
        movie->height = movie->frameRect.yMax - movie->frameRect.yMin;
        uint16_t rate = c.u16();
        movie->frameRate = rate / 256.0;
        movie->timeline.frameCount = c.u16();
    } catch (const ParseError &) {
        return fail("SWF header is truncated");
    }
    Reader reader(*movie);
    reader.readTags(c, movie->timeline, false, 8);
    return movie;
}

std::shared_ptr<const Movie> ReadSwfFile(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadSwf(data.data(), data.size(), error);
}

} // namespace quillo::swfplayer
