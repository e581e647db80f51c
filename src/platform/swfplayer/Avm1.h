#pragma once
// The ActionScript 1 interpreter (actions of SWF 3 to 7 as far as a SWF 5 movie uses them):
// stack, registers, constant pool, variables with slash and dot paths, `with` scopes, objects,
// script functions, the MovieClip methods and properties, and a few globals (Math, Stage, ...).
// A script error ends that action block only; a runaway script is cut off after a fixed budget.

#include "platform/swfplayer/Avm1Value.h"
#include "platform/swfplayer/Movie.h"
#include "platform/swfformat/ActionRecords.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillo::swfplayer {

class Player;
struct DisplayObject;

class Avm1 {
public:
    // Actions that the scripts of one frame (or one mouse event) may execute together.
    static constexpr uint64_t kActionBudget = 1'000'000;
    static constexpr int kMaxCallDepth = 64;
    static constexpr size_t kMaxObjects = 1'000'000;

    Avm1(Player &player, int swfVersion);
    ~Avm1();

    int version() const { return version_; }
    std::string key(const std::string &name) const;

    // Gives the scripts that run next a fresh action budget; the player calls it once per frame.
    void ResetBudget() { budget_ = kActionBudget; }
    // Runs one action block on a timeline. Returns false when it was cut off or failed.
    bool Run(const std::shared_ptr<const Bytes> &code, DisplayObject *target);
    const std::string &lastError() const { return lastError_; }

    Avm1Object *NewObject(Avm1Object *prototype = nullptr);
    Avm1Object *NewNative(Avm1Native fn);
    Avm1Object *ClipObject(DisplayObject *clip);
    Avm1Object *global() { return global_; }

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
    // An action block decoded once into records, with the record index of every byte offset.
    struct DecodedBlock {
        std::shared_ptr<const Bytes> code;
        std::vector<swfformat::ActionRecord> records;
        std::unordered_map<size_t, size_t> index;
        size_t size = 0;
        std::string error;
    };
    const DecodedBlock &Decode(const std::shared_ptr<const Bytes> &code);
    Avm1Value Execute(Context &cx, size_t begin, size_t end, int depth);
    Avm1Value CallScript(Avm1Object *fn, Avm1Object *self, std::vector<Avm1Value> &args, int depth);
    bool LookupVariable(Context &cx, const std::string &name, Avm1Value &out, Avm1Object **where);
    Avm1Value GetVariableIn(Context &cx, const std::string &path);
    void SetVariableIn(Context &cx, const std::string &path, const Avm1Value &value);
    bool SplitPath(const std::string &path, std::string &targetPart, std::string &varPart) const;
    Avm1Value GetClipProperty(DisplayObject &clip, int index);
    void SetClipProperty(DisplayObject &clip, int index, const Avm1Value &v);
    int ClipPropertyIndex(const std::string &name) const;
    Avm1Value Add2(const Avm1Value &a, const Avm1Value &b);
    Avm1Value Less2(const Avm1Value &a, const Avm1Value &b);
    bool Equals2(const Avm1Value &a, const Avm1Value &b);
    bool StrictEquals(const Avm1Value &a, const Avm1Value &b);
    Avm1Value Primitive(const Avm1Value &v);
    void GotoFrameValue(DisplayObject *clip, const Avm1Value &frame, bool play, int bias);
    void InstallGlobals();
    void InstallClipMethods();
    DisplayObject *ClipOf(Avm1Object *o) const;

    Player &player_;
    int version_;
    std::vector<std::unique_ptr<Avm1Object>> heap_;
    Avm1Object *global_ = nullptr;
    Avm1Object *objectProto_ = nullptr;
    Avm1Object *functionProto_ = nullptr;
    Avm1Object *clipProto_ = nullptr;
    Avm1Object *arrayProto_ = nullptr;
    uint64_t budget_ = kActionBudget;
    std::string lastError_;
    std::unordered_map<const Bytes *, DecodedBlock> decoded_;
};

} // namespace quillo::swfplayer
