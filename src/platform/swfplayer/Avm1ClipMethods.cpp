// The movie-clip side of the interpreter: the clip properties (_x, _alpha, _width ...), going to
// a frame given as a script value, and the MovieClip methods (play, gotoAndStop, getBytesTotal ...).
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace quillo::swfplayer {

using namespace avm1;

namespace {

// The scales and rotation that a script sees: from the matrix until a script has set them.
void CaptureScales(DisplayObject &clip)
{
    const Matrix &m = clip.matrix;
    // Once a script has set a scale or the rotation, the stored values are used as they stand and
    // are not recomputed from the matrix, so values set by scripts survive a later read.
    if (clip.hasScriptTransform)
        return;
    // Each scale is the length of a matrix column times 100, and the rotation is the angle of the
    // first column. For example, a=0.6 and b=0.8 give an xscale of 100 and a rotation of about
    // 53.13 degrees.
    clip.xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
    clip.yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
    clip.rotation = std::atan2(m.b, m.a) * 180 / M_PI;
}

// The matrix again from the scales and rotation that a script has set.
void RebuildMatrix(DisplayObject &clip)
{
    // This is the inverse of CaptureScales for a matrix without skew, and it leaves tx and ty
    // alone. For example, rotation 90, xscale 200 and yscale 100 give a≈0, b=2, c=-1 and d≈0.
    double r = clip.rotation * M_PI / 180, xs = clip.xscale / 100, ys = clip.yscale / 100;
    clip.matrix.a = xs * std::cos(r);
    clip.matrix.b = xs * std::sin(r);
    clip.matrix.c = -ys * std::sin(r);
    clip.matrix.d = ys * std::cos(r);
}

double TotalFrames(const DisplayObject &clip)
{
    // A display object without a timeline counts as a single frame.
    return double(clip.timeline ? clip.timeline->TotalFrames() : 1);
}

std::string SlashPath(const DisplayObject &clip)
{
    // The path is built from the clip up towards the root, with each name put in front. The object
    // without a parent adds no name, so root > a > b gives "/a/b" and the root itself gives "/".
    std::string path;
    for (const DisplayObject *c = &clip; c && c->parent; c = c->parent)
        path = "/" + c->name + path;
    return path.empty() ? std::string("/") : path;
}

} // namespace

// One row per clip property, in the order of its GetProperty/SetProperty index: its name, how it
// is read and how it is written. A setter returns whether it changed the clip; a property without
// one is read-only here. Numeric setters are not called with NaN or an infinity; the setters of
// the scales and the rotation find the current ones captured.
struct Avm1::ClipProperty {
    const char *name;
    Avm1Value (*get)(Avm1 &vm, DisplayObject &clip);
    // Returning false tells SetClipProperty not to mark the clip as transformed by script.
    bool (*set)(Avm1 &vm, DisplayObject &clip, const Avm1Value &value, double number) = nullptr;
    // When true, the setter gets the value as a number and is skipped for NaN or an infinity.
    // _visible and _name clear it and convert the raw value themselves.
    bool numeric = true;
    // When true, SetClipProperty captures the scales and sets hasScriptTransform before it calls
    // the setter.
    bool scalesOrTurns = false;
};

// The size of the clip's bounds in its parent, in pixels.
double Avm1::ClipExtent(DisplayObject &clip, bool width)
{
    Bounds b = m_player.BoundsInParent(clip);
    // Empty bounds report a size of 0, which also makes ResizeClip refuse the change.
    if (b.Empty())
        return 0.0;
    return Twips::ToPixels(width ? b.xMax - b.xMin : b.yMax - b.yMin);
}

// A new width or height scales the clip along that axis.
bool Avm1::ResizeClip(DisplayObject &clip, bool width, double n)
{
    double now = ClipExtent(clip, width);
    // A zero size cannot be scaled, so the call returns false and the clip is not marked as
    // transformed.
    if (now <= 0)
        return false;
    // The scales are captured before hasScriptTransform is set, so the first change starts from
    // the matrix's current scales.
    CaptureScales(clip);
    clip.hasScriptTransform = true;
    (width ? clip.xscale : clip.yscale) *= n / now;
    RebuildMatrix(clip);
    return true;
}

std::span<const Avm1::ClipProperty> Avm1::ClipProperties()
{
    using V = Avm1Value;
    using D = DisplayObject;
    // The row positions are the property indices, so inserting a row moves every index after it.
    static const ClipProperty properties[] = {
        {"_x", [](Avm1 &, D &c) -> V { return Twips::ToPixels(c.matrix.tx); },
         [](Avm1 &, D &c, const V &, double n) {
             // Translation is stored in twips and is independent of the scales and rotation, so no
             // capture is needed here.
             c.matrix.tx = Twips::FromPixels(n);
             return true;
         }},
        {"_y", [](Avm1 &, D &c) -> V { return Twips::ToPixels(c.matrix.ty); },
         [](Avm1 &, D &c, const V &, double n) {
             c.matrix.ty = Twips::FromPixels(n);
             return true;
         }},
        {"_xscale",
         [](Avm1 &, D &c) -> V {
             CaptureScales(c);
             return c.xscale;
         },
         [](Avm1 &, D &c, const V &, double n) {
             // SetClipProperty has already captured the scales, so the other scale and the
             // rotation are kept when the matrix is rebuilt.
             c.xscale = n;
             RebuildMatrix(c);
             return true;
         },
         true, true},
        {"_yscale",
         [](Avm1 &, D &c) -> V {
             CaptureScales(c);
             return c.yscale;
         },
         [](Avm1 &, D &c, const V &, double n) {
             c.yscale = n;
             RebuildMatrix(c);
             return true;
         },
         true, true},
        {"_currentframe", [](Avm1 &, D &c) -> V { return double(c.IsClip() ? std::max(1, c.currentFrame) : 1); }},
        {"_totalframes", [](Avm1 &, D &c) -> V { return TotalFrames(c); }},
        {"_alpha", [](Avm1 &, D &c) -> V { return c.colorTransform.aMult * 100; },
         [](Avm1 &, D &c, const V &, double n) {
             // Alpha is kept as a multiplier, so setting 50 stores 0.5.
             c.colorTransform.aMult = n / 100;
             return true;
         }},
        {"_visible", [](Avm1 &, D &c) -> V { return c.visible; },
         [](Avm1 &vm, D &c, const V &v, double) {
             // The raw value is converted with ToBool because this row has numeric set to false.
             c.visible = vm.ToBool(v);
             return true;
         },
         false},
        {"_width", [](Avm1 &vm, D &c) -> V { return vm.ClipExtent(c, true); },
         [](Avm1 &vm, D &c, const V &, double n) { return vm.ResizeClip(c, true, n); }},
        {"_height", [](Avm1 &vm, D &c) -> V { return vm.ClipExtent(c, false); },
         [](Avm1 &vm, D &c, const V &, double n) { return vm.ResizeClip(c, false, n); }},
        {"_rotation",
         [](Avm1 &, D &c) -> V {
             CaptureScales(c);
             return c.rotation;
         },
         [](Avm1 &, D &c, const V &, double n) {
             // fmod keeps the sign, so 450 gives 90 and -450 gives -90.
             c.rotation = std::fmod(n, 360.0);
             RebuildMatrix(c);
             return true;
         },
         true, true},
        {"_target", [](Avm1 &, D &c) -> V { return SlashPath(c); }},
        {"_framesloaded", [](Avm1 &, D &c) -> V { return TotalFrames(c); }},
        {"_name", [](Avm1 &, D &c) -> V { return c.name; },
         [](Avm1 &vm, D &c, const V &v, double) {
             c.name = vm.ToString(v);
             return true;
         },
         false},
        {"_droptarget", [](Avm1 &, D &) -> V { return std::string(); }},
        {"_url", [](Avm1 &, D &) -> V { return std::string(); }},
        {"_highquality", [](Avm1 &, D &) -> V { return 1.0; }},
        {"_focusrect", [](Avm1 &, D &) -> V { return 1.0; }},
        {"_soundbuftime", [](Avm1 &, D &) -> V { return 5.0; }},
        {"_quality", [](Avm1 &, D &) -> V { return std::string("HIGH"); }},
        {"_xmouse", [](Avm1 &, D &) -> V { return 0.0; }},
        {"_ymouse", [](Avm1 &, D &) -> V { return 0.0; }},
    };
    // The span refers to the static array, so it stays valid after this function returns.
    return properties;
}

int Avm1::ClipPropertyIndex(const std::string &name) const
{
    // Only names starting with an underscore can be clip properties.
    if (name.empty() || name[0] != '_')
        return -1;
    std::string n = Lower(name);
    // From version 7 on, the name must already be in its lowered form. Below 7, "_X" finds _x;
    // from 7 on it gives -1.
    if (m_version >= 7 && n != name)
        return -1;
    const auto properties = ClipProperties();
    // The returned index is the row's position in the table.
    for (size_t i = 0; i < properties.size(); ++i)
        if (n == properties[i].name)
            return int(i);
    return -1;
}

Avm1Value Avm1::GetClipProperty(DisplayObject &clip, int index)
{
    // The caller must pass a valid index, such as one from ClipPropertyIndex; the index is used
    // without a check.
    return ClipProperties()[index].get(*this, clip);
}

void Avm1::SetClipProperty(DisplayObject &clip, int index, const Avm1Value &v)
{
    double n = ToNumber(v);
    const ClipProperty &property = ClipProperties()[index];
    // The capture and the flag happen even when the value is rejected below.
    if (property.scalesOrTurns) {
        CaptureScales(clip);
        clip.hasScriptTransform = true;
    }
    // Writes to read-only properties, and non-finite values for numeric ones, are ignored.
    if (!property.set || (property.numeric && !std::isfinite(n)))
        return;
    if (property.set(*this, clip, v, n))
        clip.transformedByScript = true;
}

void Avm1::GotoFrameValue(DisplayObject *clip, const Avm1Value &frame, bool play, int bias)
{
    if (!clip || !clip->IsClip())
        return;
    // A string may be "target:frame". A frame part that parses as a number goes to that frame;
    // otherwise it is treated as a label.
    if (frame.type == Avm1Value::Type::String) {
        std::string s = frame.string, targetPart, framePart;
        DisplayObject *c = clip;
        if (SplitPath(s, targetPart, framePart)) {
            c = ResolveTarget(targetPart, clip);
            s = framePart;
        }
        if (!c || !c->IsClip())
            return;
        double n = ParseNumber(s, true);
        if (!std::isnan(n))
            m_player.GotoFrame(*c, ClampToInt(n + bias), play);
        else
            m_player.GotoLabel(*c, s, play);
        return;
    }
    double n = ToNumber(frame);
    // Non-string values are converted to numbers, and NaN or an infinity leaves the clip where it
    // is.
    if (std::isfinite(n))
        m_player.GotoFrame(*clip, ClampToInt(n + bias), play);
}

// One entry per movie-clip method, so the clip prototype reads as one table; that is why this
// function is longer than a screen.
void Avm1::InstallClipMethods()
{
    auto method = [&](const char *name, Avm1Native fn) {
        // Each native is stored as an own property of the clip prototype, under the key of its
        // name.
        m_clipProto->SetOwn(Key(name), name, NewNative(std::move(fn)));
    };
    // A self that is not a clip gives null, so most methods then do nothing and return undefined.
    auto clipOf = [](Avm1Object *self) { return self && self->isClip ? self->clip : nullptr; };
    method("play", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self))
            vm.m_player.Play(*c);
        return Avm1Value();
    });
    method("stop", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self))
            vm.m_player.Stop(*c);
        return Avm1Value();
    });
    method("gotoAndPlay", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        // Called with no argument, the method does nothing.
        if (!a.empty())
            vm.GotoFrameValue(clipOf(self), a[0], true, 0);
        return Avm1Value();
    });
    method("gotoAndStop", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (!a.empty())
            vm.GotoFrameValue(clipOf(self), a[0], false, 0);
        return Avm1Value();
    });
    method("nextFrame", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        // The next frame is always stopped on; range handling is left to the player's GotoFrame.
        if (auto *c = clipOf(self))
            vm.m_player.GotoFrame(*c, c->currentFrame + 1, false);
        return Avm1Value();
    });
    method("prevFrame", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self))
            vm.m_player.GotoFrame(*c, c->currentFrame - 1, false);
        return Avm1Value();
    });
    auto bytes = [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        // Both byte methods return BytesTotal, so the loaded count always equals the total.
        return clipOf(self) ? Avm1Value(double(vm.m_player.BytesTotal())) : Avm1Value();
    };
    method("getBytesLoaded", bytes);
    method("getBytesTotal", bytes);
    method("getURL", [](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        // The second argument is optional and defaults to an empty string; self is not used.
        if (!a.empty())
            vm.m_player.GetUrl(vm.ToString(a[0]), a.size() > 1 ? vm.ToString(a[1]) : std::string());
        return Avm1Value();
    });
    method("getDepth", [clipOf](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &) {
        auto *c = clipOf(self);
        // Depths are reported with 16384 subtracted, so a stored depth of 16384 reads as 0.
        return c ? Avm1Value(double(c->depth) - 16384) : Avm1Value();
    });
    method("removeMovieClip", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        // Only clips placed by a script can be removed.
        if (auto *c = clipOf(self); c && c->placedByScript)
            vm.m_player.RemoveClip(*c);
        return Avm1Value();
    });
    method("duplicateMovieClip", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        auto *c = clipOf(self);
        if (!c || a.size() < 2)
            return Avm1Value();
        // The first argument is the new name and the second the depth. The result is the copy's
        // script object, or undefined when no copy is made.
        DisplayObject *copy = vm.m_player.DuplicateClip(*c, vm.ToString(a[0]), ClampToInt(vm.ToNumber(a[1])));
        return copy ? Avm1Value(vm.ClipObject(copy)) : Avm1Value();
    });
    // These methods are accepted but return undefined without acting.
    for (const char *noop : {"swapDepths", "startDrag", "stopDrag", "localToGlobal", "globalToLocal"})
        method(noop, [](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) { return Avm1Value(); });
    // hitTest always reports false.
    method("hitTest", [](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) { return Avm1Value(false); });
}

} // namespace quillo::swfplayer
