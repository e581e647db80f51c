#pragma once
// Code generation: the syntax tree of AsParser to SWF 5 action records.

#include "platform/swfkit/AsParser.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillo::swfkit {

// The action record bytes of `program`, ending with the End action. On a program that SWF 5
// cannot express (a branch or block too long, too many nested with blocks, a movie-control
// function with the wrong arguments) fills `error` and returns nothing.
std::optional<std::vector<std::uint8_t>> GenerateActions(const std::vector<StmtPtr> &program, CompileError &error);

} // namespace quillo::swfkit
