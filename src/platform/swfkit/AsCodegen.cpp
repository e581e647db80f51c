/*
 * Compiles the parsed statement tree into SWF 5 action bytes. Codegen walks statements through
 * Statement and expressions through Value, which leaves one result on the action stack, or Effect,
 * which leaves none; code goes out through the Emitter, with jumps aimed at labels from NewLabel
 * and placed by Bind. m_loops holds the labels of enclosing loops, m_withObjects the register kept
 * for each enclosing with object, and m_registers hands out temporaries that are given back when
 * done. GenerateActions turns a thrown CodegenFailure into a returned error.
 */
#include "platform/swfkit/AsCodegen.h"

#include "platform/swfformat/ActionCodes.h"
#include "platform/swfkit/AsCodegenEmitter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>

namespace quillo::swfkit {

namespace {

using swfformat::ActionCode;

// ASCII lower case only: bytes outside A to Z, including UTF-8 bytes, stay as they are; the lambda
// takes unsigned char so bytes above 127 are not negative.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

// Movie clip methods under their documented spelling, so that code written with another case
// ("gotoAndstop", "getUrl") also runs in players that compare names case-sensitively.
const std::map<std::string, std::string, std::less<>> &MovieClipMethods()
{
    // Built once on first call; keys are the lower-cased names, values the documented spelling, so
    // "gotoandstop" maps to "gotoAndStop".
    static const std::map<std::string, std::string, std::less<>> methods = [] {
        std::map<std::string, std::string, std::less<>> m;
        for (std::string_view name : {"gotoAndPlay",  "gotoAndStop",        "play",
                                      "stop",         "nextFrame",          "prevFrame",
                                      "getURL",       "getBytesLoaded",     "getBytesTotal",
                                      "loadMovie",    "loadVariables",      "unloadMovie",
                                      "attachMovie",  "duplicateMovieClip", "removeMovieClip",
                                      "swapDepths",   "startDrag",          "stopDrag",
                                      "hitTest",      "getBounds",          "localToGlobal",
                                      "globalToLocal"})
            m.emplace(Lower(name), std::string(name));
        return m;
    }();
    return methods;
}

// Display properties of movie clips are spelled in lower case.
std::optional<std::string> CanonicalProperty(std::string_view name)
{
    static const std::set<std::string, std::less<>> properties = {
        "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
        "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
        "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "_quality",      "_xmouse",
        "_ymouse"};
    // Looked up lower-cased, and the lower-cased form is returned: "_X" gives "_x"; names not in
    // the set give nothing.
    std::string lower = Lower(name);
    if (!properties.contains(lower))
        return std::nullopt;
    return lower;
}

std::string CanonicalMethod(const std::string &name)
{
    // Both calls return the same static map, so comparing with its end is valid; a name not in the
    // table comes back with its case unchanged.
    auto it = MovieClipMethods().find(Lower(name));
    return it == MovieClipMethods().end() ? name : it->second;
}

// Global functions that act on the timeline the script runs in. Inside a with block they act on
// the with object instead, which is what such a block is written for.
bool IsTimelineFunction(const std::string &lowerName)
{
    return lowerName == "stop" || lowerName == "play" || lowerName == "nextframe" || lowerName == "prevframe" ||
           lowerName == "gotoandplay" || lowerName == "gotoandstop";
}

// One instance compiles one program: GenerateActions makes a fresh Codegen per call, and nothing
// here resets the labels, registers or stacks for a second Run.
class Codegen {
public:
    std::vector<std::uint8_t> Run(const std::vector<StmtPtr> &program)
    {
        for (const auto &stmt : program)
            Statement(*stmt);
        m_emit.Finish();
        return std::move(m_emit.Bytes());
    }

private:
    // breakLabel is bound just after the loop, continueLabel where the next round starts: the
    // condition of a while, the update of a for, the test of a do-while.
    struct Loop {
        int breakLabel;
        int continueLabel;
    };

    // ---- statements -------------------------------------------------------------------------

    // One line per statement kind; each kind's code is in its own function.
    void Statement(const Stmt &stmt)
    {
        switch (stmt.kind) {
        case StmtKind::Empty: return;
        case StmtKind::Expression: Effect(*stmt.expression); return;
        case StmtKind::Block:
            for (const auto &inner : stmt.body)
                Statement(*inner);
            return;
        case StmtKind::Var: VarStatement(stmt); return;
        case StmtKind::If: IfStatement(stmt); return;
        case StmtKind::With: WithStatement(stmt); return;
        case StmtKind::While: WhileStatement(stmt); return;
        case StmtKind::DoWhile: DoWhileStatement(stmt); return;
        case StmtKind::For: ForStatement(stmt); return;
        case StmtKind::Break:
        case StmtKind::Continue: JumpStatement(stmt); return;
        }
    }

    // Each declaration pushes its name first. With a value, DefineLocal takes the name and value;
    // without one, DefineLocal2 takes only the name. var a = 1, b; gives push "a", push 1,
    // DefineLocal, push "b", DefineLocal2.
    void VarStatement(const Stmt &stmt)
    {
        for (const auto &declaration : stmt.declarations) {
            m_emit.PushString(declaration.name, stmt.position);
            if (declaration.value) {
                Value(*declaration.value);
                m_emit.Action(ActionCode::DefineLocal);
            } else {
                m_emit.Action(ActionCode::DefineLocal2);
            }
        }
    }

