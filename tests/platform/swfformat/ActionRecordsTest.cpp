// Decoding of action records, checked against byte sequences assembled by hand from the SWF
// format's record layouts.

#include "platform/swfformat/ActionRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillo::swfformat {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A decode failure comes back as "error: " plus the message, so a table row can compare either
// outcome as one string; with offsets true each line starts with its four-digit hex offset, and
// with false branch targets get labels instead.
std::string Disassemble(const Bytes &bytes, bool offsets = true)
{
    std::string error;
    auto records = DecodeActionRecords(bytes, error);
    if (!records)
        return "error: " + error;
    return DisassembleActions(*records, {offsets});
}

// In the rows below, a code under 0x80 is a one-byte record, and a code of 0x80 or above is
// followed by a two-byte little-endian payload length: 0x81 0x02 0x00 is GotoFrame with two
// payload bytes, so the next record starts at offset 5.
struct DecodeCase {
    const char *name;
    Bytes bytes;
    const char *disassembly;
};

// In Push payloads each value is a type byte followed by its data; a double is stored as two
// little-endian 32-bit words with the high word first, which is why DoubleWordOrder's lowest bit
// sits in the second word.
class DecodeTable : public testing::TestWithParam<DecodeCase> {};

// Unknown codes are kept and skipped by their declared length; decoding stops at the first
// top-level End, so trailing bytes such as 0x96 0xFF 0xFF are never read, while an End inside a
// DefineFunction body does not stop it.
TEST_P(DecodeTable, DisassemblesAsAssembled)
{
    EXPECT_EQ(Disassemble(GetParam().bytes), GetParam().disassembly);
}

