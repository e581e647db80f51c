/*
 * Turns the token list from Tokenize into a vector of statement trees for the ActionScript 1
 * subset, using recursive descent. ParseProgram checks that the list ends with End, and Program
 * then reads statements until End. Statement picks a statement method by its leading token, and
 * expressions descend Assignment, Conditional, the Binary levels, Unary, Postfix, CallOrMember and
 * finally Primary. Any error goes through Fail, which writes into the caller's CompileError and
 * throws ParseFailure; only Program catches it, and it returns nullopt. Two depth guards share
 * parser state: m_depth, counted by live Nested objects, and each node's depth, computed by
 * CheckTreeDepth. Both are capped at kMaxDepth.
 */
#include "platform/swfkit/AsParser.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace quillo::swfkit {

namespace {

// Words that cannot name a variable. Those the compiler has no code for give a clear message.
const std::set<std::string_view> kReserved = {"break",      "case",  "continue", "default",  "delete", "do",
                                              "else",       "false", "for",      "function", "if",     "in",
                                              "instanceof", "new",   "null",     "return",   "switch", "true",
                                              "typeof",     "var",   "void",     "while",    "with",   "undefined"};
// Every word here is also in kReserved. Statement and Primary call RejectUnsupported first, so
// `return x` fails with "'return' is not supported" rather than a generic unexpected-token
// message.
const std::set<std::string_view> kUnsupported = {"function", "return", "switch", "case",      "default",
                                                 "delete",   "void",   "in",     "instanceof"};

// Wording of a token inside error messages: a String token with text abc reads "string 'abc'", and
// End reads "end of script".
std::string Describe(const Token &token)
{
    switch (token.kind) {
    case TokenKind::End: return "end of script";
    case TokenKind::Number: return "number " + token.text;
    case TokenKind::String: return "string '" + token.text + "'";
    case TokenKind::Identifier:
    case TokenKind::Punctuator: return "'" + token.text + "'";
    }
    // Reached only for a kind value outside the enumerators, since every listed case returns.
    return "?";
}

// Carries nothing, because Fail has already stored the position and message in m_error before
// throwing.
struct ParseFailure {};

// Nesting beyond this (brackets, blocks, operator chains) is refused rather than risking the
// stack of the parser, the code generator or the tree's destructors.
constexpr int kMaxDepth = 400;

// Holds references to the token list and the error record, so it must not outlive them;
// ParseProgram uses it as a temporary.
class Parser {
public:
    Parser(const std::vector<Token> &tokens, CompileError &error) : m_tokens(tokens), m_error(error) {}

    std::optional<std::vector<StmtPtr>> Program()
    {
        try {
            std::vector<StmtPtr> statements;
            while (Current().kind != TokenKind::End)
                statements.push_back(Statement());
            return statements;
        } catch (const ParseFailure &) {
            return std::nullopt;
        }
    }

private:
    // Counts one level of nesting for as long as it lives.
    class Nested {
    public:
        // When Fail throws from here, this object's destructor never runs and m_depth stays
        // raised; that does no harm because the whole parse is abandoned.
        Nested(Parser &parser, const Token &at) : m_parser(parser)
        {
            if (++m_parser.m_depth > kMaxDepth)
                m_parser.Fail(at, "nesting too deep (more than " + std::to_string(kMaxDepth) + " levels)");
        }
        ~Nested() { --m_parser.m_depth; }
        // Copying is deleted so that no copy can decrement m_depth a second time.
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Parser &m_parser;
    };

    // The depth of the tree under `expr`, which chains of binary operators, members and calls grow
    // without recursion in the parser.
    void CheckTreeDepth(Expr &expr, const Token &at)
    {
        // Each child already had its depth set when it was built, so one level above the deepest
        // child is enough. Right operands are stored in `index`, which is why index, left and
        // otherwise are all checked. For a.b.c, the outer member is one deeper than a.b, even
        // though CallOrMember built both in a loop without recursing.
        int depth = 0;
        for (const Expr *child : {expr.object.get(), expr.index.get(), expr.left.get(), expr.otherwise.get()})
            if (child)
                depth = std::max(depth, child->depth);
        for (const auto &argument : expr.arguments)
            depth = std::max(depth, argument->depth);
        expr.depth = depth + 1;
        if (expr.depth > kMaxDepth)
            Fail(at, "expression nested too deep (more than " + std::to_string(kMaxDepth) + " levels)");
    }

