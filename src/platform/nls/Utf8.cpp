/*
 * Decodes and encodes UTF-8 one code point at a time, then builds text repair and codeset
 * conversion on top of that. NextUtf8Char validates a single sequence and, on any fault, reports a
 * one-byte invalid character. Utf8CharLength and SanitizeUtf8 walk text with it, and AppendUtf8
 * writes code points back. AnsiToUtf8 feeds text through iconv in fixed-size chunks, puts U+FFFD
 * in place of bytes it cannot convert, and passes every result through SanitizeUtf8. The overload
 * without a codeset reads the current LC_CTYPE codeset through nl_langinfo, so its result follows
 * whatever locale the program has set.
 */
#include "platform/nls/Utf8.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

namespace quillo::nls {

namespace {

// Continuation bytes have the form 10xxxxxx. For example, 0xA9 & 0xC0 gives 0x80.
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length is 1 so that a caller walking the text skips only the offending byte and tries again
// at the next one.
Utf8Char Invalid() { return {kReplacementChar, 1, false}; }

} // namespace

Utf8Char NextUtf8Char(std::string_view text, std::size_t pos)
{
    // Length 0 marks the end. SanitizeUtf8 loops only while pos < size, so it never sees this
    // case.
    if (pos >= text.size())
        return {0, 0, false};
    const auto *s = reinterpret_cast<const unsigned char *>(text.data()) + pos;
    const std::size_t avail = text.size() - pos;
    const unsigned char b0 = s[0];
    if (b0 < 0x80)
        return {b0, 1, true};

    std::size_t length;
    char32_t cp;
    char32_t minimum;
    // The leads C0 and C1 are excluded because they could only encode values below 0x80, which
    // would be overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return Invalid(); // continuation byte, C0/C1 overlong lead, or F5..FF
    }
    // A sequence cut off by the end of the text gives length 1, not the number of bytes that
    // remain.
    if (avail < length)
        return Invalid();
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(s[i]))
            return Invalid();
        // For example, with E2 82 AC: cp starts at 2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C
        // = 0x20AC.
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The minimum rejects overlong forms. For example, E0 80 80 decodes to 0, which is below
    // 0x800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return Invalid();
    return {cp, length, true};
}

std::size_t Utf8CharLength(const char *text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    // A well-formed sequence has no NUL byte inside it, so looking at most four bytes ahead,
    // stopping at the first NUL, never leaves the text.
    std::size_t n = 1;
    while (n < 4 && text[n] != '\0')
        ++n;
    // The view covers at most the bytes before the NUL, so a sequence cut off by the terminator
    // decodes as invalid with length 1.
    return NextUtf8Char(std::string_view(text, n)).length;
}

void AppendUtf8(std::string &out, char32_t cp)
{
    // Values that cannot be encoded are replaced rather than written, so the output is always well
    // formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacementChar;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For example, U+00E9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string SanitizeUtf8(std::string_view text)
{
    std::string out;
    // This is only a starting size: each invalid byte grows into the three bytes of U+FFFD.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = NextUtf8Char(text, pos);
        if (c.valid)
            out.append(text.substr(pos, c.length));
        else
            AppendUtf8(out, kReplacementChar);
        // While pos < size the length is at least 1, so the loop always advances.
        pos += c.length;
    }
    return out;
}

namespace {

bool IsUtf8OrAscii(const char *codeset)
{
    // Names are compared case-insensitively. For these codesets the text is taken as UTF-8,
    // because ASCII is a subset of it.
    static const char *const names[] = {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII",
                                        "646"};
    for (const char *name : names)
        if (strcasecmp(codeset, name) == 0)
            return true;
    return false;
}

// RAII owner of an iconv descriptor.
class IconvHandle {
public:
    // iconv_open signals failure with (iconv_t)-1. ok() tests for that value, and the destructor
    // closes only a descriptor that actually opened.
    explicit IconvHandle(const char *from) : m_cd(iconv_open("UTF-8", from)) {}
    ~IconvHandle()
    {
        if (ok())
            iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

std::string AnsiToUtf8(std::string_view text, const char *codeset)
{
    if (text.empty())
        return {};
    if (codeset == nullptr || *codeset == '\0' || IsUtf8OrAscii(codeset))
        return SanitizeUtf8(text);
    IconvHandle cd(codeset);
    // A codeset that iconv cannot open falls back to treating the text as UTF-8 instead of
    // failing.
    if (!cd.ok())
        return SanitizeUtf8(text);

    std::string out;
    char buffer[1024];
    // iconv takes a non-const char** for its input but only reads the bytes.
    char *in = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char *outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
        // errno is saved at once, because the append below may change it.
        const int err = errno;
        // Output converted before an error is kept, so each pass adds whatever iconv produced.
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // Any return other than -1 means iconv consumed all the input; inLeft is then 0 and the
        // loop ends.
        if (rc != static_cast<std::size_t>(-1))
            continue;
        // On E2BIG the chunk was flushed above, and the next pass starts again with an empty
        // buffer.
        if (err == E2BIG)
            continue; // buffer full: flush and go on
        if (err == EILSEQ) {
            AppendUtf8(out, kReplacementChar); // skip one bad byte and resynchronise
            // Stepping over exactly one byte lets iconv resynchronise at the next one.
            ++in;
            --inLeft;
        } else {
            AppendUtf8(out, kReplacementChar); // EINVAL: the text ends inside a character
            break;
        }
    }
    // Flush any shift state of stateful codesets.
    char *outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // With null input, iconv writes any reset sequence that a stateful codeset still owes.
    iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    // A converter should only produce UTF-8, but the result must be well formed in any case.
    return SanitizeUtf8(out);
}

std::string AnsiToUtf8(std::string_view text)
{
    // The codeset of the current LC_CTYPE locale.
    return AnsiToUtf8(text, nl_langinfo(CODESET));
}

std::string AnsiToUtf8(const char *text)
{
    if (text == nullptr)
        return {};
    return AnsiToUtf8(std::string_view(text));
}

} // namespace quillo::nls
