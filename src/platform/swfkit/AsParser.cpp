#include "platform/swfkit/AsParser.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace quillo::swfkit {

namespace {

// Words that cannot name a variable. Those the compiler has no code for give a clear message.
const std::set<std::string_view> kReserved = {"break",  "case",   "continue",   "default", "delete", "do",
                                              "else",   "false",  "for",        "function", "if",    "in",
                                              "instanceof", "new", "null",      "return",  "switch", "true",
                                              "typeof", "var",    "void",       "while",   "with",   "undefined"};
const std::set<std::string_view> kUnsupported = {"function", "return", "switch", "case", "default",
                                                 "delete",   "void",   "in",     "instanceof"};

std::string Describe(const Token &token)
{
    switch (token.kind) {
    case TokenKind::End: return "end of script";
    case TokenKind::Number: return "number " + token.text;
    case TokenKind::String: return "string '" + token.text + "'";
    case TokenKind::Identifier:
    case TokenKind::Punctuator: return "'" + token.text + "'";
    }
    return "?";
}

struct ParseFailure {};

// Nesting beyond this (brackets, blocks, operator chains) is refused rather than risking the
// stack of the parser, the code generator or the tree's destructors.
constexpr int kMaxDepth = 400;

class Parser {
public:
    Parser(const std::vector<Token> &tokens, CompileError &error) : tokens_(tokens), error_(error) {}

    std::optional<std::vector<StmtPtr>> program()
    {
        try {
            std::vector<StmtPtr> statements;
            while (current().kind != TokenKind::End)
                statements.push_back(statement());
            return statements;
        } catch (const ParseFailure &) {
            return std::nullopt;
        }
    }

private:
    // Counts one level of nesting for as long as it lives.
    class Nested {
    public:
        Nested(Parser &parser, const Token &at) : parser_(parser)
        {
            if (++parser_.depth_ > kMaxDepth)
                parser_.fail(at, "nesting too deep (more than " + std::to_string(kMaxDepth) + " levels)");
        }
        ~Nested() { --parser_.depth_; }
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Parser &parser_;
    };

    // The depth of the tree under `expr`, which chains of binary operators, members and calls grow
    // without recursion in the parser.
    void checkTreeDepth(Expr &expr, const Token &at)
    {
        int depth = 0;
        for (const Expr *child : {expr.object.get(), expr.index.get(), expr.left.get(), expr.otherwise.get()})
            if (child)
                depth = std::max(depth, child->depth);
        for (const auto &argument : expr.arguments)
            depth = std::max(depth, argument->depth);
        expr.depth = depth + 1;
        if (expr.depth > kMaxDepth)
            fail(at, "expression nested too deep (more than " + std::to_string(kMaxDepth) + " levels)");
    }

    const Token &current() const { return tokens_[pos_]; }
    const Token &peekToken(std::size_t ahead) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
    const Token &next()
    {
        const Token &token = tokens_[pos_];
        if (token.kind != TokenKind::End)
            ++pos_;
        return token;
    }
    bool accept(std::string_view punctuator)
    {
        if (!current().is(punctuator))
            return false;
        ++pos_;
        return true;
    }
    [[noreturn]] void fail(const Token &at, std::string message)
    {
        error_ = {at.position, std::move(message)};
        throw ParseFailure{};
    }
    void expect(std::string_view punctuator)
    {
        if (!accept(punctuator))
            fail(current(), "expected '" + std::string(punctuator) + "' but found " + Describe(current()));
    }
    // A statement ends with ';', or without one before '}', the end of the script or a line break.
    void endStatement()
    {
        if (accept(";"))
            return;
        if (current().is("}") || current().kind == TokenKind::End || current().newlineBefore)
            return;
        fail(current(), "expected ';' but found " + Describe(current()));
    }
    std::string identifierName(std::string_view what)
    {
        const Token &token = current();
        if (token.kind != TokenKind::Identifier || kReserved.contains(token.text))
            fail(token, "expected " + std::string(what) + " but found " + Describe(token));
        ++pos_;
        return token.text;
    }
    void rejectUnsupported(const Token &token)
    {
        if (token.kind == TokenKind::Identifier && kUnsupported.contains(token.text))
            fail(token, "'" + token.text + "' is not supported");
    }

