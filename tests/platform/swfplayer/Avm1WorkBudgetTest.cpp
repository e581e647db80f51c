// The work budget of one frame's scripts: an action that does much work (pops or pushes many
// values, builds or copies long strings, lists or searches many things, walks a long timeline)
// spends the budget by that work, so that a script repeating it is cut off within the frame
// after a few rounds, where counting actions alone would let it run for minutes; conversions
// that would never end stop at the nesting limit. Ordinary scripts stay well inside the budget.

#include "PlayerTestSupport.h"

#include "platform/swfplayer/Avm1.h"

#include <string>

namespace quillo::swfplayer {
namespace {

using testing::Actions;
using testing::Bytes;

constexpr uint64_t kBudget = Avm1::kWorkBudget;

Actions &Append(Actions &a, const Actions &b)
{
    a.out.insert(a.out.end(), b.out.begin(), b.out.end());
    return a;
}

Actions Joined(Actions a, const Actions &b)
{
    return Append(a, b);
}

// n = n + 1; body; and back to the start, for ever.
Actions CountedLoop(const Actions &body)
{
    Actions loop = Actions().Push("n").Push("n").Op(0x1C).Op(0x50).Op(0x1D);
    Append(loop, body);
    const int back = -int(loop.out.size() + 5);
    return loop.Op(0x99, {uint8_t(back & 255), uint8_t((back >> 8) & 255)});
}

// One Push action of `count` copies of constant 0.
Actions PushConstantTimes(int count)
{
    Bytes values;
    for (int i = 0; i < count; ++i) {
        values.push_back(8);
        values.push_back(0);
    }
    return Actions().Op(0x96, values);
}

// A constant pool of one string.
Actions Pool(const std::string &constant)
{
    Bytes pool{1, 0};
    pool.insert(pool.end(), constant.begin(), constant.end());
    pool.push_back(0);
    return Actions().Op(0x88, pool);
}

// function <name>() {} (DefineFunction with an empty body)
Actions EmptyFunction(const std::string &name)
{
    Bytes def(name.begin(), name.end());
    def.insert(def.end(), {0, 0, 0, 0, 0});
    return Actions().Op(0x9B, def);
}

// A movie of one empty frame, or whatever `build` makes, played to its first frame.
struct Stage {
    explicit Stage(const std::function<void(testing::Movie &)> &build = {})
    {
        testing::Movie m;
        m.version = 6;
        if (build)
            build(m);
        else
            m.ShowFrame();
        player = std::make_unique<Player>(testing::Load(m));
        player->AdvanceFrame();
    }
    bool Run(const Actions &a)
    {
        player->Avm().ResetBudget();
        return player->Avm().Run(std::make_shared<Bytes>(a.End()), &player->Root());
    }
    Avm1Value Var(const std::string &name) { return player->Avm().GetVariable(name, &player->Root()); }
    double Num(const std::string &name) { return player->Avm().ToNumber(Var(name)); }
    std::unique_ptr<Player> player;
};

// A main timeline that places `count` copies of a square at depths 1 to count in frame 1.
void ManySquares(testing::Movie &m, int count)
{
    m.SolidRect(1, {0, 0, 0, 255}, 0, 0, 200, 200);
    for (int depth = 1; depth <= count; ++depth)
        m.Place(uint16_t(depth), 1);
    m.ShowFrame();
}

struct WorkCase {
    const char *what;
    std::function<void(testing::Movie &)> movie; // empty: one empty frame
    Actions setup;
    Actions body;          // one round of the loop, after the counter
    uint64_t workPerRound; // at least this much work each round
};

std::vector<WorkCase> WorkCases()
{
    const std::string longText(60000, 'x');
    const std::string hay(8192, 'a'), needle = std::string(2048, 'a') + "b";
    Actions arrayOfLength100000 = Actions().Push("a").Push(0.0).Op(0x42).Op(0x1D);
    arrayOfLength100000.Push("a").Op(0x1C).Push("length").Push(100000.0).Op(0x4F);
    // o = new Array(<65,536 arguments>), the arguments taken off an empty stack
    Actions objectOf65536 = Actions().Push(65536.0).Push("Array").Op(0x40).Push("o").Op(0x4D).Op(0x1D);
    return {
        {"a native method called with 65,536 arguments off an empty stack",
         {},
         {},
         Actions().Push(65536.0).Push("this").Op(0x1C).Push("stop").Op(0x52).Op(0x17),
         65536},
        {"a script function called with 65,536 arguments",
         {},
         EmptyFunction("f"),
         Actions().Push(65536.0).Push("f").Op(0x3D).Op(0x17),
         2 * 65536},
        {"a constructor given 65,536 arguments",
         {},
         {},
         Actions().Push(65536.0).Push("Array").Op(0x40).Op(0x17),
         2 * 65536},
        {"an array made of 65,536 elements", {}, {}, Actions().Push(65536.0).Op(0x42).Op(0x17), 65536},
        {"an object made of 65,536 properties", {}, {}, Actions().Push(65536.0).Op(0x43).Op(0x17), 65536},
        {"an object of 65,536 properties enumerated",
         {},
         objectOf65536,
         Actions().Push("o").Op(0x46).Push(65537.0).Op(0x42).Op(0x17),
         2 * 65537},
        {"an array of 100,000 elements joined",
         {},
         arrayOfLength100000,
         Actions().Push(0.0).Push("a").Op(0x1C).Push("join").Op(0x52).Op(0x17),
         100000},
        {"an array of 100,000 elements as a string",
         {},
         arrayOfLength100000,
         Actions().Push("a").Op(0x1C).Op(0x4B).Op(0x17),
         100000},
        {"one push of 100 copies of a 60,000-byte constant",
         {},
         Pool(longText),
         Joined(PushConstantTimes(100), Actions().Push(100.0).Op(0x42).Op(0x17)),
         100 * (60000 / Avm1::kBytesPerStep)},
        {"a 60,000-byte string copied into a register",
         {},
         Actions().Push(longText),
         Actions().Op(0x87, {1}),
         60000 / Avm1::kBytesPerStep},
        {"a long string searched for a near match",
         {},
         Actions().Push("hay").Push(hay).Op(0x1D).Push("needle").Push(needle).Op(0x1D),
         Actions().Push("needle").Op(0x1C).Push(1.0).Push("hay").Op(0x1C).Push("indexOf").Op(0x52).Op(0x17),
         (hay.size() - needle.size()) * needle.size() / Avm1::kBytesPerStep},
        {"a name looked up among 10,000 clips",
         [](testing::Movie &m) { ManySquares(m, 10000); },
         {},
         Actions().Push("nothing").Op(0x1C).Op(0x17),
         10000},
        {"a frame of 10,000 tags called",
         [](testing::Movie &m) { ManySquares(m, 10000); },
         {},
         Actions().Push(1.0).Op(0x9E, {}),
         10000},
        {"a goto to the far end of 10,000 frames and back",
         [](testing::Movie &m) {
             for (int i = 0; i < 10000; ++i)
                 m.ShowFrame();
         },
         {},
         Actions().Op(0x81, {0x0F, 0x27}).Op(0x81, {0, 0}),
         10000},
        {"a goto to a label that none of 10,000 labels is",
         [](testing::Movie &m) {
             for (int i = 0; i < 10000; ++i) {
                 m.Label("frame" + std::to_string(i));
                 m.ShowFrame();
             }
         },
         {},
         Actions().Op(0x8C, {'n', 'o', 'n', 'e', 0}),
         10000},
    };
}

TEST(Avm1WorkBudget, ARepeatedCostlyActionIsCutOffByItsWork)
{
    for (const WorkCase &c : WorkCases()) {
        SCOPED_TRACE(c.what);
        Stage stage(c.movie);
        Actions script = c.setup;
        Append(script, CountedLoop(c.body));
        EXPECT_FALSE(stage.Run(script));
        EXPECT_EQ(stage.player->Avm().LastError(), "script ran too long");
        const double rounds = stage.Num("n");
        EXPECT_GE(rounds, 1) << "the work itself is allowed";
        EXPECT_LE(rounds, double(kBudget / c.workPerRound + 1)) << "cut off by its work, not by its actions";
    }
}

TEST(Avm1WorkBudget, LookupsThroughADeepScopeAreCutOffByItsDepth)
{
    // _global.f1 = function() { _global.f2 = function() { ... _global.f500 = function() { <loop> } } };
    // f1(); f2(); ... f500(); each function is made inside the call of the one before it, so
    // that the names the last one looks up go through 500 scopes.
    constexpr int kDepth = 500;
    Actions code = CountedLoop(Actions().Push("nothing").Op(0x1C).Op(0x17));
    for (int k = kDepth; k >= 1; --k) {
        const std::size_t size = code.out.size();
        Actions outer = Actions().Push("_global").Op(0x1C).Push("f" + std::to_string(k));
        outer.Op(0x9B, {0, 0, 0, uint8_t(size & 255), uint8_t(size >> 8)});
        code = Append(outer, code).Op(0x4F);
    }
    for (int k = 1; k <= kDepth; ++k)
        code.Push(0.0).Push("_global").Op(0x1C).Push("f" + std::to_string(k)).Op(0x52).Op(0x17);
    Stage stage;
    EXPECT_FALSE(stage.Run(code));
    EXPECT_EQ(stage.player->Avm().LastError(), "script ran too long");
    EXPECT_GE(stage.Num("n"), 1);
    EXPECT_LE(stage.Num("n"), double(kBudget / kDepth + 1));
}

TEST(Avm1WorkBudget, AStringThatDoublesIsCutOffBeforeItOutgrowsTheBudget)
{
    Stage stage;
    Actions script = Actions().Push("s").Push("x").Op(0x1D);
    Append(script, CountedLoop(Actions().Push("s").Push("s").Op(0x1C).Push("s").Op(0x1C).Op(0x47).Op(0x1D)));
    EXPECT_FALSE(stage.Run(script));
    const Avm1Value s = stage.Var("s");
    EXPECT_GT(s.string.size(), 1u << 16);
    EXPECT_LE(s.string.size(), kBudget * Avm1::kBytesPerStep);
}

TEST(Avm1WorkBudget, ConversionsThatNeverEndStopAtTheNestingLimit)
{
    // a = []; a[0] = a; String(a);
    Actions selfArray = Actions().Push("a").Push(0.0).Op(0x42).Op(0x1D);
    selfArray.Push("a").Op(0x1C).Push("0").Push("a").Op(0x1C).Op(0x4F);
    selfArray.Push("a").Op(0x1C).Op(0x4B).Op(0x17);
    // o = {}; o.valueOf = function() { return this - 1; }; r = o - 1;
    Actions body = Actions().Push("this").Op(0x1C).Push(1.0).Op(0x0B).Op(0x3E);
    Actions valueOf = Actions().Push("o").Push(0.0).Op(0x43).Op(0x1D);
    valueOf.Push("o").Op(0x1C).Push("valueOf").Op(0x9B, {0, 0, 0, uint8_t(body.out.size()), 0});
    Append(valueOf, body).Op(0x4F);
    valueOf.Push("r").Push("o").Op(0x1C).Push(1.0).Op(0x0B).Op(0x1D);
    for (const Actions *script : {&selfArray, &valueOf}) {
        Stage stage;
        EXPECT_FALSE(stage.Run(*script));
        EXPECT_EQ(stage.player->Avm().LastError(), "scripts nested too deeply");
        EXPECT_TRUE(stage.Run(Actions().SetVar("after", 1.0))) << "the next script runs";
    }
}

// The movie of the report: a clip whose first frame calls gotoAndPlay(2) with 65,536 arguments
// and whose second frame goes back with gotoAndPlay(1), so that the two frames take turns
// within one frame of the player.
std::shared_ptr<const Movie> PingPongMovie()
{
    Actions first = Actions().Push("/:n").Push("/:n").Op(0x1C).Op(0x50).Op(0x1D);
    first.Push(2.0).Push(65536.0).Push("this").Op(0x1C).Push("gotoAndPlay").Op(0x52).Op(0x17);
    Actions second = Actions().Op(0x81, {0, 0}).Op(0x06);
    testing::Movie m;
    m.version = 6;
    m.Sprite(1, 2,
             {testing::Tag(12, first.End()), testing::Tag(1, {}), testing::Tag(12, second.End()), testing::Tag(1, {})});
    m.Place(1, 1, {}, "clip");
    for (int i = 0; i < 4; ++i)
        m.ShowFrame();
    return testing::Load(m);
}

TEST(Avm1WorkBudget, ClipFramesThatGoToEachOtherWithHugeCallsEndEachFrameQuickly)
{
    const uint64_t mostRoundsPerFrame = kBudget / 65536 + 1;
    auto movie = PingPongMovie();
    Player player(movie);
    auto rounds = [&player] { return player.Avm().ToNumber(player.Avm().GetVariable("n", &player.Root())); };
    double before = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("played frame " + std::to_string(frame));
        player.AdvanceFrame();
        EXPECT_GE(rounds() - before, 1);
        EXPECT_LE(rounds() - before, double(mostRoundsPerFrame));
        before = rounds();
    }
    Player exporter(movie);
    before = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("exported frame " + std::to_string(frame));
        exporter.SeekExportFrame(frame);
        const double now = exporter.Avm().ToNumber(exporter.Avm().GetVariable("n", &exporter.Root()));
        EXPECT_GE(now - before, 1);
        EXPECT_LE(now - before, double(mostRoundsPerFrame));
        before = now;
    }
}

