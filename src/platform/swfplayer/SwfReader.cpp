#include "platform/swfplayer/SwfReader.h"

// GCC 12 reports the optional members of a PlaceObject inside std::variant as maybe uninitialised
// when a vector of control tags grows (a known false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/inputfile/InputFile.h"
#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/TagCodes.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quillo::swfplayer {
namespace {

namespace sf = swfformat;
using ParseError = sf::FormatError;
using Span = std::span<const uint8_t>;

std::shared_ptr<const std::vector<ClipAction>> readClipActions(const std::vector<uint8_t> &raw, int version) {
    sf::RecordReader r(raw);
    auto out = std::make_shared<std::vector<ClipAction>>();
    for (sf::ClipActionRecord &handler : r.ReadClipActions(version).handlers)
        out->push_back({handler.events, std::make_shared<const std::vector<uint8_t>>(std::move(handler.actions))});
    return out;
}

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

using sf::TagCode;
using Frame = std::vector<ControlTag>;

class Reader {
public:
    explicit Reader(Movie &movie) : movie_(movie) {}

    // Reads tags into a timeline; inside sprites only control tags count. A tag that cannot be
    // read is skipped with a warning.
    void readTimeline(const std::vector<sf::Tag> &tags, Timeline &timeline, bool inSprite)
    {
        Frame frame;
        for (const sf::Tag &tag : tags) {
            if (tag.code == sf::ToU16(TagCode::End))
                break;
            if (tag.code == sf::ToU16(TagCode::ShowFrame)) {
                timeline.frames.push_back(std::move(frame));
                frame.clear();
                continue;
            }
            try {
                readTag(tag, timeline, frame, inSprite);
            } catch (const ParseError &e) {
                movie_.warnings.push_back("tag " + std::to_string(tag.code) + ": " + e.what());
            }
        }
        if (!frame.empty()) timeline.frames.push_back(std::move(frame));
    }

    // What the file parse could not read makes the movie truncated.
    void noteProblems(const std::vector<std::string> &problems)
    {
        if (problems.empty())
            return;
        movie_.truncated = true;
        movie_.warnings.insert(movie_.warnings.end(), problems.begin(), problems.end());
    }

private:
    void define(uint16_t id, Character ch) {
        movie_.dictionary[id] = std::make_shared<const Character>(std::move(ch));
    }

    // The tag's record, given to the handler of its type. Inside sprites, where definitions are
    // not allowed, they come as opaque records and are skipped. A sprite is read leniently: of a
    // cut one the whole tags count.
    void readTag(const sf::Tag &tag, Timeline &timeline, Frame &frame, bool inSprite)
    {
        if (!inSprite && tag.code == sf::ToU16(TagCode::DefineSprite))
            return defineSprite(tag.body);
        sf::TagRecord record = sf::ReadTagBody(tag.code, tag.body, inSprite);
        std::visit(TagHandler{*this, timeline, frame}, static_cast<sf::TagVariant &>(record));
    }

    // One handler per tag record: the control tags a timeline holds, then the definitions.
    struct TagHandler {
        Reader &reader;
        Timeline &timeline;
        Frame &frame;

        void operator()(const sf::PlaceObjectTag &t) { frame.push_back(placeObject(t)); }
        void operator()(const sf::PlaceObject2Tag &t) { frame.push_back(reader.placeObject2(t)); }
        void operator()(const sf::RemoveObjectTag &t) { frame.push_back(RemoveObject{t.depth}); }
        void operator()(const sf::RemoveObject2Tag &t) { frame.push_back(RemoveObject{t.depth}); }
        void operator()(sf::DoActionTag &t) { frame.push_back(DoAction{share(t.actions)}); }
        void operator()(const sf::StartSoundTag &t) { frame.push_back(startSound(t)); }
        void operator()(sf::FrameLabelTag &t) { addLabel(timeline, std::move(t.label)); }
        void operator()(const sf::SetBackgroundColorTag &t) { reader.setBackground(t.color); }
        void operator()(const sf::DefineShapeTag &t) { reader.defineShape(t); }
        void operator()(sf::JpegTablesTag &t) { reader.jpegTables_ = std::move(t.data); }
        void operator()(sf::DefineBitsTag &t) { reader.defineJpeg(t.id, std::move(t.data), reader.jpegTables_, {}); }
        void operator()(sf::DefineBitsJpeg2Tag &t) { reader.defineJpeg(t.id, std::move(t.data), {}, {}); }
        void operator()(sf::DefineBitsJpeg3Tag &t)
        {
            reader.defineJpeg(t.id, std::move(t.data), {}, std::move(t.alphaZlib));
        }
        void operator()(sf::DefineBitsLosslessTag &t) { reader.defineLossless(std::move(t)); }
        void operator()(sf::DefineButtonTag &t) { reader.defineButton(std::move(t)); }
        void operator()(sf::DefineButton2Tag &t) { reader.defineButton2(std::move(t)); }
        void operator()(const sf::DefineButtonCxformTag &t) { reader.setButtonColorTransform(t); }
        void operator()(const sf::DefineFontTag &t) { reader.defineFont(t); }
        void operator()(const sf::DefineFont2Tag &t) { reader.defineFont2(t); }
        void operator()(const sf::DefineTextTag &t) { reader.defineText(t); }
        void operator()(sf::DefineSoundTag &t) { reader.defineSound(std::move(t)); }
        // End and ShowFrame: the timeline walk's; sprites: read leniently above.
        void operator()(const sf::EndTag &) {}
        void operator()(const sf::ShowFrameTag &) {}
        void operator()(const sf::SpriteTag &) {}
        void operator()(const sf::OpaqueTag &) {} // unknown or unused: skipped
    };

