/*
 * Runs a movie: the main timeline and every clip form a tree of DisplayObjects that is built and
 * changed by replaying each frame's control tags. Frame scripts and clip-event handlers are queued
 * while the tree changes and are run by the Avm1 interpreter afterwards. AdvanceFrame drives
 * preview playback; SeekExportFrame drives export, where only the seek moves the main timeline and
 * that timeline's own frame scripts are skipped. Mouse input finds the topmost button under the
 * pointer by hit-testing its hit-state shapes, switches its state children and runs its condition
 * actions on its parent's timeline. Rendering composes matrices and colour transforms down the
 * tree and applies clip-depth masks, while a bitmap cache decodes photos at reduced scales.
 */
#include "platform/swfplayer/Player.h"

#include "platform/swfplayer/Avm1.h"
#include "platform/swfplayer/BitmapDecoder.h"
#include "platform/swfplayer/BitmapPrefetch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

namespace quillo::swfplayer {
namespace {

// Lower-cases byte by byte with the C locale rules; GetUrl uses it to match the fscommand: prefix
// in any case.
std::string Lower(std::string s)
{
    for (char &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Empty bounds are skipped rather than united, so a default (all-zero, hence empty) start value
// does not stretch the result to the origin.
Bounds Unite(const Bounds &a, const Bounds &b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax), std::max(a.yMax, b.yMax)};
}

// Caps both the length of the script queue and the number of runs in one RunQueuedActions; queued
// runs beyond it are dropped.
constexpr size_t kMaxQueuedRuns = 10000;
// Limits against sprites that place themselves, directly or through others.
constexpr int kMaxNesting = 32;
// Instantiate refuses new objects once this many are live in m_alive.
constexpr size_t kMaxDisplayObjects = 20000;

// Lengths are compared first, so names of different length cost nothing.
bool SameIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Going through a frame's tag: a step, and the name it gives a clip, which is copied.
uint64_t TagWork(const ControlTag &tag)
{
    // One step per tag, plus the name's length in units of Avm1::kBytesPerStep, so long clip names
    // count as work too.
    const auto *place = std::get_if<PlaceObject>(&tag);
    return 1 + (place && place->name ? place->name->size() / Avm1::kBytesPerStep : 0);
}

uint64_t FrameWork(const std::vector<ControlTag> &frame)
{
    // Starts at 1, so a frame without tags still counts as a step.
    uint64_t work = 1;
    for (const ControlTag &tag : frame)
        work += TagWork(tag);
    return work;
}

} // namespace

// Compared in place, so that a lookup costs no more than the name looked up for each child.
DisplayObject *DisplayObject::ChildByName(const std::string &n, bool caseInsensitive) const
{
    // Children are visited in rising depth order, so among equal names the lowest depth wins.
    for (const auto &[depth, child] : children)
        if (caseInsensitive ? SameIgnoringCase(child->name, n) : child->name == n)
            return child.get();
    return nullptr;
}

// Decoded bitmaps, each decoded once at the smallest JPEG scale that still gives at least two
// bitmap pixels per output pixel (one would blur fine detail more than players that sample the
// full image do); decoded again larger only when a later draw needs it.
class Player::BitmapCache : public BitmapSource {
public:
    // Keeps a reference to the movie, which the Player holds through m_movie for as long as the
    // cache exists.
    explicit BitmapCache(const Movie &movie) : m_movie(movie) {}

    BitmapSurface Bitmap(uint16_t id, double pixelsPerBitmapPixel) override
    {
        // Missing ids and characters that are not bitmaps give an empty surface.
        const auto *ch = m_movie.GetCharacter(id);
        const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
        if (!bmp)
            return {};
        int want = DenominatorFor(*bmp, pixelsPerBitmapPixel);
        // An entry is created on the first request and kept, with or without a surface.
        Entry &e = m_entries[id];
        // Read by ReleaseAfterExportFrame to keep what this frame drew.
        e.drawnThisFrame = true;
        // A surface decoded at the same or a finer reduction is reused: cached at 2 with 4 wanted
        // is reused; cached at 8 with 2 wanted is decoded again.
        if (e.surface && e.denominator <= want)
            return e.Shown();
        // A bitmap that once failed is not decoded again; any coarser surface it still holds keeps
        // being shown.
        if (e.failed)
            return e.Shown();
        // The background prefetch is asked first; only without a result is the bitmap decoded on
        // this thread.
        SurfacePtr s = m_prefetch ? m_prefetch->Take(id, want) : nullptr;
        if (!s)
            s = DecodeBitmap(*bmp, want);
        // The failure happens before Drop, so a surface decoded earlier at a coarser reduction
        // survives.
        if (!s) {
            e.failed = true;
            return e.Shown();
        }
        // The old surface is released before the budget check so it does not count twice.
        Drop(e);
        // keep the decoded images within a budget: a movie with many large bitmaps drops the
        // others, which are decoded again when drawn again
        if (m_cached + Pixels(s.get()) > kMaxCachedPixels)
            for (auto &[otherId, other] : m_entries)
                Drop(other);
        // A single surface larger than the whole budget is still kept; the budget only decides
        // whether the others are dropped.
        m_cached += Pixels(s.get());
        e.surface = std::move(s);
        e.denominator = want;
        return e.Shown();
    }

    // After export frame `frame` is drawn: drops the decoded bitmaps that the frame did not draw
    // and that no later frame of the main timeline places again. An export moves forward frame
    // by frame, so the photos of the slides behind it are not needed any more; one that is drawn
    // again all the same (a clip that shows it later by its own timeline) is decoded again.
    void ReleaseAfterExportFrame(int frame)
    {
        // Worked out on first use and then kept, since the main timeline never changes.
        if (!m_lastPlacement)
            m_lastPlacement = LastPlacementOfBitmaps();
        for (auto &[id, e] : m_entries) {
            const bool drawn = e.drawnThisFrame;
            e.drawnThisFrame = false;
            // Entries without a surface have nothing to release; the drawn flag is cleared for
            // every entry.
            if (drawn || !e.surface)
                continue;
            auto last = m_lastPlacement->find(id);
            // A bitmap that the main timeline never places has no entry in the map and is dropped
            // as soon as a frame does not draw it.
            if (last != m_lastPlacement->end() && last->second > frame)
                continue;
            Drop(e);
        }
    }

    // The number of decoded bitmaps held, for tests.
    size_t DecodedCount() const
    {
        size_t n = 0;
        for (const auto &[id, e] : m_entries)
            n += e.surface != nullptr;
        return n;
    }

