// Compiled scripts inside real SWF files: an independent reader (python3-yaswfp) must read the
// same actions back, and a small demo movie driven by the builder's kind of scripts is written
// for rendering in Ruffle (tests/data/swfkit/action-compiler/regenerate.sh keeps its reference
// frame).

#include "platform/swfformat/ActionRecords.h"
#include "platform/swfkit/ActionCompiler.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace quillo::swfkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- a minimal SWF writer, enough for shapes, clips, labels and actions ----------------------
// The test's own rather than the kit's, so that the movie around the compiled scripts does not
// depend on the code under test.

class BitWriter {
public:
    explicit BitWriter(Bytes &out) : out_(out) {}
    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ == 0)
                out_.push_back(0);
            if (value >> i & 1)
                out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void align() { used_ = 0; }

private:
    Bytes &out_;
    int used_ = 0;
};

int SignedBits(std::int32_t value)
{
    int bits = 1;
    while (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1)))
        ++bits;
    return bits;
}

void U16(Bytes &out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

void CString(Bytes &out, const std::string &text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

Bytes Rect(std::int32_t xMax, std::int32_t yMax)
{
    Bytes out;
    BitWriter writer(out);
    const int n = std::max(SignedBits(xMax), SignedBits(yMax));
    writer.bits(static_cast<std::uint32_t>(n), 5);
    for (std::int32_t v : {0, xMax, 0, yMax})
        writer.bits(static_cast<std::uint32_t>(v), n);
    return out;
}

Bytes Tag(unsigned code, const Bytes &body)
{
    Bytes out;
    if (body.size() < 0x3F) {
        U16(out, code << 6 | static_cast<unsigned>(body.size()));
    } else {
        U16(out, code << 6 | 0x3F);
        U16(out, static_cast<unsigned>(body.size() & 0xFFFF));
        U16(out, static_cast<unsigned>(body.size() >> 16));
    }
    Append(out, body);
    return out;
}

constexpr int kTwips = 20;

// DefineShape: a filled rectangle from (0, 0) of w x h pixels.
Bytes RectangleShape(unsigned id, int w, int h, std::uint32_t rgb)
{
    Bytes body;
    U16(body, id);
    Append(body, Rect(w * kTwips, h * kTwips));
    body.insert(body.end(), {1, 0x00, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                             static_cast<std::uint8_t>(rgb), 0});
    BitWriter writer(body);
    writer.bits(1, 4); // fill index bits
    writer.bits(0, 4); // line index bits
    // style change: fill style 1, move to (0, 0)
    writer.bits(0, 1);
    writer.bits(0b00101, 5);
    writer.bits(1, 5);
    writer.bits(0, 1);
    writer.bits(0, 1);
    writer.bits(1, 1);
    const auto edge = [&](bool vertical, std::int32_t delta) {
        const int n = std::max(SignedBits(delta), 2);
        writer.bits(0b11, 2);
        writer.bits(static_cast<std::uint32_t>(n - 2), 4);
        writer.bits(0, 1); // not a general line
        writer.bits(vertical ? 1 : 0, 1);
        writer.bits(static_cast<std::uint32_t>(delta), n);
    };
    edge(false, w * kTwips);
    edge(true, h * kTwips);
    edge(false, -w * kTwips);
    edge(true, -h * kTwips);
    writer.bits(0, 6); // end of shape
    return Tag(2, body);
}

// PlaceObject2 of a new character, with a translation and optionally a name.
Bytes Place(unsigned depth, unsigned character, int x, int y, const std::string &name = {})
{
    Bytes body{static_cast<std::uint8_t>(0x02 | 0x04 | (name.empty() ? 0 : 0x20))};
    U16(body, depth);
    U16(body, character);
    BitWriter writer(body);
    const int n = std::max(SignedBits(x * kTwips), SignedBits(y * kTwips));
    writer.bits(0, 1);
    writer.bits(0, 1);
    writer.bits(static_cast<std::uint32_t>(n), 5);
    writer.bits(static_cast<std::uint32_t>(x * kTwips), n);
    writer.bits(static_cast<std::uint32_t>(y * kTwips), n);
    if (!name.empty())
        CString(body, name);
    return Tag(26, body);
}

Bytes Remove(unsigned depth)
{
    Bytes body;
    U16(body, depth);
    return Tag(28, body);
}

Bytes Label(const std::string &name)
{
    Bytes body;
    CString(body, name);
    return Tag(43, body);
}

Bytes ShowFrame() { return Tag(1, {}); }
Bytes EndTag() { return {0, 0}; }

Bytes DoAction(const std::string &script)
{
    std::string error;
    auto code = CompileActionScript(script, error);
    EXPECT_TRUE(code) << script << "\n" << error;
    return Tag(12, code.value_or(Bytes{0}));
}

Bytes Sprite(unsigned id, unsigned frames, const Bytes &tags)
{
    Bytes body;
    U16(body, id);
    U16(body, frames);
    Append(body, tags);
    Append(body, EndTag());
    return Tag(39, body);
}

Bytes Movie(int w, int h, unsigned frames, const Bytes &tags)
{
    Bytes body = Rect(w * kTwips, h * kTwips);
    U16(body, 12 << 8); // 12 frames per second
    U16(body, frames);
    Append(body, tags);
    Append(body, EndTag());
    Bytes out{'F', 'W', 'S', 5};
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    Append(out, body);
    return out;
}

// Kept in the build's test-tmp, where tests/data/swfkit/action-compiler/regenerate.sh takes the
// movies up (support/ScratchFolder.h): every name is written by one test case only.
std::filesystem::path WriteTemp(const std::string &name, const Bytes &bytes)
{
    std::filesystem::create_directories(QUILLO_TEST_TMP);
    const auto path = std::filesystem::path(QUILLO_TEST_TMP) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// ---- reading back with yaswfp -----------------------------------------------------------------

constexpr const char *kPython = "/usr/bin/python3";
using quillo::testing::HaveYaswfp;

// One line per DoAction (main timeline and clips, in file order): each action as its code in hex,
// pushes as one token per value, GetURL with its strings.
const char *kListActions = R"PY(
import sys
from yaswfp import swfparser as p
codes = {v: k for k, v in p.ACTION_NAMES.items()}
def value(a):
    if hasattr(a, 'String'): return "'%s'" % a.String
    if hasattr(a, 'Integer'): return str(a.Integer - (1 << 32) if a.Integer >= 1 << 31 else a.Integer)
    if hasattr(a, 'Boolean'): return 'true' if a.Boolean else 'false'
    if hasattr(a, 'RegisterNumber'): return 'r:%d' % a.RegisterNumber
    if a.Type == 2: return 'null'
    return 'type%d' % a.Type
def walk(tags):
    for t in tags:
        if t.name == 'DoAction':
            out = []
            for a in t.Actions:
                if a.name == 'ActionPush': out.append(value(a))
                elif a.name == 'ActionGetURL': out.append("83('%s','%s')" % (a.UrlString, a.TargetString))
                else: out.append('%02x' % codes[a.name])
            print(' '.join(out))
        if t.name == 'DefineSprite':
            walk(t.ControlTags)
walk(p.parsefile(sys.argv[1]).tags)
)PY";

std::string RunYaswfp(const std::filesystem::path &swf)
{
    const auto run = quillo::testing::RunTool({kPython, "-c", kListActions, swf.string()},
                                              quillo::testing::ToolOptions::MergedErrors());
    return run.exitCode < 0 && run.out.empty() ? "cannot run python" : run.out;
}

// The same listing from our own decoder.
std::string OurListing(const std::string &script)
{
    std::string error;
    auto code = CompileActionScript(script, error);
    auto records = swfformat::DecodeActionRecords(code.value_or(Bytes{}), error);
    if (!records)
        return "decode error: " + error;
    std::string line;
    for (const auto &record : *records) {
        if (record.Action() == swfformat::ActionCode::End)
            break;
        std::string token;
        if (record.Action() == swfformat::ActionCode::Push) {
            for (const auto &v : record.As<swfformat::PushAction>().values) {
                const bool text = v.type == swfformat::PushType::String;
                line += (line.empty() ? "" : " ") + (text ? "'" + v.string + "'" : swfformat::FormatPushValue(v));
            }
            continue;
        }
        if (record.Action() == swfformat::ActionCode::GetURL)
            token = "83('" + record.As<swfformat::GetURLAction>().url + "','" +
                    record.As<swfformat::GetURLAction>().target + "')";
        else {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", record.code);
            token = hex;
        }
        line += (line.empty() ? "" : " ") + token;
    }
    return line + "\n";
}

// The scripts of the movie builder, with sample values in their placeholders.
const std::vector<std::string> &BuilderScripts()
{
    static const std::vector<std::string> scripts = {
        "Stage.showMenu = false;",
        "if(_root.bRun==undefined)_root.stop();",
        "if(_root.bRun==undefined)_root.bRun=0;",
        "if(_root.bRun==undefined)_root.bRun=1;",
        "_root.bg_mc.gotoAndPlay('bg_sound_on');",
        "getURL('http://example.com/?a=1&b=\\'2\\'','_blank');",
        "_root.slide2_sound_mc.gotoAndPlay('slide2_sound_on');",
        "_root.slide2_sound_mc.gotoAndPlay('slide2_sound_off');",
        "_root.gotoAndPlay('Slide_1');",
        "_root.bg_mc.gotoAndPlay('bg_sound_off');",
        "_root.stop();",
        "_root.totalSlides=4;",
        "_root.curSlide=2;",
        "getUrl('FSCommand:movieend');",
        "stop();",
        "curstr2='slide'+_root.curSlide+'_sound_off';curstr='_root.slide'+_root.curSlide+'_sound_mc';"
        "with(eval(curstr)){gotoAndstop(curstr2);}"
        "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
        "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}"
        "if(_root.bRun==1){_root.play();}",
        "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;_root.gotoAndStop('Slide_'+_root.curSlide);}"
        "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}",
        "if(_root._currentFrame == _root._totalFrames){_root.stop();_root.bRun=0;}",
        "_root.play();_root.bRun=1;",
        "_root.stop();_root.bRun=0;",
        "if(_root.bRun==1)gotoAndstop('PauseFrame');",
        "if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');",
        "byteloaded = _root.getBytesLoaded();",
        "bytetotal = _root.getBytesTotal();",
        "loaded = int ((byteloaded / bytetotal) * 100);",
        "bar_mc._xscale = loaded;",
        "if(byteloaded < bytetotal){_root.gotoAndPlay('Preloader');}",
    };
    return scripts;
}

TEST(ActionCompilerMovie, AnIndependentReaderReadsTheSameActions)
{
    if (!HaveYaswfp())
        GTEST_SKIP() << "python3-yaswfp is not installed";
    Bytes tags;
    std::string expected;
    for (const auto &script : BuilderScripts()) {
        Append(tags, DoAction(script));
        Append(tags, ShowFrame());
        expected += OurListing(script);
    }
    const auto path = WriteTemp("action-compiler-scripts.swf", Movie(100, 100, static_cast<unsigned>(BuilderScripts().size()), tags));
    EXPECT_EQ(RunYaswfp(path), expected);
}

// The demo movie: a controller clip runs the navigation, sound-clip and preloader kinds of
// scripts against three instances of a three-frame clip (red; "slide3_sound_off" green;
// "PauseFrame" blue) and a bar. Rendered, the first instance is green (with/eval/gotoAndstop),
// the second blue (method call on a named clip after the bRun checks), the third stays red, and
// the bar shows a quarter of its 100-pixel width (int, division, _xscale).
Bytes DemoMovie()
{
    const std::string controller = "_root.curSlide=3;"
                                   "curstr2='slide'+_root.curSlide+'_sound_off';"
                                   "curstr='_root.slide'+_root.curSlide+'_sound_mc';"
                                   "if(_root.curSlide>1){with(eval(curstr)){gotoAndstop(curstr2);}}"
                                   "if(_root.bRun==undefined)_root.bRun=1;"
                                   "if(_root.bRun==0)_root.NavBtn.gotoAndStop('PlayFrame');"
                                   "if(_root.bRun==1)_root.NavBtn.gotoAndStop('PauseFrame');"
                                   "byteloaded = 1; bytetotal = 4;"
                                   "loaded = int ((byteloaded / bytetotal) * 100);"
                                   "bar_mc._xscale = loaded;"
                                   "stop();";
    Bytes states;
    Append(states, Place(1, 1, 0, 0));
    Append(states, DoAction("stop();"));
    Append(states, ShowFrame());
    Append(states, Label("slide3_sound_off"));
    Append(states, Remove(1));
    Append(states, Place(1, 2, 0, 0));
    Append(states, DoAction("stop();"));
    Append(states, ShowFrame());
    Append(states, Label("PauseFrame"));
    Append(states, Remove(1));
    Append(states, Place(1, 3, 0, 0));
    Append(states, DoAction("stop();"));
    Append(states, ShowFrame());

    Bytes bar = Place(1, 4, 0, 0);
    Append(bar, ShowFrame());

    Bytes control = Place(1, 11, 0, 0, "bar_mc");
    Append(control, DoAction(controller));
    Append(control, ShowFrame());

    Bytes tags = Tag(9, {0xFF, 0xFF, 0xFF});
    Append(tags, RectangleShape(1, 40, 40, 0xFF0000));
    Append(tags, RectangleShape(2, 40, 40, 0x00C000));
    Append(tags, RectangleShape(3, 40, 40, 0x0000FF));
    Append(tags, RectangleShape(4, 100, 10, 0x000000));
    Append(tags, Sprite(10, 3, states));
    Append(tags, Sprite(11, 1, bar));
    Append(tags, Sprite(12, 1, control));
    Append(tags, Place(1, 10, 10, 10, "slide3_sound_mc"));
    Append(tags, Place(2, 10, 60, 10, "NavBtn"));
    Append(tags, Place(3, 10, 110, 10, "other_mc"));
    Append(tags, Place(4, 12, 10, 70, "ctl"));
    Append(tags, ShowFrame());
    return Movie(160, 100, 1, tags);
}

// The navigation scripts of the looping movie's "next" and "previous" buttons.
const std::string kNextButton = "curstr2='slide'+_root.curSlide+'_sound_off';"
                                "curstr='_root.slide'+_root.curSlide+'_sound_mc';"
                                "with(eval(curstr)){gotoAndstop(curstr2);}"
                                "if(_root.curSlide<_root.totalSlides){_root.curSlide=_root.curSlide+1;"
                                "_root.gotoAndStop('Slide_'+_root.curSlide);}"
                                "else if(_root.curSlide==_root.totalSlides){_root.gotoAndStop('Slide_1');}"
                                "if(_root.bRun==1){_root.play();}";
const std::string kPreviousButton = "curstr2='slide'+_root.curSlide+'_sound_off';"
                                    "curstr='_root.slide'+_root.curSlide+'_sound_mc';"
                                    "with(eval(curstr)){gotoAndstop(curstr2);}"
                                    "if(_root.curSlide>1){_root.curSlide=_root.curSlide-1;"
                                    "_root.gotoAndStop('Slide_'+_root.curSlide);}"
                                    "else if(_root.curSlide==1){_root.gotoAndStop(('Slide_'+_root.totalSlides));}"
                                    "if(_root.bRun==1){_root.play();}";

// A navigation movie: three main-timeline frames "Slide_1" (red), "Slide_2" (green), "Slide_3"
// (blue), all stopped; a clip placed in the first frame sets, in its own second frame, the slide
// counters as the builder does (the current slide is `start`) and then runs a button script; the
// movie is paused, so it stays where the script sends it. Rendered, the movie shows the square of
// the slide it went to, and a bar 10 pixels long per unit of _root.curSlide.
Bytes NavigationMovie(int start, const std::string &button)
{
    const std::string setup = "_root.totalSlides=3;_root.curSlide=" + std::to_string(start) + ";"
                              "if(_root.bRun==undefined)_root.bRun=0;";
    const std::string show = "_root.counter_mc._xscale = _root.curSlide * 10;stop();";
    // The clip acts in its second frame, after the movie has settled on its first frame.
    Bytes control = ShowFrame();
    Append(control, DoAction(setup + button + show));
    Append(control, ShowFrame());

    Bytes counter = Place(1, 4, 0, 0);
    Append(counter, ShowFrame());

    Bytes tags = Tag(9, {0xFF, 0xFF, 0xFF});
    Append(tags, RectangleShape(1, 40, 40, 0xFF0000));
    Append(tags, RectangleShape(2, 40, 40, 0x00C000));
    Append(tags, RectangleShape(3, 40, 40, 0x0000FF));
    Append(tags, RectangleShape(4, 100, 10, 0x000000));
    Append(tags, Sprite(11, 1, counter));
    Append(tags, Sprite(12, 2, control));
    Append(tags, Label("Slide_1"));
    Append(tags, Place(1, 1, 10, 10));
    Append(tags, Place(2, 11, 10, 70, "counter_mc"));
    Append(tags, Place(3, 12, 0, 0, "NavBtn"));
    Append(tags, DoAction("stop();"));
    Append(tags, ShowFrame());
    for (unsigned slide : {2u, 3u}) {
        Append(tags, Label("Slide_" + std::to_string(slide)));
        Append(tags, Remove(1));
        Append(tags, Place(1, slide, 10, 10));
        Append(tags, DoAction("stop();"));
        Append(tags, ShowFrame());
    }
    return Movie(160, 100, 3, tags);
}

TEST(ActionCompilerMovie, DemoMovieIsWrittenAndReadable)
{
    WriteTemp("action-compiler-next.swf", NavigationMovie(1, kNextButton));         // to Slide_2, counter 2
    WriteTemp("action-compiler-previous.swf", NavigationMovie(1, kPreviousButton)); // to Slide_3, counter 1
    const auto path = WriteTemp("action-compiler-demo.swf", DemoMovie());
    if (!HaveYaswfp())
        GTEST_SKIP() << "python3-yaswfp is not installed";
    const std::string listing = RunYaswfp(path);
    // The four clip-frame scripts, the controller last.
    EXPECT_EQ(listing.substr(0, 9), "07\n07\n07\n") << listing;
    EXPECT_NE(listing.find("'_root.slide' '_root' 1c 'curSlide' 4e 47"), std::string::npos) << listing;
}

} // namespace
} // namespace quillo::swfkit
