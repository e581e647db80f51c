#pragma once
// The ActionScript 1 interpreter (actions of SWF 3 to 7 as far as a SWF 5 movie uses them):
// stack, registers, constant pool, variables with slash and dot paths, `with` scopes, objects,
// script functions, the MovieClip methods and properties, and a few globals (Math, Stage, ...).
// A script error ends that action block only; a runaway script is cut off once it has done a
// fixed amount of work in one frame.
//
// The class is spread over files by subject: Avm1.cpp (heap, the loop and its table of action
// codes, calls), Avm1Actions.cpp (one handler per action), Avm1Values.cpp (conversions and
// operators), Avm1Variables.cpp (members, paths, variables), Avm1ClipMethods.cpp (clip
// properties and MovieClip methods), Avm1Globals.cpp (Math, Stage, parseInt, Array, Color,
// String ...). Avm1Internal.h holds what only those files share.

#include "platform/swfplayer/Avm1Value.h"
#include "platform/swfplayer/Movie.h"
#include "platform/swfformat/ActionRecords.h"

#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillo::swfplayer {

class Player;
struct DisplayObject;

class Avm1 {
public:
    // The work that the scripts of one frame (or of one mouse event) may do together, in steps:
    // one for each action and, for what an action does beyond that, one for each value it pushes,
    // pops or copies, for each property, clip, frame or tag it makes, lists or goes through, and
    // for each kBytesPerStep bytes of string it makes, copies or searches. Scripts that have
    // spent it are cut off, so that no frame takes more than a moment whatever its scripts do.
    static constexpr uint64_t kWorkBudget = 1'000'000;
    static constexpr size_t kBytesPerStep = 64;
    // Scripts running inside scripts (calls, with and try blocks, frames run by call(), value
    // conversions that call a script or show an array of arrays) at most this deep.
    static constexpr int kMaxCallDepth = 64;
    static constexpr size_t kMaxObjects = 1'000'000;

    Avm1(Player &player, int swfVersion);
    ~Avm1();

    int Version() const { return m_version; }
    std::string Key(const std::string &name) const;

    // Gives the scripts that run next a fresh work budget; the player calls it once per frame.
    void ResetBudget() { m_budget = kWorkBudget; }
    // Runs one action block on a timeline. Returns false when it was cut off or failed.
    bool Run(const std::shared_ptr<const Bytes> &code, DisplayObject *target);
    const std::string &LastError() const { return m_lastError; }

    Avm1Object *NewObject(Avm1Object *prototype = nullptr);
    Avm1Object *NewNative(Avm1Native fn);
    Avm1Object *ClipObject(DisplayObject *clip);

    double ToNumber(const Avm1Value &v);
    std::string ToString(const Avm1Value &v);
    bool ToBool(const Avm1Value &v);
    Avm1Value GetMember(const Avm1Value &object, const std::string &name);
    void SetMember(const Avm1Value &object, const std::string &name, const Avm1Value &value);
    Avm1Value Call(const Avm1Value &function, Avm1Object *self, std::vector<Avm1Value> args);

    std::string TargetPath(DisplayObject *clip);
    // A clip from a slash or dot path ("/a/b", "_root.a", "../b", "_parent.a"), relative to base.
    DisplayObject *ResolveTarget(const std::string &path, DisplayObject *base);
    // A variable read or write as the GetVariable/SetVariable actions see it from `target`.
    Avm1Value GetVariable(const std::string &path, DisplayObject *target);
    void SetVariable(const std::string &path, const Avm1Value &value, DisplayObject *target);

private:
    struct Context;
    struct Cursor;
    // An action block decoded once into records, with the record index of every byte offset.
    struct DecodedBlock {
        std::shared_ptr<const Bytes> code;
        std::vector<swfformat::ActionRecord> records;
        std::unordered_map<size_t, size_t> index;
        size_t size = 0;
        std::string error;
    };
    using Record = swfformat::ActionRecord;

    // The interpreter loop (Avm1.cpp).
    const DecodedBlock &Decode(const std::shared_ptr<const Bytes> &code);
    Avm1Value Execute(Context &cx, size_t begin, size_t end);
    void Dispatch(Context &cx, const Record &rec, Cursor &at);
    Avm1Value CallScript(Avm1Object *fn, Avm1Object *self, std::vector<Avm1Value> &args);

