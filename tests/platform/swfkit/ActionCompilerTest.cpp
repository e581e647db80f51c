// The ActionScript compiler on the scripts the movie builder emits: each compiles, and its
// disassembly shows the actions a Flash player needs to do what the script says.

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfformat/ActionScriptText.h"
#include "platform/swfkit/ActionCompiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quillo::swfkit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using swfformat::EscapeActionScriptString;

// Compiles a script the test needs the bytes of. A failure is recorded without stopping the test,
// and its message carries the script and the compiler's error. The function then returns an empty
// vector, so callers that go on to use the bytes must check for emptiness first.
Bytes CompileOrFail(const std::string &script)
{
    std::string error;
    // CompileActionScript returns an optional byte vector and writes its reason into error when
    // the result is empty; the same error string is reused for the decode step below.
    auto bytes = CompileActionScript(script, error);
    EXPECT_TRUE(bytes) << script << "\n" << error;
    // On failure value_or hands back an empty vector rather than throwing, so the caller decides
    // whether an empty result is fatal.
    return bytes.value_or(Bytes{});
}

// Turns a script into the text the cases compare against: compile, decode the bytes back into
// records, then disassemble them. Each failing stage returns its error prefixed by the stage's
// name. That text then simply fails to match the expected disassembly, and the test output shows
// which stage broke.
std::string Disassemble(const std::string &script)
{
    std::string error;
    auto bytes = CompileActionScript(script, error);
    if (!bytes)
        return "compile error: " + error;
    // Decoding the compiler's bytes again is also what checks that they form well-formed action
    // records; a malformed record surfaces here as a decode error.
    auto records = swfformat::DecodeActionRecords(*bytes, error);
    if (!records)
        return "decode error: " + error;
    // The disassembly writes one action per line and ends with End; branch targets appear as
    // labels L1, L2 and so on, which keeps the text independent of byte offsets.
    return swfformat::DisassembleActions(*records);
}

