#pragma once
// ActionScript string literals: outside data made into a literal that compiles to exactly that
// text.

#include <string>
#include <string_view>

namespace quillo::swfformat {

// `text` escaped for use between the quotes of an ActionScript string literal (single or double
// quoted): backslash, both quotes and control characters become escapes, so that the literal
// compiles to exactly `text` and outside data cannot end the literal and add code.
// NUL characters cannot be stored in an SWF string and are left out.
std::string EscapeActionScriptString(std::string_view text);

} // namespace quillo::swfformat