    // The work budget and the nesting limit (Avm1.cpp).
    class Nested;
    // Takes `steps` from the budget; ends the running scripts when fewer are left.
    void Charge(uint64_t steps);
    static uint64_t BytesWork(size_t bytes) { return bytes / kBytesPerStep; }
    // Making or copying a value: a step, and the bytes of its string.
    static uint64_t ValueWork(const Avm1Value &v) { return 1 + BytesWork(v.string.size()); }
    // Charges what the player did to timelines and clips for the scripts since the last call.
    void ChargeDisplayWork();
    // The child clip of that name, charged by the children it goes through.
    DisplayObject *ChildNamed(const DisplayObject &clip, const std::string &name);

    // Members, paths and variables (Avm1Variables.cpp).
    bool LookupVariable(Context &cx, const std::string &name, Avm1Value &out, Avm1Object **where);
    Avm1Value GetVariableIn(Context &cx, const std::string &path);
    void SetVariableIn(Context &cx, const std::string &path, const Avm1Value &value);
    bool SplitPath(const std::string &path, std::string &targetPart, std::string &varPart) const;

    // Value conversions and the operators built on them (Avm1Values.cpp).
    Avm1Value Add2(const Avm1Value &a, const Avm1Value &b);
    Avm1Value Less2(const Avm1Value &a, const Avm1Value &b);
    bool Equals2(const Avm1Value &a, const Avm1Value &b);
    bool StrictEquals(const Avm1Value &a, const Avm1Value &b);
    Avm1Value Primitive(const Avm1Value &v);

    // Clip properties and the MovieClip methods (Avm1ClipMethods.cpp).
    struct ClipProperty;
    // The property table, in the order of the GetProperty/SetProperty index.
    static std::span<const ClipProperty> ClipProperties();
    double ClipExtent(DisplayObject &clip, bool width);
    bool ResizeClip(DisplayObject &clip, bool width, double n);
    Avm1Value GetClipProperty(DisplayObject &clip, int index);
    void SetClipProperty(DisplayObject &clip, int index, const Avm1Value &v);
    int ClipPropertyIndex(const std::string &name) const;
    void GotoFrameValue(DisplayObject *clip, const Avm1Value &frame, bool play, int bias);
    void InstallClipMethods();
    DisplayObject *ClipOf(Avm1Object *o) const;

    // The global objects and functions (Avm1Globals.cpp).
    void InstallGlobals();
    void InstallMath();
    void InstallStage();
    void InstallNumberFunctions();
    void InstallArray();
    void InstallColor();
    void InstallColorTransforms(Avm1Object *colorProto);
    DisplayObject *ColorTarget(Avm1Object *self);
    void InstallString();

    // One handler per action code (Avm1Actions.cpp), in the order of the SWF versions that
    // brought them. Handlers pop their operands and push their result on cx's stack.
    void ActionNextFrame(Context &cx);
    void ActionPreviousFrame(Context &cx);
    void ActionPlay(Context &cx);
    void ActionStop(Context &cx);
    void ActionStopSounds(Context &cx);
    void ActionGotoFrame(Context &cx, const Record &rec);
    void ActionGetURL(Context &cx, const Record &rec);
    void ActionWaitForFrame(Context &cx, const Record &rec, Cursor &at);
    void ActionSetTarget(Context &cx, const Record &rec);
    void ActionGoToLabel(Context &cx, const Record &rec);

    void ActionPush(Context &cx, const Record &rec);
    void ActionPop(Context &cx);
    void ActionAdd(Context &cx);
    void ActionSubtract(Context &cx);
    void ActionMultiply(Context &cx);
    void ActionDivide(Context &cx);
    void ActionEquals(Context &cx);
    void ActionLess(Context &cx);
    void ActionAnd(Context &cx);
    void ActionOr(Context &cx);
    void ActionNot(Context &cx);
    void ActionStringEquals(Context &cx);
    void ActionStringLength(Context &cx);
    void ActionStringAdd(Context &cx);
    void ActionStringExtract(Context &cx);
    void ActionStringLess(Context &cx);
    void ActionToInteger(Context &cx);
    void ActionCharToAscii(Context &cx);
    void ActionAsciiToChar(Context &cx);
    void ActionJump(Context &cx, const Record &rec, Cursor &at);
    void ActionIf(Context &cx, const Record &rec, Cursor &at);
    void ActionCall(Context &cx);
    void ActionGetVariable(Context &cx);
    void ActionSetVariable(Context &cx);
    void ActionGetURL2(Context &cx, const Record &rec);
    void ActionGotoFrame2(Context &cx, const Record &rec);
    void ActionSetTarget2(Context &cx);
    void ActionGetProperty(Context &cx);
    void ActionSetProperty(Context &cx);
    void ActionCloneSprite(Context &cx);
    void ActionRemoveSprite(Context &cx);
    void ActionStartDrag(Context &cx);
    void ActionWaitForFrame2(Context &cx);
    void ActionTrace(Context &cx);
    void ActionGetTime(Context &cx);
    void ActionRandomNumber(Context &cx);