    // The reduction at which a bitmap is decoded for a draw at this scale.
    static int DenominatorFor(const BitmapCharacter &bmp, double pixelsPerBitmapPixel)
    {
        // Only JPEG without a separate alpha plane is decoded at a reduction; the largest
        // reduction that keeps at least two bitmap pixels per output pixel wins. At 0.1 output
        // pixels per bitmap pixel, 8 gives 0.8 (too coarse) and 4 gives 0.4, so the answer is 4;
        // at 0.3 none of them fits and it is 1.
        if (bmp.format == BitmapCharacter::Format::Jpeg && bmp.alphaZlib.empty())
            for (int d : {8, 4, 2})
                if (pixelsPerBitmapPixel * d <= 0.5)
                    return d;
        return 1;
    }

    // Starts decoding every bitmap of the movie in the background, each at the reduction that a
    // draw is expected to ask for: shown as the shapes that use it draw it at `stageScale` output
    // pixels per twip, placed unscaled, but no larger than fitting into the output image (photos
    // are placed scaled down to about the stage's size).
    void Prefetch(double stageScale, int width, int height)
    {
        // Any earlier prefetch is discarded before the new requests are built.
        m_prefetch.reset();
        std::map<uint16_t, double> need;
        for (const auto &[id, ch] : m_movie.dictionary) {
            // Every bitmap starts at 0, so one that no shape fills with stays at 0 and is skipped
            // below.
            if (std::holds_alternative<BitmapCharacter>(*ch))
                need.emplace(id, 0.0);
            const auto *shape = std::get_if<ShapeCharacter>(ch.get());
            if (!shape)
                continue;
            for (const ShapeLayer &layer : shape->shape.layers)
                for (const FillStyle &f : layer.fills)
                    if (f.kind == FillStyle::Kind::Bitmap) {
                        // The fill matrix maps bitmap pixels to twips, so the square root of its
                        // determinant is twips per bitmap pixel; times stageScale it gives output
                        // pixels per bitmap pixel, and the largest use wins.
                        double ppbp = stageScale * std::sqrt(std::abs(f.matrix.Determinant()));
                        if (std::isfinite(ppbp))
                            need[f.bitmapId] = std::max(need[f.bitmapId], ppbp);
                    }
        }
        std::vector<BitmapPrefetch::Request> requests;
        for (const auto &[id, ppbp] : need) {
            const auto *ch = m_movie.GetCharacter(id);
            const auto *bmp = ch ? std::get_if<BitmapCharacter>(ch) : nullptr;
            // Bitmaps already in the cache, drawn or failed, are not fetched again.
            if (!bmp || ppbp <= 0 || m_entries.count(id))
                continue;
            JpegInfo info{bmp->width, bmp->height};
            // The tag gives no size for JPEG data, so it is read from the stream header; a header
            // that cannot be read skips the bitmap.
            if (bmp->format == BitmapCharacter::Format::Jpeg && (info.width == 0 || info.height == 0) &&
                !ReadJpegInfo(bmp->jpeg, info))
                continue;
            if (info.width <= 0 || info.height <= 0)
                continue;
            // The scale at which the whole bitmap just fits the output. For a 4000×3000 photo in
            // 1920×1080 it is 0.36, so even a larger use asks for no finer decode than that.
            double fit = std::min(double(width) / info.width, double(height) / info.height);
            const int d = DenominatorFor(*bmp, std::min(ppbp, fit));
            // The pixel count of the reduced image, with sides rounded up: 4000×3000 at 2 gives
            // 2000×1500, 3,000,000 pixels.
            const uint64_t w = (uint64_t(info.width) + d - 1) / d, h = (uint64_t(info.height) + d - 1) / d;
            requests.push_back({id, d, w * h});
        }
        if (!requests.empty())
            m_prefetch =
                std::make_unique<BitmapPrefetch>(m_movie, std::move(requests), kPrefetchThreads, kPrefetchPixels);
    }

private:
    // For each bitmap, the last 0-based main-timeline frame that places a character drawing it
    // (a shape filled with it, or a clip or button holding such a shape).
    std::map<uint16_t, int> LastPlacementOfBitmaps() const
    {
        std::map<uint16_t, std::set<uint16_t>> uses; // character -> bitmaps it draws
        std::map<uint16_t, int> last;
        // Frames are walked in rising order, so each bitmap ends with its last frame.
        const auto &frames = m_movie.timeline.frames;
        for (size_t f = 0; f < frames.size(); ++f)
            for (const ControlTag &tag : frames[f]) {
                const auto *place = std::get_if<PlaceObject>(&tag);
                // A move tag without a character id changes only properties and draws nothing new.
                if (!place || !place->characterId)
                    continue;
                for (uint16_t b : BitmapsDrawnBy(*place->characterId, uses, 0))
                    last[b] = int(f);
            }
        return last;
    }

    const std::set<uint16_t> &BitmapsDrawnBy(uint16_t id, std::map<uint16_t, std::set<uint16_t>> &uses,
                                             int nesting) const
    {
        // Results are memoised per character in `uses`, so shared clips and shapes are walked
        // once.
        auto known = uses.find(id);
        if (known != uses.end())
            return known->second;
        std::set<uint16_t> &out = uses[id]; // empty while it is worked out: cycles end here
        const Character *ch = m_movie.GetCharacter(id);
        // A missing character, or nesting past kMaxNesting, adds no bitmaps.
        if (!ch || nesting > kMaxNesting)
            return out;
        std::set<uint16_t> found;
        auto add = [&](uint16_t child) {
            const auto &more = BitmapsDrawnBy(child, uses, nesting + 1);
            found.insert(more.begin(), more.end());
        };
        if (const auto *shape = std::get_if<ShapeCharacter>(ch)) {
            for (const ShapeLayer &layer : shape->shape.layers)
                for (const FillStyle &fill : layer.fills)
                    if (fill.kind == FillStyle::Kind::Bitmap)
                        found.insert(fill.bitmapId);
        } else if (const auto *sprite = std::get_if<SpriteCharacter>(ch)) {
            // Every character any frame of the sprite places counts, whatever frame it is shown
            // in.
            for (const auto &frame : sprite->timeline.frames)
                for (const ControlTag &tag : frame)
                    if (const auto *place = std::get_if<PlaceObject>(&tag); place && place->characterId)
                        add(*place->characterId);
        } else if (const auto *button = std::get_if<ButtonCharacter>(ch)) {
            // All button records count, whatever state they are shown in.
            for (const ButtonRecord &record : button->records)
                add(record.characterId);
        }
        // The memo entry was left empty during the walk; the finished set replaces it.
        std::set<uint16_t> &result = uses[id];
        result = std::move(found);
        return result;
    }

