#pragma once
// An instance on a display list: a shape, text, movie clip (sprite or the main timeline) or
// button, with its place in the tree and, for clips, its own timeline position and children.

#include "platform/swfplayer/Avm1Value.h"
#include "platform/swfplayer/Movie.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_set>

namespace quillo::swfplayer {

enum class DisplayKind { Shape, Text, Clip, Button, Bitmap };

struct DisplayObject {
    DisplayKind kind = DisplayKind::Shape;
    uint16_t characterId = 0;
    const Character *character = nullptr; // owned by the movie
    DisplayObject *parent = nullptr;

    int depth = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;
    std::string name;
    int clipDepth = 0;
    bool visible = true;
    bool transformedByScript = false; // later timeline moves leave it alone
    bool placedByScript = false;

    // Movie clips (the main timeline has no parent and the movie's timeline)
    const Timeline *timeline = nullptr;
    int currentFrame = 0; // 1-based; 0 before the first frame is entered
    bool playing = true;
    std::map<int, std::unique_ptr<DisplayObject>> children;
    Avm1Object *object = nullptr; // its script object: variables and members

    std::shared_ptr<const std::vector<ClipAction>> clipActions; // onClipEvent handlers

    // Buttons
    enum class ButtonState { Up, Over, Down } buttonState = ButtonState::Up;

    // Rotation and scales as scripts read and write them; derived from the matrix when unset.
    double xscale = 100, yscale = 100, rotation = 0;
    bool hasScriptTransform = false;

    // The player's set of live objects; scripts check it before touching a clip they remember.
    std::unordered_set<const DisplayObject *> *registry = nullptr;

    DisplayObject() = default;
    DisplayObject(const DisplayObject &) = delete;
    DisplayObject &operator=(const DisplayObject &) = delete;
    ~DisplayObject()
    {
        if (object)
            object->clip = nullptr;
        if (registry)
            registry->erase(this);
    }

    bool IsClip() const { return kind == DisplayKind::Clip; }
    DisplayObject *Root()
    {
        DisplayObject *r = this;
        while (r->parent)
            r = r->parent;
        return r;
    }
    DisplayObject *ChildByName(const std::string &n, bool caseInsensitive) const;
};

} // namespace quillo::swfplayer
