// The movie-clip side of the interpreter: the clip properties (_x, _alpha, _width ...), going to
// a frame given as a script value, and the MovieClip methods (play, gotoAndStop, getBytesTotal ...).
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>
#include <cmath>

namespace quillo::swfplayer {

using namespace avm1;

int Avm1::ClipPropertyIndex(const std::string &name) const {
    if (name.empty() || name[0] != '_') return -1;
    std::string n = lower(name);
    if (version_ >= 7 && n != name) return -1;
    for (int i = 0; i < kPropertyCount; ++i)
        if (n == kClipProperties[i]) return i;
    return -1;
}

Avm1Value Avm1::GetClipProperty(DisplayObject &clip, int index) {
    const Matrix &m = clip.matrix;
    auto scales = [&] {
        if (!clip.hasScriptTransform) {
            clip.xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
            clip.yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
            clip.rotation = std::atan2(m.b, m.a) * 180 / M_PI;
        }
    };
    switch (index) {
    case 0: return m.tx / 20.0;
    case 1: return m.ty / 20.0;
    case 2: scales(); return clip.xscale;
    case 3: scales(); return clip.yscale;
    case 4: return double(clip.isClip() ? std::max(1, clip.currentFrame) : 1);
    case 5: case 12: return double(clip.timeline ? clip.timeline->totalFrames() : 1);
    case 6: return clip.colorTransform.aMult * 100;
    case 7: return clip.visible;
    case 8: case 9: {
        Bounds b = player_.BoundsInParent(clip);
        if (b.empty()) return 0.0;
        return (index == 8 ? b.xMax - b.xMin : b.yMax - b.yMin) / 20.0;
    }
    case 10: scales(); return clip.rotation;
    case 11: {
        std::string path;
        for (DisplayObject *c = &clip; c && c->parent; c = c->parent) path = "/" + c->name + path;
        return path.empty() ? std::string("/") : path;
    }
    case 13: return clip.name;
    case 14: case 15: return std::string();
    case 16: case 17: return 1.0;
    case 18: return 5.0;
    case 19: return std::string("HIGH");
    default: return 0.0;
    }
}

void Avm1::SetClipProperty(DisplayObject &clip, int index, const Avm1Value &v) {
    double n = ToNumber(v);
    auto rebuild = [&] {
        double r = clip.rotation * M_PI / 180, xs = clip.xscale / 100, ys = clip.yscale / 100;
        clip.matrix.a = xs * std::cos(r);
        clip.matrix.b = xs * std::sin(r);
        clip.matrix.c = -ys * std::sin(r);
        clip.matrix.d = ys * std::cos(r);
    };
    if (index == 2 || index == 3 || index == 10) {
        GetClipProperty(clip, 2);  // capture the current scales and rotation
        clip.hasScriptTransform = true;
    }
    if (!std::isfinite(n) && index != 7 && index != 13) return;
    switch (index) {
    case 0: clip.matrix.tx = n * 20; break;
    case 1: clip.matrix.ty = n * 20; break;
    case 2: clip.xscale = n; rebuild(); break;
    case 3: clip.yscale = n; rebuild(); break;
    case 6: clip.colorTransform.aMult = n / 100; break;
    case 8: case 9: {  // a new width or height scales the clip along that axis
        double now = ToNumber(GetClipProperty(clip, index));
        if (now <= 0) return;
        GetClipProperty(clip, 2);
        clip.hasScriptTransform = true;
        (index == 8 ? clip.xscale : clip.yscale) *= n / now;
        rebuild();
        break;
    }
    case 7: clip.visible = ToBool(v); break;
    case 10: clip.rotation = std::fmod(n, 360.0); rebuild(); break;
    case 13: clip.name = ToString(v); break;
    default: return;
    }
    clip.transformedByScript = true;
}

void Avm1::GotoFrameValue(DisplayObject *clip, const Avm1Value &frame, bool play, int bias) {
    if (!clip || !clip->isClip()) return;
    if (frame.type == Avm1Value::Type::String) {
        std::string s = frame.string, targetPart, framePart;
        DisplayObject *c = clip;
        if (SplitPath(s, targetPart, framePart)) { c = ResolveTarget(targetPart, clip); s = framePart; }
        if (!c || !c->isClip()) return;
        double n = parseNumber(s, true);
        if (!std::isnan(n)) player_.GotoFrame(*c, clampToInt(n + bias), play);
        else player_.GotoLabel(*c, s, play);
        return;
    }
    double n = ToNumber(frame);
    if (std::isfinite(n)) player_.GotoFrame(*clip, clampToInt(n + bias), play);
}

// One entry per movie-clip method, so the clip prototype reads as one table; that is why this
// function is longer than a screen.
void Avm1::InstallClipMethods() {
    auto method = [&](const char *name, Avm1Native fn) { clipProto_->setOwn(key(name), name, NewNative(std::move(fn))); };
    auto clipOf = [](Avm1Object *self) { return self && self->isClip ? self->clip : nullptr; };
    method("play", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self)) vm.player_.Play(*c);
        return Avm1Value();
    });
    method("stop", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self)) vm.player_.Stop(*c);
        return Avm1Value();
    });
    method("gotoAndPlay", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (!a.empty()) vm.GotoFrameValue(clipOf(self), a[0], true, 0);
        return Avm1Value();
    });
    method("gotoAndStop", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (!a.empty()) vm.GotoFrameValue(clipOf(self), a[0], false, 0);
        return Avm1Value();
    });
    method("nextFrame", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self)) vm.player_.GotoFrame(*c, c->currentFrame + 1, false);
        return Avm1Value();
    });
    method("prevFrame", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self)) vm.player_.GotoFrame(*c, c->currentFrame - 1, false);
        return Avm1Value();
    });
    auto bytes = [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        return clipOf(self) ? Avm1Value(double(vm.player_.BytesTotal())) : Avm1Value();
    };
    method("getBytesLoaded", bytes);
    method("getBytesTotal", bytes);
    method("getURL", [](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        if (!a.empty()) vm.player_.GetUrl(vm.ToString(a[0]), a.size() > 1 ? vm.ToString(a[1]) : std::string());
        return Avm1Value();
    });
    method("getDepth", [clipOf](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &) {
        auto *c = clipOf(self);
        return c ? Avm1Value(double(c->depth) - 16384) : Avm1Value();
    });
    method("removeMovieClip", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        if (auto *c = clipOf(self); c && c->placedByScript) vm.player_.RemoveClip(*c);
        return Avm1Value();
    });
    method("duplicateMovieClip", [clipOf](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        auto *c = clipOf(self);
        if (!c || a.size() < 2) return Avm1Value();
        DisplayObject *copy = vm.player_.DuplicateClip(*c, vm.ToString(a[0]), clampToInt(vm.ToNumber(a[1])));
        return copy ? Avm1Value(vm.ClipObject(copy)) : Avm1Value();
    });
    for (const char *noop : {"swapDepths", "startDrag", "stopDrag", "localToGlobal", "globalToLocal"})
        method(noop, [](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) { return Avm1Value(); });
    method("hitTest", [](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) { return Avm1Value(false); });
}

} // namespace quillo::swfplayer