    // Budget of decoded pixels held at once, counted as width × height of each surface.
    static constexpr uint64_t kMaxCachedPixels = 64ull * 1024 * 1024;
    static constexpr int kPrefetchThreads = 2;
    // Decoded ahead and not yet drawn: a few photos as the movie stores them (about a megapixel
    // each), so that an export's memory does not grow with the number of photos.
    static constexpr uint64_t kPrefetchPixels = 4ull * 1024 * 1024;
    static uint64_t Pixels(cairo_surface_t *s)
    {
        return uint64_t(cairo_image_surface_get_width(s)) * uint64_t(cairo_image_surface_get_height(s));
    }
    // Sum of Pixels over every surface held; Drop and Bitmap keep it in step.
    uint64_t m_cached = 0;
    struct Entry {
        SurfacePtr surface;
        // The reduction the surface was decoded at; Shown hands it on with the surface.
        int denominator = 0;
        bool failed = false;
        bool drawnThisFrame = false;
        BitmapSurface Shown() const
        {
            return surface ? BitmapSurface{surface.get(), double(denominator)} : BitmapSurface{};
        }
    };
    // Safe to call on an entry without a surface; the counter drops only by what is released.
    void Drop(Entry &e)
    {
        if (!e.surface)
            return;
        m_cached -= Pixels(e.surface.get());
        e.surface.reset();
    }
    std::optional<std::map<uint16_t, int>> m_lastPlacement;
    const Movie &m_movie;
    std::map<uint16_t, Entry> m_entries;
    std::unique_ptr<BitmapPrefetch> m_prefetch; // last: its threads end before the rest goes
};

Player::Player(std::shared_ptr<const Movie> movie, PlayerHost host) : m_movie(std::move(movie)), m_host(std::move(host))
{
    // Built before Reset, so the cache exists as soon as the player is constructed.
    m_bitmaps = std::make_unique<BitmapCache>(*m_movie);
    Reset();
}

Player::~Player()
{
    // Destroys the display tree explicitly before any member goes, while m_alive and the
    // interpreter still exist for each object's destructor to update.
    m_root.reset();
}

void Player::Reset()
{
    // Queued runs point at clips of the old tree and are discarded with it.
    m_queue.clear();
    // The old tree is destroyed while the old interpreter still exists, so each object can clear
    // its script object's link before the interpreter is replaced.
    m_root.reset();
    m_avm = std::make_unique<Avm1>(*this, m_movie->version);
    m_root = std::make_unique<DisplayObject>();
    m_root->kind = DisplayKind::Clip;
    m_root->timeline = &m_movie->timeline;
    // The root registers in m_alive like every instantiated object, so IsAlive accepts it.
    m_root->registry = &m_alive;
    m_alive.insert(m_root.get());
    // -1 means no export frame has been entered; SeekExportFrame enters frame 1 from here.
    m_exportFrame = -1;
    // The hovered and pressed buttons belonged to the destroyed tree.
    m_hovered = m_pressed = nullptr;
}

std::unique_ptr<DisplayObject> Player::Instantiate(uint16_t characterId, DisplayObject *parent, int depth)
{
    const Character *ch = m_movie->GetCharacter(characterId);
    if (!ch)
        return nullptr;
    auto obj = std::make_unique<DisplayObject>();
    obj->characterId = characterId;
    obj->character = ch;
    obj->parent = parent;
    obj->depth = depth;
    // Shapes, text, sprites and buttons become display objects; fonts, bitmaps and sounds placed
    // directly give nullptr.
    if (std::holds_alternative<ShapeCharacter>(*ch))
        obj->kind = DisplayKind::Shape;
    else if (std::holds_alternative<TextCharacter>(*ch))
        obj->kind = DisplayKind::Text;
    else if (auto *s = std::get_if<SpriteCharacter>(ch)) {
        obj->kind = DisplayKind::Clip;
        obj->timeline = &s->timeline;
    } else if (std::holds_alternative<ButtonCharacter>(*ch))
        obj->kind = DisplayKind::Button;
    else
        return nullptr;
    // nesting deeper than this can only come from a sprite that contains itself
    int level = 0;
    // Counts the ancestors: a child of the root is at level 1.
    for (DisplayObject *p = parent; p; p = p->parent)
        ++level;
    // The object built so far has no registry yet, so dropping it here leaves m_alive untouched.
    if (level > kMaxNesting || m_alive.size() >= kMaxDisplayObjects)
        return nullptr;
    obj->registry = &m_alive;
    m_alive.insert(obj.get());
    ++m_displayWork;
    return obj;
}

void Player::EnterFirstFrame(DisplayObject &clip)
{
    // A button shows the children of its current state at once.
    if (clip.kind == DisplayKind::Button) {
        UpdateButtonChildren(clip);
        return;
    }
    if (!clip.IsClip())
        return;
    // A clip's first frame runs its scripts and sounds like any frame it enters.
    ApplyFrame(clip, 1, true);
}

void Player::ApplyProperties(DisplayObject &obj, const PlaceObject &p)
{
    // Once a script has moved or tinted an object, timeline tags stop changing its matrix and
    // colour; ratio, name, clip depth and handlers still follow the tags.
    if (!obj.transformedByScript) {
        if (p.matrix)
            obj.matrix = *p.matrix;
        if (p.colorTransform)
            obj.colorTransform = *p.colorTransform;
    }
    if (p.ratio)
        obj.ratio = *p.ratio;
    if (p.name)
        obj.name = *p.name;
    if (p.clipDepth)
        obj.clipDepth = *p.clipDepth;
    // Handlers are replaced only by a tag that carries some; otherwise the old ones stay.
    if (p.clipActions)
        obj.clipActions = p.clipActions;
}

void Player::QueueClipEvent(DisplayObject &clip, uint32_t event)
{
    if (!clip.clipActions)
        return;
    // Each handler whose event bits include `event` is queued, in the order the tag lists them.
    for (const ClipAction &a : *clip.clipActions)
        if (a.events & event)
            QueueActions(clip, a.actions);
}

void Player::QueueClipEvents(uint32_t event)
{
    // The clips are gathered before anything is queued; the main timeline itself is not among
    // them.
    std::vector<DisplayObject *> clips;
    CollectClips(*m_root, clips);
    for (DisplayObject *c : clips)
        QueueClipEvent(*c, event);
}

void Player::ApplyPlace(DisplayObject &clip, const PlaceObject &p)
{
    auto it = clip.children.find(p.depth);
    // A move at an empty depth is not ignored: it falls through and places the character as new
    // when the tag names one.
    if (p.move && it != clip.children.end()) {
        DisplayObject &existing = *it->second;
        // A different character at the depth replaces the object, keeping its matrix, colour, name
        // and clip depth unless the tag gives new ones; no load event is queued for the
        // replacement.
        if (p.characterId && *p.characterId != existing.characterId) {
            auto repl = Instantiate(*p.characterId, &clip, p.depth);
            if (!repl)
                return;
            repl->matrix = existing.matrix;
            repl->colorTransform = existing.colorTransform;
            repl->name = existing.name;
            repl->clipDepth = existing.clipDepth;
            ApplyProperties(*repl, p);
            // The reference is taken before ownership moves into the map.
            DisplayObject &ref = *repl;
            // Assigning destroys the old object, which leaves m_alive.
            it->second = std::move(repl);
            EnterFirstFrame(ref);
        } else {
            ApplyProperties(existing, p);
        }
        return;
    }
    if (!p.characterId)
        return;
    auto obj = Instantiate(*p.characterId, &clip, p.depth);
    if (!obj)
        return;
    ApplyProperties(*obj, p);
    DisplayObject &ref = *obj;
    // A placement at a depth that is already taken destroys the object there.
    clip.children[p.depth] = std::move(obj);
    EnterFirstFrame(ref);
    // The load event is queued after the clip's first frame, so its scripts queue first.
    QueueClipEvent(ref, ClipEventLoad);
}

void Player::ApplyFrame(DisplayObject &clip, int frame, bool runActions)
{
    // The frame number is set even when the timeline stores fewer frames than that, so a clip can
    // count through frames without tags.
    clip.currentFrame = frame;
    if (!clip.timeline || frame < 1 || frame > int(clip.timeline->frames.size()))
        return;
    // Tags are applied in file order, so a removal and a placement at the same depth in one frame
    // depend on their order.
    m_displayWork += FrameWork(clip.timeline->frames[frame - 1]);
    for (const ControlTag &tag : clip.timeline->frames[frame - 1]) {
        if (auto *p = std::get_if<PlaceObject>(&tag)) {
            ApplyPlace(clip, *p);
        } else if (auto *r = std::get_if<RemoveObject>(&tag)) {
            clip.children.erase(r->depth);
        } else if (auto *a = std::get_if<DoAction>(&tag)) {
            // In export mode the main timeline's own frame scripts are skipped; nested clips still
            // run theirs.
            if (runActions && !(m_exportMode && &clip == m_root.get()))
                QueueActions(clip, a->actions);
        } else if (auto *s = std::get_if<StartSound>(&tag)) {
            // Frames passed over by a seek start no sounds.
            if (!runActions)
                continue;
            const Character *ch = m_movie->GetCharacter(s->soundId);
            const auto *sound = ch ? std::get_if<SoundCharacter>(ch) : nullptr;
            if (sound && m_host.startSound)
                m_host.startSound(s->soundId, *sound, s->info);
        }
    }
}

namespace {

// What a timeline places at one depth.
struct PlacedAt {
    uint16_t characterId = 0;
    PlaceObject place;
};

// The display list of `frame` (1-based) as a run from the first frame builds it; `work` grows
// by the frames gone through.
std::map<int, PlacedAt> DisplayListAt(const Timeline &timeline, int frame, uint64_t &work)
{
    std::map<int, PlacedAt> states;
    // Replays the tags without creating objects; frames past the stored ones are simply not there.
    for (int f = 1; f <= frame && f <= int(timeline.frames.size()); ++f) {
        work += FrameWork(timeline.frames[f - 1]);
        for (const ControlTag &tag : timeline.frames[f - 1]) {
            if (auto *p = std::get_if<PlaceObject>(&tag)) {
                auto it = states.find(p->depth);
                // A move with a new character keeps the properties gathered so far, as ApplyPlace
                // does with a live object.
                if (p->move && it != states.end()) {
                    PlacedAt &s = it->second;
                    if (p->characterId)
                        s.characterId = *p->characterId;
                    if (p->matrix)
                        s.place.matrix = p->matrix;
                    if (p->colorTransform)
                        s.place.colorTransform = p->colorTransform;
                    if (p->ratio)
                        s.place.ratio = p->ratio;
                    if (p->name)
                        s.place.name = p->name;
                    if (p->clipDepth)
                        s.place.clipDepth = p->clipDepth;
                } else if (p->characterId) {
                    states[p->depth] = PlacedAt{*p->characterId, *p};
                }
            } else if (auto *r = std::get_if<RemoveObject>(&tag)) {
                states.erase(r->depth);
            }
        }
    }
    return states;
}

// Keeps the children that the display list still holds at their depth (and those placed by a
// script), with the list's properties; removes the others.
void KeepChildrenOf(DisplayObject &clip, const std::map<int, PlacedAt> &states)
{
    // Children a script placed are kept whatever the display list says.
    for (auto it = clip.children.begin(); it != clip.children.end();) {
        DisplayObject &child = *it->second;
        auto st = states.find(it->first);
        if (child.placedByScript) {
            ++it;
            continue;
        }
        // A depth the list no longer holds, or holds with another character, loses its child.
        if (st == states.end() || st->second.characterId != child.characterId) {
            it = clip.children.erase(it);
            continue;
        }
        if (!child.transformedByScript) {
            // Properties the list leaves unset fall back to identity or zero, as they would on a
            // fresh placement; a missing name keeps the current one.
            child.matrix = st->second.place.matrix.value_or(Matrix{});
            child.colorTransform = st->second.place.colorTransform.value_or(ColorTransform{});
        }
        child.ratio = st->second.place.ratio.value_or(0);
        child.name = st->second.place.name.value_or(child.name);
        child.clipDepth = st->second.place.clipDepth.value_or(0);
        ++it;
    }
}

} // namespace

void Player::RewindTo(DisplayObject &clip, int frame)
{
    // Precondition: clip.timeline is set; GotoFrame and StepClip check it before calling.
    const std::map<int, PlacedAt> states = DisplayListAt(*clip.timeline, frame, m_displayWork);
    // Every child of the clip is looked at once, and that is counted as work.
    m_displayWork += clip.children.size();
    KeepChildrenOf(clip, states);
    // Kept children keep their own timeline position; only children new at their depth start again
    // at their first frame.
    for (auto &[depth, st] : states) {
        if (clip.children.count(depth))
            continue;
        auto obj = Instantiate(st.characterId, &clip, depth);
        if (!obj)
            continue;
        ApplyProperties(*obj, st.place);
        DisplayObject &ref = *obj;
        clip.children[depth] = std::move(obj);
        EnterFirstFrame(ref);
        QueueClipEvent(ref, ClipEventLoad);
    }
    clip.currentFrame = frame;
    // Only the target frame's scripts are queued, and no sound is started; the frames replayed on
    // the way run nothing.
    if (frame - 1 < int(clip.timeline->frames.size()))
        for (const ControlTag &tag : clip.timeline->frames[frame - 1])
            if (auto *a = std::get_if<DoAction>(&tag))
                if (!(m_exportMode && &clip == m_root.get()))
                    QueueActions(clip, a->actions);
}

void Player::GotoFrame(DisplayObject &clip, int frame, bool play)
{
    if (!clip.IsClip() || !clip.timeline)
        return;
    // In export mode gotos aimed at the main timeline are ignored entirely, play flag included.
    if (m_exportMode && &clip == m_root.get())
        return; // the export seek alone moves the main timeline
    clip.playing = play;
    // Frames are clamped to 1..TotalFrames, so going to 0 or past the end lands on the first or
    // last frame.
    frame = std::clamp(frame, 1, int(clip.timeline->TotalFrames()));
    if (frame == clip.currentFrame)
        return;
    // Going forward applies each frame in between without scripts or sounds and only the target
    // with them: from 2 to 5, frames 3 and 4 place objects and frame 5 also runs its scripts.
    if (frame > clip.currentFrame) {
        for (int f = clip.currentFrame + 1; f <= frame; ++f)
            ApplyFrame(clip, f, f == frame);
    } else {
        RewindTo(clip, frame);
    }
}

int Player::FrameOfLabel(const DisplayObject &clip, const std::string &label) const
{
    if (!clip.timeline)
        return 0;
    // every label compared, each up to the length of the one looked for
    m_displayWork += clip.timeline->labels.size() * (1 + label.size() / Avm1::kBytesPerStep);
    // CaseInsensitive decides whether labels match in any case; the first matching label wins.
    bool ci = CaseInsensitive();
    for (const auto &[name, frame] : clip.timeline->labels)
        if (ci ? SameIgnoringCase(name, label) : name == label)
            return frame + 1;
    return 0;
}

bool Player::GotoLabel(DisplayObject &clip, const std::string &label, bool play)
{
    int f = FrameOfLabel(clip, label);
    if (f == 0)
        return false;
    GotoFrame(clip, f, play);
    return true;
}

// The clip is destroyed by this call, so callers must not touch it afterwards; the main timeline
// has no parent and is never removed.
void Player::RemoveClip(DisplayObject &clip)
{
    if (!clip.parent)
        return;
    clip.parent->children.erase(clip.depth);
}

DisplayObject *Player::DuplicateClip(DisplayObject &clip, const std::string &name, int depth)
{
    if (!clip.parent || !clip.IsClip() || !clip.character)
        return nullptr;
    DisplayObject &parent = *clip.parent;
    // The copy goes into the same parent at `depth`, destroying whatever is there.
    auto copy = Instantiate(clip.characterId, &parent, depth);
    if (!copy)
        return nullptr;
    copy->matrix = clip.matrix;
    copy->colorTransform = clip.colorTransform;
    copy->clipActions = clip.clipActions;
    copy->name = name;
    // Marked as placed by script, so rewinds of the parent keep it.
    copy->placedByScript = true;
    DisplayObject &ref = *copy;
    parent.children[depth] = std::move(copy);
    // The copy starts at its own first frame, not at the frame the original shows.
    EnterFirstFrame(ref);
    QueueClipEvent(ref, ClipEventLoad);
    return &ref;
}

void Player::GetUrl(const std::string &url, const std::string &target)
{
    // The prefix is matched in any case and the rest goes to the host: "FSCommand:quit" sends
    // "quit"; a URL shorter than the prefix just fails the match.
    if (Lower(url.substr(0, 10)) == "fscommand:") {
        if (m_host.fsCommand)
            m_host.fsCommand(url.substr(10), target);
        return;
    }
    if (m_host.getUrl)
        m_host.getUrl(url, target);
}

void Player::StopAllSounds()
{
    if (m_host.stopAllSounds)
        m_host.stopAllSounds();
}

void Player::Trace(const std::string &text)
{
    if (m_host.trace)
        m_host.trace(text);
}

void Player::QueueActions(DisplayObject &clip, std::shared_ptr<const Bytes> actions)
{
    // Past kMaxQueuedRuns entries, new runs are dropped without notice.
    if (m_queue.size() < kMaxQueuedRuns)
        m_queue.push_back({&clip, std::move(actions)});
}

void Player::RunQueuedActions()
{
    // One budget covers the whole batch, including runs that scripts queue while it goes.
    m_avm->ResetBudget();
    size_t runs = 0;
    // The queue is read until empty, so frame scripts queued by a goto inside a script run in the
    // same call.
    while (!m_queue.empty() && runs++ < kMaxQueuedRuns) {
        // Copied out because pop_front destroys the entry.
        QueuedAction a = m_queue.front();
        m_queue.pop_front();
        // A script earlier in the batch may have removed the clip, so each run checks that its
        // clip is still live.
        if (IsAlive(a.clip))
            m_avm->Run(a.actions, a.clip);
    }
    // Anything left past the cap is discarded rather than carried into the next frame.
    m_queue.clear();
}

void Player::CollectClips(DisplayObject &clip, std::vector<DisplayObject *> &out)
{
    // Pre-order in rising depth; buttons are walked so that clips in their state children are
    // collected too, while shapes and text are leaves.
    for (auto &[depth, child] : clip.children) {
        if (child->IsClip())
            out.push_back(child.get());
        if (child->IsClip() || child->kind == DisplayKind::Button)
            CollectClips(*child, out);
    }
}

void Player::StepClip(DisplayObject &clip)
{
    if (!clip.playing || !clip.timeline)
        return;
    int total = clip.timeline->TotalFrames();
    // At its last frame a clip loops back to frame 1 through a rewind; a clip of one frame stays
    // where it is. With 3 frames at frame 3, it rewinds to 1.
    if (clip.currentFrame < total)
        ApplyFrame(clip, clip.currentFrame + 1, true);
    else if (total > 1)
        RewindTo(clip, 1);
}

void Player::AdvanceFrame()
{
    // Leaving export mode keeps the tree the export built; only a Reset starts over.
    m_exportMode = false;
    // The first call only enters frame 1; no clip is stepped and no enterFrame event is queued.
    if (m_root->currentFrame == 0) {
        ApplyFrame(*m_root, 1, true);
        RunQueuedActions();
        return;
    }
    // The main timeline steps first, then its clips in tree order.
    StepClipsOneFrame(true);
    RunQueuedActions();
}

void Player::StepClipsOneFrame(bool withMainTimeline)
{
    // Clips are gathered before stepping, so clips created while stepping wait until the next
    // frame.
    std::vector<DisplayObject *> clips;
    if (withMainTimeline)
        clips.push_back(m_root.get());
    CollectClips(*m_root, clips);
    // Stepping one clip can remove another, so each is checked before it steps.
    for (DisplayObject *c : clips)
        if (IsAlive(c))
            StepClip(*c);
    // enterFrame handlers are queued only after every clip has stepped.
    for (DisplayObject *c : clips)
        if (IsAlive(c))
            QueueClipEvent(*c, ClipEventEnterFrame);
}

void Player::SeekExportFrame(int index)
{
    // `index` is the 0-based export frame; going back, or coming from preview playback, restarts
    // the movie from nothing.
    if (index < 0)
        return;
    if (!m_exportMode || index < m_exportFrame) {
        Reset();
        m_exportMode = true;
    }
    // Seeking from 0 to 2 makes two steps. Each step advances the nested clips first and then the
    // main timeline by one frame; the main timeline never loops, so past its last stored frame
    // only the clips go on playing.
    while (m_exportFrame < index) {
        if (m_exportFrame < 0) {
            ApplyFrame(*m_root, 1, true);
        } else {
            StepClipsOneFrame(false);
            if (m_root->currentFrame < int(m_movie->timeline.frames.size()))
                ApplyFrame(*m_root, m_root->currentFrame + 1, true);
        }
        RunQueuedActions();
        ++m_exportFrame;
    }
}

void Player::PlayClipsOnly(int frames)
{
    // Advances nested clips only; the main timeline keeps its frame.
    for (int i = 0; i < frames; ++i) {
        StepClipsOneFrame(false);
        RunQueuedActions();
    }
}

// ---------------------------------------------------------------- buttons

void Player::UpdateButtonChildren(DisplayObject &button)
{
    const auto *def = std::get_if<ButtonCharacter>(button.character);
    if (!def)
        return;
    // Up, over and down use state bits 1, 2 and 4; records only for the hit test (bit 8) are never
    // shown.
    uint8_t bit = button.buttonState == DisplayObject::ButtonState::Up     ? 1
                  : button.buttonState == DisplayObject::ButtonState::Over ? 2
                                                                           : 4;
    // Children are rebuilt from nothing on every state change, so clips inside a button restart at
    // their first frame.
    button.children.clear();
    for (const ButtonRecord &r : def->records) {
        if (!(r.states & bit))
            continue;
        auto obj = Instantiate(r.characterId, &button, r.depth);
        if (!obj)
            continue;
        obj->matrix = r.matrix;
        obj->colorTransform = r.colorTransform;
        DisplayObject &ref = *obj;
        button.children[r.depth] = std::move(obj);
        EnterFirstFrame(ref);
    }
}

namespace {

// Whether (x, y) lies in a fill of `shape` drawn with `sm` (its curves taken as straight lines).
bool PointInShape(const Shape &shape, const Matrix &sm, double x, double y)
{
    // A point outside the transformed bounds is rejected at once; empty bounds skip this check.
    Bounds b = TransformBounds(sm, shape.bounds);
    if (!b.Empty() && (x < b.xMin || x > b.xMax || y < b.yMin || y > b.yMax))
        return false;
    // A singular matrix inverts to all zeros, which maps every point to the shape's origin.
    Matrix inv = sm.Inverted();
    Point p = inv.Apply({x, y});
    // The one-pixel surface only gives Cairo a context for cairo_in_fill; the path is built in
    // shape coordinates with Cairo's identity matrix.
    const SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    const ContextPtr context(cairo_create(s.get()));
    cairo_t *cr = context.get();
    // Each fill path is tested on its own with even-odd filling, and a hit in any of them counts.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    bool hit = false;
    for (const ShapeLayer &layer : shape.layers) {
        for (const StyledPath &fp : layer.fillPaths) {
            cairo_new_path(cr);
            for (const Contour &c : fp.contours) {
                cairo_move_to(cr, c.start.x, c.start.y);
                for (const Segment &seg : c.segments)
                    cairo_line_to(cr, seg.to.x, seg.to.y);
                cairo_close_path(cr);
            }
            if (cairo_in_fill(cr, p.x, p.y))
                hit = true;
        }
    }
    return hit;
}

} // namespace

bool Player::HitTest(DisplayObject &obj, const Matrix &m, double x, double y)
{
    // `m` is the parent's accumulated matrix and (x, y) are stage twips; stroked lines and
    // visibility are not considered.
    Matrix om = m * obj.matrix;
    auto inShape = [x, y](const Shape &shape, const Matrix &sm) { return PointInShape(shape, sm, x, y); };
    switch (obj.kind) {
    case DisplayKind::Shape: return inShape(std::get<ShapeCharacter>(*obj.character).shape, om);
    case DisplayKind::Text: {
        const auto &t = std::get<TextCharacter>(*obj.character);
        // Text is hit anywhere inside its transformed bounds, not only on its glyphs.
        Bounds b = TransformBounds(om * t.matrix, t.bounds);
        return x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax;
    }
    case DisplayKind::Clip:
        for (auto &[d, c] : obj.children)
            if (HitTest(*c, om, x, y))
                return true;
        return false;
    case DisplayKind::Button: {
        const auto &def = std::get<ButtonCharacter>(*obj.character);
        for (const ButtonRecord &r : def.records) {
            // Only records in the hit state (bit 8) count; clips or buttons in those records are
            // not tested.
            if (!(r.states & 8))
                continue;
            const Character *ch = m_movie->GetCharacter(r.characterId);
            if (!ch)
                continue;
            if (auto *sh = std::get_if<ShapeCharacter>(ch)) {
                if (inShape(sh->shape, om * r.matrix))
                    return true;
            } else if (auto *tx = std::get_if<TextCharacter>(ch)) {
                Bounds b = TransformBounds(om * r.matrix * tx->matrix, tx->bounds);
                if (x >= b.xMin && x <= b.xMax && y >= b.yMin && y <= b.yMax)
                    return true;
            }
        }
        return false;
    }
    default: return false;
    }
}

DisplayObject *Player::ButtonAt(DisplayObject &parent, const Matrix &m, double x, double y)
{
    // Walks from the highest depth down, so the topmost button wins; invisible objects hide their
    // whole subtree.
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
        DisplayObject &c = *it->second;
        if (!c.visible)
            continue;
        // Only clips are searched into, so a button inside another button's states is not found.
        if (c.kind == DisplayKind::Button) {
            if (HitTest(c, m, x, y))
                return &c;
        } else if (c.IsClip()) {
            if (DisplayObject *b = ButtonAt(c, m * c.matrix, x, y))
                return b;
        }
    }
    return nullptr;
}

