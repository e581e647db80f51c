#pragma once
// The ActionScript compiler behind compileSWFActionCode: script text in, SWF 5 action records out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillo::swfkit {

// Compiles `script` into the bytes of a DoAction body: the action records, ending with the
// End action (0x00). On a syntax error returns nothing and sets `error` to a message that names
// the line and column.
std::optional<std::vector<std::uint8_t>> CompileActionScript(const std::string &script, std::string &error);

} // namespace quillo::swfkit
