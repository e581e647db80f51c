// The reader meets untrusted files: a movie holding every tag kind the record layer reads is
// damaged at random (a fixed sequence) many times over; reading each tag of each damaged copy must
// end either in a value or in FormatError, never anywhere else (the sanitizer build checks
// memory safety on top).

#include <gtest/gtest.h>

#include <random>

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/swfformat/TagCodes.h"

using namespace quillo::swfformat;

namespace {

// The decoded record is thrown away. Only whether ReadTagBody returns or throws, and what it
// throws, matters here.
void ReadTag(std::uint16_t code, std::span<const std::uint8_t> body, int swfVersion)
{
    (void)ReadTagBody(code, body, swfVersion);
}

// Builds an SWF 5 movie whose tags include shapes with gradients and a mid-shape style change, a
// font with layout and kerning, text, a button with conditional actions, a sound, two bitmaps, a
// sprite with nested tags, placements with and without clip actions, a removal, and the closing
// ShowFrame and End.
std::vector<std::uint8_t> Movie()
{
    RecordWriter tags;
    // Each tag is framed with its code and the body bytes that a separate RecordWriter produced,
    // then appended to the movie's tag stream.
    auto tag = [&](TagCode code, const RecordWriter &body) { tags.WriteTag(ToU16(code), body.Data()); };

    DefineShapeTag shape;
    shape.id = 1;
    shape.bounds = Rect{0, 2000, 0, 2000};
    FillStyle solid;
    solid.color = {1, 2, 3, 128};
    FillStyle gradient;
    gradient.type = FillRadialGradient;
    gradient.gradient.records = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 0}}};
    shape.shape.styles.fills = {solid, gradient};
    shape.shape.styles.lines = {LineStyle{20, {0, 0, 0, 255}}};
    StyleChangeRecord start;
    start.moveTo = Point{10, 10};
    start.fillStyle1 = 2;
    start.lineStyle = 1;
    StyleChangeRecord restyle;
    restyle.newStyles = ShapeStyles{{solid}, {}};
    restyle.fillStyle0 = 1;
    // The restyle record brings new style arrays partway through the shape, which the writer
    // accepts at shape version 3 but refuses at version 1.
    shape.shape.records = {start, StraightEdgeRecord{500, 0}, CurvedEdgeRecord{10, 500, -10, 500}, restyle,
                           StraightEdgeRecord{-500, -1000}};
    RecordWriter s;
    s.WriteDefineShape(shape, 3);
    tag(TagCode::DefineShape3, s);

    DefineFont2Tag font;
    font.id = 2;
    font.name = "F";
    StyleChangeRecord glyphStart;
    glyphStart.moveTo = Point{0, -700};
    glyphStart.fillStyle1 = 1;
    // The second glyph is left empty, so the font also holds a glyph with no records.
    font.glyphs = {Shape{1, 0, {glyphStart, StraightEdgeRecord{500, 0}, StraightEdgeRecord{0, 700}}}, Shape{}};
    font.codes = {'A', 'B'};
    font.layout = FontLayout{800, 200, 0, {600, 600}, {Rect{0, 500, -700, 0}, Rect{}}, {{'A', 'B', -20}}};
    RecordWriter f;
    f.WriteDefineFont2(font);
    tag(TagCode::DefineFont2, f);

    DefineTextTag text;
    text.id = 3;
    TextRecord record;
    record.fontId = 2;
    record.height = 400;
    record.color = Rgba{0, 0, 0, 255};
    record.glyphs = {{0, 240}, {1, 230}};
    text.records = {record};
    RecordWriter t;
    t.WriteDefineText(text, 2);
    tag(TagCode::DefineText2, t);

    DefineButton2Tag button;
    button.id = 4;
    button.characters = {ButtonRecord{0x0F, 1, 1, {}, {}}};
    button.actions = {{CondOverUpToOverDown, {0x07, 0x00}}, {CondOverDownToOverUp, {0x06, 0x00}}};
    RecordWriter b;
    b.WriteDefineButton2(button);
    tag(TagCode::DefineButton2, b);

    RecordWriter sound;
    sound.WriteDefineSound(DefineSoundTag{5, 0x2F, 1152, {0, 0, 0xFF, 0xFB, 0x90, 0x00}});
    tag(TagCode::DefineSound, sound);
    RecordWriter bits;
    bits.WriteDefineBitsLossless(DefineBitsLosslessTag{6, 5, 1, 1, 0, {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00}}, 2);
    tag(TagCode::DefineBitsLossless2, bits);
    RecordWriter jpeg;
    jpeg.WriteDefineBitsJpeg2(DefineBitsJpeg2Tag{7, {0xFF, 0xD8, 0xFF, 0xD9}});
    tag(TagCode::DefineBitsJpeg2, jpeg);

    PlaceObject2Tag place;
    place.depth = 1;
    place.characterId = 1;
    place.matrix = Matrix{0x8000, 0x8000, 100, -100, 200, 400};
    ColorTransform cx;
    cx.multA = 128;
    cx.addR = -20;
    place.colorTransform = cx;
    place.name = "a";
    place.clipDepth = 5;
    RecordWriter sprite;
    // A sprite body starts with its id, 8, and its frame count, 1, followed by its own tag stream
    // closed by End.
    sprite.U16(8);
    sprite.U16(1);
    RecordWriter p;
    p.WritePlaceObject2(place);
    sprite.WriteTag(ToU16(TagCode::PlaceObject2), p.Data());
    RecordWriter ss;
    SoundInfo info;
    info.syncNoMultiple = true;
    info.loopCount = 3;
    ss.WriteStartSound(StartSoundTag{5, info});
    sprite.WriteTag(ToU16(TagCode::StartSound), ss.Data());
    sprite.WriteTag(ToU16(TagCode::ShowFrame), {});
    sprite.WriteTag(ToU16(TagCode::End), {});
    tag(TagCode::DefineSprite, sprite);
    // The same placement also appears at the top level, outside the sprite.
    tags.WriteTag(ToU16(TagCode::PlaceObject2), p.Data());
    PlaceObject2Tag handlers;
    handlers.move = true;
    handlers.depth = 1;
    handlers.clipActions =
        ClipActions{ClipEventLoad | ClipEventEnterFrame,
                    {{ClipEventLoad, std::nullopt, {0x06, 0x00}}, {ClipEventEnterFrame, std::nullopt, {0x07, 0x00}}}};
    // This moving placement carries two clip action handlers and is written through the overload
    // that takes the tag value itself.
    tags.WriteTag(handlers);
    RecordWriter remove;
    remove.WriteRemoveObject2(RemoveObject2Tag{1});
    tag(TagCode::RemoveObject2, remove);
    tags.WriteTag(ToU16(TagCode::ShowFrame), {});
    tags.WriteTag(ToU16(TagCode::End), {});

    RecordWriter head;
    head.WriteRect(Rect{0, 3200, 0, 2400});
    head.U16(0x0C00);
    head.U16(1);
    RecordWriter file;
    // The header's length field counts the whole file: the 8 bytes of signature, version and
    // length, then the rectangle, rate and frame count in head, then the tags.
    file.WriteSwfHeader(SwfHeader{false, 5, static_cast<std::uint32_t>(8 + head.Size() + tags.Size()), {}, 0, 0});
    // Only the header's first 8 bytes are kept, because the rectangle, rate and frame count come
    // from head.
    std::vector<std::uint8_t> bytes(file.Data().begin(), file.Data().begin() + 8);
    bytes.insert(bytes.end(), head.Data().begin(), head.Data().end());
    bytes.insert(bytes.end(), tags.Data().begin(), tags.Data().end());
    return bytes;
}

} // namespace