    void ActionConstantPool(Context &cx, const Record &rec);
    void ActionDefineFunction(Context &cx, const Record &rec, Cursor &at);
    void ActionDefineLocal(Context &cx);
    void ActionDefineLocal2(Context &cx);
    void ActionDelete(Context &cx);
    void ActionDelete2(Context &cx);
    void ActionEnumerate(Context &cx);
    void ActionEnumerate2(Context &cx);
    void ActionEquals2(Context &cx);
    void ActionStrictEquals(Context &cx);
    void ActionGetMember(Context &cx);
    void ActionSetMember(Context &cx);
    void ActionInitArray(Context &cx);
    void ActionInitObject(Context &cx);
    void ActionCallFunction(Context &cx);
    void ActionCallMethod(Context &cx);
    void ActionNewObject(Context &cx);
    void ActionNewMethod(Context &cx);
    void ActionTargetPath(Context &cx);
    void ActionWith(Context &cx, const Record &rec, Cursor &at);
    void ActionToNumber(Context &cx);
    void ActionToString(Context &cx);
    void ActionTypeOf(Context &cx);
    void ActionAdd2(Context &cx);
    void ActionLess2(Context &cx);
    void ActionGreater(Context &cx);
    void ActionStringGreater(Context &cx);
    void ActionModulo(Context &cx);
    void ActionBitAnd(Context &cx);
    void ActionBitOr(Context &cx);
    void ActionBitXor(Context &cx);
    void ActionBitLShift(Context &cx);
    void ActionBitRShift(Context &cx);
    void ActionBitURShift(Context &cx);
    void ActionIncrement(Context &cx);
    void ActionDecrement(Context &cx);
    void ActionPushDuplicate(Context &cx);
    void ActionStackSwap(Context &cx);
    void ActionReturn(Context &cx);
    void ActionStoreRegister(Context &cx, const Record &rec);
    void ActionInstanceOf(Context &cx);
    void ActionThrow(Context &cx);
    void ActionTry(Context &cx, const Record &rec, Cursor &at);

    // What several handlers share.
    Avm1Value BoolResult(bool b) const;
    void NumberOperator(Context &cx, double (*op)(double, double));
    void IntegerOperator(Context &cx, int32_t (*op)(int32_t, int32_t));
    void ValueOperator(Context &cx, Avm1Value (*op)(Avm1 &, const Avm1Value &, const Avm1Value &));
    std::vector<Avm1Value> PopArguments(Context &cx);
    DisplayObject *ClipOfValue(Context &cx, const Avm1Value &v);
    void PushEnumeration(Context &cx, const Avm1Value &o);
    void Construct(Context &cx, const Avm1Value &ctor);
    void CallValue(Context &cx, const Avm1Value &fn, Avm1Object *self, std::vector<Avm1Value> &args);

    Player &m_player;
    int m_version;
    std::vector<std::unique_ptr<Avm1Object>> m_heap;
    Avm1Object *m_global = nullptr;
    Avm1Object *m_objectProto = nullptr;
    Avm1Object *m_functionProto = nullptr;
    Avm1Object *m_clipProto = nullptr;
    Avm1Object *m_arrayProto = nullptr;
    uint64_t m_budget = kWorkBudget;
    uint64_t m_displayWorkCharged = 0; // the player's DisplayWork() when it was last charged
    int m_nesting = 0;                 // scripts and conversions running inside each other
    std::string m_lastError;
    std::unordered_map<const Bytes *, DecodedBlock> m_decoded;
};

} // namespace quillo::swfplayer
