/*
 * Turns script source text into tokens in one pass over its bytes, keeping a line and column for
 * every token and error. Run alternates between skipping whitespace and comments, then dispatches
 * on the first byte to the identifier, number, string or punctuator reader. Every reader moves
 * through the text with Advance, so the position stays in step with the byte index. Tokens go into
 * the caller's vector, ending with a token that carries only a position and a newline flag. The
 * first failure stops the scan, returns false and leaves its message in the caller's error.
 */
#include "platform/swfkit/AsLexer.h"

#include "platform/nls/Utf8.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace quillo::swfkit {

namespace {

bool IsIdentifierStart(unsigned char c)
{
    // Only ASCII letters count, so a byte of 0x80 or above outside a string reaches the punctuator
    // reader and fails there.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool IsIdentifierPart(unsigned char c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}
// Also returns -1 for the 0 that Peek yields past the end, which ends the hex loops at end of
// input.
int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Longest first, so that "===" is not read as "==" "=".
constexpr std::string_view kPunctuators[] = {
    ">>>=", "===", "!==", ">>>", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=",
    "*=",   "/=",  "%=",  "&=",  "|=",  "^=",  "<<", ">>", "(",  ")",  "{",  "}",  "[",  "]",  ".",  ",",
    ";",    ":",   "?",   "=",   "<",   ">",   "+",  "-",  "*",  "/",  "%",  "!",  "~",  "&",  "|",  "^"};

class Lexer {
public:
    Lexer(std::string_view source, std::vector<Token> &tokens, CompileError &error)
        : m_src(source),
          m_tokens(tokens),
          m_error(error)
    {}

    bool Run()
    {
        // Carries any line break seen in whitespace or comments over to the next token's
        // newlineBefore.
        bool newline = false;
        while (true) {
            if (!SkipSpaceAndComments(newline))
                return false;
            Token token;
            token.position = m_position;
            token.newlineBefore = newline;
            newline = false;
            // The final token is always appended, even for empty input, and takes the position
            // after any trailing space.
            if (m_pos >= m_src.size()) {
                m_tokens.push_back(std::move(token));
                return true;
            }
            const unsigned char c = static_cast<unsigned char>(m_src[m_pos]);
            bool ok = true;
            // A dot followed by a digit starts a number such as ".5"; any other dot is a
            // punctuator.
            if (IsIdentifierStart(c))
                ReadIdentifier(token);
            else if (IsDigit(c) ||
                     (c == '.' && m_pos + 1 < m_src.size() && IsDigit(static_cast<unsigned char>(m_src[m_pos + 1]))))
                ok = ReadNumber(token);
            else if (c == '\'' || c == '"')
                ok = ReadString(token);
            else
                ok = ReadPunctuator(token);
            if (!ok)
                return false;
            m_tokens.push_back(std::move(token));
        }
    }

private:
    unsigned char Peek(std::size_t ahead = 0) const
    {
        // Returns 0 past the end, which matches no character class, so the reading loops stop
        // there.
        return m_pos + ahead < m_src.size() ? static_cast<unsigned char>(m_src[m_pos + ahead]) : 0;
    }
    void Advance()
    {
        const unsigned char c = Peek();
        ++m_pos;
        // Lines end with LF, CR LF or a lone CR.
        if (c == '\n' || (c == '\r' && Peek() != '\n')) {
            ++m_position.line;
            m_position.column = 1;
        } else if ((c & 0xC0) != 0x80 && c != '\r') {
            // continuation bytes of UTF-8 sequences do not start a new column
            ++m_position.column;
        }
    }
    bool Fail(SourcePosition at, std::string message)
    {
        m_error = {at, std::move(message)};
        return false;
    }

    bool SkipSpaceAndComments(bool &newline)
    {
        while (m_pos < m_src.size()) {
            const unsigned char c = Peek();
            if (c == '\n' || c == '\r') {
                newline = true;
                Advance();
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                Advance();
            } else if (c == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF) { // byte order mark
                // The mark is skipped by moving the index directly, so the column does not move.
                // It is accepted anywhere whitespace is, not only at the start.
                m_pos += 3;
            } else if (c == '/' && Peek(1) == '/') {
                // The comment stops before the line break, so the next pass of the loop sees the
                // break and sets the newline flag.
                while (m_pos < m_src.size() && Peek() != '\n' && Peek() != '\r')
                    Advance();
            } else if (c == '/' && Peek(1) == '*') {
                const SourcePosition start = m_position;
                Advance();
                Advance();
                while (!(Peek() == '*' && Peek(1) == '/')) {
                    // At the end Peek yields 0, so the loop condition never ends the scan by
                    // itself; this check catches input that ends inside a comment.
                    if (m_pos >= m_src.size())
                        return Fail(start, "unterminated comment");
                    if (Peek() == '\n' || Peek() == '\r')
                        newline = true;
                    Advance();
                }
                Advance();
                Advance();
            } else {
                break;
            }
        }
        return true;
    }

    void ReadIdentifier(Token &token)
    {
        token.kind = TokenKind::Identifier;
        const std::size_t start = m_pos;
        while (m_pos < m_src.size() && IsIdentifierPart(Peek()))
            Advance();
        token.text = std::string(m_src.substr(start, m_pos - start));
    }

    bool ReadNumber(Token &token)
    {
        token.kind = TokenKind::Number;
        const std::size_t start = m_pos;
        if (Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
            Advance();
            Advance();
            // A bare "0x" with no digits is rejected.
            if (HexValue(Peek()) < 0)
                return Fail(token.position, "malformed hexadecimal number");
            // Hex digits build up in a double, so long literals do not overflow an integer, though
            // values above 2^53 round.
            double value = 0;
            while (HexValue(Peek()) >= 0) {
                value = value * 16 + HexValue(Peek());
                Advance();
            }
            token.number = value;
        } else {
            // The decimal form is digits, an optional fraction and an optional exponent. For
            // example, "1.e5" passes: "1", then ".", no fraction digits, then "e5".
            while (IsDigit(Peek()))
                Advance();
            if (Peek() == '.') {
                Advance();
                while (IsDigit(Peek()))
                    Advance();
            }
            if (Peek() == 'e' || Peek() == 'E') {
                Advance();
                if (Peek() == '+' || Peek() == '-')
                    Advance();
                if (!IsDigit(Peek()))
                    return Fail(token.position, "malformed number: digits expected after the exponent");
                while (IsDigit(Peek()))
                    Advance();
            }
            const std::string_view text = m_src.substr(start, m_pos - start);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token.number);
            // A literal too large for a double, such as "1e400", becomes infinity instead of an
            // error.
            if (ec == std::errc::result_out_of_range)
                token.number = std::numeric_limits<double>::infinity();
            else if (ec != std::errc() || end != text.data() + text.size())
                return Fail(token.position, "malformed number");
        }
        // A number directly followed by an identifier character or a dot fails at that character,
        // for example "3in", "1.2.3" or "0x1g".
        if (IsIdentifierPart(Peek()) || Peek() == '.')
            return Fail(m_position, "malformed number: unexpected '" + std::string(1, static_cast<char>(Peek())) + "'");
        // The text keeps the spelling from the source, while number holds the value.
        token.text = std::string(m_src.substr(start, m_pos - start));
        return true;
    }

    bool ReadString(Token &token)
    {
        token.kind = TokenKind::String;
        const unsigned char quote = Peek();
        Advance();
        std::string value;
        while (true) {
            // A raw line break inside the quotes ends the string with an error, so strings cannot
            // span lines.
            if (m_pos >= m_src.size() || Peek() == '\n' || Peek() == '\r')
                return Fail(token.position, "unterminated string");
            const unsigned char c = Peek();
            if (c == quote) {
                Advance();
                break;
            }
            // A raw NUL byte is rejected, just like the escapes that would produce one.
            if (c == 0)
                return Fail(m_position, "a string cannot hold a NUL character");
            if (c != '\\') {
                // Other bytes are copied as they are, so UTF-8 in the source passes through
                // unchanged.
                value += static_cast<char>(c);
                Advance();
            } else if (!ReadEscape(token, value)) {
                return false;
            }
        }
        token.text = std::move(value);
        return true;
    }

    // One escape sequence of a string, from its backslash on.
    bool ReadEscape(const Token &token, std::string &value)
    {
        const SourcePosition escapeAt = m_position;
        Advance();
        if (m_pos >= m_src.size())
            return Fail(token.position, "unterminated string");
        const unsigned char e = Peek();
        switch (e) {
        case 'n':
            value += '\n';
            Advance();
            break;
        case 'r':
            value += '\r';
            Advance();
            break;
        case 't':
            value += '\t';
            Advance();
            break;
        case 'b':
            value += '\b';
            Advance();
            break;
        case 'f':
            value += '\f';
            Advance();
            break;
        case 'v':
            value += '\v';
            Advance();
            break;
        case 'x': return ReadByteEscape(escapeAt, value);
        case 'u': return ReadUnicodeEscape(escapeAt, value);
        // A backslash before a line break does not continue the string; it fails as unterminated.
        case '\n':
        case '\r': return Fail(token.position, "unterminated string");
        case 0: return Fail(escapeAt, "a string cannot hold a NUL character");
        // A lone "\0" would be NUL and fails. A "\0" followed by a digit falls through and gives
        // the character '0', so "\01" reads as "01".
        case '0':
            if (!IsDigit(Peek(1)))
                return Fail(escapeAt, "a string cannot hold a NUL character");
            [[fallthrough]];
        default:
            // Any other escaped character stands for itself (\' \" \\ and the rest).
            value += static_cast<char>(e);
            Advance();
            break;
        }
        return true;
    }

    // The hex digits of a \x or \u escape (its letter at the current position), read past.
    bool ReadHexDigits(SourcePosition escapeAt, int digits, std::uint32_t &code)
    {
        // The letter is kept only for the error message.
        const char letter = static_cast<char>(Peek());
        Advance();
        code = 0;
        for (int i = 0; i < digits; ++i) {
            const int digit = HexValue(Peek());
            if (digit < 0)
                return Fail(escapeAt, std::string("malformed \\") + letter + " escape");
            code = code * 16 + static_cast<std::uint32_t>(digit);
            Advance();
        }
        if (code == 0)
            return Fail(escapeAt, "a string cannot hold a NUL character");
        return true;
    }

    // \xHH: one byte, as SWF 5 strings are bytes.
    bool ReadByteEscape(SourcePosition escapeAt, std::string &value)
    {
        std::uint32_t code = 0;
        if (!ReadHexDigits(escapeAt, 2, code))
            return false;
        // The value is stored as a single byte and not encoded as UTF-8, so "\xE9" gives the one
        // byte 0xE9.
        value += static_cast<char>(code);
        return true;
    }

    // \uHHHH: a character in UTF-8. A high surrogate followed by a \u escape of a low surrogate is
    // one character above U+FFFF, the way scripts spell those; a lone surrogate has no UTF-8 form
    // and becomes U+FFFD.
    bool ReadUnicodeEscape(SourcePosition escapeAt, std::string &value)
    {
        std::uint32_t code = 0;
        if (!ReadHexDigits(escapeAt, 4, code))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF && Peek() == '\\' && Peek(1) == 'u') {
            const int low = PeekHex4(2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                // The six bytes are the backslash, the u and the four hex digits of the low
                // surrogate.
                for (int i = 0; i < 6; ++i)
                    Advance();
            }
        }
        nls::AppendUtf8(value, code);
        return true;
    }

