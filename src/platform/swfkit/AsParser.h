#pragma once
// Syntax tree and parser for the ActionScript 1 subset that the compiler accepts: expression
// statements, assignments, var, if/else, while, do/while, for, break/continue, with, blocks;
// expressions with calls, member access, literals and the usual operators.

#include "platform/swfkit/AsLexer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo::swfkit {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
    Number,  // number
    String,  // text
    Boolean, // boolean
    Null,
    Undefined,
    Identifier,  // text: the name as written
    Member,      // object.text
    Index,       // object[index]
    Call,        // callee(arguments)
    New,         // new callee(arguments)
    Unary,       // op operand: ! - + ~ typeof
    Binary,      // left op right: arithmetic, comparison, bitwise
    Logical,     // left && right, left || right
    Conditional, // condition ? left : right
    Assign,      // target op value, op is "=" or a compound "+=" ...
    Update,      // ++target / target++ / --target / target--
};

struct Expr {
    ExprKind kind = ExprKind::Undefined;
    SourcePosition position;
    double number = 0.0;
    bool boolean = false;
    std::string text;    // name, string value or operator
    bool prefix = false; // Update
    ExprPtr object;      // Member, Index; Call/New callee; Unary operand; Assign/Update target
    ExprPtr index;       // Index; Binary/Logical right; Assign value; Conditional "then"
    ExprPtr left;        // Binary/Logical left; Conditional condition
    ExprPtr otherwise;   // Conditional "else"
    std::vector<ExprPtr> arguments;
    int depth = 1; // levels of the tree from here down
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

enum class StmtKind { Expression, Block, If, With, Var, While, DoWhile, For, Break, Continue, Empty };

struct VarDeclaration {
    std::string name;
    ExprPtr value; // may be null
};

struct Stmt {
    StmtKind kind = StmtKind::Empty;
    SourcePosition position;
    ExprPtr expression;                       // Expression; If/While/DoWhile/For condition; With object
    std::vector<StmtPtr> body;                // Block statements
    StmtPtr then;                             // If; With/While/DoWhile/For body
    StmtPtr otherwise;                        // If else
    StmtPtr init;                             // For (may be null)
    ExprPtr update;                           // For (may be null)
    std::vector<VarDeclaration> declarations; // Var
};

// Parses `tokens` (from Tokenize) into a list of statements. On a syntax error fills `error` with
// the position of the offending token and returns nothing.
std::optional<std::vector<StmtPtr>> ParseProgram(const std::vector<Token> &tokens, CompileError &error);

} // namespace quillo::swfkit