    // Layout: condition, If to otherwise when false, then-branch, Jump to end, otherwise-branch,
    // end. Without an else branch the otherwise label is bound right after the then-branch and no
    // Jump is emitted.
    void IfStatement(const Stmt &stmt)
    {
        const int otherwise = m_emit.NewLabel();
        JumpIfFalse(*stmt.expression, otherwise);
        Statement(*stmt.then);
        if (stmt.otherwise) {
            const int end = m_emit.NewLabel();
            m_emit.Branch(ActionCode::Jump, end, stmt.position);
            m_emit.Bind(otherwise);
            Statement(*stmt.otherwise);
            m_emit.Bind(end);
        } else {
            m_emit.Bind(otherwise);
        }
    }

    // The continue label sits before the condition, so each round and each continue re-test it;
    // the back Jump at the bottom returns there and the break label follows it.
    void WhileStatement(const Stmt &stmt)
    {
        const Loop loop{m_emit.NewLabel(), m_emit.NewLabel()};
        m_emit.Bind(loop.continueLabel);
        JumpIfFalse(*stmt.expression, loop.breakLabel);
        LoopBody(*stmt.then, loop);
        m_emit.Branch(ActionCode::Jump, loop.continueLabel, stmt.position);
        m_emit.Bind(loop.breakLabel);
    }

    // The body runs before the first test. continue goes to the condition rather than the top, so
    // it still tests; If branches back on a true value, so no Not is needed, unlike JumpIfFalse.
    void DoWhileStatement(const Stmt &stmt)
    {
        const int top = m_emit.NewLabel();
        const Loop loop{m_emit.NewLabel(), m_emit.NewLabel()};
        m_emit.Bind(top);
        LoopBody(*stmt.then, loop);
        m_emit.Bind(loop.continueLabel);
        Value(*stmt.expression);
        m_emit.Branch(ActionCode::If, top, stmt.position);
        m_emit.Bind(loop.breakLabel);
    }

    // init runs once, before the top label; a missing condition emits no test, so only break
    // leaves the loop. continue goes to the update, then the Jump back to the top.
    void ForStatement(const Stmt &stmt)
    {
        if (stmt.init)
            Statement(*stmt.init);
        const int top = m_emit.NewLabel();
        const Loop loop{m_emit.NewLabel(), m_emit.NewLabel()};
        m_emit.Bind(top);
        if (stmt.expression)
            JumpIfFalse(*stmt.expression, loop.breakLabel);
        LoopBody(*stmt.then, loop);
        m_emit.Bind(loop.continueLabel);
        if (stmt.update)
            Effect(*stmt.update);
        m_emit.Branch(ActionCode::Jump, top, stmt.position);
        m_emit.Bind(loop.breakLabel);
    }

    // break or continue: a jump to the innermost loop's end or next round.
    void JumpStatement(const Stmt &stmt)
    {
        // Relies on an enclosing loop having pushed its labels through LoopBody; the innermost
        // loop is the last one pushed.
        const Loop &loop = m_loops.back();
        m_emit.Branch(ActionCode::Jump, stmt.kind == StmtKind::Break ? loop.breakLabel : loop.continueLabel,
                      stmt.position);
    }

    // Pushes the labels for the body only and pops them after, so a nested loop's break and
    // continue reach that loop and the enclosing loop's labels return once it ends.
    void LoopBody(const Stmt &body, Loop loop)
    {
        m_loops.push_back(loop);
        Statement(body);
        m_loops.pop_back();
    }

    void WithStatement(const Stmt &stmt)
    {
        // StoreRegister copies the top value without popping it, so the with object stays on the
        // stack for the block even when a copy is kept in a register.
        Value(*stmt.expression);
        // Timeline functions inside the block are sent to the with object as method calls, so the
        // object is kept in a register while the block runs.
        std::optional<int> objectRegister;
        // A register is taken only when the body calls a timeline function, so other with blocks
        // use none; an entry is pushed either way so that m_withObjects follows the nesting.
        if (CallsTimelineFunction(*stmt.then)) {
            objectRegister = m_registers.Take(stmt.position);
            m_emit.Record(ActionCode::StoreRegister,
                          swfformat::StoreRegisterAction{static_cast<std::uint8_t>(*objectRegister)}, stmt.position);
        }
        m_withObjects.push_back(objectRegister);
        const std::size_t block = m_emit.BeginWith(stmt.position);
        Statement(*stmt.then);
        m_emit.EndBlock(block, stmt.position);
        m_withObjects.pop_back();
        // The register is given back only after the block is closed and its entry popped, so
        // nothing inside can receive it while the object is still needed.
        if (objectRegister)
            m_registers.Give(*objectRegister);
    }

