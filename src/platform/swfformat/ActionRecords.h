#pragma once
// Decoding of SWF action records (DoAction bodies, button and clip-event actions, function bodies)
// into typed records, and a text disassembly of them.

#include "platform/swfformat/ActionCodes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo::swfformat {

// The type byte of one value in a Push record.
enum class PushType : std::uint8_t {
    String = 0,
    Float = 1,
    Null = 2,
    Undefined = 3,
    Register = 4,
    Boolean = 5,
    Double = 6,
    Integer = 7,
    Constant8 = 8,
    Constant16 = 9,
};

struct PushValue {
    PushType type = PushType::Undefined;
    std::string string;      // String
    double number = 0.0;     // Float (widened) and Double
    std::int32_t integer = 0; // Integer
    bool boolean = false;    // Boolean
    std::uint16_t index = 0; // Register number, Constant8/Constant16 index into the constant pool
};

struct FunctionParameter {
    std::string name;
    std::uint8_t registerNumber = 0; // DefineFunction2 only; 0 means "not in a register"
};

// One decoded action record. Only the operand fields that belong to `code` are set.
struct ActionRecord {
    std::size_t offset = 0;  // of the code byte, from the start of the decoded range
    std::uint8_t code = 0;   // the raw code; may be one that no SWF version defines
    std::uint16_t length = 0; // payload length (0 for codes below 0x80)

    // Push
    std::vector<PushValue> values;
    // GotoFrame (0-based frame index), WaitForFrame
    std::uint16_t frame = 0;
    // WaitForFrame, WaitForFrame2: actions to skip when the frame is not loaded yet
    std::uint8_t skipCount = 0;
    // GetURL: url and target; SetTarget: target; GoToLabel: label; DefineFunction(2): name;
    // Try: name of the catch variable
    std::string url;
    std::string target;
    std::string label;
    std::string name;
    // ConstantPool
    std::vector<std::string> constants;
    // Jump, If: signed offset from the end of this record
    std::int16_t branchOffset = 0;
    // With, DefineFunction(2): size in bytes of the block that follows the record;
    // Try: size of the try block
    std::uint16_t codeSize = 0;
    // StoreRegister; DefineFunction2: register count; Try: catch register
    std::uint8_t registerNumber = 0;
    // GetURL2: 0 none, 1 GET, 2 POST
    std::uint8_t sendVarsMethod = 0;
    bool loadTarget = false;    // GetURL2: target is a sprite path, not a browser window
    bool loadVariables = false; // GetURL2
    // GotoFrame2
    bool play = false;
    std::optional<std::uint16_t> sceneBias;
    // DefineFunction, DefineFunction2
    std::vector<FunctionParameter> parameters;
    std::uint16_t functionFlags = 0; // DefineFunction2 preload/suppress flags as stored
    // Try
    bool catchInRegister = false;
    bool hasCatch = false;
    bool hasFinally = false;
    std::uint16_t catchSize = 0;
    std::uint16_t finallySize = 0;
    // Payload bytes of a code that no SWF version defines, kept so that a writer can copy it
    std::vector<std::uint8_t> rawPayload;

    ActionCode action() const { return static_cast<ActionCode>(code); }
    // Offset of the byte after this record.
    std::size_t nextOffset() const { return offset + (code >= 0x80 ? 3u + length : 1u); }
    // For Jump and If: the offset, from the start of the decoded range, that the branch goes to.
    // May lie outside the range in damaged code; the caller decides what that means.
    std::ptrdiff_t branchTarget() const
    {
        return static_cast<std::ptrdiff_t>(nextOffset()) + branchOffset;
    }
};

// Decodes the records in `bytes` in order, up to and including the first End action (0x00) that
// lies outside every block, or up to the end of the range when there is none. Bodies of With,
// DefineFunction and Try follow their record inline and are decoded as ordinary records. Never reads outside `bytes`; on
// malformed input (a record or operand that runs past its payload or the range, a block size that
// runs past the range) returns nothing and sets `error` to a message with the record's offset.
std::optional<std::vector<ActionRecord>> DecodeActionRecords(std::span<const std::uint8_t> bytes,
                                                             std::string &error);

// The index of the record that starts at `offset`, for following branches and block ends; nothing
// when no record starts there (a branch into the middle of a record, or past the last one).
// `records` must be in offset order, as DecodeActionRecords returns them.
std::optional<std::size_t> RecordIndexAt(const std::vector<ActionRecord> &records, std::ptrdiff_t offset);

struct DisassemblyOptions {
    // Start each line with the record's offset ("0012: "). Without offsets, branch targets and
    // block ends are shown as labels (L1, L2, ...) on lines of their own, so that the text does not
    // change when unrelated code before it grows.
    bool offsets = false;
};

// One line per record, e.g. `Push '_root', 3` / `GetVariable` / `If L1`.
std::string DisassembleActions(const std::vector<ActionRecord> &records, DisassemblyOptions options = {});

// Text for one push value: 'text', 3, 2.5, 2.5f, null, undefined, true, r:1, c:4.
std::string FormatPushValue(const PushValue &value);

} // namespace quillo::swfformat
