#pragma once
// What the interpreter's own files share and nothing outside them includes: the errors that end
// a script, the running context of an action block, the guard on scripts running inside each
// other, the loop's position in the block and the number helpers of the value conversions.

#include "platform/swfplayer/Avm1.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo::swfplayer {

// Ends the running action block (bad code, runaway script, resource limits).
struct ScriptAbort : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value thrown by the Throw action, caught by an enclosing Try block.
struct ScriptThrow {
    Avm1Value value;
};

namespace avm1 {

std::string Lower(std::string s);
// A number as the player prints it ("0.3", "1e+21", "NaN").
std::string FormatNumber(double n);
// A string as a number; strictEmpty: an empty string is NaN rather than 0.
double ParseNumber(const std::string &text, bool strictEmpty);
// Doubles to integers without undefined behaviour: NaN is 0, the rest is clamped to the range.
int ClampToInt(double d);
long long ClampToLong(double d);
// The 32-bit integer of the bitwise operators (modulo 2^32, non-finite is 0).
int32_t ToInt32(double d);

} // namespace avm1

struct Avm1::Context {
    explicit Context(Avm1 &owner) : vm(owner) {}

    Avm1 &vm; // whose budget the values pushed are charged to
    std::shared_ptr<const Bytes> code;
    DisplayObject *base = nullptr;   // the timeline whose code runs
    DisplayObject *target = nullptr; // current target (SetTarget / tellTarget)
    std::vector<Avm1Object *> scope; // with objects and the activation, innermost last
    Avm1Object *activation = nullptr;
    Avm1Object *thisObj = nullptr;
    // The constant pool in force: a record of a decoded block, which the interpreter keeps.
    const std::vector<std::string> *constants = nullptr;
    std::vector<Avm1Value> registers = std::vector<Avm1Value>(4);
    std::vector<Avm1Value> stack;
    bool returned = false;
    Avm1Value returnValue;

    Avm1Value Pop()
    {
        if (stack.empty())
            return {};
        Avm1Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    void Push(Avm1Value v)
    {
        if (stack.size() > 100000)
            throw ScriptAbort("stack overflow");
        vm.Charge(ValueWork(v));
        stack.push_back(std::move(v));
    }
};

// One more level of scripts or conversions running inside each other, for as long as it lives.
class Avm1::Nested {
public:
    explicit Nested(Avm1 &vm) : m_vm(vm)
    {
        if (m_vm.m_nesting >= kMaxCallDepth)
            throw ScriptAbort("scripts nested too deeply");
        ++m_vm.m_nesting;
    }
    ~Nested() { --m_vm.m_nesting; }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;

private:
    Avm1 &m_vm;
};

// Where one run of the loop stands: the byte range it executes, the record at hand and the byte
// offset of the record that runs next (jumps and blocks move it).
struct Avm1::Cursor {
    const DecodedBlock &block;
    size_t begin = 0, end = 0;
    size_t index = 0;
    size_t next = 0;
};

} // namespace quillo::swfplayer
