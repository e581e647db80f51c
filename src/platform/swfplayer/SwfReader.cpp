/*
 * Converts a parsed SWF file into the player's Movie: header values, the character dictionary, and
 * the frames of the main timeline and of each sprite. ReadSwf and ReadSwfFile pass bytes through
 * ReadMovie to the lenient parser, and ToMovie then lets a Reader walk the tags. ReadTimeline
 * splits the control tags into frames at each ShowFrame, and ReadTag hands each decoded record to
 * TagHandler, which either appends it to the current frame or stores a definition through Define.
 * The Reader keeps JPEG tables between tags for later DefineBits. Parse problems become warnings
 * and mark the movie truncated, while a failure to open, read or parse the file gives nullptr and
 * error text.
 */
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

// The handlers' action bytes are moved, not copied, into shared buffers, which is why the
// ClipActions is taken by non-const reference.
std::shared_ptr<const std::vector<ClipAction>> ToClipActions(sf::ClipActions &actions)
{
    auto out = std::make_shared<std::vector<ClipAction>>();
    for (sf::ClipActionRecord &handler : actions.handlers)
        out->push_back({handler.events, std::make_shared<const std::vector<uint8_t>>(std::move(handler.actions))});
    return out;
}

Rgba ToRgba(const sf::Rgba &c)
{
    return {c.r, c.g, c.b, c.a};
}

Matrix ToMatrix(const sf::Matrix &m)
{
    return {sf::FromFixed16(m.scaleX), sf::FromFixed16(m.rotateSkew0), sf::FromFixed16(m.rotateSkew1),
            sf::FromFixed16(m.scaleY), double(m.translateX),           double(m.translateY)};
}

// Multiply terms go through FromFixed8; add terms are taken as plain numbers.
ColorTransform ToColorTransform(const sf::ColorTransform &c)
{
    return {sf::FromFixed8(c.multR), sf::FromFixed8(c.multG), sf::FromFixed8(c.multB), sf::FromFixed8(c.multA),
            double(c.addR),          double(c.addG),          double(c.addB),          double(c.addA)};
}

Bounds ToBounds(const sf::Rect &r)
{
    return {double(r.xMin), double(r.yMin), double(r.xMax), double(r.yMax)};
}

FillStyle ToFill(const sf::FillStyle &f)
{
    FillStyle out;
    if (f.type == sf::FillSolid) {
        out.color = ToRgba(f.color);
    } else if (sf::IsGradientFill(f.type)) {
        out.kind = f.type == sf::FillLinearGradient ? FillStyle::Kind::LinearGradient : FillStyle::Kind::RadialGradient;
        out.matrix = ToMatrix(f.matrix);
        out.spread = f.gradient.spreadMode;
        // Interpolation mode 1 turns on linear-RGB blending, and any other value leaves it off.
        out.linearRgb = f.gradient.interpolationMode == 1;
        for (const sf::GradientRecord &g : f.gradient.records)
            out.stops.push_back({g.ratio, ToRgba(g.color)});
    } else {
        // Any fill type that is neither solid nor a gradient is taken as a bitmap fill.
        out.kind = FillStyle::Kind::Bitmap;
        out.bitmapId = f.bitmapId;
        out.matrix = ToMatrix(f.matrix);
        // repeat is set for the two repeating types and smooth for the repeating and the clipped
        // type, so any other bitmap type gets neither.
        out.repeat = f.type == sf::FillRepeatingBitmap || f.type == sf::FillNonSmoothedRepeatingBitmap;
        out.smooth = f.type == sf::FillRepeatingBitmap || f.type == sf::FillClippedBitmap;
    }
    return out;
}

// Styles are appended, so a layer's lists keep file order and the 1-based numbers on its edges
// point into them.
void AddStyles(RawShapeLayer &layer, const sf::ShapeStyles &styles)
{
    for (const sf::FillStyle &f : styles.fills)
        layer.fills.push_back(ToFill(f));
    for (const sf::LineStyle &l : styles.lines)
        layer.lines.push_back({double(l.width), ToRgba(l.color)});
}

