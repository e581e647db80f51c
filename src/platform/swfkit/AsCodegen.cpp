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
    static const std::map<std::string, std::string, std::less<>> methods = [] {
        std::map<std::string, std::string, std::less<>> m;
        for (std::string_view name : {"gotoAndPlay", "gotoAndStop", "play", "stop", "nextFrame", "prevFrame",
                                      "getURL", "getBytesLoaded", "getBytesTotal", "loadMovie", "loadVariables",
                                      "unloadMovie", "attachMovie", "duplicateMovieClip", "removeMovieClip",
                                      "swapDepths", "startDrag", "stopDrag", "hitTest", "getBounds",
                                      "localToGlobal", "globalToLocal"})
            m.emplace(Lower(name), std::string(name));
        return m;
    }();
    return methods;
}

// Display properties of movie clips are spelled in lower case.
std::optional<std::string> CanonicalProperty(std::string_view name)
{
    static const std::set<std::string, std::less<>> properties = {
        "_x",       "_y",          "_xscale",    "_yscale",  "_currentframe", "_totalframes", "_alpha", "_visible",
        "_width",   "_height",     "_rotation",  "_target",  "_framesloaded", "_name",        "_droptarget",
        "_url",     "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse",     "_ymouse"};
    std::string lower = Lower(name);
    if (!properties.contains(lower))
        return std::nullopt;
    return lower;
}

