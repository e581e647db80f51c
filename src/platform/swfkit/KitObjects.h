#pragma once
// The objects behind the kit's handles.

#include <cstdint>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/swfformat/Records.h"
#include "platform/swfkit/Kit.h"

namespace quillo::swfkit {

class MovieFile;
class ShapeImpl;
class SoundImpl;
class FontImpl;

// ---- actions --------------------------------------------------------------------------------

class ActionImpl : public SWFAction_s {
public:
    explicit ActionImpl(std::vector<std::uint8_t> bytes) : bytes(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes; // action records ending with the End action
};

// ---- bitmaps ----------------------------------------------------------------------------------

class BitmapImpl : public SWFBitmap_s, public Definition {
public:
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

    // Waits for a reduction that runs in the background; the stored data and size are final
    // afterwards.
    void Finish();
    // Reduces the photo in the background to `eighths` / 8 of its size (turned upright); when
    // that fails, `source` is stored as it is.
    void ReduceInBackground(std::shared_ptr<const std::vector<std::uint8_t>> source, int eighths, int orientation);

    int width = 0, height = 0;             // the photo's own size (upright): the shape's size
    int storedWidth = 0, storedHeight = 0; // the pixels the movie holds (fewer when reduced)
    std::vector<std::uint8_t> jpeg;        // DefineBitsJPEG2 data, when a JPEG
    std::vector<std::uint8_t> zlibPixels;  // DefineBitsLossless(2) data otherwise
    bool hasAlpha = false;

private:
    // Decodes `source` at `eighths` / 8, turned upright, into the stored JPEG.
    void Reduce(const std::vector<std::uint8_t> &source, int eighths, int orientation);

    std::future<void> m_pending;
};

// Decodes or converts image bytes into a bitmap; nullptr (with the reason) when nothing can.
// A `largestScale` above 0 is the largest scale (stage units per photo pixel) at which the movie
// shows the bitmap: the kit may then store fewer pixels than the photo has.
std::unique_ptr<BitmapImpl> MakeBitmap(const std::shared_ptr<const std::vector<std::uint8_t>> &bytes,
                                       std::string &error, double largestScale = 0);

// ---- shapes -------------------------------------------------------------------------------------

class ShapeImpl : public SWFShape_s, public Definition {
public:
    ShapeImpl();
    ~ShapeImpl() override;
    void DefineDependencies(SaveContext &ctx) override;
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

    SWFFill AddFill(const swfformat::FillStyle &fill, BitmapImpl *bitmap);
    void SetLine(std::uint16_t widthTwips, swfformat::Rgba color);
    void SetFill0(std::uint32_t index);
    void SetFill1(std::uint32_t index);
    void MoveTo(std::int32_t x, std::int32_t y);
    void LineTo(std::int32_t x, std::int32_t y);
    void CurveTo(std::int32_t cx, std::int32_t cy, std::int32_t ax, std::int32_t ay);
    void Circle(double radiusTwips);

    // The shape's bounds (edges and half the widest line) and the tag version it needs.
    swfformat::Rect Bounds() const;
    int Version() const;
    const swfformat::ShapeWithStyle &Records() const { return m_shape; }

private:
    void FlushStyleChange(bool forceMove);
    void GrowEdgeBounds(double x, double y);

    swfformat::ShapeWithStyle m_shape;
    std::vector<std::unique_ptr<SWFFill_s>> m_fillHandles;
    std::vector<BitmapImpl *> m_bitmaps;
    std::int32_t m_penX = 0, m_penY = 0;     // where the next edge starts, as the caller sees it
    std::int32_t m_drawX = 0, m_drawY = 0;   // where the last record left the pen
    bool m_moved = false;
    std::optional<std::uint32_t> m_pendingFill0, m_pendingFill1, m_pendingLine;
    bool m_hasEdges = false;
    double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
    std::uint16_t m_widestLine = 0;
    bool m_usesLine = false;
};

// ---- display items and timelines --------------------------------------------------------------

class Timeline;

} // namespace quillo::swfkit

struct SWFFill_s {
    quillo::swfkit::ShapeImpl *shape = nullptr;
    std::uint32_t index = 0; // 1-based fill style index
};

struct SWFInput_s {
    // Handed to the bitmap made from it (which may reduce it in the background); empty after.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

struct SWFSoundInstance_s {
    quillo::swfkit::SoundImpl *sound = nullptr;
    quillo::swfformat::SoundInfo info;
};

struct SWFDisplayItem_s {
    quillo::swfkit::Timeline *owner = nullptr;
    quillo::swfkit::Definition *character = nullptr;
    int depth = 0;
    std::optional<std::string> name;
    std::optional<int> clipDepth;
    double x = 0, y = 0;           // twips
    double xScale = 1, yScale = 1;
    double rotation = 0;           // degrees, counter-clockwise on the stage
    std::optional<quillo::swfformat::ColorTransform> colorTransform;

    bool placed = false;  // its PlaceObject2 with the character is in a closed frame
    bool removed = false;
    int placedDepth = 0;
    bool matrixChanged = false, colorChanged = false, nameChanged = false, clipChanged = false;