    // PlaceObject: always a new character, colour transform optional.
    static PlaceObject placeObject(const sf::PlaceObjectTag &t)
    {
        PlaceObject p;
        p.characterId = t.characterId;
        p.depth = t.depth;
        p.matrix = toMatrix(t.matrix);
        if (t.colorTransform)
            p.colorTransform = toColorTransform(*t.colorTransform);
        return p;
    }

    PlaceObject placeObject2(const sf::PlaceObject2Tag &t)
    {
        PlaceObject p;
        p.depth = t.depth;
        p.move = t.move;
        p.characterId = t.characterId;
        if (t.matrix)
            p.matrix = toMatrix(*t.matrix);
        if (t.colorTransform)
            p.colorTransform = toColorTransform(*t.colorTransform);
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
        return p;
    }

    static std::shared_ptr<const Bytes> share(Bytes &bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

    static StartSound startSound(const sf::StartSoundTag &t) { return {t.soundId, toSoundInfo(t.info)}; }

    static void addLabel(Timeline &timeline, std::string name)
    {
        timeline.labels.emplace_back(std::move(name), static_cast<uint16_t>(timeline.frames.size()));
    }

    void setBackground(const sf::Rgba &color) { movie_.background = toRgba(color); }

    void defineShape(const sf::DefineShapeTag &t)
    {
        define(t.id, ShapeCharacter{toShape(&t.shape.styles, t.shape.records, toBounds(t.bounds))});
    }

    // DefineBits (with the movie's JPEG tables, which JpegTables sets), DefineBitsJpeg2 and
    // DefineBitsJpeg3 (with an alpha plane); the image may also be PNG data, which brings its own
    // alpha.
    void defineJpeg(uint16_t id, Bytes data, Span tables, Bytes alphaZlib)
    {
        BitmapCharacter b;
        if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
            b.format = BitmapCharacter::Format::Png;
            b.jpeg = std::move(data);
        } else {
            b.jpeg = NormalizeJpeg(tables, data);
            b.alphaZlib = std::move(alphaZlib);
        }
        define(id, std::move(b));
    }

    void defineLossless(sf::DefineBitsLosslessTag t)
    {
        BitmapCharacter b;
        b.format = BitmapCharacter::Format::Lossless;
        b.losslessAlpha = t.version >= 2;
        b.losslessFormat = t.format;
        b.width = t.width;
        b.height = t.height;
        b.colorTableSize = t.colorTableSize;
        b.losslessZlib = std::move(t.zlibData);
        define(t.id, std::move(b));
    }

    // A sprite's own tags, as far as they are whole; a cut one makes the movie truncated.
    void defineSprite(Span body)
    {
        sf::DefineSpriteTag t = sf::ParseDefineSprite(body, sf::ParseMode::Lenient);
        noteProblems(t.problems);
        SpriteCharacter s;
        s.timeline.frameCount = t.frameCount;
        readTimeline(t.tags, s.timeline, true);
        define(t.id, std::move(s));
    }

    // DefineButton: records, then the actions run on release.
    void defineButton(sf::DefineButtonTag t)
    {
        ButtonCharacter b;
        for (const sf::ButtonRecord &rec : t.characters)
            b.records.push_back(toButtonRecord(rec));
        b.actions.push_back({sf::CondOverDownToOverUp, share(t.actions)});
        define(t.id, std::move(b));
    }