    // True when a call to a timeline function by bare name appears anywhere in the expression, its
    // children or its arguments. A method call such as clip.stop() has a Member callee and does
    // not count, matching BuiltinCall, which only handles bare names.
    static bool CallsTimelineFunction(const Expr &expr)
    {
        if (expr.kind == ExprKind::Call && expr.object->kind == ExprKind::Identifier &&
            IsTimelineFunction(Lower(expr.object->text)))
            return true;
        for (const Expr *child : {expr.object.get(), expr.index.get(), expr.left.get(), expr.otherwise.get()})
            if (child && CallsTimelineFunction(*child))
                return true;
        return std::any_of(expr.arguments.begin(), expr.arguments.end(),
                           [](const ExprPtr &argument) { return CallsTimelineFunction(*argument); });
    }
    static bool CallsTimelineFunction(const Stmt &stmt)
    {
        // A nested with's own object expression runs inside this block and is searched; its body
        // is left to that block, which takes its own register.
        if (stmt.kind == StmtKind::With) // a nested block has its own object
            return CallsTimelineFunction(*stmt.expression);
        for (const Expr *expr : {stmt.expression.get(), stmt.update.get()})
            if (expr && CallsTimelineFunction(*expr))
                return true;
        for (const Stmt *child : {stmt.then.get(), stmt.otherwise.get(), stmt.init.get()})
            if (child && CallsTimelineFunction(*child))
                return true;
        for (const auto &declaration : stmt.declarations)
            if (declaration.value && CallsTimelineFunction(*declaration.value))
                return true;
        return std::any_of(stmt.body.begin(), stmt.body.end(),
                           [](const StmtPtr &inner) { return CallsTimelineFunction(*inner); });
    }

    // If branches when the value is true, so the condition is negated to branch on false. A
    // leading ! is dropped instead of adding a second Not: if (!done) pushes done and branches to
    // the label when it is true.
    void JumpIfFalse(const Expr &condition, int label)
    {
        if (condition.kind == ExprKind::Unary && condition.text == "!") {
            Value(*condition.object);
        } else {
            Value(condition);
            m_emit.Action(ActionCode::Not);
        }
        m_emit.Branch(ActionCode::If, label, condition.position);
    }

    // ---- expressions ------------------------------------------------------------------------

    // Evaluates `expr` for its effect only: nothing stays on the stack.
    void Effect(const Expr &expr)
    {
        // Assignments, updates and built-in calls are compiled without a result, so nothing needs
        // popping; any other expression is evaluated and its value popped.
        switch (expr.kind) {
        case ExprKind::Assign: Assign(expr, false); return;
        case ExprKind::Update: Update(expr, false); return;
        case ExprKind::Call:
            if (BuiltinCall(expr, false))
                return;
            break;
        default: break;
        }
        Value(expr);
        m_emit.Action(ActionCode::Pop);
    }

    // Evaluates `expr`, leaving exactly one value on the stack. A switch over the expression
    // kinds; the longer kinds have their own functions.
    void Value(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        switch (expr.kind) {
        case ExprKind::Number: m_emit.PushNumber(expr.number, at); return;
        case ExprKind::String: m_emit.PushString(expr.text, at); return;
        case ExprKind::Boolean: m_emit.PushBoolean(expr.boolean, at); return;
        case ExprKind::Null: m_emit.PushNull(at); return;
        case ExprKind::Undefined: m_emit.PushUndefined(at); return;
        case ExprKind::Identifier:
            m_emit.PushString(expr.text, at);
            m_emit.Action(ActionCode::GetVariable);
            return;
        case ExprKind::Member:
            Value(*expr.object);
            m_emit.PushString(MemberName(expr.text), at);
            m_emit.Action(ActionCode::GetMember);
            return;
        case ExprKind::Index:
            Value(*expr.object);
            Value(*expr.index);
            m_emit.Action(ActionCode::GetMember);
            return;
        case ExprKind::Call:
            if (!BuiltinCall(expr, true))
                Call(expr);
            return;
        case ExprKind::New: NewObject(expr); return;
        case ExprKind::Unary: Unary(expr); return;
        case ExprKind::Binary: Binary(expr); return;
        case ExprKind::Logical: Logical(expr); return;
        case ExprKind::Conditional: Conditional(expr); return;
        case ExprKind::Assign: Assign(expr, true); return;
        case ExprKind::Update: Update(expr, true); return;
        }
    }

    // Arguments go first, last one deepest, then the count. new Name(...) uses NewObject with the
    // name; new obj.Name(...) uses NewMethod with the object below the member name, taken as
    // written; any other constructor form fails.
    void NewObject(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        PushArguments(expr.arguments, at);
        if (expr.object->kind == ExprKind::Identifier) {
            m_emit.PushString(expr.object->text, at);
            m_emit.Action(ActionCode::NewObject);
        } else if (expr.object->kind == ExprKind::Member) {
            Value(*expr.object->object);
            m_emit.PushString(expr.object->text, at);
            m_emit.Action(ActionCode::NewMethod);
        } else {
            FailCodegen(at, "'new' needs a constructor name");
        }
    }