    // m_pos never moves past the End token: Next stops there, and Accept advances only on a
    // matching punctuator. ParseProgram guarantees that End is last, so this index stays in range.
    const Token &Current() const { return m_tokens[m_pos]; }
    // Clamped to the last token, so looking past the end yields End.
    const Token &PeekToken(std::size_t ahead) const { return m_tokens[std::min(m_pos + ahead, m_tokens.size() - 1)]; }
    const Token &Next()
    {
        const Token &token = m_tokens[m_pos];
        if (token.kind != TokenKind::End)
            ++m_pos;
        return token;
    }
    bool Accept(std::string_view punctuator)
    {
        if (!Current().Is(punctuator))
            return false;
        ++m_pos;
        return true;
    }
    // The throw stops parsing at once, so the first error recorded is the one the caller sees.
    [[noreturn]] void Fail(const Token &at, std::string message)
    {
        m_error = {at.position, std::move(message)};
        throw ParseFailure{};
    }
    void Expect(std::string_view punctuator)
    {
        if (!Accept(punctuator))
            Fail(Current(), "expected '" + std::string(punctuator) + "' but found " + Describe(Current()));
    }
    // A statement ends with ';', or without one before '}', the end of the script or a line break.
    void EndStatement()
    {
        if (Accept(";"))
            return;
        if (Current().Is("}") || Current().kind == TokenKind::End || Current().newlineBefore)
            return;
        Fail(Current(), "expected ';' but found " + Describe(Current()));
    }
    // Reserved words such as true or null are refused here, so `var null` reports "expected a
    // variable name".
    std::string IdentifierName(std::string_view what)
    {
        const Token &token = Current();
        if (token.kind != TokenKind::Identifier || kReserved.contains(token.text))
            Fail(token, "expected " + std::string(what) + " but found " + Describe(token));
        ++m_pos;
        return token.text;
    }
    void RejectUnsupported(const Token &token)
    {
        if (token.kind == TokenKind::Identifier && kUnsupported.contains(token.text))
            Fail(token, "'" + token.text + "' is not supported");
    }

    StmtPtr Make(StmtKind kind, const Token &at)
    {
        auto stmt = std::make_unique<Stmt>();
        stmt->kind = kind;
        stmt->position = at.position;
        return stmt;
    }

    // Every statement counts one nesting level, which bounds deeply nested blocks, if chains and
    // loops.
    StmtPtr Statement()
    {
        const Token &start = Current();
        Nested nested(*this, start);
        RejectUnsupported(start);
        if (start.Is("{"))
            return BlockStatement(start);
        if (start.Is(";")) {
            Next();
            return Make(StmtKind::Empty, start);
        }
        if (start.IsWord("if"))
            return IfStatement(start);
        if (start.IsWord("with"))
            return WithStatement(start);
        if (start.IsWord("while"))
            return WhileStatement(start);
        if (start.IsWord("do"))
            return DoWhileStatement(start);
        if (start.IsWord("for"))
            return ForStatement(start);
        if (start.IsWord("break") || start.IsWord("continue"))
            return JumpStatement(start);
        if (start.IsWord("var"))
            return VarStatement(true);
        // A correctly paired else is consumed by IfStatement, so an else that reaches here has no
        // if.
        if (start.IsWord("else"))
            Fail(start, "'else' without 'if'");
        auto stmt = Make(StmtKind::Expression, start);
        stmt->expression = Expression();
        EndStatement();
        return stmt;
    }

    // Consumes the '{'.
    StmtPtr BlockStatement(const Token &start)
    {
        Next();
        auto block = Make(StmtKind::Block, start);
        while (!Current().Is("}")) {
            // Without this check, Statement would still fail at End, but only with "unexpected end
            // of script".
            if (Current().kind == TokenKind::End)
                Fail(Current(), "expected '}' but found end of script");
            block->body.push_back(Statement());
        }
        // Consumes the closing '}'.
        Next();
        return block;
    }

    StmtPtr IfStatement(const Token &start)
    {
        Next();
        auto stmt = Make(StmtKind::If, start);
        stmt->expression = Parenthesised();
        stmt->then = Statement();
        // A nested if takes the else first, so an else binds to the nearest if.
        if (Current().IsWord("else")) {
            Next();
            stmt->otherwise = Statement();
        }
        return stmt;
    }

    StmtPtr WithStatement(const Token &start)
    {
        Next();
        auto stmt = Make(StmtKind::With, start);
        stmt->expression = Parenthesised();
        // A jump out of a with block would leave its scope behind, so break and continue only
        // reach loops inside the block.
        const int outerLoops = std::exchange(m_loopDepth, 0);
        stmt->then = Statement();
        // Restored only on success; after a failure the parser is abandoned anyway.
        m_loopDepth = outerLoops;
        return stmt;
    }

