// The global objects and functions scripts find in _global: Math, Stage, parseInt, parseFloat,
// isNaN, isFinite, Number, Boolean, Object, Array, Color and String.
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quillo::swfplayer {

using namespace avm1;

namespace {

// Missing arguments read as undefined, so natives never index past the argument vector; for
// example, Math.abs() converts undefined, which gives NaN for files of version 7 and up and 0
// below.
Avm1Value Arg(std::vector<Avm1Value> &a, size_t i)
{
    return i < a.size() ? a[i] : Avm1Value();
}

} // namespace

// In the order the names appear in _global.
void Avm1::InstallGlobals()
{
    InstallMath();
    InstallStage();
    InstallNumberFunctions();
    InstallArray();
    InstallColor();
    InstallString();
}

void Avm1::InstallMath()
{
    // Each name is stored under its normalised key from Key(name), with the name as written kept
    // for enumeration; a second call with the same name replaces the value instead of adding a
    // duplicate.
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = Arg;
    Avm1Object *math = NewObject(m_objectProto);
    // Each one-argument function runs its first argument through ToNumber before applying f, so
    // Math.abs("-3") gives 3 and Math.sqrt(true) gives 1.
    auto mathFn = [&](const char *name, double (*f)(double)) {
        math->SetOwn(Key(name), name, fn([f, arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
                         return Avm1Value(f(vm.ToNumber(arg(a, 0))));
                     }));
    };
    mathFn("abs", [](double x) { return std::abs(x); });
    mathFn("ceil", [](double x) { return std::ceil(x); });
    mathFn("floor", [](double x) { return std::floor(x); });
    // Rounds halves upward rather than away from zero: 2.5 gives 3 and -2.5 gives -2.
    mathFn("round", [](double x) { return std::floor(x + 0.5); });
    mathFn("sqrt", [](double x) { return std::sqrt(x); });
    mathFn("sin", [](double x) { return std::sin(x); });
    mathFn("cos", [](double x) { return std::cos(x); });
    mathFn("tan", [](double x) { return std::tan(x); });
    mathFn("atan", [](double x) { return std::atan(x); });
    mathFn("log", [](double x) { return std::log(x); });
    mathFn("exp", [](double x) { return std::exp(x); });
    auto math2 = [&](const char *name, double (*f)(double, double)) {
        math->SetOwn(Key(name), name, fn([f, arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
                         return Avm1Value(f(vm.ToNumber(arg(a, 0)), vm.ToNumber(arg(a, 1))));
                     }));
    };
    // Either operand being NaN makes the result NaN, because std::min and std::max alone would
    // return whichever operand the comparison happened to favour.
    math2("min", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::min(x, y); });
    math2("max", [](double x, double y) { return std::isnan(x) || std::isnan(y) ? NAN : std::max(x, y); });
    math2("pow", [](double x, double y) { return std::pow(x, y); });
    math2("atan2", [](double x, double y) { return std::atan2(x, y); });
    math->SetOwn(Key("random"), "random", fn([](Avm1 &, Avm1Object *, std::vector<Avm1Value> &) {
                     thread_local uint32_t state = 2463534242u; // per thread, as for random() above
                     // A 32-bit xorshift step: with a nonzero seed these three shifts never reach
                     // zero, so the sequence does not stall.
                     state ^= state << 13;
                     state ^= state >> 17;
                     state ^= state << 5;
                     // Dividing by 2^32 maps the state into [0, 1); a state of 4294967295 gives
                     // just under 1.
                     return Avm1Value(double(state) / 4294967296.0);
                 }));
    math->SetOwn(Key("PI"), "PI", M_PI);
    global("Math", math);
}

void Avm1::InstallStage()
{
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    // The fields are fixed values set once at install time, so width and height reflect the movie
    // header at that moment and are not recomputed later.
    Avm1Object *stage = NewObject(m_objectProto);
    stage->SetOwn(Key("showMenu"), "showMenu", true);
    stage->SetOwn(Key("scaleMode"), "scaleMode", "showAll");
    stage->SetOwn(Key("width"), "width", Twips::ToPixels(m_player.GetMovie().width));
    stage->SetOwn(Key("height"), "height", Twips::ToPixels(m_player.GetMovie().height));
    global("Stage", stage);
}