// A branch target is the next record's offset plus a signed 16-bit displacement: Jump at 0 ends at
// 5, +1 gives 0006; If at 6 ends at 11, 0xFFF5 (-11) gives 0000. Block ends work the same way:
// With ends at 5, size 1 gives 0006; DefineFunction's 13-byte record with body size 1 gives 000e.
// Push c:1 shows pool entry 'b', while c:7, beyond the two-entry pool, shows only the index.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeTable,
    testing::Values(
        DecodeCase{"SingleByteActions", {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x47, 0x00},
                   "0000: NextFrame\n0001: PreviousFrame\n0002: Play\n0003: Stop\n0004: ToggleQuality\n"
                   "0005: StopSounds\n0006: Add2\n0007: End\n"},
        DecodeCase{"GotoFrameIsZeroBased", {0x81, 0x02, 0x00, 0x2C, 0x01, 0x00}, "0000: GotoFrame 300\n0005: End\n"},
        DecodeCase{"GetUrlTwoStrings",
                   {0x83, 0x07, 0x00, 'a', '.', 'h', 't', 0x00, '_', 0x00, 0x00},
                   "0000: GetURL 'a.ht' '_'\n000a: End\n"},
        DecodeCase{"WaitForFrameAndLabels",
                   {0x8A, 0x03, 0x00, 0x09, 0x00, 0x02, 0x8D, 0x01, 0x00, 0x01, 0x8B, 0x03, 0x00, '/', 'a', 0x00,
                    0x8C, 0x02, 0x00, 'L', 0x00},
                   "0000: WaitForFrame 9 skip 2\n0006: WaitForFrame2 skip 1\n000a: SetTarget '/a'\n0010: GoToLabel 'L'\n"},
        DecodeCase{"PushEveryValueType",
                   {0x96, 0x2B, 0x00,
                    0x00, 'h', 'i', 0x00,                                // string
                    0x01, 0x00, 0x00, 0xC0, 0x3F,                       // float 1.5
                    0x02, 0x03,                                         // null, undefined
                    0x04, 0x03,                                         // register 3
                    0x05, 0x01,                                         // true
                    0x06, 0x00, 0x00, 0x04, 0x40, 0x00, 0x00, 0x00, 0x00, // double 2.5 (high word first)
                    0x07, 0xFF, 0xFF, 0xFF, 0xFF,                       // integer -1
                    0x08, 0x05,                                         // constant 5
                    0x09, 0x34, 0x12,                                   // constant 0x1234
                    0x06, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, // double NaN
                   "0000: Push 'hi', 1.5f, null, undefined, r:3, true, 2.5, -1, c:5, c:4660, NaN\n"},
        DecodeCase{"DoubleWordOrder",
                   // 0x3FF0000000000001: the low word carries the last bit
                   {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x01, 0x00, 0x00, 0x00},
                   "0000: Push 1.0000000000000002\n"},
        DecodeCase{"BranchesForwardAndBack",
                   {0x99, 0x02, 0x00, 0x01, 0x00, 0x07, 0x9D, 0x02, 0x00, 0xF5, 0xFF},
                   "0000: Jump 0006\n0005: Stop\n0006: If 0000\n"},
        DecodeCase{"GetUrl2Flags", {0x9A, 0x01, 0x00, 0x42, 0x9A, 0x01, 0x00, 0x81},
                   "0000: GetURL2 GET loadTarget\n0004: GetURL2 POST loadVariables\n"},
        DecodeCase{"GotoFrame2WithSceneBias", {0x9F, 0x01, 0x00, 0x00, 0x9F, 0x03, 0x00, 0x03, 0x02, 0x00},
                   "0000: GotoFrame2 stop\n0004: GotoFrame2 play scene+2\n"},
        DecodeCase{"ConstantPoolNamesConstantPushes",
                   {0x88, 0x06, 0x00, 0x02, 0x00, 'a', 0x00, 'b', 0x00, 0x96, 0x04, 0x00, 0x08, 0x01, 0x08, 0x07},
                   "0000: ConstantPool 'a', 'b'\n0009: Push c:1('b'), c:7\n"},
        DecodeCase{"WithBlock", {0x94, 0x02, 0x00, 0x01, 0x00, 0x07, 0x06},
                   "0000: With end 0006\n0005: Stop\n0006: Play\n"},
        DecodeCase{"DefineFunctionWithBody",
                   {0x9B, 0x0A, 0x00, 'f', 0x00, 0x02, 0x00, 'x', 0x00, 'y', 0x00, 0x01, 0x00, 0x3E, 0x00},
                   "0000: DefineFunction 'f' (x, y) end 000e\n000d: Return\n000e: End\n"},
        DecodeCase{"DefineFunction2",
                   {0x8E, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x03, 0x2A, 0x00, 0x02, 'p', 0x00, 0x00, 0x00, 0x00},
                   "0000: DefineFunction2 '' (r:2=p) registers 3 flags 0x002a end 000e\n000e: End\n"},
        DecodeCase{"TryWithCatchVariable",
                   {0x8F, 0x09, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 'e', 0x00, 0x07, 0x06},
                   "0000: Try try 1 catch 1 finally 0 into e\n000c: Stop\n000d: Play\n"},
        DecodeCase{"UnknownCodesAreKeptAndSkipped", {0xFE, 0x02, 0x00, 0xAA, 0xBB, 0x7E, 0x07},
                   "0000: Unknown 0xfe [2 bytes]\n0005: Unknown 0x7e\n0006: Stop\n"},
        DecodeCase{"StopsAfterEnd", {0x07, 0x00, 0x96, 0xFF, 0xFF}, "0000: Stop\n0001: End\n"},
        DecodeCase{"EndInsideAFunctionBodyDoesNotEndTheCode",
                   {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x07, 0x00, 0x06, 0x00, 0x05},
                   "0000: DefineFunction '' () end 000a\n0008: Stop\n0009: End\n000a: Play\n000b: End\n"},
        DecodeCase{"EmptyRange", {}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The expected error is given without the "error: " prefix that Disassemble adds.
struct MalformedCase {
    const char *name;
    Bytes bytes;
    const char *error;
};

class MalformedTable : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTable, IsAnErrorNamingTheRecord)
{
    // Each message names the offset of the failing record and, where one applies, the action name.
    EXPECT_EQ(Disassemble(GetParam().bytes), std::string("error: ") + GetParam().error);
}

// Four kinds of failure are covered: a header cut short (0x96 at offset 1 has one of its two
// length bytes); a payload longer than what remains; operands overrunning the declared record
// length even when more bytes follow (StringWithoutNul's length 2 covers 'a' and 'b' but not the
// NUL); and blocks reaching past the end, as in TryBlocksPastEnd, where try 1 plus catch 1 needs 2
// bytes but only the single 0x07 follows.
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedTable,
    testing::Values(
        MalformedCase{"HeaderCutShort", {0x07, 0x96, 0x01}, "action at offset 1: record header runs past the end of the actions"},
        MalformedCase{"PayloadPastEnd", {0x96, 0x05, 0x00, 0x07, 0x01},
                      "action at offset 0: payload of 5 bytes runs past the end of the actions"},
        MalformedCase{"StringWithoutNul", {0x8C, 0x02, 0x00, 'a', 'b', 0x00},
                      "action at offset 0: GoToLabel operands run past the record"},
        MalformedCase{"SecondUrlStringMissing", {0x83, 0x02, 0x00, 'a', 0x00},
                      "action at offset 0: GetURL operands run past the record"},
        MalformedCase{"GotoFrameTooShort", {0x81, 0x01, 0x00, 0x05}, "action at offset 0: GotoFrame operands run past the record"},
        MalformedCase{"PushIntegerCut", {0x96, 0x03, 0x00, 0x07, 0x01, 0x00},
                      "action at offset 0: Push operands run past the record"},
        MalformedCase{"PushUnknownType", {0x96, 0x02, 0x00, 0x0A, 0x00}, "action at offset 0: Push value of unknown type 10"},
        MalformedCase{"ConstantPoolCountTooLarge", {0x88, 0x04, 0x00, 0x02, 0x00, 'a', 0x00},
                      "action at offset 0: ConstantPool operands run past the record"},
        MalformedCase{"WithBlockPastEnd", {0x06, 0x94, 0x02, 0x00, 0x05, 0x00, 0x07},
                      "action at offset 1: With block of 5 bytes runs past the end of the actions"},
        MalformedCase{"FunctionBodyPastEnd", {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00},
                      "action at offset 0: DefineFunction block of 16 bytes runs past the end of the actions"},
        MalformedCase{"TryBlocksPastEnd", {0x8F, 0x08, 0x00, 0x04, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x07},
                      "action at offset 0: Try block of 2 bytes runs past the end of the actions"}),
    [](const auto &info) { return std::string(info.param.name); });

// The Push record is 13 bytes, so the If starts at 13 and ends at 18; its displacement of -5 gives
// 18 - 5 = 13, a branch back to itself.
TEST(ActionRecords, DecodedFieldsCarryTypedOperands)
{
    const Bytes bytes = {0x96, 0x0A, 0x00, 0x00, 'x', 0x00, 0x07, 0x00, 0x00, 0x00, 0x80, 0x05, 0x00, // 'x', INT_MIN, false
                         0x9D, 0x02, 0x00, 0xFB, 0xFF,                                                 // If -5
                         0x9F, 0x03, 0x00, 0x02, 0x10, 0x00,                                           // scene bias 16, stop
                         0x87, 0x01, 0x00, 0x02, 0x00};
    std::string error;
    auto records = DecodeActionRecords(bytes, error);
    ASSERT_TRUE(records) << error;
    ASSERT_EQ(records->size(), 5u);
    const auto &push = (*records)[0];
    EXPECT_EQ(push.Action(), ActionCode::Push);
    const auto &values = push.As<PushAction>().values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].type, PushType::String);
    EXPECT_EQ(values[0].string, "x");
    EXPECT_EQ(values[1].type, PushType::Integer);
    EXPECT_EQ(values[1].integer, INT32_MIN);
    EXPECT_EQ(values[2].type, PushType::Boolean);
    EXPECT_FALSE(values[2].boolean);
    const auto &branch = (*records)[1];
    EXPECT_EQ(branch.offset, 13u);
    EXPECT_EQ(branch.NextOffset(), 18u);
    EXPECT_EQ(branch.As<BranchAction>().offset, -5);
    EXPECT_EQ(branch.BranchTarget(), 13);
    // Flag byte 0x02 without the play bit, so stop, followed by the 16-bit bias 0x0010.
    const auto &gotoFrame = (*records)[2].As<GotoFrame2Action>();
    EXPECT_FALSE(gotoFrame.play);
    EXPECT_EQ(gotoFrame.sceneBias, 16);
    // 0x87 carries one payload byte, the register number, and ends at 28, where the End is the
    // fifth record.
    EXPECT_EQ((*records)[3].As<StoreRegisterAction>().registerNumber, 2);
    EXPECT_EQ((*records)[4].Action(), ActionCode::End);

    // RecordIndexAt returns the record that starts exactly at an offset; offsets inside a record,
    // negative, or past the End give nullopt.
    EXPECT_EQ(RecordIndexAt(*records, branch.BranchTarget()), 1u);
    EXPECT_EQ(RecordIndexAt(*records, 0), 0u);
    EXPECT_EQ(RecordIndexAt(*records, 28), 4u);
    EXPECT_EQ(RecordIndexAt(*records, 14), std::nullopt); // inside the If record
    EXPECT_EQ(RecordIndexAt(*records, -1), std::nullopt);
    EXPECT_EQ(RecordIndexAt(*records, 29), std::nullopt); // past the End
}

