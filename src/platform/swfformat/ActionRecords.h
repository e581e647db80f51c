#pragma once
// SWF action records (DoAction bodies, button and clip-event actions, function bodies) as typed
// records: decoding, the writer that mirrors it, and a text disassembly.

#include "platform/swfformat/ActionCodes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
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
    Double = 6, // two little-endian 32-bit words, the high word first
    Integer = 7,
    Constant8 = 8,
    Constant16 = 9,
};

struct PushValue {
    PushType type = PushType::Undefined;
    std::string string;       // String
    double number = 0.0;      // Float (widened) and Double
    std::int32_t integer = 0; // Integer
    bool boolean = false;     // Boolean
    std::uint16_t index = 0;  // Register number, Constant8/Constant16 index into the constant pool
    bool operator==(const PushValue &) const = default;

    // A value of one type, with its operand.
    static PushValue Of(PushType type, std::uint16_t index = 0) { return {type, {}, 0.0, 0, false, index}; }
    static PushValue OfString(std::string text) { return {PushType::String, std::move(text), 0.0, 0, false, 0}; }
    static PushValue OfNumber(PushType type, double number) { return {type, {}, number, 0, false, 0}; }
    static PushValue OfInteger(std::int32_t integer) { return {PushType::Integer, {}, 0.0, integer, false, 0}; }
    static PushValue OfBoolean(bool boolean) { return {PushType::Boolean, {}, 0.0, 0, boolean, 0}; }
};

struct FunctionParameter {
    std::string name;
    std::uint8_t registerNumber = 0; // 0 means "not in a register"
    bool operator==(const FunctionParameter &) const = default;
};

// The operands of each action that has them: one struct per operand layout. Actions below 0x80
// have none (std::monostate).
struct PushAction {
    std::vector<PushValue> values;
    bool operator==(const PushAction &) const = default;
};
// GotoFrame
struct GotoFrameAction {
    std::uint16_t frame = 0; // 0-based frame index
    bool operator==(const GotoFrameAction &) const = default;
};
struct GetURLAction {
    std::string url;
    std::string target;
    bool operator==(const GetURLAction &) const = default;
};
struct WaitForFrameAction {
    std::uint16_t frame = 0;
    std::uint8_t skipCount = 0; // actions to skip when the frame is not loaded yet
    bool operator==(const WaitForFrameAction &) const = default;
};
// WaitForFrame2: the frame comes from the stack.
struct WaitForFrame2Action {
    std::uint8_t skipCount = 0;
    bool operator==(const WaitForFrame2Action &) const = default;
};
struct SetTargetAction {
    std::string target;
    bool operator==(const SetTargetAction &) const = default;
};
struct GoToLabelAction {
    std::string label;
    bool operator==(const GoToLabelAction &) const = default;
};
// Jump and If.
struct BranchAction {
    std::int16_t offset = 0; // from the end of this record
    bool operator==(const BranchAction &) const = default;
};
struct GetURL2Action {
    std::uint8_t sendVarsMethod = 0; // 0 none, 1 GET, 2 POST
    bool loadTarget = false;         // the target is a sprite path, not a browser window
    bool loadVariables = false;
    bool operator==(const GetURL2Action &) const = default;
};
struct GotoFrame2Action {
    bool play = false;
    std::optional<std::uint16_t> sceneBias;
    bool operator==(const GotoFrame2Action &) const = default;
};
struct StoreRegisterAction {
    std::uint8_t registerNumber = 0;
    bool operator==(const StoreRegisterAction &) const = default;
};
struct ConstantPoolAction {
    std::vector<std::string> constants;
    bool operator==(const ConstantPoolAction &) const = default;
};
struct WithAction {
    std::uint16_t codeSize = 0; // bytes of the block that follows the record
    bool operator==(const WithAction &) const = default;
};
struct DefineFunctionAction {
    std::string name;
    std::vector<std::string> parameters;
    std::uint16_t codeSize = 0; // bytes of the body that follows the record
    bool operator==(const DefineFunctionAction &) const = default;
};
struct DefineFunction2Action {
    std::string name;
    std::uint8_t registerCount = 0;
    std::uint16_t flags = 0; // preload/suppress flags as stored
    std::vector<FunctionParameter> parameters;
    std::uint16_t codeSize = 0; // bytes of the body that follows the record
    bool operator==(const DefineFunction2Action &) const = default;
};
// Try: the try, catch and finally blocks follow the record in that order.
struct TryAction {
    std::uint16_t trySize = 0;
    std::uint16_t catchSize = 0;
    std::uint16_t finallySize = 0;
    bool hasCatch = false;
    bool hasFinally = false;
    // Where the caught value goes: a variable name or a register number.
    std::variant<std::string, std::uint8_t> catchTarget;
    bool operator==(const TryAction &) const = default;
};
// A code from 0x80 that no SWF version defines: its payload, kept so that a writer can copy it.
struct UnknownAction {
    std::vector<std::uint8_t> payload;
    bool operator==(const UnknownAction &) const = default;
};

using ActionOperands =
    std::variant<std::monostate, PushAction, GotoFrameAction, GetURLAction, WaitForFrameAction, WaitForFrame2Action,
                 SetTargetAction, GoToLabelAction, BranchAction, GetURL2Action, GotoFrame2Action, StoreRegisterAction,
                 ConstantPoolAction, WithAction, DefineFunctionAction, DefineFunction2Action, TryAction, UnknownAction>;

// One action record: its code and the operands of that code's layout.
struct ActionRecord {
    std::size_t offset = 0;   // of the code byte, from the start of the decoded range
    std::uint8_t code = 0;    // the raw code; may be one that no SWF version defines
    std::uint16_t length = 0; // payload length as stored (0 for codes below 0x80)
    ActionOperands operands;

    bool operator==(const ActionRecord &) const = default;
    ActionCode Action() const { return static_cast<ActionCode>(code); }
    // The operands of the layout T; the record must have that layout.
    template <class T>
    const T &As() const
    {
        return std::get<T>(operands);
    }
    // Offset of the byte after this record.
    std::size_t NextOffset() const { return offset + (code >= 0x80 ? 3u + length : 1u); }
    // For Jump and If: the offset, from the start of the decoded range, that the branch goes to.
    // May lie outside the range in damaged code; the caller decides what that means.
    std::ptrdiff_t BranchTarget() const
    {
        return static_cast<std::ptrdiff_t>(NextOffset()) + As<BranchAction>().offset;
    }
    // With, DefineFunction(2), Try: bytes of the blocks that follow the record inline; else 0.
    std::size_t InlineBlockSize() const;
};

// Decodes the records in `bytes` in order, up to and including the first End action (0x00) that
// lies outside every block, or up to the end of the range when there is none. Bodies of With,
// DefineFunction and Try follow their record inline and are decoded as ordinary records. Never reads outside `bytes`; on
// malformed input (a record or operand that runs past its payload or the range, a block size that
// runs past the range) returns nothing and sets `error` to a message with the record's offset.
std::optional<std::vector<ActionRecord>> DecodeActionRecords(std::span<const std::uint8_t> bytes, std::string &error);

// Appends one push value (its type byte and operand) to `out`.
void EncodePushValue(const PushValue &value, std::vector<std::uint8_t> &out);

// Appends the record: its code and, for codes from 0x80, the payload length and the operands of its
// layout (`offset` and `length` are not read; the length is that of the operands). Appends nothing
// and returns false when the payload would be longer than 65535 bytes.
bool WriteActionRecord(const ActionRecord &record, std::vector<std::uint8_t> &out);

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