void Avm1::InstallNumberFunctions()
{
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = Arg;
    global("parseInt", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
               std::string s = vm.ToString(arg(a, 0));
               // A radix outside 2..36, NaN (ClampToInt gives 0) or a huge value all fall back to
               // 10.
               int radix = a.size() > 1 ? ClampToInt(vm.ToNumber(a[1])) : 10;
               if (radix < 2 || radix > 36)
                   radix = 10;
               char *end = nullptr;
               const char *p = s.c_str();
               // Leading whitespace is skipped here rather than left to strtoll, so that the
               // hexadecimal prefix check below sees the first significant characters.
               while (std::isspace(static_cast<unsigned char>(*p)))
                   ++p;
               // Only a radix of 10, given or defaulted, switches to 16 on a "0x" prefix:
               // parseInt("0x1F") gives 31, while parseInt("0x1F", 8) parses "0" and gives 0.
               if (radix == 10 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
                   radix = 16;
               long long v = std::strtoll(p, &end, radix);
               // No digits consumed means NaN ("abc" gives NaN), while a partial parse keeps its
               // prefix ("12px" gives 12).
               return end == p ? Avm1Value(NAN) : Avm1Value(double(v));
           }));
    global("parseFloat", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
               std::string s = vm.ToString(arg(a, 0));
               char *end = nullptr;
               double v = std::strtod(s.c_str(), &end);
               // strtod reads the longest numeric prefix, so "3.5em" gives 3.5; only text with no
               // number at its start gives NaN.
               return end == s.c_str() ? Avm1Value(NAN) : Avm1Value(v);
           }));
    global("isNaN", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
               return Avm1Value(std::isnan(vm.ToNumber(arg(a, 0))));
           }));
    global("isFinite", fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
               return Avm1Value(std::isfinite(vm.ToNumber(arg(a, 0))));
           }));
    global("Number",
           fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToNumber(arg(a, 0))); }));
    global("Boolean",
           fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToBool(arg(a, 0))); }));
    // Returns the object the call was made on; a null self makes Avm1Value(nullptr), which is
    // undefined.
    global("Object", fn([](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &) { return Avm1Value(self); }));
}

void Avm1::InstallArray()
{
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    Avm1Value array = fn([](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) {
        Avm1Object *o = vm.NewObject(vm.m_arrayProto);
        o->isArray = true;
        size_t n = a.size();
        // A single numeric argument sets only the length with no indexed members, so Array(3) has
        // length 3 and no keys "0" to "2"; any other single argument becomes element 0.
        if (n == 1 && a[0].type == Avm1Value::Type::Number) {
            o->SetOwn("length", "length", a[0]);
            return Avm1Value(o);
        }
        // The budget is charged for all n elements before any are stored.
        vm.Charge(n);
        for (size_t i = 0; i < n; ++i)
            o->SetOwn(std::to_string(i), std::to_string(i), a[i]);
        o->SetOwn("length", "length", double(n));
        return Avm1Value(o);
    });
    // The constructor's prototype is the same m_arrayProto that its NewObject call above uses for
    // the arrays it makes.
    array.object->SetOwn("prototype", "prototype", m_arrayProto);
    global("Array", array);
    m_arrayProto->SetOwn(Key("push"), "push", fn([](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
                             if (!self)
                                 return Avm1Value();
                             double n = vm.ToNumber(vm.GetMember(Avm1Value(self), "length"));
                             // A NaN, negative or very large length is treated as 0, so pushing
                             // then writes from index 0 over any existing keys.
                             if (!(n >= 0 && n < 1e7))
                                 n = 0;
                             vm.Charge(a.size());
                             for (const Avm1Value &v : a) {
                                 // With length 2, push(a, b) stores under "2" and "3", sets length
                                 // to 4 and returns 4.
                                 self->SetOwn(std::to_string(size_t(n)), std::to_string(size_t(n)), v);
                                 n += 1;
                             }
                             self->SetOwn("length", "length", n);
                             return Avm1Value(n);
                         }));
    m_arrayProto->SetOwn(Key("join"), "join", fn([](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
                             if (!self)
                                 return Avm1Value();
                             // Without an argument the separator is a comma; an explicit undefined
                             // argument is converted by ToString instead.
                             std::string sep = a.empty() ? "," : vm.ToString(a[0]), out;
                             double n = vm.ToNumber(vm.GetMember(Avm1Value(self), "length"));
                             // A length of NaN, zero or below gives an empty string, and at most
                             // one million elements are read however large the length is.
                             for (size_t i = 0; n > 0 && i < size_t(std::min(n, 1e6)); ++i) {
                                 std::string element = vm.ToString(vm.GetMember(Avm1Value(self), std::to_string(i)));
                                 // Each element costs one unit plus the bytes it adds, so long
                                 // joins draw on the budget as they grow.
                                 vm.Charge(1 + BytesWork(sep.size() + element.size()));
                                 if (i)
                                     out += sep;
                                 out += element;
                             }
                             return Avm1Value(out);
                         }));
}