// Walks the shape records, collecting edges with their styles; new styles start a new layer.
Shape ToShape(const sf::ShapeStyles *styles, const std::vector<sf::ShapeRecord> &records, Bounds bounds)
{
    // The reader starts with one layer for the initial styles, and each style change that brings
    // new styles opens another; edges always go to the latest layer.
    std::vector<RawShapeLayer> raws(1);
    if (styles)
        AddStyles(raws.back(), *styles);
    else
        raws.back().fills.resize(1); // glyphs: one solid fill, replaced by the text's colour
    // The pen starts at the origin and carries over from record to record: every edge begins where
    // the last edge or a moveTo left it.
    Point pen;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    for (const sf::ShapeRecord &rec : records) {
        if (auto *sc = std::get_if<sf::StyleChangeRecord>(&rec)) {
            if (sc->newStyles) {
                raws.emplace_back();
                AddStyles(raws.back(), *sc->newStyles);
                // The selections are reset because the old numbers would point into the previous
                // layer's lists.
                fill0 = fill1 = line = 0;
            }
            if (sc->moveTo)
                pen = {double(sc->moveTo->x), double(sc->moveTo->y)};
            // Only the fields a record sets change, so a fill or line selection holds for every
            // following edge until it is changed.
            if (sc->fillStyle0)
                fill0 = *sc->fillStyle0;
            if (sc->fillStyle1)
                fill1 = *sc->fillStyle1;
            if (sc->lineStyle)
                line = *sc->lineStyle;
            continue;
        }
        ShapeEdge e;
        e.from = pen;
        e.fill0 = fill0;
        e.fill1 = fill1;
        e.line = line;
        if (auto *st = std::get_if<sf::StraightEdgeRecord>(&rec)) {
            // Deltas are relative to the pen: pen (100,50) with dx 20 and dy -10 ends at (120,40).
            e.segment.to = {pen.x + st->dx, pen.y + st->dy};
        } else {
            const auto &cv = std::get<sf::CurvedEdgeRecord>(rec);
            e.segment.curve = true;
            // The anchor delta is relative to the control point, not the pen: pen (0,0), control
            // delta (10,0) and anchor delta (0,10) give control (10,0) and end (10,10).
            e.segment.control = {pen.x + cv.controlDx, pen.y + cv.controlDy};
            e.segment.to = {e.segment.control.x + cv.anchorDx, e.segment.control.y + cv.anchorDy};
        }
        pen = e.segment.to;
        raws.back().edges.push_back(e);
    }
    Shape shape;
    shape.bounds = bounds;
    // Each raw layer is assembled on its own, and file order is kept.
    for (RawShapeLayer &raw : raws)
        shape.layers.push_back(AssembleShapeLayer(std::move(raw)));
    return shape;
}

Shape ToGlyph(const sf::Shape &glyph)
{
    // Glyphs have no styles and no bounds, so ToShape gives them the single placeholder fill.
    return ToShape(nullptr, glyph.records, {});
}

SoundInfo ToSoundInfo(const sf::SoundInfo &i)
{
    // When the record has no loop count, a loop count of 1 is used.
    return {i.syncStop, i.syncNoMultiple, i.loopCount.value_or(1)};
}

using sf::TagCode;
using Frame = std::vector<ControlTag>;

class Reader {
public:
    explicit Reader(Movie &movie) : m_movie(movie) {}

    // Reads tags into a timeline; inside sprites only control tags count. A tag that cannot be
    // read is skipped with a warning.
    void ReadTimeline(const std::vector<sf::Tag> &tags, Timeline &timeline, bool inSprite)
    {
        Frame frame;
        for (const sf::Tag &tag : tags) {
            // Tags after End are not read.
            if (tag.code == sf::ToU16(TagCode::End))
                break;
            if (tag.code == sf::ToU16(TagCode::ShowFrame)) {
                // Every ShowFrame closes the frame collected so far, even an empty one, so frame
                // indices follow the count of ShowFrame tags.
                timeline.frames.push_back(std::move(frame));
                frame.clear();
                continue;
            }
            // A tag that throws loses only itself; the control tags already gathered for this
            // frame stay.
            try {
                ReadTag(tag, timeline, frame, inSprite);
            } catch (const ParseError &e) {
                m_movie.warnings.push_back("tag " + std::to_string(tag.code) + ": " + e.what());
            }
        }
        // Control tags after the last ShowFrame still form a final frame, but an empty one is not
        // added.
        if (!frame.empty())
            timeline.frames.push_back(std::move(frame));
    }

