// The interpreter loop: the object heap, the work budget, running an action block, script
// function calls and the table that hands every action code to its handler (the handlers are in
// Avm1Actions.cpp).
#include "platform/swfplayer/Avm1.h"

#include "platform/swfformat/ActionCodes.h"
#include "platform/swfplayer/Avm1Internal.h"
#include "platform/swfplayer/DisplayObject.h"
#include "platform/swfplayer/Player.h"

#include <algorithm>

namespace quillo::swfplayer {

using swfformat::ActionCode;

// Builds the prototype objects before anything else, because every later NewObject call and both
// Install functions rely on them; m_displayWorkCharged starts at the player's current count, so
// work the player did before this interpreter existed is never charged.
Avm1::Avm1(Player &player, int swfVersion)
    : m_player(player),
      m_version(swfVersion),
      m_displayWorkCharged(player.DisplayWork())
{
    m_objectProto = NewObject(nullptr);
    m_functionProto = NewObject(m_objectProto);
    m_arrayProto = NewObject(m_objectProto);
    m_clipProto = NewObject(m_objectProto);
    m_global = NewObject(m_objectProto);
    // Globals and clip methods are installed last because they hang native functions and members
    // off the prototypes and the global object made above.
    InstallGlobals();
    InstallClipMethods();
}

Avm1::~Avm1() = default;

std::string Avm1::Key(const std::string &name) const
{
    // Names in SWF 6 and older movies are case-insensitive, so property keys are lowercased there;
    // for example "MyVar" is stored under "myvar" in SWF 6 but kept as written in SWF 7.
    return m_version <= 6 ? avm1::Lower(name) : name;
}

Avm1Object *Avm1::NewObject(Avm1Object *prototype)
{
    // The heap only grows and is freed with the interpreter, so this cap bounds memory for the
    // whole movie, not for one frame.
    if (m_heap.size() >= kMaxObjects)
        throw ScriptAbort("too many objects");
    m_heap.push_back(std::make_unique<Avm1Object>());
    // A null prototype is replaced by Object.prototype once that exists; only the first object on
    // the heap (Object.prototype itself) can be made without a prototype.
    m_heap.back()->prototype = prototype ? prototype : (m_objectProto && m_heap.size() > 1 ? m_objectProto : nullptr);
    return m_heap.back().get();
}

Avm1Object *Avm1::NewNative(Avm1Native fn)
{
    // Native functions inherit from the function prototype, so scripts see them as functions.
    Avm1Object *o = NewObject(m_functionProto);
    o->native = std::move(fn);
    return o;
}

Avm1Object *Avm1::ClipObject(DisplayObject *clip)
{
    // A null clip gives a null object, which callers such as ActionCallFunction pass on as `this`.
    if (!clip)
        return nullptr;
    // The object is made once and cached on the clip, so repeated lookups of the same clip give
    // the same script object and members set on it persist.
    if (!clip->object) {
        clip->object = NewObject(m_clipProto);
        clip->object->clip = clip;
        clip->object->isClip = true;
    }
    return clip->object;
}

DisplayObject *Avm1::ClipOf(Avm1Object *o) const
{
    // Non-clip objects and null both give null, so callers need only one check.
    return o && o->isClip ? o->clip : nullptr;
}

// ---------------------------------------------------------------- the work budget

void Avm1::Charge(uint64_t steps)
{
    // An over-large charge empties the budget rather than taking part of it, so Run refuses every
    // further block of this frame until ResetBudget. A charge exactly equal to what is left
    // succeeds and leaves zero; the next Charge(1) then aborts.
    if (steps > m_budget) {
        m_budget = 0;
        throw ScriptAbort("script ran too long");
    }
    // Subtraction happens only after the comparison, so the unsigned budget never wraps.
    m_budget -= steps;
}

void Avm1::ChargeDisplayWork()
{
    // Charges only the difference since the last call; for example a count that went from 500 to
    // 620 costs 120 steps and the next call starts from 620.
    const uint64_t done = m_player.DisplayWork();
    const uint64_t steps = done - m_displayWorkCharged;
    m_displayWorkCharged = done;
    Charge(steps);
}

// A name is compared with every child's, each comparison up to the name's length.
DisplayObject *Avm1::ChildNamed(const DisplayObject &clip, const std::string &name)
{
    // For example 10 children and a 130-byte name cost 10 * (1 + 130 / 64) = 10 * 3 = 30 steps.
    // The second argument makes the name comparison case-insensitive in SWF 6 and older.
    Charge(uint64_t(clip.children.size()) * (1 + BytesWork(name.size())));
    return clip.ChildByName(name, m_version <= 6);
}

// ---------------------------------------------------------------- calls

Avm1Value Avm1::Call(const Avm1Value &function, Avm1Object *self, std::vector<Avm1Value> args)
{
    // Calling undefined or a non-function object yields undefined instead of an error.
    if (!function.IsObject() || !function.object->IsFunction())
        return {};
    // Natives take priority, so an object holding both a native and a script runs the native.
    if (function.object->native)
        return function.object->native(*this, self, args);
    return CallScript(function.object, self, args);
}

// Sets up the activation (registers, `arguments`, parameters) and runs the function's body.
// Kept in one piece: the DefineFunction2 preload order is easiest to check read top to bottom.
Avm1Value Avm1::CallScript(Avm1Object *fn, Avm1Object *self, std::vector<Avm1Value> &args)
{
    // Callers guarantee fn holds a script; Call and CallValue check this before getting here.
    const Avm1ScriptFunction &f = *fn->script;
    // the scope copied, the arguments object filled, the parameters set
    Charge(f.scope.size() + args.size() + f.params.size());
    // A fresh context means the callee has its own stack and cannot see or disturb the caller's
    // operands.
    Context cx(*this);
    cx.code = f.code;
    cx.base = cx.target = f.target;
    // A function whose defining timeline has been removed still runs, but with no target, so
    // timeline actions in it do nothing instead of aborting the block.
    if (!m_player.IsAlive(cx.target))
        cx.base = cx.target = nullptr;
    // The scope captured at definition plus a new activation object innermost gives closure-like
    // lookup: locals first, then the defining scopes.
    cx.scope = f.scope;
    cx.activation = NewObject(m_objectProto);
    cx.scope.push_back(cx.activation);
    cx.thisObj = self;
    cx.constants = f.constants;
    // The arguments array is always built, even when it is later not stored, because the preload
    // lambda may put it in a register.
    Avm1Object *arguments = NewObject(m_arrayProto);
    arguments->isArray = true;
    // Elements are keyed "0", "1", ... with a length property, the same shape InitArray builds.
    for (size_t i = 0; i < args.size(); ++i)
        arguments->SetOwn(std::to_string(i), std::to_string(i), args[i]);
    arguments->SetOwn("length", "length", double(args.size()));
    if (f.isFunction2) {
        // Register 0 always exists so that a count of 0 still gives a valid register file;
        // preloads start at register 1.
        cx.registers.assign(std::max<size_t>(f.registerCount, 1), Avm1Value());
        // Each preload that is flagged takes the next free register, in the fixed order below; for
        // example flags 0x0001 | 0x0100 with four registers put `this` in r1 and the global object
        // in r2.
        size_t reg = 1;
        // Preloads beyond the register count are dropped silently rather than written out of
        // range.
        auto preload = [&](uint16_t flag, Avm1Value v) {
            if ((f.flags & flag) && reg < cx.registers.size())
                cx.registers[reg++] = std::move(v);
        };
        Avm1Value thisValue = self ? Avm1Value(self) : Avm1Value();
        // The order of these calls decides which register each value lands in, so it must not
        // change.
        preload(0x0001, thisValue);
        preload(0x0004, Avm1Value(arguments));
        // This flag takes a register but only puts undefined in it.
        preload(0x0010, Avm1Value());
        // With no defining timeline the root and parent preloads are null values.
        preload(0x0040, Avm1Value(ClipObject(f.target ? f.target->Root() : nullptr)));
        preload(0x0080, Avm1Value(f.target && f.target->parent ? ClipObject(f.target->parent) : nullptr));
        preload(0x0100, Avm1Value(m_global));
        // Flag 0x0008 keeps `arguments` off the activation; it can still be in a register via
        // 0x0004.
        if (!(f.flags & 0x0008))
            cx.activation->SetOwn("arguments", "arguments", arguments);
        for (size_t i = 0; i < f.params.size(); ++i) {
            Avm1Value v = i < args.size() ? args[i] : Avm1Value();
            // A parameter with register 0, or a register past the file, is stored as a named local
            // on the activation instead.
            uint8_t r = i < f.paramRegisters.size() ? f.paramRegisters[i] : 0;
            if (r && r < cx.registers.size())
                cx.registers[r] = v;
            else
                cx.activation->SetOwn(Key(f.params[i]), f.params[i], v);
        }
    } else {
        // Plain DefineFunction bodies always get `arguments` and named parameters; missing
        // arguments are undefined and extra ones are only in `arguments`.
        cx.activation->SetOwn("arguments", "arguments", arguments);
        for (size_t i = 0; i < f.params.size(); ++i)
            cx.activation->SetOwn(Key(f.params[i]), f.params[i], i < args.size() ? args[i] : Avm1Value());
    }
    // The loop reports a Return through cx.returned rather than Execute's result, so the value is
    // taken from the context.
    Execute(cx, f.begin, f.end);
    // A body that ends without Return gives undefined.
    return cx.returned ? cx.returnValue : Avm1Value();
}

// ---------------------------------------------------------------- the interpreter loop

const Avm1::DecodedBlock &Avm1::Decode(const std::shared_ptr<const Bytes> &code)
{
    // Decoding is cached per byte buffer, so a frame script or function body run many times is
    // parsed once.
    auto it = m_decoded.find(code.get());
    if (it != m_decoded.end())
        return it->second;
    DecodedBlock block;
    block.code = code; // keeps the bytes, so that their address is not reused for other code
    std::string error;
    // Decode errors are cached as well, so each later run of the same bytes fails again at once
    // with the same message.
    auto records = swfformat::DecodeActionRecords(*code, error);
    if (records) {
        block.records = std::move(*records);
        // The index maps each record's starting byte offset to its position, which is how jumps
        // and block starts are checked to land on an action boundary.
        for (size_t i = 0; i < block.records.size(); ++i)
            block.index.emplace(block.records[i].offset, i);
        // The block's size is where the last record ends, which can be less than the buffer if
        // trailing bytes are not actions.
        block.size = block.records.empty() ? 0 : block.records.back().NextOffset();
    } else {
        block.error = error;
    }
    // References into m_decoded stay valid after later insertions because unordered_map never
    // moves its elements.
    return m_decoded.emplace(code.get(), std::move(block)).first->second;
}

bool Avm1::Run(const std::shared_ptr<const Bytes> &code, DisplayObject *target)
{
    // A missing block or timeline is reported as failure without touching the budget or
    // m_lastError.
    if (!code || !target)
        return false;
    Context cx(*this);
    cx.code = code;
    cx.base = cx.target = target;
    cx.thisObj = ClipObject(target);
    // Once a frame's budget is spent, every later block of that frame fails at once until the
    // player calls ResetBudget.
    if (m_budget == 0) {
        m_lastError = "the scripts of this frame ran too long";
        return false;
    }
    // What the player did outside the scripts is not theirs to pay.
    m_displayWorkCharged = m_player.DisplayWork();
    try {
        // The whole buffer is requested; Execute clamps the end to the decoded size.
        Execute(cx, 0, code->size());
        return true;
    } catch (const ScriptAbort &e) {
        m_lastError = e.what();
        return false;
    } catch (const ScriptThrow &) {
        m_lastError = "uncaught script exception";
        return false;
    }
}

Avm1Value Avm1::Execute(Context &cx, size_t begin, size_t end)
{
    // The guard is held until Execute returns or throws, so it spans every action run by this call
    // and those nested inside it.
    const Nested nested(*this);
    const DecodedBlock &block = Decode(cx.code);
    // A block that failed to decode aborts every time it is entered.
    if (!block.error.empty())
        throw ScriptAbort(block.error);
    // Nested blocks (with, try, function bodies) pass their own end, which is clamped too, so none
    // of them reads past the decoded records.
    end = std::min(end, block.size);
    // An empty range, such as a with block of size 0, runs nothing and returns undefined.
    if (begin >= end)
        return {};
    // Example: records at offsets 0 (3 bytes), 3 (5 bytes) and 8 give the index {0→0, 3→1, 8→2};
    // starting at 5 aborts here.
    auto first = block.index.find(begin);
    if (first == block.index.end())
        throw ScriptAbort("a block starts inside an action");
    Cursor at{block, begin, end, first->second, 0};
    // cx.returned is shared with nested with and try blocks, because they run on the same context,
    // so a Return inside them ends this loop too.
    while (at.index < block.records.size() && block.records[at.index].offset < end && !cx.returned) {
        // One step per action is charged before it runs, so even a tight loop of cheap actions
        // runs out of budget.
        Charge(1);
        // a goto may have removed the clips this code refers to
        if (cx.target && !m_player.IsAlive(cx.target))
            cx.target = nullptr;
        // Losing the script's own timeline ends the block, while losing only a SetTarget target
        // just leaves later timeline actions without a clip.
        if (cx.base && !m_player.IsAlive(cx.base))
            throw ScriptAbort("the timeline of the script was removed");
        const Record &rec = block.records[at.index];
        // An action code of 0 marks the end of the actions and stops this range even before `end`.
        if (rec.code == 0)
            break; // end of actions
        // Handlers that jump or skip bodies overwrite at.next; every other action falls through to
        // the following record.
        at.next = rec.NextOffset();
        Dispatch(cx, rec, at);
        // Display work caused by the action (gotos, duplicates, removals) is charged right after
        // it, so the budget reflects it before the next action runs.
        ChargeDisplayWork();
        // A jump to exactly `end`, or falling off the last action of the range, ends this range
        // normally.
        if (at.next >= end)
            break;
        // Example: a jump whose target is 5 in the layout above finds no record starting there and
        // aborts.
        auto found = block.index.find(at.next);
        if (found == block.index.end())
            throw ScriptAbort("a jump lands inside an action");
        at.index = found->second;
    }
    return {};
}

// One line per action code, so the whole instruction set reads as one table; that is why this
// function is longer than a screen. Codes the player does not know are skipped by their length.
void Avm1::Dispatch(Context &cx, const Record &rec, Cursor &at)
{
    // The switch is on the raw byte, so codes with no case fall to default and are skipped:
    // at.next already points past their record.
    switch (static_cast<ActionCode>(rec.code)) {
    // --- timeline control (SWF 3)
    case ActionCode::NextFrame: ActionNextFrame(cx); break;
    case ActionCode::PreviousFrame: ActionPreviousFrame(cx); break;
    case ActionCode::Play: ActionPlay(cx); break;
    case ActionCode::Stop: ActionStop(cx); break;
    case ActionCode::ToggleQuality: break; // one rendering quality only
    case ActionCode::StopSounds: ActionStopSounds(cx); break;
    case ActionCode::GotoFrame: ActionGotoFrame(cx, rec); break;
    case ActionCode::GoToLabel: ActionGoToLabel(cx, rec); break;
    case ActionCode::GetURL: ActionGetURL(cx, rec); break;
    case ActionCode::WaitForFrame: ActionWaitForFrame(cx, rec, at); break;
    case ActionCode::SetTarget: ActionSetTarget(cx, rec); break;
    // --- stack, arithmetic, strings, variables (SWF 4)
    case ActionCode::Push: ActionPush(cx, rec); break;
    case ActionCode::Pop: ActionPop(cx); break;
    case ActionCode::Add: ActionAdd(cx); break;
    case ActionCode::Subtract: ActionSubtract(cx); break;
    case ActionCode::Multiply: ActionMultiply(cx); break;
    case ActionCode::Divide: ActionDivide(cx); break;
    case ActionCode::Equals: ActionEquals(cx); break;
    case ActionCode::Less: ActionLess(cx); break;
    case ActionCode::And: ActionAnd(cx); break;
    case ActionCode::Or: ActionOr(cx); break;
    case ActionCode::Not: ActionNot(cx); break;
    case ActionCode::StringEquals: ActionStringEquals(cx); break;
    case ActionCode::StringLength:
    case ActionCode::MBStringLength: ActionStringLength(cx); break;
    case ActionCode::StringAdd: ActionStringAdd(cx); break;
    case ActionCode::StringExtract:
    case ActionCode::MBStringExtract: ActionStringExtract(cx); break;
    case ActionCode::StringLess: ActionStringLess(cx); break;
    case ActionCode::StringGreater: ActionStringGreater(cx); break;
    case ActionCode::ToInteger: ActionToInteger(cx); break;
    case ActionCode::CharToAscii:
    case ActionCode::MBCharToAscii: ActionCharToAscii(cx); break;
    case ActionCode::AsciiToChar:
    case ActionCode::MBAsciiToChar: ActionAsciiToChar(cx); break;
    case ActionCode::Jump: ActionJump(cx, rec, at); break;
    case ActionCode::If: ActionIf(cx, rec, at); break;
    case ActionCode::Call: ActionCall(cx); break;
    case ActionCode::GetVariable: ActionGetVariable(cx); break;
    case ActionCode::SetVariable: ActionSetVariable(cx); break;
    case ActionCode::GetURL2: ActionGetURL2(cx, rec); break;
    case ActionCode::GotoFrame2: ActionGotoFrame2(cx, rec); break;
    case ActionCode::SetTarget2: ActionSetTarget2(cx); break;
    case ActionCode::GetProperty: ActionGetProperty(cx); break;
    case ActionCode::SetProperty: ActionSetProperty(cx); break;
    case ActionCode::CloneSprite: ActionCloneSprite(cx); break;
    case ActionCode::RemoveSprite: ActionRemoveSprite(cx); break;
    case ActionCode::StartDrag: ActionStartDrag(cx); break;
    case ActionCode::EndDrag: break; // dragging is not supported
    case ActionCode::WaitForFrame2: ActionWaitForFrame2(cx); break;
    case ActionCode::Trace: ActionTrace(cx); break;
    case ActionCode::GetTime: ActionGetTime(cx); break;
    case ActionCode::RandomNumber: ActionRandomNumber(cx); break;
    // --- objects and functions (SWF 5 to 7)
    case ActionCode::ConstantPool: ActionConstantPool(cx, rec); break;
    case ActionCode::DefineFunction:
    case ActionCode::DefineFunction2: ActionDefineFunction(cx, rec, at); break;
    case ActionCode::DefineLocal: ActionDefineLocal(cx); break;
    case ActionCode::DefineLocal2: ActionDefineLocal2(cx); break;
    case ActionCode::Delete: ActionDelete(cx); break;
    case ActionCode::Delete2: ActionDelete2(cx); break;
    case ActionCode::Enumerate: ActionEnumerate(cx); break;
    case ActionCode::Enumerate2: ActionEnumerate2(cx); break;
    case ActionCode::Equals2: ActionEquals2(cx); break;
    case ActionCode::StrictEquals: ActionStrictEquals(cx); break;
    case ActionCode::GetMember: ActionGetMember(cx); break;
    case ActionCode::SetMember: ActionSetMember(cx); break;
    case ActionCode::InitArray: ActionInitArray(cx); break;
    case ActionCode::InitObject: ActionInitObject(cx); break;
    case ActionCode::CallFunction: ActionCallFunction(cx); break;
    case ActionCode::CallMethod: ActionCallMethod(cx); break;
    case ActionCode::NewObject: ActionNewObject(cx); break;
    case ActionCode::NewMethod: ActionNewMethod(cx); break;
    case ActionCode::TargetPath: ActionTargetPath(cx); break;
    case ActionCode::With: ActionWith(cx, rec, at); break;
    case ActionCode::ToNumber: ActionToNumber(cx); break;
    case ActionCode::ToString: ActionToString(cx); break;
    case ActionCode::TypeOf: ActionTypeOf(cx); break;
    case ActionCode::Add2: ActionAdd2(cx); break;
    case ActionCode::Less2: ActionLess2(cx); break;
    case ActionCode::Greater: ActionGreater(cx); break;
    case ActionCode::Modulo: ActionModulo(cx); break;
    case ActionCode::BitAnd: ActionBitAnd(cx); break;
    case ActionCode::BitOr: ActionBitOr(cx); break;
    case ActionCode::BitXor: ActionBitXor(cx); break;
    case ActionCode::BitLShift: ActionBitLShift(cx); break;
    case ActionCode::BitRShift: ActionBitRShift(cx); break;
    case ActionCode::BitURShift: ActionBitURShift(cx); break;
    case ActionCode::Increment: ActionIncrement(cx); break;
    case ActionCode::Decrement: ActionDecrement(cx); break;
    case ActionCode::PushDuplicate: ActionPushDuplicate(cx); break;
    case ActionCode::StackSwap: ActionStackSwap(cx); break;
    case ActionCode::Return: ActionReturn(cx); break;
    case ActionCode::StoreRegister: ActionStoreRegister(cx, rec); break;
    case ActionCode::InstanceOf: ActionInstanceOf(cx); break;
    case ActionCode::Throw: ActionThrow(cx); break;
    case ActionCode::Try: ActionTry(cx, rec, at); break;
    default: break;
    }
}

} // namespace quillo::swfplayer
