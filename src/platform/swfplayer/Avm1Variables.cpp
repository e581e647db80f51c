// Members of objects and clips, target paths ("/a/b", "_root.a", "../b") and variable lookup
// through the with-scopes, the current target and _global.
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"

#include <cctype>
#include <cstdlib>

namespace quillo::swfplayer {

using namespace avm1;

// Read order matters: for a clip, special names come first, then clip properties, then own
// members, then children, then the prototype chain that plain objects also use. So a clip property
// always wins over a variable of the same name, and a variable hides a child of the same name.
Avm1Value Avm1::GetMember(const Avm1Value &object, const std::string &name)
{
    if (object.type == Avm1Value::Type::String) {
        // "length" is the byte count of the std::string. Any other name is read from the prototype
        // of _global's own String, so nothing is found when String is missing.
        if (Key(name) == "length")
            return double(object.string.size());
        const Avm1Value *ctor = m_global->FindOwn(Key("String"));
        Avm1Value method = ctor ? GetMember(*ctor, "prototype") : Avm1Value();
        return method.IsObject() ? GetMember(method, name) : Avm1Value();
    }
    if (!object.IsObject())
        return {};
    Avm1Object *o = object.object;
    std::string k = Key(name);
    if (o->isClip) {
        DisplayObject *clip = o->clip;
        if (!clip)
            return {};
        if (k == "_parent")
            return clip->parent ? Avm1Value(ClipObject(clip->parent)) : Avm1Value();
        if (k == "_root" || k == "_level0")
            return ClipObject(clip->Root());
        if (k == "_global")
            return m_global;
        int idx = ClipPropertyIndex(name);
        if (idx >= 0)
            return GetClipProperty(*clip, idx);
        if (const Avm1Value *v = o->FindOwn(k))
            return *v;
        if (DisplayObject *child = ChildNamed(*clip, name)) {
            if (child->IsClip() || child->kind == DisplayKind::Button)
                return ClipObject(child);
        }
    }
    // The walk starts at the object itself and stops after 64 links, so a prototype cycle ends
    // with undefined instead of looping.
    int guard = 0;
    for (Avm1Object *p = o; p && guard < 64; p = p->prototype, ++guard)
        if (const Avm1Value *v = p->FindOwn(k))
            return *v;
    // A function with no inherited prototype gets one on first read, inheriting from m_objectProto
    // and stored as an own member, so later reads return that same object.
    if (o->IsFunction() && k == "prototype") {
        Avm1Object *proto = NewObject(m_objectProto);
        o->SetOwn("prototype", "prototype", proto);
        return proto;
    }
    return {};
}

void Avm1::SetMember(const Avm1Value &object, const std::string &name, const Avm1Value &value)
{
    // Writes to primitives, strings included, are dropped, and so is every write to a clip object
    // whose display object is gone.
    if (!object.IsObject())
        return;
    Avm1Object *o = object.object;
    if (o->isClip) {
        if (!o->clip)
            return;
        int idx = ClipPropertyIndex(name);
        if (idx >= 0) {
            SetClipProperty(*o->clip, idx, value);
            return;
        }
    }
    std::string k = Key(name);
    o->SetOwn(k, name, value);
    // Writing a numeric index past the end grows the array: with length 3, setting "7" makes the
    // length 8, while "1" leaves it at 3. Names such as "3x" or "-1" fail the checks and leave the
    // length alone.
    if (o->isArray) {
        char *end = nullptr;
        long idx = std::strtol(name.c_str(), &end, 10);
        if (!name.empty() && *end == 0 && idx >= 0) {
            double len = ToNumber(GetMember(object, "length"));
            if (idx + 1 > len)
                o->SetOwn("length", "length", double(idx + 1));
        }
    }
}

// Each ancestor below the root adds ".name" in front, so clip b inside a inside the root gives
// "_level0.a.b", and the root itself gives "_level0".
std::string Avm1::TargetPath(DisplayObject *clip)
{
    std::string path;
    for (DisplayObject *c = clip; c && c->parent; c = c->parent)
        path = "." + c->name + path;
    return "_level0" + path;
}

// Any '/' in the path switches the whole path to slash syntax; otherwise the segments split at
// dots. So ".." alone splits into empty segments and returns base, and only slash syntax climbs
// with "..". A step that finds nothing makes cur null, and the result is then nullptr.
DisplayObject *Avm1::ResolveTarget(const std::string &path, DisplayObject *base)
{
    if (!base)
        return nullptr;
    if (path.empty())
        return base;
    DisplayObject *cur = base;
    size_t i = 0;
    bool slash = path.find('/') != std::string::npos;
    if (path[0] == '/') {
        cur = base->Root();
        i = 1;
    }
    while (i <= path.size() && cur) {
        size_t next = path.find(slash ? '/' : '.', i);
        if (next == std::string::npos)
            next = path.size();
        std::string seg = path.substr(i, next - i);
        i = next + 1;
        // Doubled or trailing separators give empty segments, which are skipped; an empty last
        // segment ends the walk where it stands, so "a/" resolves like "a".
        if (seg.empty()) {
            if (next >= path.size())
                break;
            continue;
        }
        std::string k = Lower(seg);
        if (seg == ".." || k == "_parent")
            cur = cur->parent;
        else if (k == "_root" || k == "_level0")
            cur = cur->Root();
        else if (k == "this") {
        } else {
            DisplayObject *child = ChildNamed(*cur, seg);
            if (!child) { // a variable holding a clip
                Avm1Value v = GetMember(Avm1Value(ClipObject(cur)), seg);
                child = v.IsObject() ? ClipOf(v.object) : nullptr;
            }
            cur = child;
        }
        if (next >= path.size())
            break;
    }
    return cur;
}

// Splits at the last colon, so "/a/b:x" gives target "/a/b" and variable "x", and "a:b:c" gives
// target "a:b". An empty target part resolves to the base clip.
bool Avm1::SplitPath(const std::string &path, std::string &targetPart, std::string &varPart) const
{
    size_t colon = path.rfind(':');
    if (colon != std::string::npos) {
        targetPart = path.substr(0, colon);
        varPart = path.substr(colon + 1);
        return true;
    }
    return false;
}

// Search order: the names this, _root, _level0 and _global; then the with-scopes from the last
// pushed outward; then the current target; then _global's own members. When `where` is given, it
// receives the object that held the name.
bool Avm1::LookupVariable(Context &cx, const std::string &name, Avm1Value &out, Avm1Object **where)
{
    std::string k = Key(name);
    if (k == "this") {
        out = cx.thisObj ? Avm1Value(cx.thisObj) : Avm1Value(ClipObject(cx.target));
        return true;
    }
    if (k == "_root" || k == "_level0") {
        out = ClipObject(cx.target ? cx.target->Root() : nullptr);
        return true;
    }
    if (k == "_global") {
        out = m_global;
        return true;
    }
    Charge(cx.scope.size());
    for (auto it = cx.scope.rbegin(); it != cx.scope.rend(); ++it) {
        Avm1Object *o = *it;
        bool has = false;
        // A clip scope claims the name when it owns it, when it is a clip property, when a child
        // of any kind carries it, or when it is _parent. The search then stops with whatever
        // GetMember gives, even undefined.
        if (o->isClip) {
            if (o->clip &&
                (o->FindOwn(k) || ClipPropertyIndex(name) >= 0 || ChildNamed(*o->clip, name) || k == "_parent"))
                has = true;
            else {
                for (Avm1Object *p = o->prototype; p && !has; p = p->prototype)
                    has = p->FindOwn(k) != nullptr;
            }
        } else {
            int guard = 0;
            for (Avm1Object *p = o; p && !has && guard < 64; p = p->prototype, ++guard)
                has = p->FindOwn(k) != nullptr;
        }
        if (has) {
            out = GetMember(Avm1Value(o), name);
            if (where)
                *where = o;
            return true;
        }
    }
    if (cx.target) {
        Avm1Object *t = ClipObject(cx.target);
        Avm1Value v = GetMember(Avm1Value(t), name);
        // An own member that explicitly holds undefined still counts as found, so it hides a
        // _global of the same name.
        if (!v.IsUndefined() || t->FindOwn(k)) {
            out = v;
            if (where)
                *where = t;
            return true;
        }
    }
    if (const Avm1Value *g = m_global->FindOwn(k)) {
        out = *g;
        if (where)
            *where = m_global;
        return true;
    }
    out = {};
    return false;
}

// Forms are tried in this order: "path:var" reads var on the resolved clip; a path with '/' but no
// colon yields the clip itself; "a.b.c" looks up a as a variable and reads b, then c, as members;
// anything else is a plain name.
Avm1Value Avm1::GetVariableIn(Context &cx, const std::string &path)
{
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
    // The leading-digit test keeps a name like "1.5" whole. An undefined link makes each later
    // GetMember undefined, so "x.y" with no x reads undefined.
    if (dot != std::string::npos && dot > 0 && !std::isdigit(static_cast<unsigned char>(path[0]))) {
        Avm1Value v;
        LookupVariable(cx, path.substr(0, dot), v, nullptr);
        size_t i = dot + 1;
        while (i <= path.size()) {
            size_t next = path.find('.', i);
            if (next == std::string::npos)
                next = path.size();
            v = GetMember(v, path.substr(i, next - i));
            i = next + 1;
        }
        return v;
    }
    Avm1Value v;
    LookupVariable(cx, path, v, nullptr);
    return v;
}

void Avm1::SetVariableIn(Context &cx, const std::string &path, const Avm1Value &value)
{
    std::string targetPart, varPart;
    if (SplitPath(path, targetPart, varPart)) {
        if (DisplayObject *clip = ResolveTarget(targetPart, cx.target))
            SetMember(Avm1Value(ClipObject(clip)), varPart, value);
        return;
    }
    // Dotted paths write the last segment on whatever the text before the last dot names, so
    // "/a/b.c" sets c on clip b.
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        Avm1Value owner = GetVariableIn(cx, path.substr(0, dot));
        SetMember(owner, path.substr(dot + 1), value);
        return;
    }
    // A plain name goes to the innermost with-scope that owns it (prototypes are not checked) or,
    // for a clip scope, that has it as a clip property. Otherwise it goes to the current target,
    // never to _global, and is dropped when there is no target.
    std::string k = Key(path);
    Charge(cx.scope.size());
    for (auto it = cx.scope.rbegin(); it != cx.scope.rend(); ++it) {
        Avm1Object *o = *it;
        if (o->FindOwn(k) || (o->isClip && o->clip && ClipPropertyIndex(path) >= 0)) {
            SetMember(Avm1Value(o), path, value);
            return;
        }
    }
    if (cx.target)
        SetMember(Avm1Value(ClipObject(cx.target)), path, value);
}

// Builds a Context with base and target set to target, and resolves the path as code running on
// that clip would.
Avm1Value Avm1::GetVariable(const std::string &path, DisplayObject *target)
{
    Context cx(*this);
    cx.base = cx.target = target;
    return GetVariableIn(cx, path);
}

void Avm1::SetVariable(const std::string &path, const Avm1Value &value, DisplayObject *target)
{
    Context cx(*this);
    cx.base = cx.target = target;
    SetVariableIn(cx, path, value);
}

} // namespace quillo::swfplayer
