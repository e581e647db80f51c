#pragma once
// A movie as the reader leaves it: header values, the character dictionary and the timelines,
// each a list of frames holding the control tags in file order.

#include "platform/swfformat/FormatConstants.h"
#include "platform/swfplayer/Geometry.h"
#include "platform/swfplayer/Shape.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillo::swfplayer {

using Bytes = std::vector<uint8_t>;

// Clip event handlers of a placed clip (onClipEvent): the events they answer and their actions.
using swfformat::ClipEvent;
using swfformat::ClipEventEnterFrame;
using swfformat::ClipEventLoad;
using swfformat::ClipEventMouseDown;
using swfformat::ClipEventMouseMove;
using swfformat::ClipEventMouseUp;
using swfformat::ClipEventUnload;

struct ClipAction {
    uint32_t events = 0;
    std::shared_ptr<const std::vector<uint8_t>> actions;
};

struct PlaceObject {
    uint16_t depth = 0;
    bool move = false; // modifies the object already at the depth
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::shared_ptr<const std::vector<ClipAction>> clipActions;
};

struct RemoveObject {
    uint16_t depth = 0;
};

struct DoAction {
    std::shared_ptr<const Bytes> actions;
};

struct SoundInfo {
    bool syncStop = false, syncNoMultiple = false;
    uint16_t loopCount = 1;
};

struct StartSound {
    uint16_t soundId = 0;
    SoundInfo info;
};

using ControlTag = std::variant<PlaceObject, RemoveObject, DoAction, StartSound>;

struct Timeline {
    uint16_t frameCount = 0; // as declared; frames.size() may differ in broken files
    std::vector<std::vector<ControlTag>> frames;
    std::vector<std::pair<std::string, uint16_t>> labels; // name, 0-based frame
    uint16_t TotalFrames() const
    {
        return static_cast<uint16_t>(std::max<size_t>(1, std::max<size_t>(frameCount, frames.size())));
    }
};

struct ShapeCharacter {
    Shape shape;
};

struct BitmapCharacter {
    enum class Format { Jpeg, Png, Lossless };
    Format format = Format::Jpeg;
    Bytes jpeg;                 // a complete JPEG stream (tables merged in, quirks repaired), or PNG data
    Bytes alphaZlib;            // JPEG with alpha: zlib-compressed 8-bit alpha plane
    uint8_t losslessFormat = 0; // 3 colour-mapped, 4 15-bit, 5 32-bit
    bool losslessAlpha = false;
    uint16_t width = 0, height = 0; // lossless: from the tag; JPEG: from the stream header
    uint16_t colorTableSize = 0;
    Bytes losslessZlib;
};

struct SpriteCharacter {
    Timeline timeline;
};

struct ButtonRecord {
    uint8_t states = 0; // 1 up, 2 over, 4 down, 8 hit test
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
};

struct ButtonAction {
    uint16_t conditions = 0; // DefineButton2 condition bits; 0x0008 (release) for DefineButton
    std::shared_ptr<const Bytes> actions;
};

struct ButtonCharacter {
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
    bool trackAsMenu = false;
};

struct FontCharacter {
    std::vector<Shape> glyphs; // in glyph space, 1024 units per em
    std::vector<uint16_t> codes;
    double emSize = 1024;
    std::string name;
};

struct TextGlyph {
    uint32_t index = 0;
    int32_t advance = 0;
};

struct TextRun {
    uint16_t fontId = 0;
    Rgba color;
    double x = 0, y = 0;
    double height = 0; // twips
    std::vector<TextGlyph> glyphs;
};

struct TextCharacter {
    Bounds bounds;
    Matrix matrix;
    std::vector<TextRun> runs;
};

struct SoundCharacter {
    uint8_t format = 0, rate = 0;
    bool is16Bit = false, stereo = false;
    uint32_t sampleCount = 0;
    std::shared_ptr<const Bytes> data;
};

using Character = std::variant<ShapeCharacter, BitmapCharacter, SpriteCharacter, ButtonCharacter, FontCharacter,
                               TextCharacter, SoundCharacter>;

struct Movie {
    uint8_t version = 0;
    uint32_t fileLength = 0;      // as declared in the header
    double width = 0, height = 0; // stage size in twips
    Bounds frameRect;
    double frameRate = 12;
    Rgba background{255, 255, 255, 255};
    std::map<uint16_t, std::shared_ptr<const Character>> dictionary;
    Timeline timeline;
    bool truncated = false; // the tag stream ended early or a tag was cut off
    std::vector<std::string> warnings;

    const Character *GetCharacter(uint16_t id) const
    {
        auto it = dictionary.find(id);
        return it == dictionary.end() ? nullptr : it->second.get();
    }
};

} // namespace quillo::swfplayer
