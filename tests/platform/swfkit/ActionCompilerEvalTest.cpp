// The compiler's code run on a small stack machine that follows the SWF 5 action semantics
// (enough of them for numbers, strings, plain objects and recorded calls), so that operator
// precedence, evaluation order, control flow and assignments are checked by their results.
// The machine is the test's own, not the player's interpreter, so that the compiler and the
// player cannot pass by agreeing on the same mistake.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/ActionCompiler.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillo::swfkit {
namespace {

using swfformat::ActionCode;
using swfformat::PushType;

// Declared ahead because Value holds pointers to Object while Object holds a map of Values.
struct Object;
// Undefined and Null are separate empty types so that TypeOf and LooselyEqual can tell them apart;
// the defaulted equality lets the whole Value variant be compared with ==.
struct Undefined {
    bool operator==(const Undefined &) const = default;
};
struct Null {
    bool operator==(const Null &) const = default;
};
using Value = std::variant<Undefined, Null, bool, double, std::string, std::shared_ptr<Object>>;
// Held through shared_ptr, so every copy of an object value on the stack, in a register or in a
// variable refers to the same members, and a SetMember through one copy is seen through all.
struct Object {
    // ToText prints this name for an object, which is how call logs read "o.f(...)" and with-block
    // calls show their target.
    std::string name; // for the call log
    std::map<std::string, Value> members;
};

// Formats numbers in the shortest form that reads back exactly: 5.0 gives "5" and 0.25 gives
// "0.25", matching the expected results of the parameterised cases.
std::string NumberText(double number)
{
    // NaN is spelled out here so that it reads "NaN" rather than in to_chars's own spelling.
    if (std::isnan(number))
        return "NaN";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

std::string ToText(const Value &value)
{
    if (std::holds_alternative<Undefined>(value))
        return "undefined";
    if (std::holds_alternative<Null>(value))
        return "null";
    if (auto *b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (auto *n = std::get_if<double>(&value))
        return NumberText(*n);
    if (auto *s = std::get_if<std::string>(&value))
        return *s;
    return std::get<std::shared_ptr<Object>>(value)->name;
}

// Converts a value to a number the way arithmetic and comparisons need it; booleans become 0 or 1,
// objects become NaN.
double ToNumber(const Value &value)
{
    if (auto *b = std::get_if<bool>(&value))
        return *b ? 1 : 0;
    if (auto *n = std::get_if<double>(&value))
        return *n;
    if (auto *s = std::get_if<std::string>(&value)) {
        double number = 0;
        auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), number);
        // A string counts only if from_chars consumes all of it and it is not empty: "3.5" gives
        // 3.5, while "3a", "" and " 3" give NaN; from_chars also rejects a leading plus sign.
        return ec == std::errc() && end == s->data() + s->size() && !s->empty() ? number : NAN;
    }
    if (std::holds_alternative<Undefined>(value) || std::holds_alternative<Null>(value))
        return 0; // SWF 5 and 6 treat undefined as 0 in arithmetic
    return NAN;
}

// Truth goes through ToNumber, so 'abc' and '0' are both false, while 2 and '1' are true.
bool ToBoolean(const Value &value)
{
    const double number = ToNumber(value);
    return !std::isnan(number) && number != 0;
}

// Truncates, then wraps modulo 2^32 into a signed value: -7.9 gives -7 and 4294967295 gives -1;
// NaN and the infinities give 0.
std::int32_t ToInt32(const Value &value)
{
    const double number = ToNumber(value);
    if (!std::isfinite(number))
        return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(number))));
}

// Undefined and null equal only each other, so `x = 0; r = x == undefined` is false even though
// undefined is 0 in arithmetic. Two strings compare by text, any object compares by identity, and
// everything else compares by number, so '2' == 2 and true == 1.
bool LooselyEqual(const Value &a, const Value &b)
{
    const auto nullish = [](const Value &v) { return std::holds_alternative<Undefined>(v) || std::holds_alternative<Null>(v); };
    if (nullish(a) || nullish(b))
        return nullish(a) && nullish(b);
    if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b))
        return std::get<std::string>(a) == std::get<std::string>(b);
    if (std::holds_alternative<std::shared_ptr<Object>>(a) || std::holds_alternative<std::shared_ptr<Object>>(b))
        return a == b;
    return ToNumber(a) == ToNumber(b);
}

