#include "platform/swfplayer/Avm1.h"

#include "platform/swfformat/ActionRecords.h"

#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quillo::swfplayer {
namespace {

struct ScriptAbort : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value thrown by the Throw action, caught by an enclosing Try block.
struct ScriptThrow {
    Avm1Value value;
};

const char *const kClipProperties[] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
constexpr int kPropertyCount = sizeof(kClipProperties) / sizeof(kClipProperties[0]);

std::string lower(std::string s) {
    for (char &ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string formatNumber(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    if (n == 0) return "0";
    char buf[64];
    if (std::abs(n) < 1e15 && n == std::floor(n)) {
        std::snprintf(buf, sizeof buf, "%.0f", n);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.15g", n);
    std::string s = buf;
    auto e = s.find('e');
    if (e != std::string::npos) {  // 1e+021 / 1.5e-07 -> 1e+21 / 1.5e-7
        size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
    }
    return s;
}

double parseNumber(const std::string &text, bool strictEmpty) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string s = text.substr(i);
    if (s.empty()) return strictEmpty ? std::numeric_limits<double>::quiet_NaN() : 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        char *end = nullptr;
        long long v = std::strtoll(s.c_str() + 2, &end, 16);
        return *end == 0 ? double(v) : std::numeric_limits<double>::quiet_NaN();
    }
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return std::numeric_limits<double>::quiet_NaN();
    while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end) return std::numeric_limits<double>::quiet_NaN();
    if (s.find_first_of("nN") != std::string::npos && !std::isinf(v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Doubles to integers without undefined behaviour: NaN is 0, the rest is clamped to the range.
int clampToInt(double d) {
    if (std::isnan(d)) return 0;
    return static_cast<int>(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}
long long clampToLong(double d) {
    if (std::isnan(d)) return 0;
    return static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18));
}

int32_t toInt32(double d) {
    if (!std::isfinite(d)) return 0;
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

} // namespace

struct Avm1::Context {
    std::shared_ptr<const Bytes> code;
    DisplayObject *base = nullptr;    // the timeline whose code runs
    DisplayObject *target = nullptr;  // current target (SetTarget / tellTarget)
    std::vector<Avm1Object *> scope;  // with objects and the activation, innermost last
    Avm1Object *activation = nullptr;
    Avm1Object *thisObj = nullptr;
    std::vector<std::string> constants;
    std::vector<Avm1Value> registers = std::vector<Avm1Value>(4);
    std::vector<Avm1Value> stack;
    bool returned = false;
    Avm1Value returnValue;

    Avm1Value pop() {
        if (stack.empty()) return {};
        Avm1Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    void push(Avm1Value v) {
        if (stack.size() > 100000) throw ScriptAbort("stack overflow");
        stack.push_back(std::move(v));
    }
};

Avm1::Avm1(Player &player, int swfVersion) : player_(player), version_(swfVersion) {
    objectProto_ = NewObject(nullptr);
    functionProto_ = NewObject(objectProto_);
    arrayProto_ = NewObject(objectProto_);
    clipProto_ = NewObject(objectProto_);
    global_ = NewObject(objectProto_);
    InstallGlobals();
    InstallClipMethods();
}

Avm1::~Avm1() = default;

std::string Avm1::key(const std::string &name) const { return version_ <= 6 ? lower(name) : name; }

Avm1Object *Avm1::NewObject(Avm1Object *prototype) {
    if (heap_.size() >= kMaxObjects) throw ScriptAbort("too many objects");
    heap_.push_back(std::make_unique<Avm1Object>());
    heap_.back()->prototype = prototype ? prototype : (objectProto_ && heap_.size() > 1 ? objectProto_ : nullptr);
    return heap_.back().get();
}

Avm1Object *Avm1::NewNative(Avm1Native fn) {
    Avm1Object *o = NewObject(functionProto_);
    o->native = std::move(fn);
    return o;
}

Avm1Object *Avm1::ClipObject(DisplayObject *clip) {
    if (!clip) return nullptr;
    if (!clip->object) {
        clip->object = NewObject(clipProto_);
        clip->object->clip = clip;
        clip->object->isClip = true;
    }
    return clip->object;
}

DisplayObject *Avm1::ClipOf(Avm1Object *o) const { return o && o->isClip ? o->clip : nullptr; }

// ---------------------------------------------------------------- conversions

double Avm1::ToNumber(const Avm1Value &v) {
    switch (v.type) {
    case Avm1Value::Type::Undefined: return version_ >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
    case Avm1Value::Type::Null: return version_ >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
    case Avm1Value::Type::Bool: return v.boolean ? 1 : 0;
    case Avm1Value::Type::Number: return v.number;
    case Avm1Value::Type::String: return parseNumber(v.string, version_ >= 5);
    case Avm1Value::Type::Object: {
        Avm1Value p = Primitive(v);
        return p.isObject() ? std::numeric_limits<double>::quiet_NaN() : ToNumber(p);
    }
    }
    return 0;
}

std::string Avm1::ToString(const Avm1Value &v) {
    switch (v.type) {
    case Avm1Value::Type::Undefined: return version_ >= 7 ? "undefined" : "";
    case Avm1Value::Type::Null: return "null";
    case Avm1Value::Type::Bool: return v.boolean ? "true" : "false";
    case Avm1Value::Type::Number: return formatNumber(v.number);
    case Avm1Value::Type::String: return v.string;
    case Avm1Value::Type::Object: {
        if (v.object->isClip) return v.object->clip ? TargetPath(v.object->clip) : "";
        if (v.object->isFunction()) return "[type Function]";
        if (v.object->isArray) {
            std::string out;
            int n = clampToInt(ToNumber(GetMember(v, "length")));
            for (int i = 0; i < n && i < 100000; ++i) {
                if (i) out += ",";
                out += ToString(GetMember(v, std::to_string(i)));
            }
            return out;
        }
        Avm1Value p = Primitive(v);
        return p.isObject() ? "[object Object]" : ToString(p);
    }
    }
    return "";
}

bool Avm1::ToBool(const Avm1Value &v) {
    switch (v.type) {
    case Avm1Value::Type::Undefined:
    case Avm1Value::Type::Null: return false;
    case Avm1Value::Type::Bool: return v.boolean;
    case Avm1Value::Type::Number: return v.number != 0 && !std::isnan(v.number);
    case Avm1Value::Type::String:
        if (version_ >= 7) return !v.string.empty();
        { double n = parseNumber(v.string, true); return n != 0 && !std::isnan(n); }
    case Avm1Value::Type::Object: return true;
    }
    return false;
}

Avm1Value Avm1::Primitive(const Avm1Value &v) {
    if (!v.isObject()) return v;
    if (const Avm1Value *boxed = v.object->findOwn("__value")) return *boxed;
    if (v.object->isClip) return v;
    Avm1Value valueOf = GetMember(v, "valueOf");
    if (valueOf.isObject() && valueOf.object->isFunction()) {
        Avm1Value r = Call(valueOf, v.object, {});
        if (!r.isObject()) return r;
    }
    return v;
}

// ---------------------------------------------------------------- members

int Avm1::ClipPropertyIndex(const std::string &name) const {
    if (name.empty() || name[0] != '_') return -1;
    std::string n = lower(name);
    if (version_ >= 7 && n != name) return -1;
    for (int i = 0; i < kPropertyCount; ++i)
        if (n == kClipProperties[i]) return i;
    return -1;
}

Avm1Value Avm1::GetMember(const Avm1Value &object, const std::string &name) {
    if (object.type == Avm1Value::Type::String) {
        if (key(name) == "length") return double(object.string.size());
        const Avm1Value *ctor = global_->findOwn(key("String"));
        Avm1Value method = ctor ? GetMember(*ctor, "prototype") : Avm1Value();
        return method.isObject() ? GetMember(method, name) : Avm1Value();
    }
    if (!object.isObject()) return {};
    Avm1Object *o = object.object;
    std::string k = key(name);
    if (o->isClip) {
        DisplayObject *clip = o->clip;
        if (!clip) return {};
        if (k == "_parent") return clip->parent ? Avm1Value(ClipObject(clip->parent)) : Avm1Value();
        if (k == "_root" || k == "_level0") return ClipObject(clip->root());
        if (k == "_global") return global_;
        int idx = ClipPropertyIndex(name);
        if (idx >= 0) return GetClipProperty(*clip, idx);
        if (const Avm1Value *v = o->findOwn(k)) return *v;
        if (DisplayObject *child = clip->childByName(name, version_ <= 6)) {
            if (child->isClip() || child->kind == DisplayKind::Button) return ClipObject(child);
        }
    }
    int guard = 0;
    for (Avm1Object *p = o; p && guard < 64; p = p->prototype, ++guard)
        if (const Avm1Value *v = p->findOwn(k)) return *v;
    if (o->isFunction() && k == "prototype") {
        Avm1Object *proto = NewObject(objectProto_);
        o->setOwn("prototype", "prototype", proto);
        return proto;
    }
    return {};
}

void Avm1::SetMember(const Avm1Value &object, const std::string &name, const Avm1Value &value) {
    if (!object.isObject()) return;
    Avm1Object *o = object.object;
    if (o->isClip) {
        if (!o->clip) return;
        int idx = ClipPropertyIndex(name);
        if (idx >= 0) { SetClipProperty(*o->clip, idx, value); return; }
    }
    std::string k = key(name);
    o->setOwn(k, name, value);
    if (o->isArray) {
        char *end = nullptr;
        long idx = std::strtol(name.c_str(), &end, 10);
        if (!name.empty() && *end == 0 && idx >= 0) {
            double len = ToNumber(GetMember(object, "length"));
            if (idx + 1 > len) o->setOwn("length", "length", double(idx + 1));
        }
    }
}

// ---------------------------------------------------------------- clip properties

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

// ---------------------------------------------------------------- paths and variables

std::string Avm1::TargetPath(DisplayObject *clip) {
    std::string path;
    for (DisplayObject *c = clip; c && c->parent; c = c->parent) path = "." + c->name + path;
    return "_level0" + path;
}

DisplayObject *Avm1::ResolveTarget(const std::string &path, DisplayObject *base) {
    if (!base) return nullptr;
    if (path.empty()) return base;
    DisplayObject *cur = base;
    bool ci = version_ <= 6;
    size_t i = 0;
    bool slash = path.find('/') != std::string::npos;
    if (path[0] == '/') { cur = base->root(); i = 1; }
    while (i <= path.size() && cur) {
        size_t next = path.find(slash ? '/' : '.', i);
        if (next == std::string::npos) next = path.size();
        std::string seg = path.substr(i, next - i);
        i = next + 1;
        if (seg.empty()) { if (next >= path.size()) break; continue; }
        std::string k = lower(seg);
        if (seg == ".." || k == "_parent") cur = cur->parent;
        else if (k == "_root" || k == "_level0") cur = cur->root();
        else if (k == "this") {}
        else {
            DisplayObject *child = cur->childByName(seg, ci);
            if (!child) {  // a variable holding a clip
                Avm1Value v = GetMember(Avm1Value(ClipObject(cur)), seg);
                child = v.isObject() ? ClipOf(v.object) : nullptr;
            }
            cur = child;
        }
        if (next >= path.size()) break;
    }
    return cur;
}

bool Avm1::SplitPath(const std::string &path, std::string &targetPart, std::string &varPart) const {
    size_t colon = path.rfind(':');
    if (colon != std::string::npos) {
        targetPart = path.substr(0, colon);
        varPart = path.substr(colon + 1);
        return true;
    }
    return false;
}

bool Avm1::LookupVariable(Context &cx, const std::string &name, Avm1Value &out, Avm1Object **where) {
    std::string k = key(name);
    if (k == "this") { out = cx.thisObj ? Avm1Value(cx.thisObj) : Avm1Value(ClipObject(cx.target)); return true; }
    if (k == "_root" || k == "_level0") { out = ClipObject(cx.target ? cx.target->root() : nullptr); return true; }
    if (k == "_global") { out = global_; return true; }
    for (auto it = cx.scope.rbegin(); it != cx.scope.rend(); ++it) {
        Avm1Object *o = *it;
        bool has = false;
        if (o->isClip) {
            if (o->clip && (o->findOwn(k) || ClipPropertyIndex(name) >= 0 || o->clip->childByName(name, version_ <= 6) ||
                            k == "_parent")) has = true;
            else {
                for (Avm1Object *p = o->prototype; p && !has; p = p->prototype) has = p->findOwn(k) != nullptr;
            }
        } else {
            int guard = 0;
            for (Avm1Object *p = o; p && !has && guard < 64; p = p->prototype, ++guard) has = p->findOwn(k) != nullptr;
        }
        if (has) {
            out = GetMember(Avm1Value(o), name);
            if (where) *where = o;
            return true;
        }
    }
    if (cx.target) {
        Avm1Object *t = ClipObject(cx.target);
        Avm1Value v = GetMember(Avm1Value(t), name);
        if (!v.isUndefined() || t->findOwn(k)) {
            out = v;
            if (where) *where = t;
            return true;
        }
    }
    if (const Avm1Value *g = global_->findOwn(k)) { out = *g; if (where) *where = global_; return true; }
    out = {};
    return false;
}

Avm1Value Avm1::GetVariableIn(Context &cx, const std::string &path) {
    std::string targetPart, varPart;
    if (SplitPath(path, targetPart, varPart)) {
        DisplayObject *clip = ResolveTarget(targetPart, cx.target);
        return clip ? GetMember(Avm1Value(ClipObject(clip)), varPart) : Avm1Value();
    }
    if (path.find('/') != std::string::npos) {
        DisplayObject *clip = ResolveTarget(path, cx.target);
        return clip ? Avm1Value(ClipObject(clip)) : Avm1Value();
    }
    size_t dot = path.find('.');
    if (dot != std::string::npos && dot > 0 && !std::isdigit(static_cast<unsigned char>(path[0]))) {
        Avm1Value v;
        LookupVariable(cx, path.substr(0, dot), v, nullptr);
        size_t i = dot + 1;
        while (i <= path.size()) {
            size_t next = path.find('.', i);
            if (next == std::string::npos) next = path.size();
            v = GetMember(v, path.substr(i, next - i));
            i = next + 1;
        }
        return v;
    }
    Avm1Value v;
    LookupVariable(cx, path, v, nullptr);
    return v;
}

void Avm1::SetVariableIn(Context &cx, const std::string &path, const Avm1Value &value) {
    std::string targetPart, varPart;
    if (SplitPath(path, targetPart, varPart)) {
        if (DisplayObject *clip = ResolveTarget(targetPart, cx.target)) SetMember(Avm1Value(ClipObject(clip)), varPart, value);
        return;
    }
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        Avm1Value owner = GetVariableIn(cx, path.substr(0, dot));
        SetMember(owner, path.substr(dot + 1), value);
        return;
    }
    std::string k = key(path);
    for (auto it = cx.scope.rbegin(); it != cx.scope.rend(); ++it) {
        Avm1Object *o = *it;
        if (o->findOwn(k) || (o->isClip && o->clip && ClipPropertyIndex(path) >= 0)) {
            SetMember(Avm1Value(o), path, value);
            return;
        }
    }
    if (cx.target) SetMember(Avm1Value(ClipObject(cx.target)), path, value);
}

Avm1Value Avm1::GetVariable(const std::string &path, DisplayObject *target) {
    Context cx;
    cx.base = cx.target = target;
    return GetVariableIn(cx, path);
}

void Avm1::SetVariable(const std::string &path, const Avm1Value &value, DisplayObject *target) {
    Context cx;
    cx.base = cx.target = target;
    SetVariableIn(cx, path, value);
}

// ---------------------------------------------------------------- operators

Avm1Value Avm1::Add2(const Avm1Value &a, const Avm1Value &b) {
    Avm1Value pa = Primitive(a), pb = Primitive(b);
    if (pa.type == Avm1Value::Type::String || pb.type == Avm1Value::Type::String ||
        pa.isObject() || pb.isObject())
        return ToString(pa) + ToString(pb);
    return ToNumber(pa) + ToNumber(pb);
}

Avm1Value Avm1::Less2(const Avm1Value &a, const Avm1Value &b) {
    Avm1Value pa = Primitive(a), pb = Primitive(b);
    if (pa.type == Avm1Value::Type::String && pb.type == Avm1Value::Type::String) return pa.string < pb.string;
    double x = ToNumber(pa), y = ToNumber(pb);
    if (std::isnan(x) || std::isnan(y)) return Avm1Value();
    return x < y;
}

bool Avm1::Equals2(const Avm1Value &a, const Avm1Value &b) {
    using T = Avm1Value::Type;
    auto nullish = [](const Avm1Value &v) { return v.type == T::Undefined || v.type == T::Null; };
    if (nullish(a) || nullish(b)) return nullish(a) && nullish(b);
    if (a.type == b.type) return StrictEquals(a, b);
    if (a.type == T::Object && b.type != T::Object) return Equals2(Primitive(a), b) && !Primitive(a).isObject();
    if (b.type == T::Object && a.type != T::Object) return Equals2(a, Primitive(b)) && !Primitive(b).isObject();
    double x = ToNumber(a), y = ToNumber(b);
    return x == y;
}

bool Avm1::StrictEquals(const Avm1Value &a, const Avm1Value &b) {
    using T = Avm1Value::Type;
    if (a.type != b.type) return false;
    switch (a.type) {
    case T::Undefined: case T::Null: return true;
    case T::Bool: return a.boolean == b.boolean;
    case T::Number: return a.number == b.number;
    case T::String: return a.string == b.string;
    case T::Object: return a.object == b.object;
    }
    return false;
}

// ---------------------------------------------------------------- calls

Avm1Value Avm1::Call(const Avm1Value &function, Avm1Object *self, std::vector<Avm1Value> args) {
    if (!function.isObject() || !function.object->isFunction()) return {};
    if (function.object->native) return function.object->native(*this, self, args);
    return CallScript(function.object, self, args, 0);
}

Avm1Value Avm1::CallScript(Avm1Object *fn, Avm1Object *self, std::vector<Avm1Value> &args, int depth) {
    if (depth > kMaxCallDepth) throw ScriptAbort("calls nested too deeply");
    const Avm1ScriptFunction &f = *fn->script;
    Context cx;
    cx.code = f.code;
    cx.base = cx.target = f.target;
    if (!player_.IsAlive(cx.target)) cx.base = cx.target = nullptr;
    cx.scope = f.scope;
    cx.activation = NewObject(objectProto_);
    cx.scope.push_back(cx.activation);
    cx.thisObj = self;
    cx.constants = f.constants;
    Avm1Object *arguments = NewObject(arrayProto_);
    arguments->isArray = true;
    for (size_t i = 0; i < args.size(); ++i) arguments->setOwn(std::to_string(i), std::to_string(i), args[i]);
    arguments->setOwn("length", "length", double(args.size()));
    if (f.isFunction2) {
        cx.registers.assign(std::max<size_t>(f.registerCount, 1), Avm1Value());
        size_t reg = 1;
        auto preload = [&](uint16_t flag, Avm1Value v) {
            if ((f.flags & flag) && reg < cx.registers.size()) cx.registers[reg++] = std::move(v);
        };
        Avm1Value thisValue = self ? Avm1Value(self) : Avm1Value();
        preload(0x0001, thisValue);
        preload(0x0004, Avm1Value(arguments));
        preload(0x0010, Avm1Value());
        preload(0x0040, Avm1Value(ClipObject(f.target ? f.target->root() : nullptr)));
        preload(0x0080, Avm1Value(f.target && f.target->parent ? ClipObject(f.target->parent) : nullptr));
        preload(0x0100, Avm1Value(global_));
        if (!(f.flags & 0x0008)) cx.activation->setOwn("arguments", "arguments", arguments);
        for (size_t i = 0; i < f.params.size(); ++i) {
            Avm1Value v = i < args.size() ? args[i] : Avm1Value();
            uint8_t r = i < f.paramRegisters.size() ? f.paramRegisters[i] : 0;
            if (r && r < cx.registers.size()) cx.registers[r] = v;
            else cx.activation->setOwn(key(f.params[i]), f.params[i], v);
        }
    } else {
        cx.activation->setOwn("arguments", "arguments", arguments);
        for (size_t i = 0; i < f.params.size(); ++i)
            cx.activation->setOwn(key(f.params[i]), f.params[i], i < args.size() ? args[i] : Avm1Value());
    }
    Execute(cx, f.begin, f.end, depth + 1);
    return cx.returned ? cx.returnValue : Avm1Value();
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

// ---------------------------------------------------------------- the interpreter loop

const Avm1::DecodedBlock &Avm1::Decode(const std::shared_ptr<const Bytes> &code) {
    auto it = decoded_.find(code.get());
    if (it != decoded_.end()) return it->second;
    DecodedBlock block;
    block.code = code;  // keeps the bytes, so that their address is not reused for other code
    std::string error;
    auto records = swfformat::DecodeActionRecords(*code, error);
    if (records) {
        block.records = std::move(*records);
        for (size_t i = 0; i < block.records.size(); ++i) block.index.emplace(block.records[i].offset, i);
        block.size = block.records.empty() ? 0 : block.records.back().nextOffset();
    } else {
        block.error = error;
    }
    return decoded_.emplace(code.get(), std::move(block)).first->second;
}

bool Avm1::Run(const std::shared_ptr<const Bytes> &code, DisplayObject *target) {
    if (!code || !target) return false;
    Context cx;
    cx.code = code;
    cx.base = cx.target = target;
    cx.thisObj = ClipObject(target);
    if (budget_ == 0) {
        lastError_ = "the scripts of this frame ran too long";
        return false;
    }
    try {
        Execute(cx, 0, code->size(), 0);
        return true;
    } catch (const ScriptAbort &e) {
        lastError_ = e.what();
        return false;
    } catch (const ScriptThrow &) {
        lastError_ = "uncaught script exception";
        return false;
    }
}

Avm1Value Avm1::Execute(Context &cx, size_t begin, size_t end, int depth) {
    if (depth > kMaxCallDepth) throw ScriptAbort("blocks nested too deeply");
    const DecodedBlock &block = Decode(cx.code);
    if (!block.error.empty()) throw ScriptAbort(block.error);
    const std::vector<swfformat::ActionRecord> &records = block.records;
    end = std::min(end, block.size);
    if (begin >= end) return {};
    auto first = block.index.find(begin);
    if (first == block.index.end()) throw ScriptAbort("a block starts inside an action");
    size_t i = first->second;
    while (i < records.size() && records[i].offset < end && !cx.returned) {
        if (budget_ == 0) throw ScriptAbort("script ran too long");
        --budget_;
        // a goto may have removed the clips this code refers to
        if (cx.target && !player_.IsAlive(cx.target)) cx.target = nullptr;
        if (cx.base && !player_.IsAlive(cx.base)) throw ScriptAbort("the timeline of the script was removed");
        const swfformat::ActionRecord &rec = records[i];
        const uint8_t op = rec.code;
        if (op == 0) break;  // end of actions
        size_t next = rec.nextOffset();
        DisplayObject *target = cx.target;

        auto jumpTo = [&](int16_t offset) {
            long long t = static_cast<long long>(next) + offset;
            if (t < static_cast<long long>(begin) || t > static_cast<long long>(end)) throw ScriptAbort("jump outside the block");
            next = static_cast<size_t>(t);
        };
        auto binNum = [&](auto fn) { double b = ToNumber(cx.pop()), a = ToNumber(cx.pop()); cx.push(fn(a, b)); };
        auto binInt = [&](auto fn) { int32_t b = toInt32(ToNumber(cx.pop())), a = toInt32(ToNumber(cx.pop())); cx.push(double(fn(a, b))); };
        auto boolResult = [&](bool b) { return version_ >= 5 ? Avm1Value(b) : Avm1Value(b ? 1.0 : 0.0); };

        switch (op) {
        // --- timeline control (SWF 3)
        case 0x04: if (target && target->isClip()) player_.GotoFrame(*target, target->currentFrame + 1, false); break;
        case 0x05: if (target && target->isClip()) player_.GotoFrame(*target, target->currentFrame - 1, false); break;
        case 0x06: if (target) player_.Play(*target); break;
        case 0x07: if (target) player_.Stop(*target); break;
        case 0x08: break;  // toggle quality
        case 0x09: player_.StopAllSounds(); break;
        case 0x81: if (target && target->isClip()) player_.GotoFrame(*target, rec.frame + 1, false); break;
        case 0x8C: if (target && target->isClip()) player_.GotoLabel(*target, rec.label, false); break;
        case 0x83: player_.GetUrl(rec.url, rec.target); break;
        case 0x8A:  // WaitForFrame: every frame is loaded, unless it does not exist
            if (target && target->timeline && rec.frame >= target->timeline->totalFrames()) {
                size_t skipTo = i + 1 + rec.skipCount;
                next = skipTo < records.size() ? records[skipTo].offset : end;
            }
            break;
        case 0x8B: cx.target = rec.target.empty() ? cx.base : ResolveTarget(rec.target, cx.base); break;
        // --- stack and arithmetic (SWF 4)
        case 0x96:
            for (const swfformat::PushValue &v : rec.values) {
                using T = swfformat::PushType;
                switch (v.type) {
                case T::String: cx.push(v.string); break;
                case T::Float: case T::Double: cx.push(v.number); break;
                case T::Null: cx.push(Avm1Value::null()); break;
                case T::Undefined: cx.push(Avm1Value()); break;
                case T::Register: cx.push(v.index < cx.registers.size() ? cx.registers[v.index] : Avm1Value()); break;
                case T::Boolean: cx.push(v.boolean); break;
                case T::Integer: cx.push(double(v.integer)); break;
                case T::Constant8: case T::Constant16:
                    cx.push(v.index < cx.constants.size() ? Avm1Value(cx.constants[v.index]) : Avm1Value());
                    break;
                }
            }
            break;
        case 0x17: cx.pop(); break;
        case 0x0A: binNum([](double a, double b) { return a + b; }); break;
        case 0x0B: binNum([](double a, double b) { return a - b; }); break;
        case 0x0C: binNum([](double a, double b) { return a * b; }); break;
        case 0x0D: {
            double b = ToNumber(cx.pop()), a = ToNumber(cx.pop());
            if (b == 0 && version_ < 5) cx.push("#ERROR#");
            else cx.push(a / b);
            break;
        }
        case 0x0E: { double b = ToNumber(cx.pop()), a = ToNumber(cx.pop()); cx.push(boolResult(a == b)); break; }
        case 0x0F: { double b = ToNumber(cx.pop()), a = ToNumber(cx.pop()); cx.push(boolResult(a < b)); break; }
        case 0x10: { bool b = ToBool(cx.pop()), a = ToBool(cx.pop()); cx.push(boolResult(a && b)); break; }
        case 0x11: { bool b = ToBool(cx.pop()), a = ToBool(cx.pop()); cx.push(boolResult(a || b)); break; }
        case 0x12: cx.push(boolResult(!ToBool(cx.pop()))); break;
        case 0x13: { std::string b = ToString(cx.pop()), a = ToString(cx.pop()); cx.push(boolResult(a == b)); break; }
        case 0x14: case 0x31: cx.push(double(ToString(cx.pop()).size())); break;
        case 0x21: { std::string b = ToString(cx.pop()), a = ToString(cx.pop()); cx.push(a + b); break; }
        case 0x15: case 0x35: {
            double count = ToNumber(cx.pop()), index = ToNumber(cx.pop());
            std::string s = ToString(cx.pop());
            long long i = clampToLong(index) - 1;
            long long n = clampToLong(count);
            if (i < 0) i = 0;
            if (n < 0 || i >= static_cast<long long>(s.size())) cx.push(std::string());
            else cx.push(s.substr(static_cast<size_t>(i), static_cast<size_t>(n)));
            break;
        }
        case 0x29: { std::string b = ToString(cx.pop()), a = ToString(cx.pop()); cx.push(boolResult(a < b)); break; }
        case 0x68: { std::string b = ToString(cx.pop()), a = ToString(cx.pop()); cx.push(boolResult(a > b)); break; }
        case 0x18: { double v = ToNumber(cx.pop()); cx.push(std::isfinite(v) ? std::trunc(v) : (std::isnan(v) ? 0.0 : v)); break; }
        case 0x32: case 0x36: { std::string s = ToString(cx.pop()); cx.push(s.empty() ? 0.0 : double(static_cast<unsigned char>(s[0]))); break; }
        case 0x33: case 0x37: { double v = ToNumber(cx.pop()); cx.push(std::string(1, static_cast<char>(toInt32(v) & 0xFF))); break; }
        case 0x99: jumpTo(rec.branchOffset); break;
        case 0x9D: if (ToBool(cx.pop())) jumpTo(rec.branchOffset); break;
        case 0x9E: {  // Call: run the actions of a frame
            Avm1Value frame = cx.pop();
            std::string s = ToString(frame), targetPart, framePart;
            DisplayObject *clip = target;
            if (SplitPath(s, targetPart, framePart)) { clip = ResolveTarget(targetPart, target); s = framePart; }
            if (!clip || !clip->timeline) break;
            double n = parseNumber(s, true);
            int f = std::isnan(n) ? player_.FrameOfLabel(*clip, s) : clampToInt(n);
            if (f < 1 || f > int(clip->timeline->frames.size())) break;
            for (const ControlTag &tag : clip->timeline->frames[f - 1])
                if (auto *a = std::get_if<DoAction>(&tag)) {
                    Context sub;
                    sub.code = a->actions;
                    sub.base = sub.target = clip;
                    sub.thisObj = ClipObject(clip);
                    Execute(sub, 0, a->actions->size(), depth + 1);
                }
            break;
        }
        case 0x1C: { std::string name = ToString(cx.pop()); cx.push(GetVariableIn(cx, name)); break; }
        case 0x1D: { Avm1Value v = cx.pop(); std::string name = ToString(cx.pop()); SetVariableIn(cx, name, v); break; }
        case 0x9A: {  // GetURL2; loading movies or variables into clips is not supported
            std::string win = ToString(cx.pop()), url = ToString(cx.pop());
            if (!rec.loadTarget && !rec.loadVariables) player_.GetUrl(url, win);
            break;
        }
        case 0x9F: {  // GotoFrame2
            Avm1Value frame = cx.pop();
            GotoFrameValue(target, frame, rec.play, rec.sceneBias.value_or(0));
            break;
        }
        case 0x20: {
            Avm1Value t = cx.pop();
            if (t.isObject() && t.object->isClip) cx.target = t.object->clip;
            else { std::string path = ToString(t); cx.target = path.empty() ? cx.base : ResolveTarget(path, cx.base); }
            break;
        }
        case 0x22: {
            int index = clampToInt(ToNumber(cx.pop()));
            Avm1Value t = cx.pop();
            DisplayObject *clip = t.isObject() ? ClipOf(t.object) : ResolveTarget(ToString(t), target);
            cx.push(clip && index >= 0 && index < kPropertyCount ? GetClipProperty(*clip, index) : Avm1Value());
            break;
        }
        case 0x23: {
            Avm1Value v = cx.pop();
            int index = clampToInt(ToNumber(cx.pop()));
            Avm1Value t = cx.pop();
            DisplayObject *clip = t.isObject() ? ClipOf(t.object) : ResolveTarget(ToString(t), target);
            if (clip && index >= 0 && index < kPropertyCount) SetClipProperty(*clip, index, v);
            break;
        }
        case 0x24: {  // CloneSprite (duplicateMovieClip): depth, new name, source
            double d = ToNumber(cx.pop());
            std::string name = ToString(cx.pop());
            Avm1Value source = cx.pop();
            DisplayObject *clip = source.isObject() ? ClipOf(source.object) : ResolveTarget(ToString(source), target);
            if (clip) player_.DuplicateClip(*clip, name, clampToInt(d) + 16384);
            break;
        }
        case 0x25: {
            Avm1Value t = cx.pop();
            DisplayObject *clip = t.isObject() ? ClipOf(t.object) : ResolveTarget(ToString(t), target);
            if (clip && clip->placedByScript) player_.RemoveClip(*clip);
            break;
        }
        case 0x27: {  // StartDrag: dragging is not supported; operands are consumed
            cx.pop(); cx.pop();
            if (ToBool(cx.pop())) { cx.pop(); cx.pop(); cx.pop(); cx.pop(); }
            break;
        }
        case 0x28: break;
        case 0x8D: cx.pop(); break;  // WaitForFrame2: every frame is loaded
        case 0x26: player_.Trace(ToString(cx.pop())); break;
        case 0x34: {
            static const auto start = std::chrono::steady_clock::now();
            cx.push(double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
            break;
        }
        case 0x30: {
            double max = ToNumber(cx.pop());
            // Per thread: the export worker and the preview run players side by side.
            thread_local uint32_t state = 12345;
            state = state * 1103515245u + 12345u;
            cx.push(max >= 1 && std::isfinite(max) ? double((state >> 8) % static_cast<uint32_t>(std::min(max, 4294967295.0))) : 0.0);
            break;
        }
        // --- SWF 5 objects and functions
        case 0x88: cx.constants = rec.constants; break;
        case 0x9B: case 0x8E: {
            auto f = std::make_unique<Avm1ScriptFunction>();
            const std::string &name = rec.name;
            f->isFunction2 = op == 0x8E;
            f->registerCount = rec.registerNumber;
            f->flags = rec.functionFlags;
            for (const swfformat::FunctionParameter &param : rec.parameters) {
                f->params.push_back(param.name);
                f->paramRegisters.push_back(param.registerNumber);
            }
            uint16_t size = rec.codeSize;
            if (size > end - next) throw ScriptAbort("function body runs past the end");
            f->code = cx.code;
            f->begin = next;
            f->end = next + size;
            f->scope = cx.scope;
            f->target = cx.base;
            f->constants = cx.constants;
            next += size;
            Avm1Object *fn = NewObject(functionProto_);
            fn->script = std::move(f);
            fn->setOwn("prototype", "prototype", NewObject(objectProto_));
            if (name.empty()) cx.push(fn);
            else if (cx.activation) cx.activation->setOwn(key(name), name, fn);
            else if (cx.target) SetMember(Avm1Value(ClipObject(cx.target)), name, fn);
            break;
        }
        case 0x3C: {
            Avm1Value v = cx.pop();
            std::string name = ToString(cx.pop());
            if (cx.activation) cx.activation->setOwn(key(name), name, v);
            else SetVariableIn(cx, name, v);
            break;
        }
        case 0x41: {
            std::string name = ToString(cx.pop());
            if (cx.activation) { if (!cx.activation->findOwn(key(name))) cx.activation->setOwn(key(name), name, Avm1Value()); }
            break;
        }
        case 0x3A: {
            std::string name = ToString(cx.pop());
            Avm1Value o = cx.pop();
            cx.push(o.isObject() ? o.object->removeOwn(key(name)) : false);
            break;
        }
        case 0x3B: {
            std::string name = ToString(cx.pop());
            bool removed = false;
            for (auto it = cx.scope.rbegin(); it != cx.scope.rend() && !removed; ++it) removed = (*it)->removeOwn(key(name));
            if (!removed && cx.target) removed = ClipObject(cx.target)->removeOwn(key(name));
            cx.push(removed);
            break;
        }
        case 0x46: case 0x55: {
            Avm1Value o = op == 0x46 ? GetVariableIn(cx, ToString(cx.pop())) : cx.pop();
            cx.push(Avm1Value::null());
            if (o.isObject()) {
                std::vector<std::string> names;
                for (const std::string &k : o.object->order) names.push_back(o.object->properties.at(k).name);
                if (o.object->isClip && o.object->clip)
                    for (auto &[d, child] : o.object->clip->children)
                        if (!child->name.empty()) names.push_back(child->name);
                for (auto it = names.rbegin(); it != names.rend(); ++it) cx.push(*it);
            }
            break;
        }
        case 0x49: { Avm1Value b = cx.pop(), a = cx.pop(); cx.push(Equals2(a, b)); break; }
        case 0x66: { Avm1Value b = cx.pop(), a = cx.pop(); cx.push(StrictEquals(a, b)); break; }
        case 0x4E: { std::string name = ToString(cx.pop()); Avm1Value o = cx.pop(); cx.push(GetMember(o, name)); break; }
        case 0x4F: { Avm1Value v = cx.pop(); std::string name = ToString(cx.pop()); Avm1Value o = cx.pop(); SetMember(o, name, v); break; }
        case 0x42: {
            double n = ToNumber(cx.pop());
            Avm1Object *a = NewObject(arrayProto_);
            a->isArray = true;
            size_t count = n > 0 && n < 1e6 ? static_cast<size_t>(n) : 0;
            for (size_t i = 0; i < count; ++i) a->setOwn(std::to_string(i), std::to_string(i), cx.pop());
            a->setOwn("length", "length", double(count));
            cx.push(a);
            break;
        }
        case 0x43: {
            double n = ToNumber(cx.pop());
            Avm1Object *o = NewObject(objectProto_);
            size_t count = n > 0 && n < 1e6 ? static_cast<size_t>(n) : 0;
            for (size_t i = 0; i < count; ++i) {
                Avm1Value v = cx.pop();
                std::string name = ToString(cx.pop());
                o->setOwn(key(name), name, v);
            }
            cx.push(o);
            break;
        }
        case 0x3D: {  // CallFunction
            std::string name = ToString(cx.pop());
            double n = ToNumber(cx.pop());
            size_t count = n > 0 && n < 1e5 ? static_cast<size_t>(n) : 0;
            std::vector<Avm1Value> args;
            for (size_t i = 0; i < count; ++i) args.push_back(cx.pop());
            Avm1Value fn;
            Avm1Object *where = nullptr;
            LookupVariable(cx, name, fn, &where);
            if (name.find_first_of(".:/") != std::string::npos) fn = GetVariableIn(cx, name);
            Avm1Object *self = where && where != global_ && where != cx.activation ? where : ClipObject(cx.target);
            if (fn.isObject() && fn.object->script) cx.push(CallScript(fn.object, self, args, depth));
            else cx.push(Call(fn, self, std::move(args)));
            break;
        }
        case 0x52: {  // CallMethod
            Avm1Value nameValue = cx.pop();
            Avm1Value o = cx.pop();
            double n = ToNumber(cx.pop());
            size_t count = n > 0 && n < 1e5 ? static_cast<size_t>(n) : 0;
            std::vector<Avm1Value> args;
            for (size_t i = 0; i < count; ++i) args.push_back(cx.pop());
            Avm1Value fn;
            Avm1Object *self = o.isObject() ? o.object : nullptr;
            if (nameValue.isUndefined() || (nameValue.type == Avm1Value::Type::String && nameValue.string.empty())) fn = o;
            else fn = GetMember(o, ToString(nameValue));
            if (o.type == Avm1Value::Type::String) {  // methods of a string value see it boxed
                self = NewObject(objectProto_);
                self->setOwn("__value", "__value", o);
            }
            if (fn.isObject() && fn.object->script) cx.push(CallScript(fn.object, self, args, depth));
            else cx.push(Call(fn, self, std::move(args)));
            break;
        }
        case 0x40: case 0x53: {  // NewObject / NewMethod
            Avm1Value ctor;
            if (op == 0x40) {
                ctor = GetVariableIn(cx, ToString(cx.pop()));
            } else {
                Avm1Value nameValue = cx.pop(), o = cx.pop();
                ctor = nameValue.isUndefined() || ToString(nameValue).empty() ? o : GetMember(o, ToString(nameValue));
            }
            double n = ToNumber(cx.pop());
            size_t count = n > 0 && n < 1e5 ? static_cast<size_t>(n) : 0;
            std::vector<Avm1Value> args;
            for (size_t i = 0; i < count; ++i) args.push_back(cx.pop());
            Avm1Value protoValue = ctor.isObject() ? GetMember(ctor, "prototype") : Avm1Value();
            Avm1Object *obj = NewObject(protoValue.isObject() ? protoValue.object : objectProto_);
            if (ctor.isObject() && ctor.object->isFunction()) {
                Avm1Value r = ctor.object->script ? CallScript(ctor.object, obj, args, depth) : Call(ctor, obj, args);
                if (ctor.object->native && r.isObject()) { cx.push(r); break; }
            }
            cx.push(obj);
            break;
        }
        case 0x45: {
            Avm1Value o = cx.pop();
            cx.push(o.isObject() && o.object->isClip && o.object->clip ? Avm1Value(TargetPath(o.object->clip)) : Avm1Value());
            break;
        }
        case 0x94: {
            uint16_t size = rec.codeSize;
            if (size > end - next) throw ScriptAbort("with block runs past the end");
            Avm1Value o = cx.pop();
            bool pushed = o.isObject();
            if (pushed) cx.scope.push_back(o.object);
            if (cx.scope.size() > 16) throw ScriptAbort("with blocks nested too deeply");
            Execute(cx, next, next + size, depth + 1);
            if (pushed) cx.scope.pop_back();
            next += size;
            break;
        }
        case 0x4A: cx.push(ToNumber(cx.pop())); break;
        case 0x4B: cx.push(ToString(cx.pop())); break;
        case 0x44: {
            Avm1Value v = cx.pop();
            const char *t = "undefined";
            switch (v.type) {
            case Avm1Value::Type::Undefined: t = "undefined"; break;
            case Avm1Value::Type::Null: t = "null"; break;
            case Avm1Value::Type::Bool: t = "boolean"; break;
            case Avm1Value::Type::Number: t = "number"; break;
            case Avm1Value::Type::String: t = "string"; break;
            case Avm1Value::Type::Object: t = v.object->isClip ? "movieclip" : v.object->isFunction() ? "function" : "object"; break;
            }
            cx.push(t);
            break;
        }
        case 0x47: { Avm1Value b = cx.pop(), a = cx.pop(); cx.push(Add2(a, b)); break; }
        case 0x48: { Avm1Value b = cx.pop(), a = cx.pop(); cx.push(Less2(a, b)); break; }
        case 0x67: { Avm1Value b = cx.pop(), a = cx.pop(); cx.push(Less2(b, a)); break; }
        case 0x3F: binNum([](double a, double b) { return std::fmod(a, b); }); break;
        case 0x60: binInt([](int32_t a, int32_t b) { return a & b; }); break;
        case 0x61: binInt([](int32_t a, int32_t b) { return a | b; }); break;
        case 0x62: binInt([](int32_t a, int32_t b) { return a ^ b; }); break;
        case 0x63: binInt([](int32_t a, int32_t b) { return int32_t(uint32_t(a) << (b & 31)); }); break;
        case 0x64: binInt([](int32_t a, int32_t b) { return a >> (b & 31); }); break;
        case 0x65: { int32_t b = toInt32(ToNumber(cx.pop())); uint32_t a = uint32_t(toInt32(ToNumber(cx.pop()))); cx.push(double(a >> (b & 31))); break; }
        case 0x50: cx.push(ToNumber(cx.pop()) + 1); break;
        case 0x51: cx.push(ToNumber(cx.pop()) - 1); break;
        case 0x4C: { Avm1Value v = cx.stack.empty() ? Avm1Value() : cx.stack.back(); cx.push(v); break; }
        case 0x4D: { Avm1Value a = cx.pop(), b = cx.pop(); cx.push(a); cx.push(b); break; }
        case 0x3E: cx.returnValue = cx.pop(); cx.returned = true; break;
        case 0x87: {
            uint8_t r = rec.registerNumber;
            if (r < cx.registers.size()) cx.registers[r] = cx.stack.empty() ? Avm1Value() : cx.stack.back();
            break;
        }
        case 0x54: {  // InstanceOf
            Avm1Value ctor = cx.pop(), o = cx.pop();
            Avm1Value proto = GetMember(ctor, "prototype");
            bool is = false;
            if (o.isObject() && proto.isObject()) {
                int guard = 0;
                for (Avm1Object *p = o.object->prototype; p && guard < 64 && !is; p = p->prototype, ++guard) is = p == proto.object;
            }
            cx.push(is);
            break;
        }
        case 0x2A: throw ScriptThrow{cx.pop()};
        case 0x8F: {  // Try: try block, optional catch block, optional finally block follow
            uint8_t flags = uint8_t((rec.hasCatch ? 1 : 0) | (rec.hasFinally ? 2 : 0));
            uint16_t trySize = rec.codeSize, catchSize = rec.catchSize, finallySize = rec.finallySize;
            bool inRegister = rec.catchInRegister;
            const std::string &catchName = rec.name;
            uint8_t catchRegister = rec.registerNumber;
            size_t tryEnd = next + trySize, catchEnd = tryEnd + ((flags & 1) ? catchSize : 0);
            size_t finallyEnd = catchEnd + ((flags & 2) ? finallySize : 0);
            if (finallyEnd > end) throw ScriptAbort("try blocks run past the end");
            std::optional<ScriptThrow> pending;
            try {
                Execute(cx, next, tryEnd, depth + 1);
            } catch (ScriptThrow &t) {
                if (flags & 1) {
                    if (inRegister) {
                        if (catchRegister < cx.registers.size()) cx.registers[catchRegister] = t.value;
                    } else {
                        SetVariableIn(cx, catchName, t.value);
                    }
                    try {
                        Execute(cx, tryEnd, catchEnd, depth + 1);
                    } catch (ScriptThrow &again) {
                        pending = again;
                    }
                } else {
                    pending = t;
                }
            }
            if (flags & 2) Execute(cx, catchEnd, finallyEnd, depth + 1);
            if (pending) throw *pending;
            next = finallyEnd;
            break;
        }
        default: break;  // actions the player does not know are skipped by their length
        }
        if (next >= end) break;
        auto at = block.index.find(next);
        if (at == block.index.end()) throw ScriptAbort("a jump lands inside an action");
        i = at->second;
    }
    return {};
}

// ---------------------------------------------------------------- built-ins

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

void Avm1::InstallGlobals() {
    auto global = [&](const char *name, Avm1Value v) { global_->setOwn(key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = [](std::vector<Avm1Value> &a, size_t i) { return i < a.size() ? a[i] : Avm1Value(); };

    Avm1Object *math = NewObject(objectProto_);
    auto mathFn = [&](const char *name, double (*f)(double)) {
        math->setOwn(key(name), name, fn([f, arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
            return Avm1Value(f(vm.ToNumber(arg(a, 0))));
        }));
    };
    mathFn("abs", [](double x) { return std::abs(x); });
    mathFn("ceil", [](double x) { return std::ceil(x); });
    mathFn("floor", [](double x) { return std::floor(x); });
    mathFn("round", [](double x) { return std::floor(x + 0.5); });
    mathFn("sqrt", [](double x) { return std::sqrt(x); });
    mathFn("sin", [](double x) { return std::sin(x); });
    mathFn("cos", [](double x) { return std::cos(x); });
    mathFn("tan", [](double x) { return std::tan(x); });
    mathFn("atan", [](double x) { return std::atan(x); });
    mathFn("log", [](double x) { return std::log(x); });
    mathFn("exp", [](double x) { return std::exp(x); });
    auto math2 = [&](const char *name, double (*f)(double, double)) {
        math->setOwn(key(name), name, fn([f, arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
            return Avm1Value(f(vm.ToNumber(arg(a, 0)), vm.ToNumber(arg(a, 1))));
        }));
    };
    math2("min", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::min(x, y); });
    math2("max", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::max(x, y); });
    math2("pow", [](double x, double y) { return std::pow(x, y); });
    math2("atan2", [](double x, double y) { return std::atan2(x, y); });
    math->setOwn(key("random"), "random", fn([](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) {
        thread_local uint32_t state = 2463534242u; // per thread, as for random() above
        state ^= state << 13; state ^= state >> 17; state ^= state << 5;
        return Avm1Value(double(state) / 4294967296.0);
    }));
    math->setOwn(key("PI"), "PI", M_PI);
    global("Math", math);

    Avm1Object *stage = NewObject(objectProto_);
    stage->setOwn(key("showMenu"), "showMenu", true);
    stage->setOwn(key("scaleMode"), "scaleMode", "showAll");
    stage->setOwn(key("width"), "width", player_.movie().width / 20);
    stage->setOwn(key("height"), "height", player_.movie().height / 20);
    global("Stage", stage);

    global("parseInt", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        std::string s = vm.ToString(arg(a, 0));
        int radix = a.size() > 1 ? clampToInt(vm.ToNumber(a[1])) : 10;
        if (radix < 2 || radix > 36) radix = 10;
        char *end = nullptr;
        const char *p = s.c_str();
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (radix == 10 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) radix = 16;
        long long v = std::strtoll(p, &end, radix);
        return end == p ? Avm1Value(NAN) : Avm1Value(double(v));
    }));
    global("parseFloat", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        std::string s = vm.ToString(arg(a, 0));
        char *end = nullptr;
        double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() ? Avm1Value(NAN) : Avm1Value(v);
    }));
    global("isNaN", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(std::isnan(vm.ToNumber(arg(a, 0)))); }));
    global("isFinite", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(std::isfinite(vm.ToNumber(arg(a, 0)))); }));
    global("Number", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToNumber(arg(a, 0))); }));
    global("Boolean", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToBool(arg(a, 0))); }));
    global("Object", fn([](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &) { return Avm1Value(self); }));
    Avm1Value array = fn([](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        Avm1Object *o = vm.NewObject(vm.arrayProto_);
        o->isArray = true;
        size_t n = a.size();
        if (n == 1 && a[0].type == Avm1Value::Type::Number) { o->setOwn("length", "length", a[0]); return Avm1Value(o); }
        for (size_t i = 0; i < n; ++i) o->setOwn(std::to_string(i), std::to_string(i), a[i]);
        o->setOwn("length", "length", double(n));
        return Avm1Value(o);
    });
    array.object->setOwn("prototype", "prototype", arrayProto_);
    global("Array", array);
    arrayProto_->setOwn(key("push"), "push", fn([](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (!self) return Avm1Value();
        double n = vm.ToNumber(vm.GetMember(Avm1Value(self), "length"));
        if (!(n >= 0 && n < 1e7)) n = 0;
        for (const Avm1Value &v : a) { self->setOwn(std::to_string(size_t(n)), std::to_string(size_t(n)), v); n += 1; }
        self->setOwn("length", "length", n);
        return Avm1Value(n);
    }));
    arrayProto_->setOwn(key("join"), "join", fn([](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (!self) return Avm1Value();
        std::string sep = a.empty() ? "," : vm.ToString(a[0]), out;
        double n = vm.ToNumber(vm.GetMember(Avm1Value(self), "length"));
        for (size_t i = 0; n > 0 && i < size_t(std::min(n, 1e6)); ++i) {
            if (i) out += sep;
            out += vm.ToString(vm.GetMember(Avm1Value(self), std::to_string(i)));
        }
        return Avm1Value(out);
    }));

    // Color: setRGB/getRGB/setTransform/getTransform on the colour transform of a target clip.
    Avm1Value color = fn([arg](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (self) self->setOwn("__target", "__target", arg(a, 0));
        return Avm1Value();
    });
    Avm1Object *colorProto = NewObject(objectProto_);
    color.object->setOwn("prototype", "prototype", colorProto);
    global("Color", color);
    auto colorTarget = [](Avm1 &vm, Avm1Object *self) -> DisplayObject * {
        const Avm1Value *t = self ? self->findOwn("__target") : nullptr;
        if (!t) return nullptr;
        if (t->isObject()) return vm.ClipOf(t->object);
        return vm.ResolveTarget(vm.ToString(*t), &vm.player_.root());
    };
    auto colorMethod = [&](const char *name, Avm1Native f) { colorProto->setOwn(key(name), name, fn(std::move(f))); };
    colorMethod("setRGB", [colorTarget, arg](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (DisplayObject *c = colorTarget(vm, self)) {
            uint32_t rgb = uint32_t(toInt32(vm.ToNumber(arg(a, 0))));
            ColorTransform &cx = c->colorTransform;
            cx.rMult = cx.gMult = cx.bMult = 0;
            cx.rAdd = (rgb >> 16) & 255;
            cx.gAdd = (rgb >> 8) & 255;
            cx.bAdd = rgb & 255;
            c->transformedByScript = true;
        }
        return Avm1Value();
    });
    colorMethod("getRGB", [colorTarget](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        DisplayObject *c = colorTarget(vm, self);
        if (!c) return Avm1Value();
        const ColorTransform &cx = c->colorTransform;
        return Avm1Value(double((clampToInt(cx.rAdd) & 255) << 16 | (clampToInt(cx.gAdd) & 255) << 8 | (clampToInt(cx.bAdd) & 255)));
    });
    static const char *const kTransformKeys[] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
    colorMethod("setTransform", [colorTarget, arg](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        DisplayObject *c = colorTarget(vm, self);
        Avm1Value t = arg(a, 0);
        if (!c || !t.isObject()) return Avm1Value();
        double *fields[] = {&c->colorTransform.rMult, &c->colorTransform.gMult, &c->colorTransform.bMult, &c->colorTransform.aMult,
                            &c->colorTransform.rAdd, &c->colorTransform.gAdd, &c->colorTransform.bAdd, &c->colorTransform.aAdd};
        for (int i = 0; i < 8; ++i) {
            Avm1Value v = vm.GetMember(t, kTransformKeys[i]);
            if (v.isUndefined()) continue;
            double n = vm.ToNumber(v);
            if (std::isfinite(n)) *fields[i] = i < 4 ? n / 100 : n;
        }
        c->transformedByScript = true;
        return Avm1Value();
    });
    colorMethod("getTransform", [colorTarget](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        DisplayObject *c = colorTarget(vm, self);
        if (!c) return Avm1Value();
        const ColorTransform &cx = c->colorTransform;
        double values[] = {cx.rMult * 100, cx.gMult * 100, cx.bMult * 100, cx.aMult * 100, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd};
        Avm1Object *o = vm.NewObject(nullptr);
        for (int i = 0; i < 8; ++i) o->setOwn(vm.key(kTransformKeys[i]), kTransformKeys[i], values[i]);
        return Avm1Value(o);
    });

    // String: the constructor and the methods that string values reach through their prototype.
    Avm1Value string = fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToString(arg(a, 0))); });
    Avm1Object *stringProto = NewObject(objectProto_);
    string.object->setOwn("prototype", "prototype", stringProto);
    global("String", string);
    auto self = [](Avm1 &vm, Avm1Object *o) { return o ? vm.ToString(vm.Primitive(Avm1Value(o))) : std::string(); };
    auto strMethod = [&](const char *name, Avm1Native f) { stringProto->setOwn(key(name), name, fn(std::move(f))); };
    strMethod("toUpperCase", [self](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &) {
        std::string s = self(vm, o);
        for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Avm1Value(s);
    });
    strMethod("toLowerCase", [self](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &) { return Avm1Value(lower(self(vm, o))); });
    strMethod("charAt", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        double i = vm.ToNumber(arg(a, 0));
        return i >= 0 && i < double(s.size()) ? Avm1Value(s.substr(size_t(i), 1)) : Avm1Value(std::string());
    });
    strMethod("indexOf", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        size_t p = self(vm, o).find(vm.ToString(arg(a, 0)));
        return Avm1Value(p == std::string::npos ? -1.0 : double(p));
    });
    strMethod("substr", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        double start = vm.ToNumber(arg(a, 0)), len = a.size() > 1 ? vm.ToNumber(a[1]) : double(s.size());
        if (std::isnan(start)) start = 0;
        if (start < 0) start = std::max(0.0, double(s.size()) + start);
        if (start >= double(s.size()) || !(len > 0)) return Avm1Value(std::string());
        return Avm1Value(s.substr(size_t(start), size_t(std::min(len, double(s.size())))));
    });
    strMethod("substring", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        auto clampIndex = [&](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, double(s.size())); };
        double from = clampIndex(vm.ToNumber(arg(a, 0))), to = a.size() > 1 ? clampIndex(vm.ToNumber(a[1])) : double(s.size());
        if (from > to) std::swap(from, to);
        return Avm1Value(s.substr(size_t(from), size_t(to - from)));
    });
}

} // namespace quillo::swfplayer
