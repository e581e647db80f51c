/*
 * Records a timeline's display-list edits and writes them out as SWF frame tags. Edits to the open
 * frame go into a pending list (placements, removals, actions, sounds), while items already on the
 * stage carry change flags. NextFrame turns both into a Frame, then settles the items so the next
 * frame compares against what is now placed. At save time, FramesForSave yields the frames;
 * DefineFrameDependencies must run before FrameTags, which asks the context for character ids. The
 * C entry points ignore null or removed handles and only set fields and flags that the next frame
 * reads.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/swfkit/KitObjects.h"

using namespace quillo::swfformat;

quillo::swfformat::Matrix SWFDisplayItem_s::Matrix() const
{
    // Rotation is kept in degrees alongside a separate scale per axis; all are folded into one
    // matrix here. For example, rotation 90 with both scales 1 gives c≈0 and s=1, so scaleX≈0,
    // rotateSkew0=-1, rotateSkew1=1 and scaleY≈0.
    const double radians = rotation * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    quillo::swfformat::Matrix m;
    m.scaleX = ToFixed16(xScale * c);
    m.rotateSkew0 = ToFixed16(-xScale * s);
    m.rotateSkew1 = ToFixed16(yScale * s);
    m.scaleY = ToFixed16(yScale * c);
    auto twips = [](double v) {
        // Translations are clamped to ±2^30 twips before the int32 cast; a non-finite x or y
        // becomes 0.
        return static_cast<std::int32_t>(std::clamp(std::round(v), -1073741824.0, 1073741823.0));
    };
    m.translateX = std::isfinite(x) ? twips(x) : 0;
    m.translateY = std::isfinite(y) ? twips(y) : 0;
    return m;
}

namespace quillo::swfkit {

namespace {

// Out-of-range depths are clamped rather than rejected: -5 becomes 0 and 70000 becomes 65535.
std::uint16_t Depth16(int depth) { return static_cast<std::uint16_t>(std::clamp(depth, 0, 0xFFFF)); }

PlaceObject2Tag FullPlacement(const SWFDisplayItem_s &item)
{
    PlaceObject2Tag p;
    p.depth = Depth16(item.depth);
    // TagOf resolves the id through the save context, because ids exist only once the character
    // has been defined.
    p.characterId = 0; // filled in at save time
    p.matrix = item.Matrix();
    p.colorTransform = item.colorTransform;
    p.name = item.name;
    if (item.clipDepth)
        p.clipDepth = Depth16(*item.clipDepth);
    return p;
}

} // namespace

SWFDisplayItem Timeline::Add(Definition *character)
{
    auto item = std::make_unique<SWFDisplayItem_s>();
    item->owner = this;
    item->character = character;
    // Each added item gets a depth one above the last one handed out, so it stacks above earlier
    // additions unless setDepth changes it. The timeline owns the item through m_items, and the
    // caller gets a raw handle.
    item->depth = ++m_depthCounter;
    SWFDisplayItem raw = item.get();
    m_items.push_back(std::move(item));
    m_pending.push_back({FrameOp::Place, raw, 0, {}, nullptr});
    return raw;
}

void Timeline::Remove(SWFDisplayItem item)
{
    if (!item || item->owner != this || item->removed)
        return;
    item->removed = true;
    // A placement that has not been committed is simply cancelled, so no tag is ever written. Once
    // placed, the removal targets placedDepth, the depth the player knows, not a depth changed
    // since. The item stays in m_onStage until NextFrame drops it.
    if (!item->placed) {
        // Added in the open frame: it never appears.
        std::erase_if(m_pending, [&](const PendingOp &op) { return op.kind == FrameOp::Place && op.item == item; });
        return;
    }
    m_pending.push_back({FrameOp::Remove, nullptr, item->placedDepth, {}, nullptr});
}

void Timeline::AddAction(const std::vector<std::uint8_t> &bytes)
{
    m_pending.push_back({FrameOp::Action, nullptr, 0, bytes, nullptr});
}

SWFSoundInstance Timeline::StartSound(SoundImpl *sound)
{
    // The instance's info is copied when the frame is built, so setters called on it before
    // NextFrame take effect.
    auto instance = std::make_unique<SWFSoundInstance_s>();
    instance->sound = sound;
    SWFSoundInstance raw = instance.get();
    m_instances.push_back(std::move(instance));
    m_pending.push_back({FrameOp::Sound, nullptr, 0, {}, raw});
    return raw;
}

void Timeline::StopSound(SoundImpl *sound)
{
    // A stop is a start-sound op for the same sound with syncStop set.
    SWFSoundInstance instance = StartSound(sound);
    instance->info.syncStop = true;
}

void Timeline::Label(const std::string &label) { m_label = label; }

bool Timeline::ItemsChangedInOpenFrame() const
{
    return std::any_of(m_onStage.begin(), m_onStage.end(), [](const SWFDisplayItem_s *item) {
        return item->placed && !item->removed &&
               (item->matrixChanged || item->colorChanged || item->nameChanged || item->clipChanged ||
                item->depth != item->placedDepth);
    });
}

bool Timeline::OpenFrameIsEmpty() const
{
    return !m_label && m_pending.empty() && !ItemsChangedInOpenFrame();
}

// A frame with no pending ops also counts as only removing.
bool Timeline::OpenFrameOnlyRemoves() const
{
    return !m_label && !ItemsChangedInOpenFrame() &&
           std::all_of(m_pending.begin(), m_pending.end(),
                       [](const PendingOp &op) { return op.kind == FrameOp::Remove; });
}

namespace {

// An item placed in an earlier frame: moved to another depth, it is removed and placed anew;
// otherwise what changed is sent as a move.
void AddChangesOf(const SWFDisplayItem_s &item, Frame &frame)
{
    if (!item.placed || item.removed)
        return;
    // A move cannot change an item's depth, so the item is removed from its old depth and placed
    // in full at the new one.
    if (item.depth != item.placedDepth) {
        FrameOp remove;
        remove.kind = FrameOp::Remove;
        remove.place.depth = Depth16(item.placedDepth);
        frame.ops.push_back(remove);
        FrameOp place;
        place.place = FullPlacement(item);
        place.character = item.character;
        frame.ops.push_back(place);
    } else if (item.matrixChanged || item.colorChanged || item.nameChanged || item.clipChanged) {
        // Only the fields that changed are sent; the player keeps the rest from the earlier
        // placement.
        FrameOp op;
        op.place.move = true;
        op.place.depth = Depth16(item.depth);
        if (item.matrixChanged)
            op.place.matrix = item.Matrix();
        // A colour change with no transform left sends a default-constructed transform.
        if (item.colorChanged)
            op.place.colorTransform = item.colorTransform.value_or(ColorTransform{});
        if (item.nameChanged)
            op.place.name = item.name;
        if (item.clipChanged && item.clipDepth)
            op.place.clipDepth = Depth16(*item.clipDepth);
        frame.ops.push_back(op);
    }
}

} // namespace

Frame Timeline::BuildOpenFrame() const
{
    Frame frame;
    frame.label = m_label;
    // Items placed in earlier frames: one PlaceObject2 each with what changed.
    for (const SWFDisplayItem_s *onStage : m_onStage)
        AddChangesOf(*onStage, frame);
    // Pending ops follow the changes to stage items, in the order they were called.
    for (const PendingOp &pending : m_pending) {
        FrameOp op;
        op.kind = pending.kind;
        switch (pending.kind) {
        case FrameOp::Place:
            op.place = FullPlacement(*pending.item);
            op.character = pending.item->character;
            break;
        case FrameOp::Remove:
            op.place.depth = Depth16(pending.depth);
            break;
        case FrameOp::Action:
            op.action = pending.action;
            break;
        case FrameOp::Sound:
            op.sound = pending.instance->sound;
            op.soundInfo = pending.instance->info;
            break;
        }
        frame.ops.push_back(std::move(op));
    }
    return frame;
}

void Timeline::NextFrame()
{
    // The frame is built before anything is settled, since building reads the change flags and
    // placedDepth.
    m_frames.push_back(BuildOpenFrame());
    auto settle = [](SWFDisplayItem_s &item) {
        item.placedDepth = item.depth;
        item.matrixChanged = item.colorChanged = item.nameChanged = item.clipChanged = false;
    };
    // Removed items leave the stage first, so they are neither settled nor seen by later frames.
    std::erase_if(m_onStage, [](const SWFDisplayItem_s *item) { return item->removed; });
    for (SWFDisplayItem_s *item : m_onStage)
        settle(*item);
    for (const PendingOp &pending : m_pending)
        if (pending.kind == FrameOp::Place) {
            pending.item->placed = true;
            // Newly placed items join the stage with placedDepth equal to their depth and cleared
            // flags, so only later edits count as changes.
            settle(*pending.item);
            m_onStage.push_back(pending.item);
        }
    m_pending.clear();
    m_label.reset();
}

std::vector<Frame> Timeline::FramesForSave(End end) const
{
    // A copy is returned, so saving leaves the open frame open and the timeline editable.
    std::vector<Frame> frames = m_frames;
    // A movie whose last frame was closed with its items still on the stage and then took them
    // away would end on an extra frame of empty stage: playback never stops on it (the last
    // closed frame loops or stops), but frame-by-frame export renders it as a blank frame at
    // the end of the video. A clip keeps such a frame, since it loops through it.
    const bool dropOpenFrame =
        OpenFrameIsEmpty() || (end == End::MainTimeline && !m_frames.empty() && OpenFrameOnlyRemoves());
    if (!dropOpenFrame)
        frames.push_back(BuildOpenFrame());
    return frames;
}

// Characters and sounds must be defined before FrameTags asks for their ids.
void Timeline::DefineFrameDependencies(const Frame &frame, SaveContext &ctx)
{
    for (const FrameOp &op : frame.ops) {
        if (op.kind == FrameOp::Place && op.character)
            ctx.Define(op.character);
        else if (op.kind == FrameOp::Sound && op.sound)
            ctx.Define(op.sound);
    }
}

namespace {

TagRecord TagOf(const FrameOp &op, SaveContext &ctx)
{
    switch (op.kind) {
    case FrameOp::Place: {
        PlaceObject2Tag place = op.place;
        if (op.character)
            place.characterId = ctx.IdOf(op.character);
        return place;
    }
    case FrameOp::Remove:
        return RemoveObject2Tag{op.place.depth};
    case FrameOp::Action:
        return DoActionTag{op.action};
    case FrameOp::Sound:
        return StartSoundTag{ctx.IdOf(op.sound), op.soundInfo};
    }
    return ShowFrameTag{};
}

} // namespace

std::vector<TagRecord> Timeline::FrameTags(const Frame &frame, SaveContext &ctx)
{
    std::vector<TagRecord> tags;
    // A frame yields its label first, then one tag per op, then a ShowFrame.
    if (frame.label)
        tags.push_back(FrameLabelTag{*frame.label});
    for (const FrameOp &op : frame.ops)
        tags.push_back(TagOf(op, ctx));
    tags.push_back(ShowFrameTag{});
    return tags;
}

// ---- movie clips ------------------------------------------------------------------------------

void MovieClipImpl::DefineDependencies(SaveContext &ctx)
{
    for (const Frame &frame : timeline.FramesForSave())
        Timeline::DefineFrameDependencies(frame, ctx);
}

void MovieClipImpl::WriteDefinition(SaveContext &ctx, std::uint16_t id)
{
    std::vector<Frame> frames = timeline.FramesForSave();
    // Even an empty clip then writes a single ShowFrame.
    if (frames.empty())
        frames.emplace_back(); // a clip always has at least one frame
    SpriteTag sprite;
    sprite.id = id;
    // The count is capped at 65535.
    sprite.frameCount = static_cast<std::uint16_t>(std::min<std::size_t>(frames.size(), 0xFFFF));
    for (const Frame &frame : frames)
        for (TagRecord &tag : Timeline::FrameTags(frame, ctx))
            sprite.tags.push_back(std::move(tag));
    ctx.Out().WriteTag(sprite);
}

} // namespace quillo::swfkit

using namespace quillo::swfkit;

namespace {
bool Usable(SWFDisplayItem item) { return item && !item->removed; }
} // namespace

void SWFDisplayItem_setDepth(SWFDisplayItem item, int depth)
{
    if (!Usable(item))
        return;
    // Only depths from 1 to 65535 are accepted; others are ignored with a warning, and the old
    // depth is kept.
    if (depth < 1 || depth > 0xFFFF) {
        ReportWarning("display depth " + std::to_string(depth) + " out of range");
        return;
    }
    item->depth = depth;
}

void SWFDisplayItem_setName(SWFDisplayItem item, const char *name)
{
    if (!Usable(item) || !name)
        return;
    item->name = name;
    item->nameChanged = true;
}

void SWFDisplayItem_setMaskLevel(SWFDisplayItem item, int level)
{
    if (!Usable(item))
        return;
    // Level 0 or less: the item masks nothing.
    if (level <= 0)
        item->clipDepth.reset();
    else
        item->clipDepth = std::min(level, 0xFFFF);
    // Clip depths above 65535 are capped.
    item->clipChanged = true;
}

void SWFDisplayItem_moveTo(SWFDisplayItem item, double x, double y)
{
    if (!Usable(item))
        return;
    // Positions are absolute and converted from pixels to twips; move adds the same way.
    item->x = Twips::FromPixels(x);
    item->y = Twips::FromPixels(y);
    item->matrixChanged = true;
}

void SWFDisplayItem_move(SWFDisplayItem item, double dx, double dy)
{
    if (!Usable(item))
        return;
    item->x += Twips::FromPixels(dx);
    item->y += Twips::FromPixels(dy);
    item->matrixChanged = true;
}

void SWFDisplayItem_scale(SWFDisplayItem item, double xScale, double yScale)
{
    if (!Usable(item))
        return;
    // A factor that is not finite (the inverse of a zero scale) would poison every later frame:
    // the scale is kept instead. No message: a slide with a zero scale would raise one per frame.
    if (!std::isfinite(xScale) || !std::isfinite(yScale))
        return;
    // Scales multiply, so 2 followed by 0.5 returns to the original size.
    item->xScale *= xScale;
    item->yScale *= yScale;
    item->matrixChanged = true;
}

void SWFDisplayItem_rotate(SWFDisplayItem item, double degrees)
{
    if (!Usable(item) || !std::isfinite(degrees))
        return;
    // fmod keeps the angle within ±360: 350 plus 20 gives 10, and -30 stays -30.
    item->rotation = std::fmod(item->rotation + degrees, 360.0);
    item->matrixChanged = true;
}

void SWFDisplayItem_setColorMult(SWFDisplayItem item, float r, float g, float b, float a)
{
    if (!Usable(item))
        return;
    // Only the multiply terms are replaced; any other parts of an existing transform are kept.
    quillo::swfformat::ColorTransform cx = item->colorTransform.value_or(quillo::swfformat::ColorTransform{});
    cx.multR = quillo::swfformat::ToFixed8(r);
    cx.multG = quillo::swfformat::ToFixed8(g);
    cx.multB = quillo::swfformat::ToFixed8(b);
    cx.multA = quillo::swfformat::ToFixed8(a);
    item->colorTransform = cx;
    item->colorChanged = true;
}

SWFMovieClip newSWFMovieClip(void) { return NewBlock<MovieClipImpl>(); }

// Adds a block to a timeline: a character becomes a display item, an action a DoAction.
SWFDisplayItem quillo::swfkit::AddToTimeline(Timeline &timeline, SWFBlock block)
{
    if (!block) {
        ReportError("nothing to add (NULL block)");
        return nullptr;
    }
    // Actions are checked first because they add a DoAction rather than a display item and return
    // no handle.
    if (auto *action = dynamic_cast<ActionImpl *>(block)) {
        timeline.AddAction(action->bytes);
        return nullptr;
    }
    if (dynamic_cast<BitmapImpl *>(block)) {
        // The format places no bitmaps, only shapes filled with them.
        ReportError("a bitmap cannot be placed by itself; make a shape of it (newSWFShapeFromBitmap)");
        return nullptr;
    }
    // Any other block that has a character definition becomes a display item.
    if (Definition *character = CharacterOf(block)) {
        return timeline.Add(character);
    }
    ReportError("this kind of block cannot be added to a timeline");
    return nullptr;
}

SWFDisplayItem SWFMovieClip_add(SWFMovieClip clip, SWFBlock block)
{
    auto *impl = dynamic_cast<MovieClipImpl *>(clip);
    if (!impl)
        return nullptr;
    // Only direct self-containment is caught here.
    if (block == clip) {
        ReportError("a movie clip cannot contain itself");
        return nullptr;
    }
    return AddToTimeline(impl->timeline, block);
}

void SWFMovieClip_remove(SWFMovieClip clip, SWFDisplayItem item)
{
    if (auto *impl = dynamic_cast<MovieClipImpl *>(clip))
        impl->timeline.Remove(item);
}

void SWFMovieClip_nextFrame(SWFMovieClip clip)
{
    if (auto *impl = dynamic_cast<MovieClipImpl *>(clip))
        impl->timeline.NextFrame();
}

void SWFMovieClip_labelFrame(SWFMovieClip clip, const char *label)
{
    if (auto *impl = dynamic_cast<MovieClipImpl *>(clip); impl && label)
        impl->timeline.Label(label);
}

SWFSoundInstance SWFMovieClip_startSound(SWFMovieClip clip, SWFSound sound)
{
    auto *impl = dynamic_cast<MovieClipImpl *>(clip);
    auto *soundImpl = dynamic_cast<SoundImpl *>(sound);
    if (!impl || !soundImpl)
        return nullptr;
    return impl->timeline.StartSound(soundImpl);
}

void SWFMovieClip_stopSound(SWFMovieClip clip, SWFSound sound)
{
    auto *impl = dynamic_cast<MovieClipImpl *>(clip);
    auto *soundImpl = dynamic_cast<SoundImpl *>(sound);
    if (impl && soundImpl)
        impl->timeline.StopSound(soundImpl);
}

void SWFSoundInstance_setNoMultiple(SWFSoundInstance instance)
{
    if (instance)
        instance->info.syncNoMultiple = true;
}

void SWFSoundInstance_setLoopCount(SWFSoundInstance instance, int count)
{
    if (instance)
        instance->info.loopCount = static_cast<std::uint16_t>(std::clamp(count, 0, 0xFFFF));
}