    // a && b: a when a is falsy, else b.  a || b: a when a is truthy, else b.
    void Logical(const Expr &expr)
    {
        // The left value is duplicated and, for &&, the copy negated, so If branches when the left
        // is falsy. If pops the tested copy, leaving the left value as the result; otherwise it is
        // popped and the right side (held in index) evaluated. 0 && f() ends at end with 0, and f
        // never runs.
        const int end = m_emit.NewLabel();
        Value(*expr.left);
        m_emit.Action(ActionCode::PushDuplicate);
        if (expr.text == "&&")
            m_emit.Action(ActionCode::Not);
        m_emit.Branch(ActionCode::If, end, expr.position);
        m_emit.Action(ActionCode::Pop);
        Value(*expr.index);
        m_emit.Bind(end);
    }

    void Conditional(const Expr &expr)
    {
        const int otherwise = m_emit.NewLabel();
        const int end = m_emit.NewLabel();
        JumpIfFalse(*expr.left, otherwise);
        Value(*expr.index);
        m_emit.Branch(ActionCode::Jump, end, expr.position);
        m_emit.Bind(otherwise);
        Value(*expr.otherwise);
        m_emit.Bind(end);
    }

    static std::string MemberName(const std::string &name) { return CanonicalProperty(name).value_or(name); }

    void Unary(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        // A negative literal is folded: -5 pushes -5 directly; any other negation is 0 - x, with 0
        // pushed first so it lies below x.
        if (expr.text == "-" && expr.object->kind == ExprKind::Number) {
            m_emit.PushNumber(-expr.object->number, at);
            return;
        }
        if (expr.text == "-") {
            m_emit.PushNumber(0, at);
            Value(*expr.object);
            m_emit.Action(ActionCode::Subtract);
            return;
        }
        Value(*expr.object);
        if (expr.text == "!")
            m_emit.Action(ActionCode::Not);
        else if (expr.text == "+")
            m_emit.Action(ActionCode::ToNumber);
        else if (expr.text == "~") {
            // ~x is x XOR -1, which flips every bit of the 32-bit value: ~5 gives 5 ^ -1 = -6.
            m_emit.PushNumber(-1, at);
            m_emit.Action(ActionCode::BitXor);
        } else if (expr.text == "typeof")
            m_emit.Action(ActionCode::TypeOf);
    }

    // Code for a binary operator applied to the two topmost values (left below right).
    void BinaryOperator(const std::string &op, SourcePosition at)
    {
        static const std::map<std::string, ActionCode, std::less<>> simple = {
            {"+", ActionCode::Add2},        {"-", ActionCode::Subtract},   {"*", ActionCode::Multiply},
            {"/", ActionCode::Divide},      {"%", ActionCode::Modulo},     {"==", ActionCode::Equals2},
            {"<", ActionCode::Less2},       {"&", ActionCode::BitAnd},     {"|", ActionCode::BitOr},
            {"^", ActionCode::BitXor},      {"<<", ActionCode::BitLShift}, {">>", ActionCode::BitRShift},
            {">>>", ActionCode::BitURShift}};
        if (auto it = simple.find(op); it != simple.end()) {
            m_emit.Action(it->second);
            return;
        }
        // SWF 5 has only "less than"; the others are built from it with operands swapped or the
        // result negated, keeping left-to-right evaluation.
        if (op == "!=") {
            m_emit.Action(ActionCode::Equals2);
            m_emit.Action(ActionCode::Not);
        } else if (op == ">") {
            // Less2 pops b then a and pushes a < b. a > b is b < a, so StackSwap turns a, b into
            // b, a first; a <= b is !(b < a), a >= b is !(a < b). 3 > 2 swaps to 2, 3 and Less2
            // gives true.
            m_emit.Action(ActionCode::StackSwap);
            m_emit.Action(ActionCode::Less2);
        } else if (op == "<=") {
            m_emit.Action(ActionCode::StackSwap);
            m_emit.Action(ActionCode::Less2);
            m_emit.Action(ActionCode::Not);
        } else if (op == ">=") {
            m_emit.Action(ActionCode::Less2);
            m_emit.Action(ActionCode::Not);
        } else {
            // Operators outside both lists, such as ===, are reported at the operator's position.
            FailCodegen(at, "operator '" + op + "' is not supported");
        }
    }

    void Binary(const Expr &expr)
    {
        // Under == and != undefined and null are equal to the same values, and null is the push
        // type that every SWF reader knows, so comparisons with undefined push null.
        const bool equality = expr.text == "==" || expr.text == "!=";
        // The right operand is held in index; both are evaluated left then right before the
        // operator. x == undefined thus compiles as x, null, Equals2.
        for (const Expr *operand : {expr.left.get(), expr.index.get()}) {
            if (equality && operand->kind == ExprKind::Undefined)
                m_emit.PushNull(operand->position);
            else
                Value(*operand);
        }
        BinaryOperator(expr.text, expr.position);
    }

    // f(1, 2) pushes 2, then 1, then the count 2, so the first argument lies just below the count.
    void PushArguments(const std::vector<ExprPtr> &arguments, SourcePosition at)
    {
        // The last argument is pushed first, then the count.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            Value(**it);
        m_emit.PushNumber(static_cast<double>(arguments.size()), at);
    }