    StmtPtr WhileStatement(const Token &start)
    {
        Next();
        auto stmt = Make(StmtKind::While, start);
        stmt->expression = Parenthesised();
        stmt->then = LoopBody(true);
        return stmt;
    }

    StmtPtr DoWhileStatement(const Token &start)
    {
        Next();
        auto stmt = Make(StmtKind::DoWhile, start);
        // The body is parsed as a loop, so break and continue are allowed inside it before the
        // trailing while.
        stmt->then = LoopBody(true);
        if (!Current().IsWord("while"))
            Fail(Current(), "expected 'while' but found " + Describe(Current()));
        Next();
        stmt->expression = Parenthesised();
        EndStatement();
        return stmt;
    }

    StmtPtr ForStatement(const Token &start)
    {
        Next();
        auto stmt = Make(StmtKind::For, start);
        Expect("(");
        // Passing false means no EndStatement check, so the ';' must be present and is then
        // required by Expect, not by the line-break rule.
        if (Current().IsWord("var"))
            stmt->init = VarStatement(false);
        else if (!Current().Is(";")) {
            auto init = Make(StmtKind::Expression, Current());
            init->expression = Expression();
            stmt->init = std::move(init);
        }
        // Level ignores Identifier tokens, so the init expression stops in front of 'in' and the
        // error lands there.
        if (Current().IsWord("in"))
            Fail(Current(), "'for ... in' is not supported");
        // Each clause is optional. A missing condition or update leaves that pointer null, so `for
        // (;;)` has neither.
        Expect(";");
        if (!Current().Is(";"))
            stmt->expression = Expression();
        Expect(";");
        if (!Current().Is(")"))
            stmt->update = Expression();
        Expect(")");
        stmt->then = LoopBody(true);
        return stmt;
    }

    // break or continue
    StmtPtr JumpStatement(const Token &start)
    {
        Next();
        // The count is zero at the top level, and inside a with body until a loop opens there.
        if (m_loopDepth == 0)
            Fail(start, "'" + start.text + "' outside a loop (or across a with block)");
        auto stmt = Make(start.IsWord("break") ? StmtKind::Break : StmtKind::Continue, start);
        EndStatement();
        return stmt;
    }

    // The counter is not lowered if Statement throws; parsing is over at that point.
    StmtPtr LoopBody(bool isLoop)
    {
        if (isLoop)
            ++m_loopDepth;
        auto body = Statement();
        if (isLoop)
            --m_loopDepth;
        return body;
    }

    // The statement takes the 'var' token's position. `var a = 1, b` gives two declarations, and b
    // has no value.
    StmtPtr VarStatement(bool terminated)
    {
        auto stmt = Make(StmtKind::Var, Current());
        Next(); // 'var'
        do {
            VarDeclaration declaration;
            declaration.name = IdentifierName("a variable name");
            if (Accept("="))
                declaration.value = Assignment();
            stmt->declarations.push_back(std::move(declaration));
        } while (Accept(","));
        if (terminated)
            EndStatement();
        return stmt;
    }

    ExprPtr Parenthesised()
    {
        Expect("(");
        auto expr = Expression();
        Expect(")");
        return expr;
    }

    ExprPtr MakeExpr(ExprKind kind, const Token &at)
    {
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->position = at.position;
        return expr;
    }

    // The comma operator is not part of the subset: an expression is an assignment expression.
    ExprPtr Expression() { return Assignment(); }

    // Right-associative through the recursive call, so a = b = c becomes Assign(a, Assign(b, c)).
    // The operator spelling goes in text and the value in index. Because Primary returns a
    // parenthesised expression unwrapped, (a) = 1 is accepted, while 1 = 2 fails at '='.
    ExprPtr Assignment()
    {
        Nested nested(*this, Current());
        auto target = Conditional();
        static const std::set<std::string_view> operators = {
            "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>="};
        const Token &op = Current();
        if (op.kind != TokenKind::Punctuator || !operators.contains(op.text))
            return target;
        if (target->kind != ExprKind::Identifier && target->kind != ExprKind::Member && target->kind != ExprKind::Index)
            Fail(op, "cannot assign to this expression");
        Next();
        auto expr = MakeExpr(ExprKind::Assign, op);
        expr->text = op.text;
        expr->position = target->position;
        expr->object = std::move(target);
        expr->index = Assignment();
        CheckTreeDepth(*expr, op);
        return expr;
    }