// Runs one compiled script at a time; tests may fill variables before run and read variables and
// log afterwards.
class Machine {
public:
    std::map<std::string, Value> variables;
    std::vector<std::string> log; // calls and timeline actions, in order

    // Creates a named object and stores it as a global variable of that name, returning the
    // pointer so a test can set up or inspect its members.
    std::shared_ptr<Object> object(const std::string &name)
    {
        auto made = std::make_shared<Object>();
        made->name = name;
        variables[name] = made;
        return made;
    }

    // Compiles and decodes the script, then steps through records by index; an ASSERT failure here
    // returns from run, leaving the machine in its current state.
    void run(const std::string &script)
    {
        std::string error;
        auto bytes = CompileActionScript(script, error);
        ASSERT_TRUE(bytes) << script << "\n" << error;
        auto records = swfformat::DecodeActionRecords(*bytes, error);
        ASSERT_TRUE(records) << error;
        // Maps each record's byte offset to its index so that branch targets, which are byte
        // offsets, can be turned into the next record to run.
        std::map<std::size_t, std::size_t> indexAt;
        for (std::size_t i = 0; i < records->size(); ++i)
            indexAt[(*records)[i].offset] = i;
        // The end of the code maps to records->size(), so a jump past the last record ends the
        // loop instead of failing the lookup.
        indexAt[bytes->size()] = records->size();

        // A with block in force: the object searched first for names, and the byte offset at which
        // the block stops applying.
        struct Scope {
            std::shared_ptr<Object> object;
            std::size_t end;
        };
        std::vector<Scope> scopes;
        // Caps the record count at 100000 so that a compiler bug producing an endless loop fails
        // the test instead of hanging it.
        std::size_t steps = 0;
        for (std::size_t i = 0; i < records->size();) {
            ASSERT_LT(++steps, 100000u) << "endless loop in " << script;
            const auto &record = (*records)[i];
            // Leaves every with block whose end the current record has reached, including when a
            // jump lands past the end.
            while (!scopes.empty() && record.offset >= scopes.back().end)
                scopes.pop_back();
            // The following record is the default; only If and Jump replace it.
            std::size_t next = i + 1;
            switch (record.Action()) {
            case ActionCode::End: return;
            case ActionCode::Push:
                for (const auto &v : record.As<swfformat::PushAction>().values)
                    stack_.push_back(pushed(v));
                break;
            case ActionCode::Pop: pop(); break;
            case ActionCode::PushDuplicate: stack_.push_back(stack_.back()); break;
            case ActionCode::StackSwap: std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]); break;
            case ActionCode::StoreRegister:
                // The value is copied into the register and stays on the stack; only registers 0
                // to 3 exist here.
                registers_[record.As<swfformat::StoreRegisterAction>().registerNumber] = stack_.back();
                break;
            case ActionCode::Add2: {
                // b is popped first because it is on top; it is the right operand. The same order
                // holds in every binary case.
                Value b = pop(), a = pop();
                // A string on either side turns + into concatenation: 'a' + 1 + 2 gives "a1" then
                // "a12", while 1 + 2 + 'a' gives 3 then "3a".
                if (std::holds_alternative<std::string>(a) || std::holds_alternative<std::string>(b))
                    stack_.push_back(ToText(a) + ToText(b));
                else
                    stack_.push_back(ToNumber(a) + ToNumber(b));
                break;
            }
            case ActionCode::Subtract: arithmetic([](double a, double b) { return a - b; }); break;
            case ActionCode::Multiply: arithmetic([](double a, double b) { return a * b; }); break;
            case ActionCode::Divide: arithmetic([](double a, double b) { return a / b; }); break;
            // fmod keeps the dividend's sign: 7 % 4 gives 3 and -7 % 4 gives -3.
            case ActionCode::Modulo: arithmetic([](double a, double b) { return std::fmod(a, b); }); break;
            case ActionCode::BitAnd: bitwise([](std::int32_t a, std::int32_t b) { return double(a & b); }); break;
            case ActionCode::BitOr: bitwise([](std::int32_t a, std::int32_t b) { return double(a | b); }); break;
            case ActionCode::BitXor: bitwise([](std::int32_t a, std::int32_t b) { return double(a ^ b); }); break;
            case ActionCode::BitLShift:
                // Shifts as unsigned to keep the shift defined, with the count masked to 0..31; 1
                // << 3 gives 8.
                bitwise([](std::int32_t a, std::int32_t b) { return double(static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << (b & 31))); });
                break;
            // Arithmetic shift that keeps the sign: -16 >> 2 gives -4.
            case ActionCode::BitRShift: bitwise([](std::int32_t a, std::int32_t b) { return double(a >> (b & 31)); }); break;
            case ActionCode::BitURShift:
                // Logical shift on the unsigned bits: -1 >>> 28 gives 0xFFFFFFFF >> 28 = 15, and
                // the result is never negative.
                bitwise([](std::int32_t a, std::int32_t b) { return double(static_cast<std::uint32_t>(a) >> (b & 31)); });
                break;
            case ActionCode::Less2: {
                Value b = pop(), a = pop();
                // Two strings compare by characters ('b' < 'a' is false); otherwise both operands
                // compare as numbers, and NaN makes any comparison false.
                if (std::holds_alternative<std::string>(a) && std::holds_alternative<std::string>(b))
                    stack_.push_back(std::get<std::string>(a) < std::get<std::string>(b));
                else
                    stack_.push_back(ToNumber(a) < ToNumber(b));
                break;
            }
            case ActionCode::Equals2: {
                Value b = pop(), a = pop();
                stack_.push_back(LooselyEqual(a, b));
                break;
            }
            case ActionCode::Not: stack_.push_back(!ToBoolean(pop())); break;
            // int() truncates toward zero: int(7.9) + int(-7.9) + int('3.5') is 7 - 7 + 3 = 3.
            case ActionCode::ToInteger: stack_.push_back(std::trunc(ToNumber(pop()))); break;
            case ActionCode::ToNumber: stack_.push_back(ToNumber(pop())); break;
            case ActionCode::Increment: stack_.push_back(ToNumber(pop()) + 1); break;
            case ActionCode::Decrement: stack_.push_back(ToNumber(pop()) - 1); break;
            case ActionCode::TypeOf: {
                Value v = pop();
                // Indexed by the variant's alternative index, so this list must stay in the same
                // order as the alternatives of Value.
                const char *names[] = {"undefined", "null", "boolean", "number", "string", "object"};
                stack_.push_back(std::string(names[v.index()]));
                break;
            }
            // The name goes to text before lookup, so numbers and strings name the same variable.
            case ActionCode::GetVariable: stack_.push_back(getVariable(ToText(pop()), scopes)); break;
            case ActionCode::SetVariable: {
                Value v = pop();
                setVariable(ToText(pop()), v, scopes);
                break;
            }
            // The machine has no function frames, so var writes straight into the global map and
            // bypasses any with object.
            case ActionCode::DefineLocal: {
                Value v = pop();
                variables[ToText(pop())] = v;
                break;
            }
            // try_emplace keeps a value that already exists; `var b;` makes b undefined only when
            // b was unset.
            case ActionCode::DefineLocal2: variables.try_emplace(ToText(pop()), Undefined{}); break;
            // The member name is on top with the target below it; a non-object target or a missing
            // member yields undefined.
            case ActionCode::GetMember: {
                std::string name = ToText(pop());
                auto target = pop();
                auto *object = std::get_if<std::shared_ptr<Object>>(&target);
                stack_.push_back(object && (*object)->members.contains(name) ? (*object)->members[name] : Value{});
                break;
            }
            // Stack order from the bottom is object, name, value. A target that is not an object
            // takes nothing and raises no failure.
            case ActionCode::SetMember: {
                Value v = pop();
                std::string name = ToText(pop());
                auto target = pop();
                if (auto *object = std::get_if<std::shared_ptr<Object>>(&target))
                    (*object)->members[name] = v;
                break;
            }
            // Records the call and pushes undefined as its result, so the compiler must pop that
            // result in a statement or the stack-depth check fails.
            case ActionCode::CallFunction: {
                std::string name = ToText(pop());
                log.push_back(name + "(" + arguments() + ")");
                stack_.push_back(Undefined{});
                break;
            }
            // The target is turned to text, so the log shows the object's name, as in
            // "o.f(1,a,5)".
            case ActionCode::CallMethod: {
                std::string name = ToText(pop());
                std::string target = ToText(pop());
                log.push_back(target + "." + name + "(" + arguments() + ")");
                stack_.push_back(Undefined{});
                break;
            }
            case ActionCode::With: {
                auto target = pop();
                auto *object = std::get_if<std::shared_ptr<Object>>(&target);
                ASSERT_TRUE(object) << "with on a value that is not an object";
                // The block's extent is inline in the record: its scope ends at the following
                // record's offset plus the block size.
                scopes.push_back({*object, record.NextOffset() + record.InlineBlockSize()});
                break;
            }
            // A false condition continues with the next record; a true one falls through into
            // Jump's branch handling.
            case ActionCode::If:
                if (!ToBoolean(pop()))
                    break;
                [[fallthrough]];
            case ActionCode::Jump: {
                auto target = indexAt.find(static_cast<std::size_t>(record.BranchTarget()));
                // A target that is neither a record start nor the end of the code means the
                // compiler computed a bad offset.
                ASSERT_NE(target, indexAt.end()) << "branch into the middle of a record";
                next = target->second;
                break;
            }
            case ActionCode::Play: log.push_back("play()"); break;
            case ActionCode::Stop: log.push_back("stop()"); break;
            case ActionCode::NextFrame: log.push_back("nextFrame()"); break;
            case ActionCode::PreviousFrame: log.push_back("prevFrame()"); break;
            // Logs the stored frame number unchanged; the timeline test expects gotoAndPlay(5) to
            // appear as gotoFrame(4).
            case ActionCode::GotoFrame:
                log.push_back("gotoFrame(" + std::to_string(record.As<swfformat::GotoFrameAction>().frame) + ")");
                break;
            case ActionCode::GoToLabel:
                log.push_back("gotoLabel(" + record.As<swfformat::GoToLabelAction>().label + ")");
                break;
            case ActionCode::GotoFrame2:
                log.push_back("gotoFrame2(" + ToText(pop()) +
                              (record.As<swfformat::GotoFrame2Action>().play ? ",play)" : ",stop)"));
                break;
            case ActionCode::GetURL: {
                const auto &op = record.As<swfformat::GetURLAction>();
                log.push_back("getURL(" + op.url + "," + op.target + ")");
                break;
            }
            case ActionCode::GetURL2: {
                std::string target = ToText(pop());
                // The target is on top and the URL below it; the send-variables method is logged
                // as a number, e.g. 2 for 'POST'.
                log.push_back("getURL2(" + ToText(pop()) + "," + target + "," +
                              std::to_string(record.As<swfformat::GetURL2Action>().sendVarsMethod) + ")");
                break;
            }
            case ActionCode::Trace: log.push_back("trace(" + ToText(pop()) + ")"); break;
            // FAIL returns from run, so any action the compiler emits without a case here stops
            // the script at once.
            default: FAIL() << "the test machine has no " << swfformat::ActionName(record.code);
            }
            i = next;
        }
    }

    // operator[] inserts a missing name as undefined, so an unset variable reads "undefined".
    std::string var(const std::string &name) { return ToText(variables[name]); }
    std::size_t stackDepth() const { return stack_.size(); }

