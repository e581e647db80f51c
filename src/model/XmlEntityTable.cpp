/*
 * Encodes and decodes text against a table of character-to-reference rows, optionally adding
 * numeric character references for bytes the reader would otherwise lose. EncodeEntities and
 * DecodeEntities do the byte work into a caller's buffer of limit + 1 bytes. EncodeToString and
 * DecodeToString size such a buffer from the source and then shrink the result. FindChar and the
 * decoder's row scan both take the first matching row, so row order decides ties.
 */
#include "model/XmlEntityTable.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the byte at `i` of a value of `length` bytes must be written as a character reference
// for the reader to give it back (see the header).
bool NeedsCharRef(const char *value, std::size_t i, std::size_t length)
{
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20)
        return true;
    // A backslash is literal except as the last byte, where it would protect whatever follows the
    // value.
    if (c == '\\')
        return i + 1 == length;
    if (c != ' ')
        return false;
    auto spacesOnly = [](const char *from, const char *to) {
        for (; from < to; ++from)
            if (!IsAsciiSpace(*from))
                return false;
        return true;
    };
    // A space needs a reference only inside a leading or trailing run of white space: " a b " is
    // written "&#32;a b&#32;", and the middle space stays.
    return spacesOnly(value, value + i) || spacesOnly(value + i + 1, value + length);
}

// Reads "&#N;" or "&#xH;" of an ASCII character (1 to 127) at `p`; returns its length, 0 when
// there is none.
std::size_t ReadCharRef(const char *p, char &ch)
{
    if (p[0] != '&' || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x' || p[2] == 'X';
    const char *digits = p + (hex ? 3 : 2);
    unsigned value = 0;
    std::size_t n = 0;
    // At most four digits are read, so "&#0065;" gives byte 65 but "&#00065;" is not a reference.
    for (; n < 4; ++n) {
        const char d = digits[n];
        unsigned v;
        if (d >= '0' && d <= '9')
            v = unsigned(d - '0');
        else if (hex && d >= 'a' && d <= 'f')
            v = unsigned(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F')
            v = unsigned(d - 'A' + 10);
        else
            break;
        value = value * (hex ? 16 : 10) + v;
    }
    // Zero, values above 127 and a missing semicolon leave the text as it is, so only ASCII comes
    // back.
    if (n == 0 || digits[n] != ';' || value < 1 || value > 127)
        return 0;
    ch = static_cast<char>(value);
    return std::size_t(digits + n + 1 - p);
}

} // namespace

const CXmlEntity g_xmlEntityDefs[5] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

CXmlEntityTable g_xmlEntities(g_xmlEntityDefs, 5);

CXmlEntityTable::CXmlEntityTable(const CXmlEntity *rows, int count)
{
    if (rows != nullptr && count > 0)
        m_rows.assign(rows, rows + count);
}

const CXmlEntity *CXmlEntityTable::FindChar(char ch) const
{
    for (const CXmlEntity &row : m_rows)
        if (row.ch == ch)
            return &row;
    return nullptr;
}

int CXmlEntityTable::CountEscapable(const char *text) const
{
    if (text == nullptr)
        return 0;
    int n = 0;
    for (; *text != '\0'; ++text)
        if (FindChar(*text) != nullptr)
            ++n;
    return n;
}

int CXmlEntityTable::EncodeEntities(const char *source, char *destination, int limit, bool charRefs) const
{
    int written = 0;
    if (source != nullptr) {
        const std::size_t length = std::strlen(source);
        for (std::size_t i = 0; i < length && written < limit; ++i) {
            const CXmlEntity *row = FindChar(source[i]);
            char numeric[8];
            const char *ref = row != nullptr ? row->szRef : nullptr;
            // An entity row wins over a character reference; numeric references are only for bytes
            // without a row.
            if (ref == nullptr && charRefs && NeedsCharRef(source, i, length)) {
                // Only bytes 1 to 32 and 92 reach here, so the reference is at most five bytes and
                // fits in numeric.
                std::snprintf(numeric, sizeof numeric, "&#%u;", unsigned(static_cast<unsigned char>(source[i])));
                ref = numeric;
            }
            if (ref != nullptr) {
                const int len = static_cast<int>(std::strlen(ref));
                if (written + len > limit)
                    break; // a reference is never cut in half, nor written past the buffer
                std::memcpy(destination + written, ref, static_cast<std::size_t>(len));
                written += len;
            } else {
                destination[written++] = source[i];
            }
        }
    }
    destination[written] = '\0';
    return written;
}

std::string &CXmlEntityTable::EncodeToString(std::string &out, const char *source, bool charRefs) const
{
    out.clear();
    if (source == nullptr)
        return out;
    const int length = static_cast<int>(std::strlen(source));
    // A character reference takes at most 5 bytes ("&#31;"), an entity at most 10.
    const int n = charRefs ? length : CountEscapable(source);
    if (n == 0) {
        out = source;
        return out;
    }
    // Ten spare bytes per counted byte exceed any growth, so the limit is never reached: "a<b"
    // gives n 1 and limit 13, and writes the 6 bytes "a&lt;b".
    const int limit = length + 10 * n;
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    const int written = EncodeEntities(source, buffer.data(), limit, charRefs);
    buffer.resize(static_cast<std::size_t>(written));
    out = std::move(buffer);
    return out;
}

int CXmlEntityTable::DecodeEntities(const char *source, char *destination, int limit, bool charRefs) const
{
    int written = 0;
    if (source != nullptr) {
        while (*source != '\0' && written < limit) {
            char ch = 0;
            // Character references are tried before the rows, so "&#38;" becomes '&' only when
            // charRefs is set.
            if (const std::size_t refLength = charRefs ? ReadCharRef(source, ch) : 0) {
                destination[written++] = ch;
                source += refLength;
                continue;
            }
            const CXmlEntity *match = nullptr;
            for (const CXmlEntity &row : m_rows) {
                const std::size_t len = std::strlen(row.szRef);
                if (len > 0 && std::strncmp(source, row.szRef, len) == 0) {
                    match = &row;
                    break;
                }
            }
            if (match != nullptr) {
                destination[written++] = match->ch;
                source += std::strlen(match->szRef);
            } else {
                // An "&" that starts no known reference is copied as an ordinary byte.
                destination[written++] = *source++;
            }
        }
    }
    destination[written] = '\0';
    return written;
}

std::string &CXmlEntityTable::DecodeToString(std::string &out, const char *source, bool charRefs) const
{
    out.clear();
    if (source == nullptr)
        return out;
    // Every reference shrinks to one byte, so the result never exceeds the source, and the
    // source's length is enough as limit.
    const int limit = static_cast<int>(std::strlen(source));
    std::string buffer(static_cast<std::size_t>(limit) + 1, '\0');
    const int written = DecodeEntities(source, buffer.data(), limit, charRefs);
    buffer.resize(static_cast<std::size_t>(written));
    out = std::move(buffer);
    return out;
}