void Avm1::InstallColor()
{
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = Arg;
    // Color: setRGB/getRGB/setTransform/getTransform on the colour transform of a target clip.
    Avm1Value color = fn([arg](Avm1 &, Avm1Object *self, std::vector<Avm1Value> &a) {
        // The first argument, a clip object or a target path string, is stored as given; it is
        // resolved only when a method runs, through ColorTarget.
        if (self)
            self->SetOwn("__target", "__target", arg(a, 0));
        return Avm1Value();
    });
    Avm1Object *colorProto = NewObject(m_objectProto);
    color.object->SetOwn("prototype", "prototype", colorProto);
    global("Color", color);
    auto colorTarget = [](Avm1 &vm, Avm1Object *self) { return vm.ColorTarget(self); };
    auto colorMethod = [&](const char *name, Avm1Native f) { colorProto->SetOwn(Key(name), name, fn(std::move(f))); };
    colorMethod("setRGB", [colorTarget, arg](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        if (DisplayObject *c = colorTarget(vm, self)) {
            // Setting all multipliers to zero below removes the clip's own colours, leaving a flat
            // colour: 0xFF8000 gives rAdd 255, gAdd 128, bAdd 0, while alpha is left unchanged.
            uint32_t rgb = uint32_t(ToInt32(vm.ToNumber(arg(a, 0))));
            ColorTransform &cx = c->colorTransform;
            cx.rMult = cx.gMult = cx.bMult = 0;
            cx.rAdd = (rgb >> 16) & 255;
            cx.gAdd = (rgb >> 8) & 255;
            cx.bAdd = rgb & 255;
            // Marks the clip's colour as set by script.
            c->transformedByScript = true;
        }
        return Avm1Value();
    });
    colorMethod("getRGB", [colorTarget](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        DisplayObject *c = colorTarget(vm, self);
        if (!c)
            return Avm1Value();
        const ColorTransform &cx = c->colorTransform;
        // Packs the three add offsets back into one number, each clamped to an integer and masked
        // to a byte; after setRGB(0xFF8000) this gives 16744448.
        return Avm1Value(
            double((ClampToInt(cx.rAdd) & 255) << 16 | (ClampToInt(cx.gAdd) & 255) << 8 | (ClampToInt(cx.bAdd) & 255)));
    });
    InstallColorTransforms(colorProto);
}

DisplayObject *Avm1::ColorTarget(Avm1Object *self)
{
    // Returns null when there is no object or no stored target, and in that case every Color
    // method does nothing and returns undefined.
    const Avm1Value *t = self ? self->FindOwn("__target") : nullptr;
    if (!t)
        return nullptr;
    if (t->IsObject())
        return ClipOf(t->object);
    // A string target is resolved as a path starting from the root timeline.
    return ResolveTarget(ToString(*t), &m_player.Root());
}

// setTransform/getTransform: percentages and offsets under the keys ra ... ab.
void Avm1::InstallColorTransforms(Avm1Object *colorProto)
{
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = Arg;
    auto colorTarget = [](Avm1 &vm, Avm1Object *self) { return vm.ColorTarget(self); };
    auto colorMethod = [&](const char *name, Avm1Native f) { colorProto->SetOwn(Key(name), name, fn(std::move(f))); };
    // The order of these keys must match the fields array in setTransform and the values array in
    // getTransform: four multipliers first, then four offsets.
    static const char *const kTransformKeys[] = {"ra", "ga", "ba", "aa", "rb", "gb", "bb", "ab"};
    colorMethod("setTransform", [colorTarget, arg](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &a) {
        DisplayObject *c = colorTarget(vm, self);
        Avm1Value t = arg(a, 0);
        if (!c || !t.IsObject())
            return Avm1Value();
        double *fields[] = {&c->colorTransform.rMult, &c->colorTransform.gMult, &c->colorTransform.bMult,
                            &c->colorTransform.aMult, &c->colorTransform.rAdd,  &c->colorTransform.gAdd,
                            &c->colorTransform.bAdd,  &c->colorTransform.aAdd};
        for (int i = 0; i < 8; ++i) {
            Avm1Value v = vm.GetMember(t, kTransformKeys[i]);
            // Keys left out of the argument object, or holding a non-finite number, keep their
            // current field value, so setTransform({ra: 50}) changes only the red multiplier.
            if (v.IsUndefined())
                continue;
            double n = vm.ToNumber(v);
            if (std::isfinite(n))
                *fields[i] = i < 4 ? n / 100 : n;
        }
        c->transformedByScript = true;
        return Avm1Value();
    });
    colorMethod("getTransform", [colorTarget](Avm1 &vm, Avm1Object *self, std::vector<Avm1Value> &) {
        DisplayObject *c = colorTarget(vm, self);
        if (!c)
            return Avm1Value();
        const ColorTransform &cx = c->colorTransform;
        double values[] = {cx.rMult * 100, cx.gMult * 100, cx.bMult * 100, cx.aMult * 100,
                           cx.rAdd,        cx.gAdd,        cx.bAdd,        cx.aAdd};
        // The returned object has no prototype, so it holds only the eight keys.
        Avm1Object *o = vm.NewObject(nullptr);
        for (int i = 0; i < 8; ++i)
            o->SetOwn(vm.Key(kTransformKeys[i]), kTransformKeys[i], values[i]);
        return Avm1Value(o);
    });
}