void Player::RunButtonActions(DisplayObject &button, uint16_t condition)
{
    const auto *def = std::get_if<ButtonCharacter>(button.character);
    if (!def || !button.parent)
        return;
    // Button actions run in the timeline that holds the button.
    DisplayObject *timeline = button.parent;
    m_avm->ResetBudget();
    for (const ButtonAction &a : def->actions)
        if ((a.conditions & condition) && IsAlive(timeline))
            m_avm->Run(a.actions, timeline);
    // Frame scripts that the actions queued, through gotos for example, run before returning.
    RunQueuedActions();
}

void Player::MouseMove(double x, double y)
{
    // Stored in twips, the unit the hit tests and scripts use.
    m_mouseX = Twips::FromPixels(x);
    m_mouseY = Twips::FromPixels(y);
    // mouseMove handlers run before the hit test, so what they move changes which button is found.
    QueueClipEvents(ClipEventMouseMove);
    RunQueuedActions();
    DisplayObject *now = ButtonAt(*m_root, Matrix{}, m_mouseX, m_mouseY);
    // Scripts may have removed the remembered buttons; pointers to them are dropped.
    if (!IsAlive(m_hovered))
        m_hovered = nullptr;
    if (!IsAlive(m_pressed))
        m_pressed = nullptr;
    if (now == m_hovered)
        return;
    if (m_hovered) {
        DisplayObject *old = m_hovered;
        // Cleared before the old button's actions run, so those actions never see it as hovered.
        m_hovered = nullptr;
        old->buttonState = DisplayObject::ButtonState::Up;
        UpdateButtonChildren(*old);
        // Leaving while pressed runs the 0x0010 actions, leaving otherwise the 0x0002 ones.
        RunButtonActions(*old, m_mouseDown && old == m_pressed ? 0x0010 : 0x0002);
    }
    // The old button's actions may have removed the new one, so it is checked again.
    if (now && IsAlive(now)) {
        m_hovered = now;
        bool down = m_mouseDown && now == m_pressed;
        now->buttonState = down ? DisplayObject::ButtonState::Down : DisplayObject::ButtonState::Over;
        UpdateButtonChildren(*now);
        // Coming back onto the button still held down runs 0x0020 and shows its down state; a
        // plain entry runs 0x0001.
        RunButtonActions(*now, down ? 0x0020 : 0x0001);
    }
}

