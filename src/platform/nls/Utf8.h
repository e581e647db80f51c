#pragma once
// Text encoding helpers. The program keeps every text as UTF-8 (the system code page here), so
// splitting a text into characters decodes UTF-8, and text that comes from the environment in
// the locale's codeset is converted to UTF-8 with AnsiToUtf8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillo::nls {

// One character of a UTF-8 text.
struct Utf8Char {
    char32_t codePoint = 0; // U+FFFD for an invalid sequence
    std::size_t length = 0; // bytes taken from the text: 1 to 4, 0 only at the end of the text
    bool valid = false;     // false when the bytes are not a well-formed UTF-8 sequence
};

// The replacement character given for invalid sequences.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character that starts at text[pos]. A byte that does not start a well-formed
// sequence (stray continuation byte, overlong form, surrogate, value above U+10FFFF, sequence cut
// off by the end of the text or by a byte that is not a continuation byte) gives an invalid
// character of length 1, so a walk always makes progress and resynchronises at the next byte.
// At or past the end of the text: length 0.
Utf8Char NextUtf8Char(std::string_view text, std::size_t pos = 0);

// The byte length of the character that starts at `text` in a NUL-terminated text: 0 at the
// terminating NUL, 1 for an invalid byte, else 1 to 4. Never reads past the NUL.
std::size_t Utf8CharLength(const char *text);

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string &out, char32_t codePoint);

// Text in the locale's codeset (LC_CTYPE) to UTF-8. Under a UTF-8 locale, and under the plain
// "C"/POSIX locale whose codeset is ASCII, the text is taken as UTF-8 already. Invalid or cut-off
// byte sequences become U+FFFD; the result is always well-formed UTF-8. Empty in, empty out.
std::string AnsiToUtf8(std::string_view text);
std::string AnsiToUtf8(const char *text); // NULL gives the empty string

// The same conversion from a named codeset (an iconv name such as "GBK"). When iconv does not
// know the codeset, the text is taken as UTF-8.
std::string AnsiToUtf8(std::string_view text, const char *codeset);

// Replaces every invalid sequence of a UTF-8 text by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

} // namespace quillo::nls

// Later code calls the conversion by its plain name.
using quillo::nls::AnsiToUtf8;
