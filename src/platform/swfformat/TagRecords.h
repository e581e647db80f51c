#pragma once
// The SWF tags as one sum type: a record struct per tag that the kit writes or the player reads,
// and an opaque record for every other tag. RecordReader::ReadTag turns a tag's bytes into a
// TagRecord and RecordWriter::WriteTag turns it back; each is the mirror of the other.
//
// A record holds what its tag says, not how it was encoded: the code follows from the record's
// type (and its version where one struct serves several codes), the header form and the field
// widths are the writer's choice (Records.h).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/swfformat/Records.h"

namespace quillo::swfformat {

struct EndTag {
    bool operator==(const EndTag &) const = default;
};

struct ShowFrameTag {
    bool operator==(const ShowFrameTag &) const = default;
};

struct SetBackgroundColorTag {
    Rgba color; // written as RGB; reads back opaque
    bool operator==(const SetBackgroundColorTag &) const = default;
};

// The frame's label. (From SWF 6 a trailing byte may mark a named anchor; it is not read.)
struct FrameLabelTag {
    std::string label;
    bool operator==(const FrameLabelTag &) const = default;
};

// PlaceObject (SWF 1): always a new character; the colour transform has no alpha.
struct PlaceObjectTag {
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    Matrix matrix;
    std::optional<ColorTransform> colorTransform;
    bool operator==(const PlaceObjectTag &) const = default;
};

struct RemoveObjectTag {
    std::uint16_t characterId = 0;
    std::uint16_t depth = 0;
    bool operator==(const RemoveObjectTag &) const = default;
};

struct DoActionTag {
    std::vector<std::uint8_t> actions; // action records including the closing End action (0)
    bool operator==(const DoActionTag &) const = default;
};

// DefineBits: JPEG data that needs the movie's JPEGTables.
struct DefineBitsTag {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const DefineBitsTag &) const = default;
};

struct JpegTablesTag {
    std::vector<std::uint8_t> data;
    bool operator==(const JpegTablesTag &) const = default;
};

// DefineBitsJPEG3: JPEG (or PNG) data and the zlib-compressed alpha plane.
struct DefineBitsJpeg3Tag {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> alphaZlib;
    bool operator==(const DefineBitsJpeg3Tag &) const = default;
};

// DefineButton (version 1): records without colour transforms, then the actions run on release.
struct DefineButtonTag {
    std::uint16_t id = 0;
    std::vector<ButtonRecord> characters; // colorTransform unused
    std::vector<std::uint8_t> actions;    // including the closing End action (0)
    bool operator==(const DefineButtonTag &) const = default;
};

// DefineButtonCxform: one colour transform (without alpha) for every record of a DefineButton.
struct DefineButtonCxformTag {
    std::uint16_t buttonId = 0;
    ColorTransform colorTransform;
    bool operator==(const DefineButtonCxformTag &) const = default;
};

// DefineFont (version 1): glyph shapes only.
struct DefineFontTag {
    std::uint16_t id = 0;
    std::vector<Shape> glyphs;
    bool operator==(const DefineFontTag &) const = default;
};

// Any other tag, and a tag whose body is already encoded: its code and body as they are.
struct OpaqueTag {
    std::uint16_t code = 0;
    std::vector<std::uint8_t> body;
    bool operator==(const OpaqueTag &) const = default;
};

struct TagRecord;

// DefineSprite: a movie clip's own timeline. Its tags end with an End tag, which the list leaves
// out (the writer adds it). Inside a sprite only control tags are read as records; definitions,
// which the format does not allow there, stay opaque.
struct SpriteTag {
    std::uint16_t id = 0;
    std::uint16_t frameCount = 0;
    std::vector<TagRecord> tags;
    bool operator==(const SpriteTag &other) const;
};

using TagVariant =
    std::variant<EndTag, ShowFrameTag, SetBackgroundColorTag, FrameLabelTag, PlaceObjectTag, PlaceObject2Tag,
                 RemoveObjectTag, RemoveObject2Tag, DoActionTag, StartSoundTag, DefineShapeTag, DefineBitsTag,
                 JpegTablesTag, DefineBitsJpeg2Tag, DefineBitsJpeg3Tag, DefineBitsLosslessTag, DefineButtonTag,
                 DefineButton2Tag, DefineButtonCxformTag, DefineFontTag, DefineFont2Tag, DefineTextTag,
                 DefineSoundTag, SpriteTag, OpaqueTag>;

// One tag: a variant of the records above (a struct so that a sprite can hold a list of them).
struct TagRecord : TagVariant {
    using TagVariant::TagVariant;
    bool operator==(const TagRecord &) const = default;
};

inline bool SpriteTag::operator==(const SpriteTag &other) const
{
    return id == other.id && frameCount == other.frameCount && tags == other.tags;
}

// The tag code that a record is written with.
std::uint16_t CodeOf(const TagRecord &tag);

} // namespace quillo::swfformat