    // The condition goes in left, the then-branch in index and the else-branch in otherwise. Both
    // branches are parsed as Assignment, so a ? b = 1 : c = 2 is accepted.
    ExprPtr Conditional()
    {
        auto condition = Binary(0);
        if (!Current().Is("?"))
            return condition;
        const Token &question = Next();
        auto expr = MakeExpr(ExprKind::Conditional, question);
        expr->left = std::move(condition);
        expr->index = Assignment();
        Expect(":");
        expr->otherwise = Assignment();
        CheckTreeDepth(*expr, question);
        return expr;
    }

    // Binary operators by level, loosest first.
    static int Level(const Token &token)
    {
        if (token.kind != TokenKind::Punctuator)
            return -1;
        static const std::vector<std::set<std::string_view>> levels = {{"||"},
                                                                       {"&&"},
                                                                       {"|"},
                                                                       {"^"},
                                                                       {"&"},
                                                                       {"==", "!=", "===", "!=="},
                                                                       {"<", ">", "<=", ">="},
                                                                       {"<<", ">>", ">>>"},
                                                                       {"+", "-"},
                                                                       {"*", "/", "%"}};
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (levels[i].contains(token.text))
                return static_cast<int>(i);
        return -1;
    }
    // Must equal levels.size(); Binary hands off to Unary once level reaches this value.
    static constexpr int kLevels = 10;

    // Each level parses its operands one level tighter, and the loop makes chains
    // left-associative. For 1 - 2 - 3, level 8 reads 1, then Binary(9) gives 2, forming (1-2), and
    // the next pass forms ((1-2)-3). For 1 + 2 * 3, the right operand Binary(9) takes all of 2 *
    // 3. The recursion here is bounded by kLevels; long chains only deepen the tree, and
    // CheckTreeDepth catches that.
    ExprPtr Binary(int level)
    {
        if (level == kLevels)
            return Unary();
        auto left = Binary(level + 1);
        while (Level(Current()) == level) {
            const Token &op = Next();
            if (op.text == "===" || op.text == "!==")
                Fail(op, "'" + op.text + "' is not available in SWF 5");
            auto expr = MakeExpr(op.text == "&&" || op.text == "||" ? ExprKind::Logical : ExprKind::Binary, op);
            expr->text = op.text;
            expr->left = std::move(left);
            expr->index = Binary(level + 1);
            CheckTreeDepth(*expr, op);
            left = std::move(expr);
        }
        return left;
    }

    // Prefix operators recurse through Unary, so a chain like !!!!x counts one Nested level per
    // operator.
    ExprPtr Unary()
    {
        const Token &token = Current();
        if (token.Is("!") || token.Is("-") || token.Is("+") || token.Is("~") || token.IsWord("typeof")) {
            Next();
            Nested nested(*this, token);
            auto expr = MakeExpr(ExprKind::Unary, token);
            expr->text = token.text;
            expr->object = Unary();
            CheckTreeDepth(*expr, token);
            return expr;
        }
        // The operand is parsed before its kind is checked, so ++1 fails. So does ++x++, because
        // the operand is then an Update node.
        if (token.Is("++") || token.Is("--")) {
            Next();
            Nested nested(*this, token);
            auto expr = MakeExpr(ExprKind::Update, token);
            expr->text = token.text;
            expr->prefix = true;
            expr->object = Unary();
            CheckUpdateTarget(*expr->object, token);
            CheckTreeDepth(*expr, token);
            return expr;
        }
        return Postfix();
    }

    void CheckUpdateTarget(const Expr &target, const Token &op)
    {
        if (target.kind != ExprKind::Identifier && target.kind != ExprKind::Member && target.kind != ExprKind::Index)
            Fail(op, "'" + op.text + "' needs a variable or a member");
    }

    // The line-break test makes a newline followed by ++b a new statement: a stands alone, and b
    // is incremented.
    ExprPtr Postfix()
    {
        auto expr = CallOrMember(Primary());
        const Token &token = Current();
        if ((token.Is("++") || token.Is("--")) && !token.newlineBefore) {
            Next();
            CheckUpdateTarget(*expr, token);
            auto update = MakeExpr(ExprKind::Update, token);
            update->text = token.text;
            update->position = expr->position;
            update->object = std::move(expr);
            CheckTreeDepth(*update, token);
            return update;
        }
        return expr;
    }

