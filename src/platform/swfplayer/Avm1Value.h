#pragma once
// The ActionScript 1 value model: undefined, null, booleans, numbers, strings and objects.
// Objects live in the interpreter's heap for the life of the player, so values hold plain
// pointers and reference cycles between script objects cannot leak.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quillo::swfplayer {

struct DisplayObject;
class Avm1;
class Avm1Object;

struct Avm1Value {
    enum class Type { Undefined, Null, Bool, Number, String, Object };
    Type type = Type::Undefined;
    bool boolean = false;
    double number = 0;
    std::string string;
    Avm1Object *object = nullptr;

    Avm1Value() = default;
    static Avm1Value Null()
    {
        Avm1Value v;
        v.type = Type::Null;
        return v;
    }
    Avm1Value(bool b) : type(Type::Bool), boolean(b) {}
    Avm1Value(double n) : type(Type::Number), number(n) {}
    Avm1Value(int n) : type(Type::Number), number(n) {}
    Avm1Value(std::string s) : type(Type::String), string(std::move(s)) {}
    Avm1Value(const char *s) : type(Type::String), string(s) {}
    Avm1Value(Avm1Object *o) : type(o ? Type::Object : Type::Undefined), object(o) {}

    bool IsUndefined() const { return type == Type::Undefined; }
    bool IsObject() const { return type == Type::Object && object; }
};

using Avm1Native = std::function<Avm1Value(Avm1 &, Avm1Object *self, std::vector<Avm1Value> &args)>;

// A script function: a slice of an action block with its parameters and the scope it was made in.
struct Avm1ScriptFunction {
    std::shared_ptr<const std::vector<uint8_t>> code;
    size_t begin = 0, end = 0;
    std::vector<std::string> params;
    std::vector<uint8_t> paramRegisters; // DefineFunction2: register per parameter, 0 = by name
    uint8_t registerCount = 0;
    uint16_t flags = 0; // DefineFunction2 preload/suppress flags
    bool isFunction2 = false;
    std::vector<Avm1Object *> scope; // with-scopes and activation at definition
    DisplayObject *target = nullptr; // the timeline the function was defined on
    // The constant pool in force where it was defined: a record of a decoded block, which the
    // interpreter keeps as long as it lives.
    const std::vector<std::string> *constants = nullptr;
};

class Avm1Object {
public:
    virtual ~Avm1Object() = default;

    struct Property {
        std::string name; // as first written, for enumeration
        Avm1Value value;
    };
    // Keys are already normalised by the interpreter (lower case for files of version 6 and below).
    std::map<std::string, Property> properties;
    std::vector<std::string> order; // keys in insertion order
    Avm1Object *prototype = nullptr;

    Avm1Native native;                          // a built-in function
    std::unique_ptr<Avm1ScriptFunction> script; // a script function
    bool IsFunction() const { return native || script; }
    bool isArray = false;

    DisplayObject *clip = nullptr; // the movie clip this object stands for; null once removed
    bool isClip = false;

    const Avm1Value *FindOwn(const std::string &key) const
    {
        auto it = properties.find(key);
        return it == properties.end() ? nullptr : &it->second.value;
    }
    void SetOwn(const std::string &key, const std::string &name, Avm1Value v)
    {
        auto it = properties.find(key);
        if (it == properties.end()) {
            properties.emplace(key, Property{name, std::move(v)});
            order.push_back(key);
        } else {
            it->second.value = std::move(v);
        }
    }
    bool RemoveOwn(const std::string &key)
    {
        if (!properties.erase(key))
            return false;
        std::erase(order, key);
        return true;
    }
};

} // namespace quillo::swfplayer