    // What the file parse could not read makes the movie truncated.
    void NoteProblems(const std::vector<std::string> &problems)
    {
        if (problems.empty())
            return;
        // truncated is set only when there is at least one problem, and the problems are appended
        // in the order given.
        m_movie.truncated = true;
        m_movie.warnings.insert(m_movie.warnings.end(), problems.begin(), problems.end());
    }

private:
    void Define(uint16_t id, Character ch)
    {
        // A later definition with the same id replaces the earlier one; SetButtonColorTransform
        // depends on this to swap in a changed copy.
        m_movie.dictionary[id] = std::make_shared<const Character>(std::move(ch));
    }

    // The tag's record, given to the handler of its type. Inside sprites, where definitions are
    // not allowed, they come as opaque records and are skipped. A sprite is read leniently: of a
    // cut one the whole tags count.
    void ReadTag(const sf::Tag &tag, Timeline &timeline, Frame &frame, bool inSprite)
    {
        // Outside sprites, a DefineSprite is parsed separately and leniently instead of going
        // through ReadTagBody.
        if (!inSprite && tag.code == sf::ToU16(TagCode::DefineSprite))
            return DefineSprite(tag.body);
        sf::TagRecord record = sf::ReadTagBody(tag.code, tag.body, m_movie.version, inSprite, &m_movie.warnings);
        // The cast selects the variant base so that std::visit dispatches on the record's
        // alternative.
        std::visit(TagHandler{*this, timeline, frame}, static_cast<sf::TagVariant &>(record));
    }

    // One handler per tag record: the control tags a timeline holds, then the definitions.
    struct TagHandler {
        Reader &reader;
        Timeline &timeline;
        Frame &frame;

        void operator()(const sf::PlaceObjectTag &t) { frame.push_back(ToPlaceObject(t)); }
        void operator()(sf::PlaceObject2Tag &t) { frame.push_back(PlaceObject2(t)); }
        void operator()(const sf::RemoveObjectTag &t) { frame.push_back(RemoveObject{t.depth}); }
        void operator()(const sf::RemoveObject2Tag &t) { frame.push_back(RemoveObject{t.depth}); }
        void operator()(sf::DoActionTag &t) { frame.push_back(DoAction{Share(t.actions)}); }
        void operator()(const sf::StartSoundTag &t) { frame.push_back(ToStartSound(t)); }
        // The label's frame index is the number of frames already closed, so a label before the
        // first ShowFrame names frame 0.
        void operator()(sf::FrameLabelTag &t) { AddLabel(timeline, std::move(t.label)); }
        void operator()(const sf::SetBackgroundColorTag &t) { reader.SetBackground(t.color); }
        void operator()(const sf::DefineShapeTag &t) { reader.DefineShape(t); }
        // The tables are kept on the Reader, not on a timeline, so any later DefineBits can use
        // them; a later JpegTables replaces them.
        void operator()(sf::JpegTablesTag &t) { reader.m_jpegTables = std::move(t.data); }
        // Only DefineBits gets the stored tables; Jpeg2 and Jpeg3 pass an empty span, and only
        // Jpeg3 passes an alpha plane.
        void operator()(sf::DefineBitsTag &t) { reader.DefineJpeg(t.id, std::move(t.data), reader.m_jpegTables, {}); }
        void operator()(sf::DefineBitsJpeg2Tag &t) { reader.DefineJpeg(t.id, std::move(t.data), {}, {}); }
        void operator()(sf::DefineBitsJpeg3Tag &t)
        {
            reader.DefineJpeg(t.id, std::move(t.data), {}, std::move(t.alphaZlib));
        }
        void operator()(sf::DefineBitsLosslessTag &t) { reader.DefineLossless(std::move(t)); }
        void operator()(sf::DefineButtonTag &t) { reader.DefineButton(std::move(t)); }
        void operator()(sf::DefineButton2Tag &t) { reader.DefineButton2(std::move(t)); }
        void operator()(const sf::DefineButtonCxformTag &t) { reader.SetButtonColorTransform(t); }
        void operator()(const sf::DefineFontTag &t) { reader.DefineFont(t); }
        void operator()(const sf::DefineFont2Tag &t) { reader.DefineFont2(t); }
        void operator()(const sf::DefineTextTag &t) { reader.DefineText(t); }
        void operator()(sf::DefineSoundTag &t) { reader.DefineSound(std::move(t)); }
        // End and ShowFrame: the timeline walk's; sprites: read leniently above.
        void operator()(const sf::EndTag &) {}
        void operator()(const sf::ShowFrameTag &) {}
        void operator()(const sf::SpriteTag &) {}
        void operator()(const sf::OpaqueTag &) {} // unknown or unused: skipped
    };