    void Call(const Expr &expr)
    {
        const Expr &callee = *expr.object;
        const SourcePosition at = expr.position;
        PushArguments(expr.arguments, at);
        // By name: CallFunction. Through a member: the object and the method name, with movie clip
        // methods respelled, so mc.gotoandstop(3) calls gotoAndStop. Through an index the computed
        // name is used as is.
        switch (callee.kind) {
        case ExprKind::Identifier:
            m_emit.PushString(callee.text, at);
            m_emit.Action(ActionCode::CallFunction);
            return;
        case ExprKind::Member:
            Value(*callee.object);
            m_emit.PushString(CanonicalMethod(callee.text), at);
            m_emit.Action(ActionCode::CallMethod);
            return;
        case ExprKind::Index:
            Value(*callee.object);
            Value(*callee.index);
            m_emit.Action(ActionCode::CallMethod);
            return;
        default:
            // Calling a function value: CallMethod with an undefined name calls the object itself.
            Value(callee);
            m_emit.PushUndefined(at);
            m_emit.Action(ActionCode::CallMethod);
            return;
        }
    }

    void ExpectArguments(const Expr &call, const std::string &name, std::size_t least, std::size_t most)
    {
        // Inclusive range check; the message gives the name as spelled and says "argument" only
        // for exactly one: trace() gives "trace expects 1 argument, not 0", getURL() "getURL
        // expects 1 to 3 arguments, not 0".
        const std::size_t count = call.arguments.size();
        if (count >= least && count <= most)
            return;
        std::string wanted =
            least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
        FailCodegen(call.position, name + " expects " + wanted +
                                       (most == 1 && least == 1 ? " argument" : " arguments") + ", not " +
                                       std::to_string(count));
    }

    // The global functions with their own actions. Returns false when `expr` is not one of them.
    // With `needValue`, leaves one value (undefined for those that have none).
    bool BuiltinCall(const Expr &expr, bool needValue)
    {
        const Expr &callee = *expr.object;
        // Only bare names can be built-ins, compared lower-cased, so GetTimer() and getTimer()
        // match alike.
        if (callee.kind != ExprKind::Identifier)
            return false;
        const std::string name = Lower(callee.text);
        // Value functions leave a result, popped when unused; timeline functions inside a with
        // block that kept its object become method calls; action functions leave nothing, so
        // undefined is pushed when a value is needed, and x = stop() stores undefined.
        if (ValueFunctionCall(expr, name)) {
            if (!needValue)
                m_emit.Action(ActionCode::Pop);
            return true;
        }
        if (IsTimelineFunction(name) && !m_withObjects.empty() && m_withObjects.back()) {
            TimelineMethodCall(expr, *m_withObjects.back(), needValue);
            return true;
        }
        if (!ActionFunctionCall(expr, name))
            return false;
        if (needValue)
            m_emit.PushUndefined(expr.position);
        return true;
    }

    // int, eval, random and getTimer: one action that leaves a value.
    bool ValueFunctionCall(const Expr &expr, const std::string &name)
    {
        const std::string &spelled = expr.object->text;
        // int, eval and random each take exactly one argument; eval reads the variable whose name
        // is the argument's value.
        static const std::map<std::string, ActionCode, std::less<>> valueFunctions = {
            {"int", ActionCode::ToInteger}, {"eval", ActionCode::GetVariable}, {"random", ActionCode::RandomNumber}};
        if (auto it = valueFunctions.find(name); it != valueFunctions.end()) {
            ExpectArguments(expr, spelled, 1, 1);
            Value(*expr.arguments[0]);
            m_emit.Action(it->second);
            return true;
        }
        if (name == "gettimer") {
            ExpectArguments(expr, spelled, 0, 0);
            m_emit.Action(ActionCode::GetTime);
            return true;
        }
        return false;
    }

    // The global functions without a value (stop, gotoAndPlay, getURL, trace ...).
    bool ActionFunctionCall(const Expr &expr, const std::string &name)
    {
        const std::string &spelled = expr.object->text;
        const auto &args = expr.arguments;
        static const std::map<std::string, ActionCode, std::less<>> plainActions = {
            {"stop", ActionCode::Stop},
            {"play", ActionCode::Play},
            {"nextframe", ActionCode::NextFrame},
            {"prevframe", ActionCode::PreviousFrame},
            {"stopallsounds", ActionCode::StopSounds},
            {"togglehighquality", ActionCode::ToggleQuality}};
        if (auto it = plainActions.find(name); it != plainActions.end()) {
            ExpectArguments(expr, spelled, 0, 0);
            m_emit.Action(it->second);
        } else if (name == "gotoandplay" || name == "gotoandstop") {
            // The two-argument scene form is rejected before the count check, so the message names
            // scenes rather than the count.
            if (args.size() == 2)
                FailCodegen(expr.position, spelled + " with a scene is not supported");
            ExpectArguments(expr, spelled, 1, 1);
            GotoFrame(*args[0], name == "gotoandplay");
        } else if (name == "geturl") {
            ExpectArguments(expr, spelled, 1, 3);
            GetUrl(expr, spelled);
        } else if (name == "fscommand") {
            ExpectArguments(expr, spelled, 1, 2);
            FsCommand(expr);
        } else if (name == "trace") {
            ExpectArguments(expr, spelled, 1, 1);
            Value(*args[0]);
            m_emit.Action(ActionCode::Trace);
        } else {
            return false;
        }
        return true;
    }

