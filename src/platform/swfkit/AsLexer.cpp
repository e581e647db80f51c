#include "platform/swfkit/AsLexer.h"

#include "platform/nls/Utf8.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace quillo::swfkit {

namespace {

bool IsIdentifierStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierPart(unsigned char c) { return IsIdentifierStart(c) || IsDigit(c); }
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
    "*=", "/=", "%=", "&=", "|=", "^=", "<<", ">>", "(", ")", "{", "}", "[", "]", ".", ",", ";", ":", "?",
    "=", "<", ">", "+", "-", "*", "/", "%", "!", "~", "&", "|", "^"};

class Lexer {
public:
    Lexer(std::string_view source, std::vector<Token> &tokens, CompileError &error)
        : src_(source), tokens_(tokens), error_(error)
    {
    }

    bool run()
    {
        bool newline = false;
        while (true) {
            if (!skipSpaceAndComments(newline))
                return false;
            Token token;
            token.position = position_;
            token.newlineBefore = newline;
            newline = false;
            if (pos_ >= src_.size()) {
                tokens_.push_back(std::move(token));
                return true;
            }
            const unsigned char c = static_cast<unsigned char>(src_[pos_]);
            bool ok = true;
            if (IsIdentifierStart(c))
                readIdentifier(token);
            else if (IsDigit(c) || (c == '.' && pos_ + 1 < src_.size() && IsDigit(static_cast<unsigned char>(src_[pos_ + 1]))))
                ok = readNumber(token);
            else if (c == '\'' || c == '"')
                ok = readString(token);
            else
                ok = readPunctuator(token);
            if (!ok)
                return false;
            tokens_.push_back(std::move(token));
        }
    }

private:
    unsigned char peek(std::size_t ahead = 0) const
    {
        return pos_ + ahead < src_.size() ? static_cast<unsigned char>(src_[pos_ + ahead]) : 0;
    }
    void advance()
    {
        const unsigned char c = peek();
        ++pos_;
        // Lines end with LF, CR LF or a lone CR.
        if (c == '\n' || (c == '\r' && peek() != '\n')) {
            ++position_.line;
            position_.column = 1;
        } else if ((c & 0xC0) != 0x80 && c != '\r') {
            // continuation bytes of UTF-8 sequences do not start a new column
            ++position_.column;
        }
    }
    bool fail(SourcePosition at, std::string message)
    {
        error_ = {at, std::move(message)};
        return false;
    }

    bool skipSpaceAndComments(bool &newline)
    {
        while (pos_ < src_.size()) {
            const unsigned char c = peek();
            if (c == '\n' || c == '\r') {
                newline = true;
                advance();
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                advance();
            } else if (c == 0xEF && peek(1) == 0xBB && peek(2) == 0xBF) { // byte order mark
                pos_ += 3;
            } else if (c == '/' && peek(1) == '/') {
                while (pos_ < src_.size() && peek() != '\n' && peek() != '\r')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                const SourcePosition start = position_;
                advance();
                advance();
                while (!(peek() == '*' && peek(1) == '/')) {
                    if (pos_ >= src_.size())
                        return fail(start, "unterminated comment");
                    if (peek() == '\n' || peek() == '\r')
                        newline = true;
                    advance();
                }
                advance();
                advance();
            } else {
                break;
            }
        }
        return true;
    }

    void readIdentifier(Token &token)
    {
        token.kind = TokenKind::Identifier;
        const std::size_t start = pos_;
        while (pos_ < src_.size() && IsIdentifierPart(peek()))
            advance();
        token.text = std::string(src_.substr(start, pos_ - start));
    }