    // PlaceObject: always a new character, colour transform optional.
    static PlaceObject ToPlaceObject(const sf::PlaceObjectTag &t)
    {
        PlaceObject p;
        p.characterId = t.characterId;
        p.depth = t.depth;
        p.matrix = ToMatrix(t.matrix);
        if (t.colorTransform)
            p.colorTransform = ToColorTransform(*t.colorTransform);
        return p;
    }

    static PlaceObject PlaceObject2(sf::PlaceObject2Tag &t)
    {
        PlaceObject p;
        p.depth = t.depth;
        // Only a matrix or colour transform that is present is converted; the other fields are
        // copied as the tag gives them.
        p.move = t.move;
        p.characterId = t.characterId;
        if (t.matrix)
            p.matrix = ToMatrix(*t.matrix);
        if (t.colorTransform)
            p.colorTransform = ToColorTransform(*t.colorTransform);
        p.ratio = t.ratio;
        p.name = t.name;
        p.clipDepth = t.clipDepth;
        if (t.clipActions)
            p.clipActions = ToClipActions(*t.clipActions);
        return p;
    }

    // The bytes are moved out of the tag record into a shared buffer, which is why the record is
    // taken by non-const reference.
    static std::shared_ptr<const Bytes> Share(Bytes &bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

    static StartSound ToStartSound(const sf::StartSoundTag &t) { return {t.soundId, ToSoundInfo(t.info)}; }

    static void AddLabel(Timeline &timeline, std::string name)
    {
        timeline.labels.emplace_back(std::move(name), static_cast<uint16_t>(timeline.frames.size()));
    }

    void SetBackground(const sf::Rgba &color) { m_movie.background = ToRgba(color); }

    void DefineShape(const sf::DefineShapeTag &t)
    {
        Define(t.id, ShapeCharacter{ToShape(&t.shape.styles, t.shape.records, ToBounds(t.bounds))});
    }

    // DefineBits (with the movie's JPEG tables, which JpegTables sets), DefineBitsJpeg2 and
    // DefineBitsJpeg3 (with an alpha plane); the image may also be PNG data, which brings its own
    // alpha.
    void DefineJpeg(uint16_t id, Bytes data, Span tables, Bytes alphaZlib)
    {
        BitmapCharacter b;
        // Data that begins like a PNG is stored unchanged in the jpeg field with the Png format,
        // and any alpha plane passed in is not kept for it.
        if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
            b.format = BitmapCharacter::Format::Png;
            b.jpeg = std::move(data);
        } else {
            // Any other data is treated as JPEG and combined with the tables by NormalizeJpeg; the
            // tables span is empty except for DefineBits.
            b.jpeg = NormalizeJpeg(tables, data);
            b.alphaZlib = std::move(alphaZlib);
        }
        Define(id, std::move(b));
    }

    void DefineLossless(sf::DefineBitsLosslessTag t)
    {
        BitmapCharacter b;
        b.format = BitmapCharacter::Format::Lossless;
        // Tag version 2 and above marks the lossless data as having alpha.
        b.losslessAlpha = t.version >= 2;
        b.losslessFormat = t.format;
        b.width = t.width;
        b.height = t.height;
        b.colorTableSize = t.colorTableSize;
        b.losslessZlib = std::move(t.zlibData);
        Define(t.id, std::move(b));
    }

