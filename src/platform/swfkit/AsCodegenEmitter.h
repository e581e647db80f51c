#pragma once
// The byte-level half of code generation: action records appended with adjacent pushes merged,
// branch labels resolved at the end, and SWF 5's four registers handed out.

#include "platform/swfformat/ActionCodes.h"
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
    std::vector<std::uint8_t> &bytes() { return out_; }

    void action(swfformat::ActionCode code);
    // A record with a payload; longer than 65535 bytes is a failure.
    void record(swfformat::ActionCode code, const std::vector<std::uint8_t> &payload, SourcePosition at);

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

    // A With record whose block size endBlock fills in; returns where the block starts.
    std::size_t beginWith(SourcePosition at);
    void endBlock(std::size_t blockStart, SourcePosition at);

    // Appends the End action and resolves the branches.
    void finish();

private:
    void appendU16(std::size_t value);
    void pushValue(const std::vector<std::uint8_t> &value, SourcePosition at);

    struct Fixup {
        std::size_t field; // position of the 16-bit offset; the record ends right after it
        int label;
        SourcePosition at;
    };
    std::vector<std::uint8_t> out_;
    std::optional<std::size_t> openPush_; // start of the push record that the next push may extend
    std::vector<std::optional<std::size_t>> labels_;
    std::vector<Fixup> fixups_;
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
