#include "platform/swfplayer/SwfReader.h"

// GCC 12 reports the optional members of a PlaceObject inside std::variant as maybe uninitialised
// when a vector of control tags grows (a known false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/swfformat/RecordReader.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quillo::swfplayer {
namespace {

namespace sf = swfformat;
using ParseError = sf::FormatError;
using Span = std::span<const uint8_t>;

// CLIPACTIONS: reserved word, all-events flags, then records of (flags, size, actions) up to
// flags 0. Flags are 16 bits up to version 5 and 32 bits from 6 on.
std::shared_ptr<const std::vector<ClipAction>> readClipActions(const std::vector<uint8_t> &raw, int version) {
    sf::RecordReader r(raw);
    auto flags = [&] { return version >= 6 ? r.ReadU32() : uint32_t(r.ReadU16()); };
    auto out = std::make_shared<std::vector<ClipAction>>();
    r.ReadU16();
    flags();
    while (!r.AtEnd()) {
        uint32_t events = flags();
        if (events == 0) break;
        uint32_t size = r.ReadU32();
        if (size > r.Remaining()) throw ParseError("clip action runs past the tag");
        if (version >= 6 && (events & 0x00020000u) && size > 0) { r.ReadU8(); --size; }  // key code
        auto bytes = r.ReadBytes(size);
        out->push_back({events, std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end())});
    }
    return out;
}

void addPlace(std::vector<ControlTag> &frame, const PlaceObject &p) { frame.emplace_back(p); }

Bytes toBytes(Span s) { return Bytes(s.begin(), s.end()); }

Rgba toRgba(const sf::Rgba &c) { return {c.r, c.g, c.b, c.a}; }

Matrix toMatrix(const sf::Matrix &m) {
    return {m.scaleX / 65536.0, m.rotateSkew0 / 65536.0, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0,
            double(m.translateX), double(m.translateY)};
}

ColorTransform toColorTransform(const sf::ColorTransform &c) {
    return {c.multR / 256.0, c.multG / 256.0, c.multB / 256.0, c.multA / 256.0,
            double(c.addR), double(c.addG), double(c.addB), double(c.addA)};
}

Bounds toBounds(const sf::Rect &r) { return {double(r.xMin), double(r.yMin), double(r.xMax), double(r.yMax)}; }

FillStyle toFill(const sf::FillStyle &f) {
    FillStyle out;
    if (f.type == sf::FillSolid) {
        out.color = toRgba(f.color);
    } else if (sf::IsGradientFill(f.type)) {
        out.kind = f.type == sf::FillLinearGradient ? FillStyle::Kind::LinearGradient : FillStyle::Kind::RadialGradient;
        out.matrix = toMatrix(f.matrix);
        out.spread = f.gradient.spreadMode;
        out.linearRgb = f.gradient.interpolationMode == 1;
        for (const sf::GradientRecord &g : f.gradient.records) out.stops.push_back({g.ratio, toRgba(g.color)});
    } else {
        out.kind = FillStyle::Kind::Bitmap;
        out.bitmapId = f.bitmapId;
        out.matrix = toMatrix(f.matrix);
        out.repeat = f.type == sf::FillRepeatingBitmap || f.type == sf::FillNonSmoothedRepeatingBitmap;
        out.smooth = f.type == sf::FillRepeatingBitmap || f.type == sf::FillClippedBitmap;
    }
    return out;
}

void addStyles(RawShapeLayer &layer, const sf::ShapeStyles &styles) {
    for (const sf::FillStyle &f : styles.fills) layer.fills.push_back(toFill(f));
    for (const sf::LineStyle &l : styles.lines) layer.lines.push_back({double(l.width), toRgba(l.color)});
}

