/*
 * Turns arbitrary bytes into the body of an ActionScript string literal, one byte at a time.
 * Backslash, quotes and common whitespace get named escapes, other control bytes and DEL become
 * \xHH, NUL is dropped, and everything else is copied.
 */
#include "platform/swfformat/ActionScriptText.h"

namespace quillo::swfformat {

std::string EscapeActionScriptString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
        case 0: break;
        case '\\': escaped += "\\\\"; break;
        case '\'': escaped += "\\'"; break;
        case '"': escaped += "\\\""; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            // Bytes 0x80 and up fall through unchanged, so multibyte text keeps its encoding.
            if (c < 0x20 || c == 0x7F) {
                escaped += "\\x";
                escaped += kHex[c >> 4];
                escaped += kHex[c & 15];
            } else {
                escaped += static_cast<char>(c);
            }
        }
    }
    return escaped;
}

} // namespace quillo::swfformat