    void defineButton2(sf::DefineButton2Tag t)
    {
        ButtonCharacter b;
        b.trackAsMenu = t.trackAsMenu;
        for (const sf::ButtonRecord &rec : t.characters)
            b.records.push_back(toButtonRecord(rec));
        for (sf::ButtonCondAction &a : t.actions)
            b.actions.push_back({a.conditions, std::make_shared<const Bytes>(std::move(a.actions))});
        define(t.id, std::move(b));
    }

    // DefineButtonCxform: one colour transform for every record of a DefineButton.
    void setButtonColorTransform(const sf::DefineButtonCxformTag &t)
    {
        const uint16_t id = t.buttonId;
        const ColorTransform cx = toColorTransform(t.colorTransform);
        auto it = movie_.dictionary.find(id);
        if (it == movie_.dictionary.end())
            return;
        if (auto *btn = std::get_if<ButtonCharacter>(it->second.get())) {
            ButtonCharacter copy = *btn;
            for (ButtonRecord &rec : copy.records)
                rec.colorTransform = cx;
            define(id, std::move(copy));
        }
    }

    void defineFont2(const sf::DefineFont2Tag &t)
    {
        FontCharacter f;
        f.name = t.name;
        f.codes = t.codes;
        for (const sf::Shape &g : t.glyphs)
            f.glyphs.push_back(toGlyph(g));
        define(t.id, std::move(f));
    }

    void defineText(const sf::DefineTextTag &t) { define(t.id, toText(t)); }

    void defineSound(sf::DefineSoundTag t)
    {
        SoundCharacter s;
        s.format = sf::SoundCodecOf(t.format);
        s.rate = sf::SoundRateOf(t.format);
        s.is16Bit = (t.format & sf::SoundSamples16Bit) != 0;
        s.stereo = (t.format & sf::SoundStereo) != 0;
        s.sampleCount = t.sampleCount;
        s.data = std::make_shared<const Bytes>(std::move(t.data));
        define(t.id, std::move(s));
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

    void defineFont(const sf::DefineFontTag &t)
    {
        FontCharacter f;
        for (const sf::Shape &g : t.glyphs)
            f.glyphs.push_back(toGlyph(g));
        define(t.id, std::move(f));
    }

    Movie &movie_;
    Bytes jpegTables_;
};

// The movie of a parsed file: its header values, then its tags.
std::shared_ptr<const Movie> toMovie(const sf::SwfFile &swf)
{
    auto movie = std::make_shared<Movie>();
    const sf::SwfHeader &header = swf.Header();
    movie->version = header.version;
    movie->fileLength = header.fileLength;
    movie->frameRect = toBounds(header.frameSize);
    movie->width = movie->frameRect.xMax - movie->frameRect.xMin;
    movie->height = movie->frameRect.yMax - movie->frameRect.yMin;
    movie->frameRate = header.frameRate / 256.0;
    movie->timeline.frameCount = header.frameCount;
    Reader reader(*movie);
    reader.noteProblems(swf.Problems());
    reader.readTimeline(swf.Tags(), movie->timeline, false);
    return movie;
}

// Parses leniently (a cut or damaged movie gives what can be read of it) and reads the movie.
template <class... FileBytes>
std::shared_ptr<const Movie> readMovie(std::string *error, FileBytes &&...file)
{
    try {
        return toMovie(sf::SwfFile::Parse(std::forward<FileBytes>(file)..., sf::ParseMode::Lenient));
    } catch (const ParseError &e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
}

} // namespace

std::shared_ptr<const Movie> ReadSwf(const uint8_t *data, size_t size, std::string *error)
{
    return readMovie(error, data ? Span(data, size) : Span());
}

std::shared_ptr<const Movie> ReadSwfFile(const std::string &path, std::string *error) {
    // Only a regular file, opened without waiting (a FIFO or a device is refused), in one read
    // of its size: movies with photos run to many megabytes.
    std::uint64_t size = 0;
    std::string message;
    const inputfile::FileDescriptor file = inputfile::OpenRegularFile(path, size, message);
    if (!file.IsOpen()) {
        if (error)
            *error = message;
        return nullptr;
    }
    if (size > std::numeric_limits<uint32_t>::max()) { // the header's file length is 32 bits
        if (error)
            *error = path + " is too large for a movie";
        return nullptr;
    }
    // Not cleared first: the read overwrites it. The parse keeps it rather than a copy.
    auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    if (size > 0 && !inputfile::ReadAt(file.Get(), data.get(), static_cast<size_t>(size), 0)) {
        if (error)
            *error = "cannot read " + path;
        return nullptr;
    }
    return readMovie(error, std::move(data), static_cast<size_t>(size));
}

} // namespace quillo::swfplayer