    // gotoAndStop(frame) and friends inside a with block: a method call on the with object.
    void TimelineMethodCall(const Expr &expr, int objectRegister, bool needValue)
    {
        // Reached for stop, play, nextFrame, prevFrame, gotoAndPlay and gotoAndStop; the goto
        // forms take one argument, the others none. with (clip) { gotoAndStop(5); } gives push 5,
        // push 1, push the register, push "gotoAndStop", CallMethod, Pop.
        const std::string name = CanonicalMethod(expr.object->text);
        const bool isGoto = name == "gotoAndPlay" || name == "gotoAndStop";
        ExpectArguments(expr, expr.object->text, isGoto ? 1 : 0, isGoto ? 1 : 0);
        PushArguments(expr.arguments, expr.position);
        m_emit.PushRegister(objectRegister, expr.position);
        m_emit.PushString(name, expr.position);
        m_emit.Action(ActionCode::CallMethod);
        if (!needValue)
            m_emit.Action(ActionCode::Pop);
    }

    // A string literal becomes GoToLabel; a whole number from 1 to 65536 becomes GotoFrame with a
    // zero-based index, so 65536 gives 65535 and fits 16 bits; anything else goes to GotoFrame2,
    // whose play flag covers playing, so it returns before Play. gotoAndPlay(10) gives GotoFrame
    // 9, then Play.
    void GotoFrame(const Expr &frame, bool play)
    {
        const SourcePosition at = frame.position;
        if (frame.kind == ExprKind::String) {
            m_emit.Record(ActionCode::GoToLabel, swfformat::GoToLabelAction{frame.text}, at);
        } else if (frame.kind == ExprKind::Number && frame.number >= 1 && frame.number <= 65536 &&
                   frame.number == std::trunc(frame.number)) {
            const auto index = static_cast<std::uint16_t>(frame.number - 1); // frames count from 0 here
            m_emit.Record(ActionCode::GotoFrame, swfformat::GotoFrameAction{index}, at);
        } else {
            Value(frame);
            m_emit.Record(ActionCode::GotoFrame2, swfformat::GotoFrame2Action{play, std::nullopt}, at);
            return;
        }
        // GotoFrame and GoToLabel leave the clip stopped.
        if (play)
            m_emit.Action(ActionCode::Play);
    }

    // getURL(url [, window [, method]]).
    void GetUrl(const Expr &expr, const std::string &spelledName)
    {
        const auto &args = expr.arguments;
        // 0 when no method is given, 1 for GET, 2 for POST; only a string literal, in any case, is
        // accepted as the third argument.
        std::uint8_t method = 0;
        if (args.size() == 3) {
            const std::string text = args[2]->kind == ExprKind::String ? Lower(args[2]->text) : std::string();
            if (text == "get")
                method = 1;
            else if (text == "post")
                method = 2;
            else
                FailCodegen(args[2]->position, spelledName + ": the method must be 'GET' or 'POST'");
        }
        // The GetURL record holds url and window as literal strings and has no method, so it is
        // used only without a method and with literal url and window; a missing window is the
        // empty string.
        const bool literalWindow = args.size() < 2 || args[1]->kind == ExprKind::String;
        if (method == 0 && args[0]->kind == ExprKind::String && literalWindow) {
            const std::string window = args.size() < 2 ? std::string() : args[1]->text;
            m_emit.Record(ActionCode::GetURL, swfformat::GetURLAction{args[0]->text, window}, expr.position);
            return;
        }
        // Otherwise both go on the stack, url below window, and GetURL2 carries the method.
        Value(*args[0]);
        if (args.size() < 2)
            m_emit.PushString("", expr.position);
        else
            Value(*args[1]);
        m_emit.Record(ActionCode::GetURL2, swfformat::GetURL2Action{method, false, false}, expr.position);
    }

    // fscommand(command [, arguments]) is a getURL of "FSCommand:command".
    void FsCommand(const Expr &expr)
    {
        const auto &args = expr.arguments;
        // With literal arguments this is one GetURL record: fscommand("quit") gives url
        // "FSCommand:quit" and an empty window. Otherwise the prefix is joined to the command at
        // run time with Add2 and GetURL2 sends it with the arguments as its window.
        const bool literal =
            args[0]->kind == ExprKind::String && (args.size() < 2 || args[1]->kind == ExprKind::String);
        if (literal) {
            const std::string parameters = args.size() < 2 ? std::string() : args[1]->text;
            m_emit.Record(ActionCode::GetURL, swfformat::GetURLAction{"FSCommand:" + args[0]->text, parameters},
                          expr.position);
            return;
        }
        m_emit.PushString("FSCommand:", expr.position);
        Value(*args[0]);
        m_emit.Action(ActionCode::Add2);
        if (args.size() < 2)
            m_emit.PushString("", expr.position);
        else
            Value(*args[1]);
        m_emit.Record(ActionCode::GetURL2, swfformat::GetURL2Action{}, expr.position);
    }