// Walks the shape records, collecting edges with their styles; new styles start a new layer.
Shape toShape(const sf::ShapeStyles *styles, const std::vector<sf::ShapeRecord> &records, Bounds bounds) {
    std::vector<RawShapeLayer> raws(1);
    if (styles) addStyles(raws.back(), *styles);
    else raws.back().fills.resize(1);  // glyphs: one solid fill, replaced by the text's colour
    Point pen;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    for (const sf::ShapeRecord &rec : records) {
        if (auto *sc = std::get_if<sf::StyleChangeRecord>(&rec)) {
            if (sc->newStyles) {
                raws.emplace_back();
                addStyles(raws.back(), *sc->newStyles);
                fill0 = fill1 = line = 0;
            }
            if (sc->moveTo) pen = {double(sc->moveTo->x), double(sc->moveTo->y)};
            if (sc->fillStyle0) fill0 = *sc->fillStyle0;
            if (sc->fillStyle1) fill1 = *sc->fillStyle1;
            if (sc->lineStyle) line = *sc->lineStyle;
            continue;
        }
        ShapeEdge e;
        e.from = pen;
        e.fill0 = fill0; e.fill1 = fill1; e.line = line;
        if (auto *st = std::get_if<sf::StraightEdgeRecord>(&rec)) {
            e.segment.to = {pen.x + st->dx, pen.y + st->dy};
        } else {
            const auto &cv = std::get<sf::CurvedEdgeRecord>(rec);
            e.segment.curve = true;
            e.segment.control = {pen.x + cv.controlDx, pen.y + cv.controlDy};
            e.segment.to = {e.segment.control.x + cv.anchorDx, e.segment.control.y + cv.anchorDy};
        }
        pen = e.segment.to;
        raws.back().edges.push_back(e);
    }
    Shape shape;
    shape.bounds = bounds;
    for (RawShapeLayer &raw : raws) shape.layers.push_back(AssembleShapeLayer(std::move(raw)));
    return shape;
}

Shape toGlyph(const sf::Shape &glyph) { return toShape(nullptr, glyph.records, {}); }

SoundInfo toSoundInfo(const sf::SoundInfo &i) {
    return {i.syncStop, i.syncNoMultiple, i.loopCount.value_or(1)};
}

class Reader {
public:
    explicit Reader(Movie &movie) : movie_(movie) {}

    // Reads tags into a timeline; inside sprites only control tags count. Lenient about the end:
    // a tag whose length runs past the data is cut to what is there and marks the movie truncated.
    void readTags(Span data, Timeline &timeline, bool inSprite, int depthLimit) {
        std::vector<ControlTag> frame;
        size_t pos = 0;
        while (pos < data.size()) {
            sf::TagHeader header;
            sf::RecordReader hr(data.subspan(pos));
            try {
                header = hr.ReadTagHeader();
            } catch (const ParseError &) {
                movie_.truncated = true;
                break;
            }
            pos += hr.BytePosition();
            size_t length = header.length;
            if (length > data.size() - pos) {
                movie_.truncated = true;
                movie_.warnings.push_back("tag " + std::to_string(header.code) + " runs past the end of the data");
                length = data.size() - pos;
            }
            Span body = data.subspan(pos, length);
            pos += length;
            if (header.code == 0) break;
            if (header.code == 1) {
                timeline.frames.push_back(std::move(frame));
                frame.clear();
                continue;
            }
            try {
                readTag(header.code, body, timeline, frame, inSprite, depthLimit);
            } catch (const ParseError &e) {
                movie_.warnings.push_back("tag " + std::to_string(header.code) + ": " + e.what());
            }
        }
        if (!frame.empty()) timeline.frames.push_back(std::move(frame));
    }

private:
    void define(uint16_t id, Character ch) {
        movie_.dictionary[id] = std::make_shared<const Character>(std::move(ch));
    }

