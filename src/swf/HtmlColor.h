#pragma once
// Colours the movie description gives as HTML text ("#RRGGBB"), as the builder's COLORREF
// values (0x00BBGGRR). Below every part of the builder that reads a colour attribute.

#include <cstdint>
#include <string>

// "#RRGGBB" to 0x00BBGGRR; the first character is dropped whatever it is.
std::uint32_t ParseHtmlColor(std::string text);
// The colour of an attribute's "#RRGGBB" text; `fallback` for any text that is not seven
// characters starting with '#'.
std::uint32_t HtmlColorOr(const std::string &text, std::uint32_t fallback);
// Value of the leading hexadecimal digits.
unsigned int ParseHex(const char *text);