// Fills a single %d in pattern, so "_root.totalSlides=%d;" with 7 gives "_root.totalSlides=7;".
// The result is cut at 255 characters by snprintf and the buffer size.
std::string Format(const char *pattern, int value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// One parameterised case. name becomes the test's name suffix through the lambda at the end of the
// instantiation, so each name must be unique and usable as a test name. script is a std::string so
// that Format's result can be stored in it.
struct ScriptCase {
    const char *name;
    std::string script;
    const char *disassembly;
};

// The fixture holds no state; each case is checked only through GetParam().
class BuilderScripts : public testing::TestWithParam<ScriptCase> {};

TEST_P(BuilderScripts, CompileToTheIntendedActions)
{
    // The whole disassembly must match as one string, so a single extra, missing or reordered
    // action fails the case; the script is printed with the failure.
    EXPECT_EQ(Disassemble(GetParam().script), GetParam().disassembly) << GetParam().script;
}

// `_root.x` as a player reads it.
#define ROOT "Push '_root'\nGetVariable\n"

// Shapes the cases rely on, as shown in their expected text. A method call pushes its arguments,
// then their count, then the object and the method name, and runs CallMethod, with Pop dropping
// the unused result; "_root.stop();" becomes Push 0, '_root', GetVariable, Push 'stop',
// CallMethod, Pop. A condition is computed, negated with Not, and If jumps past the body. "a>1" is
// compiled as 1 < a, using StackSwap then Less2.
INSTANTIATE_TEST_SUITE_P(
    Movie, BuilderScripts,
    testing::Values(
        ScriptCase{"HideStageMenu", "Stage.showMenu = false;",
                   "Push 'Stage'\nGetVariable\nPush 'showMenu', false\nSetMember\nEnd\n"},
        // Compared with ==, undefined and null match the same values; the code pushes null.
        ScriptCase{"StopWhenNotStartedYet", "if(_root.bRun==undefined)_root.stop();",
                   ROOT "Push 'bRun'\nGetMember\nPush null\nEquals2\nNot\nIf L1\n"
                        "Push 0, '_root'\nGetVariable\nPush 'stop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"MarkPaused", "if(_root.bRun==undefined)_root.bRun=0;",
                   ROOT "Push 'bRun'\nGetMember\nPush null\nEquals2\nNot\nIf L1\n" ROOT
                        "Push 'bRun', 0\nSetMember\nL1:\nEnd\n"},
        ScriptCase{"MarkRunning", "if(_root.bRun==undefined)_root.bRun=1;",
                   ROOT "Push 'bRun'\nGetMember\nPush null\nEquals2\nNot\nIf L1\n" ROOT
                        "Push 'bRun', 1\nSetMember\nL1:\nEnd\n"},
        ScriptCase{"StartBackgroundSound", "_root.bg_mc.gotoAndPlay('bg_sound_on');",
                   "Push 'bg_sound_on', 1, '_root'\nGetVariable\nPush 'bg_mc'\nGetMember\nPush 'gotoAndPlay'\n"
                   "CallMethod\nPop\nEnd\n"},
        ScriptCase{"StopBackgroundSound", "_root.bg_mc.gotoAndPlay('bg_sound_off');",
                   "Push 'bg_sound_off', 1, '_root'\nGetVariable\nPush 'bg_mc'\nGetMember\nPush 'gotoAndPlay'\n"
                   "CallMethod\nPop\nEnd\n"},
        ScriptCase{"StartSlideSound",
                   "_root.slide3_sound_mc.gotoAndPlay('slide3_sound_on');",
                   "Push 'slide3_sound_on', 1, '_root'\nGetVariable\nPush 'slide3_sound_mc'\nGetMember\n"
                   "Push 'gotoAndPlay'\nCallMethod\nPop\nEnd\n"},
        ScriptCase{"StopSlideSound",
                   "_root.slide12_sound_mc.gotoAndPlay('slide12_sound_off');",
                   "Push 'slide12_sound_off', 1, '_root'\nGetVariable\nPush 'slide12_sound_mc'\nGetMember\n"
                   "Push 'gotoAndPlay'\nCallMethod\nPop\nEnd\n"},
        ScriptCase{"MovieLink", "getURL('http://example.com/a?b=1&c=2','_blank');",
                   "GetURL 'http://example.com/a?b=1&c=2' '_blank'\nEnd\n"},
        ScriptCase{"MovieLinkWithoutAttributes", "getURL('','');", "GetURL '' ''\nEnd\n"},
        ScriptCase{"MovieLinkEscaped", R"(getURL('http://example.com/it\'s\\x','_self');)",
                   "GetURL 'http://example.com/it\\'s\\\\x' '_self'\nEnd\n"},
        ScriptCase{"LoopBack", "_root.gotoAndPlay('Slide_1');",
                   "Push 'Slide_1', 1, '_root'\nGetVariable\nPush 'gotoAndPlay'\nCallMethod\nPop\nEnd\n"},
        ScriptCase{"StopMovie", "_root.stop();", "Push 0, '_root'\nGetVariable\nPush 'stop'\nCallMethod\nPop\nEnd\n"},
        ScriptCase{"SlideCount", Format("_root.totalSlides=%d;", 7),
                   ROOT "Push 'totalSlides', 7\nSetMember\nEnd\n"},
        ScriptCase{"NoSlides", Format("_root.totalSlides=%d;", 0), ROOT "Push 'totalSlides', 0\nSetMember\nEnd\n"},
        ScriptCase{"CurrentSlide", Format("_root.curSlide=%d;", 12), ROOT "Push 'curSlide', 12\nSetMember\nEnd\n"},
        ScriptCase{"MovieEndCommand", "getUrl('FSCommand:movieend');", "GetURL 'FSCommand:movieend' ''\nEnd\n"},
        ScriptCase{"StopClip", "stop();", "Stop\nEnd\n"},
        // Navigation bar: the clip's own timeline, then the root driving the clip.
        ScriptCase{"ShowPauseButton", "if(_root.bRun==1)gotoAndstop('PauseFrame');",
                   ROOT "Push 'bRun'\nGetMember\nPush 1\nEquals2\nNot\nIf L1\nGoToLabel 'PauseFrame'\nL1:\nEnd\n"},
        ScriptCase{"ShowPlayButton", "if(_root.bRun==0)gotoAndstop('PlayFrame');",
                   ROOT "Push 'bRun'\nGetMember\nPush 0\nEquals2\nNot\nIf L1\nGoToLabel 'PlayFrame'\nL1:\nEnd\n"},
        ScriptCase{"NavClipToPlay", "if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');",
                   ROOT "Push 'bRun'\nGetMember\nPush 0\nEquals2\nNot\nIf L1\nPush 'PlayFrame', 1, '_root'\n"
                        "GetVariable\nPush 'NavBtn'\nGetMember\nPush 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"NavClipToPause", "if(_root.bRun==1)_root.NavBtn.gotoAndStop('PauseFrame');",
                   ROOT "Push 'bRun'\nGetMember\nPush 1\nEquals2\nNot\nIf L1\nPush 'PauseFrame', 1, '_root'\n"
                        "GetVariable\nPush 'NavBtn'\nGetMember\nPush 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        // Navigation button pieces.
        ScriptCase{"SoundOffLabel", "curstr2='slide'+_root.curSlide+'_sound_off';",
                   "Push 'curstr2', 'slide', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nAdd2\n"
                   "Push '_sound_off'\nAdd2\nSetVariable\nEnd\n"},
        ScriptCase{"SoundClipPath", "curstr='_root.slide'+_root.curSlide+'_sound_mc';",
                   "Push 'curstr', '_root.slide', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nAdd2\n"
                   "Push '_sound_mc'\nAdd2\nSetVariable\nEnd\n"},
        // The clip named by the path goes to its "off" frame.
        ScriptCase{"StopSoundInClip", "with(eval(curstr)){gotoAndstop(curstr2);}",
                   "Push 'curstr'\nGetVariable\nGetVariable\nStoreRegister 0\nWith end L1\n"
                   "Push 'curstr2'\nGetVariable\nPush 1, r:0, 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"StopSoundUnlessFirst", "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}",
                   // 1 < curSlide
                   ROOT "Push 'curSlide'\nGetMember\nPush 1\nStackSwap\nLess2\nNot\nIf L1\n"
                        "Push 'curstr'\nGetVariable\nGetVariable\nStoreRegister 0\nWith end L1\n"
                        "Push 'curstr2'\nGetVariable\nPush 1, r:0, 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"StopSoundUnlessLast",
                   "if(_root.curSlide<_root.totalSlides){with(eval(curstr)){gotoAndstop(curstr2);}}",
                   ROOT "Push 'curSlide'\nGetMember\n" ROOT "Push 'totalSlides'\nGetMember\nLess2\nNot\nIf L1\n"
                        "Push 'curstr'\nGetVariable\nGetVariable\nStoreRegister 0\nWith end L1\n"
                        "Push 'curstr2'\nGetVariable\nPush 1, r:0, 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"FirstSlide", "if(_root.curSlide>1){_root.gotoAndStop('Slide_1');}",
                   ROOT "Push 'curSlide'\nGetMember\nPush 1\nStackSwap\nLess2\nNot\nIf L1\n"
                        "Push 'Slide_1', 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"ResumeWhenRunning", "if(_root.bRun==1){_root.play();}",
                   ROOT "Push 'bRun'\nGetMember\nPush 1\nEquals2\nNot\nIf L1\n"
                        "Push 0, '_root'\nGetVariable\nPush 'play'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"PreviousSlideLooping",
                   "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                   "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}",
                   ROOT "Push 'curSlide'\nGetMember\nPush 1\nStackSwap\nLess2\nNot\nIf L1\n"
                        // curSlide = curSlide - 1
                        ROOT "Push 'curSlide', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nPush 1\nSubtract\n"
                        "SetMember\n"
                        // gotoAndStop('Slide_' + curSlide)
                        "Push 'Slide_', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nAdd2\n"
                        "Push 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nJump L2\n"
                        "L1:\n" ROOT "Push 'curSlide'\nGetMember\nPush 1\nEquals2\nNot\nIf L2\n"
                        "Push 'Slide_', '_root'\nGetVariable\nPush 'totalSlides'\nGetMember\nAdd2\n"
                        "Push 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nL2:\nEnd\n"},
        ScriptCase{"NextSlideLooping",
                   "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
                   "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}",
                   ROOT "Push 'curSlide'\nGetMember\n" ROOT "Push 'totalSlides'\nGetMember\nLess2\nNot\nIf L1\n"
                        ROOT "Push 'curSlide', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nPush 1\nAdd2\n"
                        "SetMember\n"
                        "Push 'Slide_', '_root'\nGetVariable\nPush 'curSlide'\nGetMember\nAdd2\n"
                        "Push 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nJump L2\n"
                        "L1:\n" ROOT "Push 'curSlide'\nGetMember\n" ROOT "Push 'totalSlides'\nGetMember\nEquals2\n"
                        "Not\nIf L2\n"
                        "Push 'Slide_1', 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nL2:\nEnd\n"},
        ScriptCase{"LastSlide", "if(_root.curSlide<_root.totalSlides){_root.gotoAndStop('Slide_'+_root.totalSlides);}",
                   ROOT "Push 'curSlide'\nGetMember\n" ROOT "Push 'totalSlides'\nGetMember\nLess2\nNot\nIf L1\n"
                        "Push 'Slide_', '_root'\nGetVariable\nPush 'totalSlides'\nGetMember\nAdd2\n"
                        "Push 1, '_root'\nGetVariable\nPush 'gotoAndStop'\nCallMethod\nPop\nL1:\nEnd\n"},
        // Display properties are spelled in lower case whatever the script's case.
        ScriptCase{"StopOnLastFrame", "if(_root._currentFrame == _root._totalFrames){_root.stop();}",
                   ROOT "Push '_currentframe'\nGetMember\n" ROOT "Push '_totalframes'\nGetMember\nEquals2\nNot\n"
                        "If L1\nPush 0, '_root'\nGetVariable\nPush 'stop'\nCallMethod\nPop\nL1:\nEnd\n"},
        ScriptCase{"PlayButton", "_root.play();_root.bRun=1;",
                   "Push 0, '_root'\nGetVariable\nPush 'play'\nCallMethod\nPop\n" ROOT "Push 'bRun', 1\nSetMember\nEnd\n"},
        ScriptCase{"PlayButtonOnLastFrame",
                   "if(_root._currentFrame == _root._totalFrames){_root.stop();_root.bRun=0;}",
                   ROOT "Push '_currentframe'\nGetMember\n" ROOT "Push '_totalframes'\nGetMember\nEquals2\nNot\n"
                        "If L1\nPush 0, '_root'\nGetVariable\nPush 'stop'\nCallMethod\nPop\n" ROOT
                        "Push 'bRun', 0\nSetMember\nL1:\nEnd\n"},
        ScriptCase{"PauseButton", "_root.stop();_root.bRun=0;",
                   "Push 0, '_root'\nGetVariable\nPush 'stop'\nCallMethod\nPop\n" ROOT "Push 'bRun', 0\nSetMember\nEnd\n"},
        // Preloader.
        ScriptCase{"BytesLoaded", "byteloaded = _root.getBytesLoaded();",
                   "Push 'byteloaded', 0, '_root'\nGetVariable\nPush 'getBytesLoaded'\nCallMethod\nSetVariable\nEnd\n"},
        ScriptCase{"BytesTotal", "bytetotal = _root.getBytesTotal();",
                   "Push 'bytetotal', 0, '_root'\nGetVariable\nPush 'getBytesTotal'\nCallMethod\nSetVariable\nEnd\n"},
        ScriptCase{"LoadedPercent", "loaded = int ((byteloaded / bytetotal) * 100);",
                   "Push 'loaded', 'byteloaded'\nGetVariable\nPush 'bytetotal'\nGetVariable\nDivide\nPush 100\n"
                   "Multiply\nToInteger\nSetVariable\nEnd\n"},
        ScriptCase{"BarScale", "bar_mc._xscale = loaded;",
                   "Push 'bar_mc'\nGetVariable\nPush '_xscale', 'loaded'\nGetVariable\nSetMember\nEnd\n"},
        ScriptCase{"PreloaderLoop", "if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}",
                   "Push 'byteloaded'\nGetVariable\nPush 'bytetotal'\nGetVariable\nLess2\nNot\nIf L1\n"
                   "Push 'Preloader', 1, '_root'\nGetVariable\nPush 'gotoAndPlay'\nCallMethod\nPop\nL1:\nEnd\n"}),
    [](const auto &info) { return std::string(info.param.name); });

