// One handler per action code. Operands come off the context's stack last pushed first; results
// go back on it. Handlers that move the loop (jumps, blocks, function bodies) change the cursor.
#include "platform/swfplayer/Avm1.h"

#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace quillo::swfplayer {

using namespace avm1;

// ---------------------------------------------------------------- shared by the handlers

Avm1Value Avm1::BoolResult(bool b) const
{
    // SWF 4 movies have no boolean type, so comparisons give 1 or 0 there; SWF 5 and later get
    // true or false.
    return m_version >= 5 ? Avm1Value(b) : Avm1Value(b ? 1.0 : 0.0);
}

void Avm1::NumberOperator(Context &cx, double (*op)(double, double))
{
    // The right operand is on top, so it is popped first; pushing 10 then 3 and running Subtract
    // gives 10 - 3 = 7.
    double b = ToNumber(cx.Pop()), a = ToNumber(cx.Pop());
    cx.Push(op(a, b));
}

// Pops b, then a, and pushes op(a, b): the operators on whole script values.
void Avm1::ValueOperator(Context &cx, Avm1Value (*op)(Avm1 &, const Avm1Value &, const Avm1Value &))
{
    // Same order as NumberOperator, but the values are passed unconverted, so op decides how to
    // mix types.
    Avm1Value b = cx.Pop(), a = cx.Pop();
    cx.Push(op(*this, a, b));
}

void Avm1::IntegerOperator(Context &cx, int32_t (*op)(int32_t, int32_t))
{
    // Both operands are converted through ToNumber and then to 32-bit integers before op runs; the
    // result goes back as a number.
    int32_t b = ToInt32(ToNumber(cx.Pop())), a = ToInt32(ToNumber(cx.Pop()));
    cx.Push(double(op(a, b)));
}

// The argument count, then that many arguments, first argument on top (undefined for each that
// the stack does not hold).
std::vector<Avm1Value> Avm1::PopArguments(Context &cx)
{
    // The count is converted with ToNumber like any value, so a string count works.
    double n = ToNumber(cx.Pop());
    // NaN, zero, negative and counts of 100000 or more give no arguments; 2.7 gives 2. The count's
    // fraction is dropped by the cast.
    size_t count = n > 0 && n < 1e5 ? static_cast<size_t>(n) : 0;
    // Each argument is charged before any is popped, so a huge count aborts before the loop.
    Charge(count);
    std::vector<Avm1Value> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i)
        args.push_back(cx.Pop());
    return args;
}

// A clip named by a clip object or by a target path relative to the current target.
DisplayObject *Avm1::ClipOfValue(Context &cx, const Avm1Value &v)
{
    // A non-clip object gives null rather than being read as a path; any other value is turned
    // into a string and resolved from the current target.
    return v.IsObject() ? ClipOf(v.object) : ResolveTarget(ToString(v), cx.target);
}

void Avm1::CallValue(Context &cx, const Avm1Value &fn, Avm1Object *self, std::vector<Avm1Value> &args)
{
    // Script functions get the argument vector as is; anything else goes through Call, which
    // yields undefined for non-functions, so CallValue always pushes exactly one value.
    if (fn.IsObject() && fn.object->script)
        cx.Push(CallScript(fn.object, self, args));
    else
        cx.Push(Call(fn, self, std::move(args)));
}

// ---------------------------------------------------------------- timeline control (SWF 3)

void Avm1::ActionNextFrame(Context &cx)
{
    // Only timelines that are clips move; the player receives the frame one past the current one
    // and decides what an out-of-range frame does.
    if (cx.target && cx.target->IsClip())
        m_player.GotoFrame(*cx.target, cx.target->currentFrame + 1, false);
}

void Avm1::ActionPreviousFrame(Context &cx)
{
    if (cx.target && cx.target->IsClip())
        m_player.GotoFrame(*cx.target, cx.target->currentFrame - 1, false);
}

void Avm1::ActionPlay(Context &cx)
{
    if (cx.target)
        m_player.Play(*cx.target);
}

void Avm1::ActionStop(Context &cx)
{
    if (cx.target)
        m_player.Stop(*cx.target);
}

void Avm1::ActionStopSounds(Context &)
{
    m_player.StopAllSounds();
}

void Avm1::ActionGotoFrame(Context &cx, const Record &rec)
{
    // The record holds a zero-based frame and the player takes one-based numbers, hence the + 1:
    // frame 0 in the record is frame 1.
    if (cx.target && cx.target->IsClip())
        m_player.GotoFrame(*cx.target, rec.As<swfformat::GotoFrameAction>().frame + 1, false);
}

void Avm1::ActionGoToLabel(Context &cx, const Record &rec)
{
    if (cx.target && cx.target->IsClip())
        m_player.GotoLabel(*cx.target, rec.As<swfformat::GoToLabelAction>().label, false);
}

void Avm1::ActionGetURL(Context &, const Record &rec)
{
    const auto &op = rec.As<swfformat::GetURLAction>();
    m_player.GetUrl(op.url, op.target);
}