    // ---- assignment -------------------------------------------------------------------------
    //
    // A Set action takes its target (name, or object and member name) below the value. When the
    // target's parts have no side effects they are simply evaluated again where needed (to read
    // the current value, or below a value computed first); otherwise they are kept in registers.

    static bool IsPure(const Expr &expr)
    {
        // Literals, names, and member or index chains built only from them: evaluating one again
        // gives the same value as long as nothing in between assigns to it.
        switch (expr.kind) {
        case ExprKind::Number:
        case ExprKind::String:
        case ExprKind::Boolean:
        case ExprKind::Null:
        case ExprKind::Undefined:
        case ExprKind::Identifier: return true;
        case ExprKind::Member: return IsPure(*expr.object);
        case ExprKind::Index: return IsPure(*expr.object) && IsPure(*expr.index);
        default: return false;
        }
    }

    static bool HasSideEffects(const Expr &expr)
    {
        // Any assignment, update, call or new anywhere in the tree. Arguments are not searched, as
        // only calls and new hold them, and those already count.
        if (expr.kind == ExprKind::Assign || expr.kind == ExprKind::Update || expr.kind == ExprKind::Call ||
            expr.kind == ExprKind::New)
            return true;
        for (const Expr *child : {expr.object.get(), expr.index.get(), expr.left.get(), expr.otherwise.get()})
            if (child && HasSideEffects(*child))
                return true;
        return false;
    }

    // Pushes the parts of a target whose parts are pure.
    void PushTargetParts(const Expr &target)
    {
        // Leaves exactly what a Set or Get action takes below its value: the name, or the object
        // and then the member name or index.
        if (target.kind == ExprKind::Identifier) {
            m_emit.PushString(target.text, target.position);
            return;
        }
        Value(*target.object);
        if (target.kind == ExprKind::Member)
            m_emit.PushString(MemberName(target.text), target.position);
        else
            Value(*target.index);
    }

    // Reads the current value of a pure target.
    void ReadPureTarget(const Expr &target)
    {
        PushTargetParts(target);
        m_emit.Action(target.kind == ExprKind::Identifier ? ActionCode::GetVariable : ActionCode::GetMember);
    }

    // Stores the value on top of the stack into a pure target, leaving a copy of it on the stack:
    // value, duplicate, then the parts each swapped below the copy.
    void StoreKeepingValue(const Expr &target)
    {
        // Trace for obj.m with value v: duplicate gives v, v; obj gives v, v, obj; swap gives v,
        // obj, v; "m" gives v, obj, v, "m"; swap gives v, obj, "m", v; SetMember leaves v. The
        // parts run after the value, so callers use this only when that order cannot be seen.
        m_emit.Action(ActionCode::PushDuplicate);
        if (target.kind == ExprKind::Identifier) {
            m_emit.PushString(target.text, target.position);
            m_emit.Action(ActionCode::StackSwap);
            m_emit.Action(ActionCode::SetVariable);
            return;
        }
        Value(*target.object);
        m_emit.Action(ActionCode::StackSwap);
        if (target.kind == ExprKind::Member)
            m_emit.PushString(MemberName(target.text), target.position);
        else
            Value(*target.index);
        m_emit.Action(ActionCode::StackSwap);
        m_emit.Action(ActionCode::SetMember);
    }

    // The value an assignment stores: the right side, or for a compound operator the current
    // value combined with it. `readCurrent` pushes the current value.
    template <class ReadCurrent>
    void AssignedValue(const Expr &expr, ReadCurrent readCurrent)
    {
        if (expr.text == "=") {
            Value(*expr.index);
            return;
        }
        // The operator is the text without its final '=': "+=" gives "+", ">>>=" gives ">>>". The
        // current value is read first so it lies below the right side, as BinaryOperator expects.
        readCurrent();
        Value(*expr.index);
        BinaryOperator(expr.text.substr(0, expr.text.size() - 1), expr.position);
    }

    void Assign(const Expr &expr, bool needValue)
    {
        const Expr &target = *expr.object;
        // Evaluating the value before the target's parts is only invisible when the value
        // cannot change what the parts evaluate to.
        if (IsPure(target) && needValue && !HasSideEffects(*expr.index)) {
            // No register needed: value first, then StoreKeepingValue. a[i] = i++ is kept out by
            // the side-effect test, since i++ would run before i is read for the index.
            AssignedValue(expr, [&] { ReadPureTarget(target); });
            StoreKeepingValue(target);
            return;
        }
        if (IsPure(target) || expr.text == "=") {
            // Parts first, then the value, then the Set. A pure target is evaluated again if the
            // compound form reads it; with plain =, the parts of an impure target such as f().x
            // run once and are never read.
            PushTargetParts(target);
            AssignedValue(expr, [&] { ReadPureTarget(target); });
            StoreResult(target, needValue);
            return;
        }
        // A compound assignment to a target with side effects: its parts go to registers.
        StoredTarget stored = StoreTargetParts(target);
        // The current value is read through the registers, so in f().x += 1 f runs once.
        AssignedValue(expr, [&] { ReadStoredTarget(stored); });
        StoreResult(target, needValue);
        Release(stored);
    }