#undef ROOT

// The navigation buttons' scripts are pieces joined without separators; each whole script is the
// pieces' code run one after the other.
TEST(ActionCompiler, NavigationButtonScriptsRunTheirPiecesInOrder)
{
    // Each piece is a whole statement that compiles on its own and is also a case in the suite
    // above, so its expected actions are checked there.
    const std::string soundOff = "curstr2='slide'+_root.curSlide+'_sound_off';";
    const std::string soundClip = "curstr='_root.slide'+_root.curSlide+'_sound_mc';";
    const std::string stopSound = "with(eval(curstr)){gotoAndstop(curstr2);}";
    const std::string resume = "if(_root.bRun==1){_root.play();}";
    const std::string stopAtEnd = "if(_root._currentFrame == _root._totalFrames){_root.stop();}";
    const std::string previous =
        "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}";
    // This piece begins with else, so it cannot compile alone; the button lists join it to
    // previous in a single piece, and the same holds for nextWrap with next.
    const std::string previousWrap = "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}";
    const std::string next =
        "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}";
    const std::string nextWrap = "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}";
    // The sound stops only when the condition holds; the braces make the with statement the if's
    // whole body.
    const std::string unlessFirst = "if(_root.curSlide>1){" + stopSound + "}";
    const std::string unlessLast = "if(_root.curSlide<_root.totalSlides){" + stopSound + "}";
    const std::string toLast = "if(_root.curSlide<_root.totalSlides){_root.gotoAndStop('Slide_'+_root.totalSlides);}";

    // One inner list per button, in the order its pieces run; the last three buttons are the play,
    // play-on-last-frame and pause scripts, each given as one or two pieces.
    const std::vector<std::vector<std::string>> buttons = {
        {soundOff, soundClip, unlessFirst, "if(_root.curSlide>1){_root.gotoAndStop('Slide_1');}", resume},
        {soundOff, soundClip, stopSound, previous + previousWrap, resume},
        {soundOff, soundClip, unlessFirst, previous, resume},
        {soundOff, soundClip, stopSound, next + nextWrap, resume},
        {soundOff, soundClip, unlessLast, next, resume, stopAtEnd},
        {soundOff, soundClip, unlessLast, toLast, resume},
        {soundOff, soundClip, unlessLast, toLast, resume, stopAtEnd},
        {"_root.play();_root.bRun=1;"},
        {"_root.play();_root.bRun=1;", "if(_root._currentFrame == _root._totalFrames){_root.stop();_root.bRun=0;}"},
        {"_root.stop();_root.bRun=0;"},
    };
    // For each button, the script is the pieces' concatenation, and the expected bytes are the
    // pieces' code laid end to end with a single End after all of them.
    for (const auto &pieces : buttons) {
        std::string script;
        Bytes expected;
        for (const auto &piece : pieces) {
            script += piece;
            // The byte-for-byte comparison below depends on the SWF branch offsets of If and Jump
            // being relative to the next action, so a piece's code is the same wherever it lands
            // in the joined script.
            Bytes code = CompileOrFail(piece);
            // Stops the test before pop_back could run on the empty vector that CompileOrFail
            // returns when a piece fails to compile.
            ASSERT_FALSE(code.empty());
            // Drops the piece's trailing End, a single zero byte, so the next piece's actions
            // follow directly.
            code.pop_back(); // End
            expected.insert(expected.end(), code.begin(), code.end());
        }
        // The one End action, code 0, that closes the whole script.
        expected.push_back(0);
        // The joined script must compile to exactly these bytes. Any extra action, reordering or
        // different register or label use between the whole and its pieces makes this fail.
        EXPECT_EQ(CompileOrFail(script), expected) << script;
    }
}

