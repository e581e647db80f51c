#pragma once
// Helpers for building ActionScript source text from outside data.

#include <string>
#include <string_view>

namespace quillo::swfkit {

// `text` escaped for use between the quotes of an ActionScript string literal (single or double
// quoted): backslash, both quotes and control characters become escapes, so that the literal
// compiles to exactly `text` and outside data cannot end the literal and add code.
// NUL characters cannot be stored in an SWF string and are left out.
std::string EscapeActionScriptString(std::string_view text);

} // namespace quillo::swfkit