private:
    // On underflow it records a failure and returns undefined, letting the script run on so that
    // further mismatches still show.
    Value pop()
    {
        if (stack_.empty()) {
            ADD_FAILURE() << "stack underflow";
            return Undefined{};
        }
        Value v = stack_.back();
        stack_.pop_back();
        return v;
    }
    Value pushed(const swfformat::PushValue &v)
    {
        switch (v.type) {
        case PushType::String: return v.string;
        case PushType::Float:
        case PushType::Double: return v.number;
        case PushType::Integer: return static_cast<double>(v.integer);
        case PushType::Boolean: return v.boolean;
        case PushType::Null: return Null{};
        // Masked to 0..3 so that a register number outside the four kept here cannot index past
        // the array.
        case PushType::Register: return registers_[v.index & 3];
        // Covers the undefined push type and any type not listed above.
        default: return Undefined{};
        }
    }
    // Applies f to (left, right) after converting both to numbers; for 10 - 4, 10 is pushed first
    // and 4 last.
    template <class F> void arithmetic(F f)
    {
        Value b = pop(), a = pop();
        stack_.push_back(f(ToNumber(a), ToNumber(b)));
    }
    template <class F> void bitwise(F f)
    {
        Value b = pop(), a = pop();
        stack_.push_back(f(ToInt32(a), ToInt32(b)));
    }
    // The argument count is on top and the first argument lies below it, so popping in turn yields
    // source order; f(r, 2) logs as "f(52,2)".
    std::string arguments()
    {
        const auto count = static_cast<std::size_t>(ToNumber(pop()));
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += (i ? "," : "") + ToText(pop());
        return text;
    }
    // Searches with objects from the innermost out, then the globals; a name found nowhere reads
    // as undefined and is not inserted.
    template <class Scopes> Value getVariable(const std::string &name, const Scopes &scopes)
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
            if (it->object->members.contains(name))
                return it->object->members[name];
        auto found = variables.find(name);
        return found == variables.end() ? Value{} : found->second;
    }
    // Writes to the innermost with object that already has the member; otherwise it creates or
    // overwrites a global. So `b = 7` inside with (o) sets o.b.
    template <class Scopes> void setVariable(const std::string &name, const Value &v, const Scopes &scopes)
    {
        for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
            if (it->object->members.contains(name)) {
                it->object->members[name] = v;
                return;
            }
        }
        variables[name] = v;
    }

    std::vector<Value> stack_;
    // Four registers, each starting as undefined.
    Value registers_[4];
};