// Every frame is loaded, so the following actions are skipped only for a frame that does not exist.
void Avm1::ActionWaitForFrame(Context &cx, const Record &rec, Cursor &at)
{
    const auto &op = rec.As<swfformat::WaitForFrameAction>();
    // Frames are zero-based here as well, so frame 10 on a 10-frame timeline counts as missing and
    // triggers the skip.
    if (cx.target && cx.target->timeline && op.frame >= cx.target->timeline->TotalFrames()) {
        // Example: WaitForFrame at record 4 with skipCount 2 skips records 5 and 6 and resumes at
        // record 7.
        size_t skipTo = at.index + 1 + op.skipCount;
        // Skipping past the last record sets next to the range end, which makes Execute stop.
        at.next = skipTo < at.block.records.size() ? at.block.records[skipTo].offset : at.end;
    }
}

void Avm1::ActionSetTarget(Context &cx, const Record &rec)
{
    const std::string &target = rec.As<swfformat::SetTargetAction>().target;
    // Paths are resolved from the script's own timeline (base), not from the previous SetTarget,
    // and the empty string returns to base.
    cx.target = target.empty() ? cx.base : ResolveTarget(target, cx.base);
}

// ---------------------------------------------------------------- stack and arithmetic (SWF 4)

void Avm1::ActionPush(Context &cx, const Record &rec)
{
    // A single Push record can push several values, in record order, so the last one ends on top.
    for (const swfformat::PushValue &v : rec.As<swfformat::PushAction>().values) {
        using T = swfformat::PushType;
        switch (v.type) {
        case T::String: cx.Push(v.string); break;
        case T::Float:
        case T::Double: cx.Push(v.number); break;
        case T::Null: cx.Push(Avm1Value::Null()); break;
        case T::Undefined: cx.Push(Avm1Value()); break;
        // A register outside this context's file, for example any register outside a
        // DefineFunction2 body, pushes undefined.
        case T::Register: cx.Push(v.index < cx.registers.size() ? cx.registers[v.index] : Avm1Value()); break;
        case T::Boolean: cx.Push(v.boolean); break;
        case T::Integer: cx.Push(double(v.integer)); break;
        case T::Constant8:
        case T::Constant16:
            // The constant index is checked against the pool currently in effect; without a pool,
            // or past its end, undefined is pushed.
            cx.Push(cx.constants && v.index < cx.constants->size() ? Avm1Value((*cx.constants)[v.index]) : Avm1Value());
            break;
        }
    }
}

void Avm1::ActionPop(Context &cx)
{
    cx.Pop();
}
void Avm1::ActionAdd(Context &cx)
{
    NumberOperator(cx, [](double a, double b) { return a + b; });
}
void Avm1::ActionSubtract(Context &cx)
{
    NumberOperator(cx, [](double a, double b) { return a - b; });
}
void Avm1::ActionMultiply(Context &cx)
{
    NumberOperator(cx, [](double a, double b) { return a * b; });
}

// SWF 4 players show a division by zero as "#ERROR#".
void Avm1::ActionDivide(Context &cx)
{
    double b = ToNumber(cx.Pop()), a = ToNumber(cx.Pop());
    // Only SWF 4 gets the error string; later versions push the IEEE result, such as infinity for
    // 1/0 or NaN for 0/0.
    if (b == 0 && m_version < 5)
        cx.Push("#ERROR#");
    else
        cx.Push(a / b);
}

void Avm1::ActionEquals(Context &cx)
{
    double b = ToNumber(cx.Pop()), a = ToNumber(cx.Pop());
    cx.Push(BoolResult(a == b));
}

void Avm1::ActionLess(Context &cx)
{
    double b = ToNumber(cx.Pop()), a = ToNumber(cx.Pop());
    cx.Push(BoolResult(a < b));
}

void Avm1::ActionAnd(Context &cx)
{
    bool b = ToBool(cx.Pop()), a = ToBool(cx.Pop());
    cx.Push(BoolResult(a && b));
}

void Avm1::ActionOr(Context &cx)
{
    bool b = ToBool(cx.Pop()), a = ToBool(cx.Pop());
    cx.Push(BoolResult(a || b));
}

void Avm1::ActionNot(Context &cx)
{
    cx.Push(BoolResult(!ToBool(cx.Pop())));
}

void Avm1::ActionStringEquals(Context &cx)
{
    std::string b = ToString(cx.Pop()), a = ToString(cx.Pop());
    cx.Push(BoolResult(a == b));
}

void Avm1::ActionStringLength(Context &cx)
{
    // Counts bytes of the string, which is why the multibyte code shares this handler.
    cx.Push(double(ToString(cx.Pop()).size()));
}

void Avm1::ActionStringAdd(Context &cx)
{
    std::string b = ToString(cx.Pop()), a = ToString(cx.Pop());
    cx.Push(a + b);
}

