#pragma once
// Tokens of the ActionScript 1 subset that the compiler accepts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::swfkit {

struct SourcePosition {
    int line = 1;   // 1-based
    int column = 1; // 1-based, counted in characters (UTF-8 sequences count once)
};

enum class TokenKind {
    Identifier, // also keywords; the parser tells them apart
    Number,
    String,
    Punctuator, // operators and separators; `text` holds the spelling
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;    // identifier, punctuator, or the decoded string value
    double number = 0.0; // Number
    SourcePosition position;
    bool newlineBefore = false; // a line break separates it from the previous token

    bool Is(std::string_view punctuator) const { return kind == TokenKind::Punctuator && text == punctuator; }
    bool IsWord(std::string_view word) const { return kind == TokenKind::Identifier && text == word; }
};

struct CompileError {
    SourcePosition position;
    std::string message;
};

// Splits `source` into tokens ending with an End token. On a lexical error (an unknown character,
// an unterminated string or comment, a malformed number) fills `error` and returns false.
bool Tokenize(std::string_view source, std::vector<Token> &tokens, CompileError &error);

// Message text "line L, column C: message".
std::string FormatCompileError(const CompileError &error);

} // namespace quillo::swfkit