void Player::MouseDown()
{
    m_mouseDown = true;
    QueueClipEvents(ClipEventMouseDown);
    RunQueuedActions();
    if (!IsAlive(m_hovered))
        m_hovered = nullptr;
    // A press away from any button changes nothing but the clip events.
    if (!m_hovered)
        return;
    m_pressed = m_hovered;
    m_hovered->buttonState = DisplayObject::ButtonState::Down;
    UpdateButtonChildren(*m_hovered);
    RunButtonActions(*m_hovered, 0x0004);
}

void Player::MouseUp()
{
    m_mouseDown = false;
    QueueClipEvents(ClipEventMouseUp);
    RunQueuedActions();
    if (!IsAlive(m_hovered))
        m_hovered = nullptr;
    if (!IsAlive(m_pressed))
        m_pressed = nullptr;
    DisplayObject *pressed = m_pressed;
    // Cleared before the actions run, so a release is handled once.
    m_pressed = nullptr;
    if (!pressed)
        return;
    // Releasing over the pressed button shows its over state and runs the 0x0008 actions;
    // releasing elsewhere runs 0x0040, and the state stays as MouseMove left it when the pointer
    // went away.
    if (pressed == m_hovered) {
        pressed->buttonState = DisplayObject::ButtonState::Over;
        UpdateButtonChildren(*pressed);
        RunButtonActions(*pressed, 0x0008);
    } else {
        RunButtonActions(*pressed, 0x0040);
    }
}