// Links come from outside data: escaped, any URL and target compile to one GetURL with exactly
// those texts, and nothing else runs.
TEST(ActionCompiler, EscapedLinkScriptsCarryTheirTextsUnchanged)
{
    // Cases: an ordinary link; two empty texts; single and double quotes; backslashes; a URL that
    // would close the string literal and add a stop call unless escaped; line breaks, tabs and
    // other control bytes; and non-ASCII text.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"http://example.com/", "_blank"},
        {"", ""},
        {"http://example.com/it's", "a\"b"},
        {"C:\\path\\file.htm", "_self"},
        {"x');_root.stop();getURL('y", "'"},
        {"line\nbreak\r\tand\x01" "control\x7f", "\\"},
        {"http://例子.测试/页面", "框架"},
    };
    for (const auto &[url, target] : links) {
        // Both texts are escaped before being placed in single-quoted literals; only the escaping
        // keeps quotes and backslashes inside them from ending the literal.
        const std::string script =
            "getURL('" + EscapeActionScriptString(url) + "','" + EscapeActionScriptString(target) + "');";
        std::string error;
        auto bytes = CompileActionScript(script, error);
        // Asserts rather than expects, because the records below cannot be read without compiled
        // bytes.
        ASSERT_TRUE(bytes) << script << "\n" << error;
        auto records = swfformat::DecodeActionRecords(*bytes, error);
        ASSERT_TRUE(records) << error;
        // Exactly two records, GetURL then End: any statement the texts had turned into would add
        // records here.
        ASSERT_EQ(records->size(), 2u) << script;
        EXPECT_EQ((*records)[0].Action(), swfformat::ActionCode::GetURL);
        // get_if yields null when the first record's operands are not a GetURLAction, which the
        // next assertion turns into a failure before dereferencing.
        const auto *link = std::get_if<swfformat::GetURLAction>(&(*records)[0].operands);
        ASSERT_TRUE(link) << script;
        // After escaping, compiling and decoding, both texts must equal the raw inputs exactly,
        // including the control bytes and non-ASCII text.
        EXPECT_EQ(link->url, url);
        EXPECT_EQ(link->target, target);
        EXPECT_EQ((*records)[1].Action(), swfformat::ActionCode::End);
    }
    // Escaping drops NUL bytes, so "a\0b" of length 3 becomes "ab". A text holding a NUL would
    // therefore not come back unchanged, and none of the links above contains one.
    EXPECT_EQ(EscapeActionScriptString(std::string("a\0b", 3)), "ab");
}

} // namespace
} // namespace quillo::swfkit