    StmtPtr make(StmtKind kind, const Token &at)
    {
        auto stmt = std::make_unique<Stmt>();
        stmt->kind = kind;
        stmt->position = at.position;
        return stmt;
    }

    StmtPtr statement()
    {
        const Token &start = current();
        Nested nested(*this, start);
        rejectUnsupported(start);
        if (start.is("{"))
            return blockStatement(start);
        if (start.is(";")) {
            next();
            return make(StmtKind::Empty, start);
        }
        if (start.isWord("if"))
            return ifStatement(start);
        if (start.isWord("with"))
            return withStatement(start);
        if (start.isWord("while"))
            return whileStatement(start);
        if (start.isWord("do"))
            return doWhileStatement(start);
        if (start.isWord("for"))
            return forStatement(start);
        if (start.isWord("break") || start.isWord("continue"))
            return jumpStatement(start);
        if (start.isWord("var"))
            return varStatement(true);
        if (start.isWord("else"))
            fail(start, "'else' without 'if'");
        auto stmt = make(StmtKind::Expression, start);
        stmt->expression = expression();
        endStatement();
        return stmt;
    }

    StmtPtr blockStatement(const Token &start)
    {
        next();
        auto block = make(StmtKind::Block, start);
        while (!current().is("}")) {
            if (current().kind == TokenKind::End)
                fail(current(), "expected '}' but found end of script");
            block->body.push_back(statement());
        }
        next();
        return block;
    }

    StmtPtr ifStatement(const Token &start)
    {
        next();
        auto stmt = make(StmtKind::If, start);
        stmt->expression = parenthesised();
        stmt->then = statement();
        if (current().isWord("else")) {
            next();
            stmt->otherwise = statement();
        }
        return stmt;
    }

    StmtPtr withStatement(const Token &start)
    {
        next();
        auto stmt = make(StmtKind::With, start);
        stmt->expression = parenthesised();
        // A jump out of a with block would leave its scope behind, so break and continue only
        // reach loops inside the block.
        const int outerLoops = std::exchange(loopDepth_, 0);
        stmt->then = statement();
        loopDepth_ = outerLoops;
        return stmt;
    }

    StmtPtr whileStatement(const Token &start)
    {
        next();
        auto stmt = make(StmtKind::While, start);
        stmt->expression = parenthesised();
        stmt->then = loopBody(true);
        return stmt;
    }

    StmtPtr doWhileStatement(const Token &start)
    {
        next();
        auto stmt = make(StmtKind::DoWhile, start);
        stmt->then = loopBody(true);
        if (!current().isWord("while"))
            fail(current(), "expected 'while' but found " + Describe(current()));
        next();
        stmt->expression = parenthesised();
        endStatement();
        return stmt;
    }

    StmtPtr forStatement(const Token &start)
    {
        next();
        auto stmt = make(StmtKind::For, start);
        expect("(");
        if (current().isWord("var"))
            stmt->init = varStatement(false);
        else if (!current().is(";")) {
            auto init = make(StmtKind::Expression, current());
            init->expression = expression();
            stmt->init = std::move(init);
        }
        if (current().isWord("in"))
            fail(current(), "'for ... in' is not supported");
        expect(";");
        if (!current().is(";"))
            stmt->expression = expression();
        expect(";");
        if (!current().is(")"))
            stmt->update = expression();
        expect(")");
        stmt->then = loopBody(true);
        return stmt;
    }

    // break or continue
    StmtPtr jumpStatement(const Token &start)
    {
        next();
        if (loopDepth_ == 0)
            fail(start, "'" + start.text + "' outside a loop (or across a with block)");
        auto stmt = make(start.isWord("break") ? StmtKind::Break : StmtKind::Continue, start);
        endStatement();
        return stmt;
    }

    StmtPtr loopBody(bool isLoop)
    {
        if (isLoop)
            ++loopDepth_;
        auto body = statement();
        if (isLoop)
            --loopDepth_;
        return body;
    }

