// Every action the interpreter handles, one row each: the operands a script pushes, the action,
// and what it leaves behind in variables, on the timeline and at the host. Non-commutative
// operators get unequal operands so that swapped operands cannot pass.
#include "PlayerTestSupport.h"

#include "platform/swfformat/ActionCodes.h"
#include "platform/swfformat/ActionRecords.h"
#include "platform/swfplayer/Avm1.h"

#include <sstream>

namespace quillo::swfplayer {
namespace {

using testing::Actions;
using A = swfformat::ActionCode;

// Turns an opcode enumerator into the byte that Actions::Op writes.
uint8_t C(A code)
{
    return static_cast<uint8_t>(code);
}
Bytes U16(size_t v)
{
    // Little-endian, low byte first, so 300 gives {44, 1}; only the low 16 bits are kept.
    return {uint8_t(v & 255), uint8_t(v >> 8)};
}
Bytes Text(const std::string &s)
{
    // A NUL-terminated string, the form the action operands here use for names, labels, URLs and
    // targets.
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
Bytes Cat(std::vector<Bytes> parts)
{
    Bytes out;
    // Parts are joined in the order given.
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Actions &Append(Actions &a, const Actions &b)
{
    // Appends b's bytes to a in place and returns a, so calls can chain.
    a.out.insert(a.out.end(), b.out.begin(), b.out.end());
    return a;
}

// r = <value the actions leave on the stack>
Actions R(Actions value)
{
    // SetVariable pops the value and then the name, so "r" must be pushed before the value actions
    // run.
    Actions a = Actions().Push("r");
    return Append(a, value).Op(C(A::SetVariable));
}

// r = <operands> <code>
Actions R(Actions operands, A code)
{
    // The operator runs after its operands, so whatever it leaves on top is what R stores.
    return R(operands.Op(C(code)));
}

// <head> <code with a 16-bit offset over body> <body> <tail>
Actions Over(Actions head, A code, const Actions &body, const Actions &tail)
{
    // The offset is the byte length of body, so the jump lands exactly on the start of tail; U16
    // keeps only the low 16 bits, so body must stay under 65536 bytes.
    head.Op(C(code), U16(body.out.size()));
    Append(head, body);
    return Append(head, tail);
}

// function <name>(<params>) { body } as DefineFunction.
Actions Function(const std::string &name, const std::vector<std::string> &params, const Actions &body)
{
    // The operand holds the name, the parameter count, each parameter name in order and finally
    // the body's length. The body itself follows the action, where that length says it ends.
    Bytes def = Cat({Text(name), U16(params.size())});
    for (const std::string &p : params)
        def = Cat({def, Text(p)});
    def = Cat({def, U16(body.out.size())});
    Actions a = Actions().Op(C(A::DefineFunction), def);
    return Append(a, body);
}

// function f(a, b) { return a - b; } with a and b in registers 1 and 2 (DefineFunction2).
Actions RegisterFunction()
{
    // The body pushes a and b from their registers, subtracts and returns. The caller below pushes
    // 3 then 10 with a count of 2, so a is 10, b is 3 and f returns 7.
    Actions body = Actions().Op(C(A::Push), {4, 1, 4, 2}).Op(C(A::Subtract)).Op(C(A::Return));
    // Each parameter entry pairs a register number with a name, 1 with a and 2 with b, and the
    // body's length closes the operand.
    Bytes def = Cat({Text("f"), U16(2), {3}, U16(0), {1}, Text("a"), {2}, Text("b"), U16(body.out.size())});
    Actions a = Actions().Op(C(A::DefineFunction2), def);
    return Append(a, body);
}

// o = {}; o.first = 1; o.second = 2;
Actions ObjectO()
{
    // InitObject with zero pairs makes an empty object, which SetVariable stores as o.
    Actions a = Actions().Push("o").Push(0.0).Op(C(A::InitObject)).Op(C(A::SetVariable));
    for (const char *name : {"first", "second"})
        a.GetVar("o").Push(name).Push(name[0] == 'f' ? 1.0 : 2.0).Op(C(A::SetMember));
    return a;
}

Actions Then(Actions a, const Actions &b)
{
    // Takes a by value, so the first script is copied and the result is the two scripts joined.
    return Append(a, b);
}

// try { throw "boom"; } catch (e) { r = e; } finally { f = 1; }
Actions TryCatchFinally()
{
    // The thrown string reaches the catch block as e, which copies it into r.
    Actions tryBody = Actions().Push("boom").Op(C(A::Throw));
    Actions catchBody = Actions().Push("r").GetVar("e").Op(C(A::SetVariable));
    // The finally block sets f so the row can tell that it ran after the catch.
    Actions finallyBody = Actions().SetVar("f", 1.0);
    // The operand gives the three block lengths and the catch variable's name; the blocks then
    // follow in try, catch, finally order.
    Bytes head = Cat({{3}, U16(tryBody.out.size()), U16(catchBody.out.size()), U16(finallyBody.out.size()), Text("e")});
    Actions a = Actions().Op(C(A::Try), head);
    for (const Actions *part : {&tryBody, &catchBody, &finallyBody})
        Append(a, *part);
    return a;
}

// function P(v) { this.v = v; }  r = new P(7);
Actions ScriptConstructor()
{
    // For this.v = v, the object, the member name and then the value are pushed before SetMember.
    Actions body = Actions().GetVar("this").Push("v").GetVar("v").Op(C(A::SetMember));
    // NewObject pops the constructor name, the argument count and then the arguments, so 7 is
    // pushed first. r gets the new object with v set to 7, and the expected v=undefined shows that
    // the parameter did not leak out as a global.
    return Then(Function("P", {"v"}, body),
                Actions().Push("r").Push(7.0).Push(1.0).Push("P").Op(C(A::NewObject)).Op(C(A::SetVariable)));
}

struct OpCase {
    A code; // the action under test
    // The whole script, run once against a freshly built player.
    Actions script;
    // Keys are reported in this order. The key ok checks Run's return value instead of a variable,
    // and its presence allows the run to fail.
    const char *expected; // "key=value;..." as Describe gives them
    // The movie's SWF version; rows set 4 where version 4 results differ.
    int version = 5;
};

// A root of three frames ("two" labels frame 2) holding "clip", a three-frame sprite at x = 30 whose
// frame 2 sets called = 1; the host's calls are logged.
struct OpRun {
    // Each row builds its own player, so no variable, frame or host log carries over from an
    // earlier row.
    explicit OpRun(int version)
    {
        testing::Movie m;
        m.version = version;
        Actions called = Actions().SetVar("called", 1.0);
        // The called script is placed inside the sprite; the Call row relies on it to show that
        // the actions of clip's frame 2 ran in clip's scope.
        m.Sprite(5, 3, {testing::Tag(1, {}), testing::Tag(12, called.End()), testing::Tag(1, {}), testing::Tag(1, {})});
        // 600 twips is the 30 pixels that the _x rows expect; the instance name clip is what paths
        // such as /clip, SetTarget and GetVariable look up.
        m.Place(1, 5, Matrix::Translate(600, 0), "clip");
        m.ShowFrame();
        // The label attaches to the second frame, which the GoToLabel row and the GotoFrame2 row
        // by name both expect to reach.
        m.Label("two");
        m.ShowFrame();
        m.ShowFrame();
        PlayerHost host;
        host.getUrl = [this](const std::string &u, const std::string &t) { log += "url " + u + " " + t + ","; };
        host.trace = [this](const std::string &t) { log += "trace " + t + ","; };
        host.stopAllSounds = [this] { log += "stop sounds,"; };
        player = std::make_unique<Player>(testing::Load(m), std::move(host));
        // Advancing once brings the root to frame 1 with clip placed before any script runs, which
        // the frame=1 and clip rows assume.
        player->AdvanceFrame();
    }
    bool Run(const Actions &a)
    {
        // Each Run starts from a full step budget.
        player->Avm().ResetBudget();
        // End() closes the bytes as a script; the root is the target, so unqualified names resolve
        // on the root timeline.
        return player->Avm().Run(std::make_shared<Bytes>(a.End()), &player->Root());
    }
    std::string Describe(const Avm1Value &v)
    {
        Avm1 &vm = player->Avm();
        // Each value prints as its type and then its text, in the form the expected strings use.
        // Plain objects print only "object", so rows check their members by path instead.
        switch (v.type) {
        case Avm1Value::Type::Undefined: return "undefined";
        case Avm1Value::Type::Null: return "null";
        case Avm1Value::Type::Bool: return std::string("boolean ") + vm.ToString(v);
        case Avm1Value::Type::Number: return "number " + vm.ToString(v);
        case Avm1Value::Type::String: return "string " + v.string;
        // Clips print their ToString text after the word movieclip, which keeps them apart from
        // other objects.
        case Avm1Value::Type::Object: return v.object->isClip ? "movieclip " + vm.ToString(v) : "object";
        }
        return "?";
    }
    // One "key=value" per key: frame, playing, clip.playing, host, or a variable path.
    std::string Value(const std::string &key)
    {
        DisplayObject &root = player->Root();
        // This may be null, and clip.playing then reports false.
        DisplayObject *clip = root.ChildByName("clip", true);
        if (key == "frame")
            return std::to_string(root.currentFrame);
        if (key == "playing")
            return root.playing ? "true" : "false";
        if (key == "clip.playing")
            return clip && clip->playing ? "true" : "false";
        if (key == "host")
            return log;
        // Any other key is read as a variable from the root, so slash paths like /clip:v and
        // dotted ones like o.first both go through GetVariable.
        return Describe(player->Avm().GetVariable(key, &root));
    }
    // Owned by the row and created in the constructor, so Run and Value can always reach a player.
    std::unique_ptr<Player> player;
    // Host calls in the order they happened, each followed by a comma.
    std::string log;
};

// The keys of "a=1;b=2" with the values the run produced, in the same form.
std::string Outcome(OpRun &run, bool ok, const std::string &expected)
{
    std::string out, item;
    std::istringstream in(expected);
    // Only the keys are taken from expected; the values are rebuilt from the run, so a mismatch
    // shows every key's actual value in one string. For "frame=2;playing=false", the result holds
    // the root's current frame number and its playing state in that same form.
    while (std::getline(in, item, ';')) {
        std::string key = item.substr(0, item.find('='));
        // The key ends at the first =, so a value may itself contain = or commas, as the host
        // entries do.
        out += (out.empty() ? "" : ";") + key + "=" + (key == "ok" ? (ok ? "true" : "false") : run.Value(key));
    }
    return out;
}

bool Contains(const Actions &script, A code)
{
    std::string error;
    // A script that fails to decode counts as not containing the action, which fails the row's
    // first check.
    auto records = swfformat::DecodeActionRecords(script.End(), error);
    if (!records)
        return false;
    for (const swfformat::ActionRecord &r : *records)
        if (r.code == C(code))
            return true;
    return false;
}

Actions Skip()
{
    // Pushed where a jump or wait should skip. If it is not skipped, it lies above Kept's values
    // and changes what SetVariable stores.
    return Actions().Push("skipped");
}
Actions Kept()
{
    // Leaves the name r under the value kept, so a following SetVariable gives r = kept.
    return Actions().Push("r").Push("kept");
}
Actions SetVar()
{
    return Actions().Op(C(A::SetVariable));
}
Actions Clone()
{
    // Copies clip under the name copy at depth 1; the copy's _x of 30 shows that clip's position
    // was carried over.
    return Actions().Push("clip").Push("copy").Push(1.0).Op(C(A::CloneSprite));
}

TEST(Avm1Opcodes, EveryActionLeavesWhatItShould)
{
    // In the WaitForFrame and If rows, Kept leaves r and kept on the stack. When the branch skips
    // Skip's push, SetVariable stores r = kept; when it does not, skipped lies on top, so
    // SetVariable stores kept = skipped and r stays undefined. Version 4 rows check the older
    // results, such as a division by zero giving the string #ERROR# where version 5 gives
    // Infinity, and comparisons giving numbers instead of booleans.
    const OpCase cases[] = {
        // --- timeline and host
        {A::NextFrame, Actions().Op(C(A::NextFrame)), "frame=2;playing=false"},
        {A::PreviousFrame, Actions().Op(C(A::GotoFrame), U16(2)).Op(C(A::PreviousFrame)), "frame=2"},
        {A::Play, Actions().Op(C(A::Stop)).Op(C(A::Play)), "playing=true"},
        {A::Stop, Actions().Op(C(A::Stop)), "playing=false;frame=1"},
        {A::ToggleQuality, Actions().Op(C(A::ToggleQuality)).SetVar("r", 1.0), "r=number 1"},
        {A::StopSounds, Actions().Op(C(A::StopSounds)), "host=stop sounds,"},
        {A::GotoFrame, Actions().Op(C(A::GotoFrame), U16(2)), "frame=3;playing=false"},
        {A::GoToLabel, Actions().Op(C(A::GoToLabel), Text("two")), "frame=2"},
        {A::GetURL, Actions().Op(C(A::GetURL), Cat({Text("http://a/"), Text("_self")})), "host=url http://a/ _self,"},
        {A::WaitForFrame, Then(Kept().Op(C(A::WaitForFrame), {9, 0, 1}), Then(Skip(), SetVar())), "r=string kept"},
        {A::WaitForFrame, Then(Kept().Op(C(A::WaitForFrame), {0, 0, 1}), Then(Skip(), SetVar())),
         "kept=string skipped;r=undefined"},
        {A::SetTarget,
         Actions().Op(C(A::SetTarget), Text("clip")).Op(C(A::Stop)).Op(C(A::SetTarget), Text("")).SetVar("r", 1.0),
         "clip.playing=false;playing=true;r=number 1"},
        {A::WaitForFrame2, Kept().Push(1.0).Op(C(A::WaitForFrame2), {1}).Op(C(A::SetVariable)), "r=string kept"},
        {A::Trace, Actions().Push("hi").Op(C(A::Trace)), "host=trace hi,"},
        {A::GetURL2, Actions().Push("http://b/").Push("_top").Op(C(A::GetURL2), {0}), "host=url http://b/ _top,"},
        {A::GotoFrame2, Actions().Push(3.0).Op(C(A::GotoFrame2), {0}), "frame=3;playing=false"},
        {A::GotoFrame2, Actions().Push("two").Op(C(A::GotoFrame2), {1}), "frame=2;playing=true"},
        {A::GotoFrame2, Actions().Push(1.0).Op(C(A::GotoFrame2), Cat({{2}, U16(2)})), "frame=3"},
        {A::SetTarget2, Actions().Push("clip").Op(C(A::SetTarget2)).Op(C(A::Stop)), "clip.playing=false;playing=true"},
        {A::Call, Actions().Push("/clip:2").Op(C(A::Call), Bytes{}), "/clip:called=number 1;called=undefined"},
        // --- stack and pushes
        {A::Push, R(Actions().Push("ab")), "r=string ab"},
        {A::Push, R(Actions().Op(C(A::Push), {1, 0, 0, 0xC0, 0x3F})), "r=number 1.5"},
        {A::Push, R(Actions().Op(C(A::Push), {2})), "r=null"},
        {A::Push, R(Actions().PushUndefined()), "r=undefined"},
        {A::Push, R(Actions().Op(C(A::Push), {5, 1})), "r=boolean true"},
        {A::Push, R(Actions().Push(2.25)), "r=number 2.25"},
        {A::Push, R(Actions().Op(C(A::Push), {7, 0xFE, 0xFF, 0xFF, 0xFF})), "r=number -2"},
        {A::Push, Actions().Op(C(A::Push), Cat({{0}, Text("x"), {7, 5, 0, 0, 0}})).Op(C(A::SetVariable)), "x=number 5"},
        {A::Pop, R(Actions().Push(1.0).Push(2.0).Op(C(A::Pop))), "r=number 1"},
        {A::PushDuplicate, R(Actions().Push(7.0).Op(C(A::PushDuplicate)), A::Add), "r=number 14"},
        {A::StackSwap, Actions().Push(3.0).Push("r").Op(C(A::StackSwap)).Op(C(A::SetVariable)), "r=number 3"},
        {A::StoreRegister,
         Actions()
             .Push(5.0)
             .Op(C(A::StoreRegister), {1})
             .Op(C(A::Pop))
             .Push("r")
             .Op(C(A::Push), {4, 1})
             .Op(C(A::SetVariable)),
         "r=number 5"},
        {A::ConstantPool,
         Actions()
             .Op(C(A::ConstantPool), Cat({U16(2), Text("r"), Text("v")}))
             .Op(C(A::Push), {8, 0, 9, 1, 0})
             .Op(C(A::SetVariable)),
         "r=string v"},
        // --- SWF 4 arithmetic, comparison, logic and strings
        {A::Add, R(Actions().Push("10").Push(3.0), A::Add), "r=number 13"},
        {A::Subtract, R(Actions().Push(10.0).Push(3.0), A::Subtract), "r=number 7"},
        {A::Multiply, R(Actions().Push(10.0).Push(3.0), A::Multiply), "r=number 30"},
        {A::Divide, R(Actions().Push(10.0).Push(4.0), A::Divide), "r=number 2.5"},
        {A::Divide, R(Actions().Push(1.0).Push(0.0), A::Divide), "r=number Infinity"},
        {A::Divide, R(Actions().Push(1.0).Push(0.0), A::Divide), "r=string #ERROR#", 4},
        {A::Equals, R(Actions().Push(2.0).Push("2"), A::Equals), "r=boolean true"},
        {A::Equals, R(Actions().Push(2.0).Push(3.0), A::Equals), "r=number 0", 4},
        {A::Less, R(Actions().Push(2.0).Push(3.0), A::Less), "r=boolean true"},
        {A::Less, R(Actions().Push(2.0).Push(3.0), A::Less), "r=number 1", 4},
        {A::And, R(Actions().Push(1.0).Push(0.0), A::And), "r=boolean false"},
        {A::Or, R(Actions().Push(0.0).Push(1.0), A::Or), "r=boolean true"},
        {A::Not, R(Actions().Push(0.0), A::Not), "r=boolean true"},
        {A::Not, R(Actions().Push(1.0), A::Not), "r=number 0", 4},
        {A::StringEquals, R(Actions().Push("ab").Push("aB"), A::StringEquals), "r=boolean false"},
        {A::StringEquals, R(Actions().Push("ab").Push("ab"), A::StringEquals), "r=boolean true"},
        {A::StringLength, R(Actions().Push("abc"), A::StringLength), "r=number 3"},
        {A::MBStringLength, R(Actions().Push("abc"), A::MBStringLength), "r=number 3"},
        {A::StringAdd, R(Actions().Push("ab").Push("cd"), A::StringAdd), "r=string abcd"},
        {A::StringExtract, R(Actions().Push("abcdef").Push(2.0).Push(3.0), A::StringExtract), "r=string bcd"},
        {A::MBStringExtract, R(Actions().Push("abcdef").Push(2.0).Push(3.0), A::MBStringExtract), "r=string bcd"},
        {A::StringLess, R(Actions().Push("a").Push("b"), A::StringLess), "r=boolean true"},
        {A::StringGreater, R(Actions().Push("b").Push("a"), A::StringGreater), "r=boolean true"},
        {A::ToInteger, R(Actions().Push(-7.9), A::ToInteger), "r=number -7"},
        {A::CharToAscii, R(Actions().Push("A"), A::CharToAscii), "r=number 65"},
        {A::MBCharToAscii, R(Actions().Push("A"), A::MBCharToAscii), "r=number 65"},
        {A::AsciiToChar, R(Actions().Push(66.0), A::AsciiToChar), "r=string B"},
        {A::MBAsciiToChar, R(Actions().Push(66.0), A::MBAsciiToChar), "r=string B"},
        {A::RandomNumber, R(Actions().Push(1.0), A::RandomNumber), "r=number 0"},
        {A::GetTime, R(Actions().Op(C(A::GetTime)), A::TypeOf), "r=string number"},
        // --- jumps
        {A::Jump, Over(Kept(), A::Jump, Skip(), SetVar()), "r=string kept"},
        {A::If, Over(Kept().Push(1.0), A::If, Skip(), SetVar()), "r=string kept"},
        {A::If, Over(Kept().Push(0.0), A::If, Skip(), SetVar()), "kept=string skipped;r=undefined"},
        // --- variables and clips
        {A::GetVariable, Actions().SetVar("a", 5.0).Push("r").GetVar("a").Op(C(A::SetVariable)), "r=number 5"},
        {A::GetVariable, R(Actions().Push("/clip:_name"), A::GetVariable), "r=string clip"},
        {A::SetVariable, Actions().Push("/clip:v").Push(3.0).Op(C(A::SetVariable)), "/clip:v=number 3;v=undefined"},
        {A::GetProperty, R(Actions().Push("clip").Push(0.0), A::GetProperty), "r=number 30"},
        {A::SetProperty, Actions().Push("clip").Push(0.0).Push(12.0).Op(C(A::SetProperty)), "/clip:_x=number 12"},
        {A::CloneSprite, Clone(), "/copy:_name=string copy;/copy:_x=number 30"},
        {A::RemoveSprite, Then(Clone(), Actions().Push("copy").Op(C(A::RemoveSprite))), "/copy:_name=undefined"},
        {A::RemoveSprite, Actions().Push("clip").Op(C(A::RemoveSprite)), "/clip:_name=string clip"},
        {A::StartDrag,
         Actions()
             .Push("r")
             .Push(1.0)
             .Push(2.0)
             .Push(3.0)
             .Push(4.0)
             .Push(1.0)
             .Push(0.0)
             .Push("clip")
             .Op(C(A::StartDrag))
             .Push(5.0)
             .Op(C(A::SetVariable)),
         "r=number 5"},
        {A::EndDrag, Actions().Op(C(A::EndDrag)).SetVar("r", 1.0), "r=number 1"},
        {A::TargetPath, R(Actions().GetVar("clip"), A::TargetPath), "r=string _level0.clip"},
        {A::With,
         Then(Actions().GetVar("clip"), Actions().With(Actions().Push("r").GetVar("_name").Op(C(A::SetVariable)))),
         "r=string clip"},
        // --- functions and locals
        {A::DefineFunction,
         Then(Function("twice", {"x"}, Actions().GetVar("x").GetVar("x").Op(C(A::Add2)).Op(C(A::Return))),
              Actions().Push("r").Push(21.0).Push(1.0).Push("twice").Op(C(A::CallFunction)).Op(C(A::SetVariable))),
         "r=number 42;x=undefined"},
        {A::DefineFunction2,
         Then(
             RegisterFunction(),
             Actions().Push("r").Push(3.0).Push(10.0).Push(2.0).Push("f").Op(C(A::CallFunction)).Op(C(A::SetVariable))),
         "r=number 7;a=undefined"},
        {A::CallFunction, R(Actions().Push(-4.0).Push(1.0).Push("Math.abs"), A::CallFunction), "r=number 4"},
        {A::CallMethod, R(Actions().Push(2.0).Push(8.0).Push(2.0).GetVar("Math").Push("pow"), A::CallMethod),
         "r=number 64"},
        {A::Return, Actions().Push(1.0).Op(C(A::Return)).SetVar("r", 2.0), "r=undefined"},
        {A::DefineLocal, Actions().Push("v").Push(4.0).Op(C(A::DefineLocal)), "v=number 4"},
        {A::DefineLocal,
         Then(Function("h", {}, Actions().Push("v").Push(4.0).Op(C(A::DefineLocal)).GetVar("v").Op(C(A::Return))),
              Actions().Push("r").Push(0.0).Push("h").Op(C(A::CallFunction)).Op(C(A::SetVariable))),
         "r=number 4;v=undefined"},
        {A::DefineLocal2,
         Then(Function("k", {}, Actions().Push("w").Op(C(A::DefineLocal2)).SetVar("w", 6.0)),
              Actions().Push(0.0).Push("k").Op(C(A::CallFunction)).Op(C(A::Pop))),
         "w=undefined"},
        {A::Delete, Then(ObjectO(), R(Actions().GetVar("o").Push("first"), A::Delete)),
         "r=boolean true;o.first=undefined;o.second=number 2"},
        {A::Delete2, Actions().SetVar("z", 1.0).Push("r").Push("z").Op(C(A::Delete2)).Op(C(A::SetVariable)),
         "r=boolean true;z=undefined"},
        // --- objects
        {A::Enumerate, Then(ObjectO(), Actions().Push("o").Op(C(A::Enumerate)).Op(C(A::SetVariable))),
         "second=string first"},
        {A::Enumerate2, Then(ObjectO(), Actions().GetVar("o").Op(C(A::Enumerate2)).Op(C(A::SetVariable))),
         "second=string first"},
        {A::GetMember, Then(ObjectO(), R(Actions().GetVar("o").Push("second"), A::GetMember)), "r=number 2"},
        {A::SetMember, Then(ObjectO(), Actions().GetVar("o").Push("k").Push(9.0).Op(C(A::SetMember))), "o.k=number 9"},
        {A::InitArray, R(Actions().Push(3.0).Push(2.0).Push(1.0).Push(3.0), A::InitArray),
         "r.0=number 1;r.2=number 3;r.length=number 3"},
        {A::InitObject, R(Actions().Push("a").Push(1.0).Push("b").Push(2.0).Push(2.0), A::InitObject),
         "r.a=number 1;r.b=number 2"},
        {A::NewObject, R(Actions().Push(3.0).Push(1.0).Push("Array"), A::NewObject), "r.length=number 3"},
        {A::NewObject, ScriptConstructor(), "r.v=number 7;v=undefined"},
        {A::NewMethod, R(Actions().Push(3.0).Push(1.0).GetVar("_global").Push("Array"), A::NewMethod),
         "r.length=number 3"},
        {A::InstanceOf, R(Actions().Push(0.0).Push("Array").Op(C(A::NewObject)).GetVar("Array"), A::InstanceOf),
         "r=boolean true"},
        {A::TypeOf, R(Actions().GetVar("clip"), A::TypeOf), "r=string movieclip"},
        {A::TypeOf, R(Actions().GetVar("Math"), A::TypeOf), "r=string object"},
        // --- SWF 5 conversions and operators
        {A::ToNumber, R(Actions().Push("12"), A::ToNumber), "r=number 12"},
        {A::ToString, R(Actions().Push(12.0), A::ToString), "r=string 12"},
        {A::Add2, R(Actions().Push("a").Push("b"), A::Add2), "r=string ab"},
        {A::Add2, R(Actions().Push(1.0).Push(2.0), A::Add2), "r=number 3"},
        {A::Less2, R(Actions().Push(2.0).Push(3.0), A::Less2), "r=boolean true"},
        {A::Greater, R(Actions().Push(3.0).Push(2.0), A::Greater), "r=boolean true"},
        {A::Equals2, R(Actions().Push("5").Push(5.0), A::Equals2), "r=boolean true"},
        {A::Equals2, R(Actions().Op(C(A::Push), {2}).PushUndefined(), A::Equals2), "r=boolean true"},
        {A::StrictEquals, R(Actions().Push("5").Push(5.0), A::StrictEquals), "r=boolean false"},
        {A::Modulo, R(Actions().Push(10.0).Push(3.0), A::Modulo), "r=number 1"},
        {A::BitAnd, R(Actions().Push(12.0).Push(10.0), A::BitAnd), "r=number 8"},
        {A::BitOr, R(Actions().Push(12.0).Push(10.0), A::BitOr), "r=number 14"},
        {A::BitXor, R(Actions().Push(12.0).Push(10.0), A::BitXor), "r=number 6"},
        {A::BitLShift, R(Actions().Push(1.0).Push(4.0), A::BitLShift), "r=number 16"},
        {A::BitRShift, R(Actions().Push(-16.0).Push(2.0), A::BitRShift), "r=number -4"},
        {A::BitURShift, R(Actions().Push(-1.0).Push(28.0), A::BitURShift), "r=number 15"},
        {A::Increment, R(Actions().Push(5.0), A::Increment), "r=number 6"},
        {A::Decrement, R(Actions().Push(5.0), A::Decrement), "r=number 4"},
        // --- exceptions
        {A::Throw, Actions().Push(1.0).Op(C(A::Throw)).SetVar("r", 2.0), "ok=false;r=undefined"},
        {A::Try, Then(TryCatchFinally(), Actions().SetVar("after", 1.0)),
         "r=string boom;f=number 1;after=number 1;ok=true"},
    };
    // For each row, the loop first checks that the script really contains the action under test,
    // then runs it on a new OpRun at the row's version.
    for (const OpCase &c : cases) {
        std::string name(swfformat::ActionName(C(c.code)));
        // The trace names the action, the version and the expected text, since several rows share
        // one action.
        SCOPED_TRACE(name + " (version " + std::to_string(c.version) + "): " + c.expected);
        EXPECT_TRUE(Contains(c.script, c.code)) << "the row's script uses the action it tests";
        OpRun run(c.version);
        bool ok = run.Run(c.script);
        std::string expected = c.expected;
        // Rows that do not mention ok must run without error, and the interpreter's last error is
        // printed if they fail. Rows with ok= compare the run's result as part of the outcome
        // instead, as Throw's ok=false does.
        if (expected.find("ok=") == std::string::npos) {
            EXPECT_TRUE(ok) << run.player->Avm().LastError();
        }
        // The rebuilt string equals expected only when every listed key matches.
        EXPECT_EQ(Outcome(run, ok, expected), expected);
    }
}

} // namespace
} // namespace quillo::swfplayer
