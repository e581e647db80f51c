// ReadTag and WriteTag: a tag's code and body to its record and back, side by side so that the
// two directions can be read against each other. The records' own fields are read and written
// by the per-record functions of RecordReader and RecordWriter.

#include "platform/swfformat/RecordReader.h"
#include "platform/swfformat/RecordWriter.h"
#include "platform/swfformat/SwfFile.h"
#include "platform/swfformat/TagCodes.h"

namespace quillo::swfformat {

namespace {

// The tags a sprite's timeline may hold.
bool IsControlTag(TagCode code)
{
    // ReadTagBody uses this only for tags inside a sprite; any other code there is kept as opaque
    // bytes instead of being decoded.
    switch (code) {
    case TagCode::End:
    case TagCode::ShowFrame:
    case TagCode::PlaceObject:
    case TagCode::PlaceObject2:
    case TagCode::RemoveObject:
    case TagCode::RemoveObject2:
    case TagCode::DoAction:
    case TagCode::StartSound:
    case TagCode::FrameLabel:
    case TagCode::SoundStreamHead:
    case TagCode::SoundStreamHead2:
    case TagCode::SoundStreamBlock:
        return true;
    default:
        return false;
    }
}

// Records own their bytes, so the spans into the file or sprite body are copied and the record
// outlives the source buffer.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The code of each record type; versioned records pick theirs by version.
struct CodeOfRecord {
    TagCode operator()(const EndTag &) const { return TagCode::End; }
    TagCode operator()(const ShowFrameTag &) const { return TagCode::ShowFrame; }
    TagCode operator()(const SetBackgroundColorTag &) const { return TagCode::SetBackgroundColor; }
    TagCode operator()(const FrameLabelTag &) const { return TagCode::FrameLabel; }
    TagCode operator()(const PlaceObjectTag &) const { return TagCode::PlaceObject; }
    TagCode operator()(const PlaceObject2Tag &) const { return TagCode::PlaceObject2; }
    TagCode operator()(const RemoveObjectTag &) const { return TagCode::RemoveObject; }
    TagCode operator()(const RemoveObject2Tag &) const { return TagCode::RemoveObject2; }
    TagCode operator()(const DoActionTag &) const { return TagCode::DoAction; }
    TagCode operator()(const StartSoundTag &) const { return TagCode::StartSound; }
    TagCode operator()(const DefineShapeTag &t) const
    {
        // Version 3 or more gives DefineShape3, 2 gives DefineShape2, and any other value, 0
        // included, gives DefineShape. This matches the version that WriteRecordBody passes to the
        // writer.
        return t.version >= 3 ? TagCode::DefineShape3 : t.version == 2 ? TagCode::DefineShape2 : TagCode::DefineShape;
    }
    TagCode operator()(const DefineBitsTag &) const { return TagCode::DefineBits; }
    TagCode operator()(const JpegTablesTag &) const { return TagCode::JpegTables; }
    TagCode operator()(const DefineBitsJpeg2Tag &) const { return TagCode::DefineBitsJpeg2; }
    TagCode operator()(const DefineBitsJpeg3Tag &) const { return TagCode::DefineBitsJpeg3; }
    TagCode operator()(const DefineBitsLosslessTag &t) const
    {
        // Any version below 2 is written as DefineBitsLossless.
        return t.version >= 2 ? TagCode::DefineBitsLossless2 : TagCode::DefineBitsLossless;
    }
    TagCode operator()(const DefineButtonTag &) const { return TagCode::DefineButton; }
    TagCode operator()(const DefineButton2Tag &) const { return TagCode::DefineButton2; }
    TagCode operator()(const DefineButtonCxformTag &) const { return TagCode::DefineButtonCxform; }
    TagCode operator()(const DefineFontTag &) const { return TagCode::DefineFont; }
    TagCode operator()(const DefineFont2Tag &) const { return TagCode::DefineFont2; }
    TagCode operator()(const DefineTextTag &t) const
    {
        // Any version below 2 is written as DefineText.
        return t.version >= 2 ? TagCode::DefineText2 : TagCode::DefineText;
    }
    TagCode operator()(const DefineSoundTag &) const { return TagCode::DefineSound; }
    TagCode operator()(const SpriteTag &) const { return TagCode::DefineSprite; }
    // An unknown code is cast back, so CodeOf returns the same number it was read with.
    TagCode operator()(const OpaqueTag &t) const { return static_cast<TagCode>(t.code); }
};

// The body of each record type: the mirror of ReadTagBody below.
struct WriteRecordBody {
    // Each case is the counterpart of a ReadTagBody case. DoAction, JpegTables and opaque tags
    // were kept raw when read, so they are written back raw.
    RecordWriter &w;
    void operator()(const EndTag &) const {}
    void operator()(const ShowFrameTag &) const {}
    void operator()(const SetBackgroundColorTag &t) const { w.WriteRgb(t.color); }
    void operator()(const FrameLabelTag &t) const { w.String(t.label); }
    void operator()(const PlaceObjectTag &t) const { w.WritePlaceObject(t); }
    void operator()(const PlaceObject2Tag &t) const { w.WritePlaceObject2(t); }
    void operator()(const RemoveObjectTag &t) const { w.WriteRemoveObject(t); }
    void operator()(const RemoveObject2Tag &t) const { w.WriteRemoveObject2(t); }
    void operator()(const DoActionTag &t) const { w.Bytes(t.actions); }
    void operator()(const StartSoundTag &t) const { w.WriteStartSound(t); }
    // The record's own version selects the layout, the same one that CodeOfRecord uses for the
    // code.
    void operator()(const DefineShapeTag &t) const { w.WriteDefineShape(t, t.version); }
    void operator()(const DefineBitsTag &t) const { w.WriteDefineBits(t); }
    void operator()(const JpegTablesTag &t) const { w.Bytes(t.data); }
    void operator()(const DefineBitsJpeg2Tag &t) const { w.WriteDefineBitsJpeg2(t); }
    void operator()(const DefineBitsJpeg3Tag &t) const { w.WriteDefineBitsJpeg3(t); }
    void operator()(const DefineBitsLosslessTag &t) const { w.WriteDefineBitsLossless(t, t.version); }
    void operator()(const DefineButtonTag &t) const { w.WriteDefineButton(t); }
    void operator()(const DefineButton2Tag &t) const { w.WriteDefineButton2(t); }
    void operator()(const DefineButtonCxformTag &t) const { w.WriteDefineButtonCxform(t); }
    void operator()(const DefineFontTag &t) const { w.WriteDefineFont(t); }
    void operator()(const DefineFont2Tag &t) const { w.WriteDefineFont2(t); }
    void operator()(const DefineTextTag &t) const { w.WriteDefineText(t, t.version); }
    void operator()(const DefineSoundTag &t) const { w.WriteDefineSound(t); }
    void operator()(const SpriteTag &t) const { w.WriteSprite(t); }
    void operator()(const OpaqueTag &t) const { w.Bytes(t.body); }
};

} // namespace

// This is the code WriteTag puts in the header.
std::uint16_t CodeOf(const TagRecord &tag) { return ToU16(std::visit(CodeOfRecord{}, tag)); }

// One line per tag code: a table in the form of a switch.
TagRecord ReadTagBody(std::uint16_t code, std::span<const std::uint8_t> body, int swfVersion, bool inSprite,
                      std::vector<std::string> *leftOut)
{
    const auto tagCode = static_cast<TagCode>(code);
    // This check comes before any decoding, so a definition tag inside a sprite never reaches its
    // Read function.
    if (inSprite && !IsControlTag(tagCode))
        return OpaqueTag{code, Copy(body)};
    // The movie's version is passed on for layouts that depend on it, and `leftOut` is passed
    // through to the reader.
    RecordReader r(body, swfVersion, leftOut);
    switch (tagCode) {
    case TagCode::End: return EndTag{};
    case TagCode::ShowFrame: return ShowFrameTag{};
    case TagCode::SetBackgroundColor: return SetBackgroundColorTag{r.ReadRgb()};
    case TagCode::FrameLabel: return FrameLabelTag{r.ReadString()};
    case TagCode::PlaceObject: return r.ReadPlaceObject();
    case TagCode::PlaceObject2: return r.ReadPlaceObject2();
    case TagCode::RemoveObject: return r.ReadRemoveObject();
    case TagCode::RemoveObject2: return r.ReadRemoveObject2();
    case TagCode::DoAction: return DoActionTag{Copy(body)};
    case TagCode::StartSound: return r.ReadStartSound();
    case TagCode::DefineShape: return r.ReadDefineShape(1);
    case TagCode::DefineShape2: return r.ReadDefineShape(2);
    case TagCode::DefineShape3: return r.ReadDefineShape(3);
    case TagCode::DefineBits: return r.ReadDefineBits();
    case TagCode::JpegTables: return JpegTablesTag{Copy(body)};
    case TagCode::DefineBitsJpeg2: return r.ReadDefineBitsJpeg2();
    case TagCode::DefineBitsJpeg3: return r.ReadDefineBitsJpeg3();
    case TagCode::DefineBitsLossless: return r.ReadDefineBitsLossless(1);
    case TagCode::DefineBitsLossless2: return r.ReadDefineBitsLossless(2);
    case TagCode::DefineButton: return r.ReadDefineButton();
    case TagCode::DefineButton2: return r.ReadDefineButton2();
    case TagCode::DefineButtonCxform: return r.ReadDefineButtonCxform();
    case TagCode::DefineFont: return r.ReadDefineFont();
    case TagCode::DefineFont2: return r.ReadDefineFont2();
    case TagCode::DefineText: return r.ReadDefineText(1);
    case TagCode::DefineText2: return r.ReadDefineText(2);
    case TagCode::DefineSound: return r.ReadDefineSound();
    case TagCode::DefineSprite: return r.ReadSprite();
    // An unknown code keeps a copy of its body, so WriteTag writes it back unchanged.
    default: return OpaqueTag{code, Copy(body)};
    }
}

TagRecord RecordReader::ReadTag(bool inSprite)
{
    const TagHeader header = ReadTagHeader();
    // The body is exactly `header.length` bytes.
    return ReadTagBody(header.code, ReadBytes(header.length), m_version, inSprite, m_leftOut);
}

// The sprite's tags are found by the one tag-list walk (ParseDefineSprite); each becomes its record.
SpriteTag RecordReader::ReadSprite()
{
    // This consumes the rest of this reader's data and uses ParseDefineSprite's default strict
    // mode, so a cut-off inner tag throws FormatError.
    const DefineSpriteTag parsed = ParseDefineSprite(ReadRest());
    SpriteTag sprite{parsed.id, parsed.frameCount, {}};
    for (const Tag &tag : parsed.tags)
        if (tag.code != ToU16(TagCode::End))
            sprite.tags.push_back(ReadTagBody(tag.code, tag.body, m_version, true, m_leftOut));
    return sprite;
}

void RecordWriter::WriteTag(const TagRecord &tag)
{
    // The body goes into a separate writer with the same version, so its length is known before
    // the header is written.
    RecordWriter body(m_version);
    std::visit(WriteRecordBody{body}, static_cast<const TagVariant &>(tag));
    // Align flushes pending bits so that Data() holds the whole body. The (code, body) overload
    // then chooses the short or long header.
    body.Align();
    WriteTag(CodeOf(tag), body.Data());
}

void RecordWriter::WriteSprite(const SpriteTag &sprite)
{
    U16(sprite.id);
    U16(sprite.frameCount);
    // Each nested tag is written with its own header into this writer's buffer, after the 4-byte
    // id and frame count.
    for (const TagRecord &tag : sprite.tags)
        WriteTag(tag);
    // The closing End is what ParseTagList stops at when the sprite is read back.
    WriteTag(EndTag{});
}

} // namespace quillo::swfformat