    StmtPtr varStatement(bool terminated)
    {
        auto stmt = make(StmtKind::Var, current());
        next(); // 'var'
        do {
            VarDeclaration declaration;
            declaration.name = identifierName("a variable name");
            if (accept("="))
                declaration.value = assignment();
            stmt->declarations.push_back(std::move(declaration));
        } while (accept(","));
        if (terminated)
            endStatement();
        return stmt;
    }

    ExprPtr parenthesised()
    {
        expect("(");
        auto expr = expression();
        expect(")");
        return expr;
    }

    ExprPtr makeExpr(ExprKind kind, const Token &at)
    {
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->position = at.position;
        return expr;
    }

    // The comma operator is not part of the subset: an expression is an assignment expression.
    ExprPtr expression() { return assignment(); }

    ExprPtr assignment()
    {
        Nested nested(*this, current());
        auto target = conditional();
        static const std::set<std::string_view> operators = {"=",  "+=", "-=", "*=", "/=",  "%=",
                                                             "&=", "|=", "^=", "<<=", ">>=", ">>>="};
        const Token &op = current();
        if (op.kind != TokenKind::Punctuator || !operators.contains(op.text))
            return target;
        if (target->kind != ExprKind::Identifier && target->kind != ExprKind::Member && target->kind != ExprKind::Index)
            fail(op, "cannot assign to this expression");
        next();
        auto expr = makeExpr(ExprKind::Assign, op);
        expr->text = op.text;
        expr->position = target->position;
        expr->object = std::move(target);
        expr->index = assignment();
        checkTreeDepth(*expr, op);
        return expr;
    }

    ExprPtr conditional()
    {
        auto condition = binary(0);
        if (!current().is("?"))
            return condition;
        const Token &question = next();
        auto expr = makeExpr(ExprKind::Conditional, question);
        expr->left = std::move(condition);
        expr->index = assignment();
        expect(":");
        expr->otherwise = assignment();
        checkTreeDepth(*expr, question);
        return expr;
    }