// string, 1-based index, count -> substring
void Avm1::ActionStringExtract(Context &cx)
{
    double count = ToNumber(cx.Pop()), index = ToNumber(cx.Pop());
    std::string s = ToString(cx.Pop());
    // ClampToLong bounds huge or odd numbers before the conversion to 1-based indexing.
    long long i = ClampToLong(index) - 1;
    long long n = ClampToLong(count);
    if (i < 0)
        i = 0;
    // Example: "hello", index 2, count 3 gives i = 1, n = 3 and "ell"; index 0 or below reads from
    // the start; a count past the end is cut off by substr; a negative count or a start past the
    // end gives "".
    if (n < 0 || i >= static_cast<long long>(s.size()))
        cx.Push(std::string());
    else
        cx.Push(s.substr(static_cast<size_t>(i), static_cast<size_t>(n)));
}

void Avm1::ActionStringLess(Context &cx)
{
    std::string b = ToString(cx.Pop()), a = ToString(cx.Pop());
    cx.Push(BoolResult(a < b));
}

void Avm1::ActionStringGreater(Context &cx)
{
    std::string b = ToString(cx.Pop()), a = ToString(cx.Pop());
    cx.Push(BoolResult(a > b));
}

void Avm1::ActionToInteger(Context &cx)
{
    double v = ToNumber(cx.Pop());
    // Truncates toward zero, so -2.7 becomes -2; infinities are kept and NaN becomes 0.
    cx.Push(std::isfinite(v) ? std::trunc(v) : (std::isnan(v) ? 0.0 : v));
}

void Avm1::ActionCharToAscii(Context &cx)
{
    std::string s = ToString(cx.Pop());
    // Returns the first byte as 0 to 255; an empty string gives 0.
    cx.Push(s.empty() ? 0.0 : double(static_cast<unsigned char>(s[0])));
}

void Avm1::ActionAsciiToChar(Context &cx)
{
    double v = ToNumber(cx.Pop());
    // Only the low 8 bits of the integer are kept, so 321 gives the byte 65 and -1 gives 255.
    cx.Push(std::string(1, static_cast<char>(ToInt32(v) & 0xFF)));
}

// ---------------------------------------------------------------- control flow (SWF 4)

void Avm1::ActionJump(Context &, const Record &rec, Cursor &at)
{
    // Branch offsets are relative to the end of the branch record, which at.next already holds.
    long long t = static_cast<long long>(at.next) + rec.As<swfformat::BranchAction>().offset;
    // The target may equal at.end, which ends the current range; landing between records is caught
    // by Execute's index lookup.
    if (t < static_cast<long long>(at.begin) || t > static_cast<long long>(at.end))
        throw ScriptAbort("jump outside the block");
    at.next = static_cast<size_t>(t);
}

void Avm1::ActionIf(Context &cx, const Record &rec, Cursor &at)
{
    // The condition is popped whether or not the branch is taken.
    if (ToBool(cx.Pop()))
        ActionJump(cx, rec, at);
}

// Runs the actions of a frame (a number or label, with an optional "target:" part) in place.
void Avm1::ActionCall(Context &cx)
{
    Avm1Value frame = cx.Pop();
    // The popped value is read as "target:frame" or as a bare frame; for example "_root/a:5" runs
    // frame 5 of the clip at _root/a.
    std::string s = ToString(frame), targetPart, framePart;
    DisplayObject *clip = cx.target;
    if (SplitPath(s, targetPart, framePart)) {
        clip = ResolveTarget(targetPart, cx.target);
        s = framePart;
    }
    if (!clip || !clip->timeline)
        return;
    // A string that parses as a number is a frame number; anything else is looked up as a label.
    double n = ParseNumber(s, true);
    int f = std::isnan(n) ? m_player.FrameOfLabel(*clip, s) : ClampToInt(n);
    // Frames are 1-based here; an unknown label or an out-of-range number runs nothing and does
    // not fail.
    if (f < 1 || f > int(clip->timeline->frames.size()))
        return;
    const std::vector<ControlTag> &tags = clip->timeline->frames[f - 1];
    // Each control tag of the frame is charged, including those that are not actions.
    Charge(tags.size());
    for (const ControlTag &tag : tags)
        if (auto *a = std::get_if<DoAction>(&tag)) {
            // Each DoAction runs in a fresh context on the called clip, so its stack, target and
            // constant pool stay separate from the caller's.
            Context sub(*this);
            sub.code = a->actions;
            sub.base = sub.target = clip;
            sub.thisObj = ClipObject(clip);
            Execute(sub, 0, a->actions->size());
        }
}

// ---------------------------------------------------------------- variables, clips, host (SWF 4)

void Avm1::ActionGetVariable(Context &cx)
{
    std::string name = ToString(cx.Pop());
    cx.Push(GetVariableIn(cx, name));
}

void Avm1::ActionSetVariable(Context &cx)
{
    Avm1Value v = cx.Pop();
    std::string name = ToString(cx.Pop());
    SetVariableIn(cx, name, v);
}

// Loading movies or variables into clips is not supported.
void Avm1::ActionGetURL2(Context &cx, const Record &rec)
{
    // The window is on top, so it comes off first; both are popped even when the request is
    // ignored.
    std::string win = ToString(cx.Pop()), url = ToString(cx.Pop());
    const auto &op = rec.As<swfformat::GetURL2Action>();
    // Load requests are dropped, leaving the stack as if they had run.
    if (!op.loadTarget && !op.loadVariables)
        m_player.GetUrl(url, win);
}