TEST(SwfReaderOnDamagedFiles, EveryTagReadsOrFailsWithFormatError)
{
    const std::vector<std::uint8_t> original = Movie();
    // The undamaged movie reads completely.
    {
        const SwfFile swf = SwfFile::Parse(original);
        for (const Tag &tag : swf.Tags())
            EXPECT_NO_THROW(ReadTag(tag.code, tag.body, swf.Header().version)) << tag.code;
    }
    // A fixed seed makes every run damage the movie the same way, so a failure repeats.
    std::mt19937 random(20261214);
    int parsed = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> damaged = original;
        // Each round overwrites one to four bytes with random values.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            // Offsets start at 8, so the version and the length field are never changed either.
            // With N bytes, at runs from 8 to N - 1.
            const std::size_t at = 8 + random() % (damaged.size() - 8); // keep the signature
            damaged[at] = static_cast<std::uint8_t>(random());
        }
        // In about one round in eight, the copy is also cut to between 8 and N - 1 bytes.
        if (random() % 8 == 0)
            damaged.resize(8 + random() % (damaged.size() - 8));
        // A FormatError from Parse rejects the whole copy. Any other exception leaves the test
        // body and fails it.
        try {
            const SwfFile swf = SwfFile::Parse(damaged);
            ++parsed;
            for (const Tag &tag : swf.Tags()) {
                // Each tag's FormatError is caught on its own, so the tags after a bad one are
                // still read.
                try {
                    ReadTag(tag.code, tag.body, swf.Header().version);
                } catch (const FormatError &) {
                }
            }
        } catch (const FormatError &) {
        }
    }
    // At least one damaged copy must get past Parse, or the tag reads above would never run.
    EXPECT_GT(parsed, 0);
}