    // The value of four hex digits `ahead` bytes on, or -1.
    int PeekHex4(std::size_t ahead) const
    {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = HexValue(Peek(ahead + i));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool ReadPunctuator(Token &token)
    {
        token.kind = TokenKind::Punctuator;
        const std::string_view rest = m_src.substr(m_pos);
        auto matches = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
        std::string_view found;
        for (auto p : kPunctuators) {
            if (matches(p)) {
                found = p;
                break;
            }
        }
        if (found.empty()) {
            const unsigned char c = Peek();
            // Printable ASCII is shown quoted and any other byte in two-digit hex, such as the
            // lead byte of a UTF-8 character outside a string.
            std::string shown = c >= 0x20 && c < 0x7F ? std::string("'") + static_cast<char>(c) + "'"
                                                      : "byte 0x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                                            "0123456789abcdef"[c & 15];
            return Fail(m_position, "unexpected character " + shown);
        }
        token.text = std::string(found);
        // One Advance per byte keeps the column right.
        for (std::size_t i = 0; i < found.size(); ++i)
            Advance();
        return true;
    }

    std::string_view m_src;
    std::vector<Token> &m_tokens;
    CompileError &m_error;
    std::size_t m_pos = 0;
    SourcePosition m_position;
};

} // namespace

bool Tokenize(std::string_view source, std::vector<Token> &tokens, CompileError &error)
{
    // The vector is cleared, so it holds only this source's tokens. On failure it keeps the tokens
    // read before the error.
    tokens.clear();
    return Lexer(source, tokens, error).Run();
}

std::string FormatCompileError(const CompileError &error)
{
    return "line " + std::to_string(error.position.line) + ", column " + std::to_string(error.position.column) + ": " +
           error.message;
}

} // namespace quillo::swfkit
