#pragma once
// The player core: the character dictionary of one movie, the display lists of the main timeline
// and of every clip instance, timelines with goto forwards and backwards, buttons, the script
// interpreter and rendering of the whole tree through the Cairo renderer.
//
// Two ways to drive it:
//  - playback (the preview): AdvanceFrame() once per frame period runs every timeline and script;
//  - export: SeekExportFrame(i) reaches main-timeline frame i linearly with the main timeline's
//    scripts left out, while clips play their own timelines with their own scripts. Only the
//    seek moves the main timeline then: a clip script's goto on _root has no effect.

#include "platform/swfplayer/CairoRenderer.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Movie.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillo::swfplayer {

class Avm1;

// What the player hands to its host. Every callback is optional.
struct PlayerHost {
    std::function<void(const std::string &url, const std::string &target)> getUrl;
    std::function<void(const std::string &command, const std::string &args)> fsCommand;
    std::function<void(uint16_t soundId, const SoundCharacter &, const SoundInfo &)> startSound;
    std::function<void()> stopAllSounds;
    std::function<void(const std::string &)> trace;
};

class Player {
public:
    explicit Player(std::shared_ptr<const Movie> movie, PlayerHost host = {});
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    const Movie &GetMovie() const { return *m_movie; }
    DisplayObject &Root() { return *m_root; }
    Avm1 &Avm() { return *m_avm; }

    // Playback: enters the next frame of every playing timeline and runs the scripts.
    void AdvanceFrame();

    // Export: frame `index` (0-based) of the main timeline as a linear seek reaches it.
    // Seeking backwards starts over from the first frame.
    void SeekExportFrame(int index);
    // After a seek: lets the clips play on for `frames` more frames while the main timeline
    // stays where the seek left it (what a player shows a moment after stopping there).
    void PlayClipsOnly(int frames);

    // Starts decoding the movie's bitmaps in the background for drawing into images of this
    // size, so that rendering seldom waits for a decode. What is drawn stays the same.
    void PrefetchBitmaps(int width, int height);
    // Decoded bitmaps the player holds. During an export (SeekExportFrame) a bitmap is dropped
    // after the last frame that needs it, so this stays small however many photos a movie has.
    size_t DecodedBitmapCount() const;

    // Draws the stage into the renderer's image, scaled to fit it (aspect kept, centred).
    void Render(CairoRenderer &renderer);

    // Stage twips to pixels of an image of this size (scaled to fit, aspect kept, centred).
    Matrix StageToDevice(int width, int height) const;

    // Mouse in stage pixels.
    void MouseMove(double x, double y);
    void MouseDown();
    void MouseUp();
    // Whether the mouse, where it last moved, is over a button (the host shows a hand there).
    bool IsOverButton() const { return IsAlive(m_hovered); }

    // Bounds of an object in its parent's coordinates (twips); empty for an empty clip.
    Bounds BoundsInParent(DisplayObject &obj) { return DeviceBounds(obj, Matrix{}); }

    // Script-facing operations on clips.
    void Play(DisplayObject &clip) { clip.playing = true; }
    void Stop(DisplayObject &clip) { clip.playing = false; }
    void GotoFrame(DisplayObject &clip, int frame, bool play); // 1-based, clamped
    bool GotoLabel(DisplayObject &clip, const std::string &label, bool play);
    int FrameOfLabel(const DisplayObject &clip, const std::string &label) const; // 1-based, 0 if none
    void RemoveClip(DisplayObject &clip);
    // duplicateMovieClip: a fresh instance of the clip's character beside it, at `depth` of the
    // same parent, with its transform; nullptr when the clip cannot be copied.
    DisplayObject *DuplicateClip(DisplayObject &clip, const std::string &name, int depth);
    void GetUrl(const std::string &url, const std::string &target);
    void StopAllSounds();
    void Trace(const std::string &text);
    uint32_t BytesTotal() const { return m_movie->fileLength; }
    bool CaseInsensitive() const { return m_movie->version <= 6; }

    bool IsAlive(const DisplayObject *obj) const { return obj && m_alive.count(obj) > 0; }
    // Work done on timelines and clips so far: frames entered or gone through, their tags and
    // labels, clips made, kept or measured. The scripts whose gotos and calls cause it pay for it.
    uint64_t DisplayWork() const { return m_displayWork; }

    // Runs queued frame scripts; public for tests that queue their own.
    void RunQueuedActions();
    void QueueActions(DisplayObject &clip, std::shared_ptr<const Bytes> actions);

private:
    struct QueuedAction {
        DisplayObject *clip;
        std::shared_ptr<const Bytes> actions;
    };

    void Reset();
    std::unique_ptr<DisplayObject> Instantiate(uint16_t characterId, DisplayObject *parent, int depth);
    void EnterFirstFrame(DisplayObject &clip);
    void ApplyFrame(DisplayObject &clip, int frame, bool runActions);
    void ApplyPlace(DisplayObject &clip, const PlaceObject &p);
    void ApplyProperties(DisplayObject &obj, const PlaceObject &p);
    void RewindTo(DisplayObject &clip, int frame);
    void StepClip(DisplayObject &clip);
    void CollectClips(DisplayObject &clip, std::vector<DisplayObject *> &out);
    // Moves every clip below the main timeline (and the main timeline itself when asked) on by
    // one frame of its own, then queues their enterFrame events.
    void StepClipsOneFrame(bool withMainTimeline);
    void UpdateButtonChildren(DisplayObject &button);

    using ChildIt = std::map<int, std::unique_ptr<DisplayObject>>::iterator;
    void RenderRange(CairoRenderer &r, ChildIt begin, ChildIt end, const Matrix &m, const ColorTransform &cx);
    void RenderObject(CairoRenderer &r, DisplayObject &obj, const Matrix &m, const ColorTransform &cx);
    Bounds DeviceBounds(DisplayObject &obj, const Matrix &m);

    DisplayObject *ButtonAt(DisplayObject &parent, const Matrix &m, double x, double y);
    bool HitTest(DisplayObject &obj, const Matrix &m, double x, double y);
    void RunButtonActions(DisplayObject &button, uint16_t condition);
    void QueueClipEvent(DisplayObject &clip, uint32_t event);
    void QueueClipEvents(uint32_t event);

    std::shared_ptr<const Movie> m_movie;
    PlayerHost m_host;
    std::unique_ptr<Avm1> m_avm;
    std::unordered_set<const DisplayObject *> m_alive;
    std::unique_ptr<DisplayObject> m_root;
    std::deque<QueuedAction> m_queue;
    bool m_exportMode = false;
    int m_exportFrame = -1;
    mutable uint64_t m_displayWork = 0; // counted in lookups too (FrameOfLabel)
    class BitmapCache;
    std::unique_ptr<BitmapCache> m_bitmaps;
    // mouse
    double m_mouseX = 0, m_mouseY = 0;
    bool m_mouseDown = false;
    DisplayObject *m_hovered = nullptr;
    DisplayObject *m_pressed = nullptr;
};

} // namespace quillo::swfplayer