    void readTag(uint16_t code, Span body, Timeline &timeline, std::vector<ControlTag> &frame,
                 bool inSprite, int depthLimit) {
        sf::RecordReader r(body);
        switch (code) {
        case 4: {  // PlaceObject: always a new character, colour transform optional
            PlaceObject p;
            p.characterId = r.ReadU16();
            p.depth = r.ReadU16();
            p.matrix = toMatrix(r.ReadMatrix());
            r.AlignByte();
            if (!r.AtEnd()) p.colorTransform = toColorTransform(r.ReadColorTransform(false));
            addPlace(frame, p);
            return;
        }
        case 26: {
            sf::PlaceObject2Tag t = r.ReadPlaceObject2();
            PlaceObject p;
            p.depth = t.depth;
            p.move = t.move;
            p.characterId = t.characterId;
            if (t.matrix) p.matrix = toMatrix(*t.matrix);
            if (t.colorTransform) p.colorTransform = toColorTransform(*t.colorTransform);
            p.ratio = t.ratio;
            p.name = t.name;
            p.clipDepth = t.clipDepth;
            if (t.clipActions) {
                try {
                    p.clipActions = readClipActions(*t.clipActions, movie_.version);
                } catch (const ParseError &e) {
                    movie_.warnings.push_back(std::string("clip actions: ") + e.what());
                }
            }
            addPlace(frame, p);
            return;
        }
        case 5: { r.ReadU16(); frame.push_back(RemoveObject{r.ReadU16()}); return; }
        case 28: frame.push_back(RemoveObject{r.ReadRemoveObject2().depth}); return;
        case 12: frame.push_back(DoAction{std::make_shared<const Bytes>(toBytes(body))}); return;
        case 15: {
            sf::StartSoundTag t = r.ReadStartSound();
            frame.push_back(StartSound{t.soundId, toSoundInfo(t.info)});
            return;
        }
        case 43: timeline.labels.emplace_back(r.ReadString(), static_cast<uint16_t>(timeline.frames.size())); return;
        default: break;
        }
        if (inSprite) return;  // definitions inside sprites are not allowed; skipped

        switch (code) {
        case 9: movie_.background = toRgba(r.ReadRgb()); return;
        case 2: case 22: case 32: {
            sf::DefineShapeTag t = r.ReadDefineShape(code == 2 ? 1 : code == 22 ? 2 : 3);
            define(t.id, ShapeCharacter{toShape(&t.shape.styles, t.shape.records, toBounds(t.bounds))});
            return;
        }
        case 8: jpegTables_ = toBytes(r.ReadRest()); return;
        case 6: case 21: case 35: {
            uint16_t id = r.ReadU16();
            BitmapCharacter b;
            size_t alphaOffset = code == 35 ? r.ReadU32() : r.Remaining();
            Span data = r.ReadBytes(std::min(alphaOffset, r.Remaining()));
            if (code == 35) b.alphaZlib = toBytes(r.ReadRest());
            if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
                b.format = BitmapCharacter::Format::Png;
                b.jpeg = toBytes(data);
                b.alphaZlib.clear();
            } else {
                b.jpeg = NormalizeJpeg(code == 6 ? Span(jpegTables_) : Span(), data);
            }
            define(id, std::move(b));
            return;
        }
        case 20: case 36: {
            sf::DefineBitsLosslessTag t = r.ReadDefineBitsLossless(code == 20 ? 1 : 2);
            BitmapCharacter b;
            b.format = BitmapCharacter::Format::Lossless;
            b.losslessAlpha = code == 36;
            b.losslessFormat = t.format;
            b.width = t.width;
            b.height = t.height;
            b.colorTableSize = t.colorTableSize;
            b.losslessZlib = std::move(t.zlibData);
            define(t.id, std::move(b));
            return;
        }
        case 39: {
            uint16_t id = r.ReadU16();
            SpriteCharacter s;
            s.timeline.frameCount = r.ReadU16();
            if (depthLimit > 0) readTags(r.ReadRest(), s.timeline, true, depthLimit - 1);
            define(id, std::move(s));
            return;
        }
        case 7: {  // DefineButton: records, then the actions run on release
            ButtonCharacter b;
            uint16_t id = r.ReadU16();
            for (;;) {
                if (r.Remaining() == 0) throw ParseError("button records run past the tag");
                if (r.Bytes()[r.BytePosition()] == 0) { r.ReadU8(); break; }
                b.records.push_back(toButtonRecord(r.ReadButtonRecord(1)));
            }
            b.actions.push_back({sf::CondOverDownToOverUp, std::make_shared<const Bytes>(toBytes(r.ReadRest()))});
            define(id, std::move(b));
            return;
        }
        case 34: {
            sf::DefineButton2Tag t = r.ReadDefineButton2();
            ButtonCharacter b;
            b.trackAsMenu = t.trackAsMenu;
            for (const sf::ButtonRecord &rec : t.characters) b.records.push_back(toButtonRecord(rec));
            for (sf::ButtonCondAction &a : t.actions)
                b.actions.push_back({a.conditions, std::make_shared<const Bytes>(std::move(a.actions))});
            define(t.id, std::move(b));
            return;
        }
        case 23: {  // DefineButtonCxform: one colour transform for every record of a DefineButton
            uint16_t id = r.ReadU16();
            ColorTransform cx = toColorTransform(r.ReadColorTransform(false));
            auto it = movie_.dictionary.find(id);
            if (it == movie_.dictionary.end()) return;
            if (auto *btn = std::get_if<ButtonCharacter>(it->second.get())) {
                ButtonCharacter copy = *btn;
                for (ButtonRecord &rec : copy.records) rec.colorTransform = cx;
                define(id, std::move(copy));
            }
            return;
        }
        case 10: readFont1(r); return;
        case 48: {
            sf::DefineFont2Tag t = r.ReadDefineFont2();
            FontCharacter f;
            f.name = t.name;
            f.codes = t.codes;
            for (const sf::Shape &g : t.glyphs) f.glyphs.push_back(toGlyph(g));
            define(t.id, std::move(f));
            return;
        }
        case 11: case 33: {
            sf::DefineTextTag t = r.ReadDefineText(code == 11 ? 1 : 2);
            define(t.id, toText(t));
            return;
        }
        case 14: {
            sf::DefineSoundTag t = r.ReadDefineSound();
            SoundCharacter s;
            s.format = t.format >> 4;
            s.rate = (t.format >> 2) & 3;
            s.is16Bit = t.format & 2;
            s.stereo = t.format & 1;
            s.sampleCount = t.sampleCount;
            s.data = std::make_shared<const Bytes>(std::move(t.data));
            define(t.id, std::move(s));
            return;
        }
        default: return;  // unknown or unused tag: skipped
        }
    }

    static ButtonRecord toButtonRecord(const sf::ButtonRecord &rec) {
        return {static_cast<uint8_t>(rec.states & 0x0F), rec.characterId, rec.depth, toMatrix(rec.matrix),
                toColorTransform(rec.colorTransform)};
    }

    static TextCharacter toText(const sf::DefineTextTag &t) {
        TextCharacter out;
        out.bounds = toBounds(t.bounds);
        out.matrix = toMatrix(t.matrix);
        TextRun state;
        for (const sf::TextRecord &rec : t.records) {
            TextRun run = state;
            run.glyphs.clear();
            if (rec.fontId) { run.fontId = *rec.fontId; run.height = rec.height; }
            if (rec.color) run.color = toRgba(*rec.color);
            if (rec.xOffset) run.x = *rec.xOffset;
            if (rec.yOffset) run.y = *rec.yOffset;
            double x = run.x;
            for (const sf::GlyphEntry &g : rec.glyphs) {
                run.glyphs.push_back({g.index, g.advance});
                x += g.advance;
            }
            out.runs.push_back(run);
            state = run;
            state.x = x;  // a record without an x offset continues where the last one ended
        }
        return out;
    }

    // DefineFont: glyph shapes addressed by an offset table that starts right after the id.
    void readFont1(sf::RecordReader &r) {
        uint16_t id = r.ReadU16();
        FontCharacter f;
        Span table = r.ReadRest();
        sf::RecordReader t(table);
        size_t count = t.AtEnd() ? 0 : t.ReadU16() / 2;
        std::vector<size_t> offsets;
        if (count) offsets.push_back(count * 2);
        for (size_t i = 1; i < count; ++i) offsets.push_back(t.ReadU16());
        for (size_t i = 0; i < offsets.size(); ++i) {
            size_t from = offsets[i], to = i + 1 < offsets.size() ? offsets[i + 1] : table.size();
            if (from > to || to > table.size()) throw ParseError("bad glyph offset");
            sf::RecordReader g(table.subspan(from, to - from));
            f.glyphs.push_back(toGlyph(g.ReadShape()));
        }
        define(id, std::move(f));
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
        sf::InflatedBody unpacked = sf::InflateSwfBody(Span(body, bodySize), want);
        if (!unpacked.complete) movie->truncated = true;
        inflated = std::move(unpacked.bytes);
        body = inflated.data();
        bodySize = inflated.size();
    } else if (movie->fileLength < size) {
        bodySize = movie->fileLength > 8 ? movie->fileLength - 8 : 0;
    }
    if (bodySize < movie->fileLength - std::min<uint32_t>(movie->fileLength, 8)) movie->truncated = true;

    sf::RecordReader c(Span(body, bodySize));
    try {
        movie->frameRect = toBounds(c.ReadRect());
        movie->width = movie->frameRect.xMax - movie->frameRect.xMin;
        movie->height = movie->frameRect.yMax - movie->frameRect.yMin;
        movie->frameRate = c.ReadU16() / 256.0;
        movie->timeline.frameCount = c.ReadU16();
    } catch (const ParseError &) {
        return fail("SWF header is truncated");
    }
    Reader reader(*movie);
    reader.readTags(Span(body, bodySize).subspan(c.BytePosition()), movie->timeline, false, 8);
    return movie;
}

std::shared_ptr<const Movie> ReadSwfFile(const std::string &path, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    // A regular file in one read of its size (movies with photos run to many megabytes);
    // anything else (a pipe, a folder) as a stream to its end.
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
    if (regular && !ec && size > 0 && size <= std::numeric_limits<uint32_t>::max()) {
        // Not cleared first: the read overwrites it.
        auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
        in.read(reinterpret_cast<char *>(data.get()), static_cast<std::streamsize>(size));
        return ReadSwf(data.get(), static_cast<size_t>(in.gcount()), error);
    }
    Bytes data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    return ReadSwf(data.data(), data.size(), error);
}

} // namespace quillo::swfplayer