void Avm1::ActionGotoFrame2(Context &cx, const Record &rec)
{
    Avm1Value frame = cx.Pop();
    const auto &op = rec.As<swfformat::GotoFrame2Action>();
    // A record with no scene bias adds 0.
    GotoFrameValue(cx.target, frame, op.play, op.sceneBias.value_or(0));
}

void Avm1::ActionSetTarget2(Context &cx)
{
    Avm1Value t = cx.Pop();
    // A clip object is used directly even when it is not under base; anything else becomes a path
    // from base.
    if (t.IsObject() && t.object->isClip) {
        cx.target = t.object->clip;
    } else {
        std::string path = ToString(t);
        cx.target = path.empty() ? cx.base : ResolveTarget(path, cx.base);
    }
}

void Avm1::ActionGetProperty(Context &cx)
{
    int index = ClampToInt(ToNumber(cx.Pop()));
    DisplayObject *clip = ClipOfValue(cx, cx.Pop());
    // Indices outside the property table, or a path that finds no clip, push undefined.
    cx.Push(clip && index >= 0 && index < int(ClipProperties().size()) ? GetClipProperty(*clip, index) : Avm1Value());
}

void Avm1::ActionSetProperty(Context &cx)
{
    Avm1Value v = cx.Pop();
    int index = ClampToInt(ToNumber(cx.Pop()));
    DisplayObject *clip = ClipOfValue(cx, cx.Pop());
    if (clip && index >= 0 && index < int(ClipProperties().size()))
        SetClipProperty(*clip, index, v);
}

// duplicateMovieClip: depth, new name, source
void Avm1::ActionCloneSprite(Context &cx)
{
    double d = ToNumber(cx.Pop());
    std::string name = ToString(cx.Pop());
    DisplayObject *clip = ClipOfValue(cx, cx.Pop());
    // Depths given by the script are shifted by 16384, so depth 1 becomes 16385; a missing source
    // clip leaves nothing on the stack and duplicates nothing.
    if (clip)
        m_player.DuplicateClip(*clip, name, ClampToInt(d) + 16384);
}

void Avm1::ActionRemoveSprite(Context &cx)
{
    DisplayObject *clip = ClipOfValue(cx, cx.Pop());
    // Clips placed by the timeline are left in place; only clips marked as placed by script are
    // removed.
    if (clip && clip->placedByScript)
        m_player.RemoveClip(*clip);
}

// Dragging is not supported; the operands (target, lock, constrain and its rectangle) are consumed.
void Avm1::ActionStartDrag(Context &cx)
{
    cx.Pop();
    cx.Pop();
    // Target and lock come off first; the constrain flag decides whether four rectangle values
    // follow.
    if (ToBool(cx.Pop())) {
        cx.Pop();
        cx.Pop();
        cx.Pop();
        cx.Pop();
    }
}

void Avm1::ActionWaitForFrame2(Context &cx)
{
    cx.Pop();
} // every frame is loaded
void Avm1::ActionTrace(Context &cx)
{
    m_player.Trace(ToString(cx.Pop()));
}