std::string CanonicalMethod(const std::string &name)
{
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

class Codegen {
public:
    std::vector<std::uint8_t> run(const std::vector<StmtPtr> &program)
    {
        for (const auto &stmt : program)
            statement(*stmt);
        emit_.finish();
        return std::move(emit_.bytes());
    }

private:
    struct Loop {
        int breakLabel;
        int continueLabel;
    };

    // ---- statements -------------------------------------------------------------------------

    // One line per statement kind; each kind's code is in its own function.
    void statement(const Stmt &stmt)
    {
        switch (stmt.kind) {
        case StmtKind::Empty: return;
        case StmtKind::Expression: effect(*stmt.expression); return;
        case StmtKind::Block:
            for (const auto &inner : stmt.body)
                statement(*inner);
            return;
        case StmtKind::Var: varStatement(stmt); return;
        case StmtKind::If: ifStatement(stmt); return;
        case StmtKind::With: withStatement(stmt); return;
        case StmtKind::While: whileStatement(stmt); return;
        case StmtKind::DoWhile: doWhileStatement(stmt); return;
        case StmtKind::For: forStatement(stmt); return;
        case StmtKind::Break:
        case StmtKind::Continue: jumpStatement(stmt); return;
        }
    }

    void varStatement(const Stmt &stmt)
    {
        for (const auto &declaration : stmt.declarations) {
            emit_.pushString(declaration.name, stmt.position);
            if (declaration.value) {
                value(*declaration.value);
                emit_.action(ActionCode::DefineLocal);
            } else {
                emit_.action(ActionCode::DefineLocal2);
            }
        }
    }

    void ifStatement(const Stmt &stmt)
    {
        const int otherwise = emit_.newLabel();
        jumpIfFalse(*stmt.expression, otherwise);
        statement(*stmt.then);
        if (stmt.otherwise) {
            const int end = emit_.newLabel();
            emit_.branch(ActionCode::Jump, end, stmt.position);
            emit_.bind(otherwise);
            statement(*stmt.otherwise);
            emit_.bind(end);
        } else {
            emit_.bind(otherwise);
        }
    }

    void whileStatement(const Stmt &stmt)
    {
        const Loop loop{emit_.newLabel(), emit_.newLabel()};
        emit_.bind(loop.continueLabel);
        jumpIfFalse(*stmt.expression, loop.breakLabel);
        loopBody(*stmt.then, loop);
        emit_.branch(ActionCode::Jump, loop.continueLabel, stmt.position);
        emit_.bind(loop.breakLabel);
    }

    void doWhileStatement(const Stmt &stmt)
    {
        const int top = emit_.newLabel();
        const Loop loop{emit_.newLabel(), emit_.newLabel()};
        emit_.bind(top);
        loopBody(*stmt.then, loop);
        emit_.bind(loop.continueLabel);
        value(*stmt.expression);
        emit_.branch(ActionCode::If, top, stmt.position);
        emit_.bind(loop.breakLabel);
    }

    void forStatement(const Stmt &stmt)
    {
        if (stmt.init)
            statement(*stmt.init);
        const int top = emit_.newLabel();
        const Loop loop{emit_.newLabel(), emit_.newLabel()};
        emit_.bind(top);
        if (stmt.expression)
            jumpIfFalse(*stmt.expression, loop.breakLabel);
        loopBody(*stmt.then, loop);
        emit_.bind(loop.continueLabel);
        if (stmt.update)
            effect(*stmt.update);
        emit_.branch(ActionCode::Jump, top, stmt.position);
        emit_.bind(loop.breakLabel);
    }

    // break or continue: a jump to the innermost loop's end or next round.
    void jumpStatement(const Stmt &stmt)
    {
        const Loop &loop = loops_.back();
        emit_.branch(ActionCode::Jump, stmt.kind == StmtKind::Break ? loop.breakLabel : loop.continueLabel,
                     stmt.position);
    }

    void loopBody(const Stmt &body, Loop loop)
    {
        loops_.push_back(loop);
        statement(body);
        loops_.pop_back();
    }

    void withStatement(const Stmt &stmt)
    {
        value(*stmt.expression);
        // Timeline functions inside the block are sent to the with object as method calls, so the
        // object is kept in a register while the block runs.
        std::optional<int> objectRegister;
        if (CallsTimelineFunction(*stmt.then)) {
            objectRegister = registers_.take(stmt.position);
            emit_.record(ActionCode::StoreRegister,
                         swfformat::StoreRegisterAction{static_cast<std::uint8_t>(*objectRegister)}, stmt.position);
        }
        withObjects_.push_back(objectRegister);
        const std::size_t block = emit_.beginWith(stmt.position);
        statement(*stmt.then);
        emit_.endBlock(block, stmt.position);
        withObjects_.pop_back();
        if (objectRegister)
            registers_.give(*objectRegister);
    }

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

    void jumpIfFalse(const Expr &condition, int label)
    {
        if (condition.kind == ExprKind::Unary && condition.text == "!") {
            value(*condition.object);
        } else {
            value(condition);
            emit_.action(ActionCode::Not);
        }
        emit_.branch(ActionCode::If, label, condition.position);
    }

    // ---- expressions ------------------------------------------------------------------------

    // Evaluates `expr` for its effect only: nothing stays on the stack.
    void effect(const Expr &expr)
    {
        switch (expr.kind) {
        case ExprKind::Assign:
            assign(expr, false);
            return;
        case ExprKind::Update:
            update(expr, false);
            return;
        case ExprKind::Call:
            if (builtinCall(expr, false))
                return;
            break;
        default:
            break;
        }
        value(expr);
        emit_.action(ActionCode::Pop);
    }

    // Evaluates `expr`, leaving exactly one value on the stack. A switch over the expression
    // kinds; the longer kinds have their own functions.
    void value(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        switch (expr.kind) {
        case ExprKind::Number: emit_.pushNumber(expr.number, at); return;
        case ExprKind::String: emit_.pushString(expr.text, at); return;
        case ExprKind::Boolean: emit_.pushBoolean(expr.boolean, at); return;
        case ExprKind::Null: emit_.pushNull(at); return;
        case ExprKind::Undefined: emit_.pushUndefined(at); return;
        case ExprKind::Identifier:
            emit_.pushString(expr.text, at);
            emit_.action(ActionCode::GetVariable);
            return;
        case ExprKind::Member:
            value(*expr.object);
            emit_.pushString(MemberName(expr.text), at);
            emit_.action(ActionCode::GetMember);
            return;
        case ExprKind::Index:
            value(*expr.object);
            value(*expr.index);
            emit_.action(ActionCode::GetMember);
            return;
        case ExprKind::Call:
            if (!builtinCall(expr, true))
                call(expr);
            return;
        case ExprKind::New: newObject(expr); return;
        case ExprKind::Unary: unary(expr); return;
        case ExprKind::Binary: binary(expr); return;
        case ExprKind::Logical: logical(expr); return;
        case ExprKind::Conditional: conditional(expr); return;
        case ExprKind::Assign: assign(expr, true); return;
        case ExprKind::Update: update(expr, true); return;
        }
    }

    void newObject(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        pushArguments(expr.arguments, at);
        if (expr.object->kind == ExprKind::Identifier) {
            emit_.pushString(expr.object->text, at);
            emit_.action(ActionCode::NewObject);
        } else if (expr.object->kind == ExprKind::Member) {
            value(*expr.object->object);
            emit_.pushString(expr.object->text, at);
            emit_.action(ActionCode::NewMethod);
        } else {
            FailCodegen(at, "'new' needs a constructor name");
        }
    }

    // a && b: a when a is falsy, else b.  a || b: a when a is truthy, else b.
    void logical(const Expr &expr)
    {
        const int end = emit_.newLabel();
        value(*expr.left);
        emit_.action(ActionCode::PushDuplicate);
        if (expr.text == "&&")
            emit_.action(ActionCode::Not);
        emit_.branch(ActionCode::If, end, expr.position);
        emit_.action(ActionCode::Pop);
        value(*expr.index);
        emit_.bind(end);
    }

    void conditional(const Expr &expr)
    {
        const int otherwise = emit_.newLabel();
        const int end = emit_.newLabel();
        jumpIfFalse(*expr.left, otherwise);
        value(*expr.index);
        emit_.branch(ActionCode::Jump, end, expr.position);
        emit_.bind(otherwise);
        value(*expr.otherwise);
        emit_.bind(end);
    }

    static std::string MemberName(const std::string &name) { return CanonicalProperty(name).value_or(name); }

    void unary(const Expr &expr)
    {
        const SourcePosition at = expr.position;
        if (expr.text == "-" && expr.object->kind == ExprKind::Number) {
            emit_.pushNumber(-expr.object->number, at);
            return;
        }
        if (expr.text == "-") {
            emit_.pushNumber(0, at);
            value(*expr.object);
            emit_.action(ActionCode::Subtract);
            return;
        }
        value(*expr.object);
        if (expr.text == "!")
            emit_.action(ActionCode::Not);
        else if (expr.text == "+")
            emit_.action(ActionCode::ToNumber);
        else if (expr.text == "~") {
            emit_.pushNumber(-1, at);
            emit_.action(ActionCode::BitXor);
        } else if (expr.text == "typeof")
            emit_.action(ActionCode::TypeOf);
    }

    // Code for a binary operator applied to the two topmost values (left below right).
    void binaryOperator(const std::string &op, SourcePosition at)
    {
        static const std::map<std::string, ActionCode, std::less<>> simple = {
            {"+", ActionCode::Add2},       {"-", ActionCode::Subtract},     {"*", ActionCode::Multiply},
            {"/", ActionCode::Divide},     {"%", ActionCode::Modulo},       {"==", ActionCode::Equals2},
            {"<", ActionCode::Less2},      {"&", ActionCode::BitAnd},       {"|", ActionCode::BitOr},
            {"^", ActionCode::BitXor},     {"<<", ActionCode::BitLShift},   {">>", ActionCode::BitRShift},
            {">>>", ActionCode::BitURShift}};
        if (auto it = simple.find(op); it != simple.end()) {
            emit_.action(it->second);
            return;
        }
        // SWF 5 has only "less than"; the others are built from it with operands swapped or the
        // result negated, keeping left-to-right evaluation.
        if (op == "!=") {
            emit_.action(ActionCode::Equals2);
            emit_.action(ActionCode::Not);
        } else if (op == ">") {
            emit_.action(ActionCode::StackSwap);
            emit_.action(ActionCode::Less2);
        } else if (op == "<=") {
            emit_.action(ActionCode::StackSwap);
            emit_.action(ActionCode::Less2);
            emit_.action(ActionCode::Not);
        } else if (op == ">=") {
            emit_.action(ActionCode::Less2);
            emit_.action(ActionCode::Not);
        } else {
            FailCodegen(at, "operator '" + op + "' is not supported");
        }
    }

    void binary(const Expr &expr)
    {
        // Under == and != undefined and null are equal to the same values, and null is the push
        // type that every SWF reader knows, so comparisons with undefined push null.
        const bool equality = expr.text == "==" || expr.text == "!=";
        for (const Expr *operand : {expr.left.get(), expr.index.get()}) {
            if (equality && operand->kind == ExprKind::Undefined)
                emit_.pushNull(operand->position);
            else
                value(*operand);
        }
        binaryOperator(expr.text, expr.position);
    }

    void pushArguments(const std::vector<ExprPtr> &arguments, SourcePosition at)
    {
        // The last argument is pushed first, then the count.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            value(**it);
        emit_.pushNumber(static_cast<double>(arguments.size()), at);
    }

    void call(const Expr &expr)
    {
        const Expr &callee = *expr.object;
        const SourcePosition at = expr.position;
        pushArguments(expr.arguments, at);
        switch (callee.kind) {
        case ExprKind::Identifier:
            emit_.pushString(callee.text, at);
            emit_.action(ActionCode::CallFunction);
            return;
        case ExprKind::Member:
            value(*callee.object);
            emit_.pushString(CanonicalMethod(callee.text), at);
            emit_.action(ActionCode::CallMethod);
            return;
        case ExprKind::Index:
            value(*callee.object);
            value(*callee.index);
            emit_.action(ActionCode::CallMethod);
            return;
        default:
            // Calling a function value: CallMethod with an undefined name calls the object itself.
            value(callee);
            emit_.pushUndefined(at);
            emit_.action(ActionCode::CallMethod);
            return;
        }
    }

    void expectArguments(const Expr &call, const std::string &name, std::size_t least, std::size_t most)
    {
        const std::size_t count = call.arguments.size();
        if (count >= least && count <= most)
            return;
        std::string wanted = least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
        FailCodegen(call.position, name + " expects " + wanted + (most == 1 && least == 1 ? " argument" : " arguments") +
                                ", not " + std::to_string(count));
    }

    // The global functions with their own actions. Returns false when `expr` is not one of them.
    // With `needValue`, leaves one value (undefined for those that have none).
    bool builtinCall(const Expr &expr, bool needValue)
    {
        const Expr &callee = *expr.object;
        if (callee.kind != ExprKind::Identifier)
            return false;
        const std::string name = Lower(callee.text);
        if (valueFunctionCall(expr, name)) {
            if (!needValue)
                emit_.action(ActionCode::Pop);
            return true;
        }
        if (IsTimelineFunction(name) && !withObjects_.empty() && withObjects_.back()) {
            timelineMethodCall(expr, *withObjects_.back(), needValue);
            return true;
        }
        if (!actionFunctionCall(expr, name))
            return false;
        if (needValue)
            emit_.pushUndefined(expr.position);
        return true;
    }

    // int, eval, random and getTimer: one action that leaves a value.
    bool valueFunctionCall(const Expr &expr, const std::string &name)
    {
        const std::string &spelled = expr.object->text;
        static const std::map<std::string, ActionCode, std::less<>> valueFunctions = {
            {"int", ActionCode::ToInteger}, {"eval", ActionCode::GetVariable}, {"random", ActionCode::RandomNumber}};
        if (auto it = valueFunctions.find(name); it != valueFunctions.end()) {
            expectArguments(expr, spelled, 1, 1);
            value(*expr.arguments[0]);
            emit_.action(it->second);
            return true;
        }
        if (name == "gettimer") {
            expectArguments(expr, spelled, 0, 0);
            emit_.action(ActionCode::GetTime);
            return true;
        }
        return false;
    }

    // The global functions without a value (stop, gotoAndPlay, getURL, trace ...).
    bool actionFunctionCall(const Expr &expr, const std::string &name)
    {
        const std::string &spelled = expr.object->text;
        const auto &args = expr.arguments;
        static const std::map<std::string, ActionCode, std::less<>> plainActions = {
            {"stop", ActionCode::Stop},           {"play", ActionCode::Play},
            {"nextframe", ActionCode::NextFrame}, {"prevframe", ActionCode::PreviousFrame},
            {"stopallsounds", ActionCode::StopSounds}, {"togglehighquality", ActionCode::ToggleQuality}};
        if (auto it = plainActions.find(name); it != plainActions.end()) {
            expectArguments(expr, spelled, 0, 0);
            emit_.action(it->second);
        } else if (name == "gotoandplay" || name == "gotoandstop") {
            if (args.size() == 2)
                FailCodegen(expr.position, spelled + " with a scene is not supported");
            expectArguments(expr, spelled, 1, 1);
            gotoFrame(*args[0], name == "gotoandplay");
        } else if (name == "geturl") {
            expectArguments(expr, spelled, 1, 3);
            getUrl(expr, spelled);
        } else if (name == "fscommand") {
            expectArguments(expr, spelled, 1, 2);
            fsCommand(expr);
        } else if (name == "trace") {
            expectArguments(expr, spelled, 1, 1);
            value(*args[0]);
            emit_.action(ActionCode::Trace);
        } else {
            return false;
        }
        return true;
    }

    // gotoAndStop(frame) and friends inside a with block: a method call on the with object.
    void timelineMethodCall(const Expr &expr, int objectRegister, bool needValue)
    {
        const std::string name = CanonicalMethod(expr.object->text);
        const bool isGoto = name == "gotoAndPlay" || name == "gotoAndStop";
        expectArguments(expr, expr.object->text, isGoto ? 1 : 0, isGoto ? 1 : 0);
        pushArguments(expr.arguments, expr.position);
        emit_.pushRegister(objectRegister, expr.position);
        emit_.pushString(name, expr.position);
        emit_.action(ActionCode::CallMethod);
        if (!needValue)
            emit_.action(ActionCode::Pop);
    }

    void gotoFrame(const Expr &frame, bool play)
    {
        const SourcePosition at = frame.position;
        if (frame.kind == ExprKind::String) {
            emit_.record(ActionCode::GoToLabel, swfformat::GoToLabelAction{frame.text}, at);
        } else if (frame.kind == ExprKind::Number && frame.number >= 1 && frame.number <= 65536 &&
                   frame.number == std::trunc(frame.number)) {
            const auto index = static_cast<std::uint16_t>(frame.number - 1); // frames count from 0 here
            emit_.record(ActionCode::GotoFrame, swfformat::GotoFrameAction{index}, at);
        } else {
            value(frame);
            emit_.record(ActionCode::GotoFrame2, swfformat::GotoFrame2Action{play, std::nullopt}, at);
            return;
        }
        // GotoFrame and GoToLabel leave the clip stopped.
        if (play)
            emit_.action(ActionCode::Play);
    }

    // getURL(url [, window [, method]]).
    void getUrl(const Expr &expr, const std::string &spelledName)
    {
        const auto &args = expr.arguments;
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
        const bool literalWindow = args.size() < 2 || args[1]->kind == ExprKind::String;
        if (method == 0 && args[0]->kind == ExprKind::String && literalWindow) {
            const std::string window = args.size() < 2 ? std::string() : args[1]->text;
            emit_.record(ActionCode::GetURL, swfformat::GetURLAction{args[0]->text, window}, expr.position);
            return;
        }
        value(*args[0]);
        if (args.size() < 2)
            emit_.pushString("", expr.position);
        else
            value(*args[1]);
        emit_.record(ActionCode::GetURL2, swfformat::GetURL2Action{method, false, false}, expr.position);
    }

    // fscommand(command [, arguments]) is a getURL of "FSCommand:command".
    void fsCommand(const Expr &expr)
    {
        const auto &args = expr.arguments;
        const bool literal = args[0]->kind == ExprKind::String && (args.size() < 2 || args[1]->kind == ExprKind::String);
        if (literal) {
            const std::string parameters = args.size() < 2 ? std::string() : args[1]->text;
            emit_.record(ActionCode::GetURL, swfformat::GetURLAction{"FSCommand:" + args[0]->text, parameters},
                         expr.position);
            return;
        }
        emit_.pushString("FSCommand:", expr.position);
        value(*args[0]);
        emit_.action(ActionCode::Add2);
        if (args.size() < 2)
            emit_.pushString("", expr.position);
        else
            value(*args[1]);
        emit_.record(ActionCode::GetURL2, swfformat::GetURL2Action{}, expr.position);
    }

    // ---- assignment -------------------------------------------------------------------------
    //
    // A Set action takes its target (name, or object and member name) below the value. When the
    // target's parts have no side effects they are simply evaluated again where needed (to read
    // the current value, or below a value computed first); otherwise they are kept in registers.

    static bool IsPure(const Expr &expr)
    {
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
        if (expr.kind == ExprKind::Assign || expr.kind == ExprKind::Update || expr.kind == ExprKind::Call ||
            expr.kind == ExprKind::New)
            return true;
        for (const Expr *child : {expr.object.get(), expr.index.get(), expr.left.get(), expr.otherwise.get()})
            if (child && HasSideEffects(*child))
                return true;
        return false;
    }

    // Pushes the parts of a target whose parts are pure.
    void pushTargetParts(const Expr &target)
    {
        if (target.kind == ExprKind::Identifier) {
            emit_.pushString(target.text, target.position);
            return;
        }
        value(*target.object);
        if (target.kind == ExprKind::Member)
            emit_.pushString(MemberName(target.text), target.position);
        else
            value(*target.index);
    }

    // Reads the current value of a pure target.
    void readPureTarget(const Expr &target)
    {
        pushTargetParts(target);
        emit_.action(target.kind == ExprKind::Identifier ? ActionCode::GetVariable : ActionCode::GetMember);
    }

    // Stores the value on top of the stack into a pure target, leaving a copy of it on the stack:
    // value, duplicate, then the parts each swapped below the copy.
    void storeKeepingValue(const Expr &target)
    {
        emit_.action(ActionCode::PushDuplicate);
        if (target.kind == ExprKind::Identifier) {
            emit_.pushString(target.text, target.position);
            emit_.action(ActionCode::StackSwap);
            emit_.action(ActionCode::SetVariable);
            return;
        }
        value(*target.object);
        emit_.action(ActionCode::StackSwap);
        if (target.kind == ExprKind::Member)
            emit_.pushString(MemberName(target.text), target.position);
        else
            value(*target.index);
        emit_.action(ActionCode::StackSwap);
        emit_.action(ActionCode::SetMember);
    }

    // The value an assignment stores: the right side, or for a compound operator the current
    // value combined with it. `readCurrent` pushes the current value.
    template <class ReadCurrent> void assignedValue(const Expr &expr, ReadCurrent readCurrent)
    {
        if (expr.text == "=") {
            value(*expr.index);
            return;
        }
        readCurrent();
        value(*expr.index);
        binaryOperator(expr.text.substr(0, expr.text.size() - 1), expr.position);
    }

    void assign(const Expr &expr, bool needValue)
    {
        const Expr &target = *expr.object;
        // Evaluating the value before the target's parts is only invisible when the value
        // cannot change what the parts evaluate to.
        if (IsPure(target) && needValue && !HasSideEffects(*expr.index)) {
            assignedValue(expr, [&] { readPureTarget(target); });
            storeKeepingValue(target);
            return;
        }
        if (IsPure(target) || expr.text == "=") {
            pushTargetParts(target);
            assignedValue(expr, [&] { readPureTarget(target); });
            storeResult(target, needValue);
            return;
        }
        // A compound assignment to a target with side effects: its parts go to registers.
        StoredTarget stored = storeTargetParts(target);
        assignedValue(expr, [&] { readStoredTarget(stored); });
        storeResult(target, needValue);
        release(stored);
    }

    void update(const Expr &expr, bool needValue)
    {
        const Expr &target = *expr.object;
        const ActionCode step = expr.text == "++" ? ActionCode::Increment : ActionCode::Decrement;
        if (IsPure(target) && needValue) {
            readPureTarget(target);
            if (expr.prefix) {
                emit_.action(step);
                storeKeepingValue(target);
            } else {
                // x++ yields the old value as a number; the new one goes to the target.
                emit_.action(ActionCode::ToNumber);
                emit_.action(ActionCode::PushDuplicate);
                emit_.action(step);
                storeKeepingValue(target);
                emit_.action(ActionCode::Pop);
            }
            return;
        }
        if (IsPure(target)) {
            pushTargetParts(target);
            readPureTarget(target);
            emit_.action(step);
            storeResult(target, false);
            return;
        }
        StoredTarget stored = storeTargetParts(target);
        readStoredTarget(stored);
        std::optional<int> old;
        if (needValue && !expr.prefix) {
            emit_.action(ActionCode::ToNumber);
            old = store(expr.position);
        }
        emit_.action(step);
        storeResult(target, needValue && expr.prefix);
        release(stored);
        if (old) {
            emit_.pushRegister(*old, expr.position);
            registers_.give(*old);
        }
    }

    // Target parts kept in registers (the object; the index of an Index target), already pushed
    // below the value to come.
    struct StoredTarget {
        const Expr *expr;
        int objectRegister = -1;
        int indexRegister = -1;
    };

    StoredTarget storeTargetParts(const Expr &target)
    {
        StoredTarget stored{&target};
        value(*target.object);
        stored.objectRegister = store(target.position);
        if (target.kind == ExprKind::Member) {
            emit_.pushString(MemberName(target.text), target.position);
        } else {
            value(*target.index);
            stored.indexRegister = store(target.position);
        }
        return stored;
    }

    void readStoredTarget(const StoredTarget &stored)
    {
        const SourcePosition at = stored.expr->position;
        emit_.pushRegister(stored.objectRegister, at);
        if (stored.expr->kind == ExprKind::Member)
            emit_.pushString(MemberName(stored.expr->text), at);
        else
            emit_.pushRegister(stored.indexRegister, at);
        emit_.action(ActionCode::GetMember);
    }

    void release(const StoredTarget &stored)
    {
        for (int reg : {stored.objectRegister, stored.indexRegister})
            if (reg >= 0)
                registers_.give(reg);
    }

    // The Set action for a target whose parts lie below the value; with `needValue` the value is
    // kept in a register and pushed again afterwards.
    void storeResult(const Expr &target, bool needValue)
    {
        std::optional<int> result;
        if (needValue)
            result = store(target.position);
        emit_.action(target.kind == ExprKind::Identifier ? ActionCode::SetVariable : ActionCode::SetMember);
        if (result) {
            emit_.pushRegister(*result, target.position);
            registers_.give(*result);
        }
    }

    int store(SourcePosition at)
    {
        const int number = registers_.take(at);
        emit_.record(ActionCode::StoreRegister, swfformat::StoreRegisterAction{static_cast<std::uint8_t>(number)}, at);
        return number;
    }

    Emitter emit_;
    Registers registers_;
    std::vector<Loop> loops_;
    std::vector<std::optional<int>> withObjects_; // register of each enclosing with object, if kept
};

} // namespace

std::optional<std::vector<std::uint8_t>> GenerateActions(const std::vector<StmtPtr> &program, CompileError &error)
{
    try {
        return Codegen().run(program);
    } catch (const CodegenFailure &failure) {
        error = failure.error;
        return std::nullopt;
    }
}

} // namespace quillo::swfkit