// ---------------------------------------------------------------- rendering

Matrix Player::StageToDevice(int width, int height) const
{
    const double onePixel = Twips::FromPixels(1); // an empty stage still maps somewhere
    // A zero stage size counts as one pixel, so the scale stays finite.
    double w = m_movie->width > 0 ? m_movie->width : onePixel, h = m_movie->height > 0 ? m_movie->height : onePixel;
    // Scaled uniformly to fit and centred. A 550×400-pixel stage (11000×8000 twips) in 1100×400
    // gives s = 0.05, 275 pixels on each side and no vertical margin.
    double s = std::min(width / w, height / h);
    double ox = (width - w * s) / 2 - m_movie->frameRect.xMin * s;
    double oy = (height - h * s) / 2 - m_movie->frameRect.yMin * s;
    return {s, 0, 0, s, ox, oy};
}

Bounds Player::DeviceBounds(DisplayObject &obj, const Matrix &m)
{
    ++m_displayWork;
    Matrix om = m * obj.matrix;
    switch (obj.kind) {
    case DisplayKind::Shape: return TransformBounds(om, std::get<ShapeCharacter>(*obj.character).shape.bounds);
    case DisplayKind::Text: {
        const auto &t = std::get<TextCharacter>(*obj.character);
        return TransformBounds(om * t.matrix, t.bounds);
    }
    default: {
        Bounds b;
        // Clips and buttons unite their children's bounds, visible or not; a childless clip gives
        // empty bounds.
        for (auto &[d, c] : obj.children)
            b = Unite(b, DeviceBounds(*c, om));
        return b;
    }
    }
}

