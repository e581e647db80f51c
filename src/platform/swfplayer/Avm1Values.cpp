// Value conversions (ToNumber, ToString, ToBool, Primitive) and the operators built on them, with
// the number formatting and parsing the player uses. The file version decides a few of them.
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace quillo::swfplayer {
namespace avm1 {

std::string Lower(std::string s)
{
    // Lowers each byte through std::tolower.
    for (char &ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

std::string FormatNumber(double n)
{
    if (std::isnan(n))
        return "NaN";
    if (std::isinf(n))
        return n > 0 ? "Infinity" : "-Infinity";
    // Both +0 and -0 print as "0".
    if (n == 0)
        return "0";
    char buf[64];
    // Whole numbers below 1e15 print with every digit and no exponent, so 1e14 gives
    // "100000000000000".
    if (std::abs(n) < 1e15 && n == std::floor(n)) {
        std::snprintf(buf, sizeof buf, "%.0f", n);
        return buf;
    }
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as "0.3".
    std::snprintf(buf, sizeof buf, "%.15g", n);
    std::string s = buf;
    auto e = s.find('e');
    if (e != std::string::npos) { // 1e+021 / 1.5e-07 -> 1e+21 / 1.5e-7
        // Skips the 'e' and the sign, then removes leading zeros of the exponent while keeping at
        // least one digit.
        size_t digits = e + 2;
        while (digits + 1 < s.size() && s[digits] == '0')
            s.erase(digits, 1);
    }
    return s;
}

double ParseNumber(const std::string &text, bool strictEmpty)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::string s = text.substr(i);
    // Whitespace alone counts as empty, so "   " gives NaN or 0 just as "" does.
    if (s.empty())
        return strictEmpty ? std::numeric_limits<double>::quiet_NaN() : 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        char *end = nullptr;
        long long v = std::strtoll(s.c_str() + 2, &end, 16);
        // Hexadecimal must be followed by nothing at all: "0x1A" gives 26, while "0x1A " and
        // "0x1G" give NaN.
        return *end == 0 ? double(v) : std::numeric_limits<double>::quiet_NaN();
    }
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str())
        return std::numeric_limits<double>::quiet_NaN();
    // Trailing whitespace is allowed ("12 " gives 12), but any other trailing character makes the
    // whole text NaN ("12px").
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end)
        return std::numeric_limits<double>::quiet_NaN();
    // Text with an n is accepted only when it parses as infinity, so "Infinity" and "-inf" keep
    // their value while "nan" is NaN.
    if (s.find_first_of("nN") != std::string::npos && !std::isinf(v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Doubles to integers without undefined behaviour: NaN is 0, the rest is clamped to the range.
int ClampToInt(double d)
{
    if (std::isnan(d))
        return 0;
    return static_cast<int>(
        std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}
long long ClampToLong(double d)
{
    if (std::isnan(d))
        return 0;
    // Bounds of ±9e18 stay inside the range of long long, so the cast is always defined.
    return static_cast<long long>(std::clamp(d, -9.0e18, 9.0e18));
}

int32_t ToInt32(double d)
{
    if (!std::isfinite(d))
        return 0;
    // Reduces the truncated value modulo 2^32 into [0, 2^32): 4294967297 gives 1, and -1 becomes
    // 4294967295, which reads back as -1.
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(m));
}

} // namespace avm1

using namespace avm1;

double Avm1::ToNumber(const Avm1Value &v)
{
    switch (v.type) {
    // The file version picks the result: undefined and null are NaN from version 7 on and 0 before
    // that.
    case Avm1Value::Type::Undefined: return m_version >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
    case Avm1Value::Type::Null: return m_version >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0;
    case Avm1Value::Type::Bool: return v.boolean ? 1 : 0;
    case Avm1Value::Type::Number: return v.number;
    // From version 5 on an empty string is NaN; before that it is 0.
    case Avm1Value::Type::String: return ParseNumber(v.string, m_version >= 5);
    case Avm1Value::Type::Object: {
        Avm1Value p = Primitive(v);
        // An object that has no primitive value is NaN.
        return p.IsObject() ? std::numeric_limits<double>::quiet_NaN() : ToNumber(p);
    }
    }
    return 0;
}

std::string Avm1::ToString(const Avm1Value &v)
{
    switch (v.type) {
    case Avm1Value::Type::Undefined: return m_version >= 7 ? "undefined" : "";
    case Avm1Value::Type::Null: return "null";
    case Avm1Value::Type::Bool: return v.boolean ? "true" : "false";
    case Avm1Value::Type::Number: return FormatNumber(v.number);
    // Returning a string charges its bytes, so repeated conversions of long strings draw on the
    // budget.
    case Avm1Value::Type::String: Charge(BytesWork(v.string.size())); return v.string;
    case Avm1Value::Type::Object: {
        if (v.object->isClip) {
            // A clip object prints as its target path, or as an empty string once the clip is
            // gone.
            std::string path = v.object->clip ? TargetPath(v.object->clip) : "";
            Charge(BytesWork(path.size()));
            return path;
        }
        if (v.object->IsFunction())
            return "[type Function]";
        if (v.object->isArray) {
            // The guard bounds recursion through arrays that contain themselves by throwing
            // ScriptAbort when the nesting gets too deep; each element converts through ToString,
            // and at most 100000 elements are read.
            const Nested nested(*this); // an array may hold itself
            std::string out;
            int n = ClampToInt(ToNumber(GetMember(v, "length")));
            for (int i = 0; i < n && i < 100000; ++i) {
                std::string element = ToString(GetMember(v, std::to_string(i)));
                Charge(1 + BytesWork(element.size()));
                if (i)
                    out += ",";
                out += element;
            }
            return out;
        }
        Avm1Value p = Primitive(v);
        return p.IsObject() ? "[object Object]" : ToString(p);
    }
    }
    return "";
}

bool Avm1::ToBool(const Avm1Value &v)
{
    switch (v.type) {
    case Avm1Value::Type::Undefined:
    case Avm1Value::Type::Null: return false;
    case Avm1Value::Type::Bool: return v.boolean;
    case Avm1Value::Type::Number: return v.number != 0 && !std::isnan(v.number);
    case Avm1Value::Type::String:
        // From version 7 on any non-empty string is true; before that the text is read as a
        // number, so "0", "abc" and "" are all false.
        if (m_version >= 7)
            return !v.string.empty();
        {
            double n = ParseNumber(v.string, true);
            return n != 0 && !std::isnan(n);
        }
    case Avm1Value::Type::Object: return true;
    }
    return false;
}

Avm1Value Avm1::Primitive(const Avm1Value &v)
{
    if (!v.IsObject())
        return v;
    // A boxed primitive stored under "__value" is returned before valueOf is looked at.
    if (const Avm1Value *boxed = v.object->FindOwn("__value"))
        return *boxed;
    if (v.object->isClip)
        return v;
    Avm1Value valueOf = GetMember(v, "valueOf");
    if (valueOf.IsObject() && valueOf.object->IsFunction()) {
        // The result of valueOf is used only if it is not itself an object; otherwise the object
        // is returned unchanged.
        Avm1Value r = Call(valueOf, v.object, {});
        if (!r.IsObject())
            return r;
    }
    return v;
}

Avm1Value Avm1::Add2(const Avm1Value &a, const Avm1Value &b)
{
    Avm1Value pa = Primitive(a), pb = Primitive(b);
    // Text wins: 1 + "2" gives "12", while true + 1 gives 2.
    if (pa.type == Avm1Value::Type::String || pb.type == Avm1Value::Type::String || pa.IsObject() || pb.IsObject())
        return ToString(pa) + ToString(pb);
    return ToNumber(pa) + ToNumber(pb);
}

Avm1Value Avm1::Less2(const Avm1Value &a, const Avm1Value &b)
{
    Avm1Value pa = Primitive(a), pb = Primitive(b);
    if (pa.type == Avm1Value::Type::String && pb.type == Avm1Value::Type::String)
        return pa.string < pb.string;
    double x = ToNumber(pa), y = ToNumber(pb);
    // A NaN operand gives undefined rather than false; two strings are compared byte by byte.
    if (std::isnan(x) || std::isnan(y))
        return Avm1Value();
    return x < y;
}

bool Avm1::Equals2(const Avm1Value &a, const Avm1Value &b)
{
    using T = Avm1Value::Type;
    auto nullish = [](const Avm1Value &v) { return v.type == T::Undefined || v.type == T::Null; };
    // Undefined and null are equal only to each other.
    if (nullish(a) || nullish(b))
        return nullish(a) && nullish(b);
    if (a.type == b.type)
        return StrictEquals(a, b);
    if (a.type == T::Object && b.type != T::Object)
        return Equals2(Primitive(a), b) && !Primitive(a).IsObject();
    if (b.type == T::Object && a.type != T::Object)
        return Equals2(a, Primitive(b)) && !Primitive(b).IsObject();
    // Different primitive types compare as numbers: "1" == true gives 1 == 1, which is true.
    double x = ToNumber(a), y = ToNumber(b);
    return x == y;
}

bool Avm1::StrictEquals(const Avm1Value &a, const Avm1Value &b)
{
    using T = Avm1Value::Type;
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case T::Undefined:
    case T::Null: return true;
    case T::Bool: return a.boolean == b.boolean;
    // Compared as doubles, so NaN is never equal to itself, and objects below match only by
    // identity.
    case T::Number: return a.number == b.number;
    case T::String: return a.string == b.string;
    case T::Object: return a.object == b.object;
    }
    return false;
}

} // namespace quillo::swfplayer