    // Binary operators by level, loosest first.
    static int Level(const Token &token)
    {
        if (token.kind != TokenKind::Punctuator)
            return -1;
        static const std::vector<std::set<std::string_view>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!=", "===", "!=="}, {"<", ">", "<=", ">="},
            {"<<", ">>", ">>>"}, {"+", "-"}, {"*", "/", "%"}};
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i].contains(token.text))
                return static_cast<int>(i);
        return -1;
    }
    static constexpr int kLevels = 10;

    ExprPtr binary(int level)
    {
        if (level == kLevels)
            return unary();
        auto left = binary(level + 1);
        while (Level(current()) == level) {
            const Token &op = next();
            if (op.text == "===" || op.text == "!==")
                fail(op, "'" + op.text + "' is not available in SWF 5");
            auto expr = makeExpr(op.text == "&&" || op.text == "||" ? ExprKind::Logical : ExprKind::Binary, op);
            expr->text = op.text;
            expr->left = std::move(left);
            expr->index = binary(level + 1);
            checkTreeDepth(*expr, op);
            left = std::move(expr);
        }
        return left;
    }

    ExprPtr unary()
    {
        const Token &token = current();
        if (token.is("!") || token.is("-") || token.is("+") || token.is("~") || token.isWord("typeof")) {
            next();
            Nested nested(*this, token);
            auto expr = makeExpr(ExprKind::Unary, token);
            expr->text = token.text;
            expr->object = unary();
            checkTreeDepth(*expr, token);
            return expr;
        }
        if (token.is("++") || token.is("--")) {
            next();
            Nested nested(*this, token);
            auto expr = makeExpr(ExprKind::Update, token);
            expr->text = token.text;
            expr->prefix = true;
            expr->object = unary();
            checkUpdateTarget(*expr->object, token);
            checkTreeDepth(*expr, token);
            return expr;
        }
        return postfix();
    }

    void checkUpdateTarget(const Expr &target, const Token &op)
    {
        if (target.kind != ExprKind::Identifier && target.kind != ExprKind::Member && target.kind != ExprKind::Index)
            fail(op, "'" + op.text + "' needs a variable or a member");
    }

    ExprPtr postfix()
    {
        auto expr = callOrMember(primary());
        const Token &token = current();
        if ((token.is("++") || token.is("--")) && !token.newlineBefore) {
            next();
            checkUpdateTarget(*expr, token);
            auto update = makeExpr(ExprKind::Update, token);
            update->text = token.text;
            update->position = expr->position;
            update->object = std::move(expr);
            checkTreeDepth(*update, token);
            return update;
        }
        return expr;
    }

    ExprPtr callOrMember(ExprPtr expr, bool allowCalls = true)
    {
        while (true) {
            const Token &token = current();
            if (token.is(".")) {
                next();
                const Token &name = current();
                if (name.kind != TokenKind::Identifier)
                    fail(name, "expected a member name but found " + Describe(name));
                next();
                auto member = makeExpr(ExprKind::Member, name);
                member->position = expr->position;
                member->text = name.text;
                member->object = std::move(expr);
                checkTreeDepth(*member, name);
                expr = std::move(member);
            } else if (token.is("[")) {
                next();
                auto index = makeExpr(ExprKind::Index, token);
                index->position = expr->position;
                index->object = std::move(expr);
                index->index = expression();
                expect("]");
                checkTreeDepth(*index, token);
                expr = std::move(index);
            } else if (token.is("(") && allowCalls) {
                auto call = makeExpr(ExprKind::Call, token);
                call->position = expr->position;
                call->object = std::move(expr);
                call->arguments = arguments();
                checkTreeDepth(*call, token);
                expr = std::move(call);
            } else {
                return expr;
            }
        }
    }

    std::vector<ExprPtr> arguments()
    {
        expect("(");
        std::vector<ExprPtr> list;
        if (accept(")"))
            return list;
        do
            list.push_back(assignment());
        while (accept(","));
        expect(")");
        return list;
    }

    ExprPtr primary()
    {
        const Token &token = current();
        rejectUnsupported(token);
        switch (token.kind) {
        case TokenKind::Number: {
            next();
            auto expr = makeExpr(ExprKind::Number, token);
            expr->number = token.number;
            return expr;
        }
        case TokenKind::String: {
            next();
            auto expr = makeExpr(ExprKind::String, token);
            expr->text = token.text;
            return expr;
        }
        case TokenKind::Identifier:
            return wordPrimary(token);
        case TokenKind::Punctuator:
            if (token.is("(")) {
                next();
                auto expr = expression();
                expect(")");
                return expr;
            }
            break;
        case TokenKind::End:
            break;
        }
        fail(token, "unexpected " + Describe(token));
    }

    // A literal word (true, false, null, undefined), a new expression or a name.
    ExprPtr wordPrimary(const Token &token)
    {
        if (token.text == "true" || token.text == "false") {
            next();
            auto expr = makeExpr(ExprKind::Boolean, token);
            expr->boolean = token.text == "true";
            return expr;
        }
        if (token.text == "null" || token.text == "undefined") {
            next();
            return makeExpr(token.text == "null" ? ExprKind::Null : ExprKind::Undefined, token);
        }
        if (token.text == "new")
            return newExpression(token);
        if (kReserved.contains(token.text))
            fail(token, "unexpected " + Describe(token));
        next();
        auto expr = makeExpr(ExprKind::Identifier, token);
        expr->text = token.text;
        return expr;
    }

    ExprPtr newExpression(const Token &token)
    {
        next();
        Nested nested(*this, token);
        auto expr = makeExpr(ExprKind::New, token);
        expr->object = callOrMember(primary(), false);
        if (current().is("("))
            expr->arguments = arguments();
        checkTreeDepth(*expr, token);
        return expr;
    }

    const std::vector<Token> &tokens_;
    CompileError &error_;
    std::size_t pos_ = 0;
    int loopDepth_ = 0;
    int depth_ = 0;
};

} // namespace

std::optional<std::vector<StmtPtr>> ParseProgram(const std::vector<Token> &tokens, CompileError &error)
{
    if (tokens.empty() || tokens.back().kind != TokenKind::End) {
        error = {{}, "internal: token list without end"};
        return std::nullopt;
    }
    return Parser(tokens, error).program();
}

} // namespace quillo::swfkit