    // Builds member, index and call chains left to right in a loop. Member names are not checked
    // against kReserved, so a.delete is accepted. With allowCalls false, as used for new, the loop
    // stops before '(' so that NewExpression takes the arguments.
    ExprPtr CallOrMember(ExprPtr expr, bool allowCalls = true)
    {
        while (true) {
            const Token &token = Current();
            if (token.Is(".")) {
                Next();
                const Token &name = Current();
                if (name.kind != TokenKind::Identifier)
                    Fail(name, "expected a member name but found " + Describe(name));
                Next();
                auto member = MakeExpr(ExprKind::Member, name);
                member->position = expr->position;
                member->text = name.text;
                member->object = std::move(expr);
                CheckTreeDepth(*member, name);
                expr = std::move(member);
            } else if (token.Is("[")) {
                Next();
                auto index = MakeExpr(ExprKind::Index, token);
                index->position = expr->position;
                index->object = std::move(expr);
                index->index = Expression();
                Expect("]");
                CheckTreeDepth(*index, token);
                expr = std::move(index);
            } else if (token.Is("(") && allowCalls) {
                // The node keeps the callee's starting position, not the position of '('.
                auto call = MakeExpr(ExprKind::Call, token);
                call->position = expr->position;
                call->object = std::move(expr);
                call->arguments = Arguments();
                CheckTreeDepth(*call, token);
                expr = std::move(call);
            } else {
                return expr;
            }
        }
    }

    // An empty list is read through Accept. A trailing comma, as in f(a,), fails in Primary on the
    // ')'.
    std::vector<ExprPtr> Arguments()
    {
        Expect("(");
        std::vector<ExprPtr> list;
        if (Accept(")"))
            return list;
        do
            list.push_back(Assignment());
        while (Accept(","));
        Expect(")");
        return list;
    }

    // Parentheses produce no node of their own; depth inside them is still bounded because
    // Expression goes through Assignment's Nested.
    ExprPtr Primary()
    {
        const Token &token = Current();
        RejectUnsupported(token);
        switch (token.kind) {
        case TokenKind::Number: {
            Next();
            auto expr = MakeExpr(ExprKind::Number, token);
            expr->number = token.number;
            return expr;
        }
        case TokenKind::String: {
            Next();
            auto expr = MakeExpr(ExprKind::String, token);
            expr->text = token.text;
            return expr;
        }
        case TokenKind::Identifier: return WordPrimary(token);
        case TokenKind::Punctuator:
            if (token.Is("(")) {
                Next();
                auto expr = Expression();
                Expect(")");
                return expr;
            }
            break;
        case TokenKind::End: break;
        }
        // Fail never returns, so the function needs no return after it.
        Fail(token, "unexpected " + Describe(token));
    }

    // A literal word (true, false, null, undefined), a new expression or a name.
    ExprPtr WordPrimary(const Token &token)
    {
        if (token.text == "true" || token.text == "false") {
            Next();
            auto expr = MakeExpr(ExprKind::Boolean, token);
            expr->boolean = token.text == "true";
            return expr;
        }
        if (token.text == "null" || token.text == "undefined") {
            Next();
            return MakeExpr(token.text == "null" ? ExprKind::Null : ExprKind::Undefined, token);
        }
        if (token.text == "new")
            return NewExpression(token);
        if (kReserved.contains(token.text))
            Fail(token, "unexpected " + Describe(token));
        Next();
        auto expr = MakeExpr(ExprKind::Identifier, token);
        expr->text = token.text;
        return expr;
    }

    // The argument list is optional, so new Foo has none. Members after the arguments, as in new
    // A(1).b, are added by the CallOrMember in Postfix that wraps this node.
    ExprPtr NewExpression(const Token &token)
    {
        Next();
        Nested nested(*this, token);
        auto expr = MakeExpr(ExprKind::New, token);
        expr->object = CallOrMember(Primary(), false);
        if (Current().Is("("))
            expr->arguments = Arguments();
        CheckTreeDepth(*expr, token);
        return expr;
    }

    const std::vector<Token> &m_tokens;
    CompileError &m_error;
    std::size_t m_pos = 0;
    // Number of loops enclosing the current statement, reset to zero across a with body.
    int m_loopDepth = 0;
    // Number of Nested objects currently alive.
    int m_depth = 0;
};

} // namespace

std::optional<std::vector<StmtPtr>> ParseProgram(const std::vector<Token> &tokens, CompileError &error)
{
    if (tokens.empty() || tokens.back().kind != TokenKind::End) {
        error = {{}, "internal: token list without end"};
        return std::nullopt;
    }
    return Parser(tokens, error).Program();
}

} // namespace quillo::swfkit