void Player::PrefetchBitmaps(int width, int height)
{
    // With a uniform scale, the square root of the determinant is the scale itself: output pixels
    // per twip.
    m_bitmaps->Prefetch(std::sqrt(std::abs(StageToDevice(width, height).Determinant())), width, height);
}

void Player::Render(CairoRenderer &r)
{
    r.Clear(m_movie->background);
    Matrix m = StageToDevice(r.Width(), r.Height());
    // The main timeline's children are drawn with the stage mapping alone; the root's own matrix
    // and colour transform are not applied.
    RenderRange(r, m_root->children.begin(), m_root->children.end(), m, ColorTransform{});
    // After each export frame is drawn, the cache drops photos that no later frame places.
    if (m_exportMode)
        m_bitmaps->ReleaseAfterExportFrame(m_exportFrame);
}

size_t Player::DecodedBitmapCount() const
{
    return m_bitmaps->DecodedCount();
}

namespace {

// What a mask object draws when it is drawn as a mask (RenderObject with the renderer in a
// mask): every shape below it, visible or not, except the masks of clip depths inside it.
// Finds the one shape it draws and the matrix it is drawn with; `shapes` counts what it met,
// stopping past one (text counts as more than one).
void FindMaskShapes(const DisplayObject &obj, const Matrix &m, const Shape *&shape, Matrix &shapeMatrix, int &shapes)
{
    const Matrix om = m * obj.matrix;
    switch (obj.kind) {
    case DisplayKind::Shape:
        // Only the first shape is kept; further ones only raise the count.
        if (++shapes == 1) {
            shape = &std::get<ShapeCharacter>(*obj.character).shape;
            shapeMatrix = om;
        }
        return;
    // Text counts as two so that a mask with text never becomes a rectangle clip.
    case DisplayKind::Text: shapes += 2; return;
    case DisplayKind::Clip:
    case DisplayKind::Button:
        for (const auto &[depth, child] : obj.children) {
            if (shapes > 1)
                return;
            // Masks inside the object are left out, as the renderer skips them while drawing a
            // mask.
            if (child->clipDepth == 0)
                FindMaskShapes(*child, om, shape, shapeMatrix, shapes);
        }
        return;
    case DisplayKind::Bitmap: return;
    }
}

// The one shape the mask object draws (itself, or the one shape inside a clip, as a stage
// mask is), so that a rectangle among them can clip instead of a mask; nullptr otherwise.
const Shape *OneMaskShape(const DisplayObject &obj, const Matrix &m, Matrix &shapeMatrix)
{
    const Shape *shape = nullptr;
    int shapes = 0;
    FindMaskShapes(obj, m, shape, shapeMatrix, shapes);
    // Any count other than one, zero included, gives nullptr.
    return shapes == 1 ? shape : nullptr;
}

} // namespace

