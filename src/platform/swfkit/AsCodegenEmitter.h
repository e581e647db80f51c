#pragma once
// The record-level half of code generation: typed action records appended with adjacent pushes
// merged, branch labels resolved at the end, and SWF 5's four registers handed out. The bytes
// come from the action record writer.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/AsLexer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillo::swfkit {

// Thrown by code generation for a program that SWF 5 cannot express; caught by GenerateActions.
struct CodegenFailure {
    CompileError error;
};

[[noreturn]] void FailCodegen(SourcePosition at, std::string message);

// Appends action records, merging adjacent pushes and resolving branch labels at the end.
class Emitter {
public:
    // The encoded actions, once Finish() has run.
    std::vector<std::uint8_t> &Bytes() { return m_out; }

    void Action(swfformat::ActionCode code);
    // A record with operands; one longer than 65535 bytes is a failure.
    void Record(swfformat::ActionCode code, swfformat::ActionOperands operands, SourcePosition at);

    void PushString(const std::string &text, SourcePosition at);
    // An integer push when the number is one exactly (not -0), else a double.
    void PushNumber(double number, SourcePosition at);
    void PushBoolean(bool flag, SourcePosition at);
    void PushNull(SourcePosition at);
    void PushUndefined(SourcePosition at);
    void PushRegister(int number, SourcePosition at);

    int NewLabel();
    void Bind(int label);
    // A Jump or If to `label`, resolved by Finish().
    void Branch(swfformat::ActionCode code, int label, SourcePosition at);

    // A With record whose block size endBlock fills in; returns the record's index.
    std::size_t BeginWith(SourcePosition at);
    void EndBlock(std::size_t withRecord, SourcePosition at);

    // Appends the End action, resolves the branches and encodes the records.
    void Finish();

private:
    void Append(swfformat::ActionRecord record, SourcePosition at);
    void PushTypedValue(swfformat::PushValue value, SourcePosition at);

    struct Fixup {
        std::size_t record; // the Jump or If
        int label;
        SourcePosition at;
    };
    std::vector<swfformat::ActionRecord> m_records;   // offsets and lengths as they will be encoded
    std::size_t m_size = 0;                           // encoded bytes of the records so far
    bool m_pushOpen = false;                          // the last record is a push the next may extend
    std::vector<std::optional<std::size_t>> m_labels; // byte offsets
    std::vector<Fixup> m_fixups;
    std::vector<std::uint8_t> m_out;
};

// SWF 5 has four registers; they serve with-block objects and temporaries of assignments.
class Registers {
public:
    int Take(SourcePosition at);
    void Give(int number) { m_used[static_cast<std::size_t>(number)] = false; }

private:
    std::array<bool, 4> m_used{};
};

} // namespace quillo::swfkit