TEST(Avm1WorkBudget, OrdinaryScriptsStayWellInsideTheBudget)
{
    // for (i = 0; i < 2000; i++) { a.push("item" + i); } s = a.join(","); l = s.length;
    Stage stage;
    Actions script = Actions().Push("a").Push(0.0).Op(0x42).Op(0x1D).SetVar("i", 0.0);
    Actions body = Actions().Push("item").Push("i").Op(0x1C).Op(0x47).Push(1.0).Push("a").Op(0x1C);
    body.Push("push").Op(0x52).Op(0x17).Push("i").Push("i").Op(0x1C).Op(0x50).Op(0x1D);
    Actions test = Actions().Push("i").Op(0x1C).Push(2000.0).Op(0x48).Op(0x12);
    const int skip = int(body.out.size() + 5);
    Append(script, test).Op(0x9D, {uint8_t(skip & 255), uint8_t(skip >> 8)});
    Append(script, body);
    const int back = -int(test.out.size() + 5 + body.out.size() + 5);
    script.Op(0x99, {uint8_t(back & 255), uint8_t((back >> 8) & 255)});
    script.Push("s").Push(",").Push(1.0).Push("a").Op(0x1C).Push("join").Op(0x52).Op(0x1D);
    script.Push("l").Push("s").Op(0x1C).Push("length").Op(0x4E).Op(0x1D);
    ASSERT_TRUE(stage.Run(script)) << stage.player->Avm().LastError();
    EXPECT_EQ(stage.Num("i"), 2000);
    EXPECT_EQ(stage.Num("l"), 2000 * 4 + 6890 + 1999);
}

} // namespace
} // namespace quillo::swfplayer