void Avm1::ActionGetTime(Context &cx)
{
    // The clock starts on the first GetTime call in the process and is shared by every player, so
    // times are milliseconds since that call.
    static const auto start = std::chrono::steady_clock::now();
    cx.Push(double(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
}

void Avm1::ActionRandomNumber(Context &cx)
{
    double max = ToNumber(cx.Pop());
    // Per thread: the export worker and the preview run players side by side.
    thread_local uint32_t state = 12345;
    // A linear congruential step on 32-bit unsigned arithmetic, which wraps by definition.
    state = state * 1103515245u + 12345u;
    // The maximum is truncated and the shifted state reduced modulo it: max 10 gives 0 to 9, max
    // 2.5 gives 0 or 1; a maximum below 1, infinite or NaN gives 0.
    cx.Push(max >= 1 && std::isfinite(max) ? double((state >> 8) % static_cast<uint32_t>(std::min(max, 4294967295.0)))
                                           : 0.0);
}

// ---------------------------------------------------------------- functions and locals (SWF 5)

// The pool stays in its record, which the decoded block keeps: nothing is copied.
void Avm1::ActionConstantPool(Context &cx, const Record &rec)
{
    // The pointer stays valid as long as the decoded block is cached, and functions defined
    // afterwards capture it, so they keep using this pool.
    cx.constants = &rec.As<swfformat::ConstantPoolAction>().constants;
}

// DefineFunction and DefineFunction2: the body follows the record and is skipped here.
void Avm1::ActionDefineFunction(Context &cx, const Record &rec, Cursor &at)
{
    auto f = std::make_unique<Avm1ScriptFunction>();
    std::string name;
    uint16_t size = 0;
    // The two record kinds fill the same function object; plain DefineFunction parameters get
    // register 0, which CallScript reads as a named local.
    if (const auto *plain = std::get_if<swfformat::DefineFunctionAction>(&rec.operands)) {
        name = plain->name;
        size = plain->codeSize;
        for (const std::string &param : plain->parameters) {
            f->params.push_back(param);
            f->paramRegisters.push_back(0);
        }
    } else {
        const auto &op = rec.As<swfformat::DefineFunction2Action>();
        name = op.name;
        size = op.codeSize;
        f->isFunction2 = true;
        f->registerCount = op.registerCount;
        f->flags = op.flags;
        for (const swfformat::FunctionParameter &param : op.parameters) {
            f->params.push_back(param.name);
            f->paramRegisters.push_back(param.registerNumber);
        }
    }
    // Example: with this record ending at 20 and a range end of 40, a codeSize of 12 is accepted
    // and the body is bytes 20 to 32; 25 would abort.
    if (size > at.end - at.next)
        throw ScriptAbort("function body runs past the end");
    // Copying the scope and parameters is charged here, when the function is made, in addition to
    // what CallScript charges per call.
    Charge(f->params.size() + cx.scope.size()); // the parameters and the scope copied
    f->code = cx.code;
    // The body shares the block's bytes and is later run through Execute on this same range.
    f->begin = at.next;
    f->end = at.next + size;
    f->scope = cx.scope;
    // The function is bound to the script's own timeline (base), not to a SetTarget target.
    f->target = cx.base;
    f->constants = cx.constants;
    // The body is skipped here; execution continues after it.
    at.next += size;
    Avm1Object *fn = NewObject(m_functionProto);
    fn->script = std::move(f);
    // Every function gets its own prototype object, so instances made with new through different
    // functions do not share one.
    fn->SetOwn("prototype", "prototype", NewObject(m_objectProto));
    // Anonymous functions are pushed for later use; named ones become a local inside a function
    // body, or otherwise a member of the current target clip. Named functions push nothing.
    if (name.empty())
        cx.Push(fn);
    else if (cx.activation)
        cx.activation->SetOwn(Key(name), name, fn);
    else if (cx.target)
        SetMember(Avm1Value(ClipObject(cx.target)), name, fn);
}

void Avm1::ActionDefineLocal(Context &cx)
{
    Avm1Value v = cx.Pop();
    std::string name = ToString(cx.Pop());
    // Outside a function body there is no activation, so var acts like an ordinary variable write.
    if (cx.activation)
        cx.activation->SetOwn(Key(name), name, v);
    else
        SetVariableIn(cx, name, v);
}

void Avm1::ActionDefineLocal2(Context &cx)
{
    std::string name = ToString(cx.Pop());
    // Only declares a local that is not yet there, so an existing value is kept; outside a
    // function body nothing happens.
    if (cx.activation && !cx.activation->FindOwn(Key(name)))
        cx.activation->SetOwn(Key(name), name, Avm1Value());
}

void Avm1::ActionDelete(Context &cx)
{
    std::string name = ToString(cx.Pop());
    Avm1Value o = cx.Pop();
    // A non-object pushes false; the name is keyed by version like every property.
    cx.Push(o.IsObject() ? o.object->RemoveOwn(Key(name)) : false);
}

void Avm1::ActionDelete2(Context &cx)
{
    std::string name = ToString(cx.Pop());
    bool removed = false;
    // One step per scope entry, as the loop may go through all of them.
    Charge(cx.scope.size());
    // The search runs from the innermost scope outward and stops at the first object that had the
    // name, so outer ones with the same name keep it.
    for (auto it = cx.scope.rbegin(); it != cx.scope.rend() && !removed; ++it)
        removed = (*it)->RemoveOwn(Key(name));
    // The current target clip is tried last.
    if (!removed && cx.target)
        removed = ClipObject(cx.target)->RemoveOwn(Key(name));
    cx.Push(removed);
}

// ---------------------------------------------------------------- objects (SWF 5)

// null, then the names of the object's properties and named child clips, the first on top.
void Avm1::PushEnumeration(Context &cx, const Avm1Value &o)
{
    // The null goes in first, so it is left below the names; a script reading names can stop when
    // it reaches null, and a non-object value pushes only the null.
    cx.Push(Avm1Value::Null());
    if (!o.IsObject())
        return;
    std::vector<std::string> names;
    // order holds the keys, which may be lowercased; the stored name gives the spelling as it was
    // set.
    for (const std::string &k : o.object->order)
        names.push_back(o.object->properties.at(k).name);
    // Named child clips are listed after the properties; unnamed children are left out.
    if (o.object->isClip && o.object->clip)
        for (auto &[d, child] : o.object->clip->children)
            if (!child->name.empty())
                names.push_back(child->name);
    // Pushing in reverse leaves the first name on top.
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        cx.Push(*it);
}

void Avm1::ActionEnumerate(Context &cx)
{
    // Enumerate takes a variable name and looks it up; Enumerate2 takes the object value itself.
    PushEnumeration(cx, GetVariableIn(cx, ToString(cx.Pop())));
}
void Avm1::ActionEnumerate2(Context &cx)
{
    PushEnumeration(cx, cx.Pop());
}

void Avm1::ActionEquals2(Context &cx)
{
    ValueOperator(cx, [](Avm1 &vm, const Avm1Value &a, const Avm1Value &b) { return Avm1Value(vm.Equals2(a, b)); });
}

void Avm1::ActionStrictEquals(Context &cx)
{
    ValueOperator(cx,
                  [](Avm1 &vm, const Avm1Value &a, const Avm1Value &b) { return Avm1Value(vm.StrictEquals(a, b)); });
}

void Avm1::ActionGetMember(Context &cx)
{
    std::string name = ToString(cx.Pop());
    Avm1Value o = cx.Pop();
    cx.Push(GetMember(o, name));
}

void Avm1::ActionSetMember(Context &cx)
{
    Avm1Value v = cx.Pop();
    std::string name = ToString(cx.Pop());
    Avm1Value o = cx.Pop();
    SetMember(o, name, v);
}

void Avm1::ActionInitArray(Context &cx)
{
    double n = ToNumber(cx.Pop());
    Avm1Object *a = NewObject(m_arrayProto);
    a->isArray = true;
    // Counts of 1000000 or more give an empty array, but the elements are then left on the stack.
    size_t count = n > 0 && n < 1e6 ? static_cast<size_t>(n) : 0;
    Charge(count);
    // The first value popped becomes element 0.
    for (size_t i = 0; i < count; ++i)
        a->SetOwn(std::to_string(i), std::to_string(i), cx.Pop());
    a->SetOwn("length", "length", double(count));
    cx.Push(a);
}

void Avm1::ActionInitObject(Context &cx)
{
    double n = ToNumber(cx.Pop());
    Avm1Object *o = NewObject(m_objectProto);
    size_t count = n > 0 && n < 1e6 ? static_cast<size_t>(n) : 0;
    Charge(2 * uint64_t(count)); // a value and a name for each property
    // Each property pops its value first and then its name.
    for (size_t i = 0; i < count; ++i) {
        Avm1Value v = cx.Pop();
        std::string name = ToString(cx.Pop());
        o->SetOwn(Key(name), name, v);
    }
    cx.Push(o);
}

// A function by name; `this` is the object the name was found on, else the current target.
void Avm1::ActionCallFunction(Context &cx)
{
    std::string name = ToString(cx.Pop());
    std::vector<Avm1Value> args = PopArguments(cx);
    Avm1Value fn;
    Avm1Object *where = nullptr;
    // `where` records which object held the name, and fn stays undefined when it is not found.
    LookupVariable(cx, name, fn, &where);
    // Names with path separators are resolved again as variable paths, which replaces the plain
    // lookup's result.
    if (name.find_first_of(".:/") != std::string::npos)
        fn = GetVariableIn(cx, name);
    // A function found on a scope object such as a with object gets it as `this`; one found as a
    // global or a local gets the current target's clip object, which is null when there is no
    // target.
    Avm1Object *self = where && where != m_global && where != cx.activation ? where : ClipObject(cx.target);
    // CallValue pushes one value even for non-functions, so the stack stays balanced.
    CallValue(cx, fn, self, args);
}

// object.name(args); an empty or undefined name calls the object itself.
void Avm1::ActionCallMethod(Context &cx)
{
    Avm1Value nameValue = cx.Pop();
    Avm1Value o = cx.Pop();
    std::vector<Avm1Value> args = PopArguments(cx);
    Avm1Value fn;
    Avm1Object *self = o.IsObject() ? o.object : nullptr;
    // An undefined or empty-string name calls the object itself as a function.
    if (nameValue.IsUndefined() || (nameValue.type == Avm1Value::Type::String && nameValue.string.empty()))
        fn = o;
    else
        fn = GetMember(o, ToString(nameValue));
    // The method is looked up on the string value first; only `this` is replaced by a new object
    // carrying the string as __value.
    if (o.type == Avm1Value::Type::String) { // methods of a string value see it boxed
        self = NewObject(m_objectProto);
        self->SetOwn("__value", "__value", o);
    }
    CallValue(cx, fn, self, args);
}

// new ctor(args): a fresh object on the constructor's prototype, unless a built-in returns its own.
void Avm1::Construct(Context &cx, const Avm1Value &ctor)
{
    std::vector<Avm1Value> args = PopArguments(cx);
    // A constructor without an object prototype, or a non-object constructor, gives instances that
    // inherit from Object.prototype.
    Avm1Value protoValue = ctor.IsObject() ? GetMember(ctor, "prototype") : Avm1Value();
    // The instance is made before the call, so the constructor sees it as `this`.
    Avm1Object *obj = NewObject(protoValue.IsObject() ? protoValue.object : m_objectProto);
    if (ctor.IsObject() && ctor.object->IsFunction()) {
        // A script constructor's return value is ignored.
        Avm1Value r = ctor.object->script ? CallScript(ctor.object, obj, args) : Call(ctor, obj, std::move(args));
        // A native may return an object of its own, which replaces the instance.
        if (ctor.object->native && r.IsObject()) {
            cx.Push(r);
            return;
        }
    }
    // A non-function constructor still gives the fresh empty instance, and its arguments have been
    // popped.
    cx.Push(obj);
}

void Avm1::ActionNewObject(Context &cx)
{
    Avm1Value ctor = GetVariableIn(cx, ToString(cx.Pop()));
    Construct(cx, ctor);
}

void Avm1::ActionNewMethod(Context &cx)
{
    Avm1Value nameValue = cx.Pop(), o = cx.Pop();
    // Unlike CallMethod, any name that converts to an empty string, not only the empty string,
    // constructs the object itself.
    Avm1Value ctor = nameValue.IsUndefined() || ToString(nameValue).empty() ? o : GetMember(o, ToString(nameValue));
    Construct(cx, ctor);
}

void Avm1::ActionTargetPath(Context &cx)
{
    Avm1Value o = cx.Pop();
    // Only clip objects have a target path; everything else pushes undefined.
    cx.Push(o.IsObject() && o.object->isClip && o.object->clip ? Avm1Value(TargetPath(o.object->clip)) : Avm1Value());
}

// with (object) { block }: the block follows the record and runs with the object innermost in scope.
void Avm1::ActionWith(Context &cx, const Record &rec, Cursor &at)
{
    uint16_t size = rec.As<swfformat::WithAction>().codeSize;
    // The size is checked before the object is popped, so an oversized block aborts with the stack
    // untouched.
    if (size > at.end - at.next)
        throw ScriptAbort("with block runs past the end");
    Avm1Value o = cx.Pop();
    // A non-object is not added to the scope, but the block runs anyway.
    bool pushed = o.IsObject();
    if (pushed)
        cx.scope.push_back(o.object);
    // The limit counts every scope entry, including a function's captured scope and its
    // activation, not only with blocks.
    if (cx.scope.size() > 16)
        throw ScriptAbort("with blocks nested too deeply");
    // The block runs on the same context and stack, so a Return inside it ends the enclosing code
    // too.
    Execute(cx, at.next, at.next + size);
    if (pushed)
        cx.scope.pop_back();
    at.next += size;
}

// ---------------------------------------------------------------- conversions and operators (SWF 5)

void Avm1::ActionToNumber(Context &cx)
{
    cx.Push(ToNumber(cx.Pop()));
}
void Avm1::ActionToString(Context &cx)
{
    cx.Push(ToString(cx.Pop()));
}

void Avm1::ActionTypeOf(Context &cx)
{
    Avm1Value v = cx.Pop();
    const char *t = "undefined";
    switch (v.type) {
    case Avm1Value::Type::Undefined: t = "undefined"; break;
    case Avm1Value::Type::Null: t = "null"; break;
    case Avm1Value::Type::Bool: t = "boolean"; break;
    case Avm1Value::Type::Number: t = "number"; break;
    case Avm1Value::Type::String: t = "string"; break;
    case Avm1Value::Type::Object:
        // A clip object is reported as a movieclip before the function test applies.
        t = v.object->isClip ? "movieclip" : v.object->IsFunction() ? "function" : "object";
        break;
    }
    cx.Push(t);
}

void Avm1::ActionAdd2(Context &cx)
{
    ValueOperator(cx, [](Avm1 &vm, const Avm1Value &a, const Avm1Value &b) { return vm.Add2(a, b); });
}

void Avm1::ActionLess2(Context &cx)
{
    ValueOperator(cx, [](Avm1 &vm, const Avm1Value &a, const Avm1Value &b) { return vm.Less2(a, b); });
}

void Avm1::ActionGreater(Context &cx)
{
    // a > b is computed as b < a, so it shares Less2's conversions and undefined results.
    ValueOperator(cx, [](Avm1 &vm, const Avm1Value &a, const Avm1Value &b) { return vm.Less2(b, a); });
}

void Avm1::ActionModulo(Context &cx)
{
    // fmod keeps the sign of the dividend: -7 % 3 gives -1.
    NumberOperator(cx, [](double a, double b) { return std::fmod(a, b); });
}
void Avm1::ActionBitAnd(Context &cx)
{
    IntegerOperator(cx, [](int32_t a, int32_t b) { return a & b; });
}
void Avm1::ActionBitOr(Context &cx)
{
    IntegerOperator(cx, [](int32_t a, int32_t b) { return a | b; });
}
void Avm1::ActionBitXor(Context &cx)
{
    IntegerOperator(cx, [](int32_t a, int32_t b) { return a ^ b; });
}

void Avm1::ActionBitLShift(Context &cx)
{
    // Shift counts use only their low five bits, so a shift by 33 shifts by 1; shifting through
    // uint32_t keeps the left shift defined for negative values.
    IntegerOperator(cx, [](int32_t a, int32_t b) { return int32_t(uint32_t(a) << (b & 31)); });
}

void Avm1::ActionBitRShift(Context &cx)
{
    IntegerOperator(cx, [](int32_t a, int32_t b) { return a >> (b & 31); });
}

// The unsigned shift gives a number from 0 to 2^32 - 1, beyond the signed operators' range.
void Avm1::ActionBitURShift(Context &cx)
{
    // The count is popped first, as it is on top.
    int32_t b = ToInt32(ToNumber(cx.Pop()));
    uint32_t a = uint32_t(ToInt32(ToNumber(cx.Pop())));
    // Example: -1 >>> 0 gives 4294967295, which a signed result could not hold.
    cx.Push(double(a >> (b & 31)));
}

void Avm1::ActionIncrement(Context &cx)
{
    cx.Push(ToNumber(cx.Pop()) + 1);
}
void Avm1::ActionDecrement(Context &cx)
{
    cx.Push(ToNumber(cx.Pop()) - 1);
}

// ---------------------------------------------------------------- stack, registers, exceptions (SWF 5 to 7)

void Avm1::ActionPushDuplicate(Context &cx)
{
    // Duplicating an empty stack pushes undefined.
    Avm1Value v = cx.stack.empty() ? Avm1Value() : cx.stack.back();
    cx.Push(v);
}

void Avm1::ActionStackSwap(Context &cx)
{
    // The top is popped into a and pushed back first, so the value that was second ends on top.
    Avm1Value a = cx.Pop(), b = cx.Pop();
    cx.Push(a);
    cx.Push(b);
}

void Avm1::ActionReturn(Context &cx)
{
    // Only the value is stored; Execute's loop test sees cx.returned and stops before the next
    // action.
    cx.returnValue = cx.Pop();
    cx.returned = true;
}

// Copies the top of the stack into a register; the value stays on the stack.
void Avm1::ActionStoreRegister(Context &cx, const Record &rec)
{
    uint8_t r = rec.As<swfformat::StoreRegisterAction>().registerNumber;
    // Registers outside this context's file are ignored; outside a DefineFunction2 body the file
    // may be empty.
    if (r >= cx.registers.size())
        return;
    // With an empty stack the register is cleared to undefined.
    if (cx.stack.empty()) {
        cx.registers[r] = Avm1Value();
        return;
    }
    // Copying the value is charged by the length of its string.
    Charge(ValueWork(cx.stack.back()));
    cx.registers[r] = cx.stack.back();
}

void Avm1::ActionInstanceOf(Context &cx)
{
    Avm1Value ctor = cx.Pop(), o = cx.Pop();
    Avm1Value proto = GetMember(ctor, "prototype");
    bool is = false;
    if (o.IsObject() && proto.IsObject()) {
        int guard = 0;
        // The walk starts at the object's prototype, not at the object itself, and gives up after
        // 64 links, so a cyclic chain ends with false.
        for (Avm1Object *p = o.object->prototype; p && guard < 64 && !is; p = p->prototype, ++guard)
            is = p == proto.object;
    }
    cx.Push(is);
}

void Avm1::ActionThrow(Context &cx)
{
    // The throw unwinds through nested Execute calls until an ActionTry catches it or Run reports
    // it.
    throw ScriptThrow{cx.Pop()};
}

// The try block, an optional catch block and an optional finally block follow the record.
void Avm1::ActionTry(Context &cx, const Record &rec, Cursor &at)
{
    const auto &op = rec.As<swfformat::TryAction>();
    // The blocks lie back to back after the record; example: next 100, try 10, catch 6, finally 4
    // gives try 100–110, catch 110–116, finally 116–120, continuing at 120.
    size_t tryEnd = at.next + op.trySize, catchEnd = tryEnd + (op.hasCatch ? op.catchSize : 0);
    size_t finallyEnd = catchEnd + (op.hasFinally ? op.finallySize : 0);
    if (finallyEnd > at.end)
        throw ScriptAbort("try blocks run past the end");
    std::optional<ScriptThrow> pending;
    try {
        Execute(cx, at.next, tryEnd);
    } catch (ScriptThrow &t) {
        if (op.hasCatch) {
            // The caught value goes to a register when the record names one, else to a variable; a
            // register outside the file drops it but the catch block still runs.
            if (const auto *r = std::get_if<uint8_t>(&op.catchTarget)) {
                if (*r < cx.registers.size())
                    cx.registers[*r] = t.value;
            } else {
                SetVariableIn(cx, std::get<std::string>(op.catchTarget), t.value);
            }
            try {
                // A throw from the catch block is held so that the finally block still runs first.
                Execute(cx, tryEnd, catchEnd);
            } catch (ScriptThrow &again) {
                // Only ScriptThrow is caught; a ScriptAbort passes straight out and skips the
                // finally block.
                pending = again;
            }
        } else {
            pending = t;
        }
    }
    // The finally block runs after a normal try, a handled catch or a pending throw.
    if (op.hasFinally)
        Execute(cx, catchEnd, finallyEnd);
    // A pending throw leaves after finally has run, so at.next is never advanced in that case.
    if (pending)
        throw *pending;
    // Execution resumes after the last of the three blocks.
    at.next = finallyEnd;
}

} // namespace quillo::swfplayer
