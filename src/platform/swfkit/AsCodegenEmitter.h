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
    // The encoded actions, once finish() has run.
    std::vector<std::uint8_t> &bytes() { return out_; }

    void action(swfformat::ActionCode code);
    // A record with operands; one longer than 65535 bytes is a failure.
    void record(swfformat::ActionCode code, swfformat::ActionOperands operands, SourcePosition at);

    void pushString(const std::string &text, SourcePosition at);
    // An integer push when the number is one exactly (not -0), else a double.
    void pushNumber(double number, SourcePosition at);
    void pushBoolean(bool flag, SourcePosition at);
    void pushNull(SourcePosition at);
    void pushUndefined(SourcePosition at);
    void pushRegister(int number, SourcePosition at);

    int newLabel();
    void bind(int label);
    // A Jump or If to `label`, resolved by finish().
    void branch(swfformat::ActionCode code, int label, SourcePosition at);

    // A With record whose block size endBlock fills in; returns the record's index.
    std::size_t beginWith(SourcePosition at);
    void endBlock(std::size_t withRecord, SourcePosition at);

    // Appends the End action, resolves the branches and encodes the records.
    void finish();

private:
    void append(swfformat::ActionRecord record, SourcePosition at);
    void pushValue(swfformat::PushValue value, SourcePosition at);

    struct Fixup {
        std::size_t record; // the Jump or If
        int label;
        SourcePosition at;
    };
    std::vector<swfformat::ActionRecord> records_;   // offsets and lengths as they will be encoded
    std::size_t size_ = 0;                           // encoded bytes of the records so far
    bool pushOpen_ = false;                          // the last record is a push the next may extend
    std::vector<std::optional<std::size_t>> labels_; // byte offsets
    std::vector<Fixup> fixups_;
    std::vector<std::uint8_t> out_;
};

// SWF 5 has four registers; they serve with-block objects and temporaries of assignments.
class Registers {
public:
    int take(SourcePosition at);
    void give(int number) { used_[static_cast<std::size_t>(number)] = false; }

private:
    std::array<bool, 4> used_{};
};

} // namespace quillo::swfkit