    quillo::swfformat::Matrix Matrix() const;
};

namespace quillo::swfkit {

// What a frame holds, in the order its tags are written after its label.
struct FrameOp {
    enum Kind { Place, Remove, Action, Sound } kind = Place;
    swfformat::PlaceObject2Tag place; // Place (characterId filled in at save time)
    Definition *character = nullptr;  // Place of a new item
    std::vector<std::uint8_t> action; // Action
    SoundImpl *sound = nullptr;       // Sound
    swfformat::SoundInfo soundInfo;
};

struct Frame {
    std::optional<std::string> label;
    std::vector<FrameOp> ops;
};

// The frames of the movie or of a clip. Changes to display items collect until the frame is
// closed and are written then, one PlaceObject2 per changed item; removals act in the open frame.
class Timeline {
public:
    SWFDisplayItem Add(Definition *character);
    void Remove(SWFDisplayItem item);
    void AddAction(const std::vector<std::uint8_t> &bytes);
    SWFSoundInstance StartSound(SoundImpl *sound);
    void StopSound(SoundImpl *sound);
    void Label(const std::string &label);
    void NextFrame();
    int ClosedFrames() const { return static_cast<int>(m_frames.size()); }

    // The closed frames, plus the open one when it holds anything. A movie's main timeline leaves
    // out an open frame that only takes items away.
    enum class End { Clip, MainTimeline };
    std::vector<Frame> FramesForSave(End end = End::Clip) const;
    // Defines every character and sound the frame uses.
    static void DefineFrameDependencies(const Frame &frame, SaveContext &ctx);
    // The frame's tags: label, display-list changes, actions and sounds, then ShowFrame.
    static std::vector<swfformat::TagRecord> FrameTags(const Frame &frame, SaveContext &ctx);

private:
    struct PendingOp {
        FrameOp::Kind kind;
        SWFDisplayItem item = nullptr; // Place
        int depth = 0;                 // Remove
        std::vector<std::uint8_t> action;
        SWFSoundInstance instance = nullptr;
    };

    Frame BuildOpenFrame() const;
    bool OpenFrameIsEmpty() const;
    bool OpenFrameOnlyRemoves() const;
    bool ItemsChangedInOpenFrame() const;

    std::vector<std::unique_ptr<SWFDisplayItem_s>> m_items;
    // The items placed in a closed frame and not taken away since, in the order of m_items: what
    // closing a frame looks at, so that a long timeline of short-lived items stays linear.
    std::vector<SWFDisplayItem_s *> m_onStage;
    std::vector<std::unique_ptr<SWFSoundInstance_s>> m_instances;
    std::vector<Frame> m_frames;
    std::vector<PendingOp> m_pending;
    std::optional<std::string> m_label;
    int m_depthCounter = 0;
};

// Adds a block to a timeline: a character becomes a display item, an action a DoAction.
SWFDisplayItem AddToTimeline(Timeline &timeline, SWFBlock block);

// ---- clips, buttons ---------------------------------------------------------------------------

class MovieClipImpl : public SWFMovieClip_s, public Definition {
public:
    void DefineDependencies(SaveContext &ctx) override;
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;
    Timeline timeline;
};

class ButtonImpl : public SWFButton_s, public Definition {
public:
    void DefineDependencies(SaveContext &ctx) override;
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

    struct Record {
        Definition *character;
        std::uint8_t states;
    };
    std::vector<Record> records;
    std::vector<swfformat::ButtonCondAction> actions;
};

// ---- fonts and texts ---------------------------------------------------------------------------

class FontImpl : public SWFFont_s, public Definition {
public:
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

    // Loads the FDB bytes (magic, then a DefineFont2 body without the id); false with a reason.
    bool Load(const std::vector<std::uint8_t> &file, std::string &error);
    std::optional<std::uint32_t> GlyphOf(std::uint32_t codePoint) const;
    // In font units (1024 per em).
    double Advance(std::uint32_t glyph) const;
    double Kerning(std::uint32_t leftCodePoint, std::uint32_t rightCodePoint) const;
    swfformat::Rect GlyphBounds(std::uint32_t glyph) const;

private:
    std::vector<std::uint8_t> m_body; // the DefineFont2 body after the id
    swfformat::DefineFont2Tag m_font;
    std::map<std::uint32_t, std::uint32_t> m_glyphOfCode;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int16_t> m_kerning;
};

class TextImpl : public SWFText_s, public Definition {
public:
    void DefineDependencies(SaveContext &ctx) override;
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

    void AddString(const std::string &utf8);

    FontImpl *font = nullptr;
    double height = 12; // stage units
    swfformat::Rgba color{0, 0, 0, 255};

private:
    struct Glyph {
        FontImpl *font;
        double height; // twips
        swfformat::Rgba color;
        std::uint32_t index;
        double x; // twips, from the text's origin
    };
    std::vector<Glyph> m_glyphs;
    double m_penX = 0;
    std::optional<std::uint32_t> m_previousCode;
    FontImpl *m_previousFont = nullptr;
};

// ---- sounds -------------------------------------------------------------------------------------

class SoundImpl : public SWFSound_s, public Definition {
public:
    SoundImpl(std::FILE *file, std::uint8_t flags);
    void WriteDefinition(SaveContext &ctx, std::uint16_t id) override;

private:
    std::FILE *m_file;
    long m_start;
    std::uint8_t m_flags;
};

// MP3 frames of a byte stream: the frames themselves (tags and junk left out) and their samples.
struct Mp3Frames {
    std::vector<std::uint8_t> data;
    std::uint32_t sampleCount = 0;
    int frameCount = 0;
};
Mp3Frames ExtractMp3Frames(const std::vector<std::uint8_t> &bytes);

} // namespace quillo::swfkit

struct SWFMovie_s {
    quillo::swfkit::Timeline timeline;
    double width = 320, height = 240; // stage units
    double rate = 12;
    quillo::swfformat::Rgba background{255, 255, 255, 255};

    // Writes the movie into `file` tag by tag, the header's length last. Throws FormatError for
    // what the format cannot hold and MovieFileError when the file cannot take it.
    void Save(int version, quillo::swfkit::MovieFile &file) const;
};