    // A sprite's own tags, as far as they are whole; a cut one makes the movie truncated.
    void DefineSprite(Span body)
    {
        // Problems found in the sprite's own parse count as problems of the movie.
        sf::DefineSpriteTag t = sf::ParseDefineSprite(body, sf::ParseMode::Lenient);
        NoteProblems(t.problems);
        SpriteCharacter s;
        s.timeline.frameCount = t.frameCount;
        // inSprite is true here, so definitions inside the sprite are not read.
        ReadTimeline(t.tags, s.timeline, true);
        Define(t.id, std::move(s));
    }

    // DefineButton: records, then the actions run on release.
    void DefineButton(sf::DefineButtonTag t)
    {
        ButtonCharacter b;
        for (const sf::ButtonRecord &rec : t.characters)
            b.records.push_back(ToButtonRecord(rec));
        // The single action block is filed under the over-down to over-up condition, so it runs on
        // release.
        b.actions.push_back({sf::CondOverDownToOverUp, Share(t.actions)});
        Define(t.id, std::move(b));
    }

    void DefineButton2(sf::DefineButton2Tag t)
    {
        ButtonCharacter b;
        b.trackAsMenu = t.trackAsMenu;
        for (const sf::ButtonRecord &rec : t.characters)
            b.records.push_back(ToButtonRecord(rec));
        for (sf::ButtonCondAction &a : t.actions)
            b.actions.push_back({a.conditions, std::make_shared<const Bytes>(std::move(a.actions))});
        Define(t.id, std::move(b));
    }

    // DefineButtonCxform: one colour transform for every record of a DefineButton.
    void SetButtonColorTransform(const sf::DefineButtonCxformTag &t)
    {
        // Dictionary entries are shared and const, so the button is copied, changed and defined
        // again under the same id; an id that is missing or is not a button is left alone.
        const uint16_t id = t.buttonId;
        const ColorTransform cx = ToColorTransform(t.colorTransform);
        auto it = m_movie.dictionary.find(id);
        if (it == m_movie.dictionary.end())
            return;
        if (auto *btn = std::get_if<ButtonCharacter>(it->second.get())) {
            ButtonCharacter copy = *btn;
            for (ButtonRecord &rec : copy.records)
                rec.colorTransform = cx;
            Define(id, std::move(copy));
        }
    }

    void DefineFont2(const sf::DefineFont2Tag &t)
    {
        FontCharacter f;
        f.name = t.name;
        f.codes = t.codes;
        for (const sf::Shape &g : t.glyphs)
            f.glyphs.push_back(ToGlyph(g));
        Define(t.id, std::move(f));
    }

    void DefineText(const sf::DefineTextTag &t) { Define(t.id, ToText(t)); }

    void DefineSound(sf::DefineSoundTag t)
    {
        SoundCharacter s;
        // Codec and rate are both taken from the same format field; the 16-bit and stereo settings
        // are single flags in it.
        s.format = sf::SoundCodecOf(t.format);
        s.rate = sf::SoundRateOf(t.format);
        s.is16Bit = (t.format & sf::SoundSamples16Bit) != 0;
        s.stereo = (t.format & sf::SoundStereo) != 0;
        s.sampleCount = t.sampleCount;
        s.data = std::make_shared<const Bytes>(std::move(t.data));
        Define(t.id, std::move(s));
    }

    static ButtonRecord ToButtonRecord(const sf::ButtonRecord &rec)
    {
        // Only the low four bits of the state flags are kept.
        return {static_cast<uint8_t>(rec.states & 0x0F), rec.characterId, rec.depth, ToMatrix(rec.matrix),
                ToColorTransform(rec.colorTransform)};
    }