    bool readNumber(Token &token)
    {
        token.kind = TokenKind::Number;
        const std::size_t start = pos_;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            advance();
            advance();
            if (HexValue(peek()) < 0)
                return fail(token.position, "malformed hexadecimal number");
            double value = 0;
            while (HexValue(peek()) >= 0) {
                value = value * 16 + HexValue(peek());
                advance();
            }
            token.number = value;
        } else {
            while (IsDigit(peek()))
                advance();
            if (peek() == '.') {
                advance();
                while (IsDigit(peek()))
                    advance();
            }
            if (peek() == 'e' || peek() == 'E') {
                advance();
                if (peek() == '+' || peek() == '-')
                    advance();
                if (!IsDigit(peek()))
                    return fail(token.position, "malformed number: digits expected after the exponent");
                while (IsDigit(peek()))
                    advance();
            }
            const std::string_view text = src_.substr(start, pos_ - start);
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), token.number);
            if (ec == std::errc::result_out_of_range)
                token.number = std::numeric_limits<double>::infinity();
            else if (ec != std::errc() || end != text.data() + text.size())
                return fail(token.position, "malformed number");
        }
        if (IsIdentifierPart(peek()) || peek() == '.')
            return fail(position_, "malformed number: unexpected '" + std::string(1, static_cast<char>(peek())) + "'");
        token.text = std::string(src_.substr(start, pos_ - start));
        return true;
    }

    bool readString(Token &token)
    {
        token.kind = TokenKind::String;
        const unsigned char quote = peek();
        advance();
        std::string value;
        while (true) {
            if (pos_ >= src_.size() || peek() == '\n' || peek() == '\r')
                return fail(token.position, "unterminated string");
            const unsigned char c = peek();
            if (c == quote) {
                advance();
                break;
            }
            if (c == 0)
                return fail(position_, "a string cannot hold a NUL character");
            if (c != '\\') {
                value += static_cast<char>(c);
                advance();
            } else if (!readEscape(token, value)) {
                return false;
            }
        }
        token.text = std::move(value);
        return true;
    }

    // One escape sequence of a string, from its backslash on.
    bool readEscape(const Token &token, std::string &value)
    {
        const SourcePosition escapeAt = position_;
        advance();
        if (pos_ >= src_.size())
            return fail(token.position, "unterminated string");
        const unsigned char e = peek();
        switch (e) {
        case 'n': value += '\n'; advance(); break;
        case 'r': value += '\r'; advance(); break;
        case 't': value += '\t'; advance(); break;
        case 'b': value += '\b'; advance(); break;
        case 'f': value += '\f'; advance(); break;
        case 'v': value += '\v'; advance(); break;
        case 'x': return readByteEscape(escapeAt, value);
        case 'u': return readUnicodeEscape(escapeAt, value);
        case '\n':
        case '\r':
            return fail(token.position, "unterminated string");
        case 0: return fail(escapeAt, "a string cannot hold a NUL character");
        case '0':
            if (!IsDigit(peek(1)))
                return fail(escapeAt, "a string cannot hold a NUL character");
            [[fallthrough]];
        default:
            // Any other escaped character stands for itself (\' \" \\ and the rest).
            value += static_cast<char>(e);
            advance();
            break;
        }
        return true;
    }

    // The hex digits of a \x or \u escape (its letter at the current position), read past.
    bool readHexDigits(SourcePosition escapeAt, int digits, std::uint32_t &code)
    {
        const char letter = static_cast<char>(peek());
        advance();
        code = 0;
        for (int i = 0; i < digits; ++i) {
            const int digit = HexValue(peek());
            if (digit < 0)
                return fail(escapeAt, std::string("malformed \\") + letter + " escape");
            code = code * 16 + static_cast<std::uint32_t>(digit);
            advance();
        }
        if (code == 0)
            return fail(escapeAt, "a string cannot hold a NUL character");
        return true;
    }

    // \xHH: one byte, as SWF 5 strings are bytes.
    bool readByteEscape(SourcePosition escapeAt, std::string &value)
    {
        std::uint32_t code = 0;
        if (!readHexDigits(escapeAt, 2, code))
            return false;
        value += static_cast<char>(code);
        return true;
    }

    // \uHHHH: a character in UTF-8. A high surrogate followed by a \u escape of a low surrogate is
    // one character above U+FFFF, the way scripts spell those; a lone surrogate has no UTF-8 form
    // and becomes U+FFFD.
    bool readUnicodeEscape(SourcePosition escapeAt, std::string &value)
    {
        std::uint32_t code = 0;
        if (!readHexDigits(escapeAt, 4, code))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            const int low = peekHex4(2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
                for (int i = 0; i < 6; ++i)
                    advance();
            }
        }
        nls::AppendUtf8(value, code);
        return true;
    }

    // The value of four hex digits `ahead` bytes on, or -1.
    int peekHex4(std::size_t ahead) const
    {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = HexValue(peek(ahead + i));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    bool readPunctuator(Token &token)
    {
        token.kind = TokenKind::Punctuator;
        const std::string_view rest = src_.substr(pos_);
        auto matches = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
        std::string_view found;
        for (auto p : kPunctuators) {
            if (matches(p)) {
                found = p;
                break;
            }
        }
        if (found.empty()) {
            const unsigned char c = peek();
            std::string shown = c >= 0x20 && c < 0x7F ? std::string("'") + static_cast<char>(c) + "'"
                                                       : "byte 0x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                                             "0123456789abcdef"[c & 15];
            return fail(position_, "unexpected character " + shown);
        }
        token.text = std::string(found);
        for (std::size_t i = 0; i < found.size(); ++i)
            advance();
        return true;
    }

    std::string_view src_;
    std::vector<Token> &tokens_;
    CompileError &error_;
    std::size_t pos_ = 0;
    SourcePosition position_;
};

} // namespace

bool Tokenize(std::string_view source, std::vector<Token> &tokens, CompileError &error)
{
    tokens.clear();
    return Lexer(source, tokens, error).run();
}

std::string FormatCompileError(const CompileError &error)
{
    return "line " + std::to_string(error.position.line) + ", column " + std::to_string(error.position.column) +
           ": " + error.message;
}

} // namespace quillo::swfkit
