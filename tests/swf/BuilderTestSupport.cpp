/*
 * Supplies the fixtures the SWF builder tests share: scratch folders, drawn photos, XML
 * descriptions of slides and movies, and runs that read the resulting SWF back. BuildDescription
 * writes the XML into a folder and runs BuildSwf with a StepCounter as its step callback and a
 * message box that records each message. It then parses the SWF if one was written. RunGenerator
 * instead drives one transition generator inside a CSwfBuild scope against a movie built by hand.
 * Both rely on MovieSettingsGuard to put back the movie globals they change.
 */
#include "BuilderTestSupport.h"

#include "platform/swfkit/ActionCompiler.h"
#include "model/SlideList.h"
#include "swf/BuildSwf.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <Magick++.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace swftest {

std::string FreshDir(const std::string &name)
{
    const std::filesystem::path dir = quillo::testing::ScratchFolder("swf") / name;
    // The folder is removed first, so files left by an earlier run under the same name cannot pass
    // for new output. The trailing '/' lets callers append a file name directly.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

void WriteText(const std::string &path, const std::string &text)
{
    // The temporary stream flushes and closes at the end of the statement, so the file is complete
    // before the call returns.
    std::ofstream(path, std::ios::binary) << text;
}

bool FileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

void WritePhoto(const std::string &path, int w, int h, const std::string &color, PhotoKind kind)
{
    // The static local runs InitializeMagick once per process, on the first call only.
    static const bool initialised = (Magick::InitializeMagick(nullptr), true);
    (void)initialised;
    Magick::Image image(Magick::Geometry(w, h), Magick::Color(color));
    image.fillColor(Magick::Color("white"));
    image.strokeColor(Magick::Color("black"));
    image.strokeWidth(2);
    // DrawableCircle takes a centre and a point on the edge. For a 54 x 54 photo that is centre
    // (16.2, 16.2) and edge point (16.2, 5.4), giving a radius of 10.8.
    image.draw(Magick::DrawableCircle(w * 0.3, h * 0.3, w * 0.3, h * 0.1));
    image.fillColor(Magick::Color("yellow"));
    image.draw(Magick::DrawableRectangle(w * 0.55, h * 0.1, w * 0.7, h * 0.9));
    if (kind == PhotoKind::Png) {
        image.magick("PNG");
    } else {
        image.magick("JPEG");
        image.quality(80);
        // PlaneInterlace makes Magick++ write a progressive JPEG, and NoInterlace a baseline one.
        image.interlaceType(kind == PhotoKind::ProgressiveJpeg ? Magick::PlaneInterlace : Magick::NoInterlace);
    }
    image.write(path);
}

std::string SlideXml(const SlideSetup &s)
{
    auto key = [](int time, int scale, int x, int y, int alpha) {
        // Each key uses one scale for both XScale and YScale.
        return "<PanZoom Time=\"" + std::to_string(time) + "\" XScale=\"" + std::to_string(scale) + "\" YScale=\""
               + std::to_string(scale) + "\" XPos=\"" + std::to_string(x) + "\" YPos=\"" + std::to_string(y)
               + "\" Alpha=\"" + std::to_string(alpha) + "\" />";
    };
    // The keys sit at time 0 and at endTime. `extra` follows PanZooms inside the Slide, and the
    // Transition comes after it.
    std::string xml = "<Slide><Image FileName=\"" + s.image + "\" /><PanZooms>" + key(0, s.scale0, s.x0, s.y0, s.alpha0)
                      + key(s.endTime, s.scale1, s.x1, s.y1, s.alpha1) + "</PanZooms>" + s.extra;
    if (!s.transition.empty()) {
        xml += "<Transition Name=\"" + s.transition + "\" ";
        // An empty duration leaves the Duration attribute out entirely.
        if (!s.duration.empty())
            xml += "Duration=\"" + s.duration + "\" ";
        xml += "/>";
    }
    return xml + "</Slide>";
}

std::string MovieXml(const std::string &slidesXml, const std::string &rootAttrs, const std::string &extraRootChildren)
{
    // The attributes go inside the opening tag. An empty rootAttrs still gives a valid "<Movie
    // >".
    return "<Movie " + rootAttrs + " >" + extraRootChildren + "<Slides Width=\"540\" Height=\"540\" >" + slidesXml
           + "</Slides></Movie>";
}

MovieSettingsGuard::MovieSettingsGuard()
    : m_width(g_movieWidth), m_height(g_movieHeight), m_rate(g_movieFrameRate), m_color(g_movieBgColor), m_loop(g_movieLoop)
{
}

MovieSettingsGuard::~MovieSettingsGuard()
{
    g_movieWidth = m_width;
    g_movieHeight = m_height;
    g_movieFrameRate = m_rate;
    g_movieBgColor = m_color;
    // The loop flag is kept as an int and narrowed back to BYTE only on restore.
    g_movieLoop = static_cast<BYTE>(m_loop);
}

int StepCounter::Step(void *param)
{
    auto *counter = static_cast<StepCounter *>(param);
    ++counter->calls;
    // Returns 0 only on the call whose number equals cancelAt, and 1 on every other call. Because
    // calls starts counting at 1, a cancelAt of 0 never matches.
    return counter->cancelAt == counter->calls ? 0 : 1;
}

BuildResult BuildDescription(const std::string &dir, const std::string &xml, int cancelAt)
{
    const std::string xmlPath = dir + "movie.xml";
    const std::string swfPath = dir + "movie.swf";
    WriteText(xmlPath, xml);
    // Removes any old SWF so that `written` reflects only this build.
    std::filesystem::remove(swfPath);
    BuildResult out;
    // Installs a message box that records messages for this build, then removes it so later builds
    // do not append to this result.
    SetBuilderMessageBox([&out](const std::string &message) { out.messages.push_back(message); });
    StepCounter counter;
    counter.cancelAt = cancelAt;
    out.result = BuildSwf(xmlPath, swfPath, &StepCounter::Step, &counter);
    SetBuilderMessageBox(nullptr);
    out.steps = counter.calls;
    out.written = FileExists(swfPath);
    if (out.written)
        out.movie = ReadSwf(swfPath);
    return out;
}

Bytes Compiled(const std::string &script)
{
    std::string error;
    // Throws instead of returning empty bytes, so a mistyped expected script fails the test rather
    // than comparing against nothing.
    auto code = quillo::swfkit::CompileActionScript(script, error);
    if (!code)
        throw std::runtime_error("test script does not compile: " + script + ": " + error);
    return *code;
}

std::vector<Bytes> CompiledAll(const std::vector<std::string> &scripts)
{
    std::vector<Bytes> out;
    for (const std::string &s : scripts)
        out.push_back(Compiled(s));
    return out;
}

namespace {

// Makes a one-frame clip holding an opaque square that covers the whole 540 x 540 stage in the
// given colour.
SWFMovieClip ColouredClip(byte r, byte g, byte b)
{
    SWFMovieClip clip = newSWFMovieClip();
    SWFShape shape = newSWFShape();
    SWFShape_setRightFill(shape, SWFShape_addSolidFill(shape, r, g, b, 255));
    SWFShape_movePenTo(shape, 0, 0);
    SWFShape_drawLineTo(shape, 540, 0);
    SWFShape_drawLineTo(shape, 540, 540);
    SWFShape_drawLineTo(shape, 0, 540);
    SWFShape_drawLineTo(shape, 0, 0);
    SWFMovieClip_add(clip, (SWFBlock)shape);
    SWFMovieClip_nextFrame(clip);
    return clip;
}

} // namespace

Movie RunGenerator(const std::string &name, const Generator &generator, int frameRate, int slide, int total)
{
    MovieSettingsGuard settings;
    g_movieWidth = g_movieHeight = 540;
    g_movieFrameRate = frameRate;
    g_movieBgColor = 0x00FFFFFF;
    // Sets the slide position the generator reads. No guard covers these two globals, so they are
    // reset by hand after the save.
    g_curSlide = slide;
    g_totalSlides = total;
    // Each test gets its own folder, so two tests can use the same generator name without
    // overwriting each other.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string path = FreshDir("generators/" + test) + name + ".swf";
    {
        // The scope closes before ReadSwf, so the release happens after the save and the file is
        // complete when it is read.
        const CSwfBuild build; // releases what the generator made, and the movie, after the save
        Ming_init();
        Ming_useSWFVersion(5);
        g_movie = newSWFMovie();
        SWFMovie_setDimension(g_movie, 540, 540);
        SWFMovie_setRate(g_movie, frameRate);
        generator(ColouredClip(255, 0, 0), ColouredClip(0, 0, 255));
        // Marks what is still open after the generator's frames, which the save closes as one
        // more frame; it is taken apart from the generator's own frames below.
        SWFMovie_labelFrame(g_movie, "open");
        SWFMovie_save(g_movie, path.c_str());
    }
    g_curSlide = g_totalSlides = 0;
    Movie movie = ReadSwf(path);
    Timeline &t = movie.timeline;
    // The last frame is moved into `unshown` only when it carries the "open" label. Otherwise
    // `unshown` keeps its default value.
    if (!t.frames.empty() && t.frames.back().label == "open") {
        t.unshown = std::move(t.frames.back());
        t.frames.pop_back();
    }
    return movie;
}

} // namespace swftest