    void Update(const Expr &expr, bool needValue)
    {
        const Expr &target = *expr.object;
        const ActionCode step = expr.text == "++" ? ActionCode::Increment : ActionCode::Decrement;
        if (IsPure(target) && needValue) {
            // Postfix trace: ToNumber; duplicate gives old, old; step gives old, new;
            // StoreKeepingValue stores new and leaves old, new; Pop leaves old, so x = "5"; y =
            // x++ gives y the number 5. Prefix steps, then stores keeping the new value.
            ReadPureTarget(target);
            if (expr.prefix) {
                m_emit.Action(step);
                StoreKeepingValue(target);
            } else {
                // x++ yields the old value as a number; the new one goes to the target.
                m_emit.Action(ActionCode::ToNumber);
                m_emit.Action(ActionCode::PushDuplicate);
                m_emit.Action(step);
                StoreKeepingValue(target);
                m_emit.Action(ActionCode::Pop);
            }
            return;
        }
        if (IsPure(target)) {
            PushTargetParts(target);
            ReadPureTarget(target);
            m_emit.Action(step);
            StoreResult(target, false);
            return;
        }
        StoredTarget stored = StoreTargetParts(target);
        // The parts were evaluated once into registers. For a postfix value the old number is
        // copied to a register; StoreRegister leaves it on the stack for the step, and it is
        // pushed again after the Set, then the register is given back.
        ReadStoredTarget(stored);
        std::optional<int> old;
        if (needValue && !expr.prefix) {
            m_emit.Action(ActionCode::ToNumber);
            old = Store(expr.position);
        }
        m_emit.Action(step);
        StoreResult(target, needValue && expr.prefix);
        Release(stored);
        if (old) {
            m_emit.PushRegister(*old, expr.position);
            m_registers.Give(*old);
        }
    }

    // Target parts kept in registers (the object; the index of an Index target), already pushed
    // below the value to come.
    struct StoredTarget {
        const Expr *expr;
        // -1 means no register: a Member target has no index register.
        int objectRegister = -1;
        int indexRegister = -1;
    };

    StoredTarget StoreTargetParts(const Expr &target)
    {
        // The object is evaluated once and copied to a register; StoreRegister does not pop it, so
        // it stays on the stack as the base of the final Set, and likewise the index.
        StoredTarget stored{&target};
        Value(*target.object);
        stored.objectRegister = Store(target.position);
        if (target.kind == ExprKind::Member) {
            m_emit.PushString(MemberName(target.text), target.position);
        } else {
            Value(*target.index);
            stored.indexRegister = Store(target.position);
        }
        return stored;
    }

    void ReadStoredTarget(const StoredTarget &stored)
    {
        const SourcePosition at = stored.expr->position;
        m_emit.PushRegister(stored.objectRegister, at);
        if (stored.expr->kind == ExprKind::Member)
            m_emit.PushString(MemberName(stored.expr->text), at);
        else
            m_emit.PushRegister(stored.indexRegister, at);
        m_emit.Action(ActionCode::GetMember);
    }

    void Release(const StoredTarget &stored)
    {
        for (int reg : {stored.objectRegister, stored.indexRegister})
            if (reg >= 0)
                m_registers.Give(reg);
    }

    // The Set action for a target whose parts lie below the value; with `needValue` the value is
    // kept in a register and pushed again afterwards.
    void StoreResult(const Expr &target, bool needValue)
    {
        // The value is copied to a register before the Set consumes it together with the target
        // parts, then pushed back as the expression's result.
        std::optional<int> result;
        if (needValue)
            result = Store(target.position);
        m_emit.Action(target.kind == ExprKind::Identifier ? ActionCode::SetVariable : ActionCode::SetMember);
        if (result) {
            m_emit.PushRegister(*result, target.position);
            m_registers.Give(*result);
        }
    }

    int Store(SourcePosition at)
    {
        // Takes a free register and copies the top value into it, leaving the value on the stack;
        // the caller gives the register back.
        const int number = m_registers.Take(at);
        m_emit.Record(ActionCode::StoreRegister, swfformat::StoreRegisterAction{static_cast<std::uint8_t>(number)}, at);
        return number;
    }

    Emitter m_emit;
    // Each Take in this class is paired with a Give once the kept value is no longer needed.
    Registers m_registers;
    std::vector<Loop> m_loops;
    std::vector<std::optional<int>> m_withObjects; // register of each enclosing with object, if kept
};

} // namespace

std::optional<std::vector<std::uint8_t>> GenerateActions(const std::vector<StmtPtr> &program, CompileError &error)
{
    // A fresh Codegen per call; a CodegenFailure thrown anywhere during generation is copied into
    // `error` and nothing is returned, while other exceptions pass on.
    try {
        return Codegen().Run(program);
    } catch (const CodegenFailure &failure) {
        error = failure.error;
        return std::nullopt;
    }
}

} // namespace quillo::swfkit