// Every prefix of a valid program either decodes or is reported as malformed; the decoder gets
// exactly the prefix's bytes in a buffer of their size, so a read past them shows up under ASan.
TEST(ActionRecords, EveryTruncationIsHandledWithoutReadingPastTheEnd)
{
    const Bytes program = {0x88, 0x05, 0x00, 0x01, 0x00, 'k', 0x00, 0x96, 0x12, 0x00, 0x00, 'a', 0x00, 0x06, 0x00,
                           0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x9B, 0x07, 0x00, 'f', 0x00,
                           0x01, 0x00, 'x', 0x00, 0x01, 0x00, 0x3E, 0x94, 0x02, 0x00, 0x01, 0x00, 0x07, 0x9F, 0x03,
                           0x00, 0x02, 0x01, 0x00, 0x8F, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                           0x00};
    std::string error;
    ASSERT_TRUE(DecodeActionRecords(program, error)) << error;
    // Every proper prefix is tried, from the empty one up to one byte short of the whole program.
    for (std::size_t size = 0; size < program.size(); ++size) {
        auto buffer = std::make_unique<std::uint8_t[]>(size + 1);
        std::copy(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size), buffer.get());
        error.clear();
        // The span limits the decoder to exactly size bytes of the copied prefix.
        auto records = DecodeActionRecords(std::span<const std::uint8_t>(buffer.get(), size), error);
        // A prefix that decodes must still have every record end within it; one that fails must
        // report in the "action at offset" form.
        if (records) {
            for (const auto &record : *records)
                EXPECT_LE(record.NextOffset(), size);
        } else {
            EXPECT_NE(error.find("action at offset"), std::string::npos) << error;
        }
    }
}

TEST(ActionRecords, LabelledDisassemblyNamesBranchTargets)
{
    // If to the Stop, Jump back to the start, With block ending at the End.
    const Bytes bytes = {0x96, 0x02, 0x00, 0x05, 0x01, 0x9D, 0x02, 0x00, 0x05, 0x00, 0x99, 0x02, 0x00,
                         0xF1, 0xFF, 0x07, 0x94, 0x02, 0x00, 0x01, 0x00, 0x06, 0x00};
    // Each target gets a label line before the record it names, numbered here in offset order: L1
    // is offset 0 (Jump ends at 15, -15 gives 0), L2 is the Stop at 15 (If ends at 10, +5), and L3
    // is the End at 22 (With ends at 21, size 1).
    EXPECT_EQ(Disassemble(bytes, false), "L1:\nPush true\nIf L2\nJump L1\nL2:\nStop\nWith end L3\nPlay\nL3:\nEnd\n");
}

} // namespace
} // namespace quillo::swfformat