    static TextCharacter ToText(const sf::DefineTextTag &t)
    {
        TextCharacter out;
        out.bounds = ToBounds(t.bounds);
        out.matrix = ToMatrix(t.matrix);
        TextRun state;
        for (const sf::TextRecord &rec : t.records) {
            // Each record inherits font, height, colour and position from the state the previous
            // record left; only the glyph list starts empty.
            TextRun run = state;
            run.glyphs.clear();
            // The height is only changed together with a font.
            if (rec.fontId) {
                run.fontId = *rec.fontId;
                run.height = rec.height;
            }
            if (rec.color)
                run.color = ToRgba(*rec.color);
            if (rec.xOffset)
                run.x = *rec.xOffset;
            if (rec.yOffset)
                run.y = *rec.yOffset;
            // x follows the advances: starting at 100 with advances 20 and 30, the next record
            // begins at 150 unless it sets its own x offset.
            double x = run.x;
            for (const sf::GlyphEntry &g : rec.glyphs) {
                run.glyphs.push_back({g.index, g.advance});
                x += g.advance;
            }
            out.runs.push_back(run);
            state = run;
            state.x = x; // a record without an x offset continues where the last one ended
        }
        return out;
    }

    void DefineFont(const sf::DefineFontTag &t)
    {
        // DefineFont carries only glyph shapes, so no name or code table is set.
        FontCharacter f;
        for (const sf::Shape &g : t.glyphs)
            f.glyphs.push_back(ToGlyph(g));
        Define(t.id, std::move(f));
    }

    Movie &m_movie;
    Bytes m_jpegTables;
};

// The movie of a parsed file: its header values, then its tags.
std::shared_ptr<const Movie> ToMovie(const sf::SwfFile &swf)
{
    auto movie = std::make_shared<Movie>();
    const sf::SwfHeader &header = swf.Header();
    movie->version = header.version;
    movie->fileLength = header.fileLength;
    movie->frameRect = ToBounds(header.frameSize);
    // Width and height are the frame rectangle's extent, so a rectangle whose origin is not zero
    // still gives the right size.
    movie->width = movie->frameRect.xMax - movie->frameRect.xMin;
    movie->height = movie->frameRect.yMax - movie->frameRect.yMin;
    movie->frameRate = sf::FromUnsignedFixed8(header.frameRate);
    // The header's frame count is stored as given; the frames vector holds what the tags actually
    // contain, and the two may differ.
    movie->timeline.frameCount = header.frameCount;
    Reader reader(*movie);
    // File-level problems are noted before the tags are read, so they come first among the
    // warnings.
    reader.NoteProblems(swf.Problems());
    reader.ReadTimeline(swf.Tags(), movie->timeline, false);
    return movie;
}

// Parses leniently (a cut or damaged movie gives what can be read of it) and reads the movie.
template <class... FileBytes>
std::shared_ptr<const Movie> ReadMovie(std::string *error, FileBytes &&...file)
{
    try {
        // Either a span or an owned buffer with its size is forwarded to the parser; only a
        // FormatError becomes nullptr with error text.
        return ToMovie(sf::SwfFile::Parse(std::forward<FileBytes>(file)..., sf::ParseMode::Lenient));
    } catch (const ParseError &e) {
        if (error)
            *error = e.what();
        return nullptr;
    }
}

} // namespace

std::shared_ptr<const Movie> ReadSwf(const uint8_t *data, size_t size, std::string *error)
{
    // A null pointer is read as an empty span, whatever size says.
    return ReadMovie(error, data ? Span(data, size) : Span());
}

std::shared_ptr<const Movie> ReadSwfFile(const std::string &path, std::string *error)
{
    // Only a regular file, opened without waiting (a FIFO or a device is refused), in one read
    // of its size: movies with photos run to many megabytes.
    std::uint64_t size = 0;
    std::string message;
    // OpenRegularFile fills in size and, on failure, message.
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
    // An empty file skips the read and goes straight to the parser.
    if (size > 0 && !inputfile::ReadAt(file.Get(), data.get(), static_cast<size_t>(size), 0)) {
        if (error)
            *error = "cannot read " + path;
        return nullptr;
    }
    // The buffer is moved into the parse together with its size.
    return ReadMovie(error, std::move(data), static_cast<size_t>(size));
}

} // namespace quillo::swfplayer
