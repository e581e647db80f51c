// Lexical and syntax details of the compiler: error messages with their positions, string
// escapes, number encodings, and limits of the SWF 5 records.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/ActionCompiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quillo::swfkit {
namespace {

// A script that must fail to compile, and the exact text expected in the error string, with its
// line and column.
struct ErrorCase {
    std::string script;
    std::string message;
};

class SyntaxErrors : public testing::TestWithParam<ErrorCase> {};

// A failed compile must give no bytes and set the error to the case's message exactly, so a
// changed wording or position breaks these cases.
TEST_P(SyntaxErrors, GiveNoCodeAndAMessageWithThePosition)
{
    std::string error;
    auto bytes = CompileActionScript(GetParam().script, error);
    EXPECT_FALSE(bytes) << GetParam().script;
    EXPECT_EQ(error, GetParam().message) << GetParam().script;
}

// Positions count characters, not UTF-8 bytes: in "x = 'é中' + @;" the '@' is at column 12 though
// it is byte 14. A tab counts as one column, and both "\r\n" and a lone "\r" end a line. In the
// five-level with case each "with(x){stop();" is 15 characters, so the fifth 'with' starts at
// column 4 * 15 + 1 = 61, where the compiler runs out of registers. The last two cases check the
// 16-bit record length and the signed 16-bit branch offset.
INSTANTIATE_TEST_SUITE_P(
    Compiler, SyntaxErrors,
    testing::Values(
        ErrorCase{"stop()\nplay(;", "line 2, column 6: unexpected ';'"},
        ErrorCase{"if (a { stop(); }", "line 1, column 7: expected ')' but found '{'"},
        ErrorCase{"a = 1;\r\nb = (2;\r\n", "line 2, column 7: expected ')' but found ';'"},
        ErrorCase{"a = 1;\r\rb = (2;\r", "line 3, column 7: expected ')' but found ';'"},
        ErrorCase{"x = 'é中' + @;", "line 1, column 12: unexpected character '@'"},
        ErrorCase{"\tx = #;", "line 1, column 6: unexpected character '#'"},
        ErrorCase{"x = 'abc", "line 1, column 5: unterminated string"},
        ErrorCase{"x = 'ab\ncd';", "line 1, column 5: unterminated string"},
        ErrorCase{"stop();\n  /* never closed", "line 2, column 3: unterminated comment"},
        ErrorCase{"a b;", "line 1, column 3: expected ';' but found 'b'"},
        ErrorCase{"a = 'x' 'y';", "line 1, column 9: expected ';' but found string 'y'"},
        ErrorCase{"1 = 2;", "line 1, column 3: cannot assign to this expression"},
        ErrorCase{"f() = 2;", "line 1, column 5: cannot assign to this expression"},
        ErrorCase{"++1;", "line 1, column 1: '++' needs a variable or a member"},
        ErrorCase{"x = ;", "line 1, column 5: unexpected ';'"},
        ErrorCase{"x = 1 +", "line 1, column 8: unexpected end of script"},
        ErrorCase{"{ stop();", "line 1, column 10: expected '}' but found end of script"},
        ErrorCase{"stop(); }", "line 1, column 9: unexpected '}'"},
        ErrorCase{"else stop();", "line 1, column 1: 'else' without 'if'"},
        ErrorCase{"if (a) stop(); else else play();", "line 1, column 21: 'else' without 'if'"},
        ErrorCase{"a.if = 1; var if = 2;", "line 1, column 15: expected a variable name but found 'if'"},
        ErrorCase{"x = a.;", "line 1, column 7: expected a member name but found ';'"},
        ErrorCase{"function f() { stop(); }", "line 1, column 1: 'function' is not supported"},
        ErrorCase{"x = a === b;", "line 1, column 7: '===' is not available in SWF 5"},
        ErrorCase{"break;", "line 1, column 1: 'break' outside a loop (or across a with block)"},
        ErrorCase{"while (1) { with (o) { continue; } }",
                  "line 1, column 24: 'continue' outside a loop (or across a with block)"},
        ErrorCase{"for (k in o) stop();", "line 1, column 8: 'for ... in' is not supported"},
        ErrorCase{"x = 3abc;", "line 1, column 6: malformed number: unexpected 'a'"},
        ErrorCase{"x = 1e;", "line 1, column 5: malformed number: digits expected after the exponent"},
        ErrorCase{"x = 0x;", "line 1, column 5: malformed hexadecimal number"},
        ErrorCase{R"(x = 'a\x4g';)", "line 1, column 7: malformed \\x escape"},
        ErrorCase{R"(x = "\u12";)", "line 1, column 6: malformed \\u escape"},
        ErrorCase{R"(x = 'a\0';)", "line 1, column 7: a string cannot hold a NUL character"},
        ErrorCase{R"(x = '\u0000';)", "line 1, column 6: a string cannot hold a NUL character"},
        ErrorCase{std::string("x = 'a\0b';", 10), "line 1, column 7: a string cannot hold a NUL character"},
        ErrorCase{std::string("x = 'a\\\0b';", 11), "line 1, column 7: a string cannot hold a NUL character"},
        ErrorCase{"gotoAndPlay();", "line 1, column 1: gotoAndPlay expects 1 argument, not 0"},
        ErrorCase{"stop(1);", "line 1, column 1: stop expects 0 arguments, not 1"},
        ErrorCase{"x = int(1, 2);", "line 1, column 5: int expects 1 argument, not 2"},
        ErrorCase{"gotoAndStop('Scene 2', 1);", "line 1, column 1: gotoAndStop with a scene is not supported"},
        ErrorCase{"getURL('a', 'b', 'PUT');", "line 1, column 18: getURL: the method must be 'GET' or 'POST'"},
        ErrorCase{"with(a){stop();with(b){stop();with(c){stop();with(d){stop();with(e){stop();}}}}}",
                  "line 1, column 61: expression too complex: more than four registers needed (nested with blocks?)"},
        ErrorCase{"x=" + std::string(1000, '(') + "1" + std::string(1000, ')') + ";",
                  "line 1, column 401: nesting too deep (more than 400 levels)"},
        ErrorCase{std::string(1000, '{'), "line 1, column 401: nesting too deep (more than 400 levels)"},
        ErrorCase{[] {
                      // Builds "x=1+1+...+1" with 1000 additions; the k-th '+' sits at column 2k +
                      // 2, so the expected column 802 is the 400th '+', showing that a flat chain
                      // of operators counts toward the same depth limit as parentheses.
                      std::string sum = "x=1";
                      for (int i = 0; i < 1000; ++i)
                          sum += "+1";
                      return sum;
                  }(),
                  "line 1, column 802: expression nested too deep (more than 400 levels)"},
        ErrorCase{"x = '" + std::string(70000, 'a') + "';", "line 1, column 5: an action record would exceed 65535 bytes"},
        ErrorCase{"if (a) {\n" + std::string(3, ' ') + "x = '" + std::string(40000, 'a') + "';\n}",
                  "line 1, column 5: the code is too long for a branch (more than 32767 bytes)"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Compiles, decodes and joins the values of every Push record in order, so the record boundaries
// disappear; a failed compile or decode is reported through EXPECT and yields an empty or partial
// list rather than stopping the test.
std::vector<swfformat::PushValue> PushedValues(const std::string &script)
{
    std::string error;
    auto bytes = CompileActionScript(script, error);
    EXPECT_TRUE(bytes) << script << "\n" << error;
    if (!bytes)
        return {};
    auto records = swfformat::DecodeActionRecords(*bytes, error);
    EXPECT_TRUE(records) << error;
    std::vector<swfformat::PushValue> values;
    for (const auto &record : records.value_or(std::vector<swfformat::ActionRecord>{}))
        if (const auto *push = std::get_if<swfformat::PushAction>(&record.operands))
            values.insert(values.end(), push->values.begin(), push->values.end());
    return values;
}

// The literal as it is written in the script, quotes and escapes included, and the UTF-8 bytes its
// string value must have.
struct EscapeCase {
    const char *literal;
    std::string value;
};

class StringEscapes : public testing::TestWithParam<EscapeCase> {};

TEST_P(StringEscapes, GiveTheirCharacters)
{
    // "x = <literal>;" pushes the variable name first and the value second, so the value is at
    // index 1 and there must be exactly two values.
    const auto values = PushedValues(std::string("x = ") + GetParam().literal + ";");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].type, swfformat::PushType::String);
    EXPECT_EQ(values[1].string, GetParam().value) << GetParam().literal;
}

INSTANTIATE_TEST_SUITE_P(
    Compiler, StringEscapes,
    testing::Values(EscapeCase{R"('a\'b')", "a'b"}, EscapeCase{R"("a\"b")", "a\"b"},
                    EscapeCase{R"('say "hi"')", "say \"hi\""}, EscapeCase{R"("it's")", "it's"},
                    EscapeCase{R"('\\')", "\\"}, EscapeCase{R"('\n\r\t\b\f\v')", "\n\r\t\b\f\v"},
                    EscapeCase{R"('\x41\x7e')", "A~"}, EscapeCase{R"('\u00e9\u4e2d')", "\xC3\xA9\xE4\xB8\xAD"},
                    EscapeCase{R"('\q\/')", "q/"}, EscapeCase{"'中文 é'", "中文 é"}, EscapeCase{"''", ""},
                    // A surrogate pair is one character; a lone surrogate has no UTF-8 form.
                    EscapeCase{R"('\ud83d\ude00')", "\xF0\x9F\x98\x80"},
                    EscapeCase{R"('\ud83dx\ude00')", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
                    EscapeCase{R"('\ud83d\u0041')", "\xEF\xBF\xBD" "A"}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Each of the six assignments pushes the name and then the value, so the values sit at the odd
// indexes 1 to 11. 2147483648 is one past the 32-bit maximum and becomes a double; -0 also becomes
// a double, keeping its sign bit, which an integer could not; 1e400 overflows to infinity rather
// than failing.
TEST(ActionCompilerSyntax, NumbersAreIntegersWhenExactElseDoubles)
{
    const auto values = PushedValues("a = 2147483647; b = -2147483648; c = 2147483648; d = -0; e = 0.1; f = 1e400;");
    ASSERT_EQ(values.size(), 12u);
    using swfformat::PushType;
    EXPECT_EQ(values[1].type, PushType::Integer);
    EXPECT_EQ(values[1].integer, 2147483647);
    EXPECT_EQ(values[3].type, PushType::Integer);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    EXPECT_EQ(values[3].integer, -2147483647 - 1);
    EXPECT_EQ(values[5].type, PushType::Double);
    EXPECT_EQ(values[5].number, 2147483648.0);
    EXPECT_EQ(values[7].type, PushType::Double);
    EXPECT_TRUE(std::signbit(values[7].number));
    EXPECT_EQ(values[9].type, PushType::Double);
    EXPECT_EQ(values[9].number, 0.1);
    EXPECT_EQ(values[11].type, PushType::Double);
    EXPECT_TRUE(std::isinf(values[11].number));
}

TEST(ActionCompilerSyntax, DeepButBoundedNestingCompiles)
{
    // 300 parentheses and 150 nested ifs each stay under the 400-level limit, so this must compile
    // even with a with block at the innermost level.
    std::string script = "x=" + std::string(300, '(') + "1" + std::string(300, ')') + ";";
    for (int i = 0; i < 150; ++i)
        script += "if(a){";
    script += "with(o){stop();}" + std::string(150, '}');
    std::string error;
    EXPECT_TRUE(CompileActionScript(script, error)) << error;
}

TEST(ActionCompilerSyntax, EmptyScriptsAreJustTheEndAction)
{
    // Whitespace, comments and empty statements produce no actions; the result is the single End
    // byte 0.
    for (const char *script : {"", "  \n\t", "// only a comment", "/* */ ;;"}) {
        std::string error;
        auto bytes = CompileActionScript(script, error);
        ASSERT_TRUE(bytes) << script << error;
        EXPECT_EQ(*bytes, std::vector<std::uint8_t>{0}) << script;
    }
}

// Many small values fill push records up to the record limit and go on in a new one.
TEST(ActionCompilerSyntax, LongPushSequencesSplitIntoValidRecords)
{
    // Strings from '10000' up take 1 type byte + 5 characters + NUL = 7 bytes each, so 15000 of
    // them are far more than one 65535-byte record can hold.
    std::string script = "f(";
    for (int i = 0; i < 15000; ++i)
        script += (i ? ",'" : "'") + std::to_string(i) + "'";
    script += ");";
    std::string error;
    auto bytes = CompileActionScript(script, error);
    ASSERT_TRUE(bytes) << error;
    auto records = swfformat::DecodeActionRecords(*bytes, error);
    ASSERT_TRUE(records) << error;
    std::size_t pushes = 0, values = 0;
    for (const auto &record : *records) {
        if (record.Action() == swfformat::ActionCode::Push) {
            ++pushes;
            values += record.As<swfformat::PushAction>().values.size();
        }
    }
    EXPECT_GT(pushes, 1u);
    // The call result is unused, so the second-to-last record must be a Pop, just before the final
    // End.
    EXPECT_EQ(values, 15000u + 2u); // the arguments, their count and the function name
    EXPECT_EQ((*records)[records->size() - 2].Action(), swfformat::ActionCode::Pop);
}

// Random programs from the accepted grammar, with a fixed starting state so that every run is the same.
class ProgramGenerator {
public:
    // The seed fixes the whole sequence of programs, so a failing script can be reproduced from
    // the test alone.
    explicit ProgramGenerator(unsigned start) : random_(start) {}

    // One to six top-level statements, each allowed three levels of nesting and none inside a
    // loop.
    std::string program()
    {
        std::string text;
        for (int i = pick(1, 6); i > 0; --i)
            text += statement(3, false);
        return text;
    }

private:
    // Both bounds are inclusive, as with std::uniform_int_distribution.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <class T> const T &oneOf(const std::vector<T> &items)
    {
        return items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))];
    }

    // Names that are read or called on; target() below gives only forms the compiler accepts on
    // the left of '=', '+=' and '++'.
    std::string name() { return oneOf<std::string>({"a", "b", "_root", "curstr", "o", "this"}); }
    std::string target() { return oneOf<std::string>({"a", "b", "o.x", "_root.curSlide", "o[a]", "o.p.q"}); }

    // Each recursive case lowers the depth by one and depth 0 gives a leaf, so the recursion
    // always ends; with depth 2 an expression nests at most two operators deep.
    std::string expression(int depth)
    {
        if (depth == 0)
            return oneOf<std::string>({"1", "2.5", "'s'", "\"t\\n\"", "undefined", "null", "true", "a", "_root.x"});
        const int d = depth - 1;
        switch (pick(0, 11)) {
        case 0: return expression(d) + oneOf<std::string>({" + ", " - ", " * ", " / ", " % "}) + expression(d);
        case 1: return expression(d) + oneOf<std::string>({" == ", " != ", " < ", " > ", " <= ", " >= "}) + expression(d);
        case 2: return expression(d) + oneOf<std::string>({" && ", " || ", " & ", " | ", " ^ ", " << ", " >>> "}) + expression(d);
        case 3: return oneOf<std::string>({"!", "- ", "~", "typeof "}) + expression(d);
        case 4: return "(" + expression(d) + ")";
        case 5: return expression(d) + " ? " + expression(d) + " : " + expression(d);
        case 6: return "f(" + arguments(d) + ")";
        case 7: return name() + "." + oneOf<std::string>({"m", "getBytesLoaded", "gotoAndStop"}) + "(" + arguments(d) + ")";
        case 8: return oneOf<std::string>({"int(", "eval(", "random("}) + expression(d) + ")";
        case 9: return "(" + target() + oneOf<std::string>({" = ", " += ", " -= "}) + expression(d) + ")";
        case 10: return oneOf<std::string>({"++", "--"}) + target();
        default: return name() + "[" + expression(d) + "]";
        }
    }

    // Zero to three comma-separated arguments, each built at the given depth.
    std::string arguments(int depth)
    {
        std::string text;
        for (int i = pick(0, 3); i > 0; --i)
            text += (text.empty() ? "" : ", ") + expression(depth);
        return text;
    }

    // At depth 0 only cases 0 to 3 are drawn, none of which nests a statement, which bounds the
    // nesting. inLoop decides whether break and continue may appear, so generated programs never
    // hit the "outside a loop" error.
    std::string statement(int depth, bool inLoop)
    {
        const int d = depth - 1;
        switch (depth == 0 ? pick(0, 3) : pick(0, 12)) {
        case 0: return target() + " = " + expression(2) + ";";
        case 1: return expression(2) + ";";
        case 2: return oneOf<std::string>({"stop();", "play();", "nextFrame();", "gotoAndPlay(3);", "gotoAndStop('L');",
                                           "gotoAndPlay(a + 1);", "getURL('u', 'w');", "getURL(a);", "trace(a);"});
        // Outside a loop this case gives a var declaration instead of break or continue.
        case 3: return inLoop ? oneOf<std::string>({"break;", "continue;"}) : "var v = " + expression(1) + ";";
        case 4: return "if (" + expression(2) + ") " + statement(d, inLoop);
        case 5: return "if (" + expression(2) + ") " + statement(d, inLoop) + " else " + statement(d, inLoop);
        case 6: return "while (" + expression(2) + ") " + statement(d, true);
        case 7: return "do " + statement(d, true) + " while (" + expression(1) + ");";
        case 8: return "for (var i = 0; i < " + expression(1) + "; i++) " + statement(d, true);
        // The body of a with is generated with inLoop false because break or continue across a
        // with block is rejected.
        case 9: return "with (" + expression(1) + ") " + statement(d, false);
        // The builder's own with(eval(curstr)) pattern, so the sound-clip navigation form is
        // always among the random mixes.
        case 10: return "with (eval(curstr)) { gotoAndstop(curstr2); " + statement(d, false) + " }";
        default: {
            std::string block = "{";
            for (int i = pick(0, 3); i > 0; --i)
                block += " " + statement(d, inLoop);
            return block + " }";
        }
        }
    }

    std::mt19937 random_;
};

// Every generated program compiles to records that decode, end with End, and whose branches and
// with blocks all end on record boundaries.
TEST(ActionCompilerSyntax, RandomProgramsCompileToWellFormedCode)
{
    // A fixed seed, so every run checks the same 400 programs.
    ProgramGenerator generator(20261214);
    for (int i = 0; i < 400; ++i) {
        const std::string script = generator.program();
        std::string error;
        auto bytes = CompileActionScript(script, error);
        ASSERT_TRUE(bytes) << script << "\n" << error;
        auto records = swfformat::DecodeActionRecords(*bytes, error);
        ASSERT_TRUE(records) << script << "\n" << error;
        ASSERT_EQ(records->back().Action(), swfformat::ActionCode::End) << script;
        // The End record must finish exactly at the last byte, so no stray bytes follow the code.
        ASSERT_EQ(records->back().NextOffset(), bytes->size()) << script;
        for (const auto &record : *records) {
            // A branch counts as well formed only if its target offset is the start of a decoded
            // record, as found by RecordIndexAt.
            if (record.Action() == swfformat::ActionCode::If || record.Action() == swfformat::ActionCode::Jump) {
                EXPECT_TRUE(swfformat::RecordIndexAt(*records, record.BranchTarget())) << script;
            }
            if (record.Action() == swfformat::ActionCode::With) {
                // A With block's end is the offset after the With record plus its inline block
                // size, and it must also land on a record start.
                EXPECT_TRUE(swfformat::RecordIndexAt(
                    *records, static_cast<std::ptrdiff_t>(record.NextOffset() + record.InlineBlockSize())))
                    << script;
            }
        }
    }
}

// Scrambled programs: whatever the compiler makes of them, it answers with code or with a
// positioned message, never a crash.
TEST(ActionCompilerSyntax, ScrambledProgramsGiveCodeOrAPositionedError)
{
    // Other seeds than the well-formed test, so these scripts differ from those programs before
    // they are cut.
    ProgramGenerator generator(7);
    std::mt19937 random(99);
    for (int i = 0; i < 400; ++i) {
        std::string script = generator.program();
        // Up to three cuts, each removing 0 to 4 characters at a random position;
        // std::string::erase stops at the end of the string, and a zero-length cut leaves the
        // script unchanged.
        for (int cuts = 0; cuts < 3 && !script.empty(); ++cuts) {
            const auto at = std::uniform_int_distribution<std::size_t>(0, script.size() - 1)(random);
            const auto length = std::uniform_int_distribution<std::size_t>(0, 4)(random);
            script.erase(at, length);
        }
        std::string error;
        auto bytes = CompileActionScript(script, error);
        if (!bytes) {
            // rfind with position 0 only checks that the message begins with "line ", the prefix
            // every positioned error has.
            EXPECT_EQ(error.rfind("line ", 0), 0u) << script << "\n" << error;
        } else {
            EXPECT_TRUE(swfformat::DecodeActionRecords(*bytes, error)) << script << "\n" << error;
        }
    }
}

} // namespace
} // namespace quillo::swfkit