void Player::RenderRange(CairoRenderer &r, ChildIt begin, ChildIt end, const Matrix &m, const ColorTransform &cx)
{
    for (ChildIt it = begin; it != end;) {
        DisplayObject &obj = *it->second;
        if (obj.clipDepth > 0) {
            ChildIt stop = std::next(it);
            // A mask masks the siblings that follow it up to its clip depth: a mask at depth 3
            // with clip depth 6 covers depths 4 to 6, and depth 7 is drawn normally.
            while (stop != end && stop->first <= obj.clipDepth)
                ++stop;
            Matrix maskMatrix;
            // Inside a mask a nested mask is not applied; its range is drawn plainly.
            const Shape *maskShape = r.InMask() ? nullptr : OneMaskShape(obj, m, maskMatrix);
            // A single-shape mask that the renderer can take as a rectangle becomes a plain clip,
            // with the same pixel alignment the shape would get when drawn.
            if (maskShape && r.BeginRectangleClip(*maskShape, PixelAligned(maskMatrix))) {
                RenderRange(r, std::next(it), stop, m, cx);
                r.EndRectangleClip();
            } else if (!r.InMask()) {
                // Otherwise the masked content is drawn into a layer the size of the mask's device
                // bounds, then the mask is drawn and both are composited.
                r.PushContent(DeviceBounds(obj, m));
                RenderRange(r, std::next(it), stop, m, cx);
                r.BeginMask();
                RenderObject(r, obj, m, cx);
                r.EndMaskAndComposite();
            } else {
                RenderRange(r, std::next(it), stop, m, cx);
            }
            // The mask itself is not drawn on its own; drawing continues after its range.
            it = stop;
            continue;
        }
        RenderObject(r, obj, m, cx);
        ++it;
    }
}

void Player::RenderObject(CairoRenderer &r, DisplayObject &obj, const Matrix &m, const ColorTransform &cx)
{
    bool masking = r.InMask();
    // While drawing a mask, invisible and transparent objects still draw, since only their
    // coverage matters.
    if (!obj.visible && !masking)
        return;
    Matrix om = m * obj.matrix;
    ColorTransform ocx = cx * obj.colorTransform;
    // Transparent only when both the alpha multiplier and offset are at most zero; any positive
    // offset keeps the object drawn.
    if (!masking && ocx.aMult <= 0 && ocx.aAdd <= 0)
        return; // fully transparent
    switch (obj.kind) {
    case DisplayKind::Shape:
        r.DrawShape(std::get<ShapeCharacter>(*obj.character).shape, PixelAligned(om), ocx, m_bitmaps.get());
        break;
    case DisplayKind::Text: {
        const auto &t = std::get<TextCharacter>(*obj.character);
        Matrix tm = om * t.matrix;
        for (const TextRun &run : t.runs) {
            const Character *fc = m_movie->GetCharacter(run.fontId);
            const auto *font = fc ? std::get_if<FontCharacter>(fc) : nullptr;
            if (!font)
                continue;
            // Glyphs are scaled from em units to the run's height: 240 twips in a 1024-unit em
            // gives 0.234375.
            double x = run.x, scale = run.height / font->emSize;
            for (const TextGlyph &g : run.glyphs) {
                // A glyph index outside the font is skipped but still advances the pen.
                if (g.index < font->glyphs.size())
                    r.DrawShape(font->glyphs[g.index], tm * Matrix{scale, 0, 0, scale, x, run.y}, ocx, nullptr,
                                &run.color);
                x += g.advance;
            }
        }
        break;
    }
    case DisplayKind::Clip:
    // Clips and buttons pass their composed matrix and colour transform down to their children.
    case DisplayKind::Button: RenderRange(r, obj.children.begin(), obj.children.end(), om, ocx); break;
    case DisplayKind::Bitmap: break;
    }
}

} // namespace quillo::swfplayer