void Avm1::InstallString()
{
    auto global = [&](const char *name, Avm1Value v) { m_global->SetOwn(Key(name), name, std::move(v)); };
    auto fn = [&](Avm1Native f) { return Avm1Value(NewNative(std::move(f))); };
    auto arg = Arg;
    // String: the constructor and the methods that string values reach through their prototype.
    Avm1Value string =
        fn([arg](Avm1 &vm, Avm1Object *, std::vector<Avm1Value> &a) { return Avm1Value(vm.ToString(arg(a, 0))); });
    // String values find these methods through this prototype object, which the String constructor
    // exposes as its prototype.
    Avm1Object *stringProto = NewObject(m_objectProto);
    string.object->SetOwn("prototype", "prototype", stringProto);
    global("String", string);
    // The receiver is unwrapped through Primitive and then converted to text, so a boxed string
    // yields its stored value; a null receiver acts as an empty string.
    auto self = [](Avm1 &vm, Avm1Object *o) { return o ? vm.ToString(vm.Primitive(Avm1Value(o))) : std::string(); };
    auto strMethod = [&](const char *name, Avm1Native f) { stringProto->SetOwn(Key(name), name, fn(std::move(f))); };
    strMethod("toUpperCase", [self](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &) {
        std::string s = self(vm, o);
        // Changes case one byte at a time through std::toupper.
        for (char &c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return Avm1Value(s);
    });
    strMethod("toLowerCase",
              [self](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &) { return Avm1Value(Lower(self(vm, o))); });
    strMethod("charAt", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        double i = vm.ToNumber(arg(a, 0));
        // A fractional index is truncated, so 1.7 reads index 1; NaN, a negative index or one past
        // the end gives an empty string.
        return i >= 0 && i < double(s.size()) ? Avm1Value(s.substr(size_t(i), 1)) : Avm1Value(std::string());
    });
    strMethod("indexOf", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        // The charge is the worst case of a naive search: a 10-byte string searched for 3 bytes
        // costs (10 - 3 + 1) * 3 = 24 bytes; an empty search string is found at 0.
        const std::string s = self(vm, o), wanted = vm.ToString(arg(a, 0));
        // The search may compare the whole of `wanted` at every place where it could start.
        if (wanted.size() <= s.size())
            vm.Charge(BytesWork((s.size() - wanted.size() + 1) * wanted.size()));
        size_t p = s.find(wanted);
        return Avm1Value(p == std::string::npos ? -1.0 : double(p));
    });
    strMethod("substr", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        // Without a length argument, the length is the whole string.
        double start = vm.ToNumber(arg(a, 0)), len = a.size() > 1 ? vm.ToNumber(a[1]) : double(s.size());
        if (std::isnan(start))
            start = 0;
        if (start < 0)
            start = std::max(0.0, double(s.size()) + start);
        // A length of zero, a negative length or NaN gives an empty string, as does a start at or
        // past the end.
        if (start >= double(s.size()) || !(len > 0))
            return Avm1Value(std::string());
        return Avm1Value(s.substr(size_t(start), size_t(std::min(len, double(s.size())))));
    });
    strMethod("substring", [self, arg](Avm1 &vm, Avm1Object *o, std::vector<Avm1Value> &a) {
        std::string s = self(vm, o);
        // Both indices are clamped to [0, size], with NaN read as 0.
        auto clampIndex = [&](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, double(s.size())); };
        double from = clampIndex(vm.ToNumber(arg(a, 0))),
               to = a.size() > 1 ? clampIndex(vm.ToNumber(a[1])) : double(s.size());
        // Reversed bounds are swapped, so "hello".substring(4, 1) gives "ell", the same as
        // substring(1, 4).
        if (from > to)
            std::swap(from, to);
        return Avm1Value(s.substr(size_t(from), size_t(to - from)));
    });
}

} // namespace quillo::swfplayer