struct ResultCase {
    const char *script;
    const char *result; // the variable r afterwards
};

// Parameterised suite: each case runs one script and compares the text of r.
class Results : public testing::TestWithParam<ResultCase> {};

TEST_P(Results, MatchActionScriptSemantics)
{
    Machine machine;
    machine.run(GetParam().script);
    EXPECT_EQ(machine.var("r"), GetParam().result) << GetParam().script;
    // Every statement must pop what it pushed, including call results, so a leftover value points
    // to compiler output that leaks stack entries.
    EXPECT_EQ(machine.stackDepth(), 0u) << "statements must leave the stack as they found it";
}

// Example: 1 + 2 * 3 - 4 / 2 is 1 + 6 - 2 = 5, and 2 * 7 % 4 is 14 % 4 = 2 because * and % share
// precedence and bind left to right.
INSTANTIATE_TEST_SUITE_P(
    Precedence, Results,
    testing::Values(ResultCase{"r = 1 + 2 * 3 - 4 / 2;", "5"}, ResultCase{"r = (1 + 2) * 3;", "9"},
                    ResultCase{"r = 10 - 4 - 3;", "3"}, ResultCase{"r = 64 / 4 / 2;", "8"},
                    ResultCase{"r = 2 * 7 % 4;", "2"}, ResultCase{"r = -2 * -3;", "6"},
                    ResultCase{"r = -(2 + 3) - -1;", "-4"}, ResultCase{"r = 'a' + 1 + 2;", "a12"},
                    ResultCase{"r = 1 + 2 + 'a';", "3a"}, ResultCase{"r = 1 + 1 == 2;", "true"},
                    ResultCase{"r = 1 < 2 == 2 > 1;", "true"}, ResultCase{"r = 1 << 2 + 1;", "8"},
                    ResultCase{"r = 6 & 3 | 8;", "10"}, ResultCase{"r = 5 ^ 1 & 3;", "4"},
                    ResultCase{"r = -16 >> 2;", "-4"}, ResultCase{"r = -1 >>> 28;", "15"},
                    ResultCase{"r = ~5;", "-6"}, ResultCase{"r = !1 == false;", "true"},
                    ResultCase{"r = 0 || 2 && 3;", "3"}, ResultCase{"r = 1 < 2 ? 'y' : 'n';", "y"},
                    ResultCase{"r = 0 ? 1 : 0 ? 2 : 3;", "3"}, ResultCase{"r = 0x1F + 1.5e1 + .5;", "46.5"},
                    ResultCase{"r = int(7.9) + int(-7.9) + int('3.5');", "3"}, ResultCase{"r = typeof 'x';", "string"},
                    ResultCase{"r = 1 / 4;", "0.25"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Covers each relational operator at its boundary, string ordering, and undefined against null and
// against a defined 0.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Results,
    testing::Values(ResultCase{"r = 3 > 2;", "true"}, ResultCase{"r = 2 > 3;", "false"},
                    ResultCase{"r = 2 > 2;", "false"}, ResultCase{"r = 2 >= 2;", "true"},
                    ResultCase{"r = 1 >= 2;", "false"}, ResultCase{"r = 2 <= 2;", "true"},
                    ResultCase{"r = 3 <= 2;", "false"}, ResultCase{"r = 2 < 3;", "true"},
                    ResultCase{"r = 3 < 2;", "false"}, ResultCase{"r = 2 != 3;", "true"},
                    ResultCase{"r = 'b' > 'a';", "true"}, ResultCase{"r = undefined == null;", "true"},
                    ResultCase{"r = x == undefined;", "true"}, ResultCase{"x = 0; r = x == undefined;", "false"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Example: in (i += (i = 10)) + i, the target i is read as 1 before the value runs, so i becomes
// 11 and r is 11 + 11 = 22.
INSTANTIATE_TEST_SUITE_P(
    Statements, Results,
    testing::Values(ResultCase{"a = 5; a += 2; a *= 3; a -= 1; a /= 4; r = a;", "5"},
                    ResultCase{"a = 7; a %= 4; a <<= 2; a |= 1; r = a;", "13"},
                    ResultCase{"a = 1; r = a++ + a;", "3"}, ResultCase{"a = 1; r = ++a + a;", "4"},
                    ResultCase{"a = 1; a--; --a; r = a;", "-1"}, ResultCase{"r = x = 4; r = r + x;", "8"},
                    // The target is evaluated before the value, also inside expressions.
                    ResultCase{"i = 1; r = (i += (i = 10)) + i;", "22"},
                    ResultCase{"i = 1; r = i++ + i++ * 10 + i;", "24"},
                    ResultCase{"i = 1; j = (k = (i += 2) * 2) + 1; r = i * 100 + k * 10 + j;", "367"},
                    ResultCase{"var a = 2, b; r = a + ':' + b;", "2:undefined"},
                    ResultCase{"if (0) r = 1; else if (0) r = 2; else r = 3;", "3"},
                    ResultCase{"if (1) { if (0) r = 1; else r = 2; }", "2"},
                    ResultCase{"if (1) if (0) r = 1; else r = 2;", "2"}, // else binds to the nearest if
                    ResultCase{"i = 0; s = 0; while (i < 5) { i++; if (i == 3) continue; s += i; } r = s;", "12"},
                    ResultCase{"s = 0; for (var i = 0; i < 10; i++) { if (i == 4) break; s += i; } r = s;", "6"},
                    ResultCase{"for (i = 0; i < 3; ) i++; r = i;", "3"}, ResultCase{"i = 0; do { i += 2; } while (i < 7); r = i;", "8"},
                    ResultCase{"r = 1\nr = r + 1\n", "2"}, ResultCase{"r = 'a'; // note\n/* block\n comment */ r += 'b';", "ab"},
                    ResultCase{"{ r = 1; ; {} }", "1"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// r and s keep the left operand's value (1 and 0), and only h and k appear in the log because f
// and g are skipped.
TEST(ActionCompilerEval, ShortCircuitSkipsTheRightOperand)
{
    Machine machine;
    machine.run("r = 1 || f(); s = 0 && g(); t = 0 || h(); u = 1 && k();");
    EXPECT_EQ(machine.var("r"), "1");
    EXPECT_EQ(machine.var("s"), "0");
    EXPECT_EQ(machine.log, (std::vector<std::string>{"h()", "k()"}));
}

// o.b goes from 2 to 5; o[k] resolves k to 'x', so o.x becomes 1 and then 2; r is 5 * 10 + 2 = 52.
TEST(ActionCompilerEval, MembersAndMethodCalls)
{
    Machine machine;
    auto o = machine.object("o");
    machine.variables["k"] = std::string("x");
    machine.run("o.b = 2; o.b += 3; o[k] = 1; o[k]++; r = o.b * 10 + o.x; o.f(1, 'a', o.b); f(r, 2);"
                "o.gotoandplay('L'); o.GETURL('u');");
    EXPECT_EQ(machine.var("r"), "52");
    // Arguments arrive in source order; movie clip methods get their usual spelling.
    EXPECT_EQ(machine.log, (std::vector<std::string>{"o.f(1,a,5)", "f(52,2)", "o.gotoAndPlay(L)", "o.getURL(u)"}));
}

// o[1] = 5 and r = 5; o[i] += (i = 7) targets o[5] before i changes, giving 0 + 7; s = o[7]++
// reads 0 and leaves 1; t = ++o.n is 1.
TEST(ActionCompilerEval, AssignmentTargetsAreEvaluatedBeforeTheirValues)
{
    Machine machine;
    auto o = machine.object("o");
    machine.run("i = 1; r = o[i] = (i = 5); o[i] += (i = 7); s = o[i]++; t = ++o.n;");
    EXPECT_EQ(ToText(o->members["1"]), "5");
    EXPECT_EQ(ToText(o->members["5"]), "7"); // o[5], undefined (0 in SWF 5), plus 7
    EXPECT_EQ(ToText(o->members["7"]), "1"); // o[7]++ on undefined
    EXPECT_FALSE(o->members.contains("i"));
    EXPECT_EQ(machine.var("r"), "5");
    EXPECT_EQ(machine.var("s"), "0");
    EXPECT_EQ(machine.var("t"), "1");
}

// Outside a with block the timeline actions are logged bare; inside one they show up as method
// calls on the with object, and a nested with uses the inner object p.
TEST(ActionCompilerEval, TimelineFunctionsActOnTheWithObject)
{
    Machine machine;
    auto o = machine.object("o");
    auto p = machine.object("p");
    o->members["b"] = 2.0;
    o->members["inner"] = p;
    machine.run("gotoAndPlay(5); gotoAndStop('a'); gotoAndStop(n + 2); nextFrame(); prevFrame(); stop(); play();"
                "with (o) { if (b == 2) gotoAndPlay(3); else gotoAndPlay('z'); with (inner) { STOP(); } nextframe(); b = 7; }"
                "with (o) { trace(b); } play();");
    EXPECT_EQ(machine.log, (std::vector<std::string>{"gotoFrame(4)", "play()", "gotoLabel(a)", "gotoFrame2(2,stop)",
                                                     "nextFrame()", "prevFrame()", "stop()", "play()",
                                                     "o.gotoAndPlay(3)", "p.stop()", "o.nextFrame()", "trace(7)",
                                                     "play()"}));
}

// Constant URL and target pairs are logged as GetURL, while a variable URL goes through GetURL2;
// fscommand's text is prefixed with "FSCommand:".
TEST(ActionCompilerEval, UrlsAndCommands)
{
    Machine machine;
    machine.variables["u"] = std::string("http://x/");
    machine.run("getURL(u); getURL(u, '_top'); getURL('a', 'b', 'POST'); getUrl('FSCommand:quit');"
                "fscommand('fullscreen', 'true'); fscommand(u);");
    EXPECT_EQ(machine.log, (std::vector<std::string>{"getURL2(http://x/,,0)", "getURL2(http://x/,_top,0)",
                                                     "getURL2(a,b,2)", "getURL(FSCommand:quit,)",
                                                     "getURL(FSCommand:fullscreen,true)", "getURL2(FSCommand:http://x/,,0)"}));
}

} // namespace
} // namespace quillo::swfkit
