#include "swf/SlideBuilder.h"

#include "swf/BuildSwf.h"
#include "swf/BuilderGlobals.h"
#include "swf/BuilderXml.h"
#include "swf/LinkScript.h"
#include "swf/PhotoReadAhead.h"
#include "swf/SlideTexts.h"
#include "swf/SoundClip.h"
#include "model/SlideList.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

std::string SoundPrefix()
{
    return "slide" + std::to_string(g_curSlide) + "_sound_";
}

// One pan/zoom key as read from the description.
struct PanZoomKey {
    int time, xScale, yScale, xPos, yPos, alpha;
};

PanZoomKey ReadKey(CXmlNode *key, int defaultTime)
{
    return {XmlAttrInt(key, "Time", defaultTime), XmlAttrInt(key, "XScale", 100), XmlAttrInt(key, "YScale", 100),
            XmlAttrInt(key, "XPos", 100),        XmlAttrInt(key, "YPos", 100),   XmlAttrInt(key, "Alpha", 100)};
}

SWFDisplayItem AddSlideLink(CXmlNode *slide)
{
    CXmlNode *link = XmlChild(slide, "Link");
    const std::string url = XmlAttrText(link, "URL");
    if (url.empty())
        return nullptr;
    SWFButton button = newSWFButton();
    SWFDisplayItem item = AddLinkButtonClip(button, url, XmlAttrText(link, "Target"));
    SWFDisplayItem_setDepth(item, DEPTH_SLIDE_LINK);
    g_slideLinkButtons.push_back(button);
    return item;
}

} // namespace

double LargestKeyScale(CXmlNode *slide)
{
    // The frames and transition clips use the first two keys; a missing key stands for the other
    // one, missing values are 100.
    const std::vector<CXmlNode *> keys = XmlChildren(XmlChild(slide, "PanZooms"));
    if (keys.empty())
        return 1.0;
    int largest = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(keys.size(), 2); ++i)
        largest = std::max({largest, std::abs(XmlAttrInt(keys[i], "XScale", 100)),
                            std::abs(XmlAttrInt(keys[i], "YScale", 100))});
    return largest / 100.0;
}

SWFShape LoadBitmapShape(const std::string &path, double largestScale)
{
    if (g_unusablePhotos.contains(path))
        return nullptr;
    // Within a build of the slides the file was read ahead while the slides before it were built.
    CPhotoReadAhead *readAhead = CPhotoReadAhead::Current();
    PhotoFile file = readAhead ? readAhead->Read(path) : ReadPhotoFile(path);
    if (!file.bytes) {
        // A photo deleted or moved since it was added is told like a damaged one. A slide that
        // names no photo has nothing to tell.
        if (!path.empty())
            ShowBuildProblem(file.error);
        g_unusablePhotos.insert(path);
        return nullptr;
    }
    // The kit takes the bytes over and keeps only what the movie holds (a reduced copy, once it
    // is made): a long movie does not hold every original photo until it is saved.
    SWFInput input = newSWFInput_takeBuffer(std::move(*file.bytes));
    SWFBitmap bitmap = newSWFBitmap_fromInputAtScale(input, largestScale);
    // A photo the kit does not accept has been reported through the error callback; the slide
    // is then treated like one whose file cannot be read.
    if (!bitmap) {
        g_unusablePhotos.insert(path);
        return nullptr;
    }
    return newSWFShapeFromBitmap(bitmap, SWFFILL_CLIPPED_BITMAP);
}

int BuildSlide(CXmlNode *slide, SWFShape *pImage)
{
    if (!*pImage) {
        const std::string path = XmlAttrText(XmlChild(slide, "Image"), "FileName");
        if (!XmlChild(slide, "PanZooms"))
            return -4;
        *pImage = LoadBitmapShape(path, LargestKeyScale(slide));
        if (!*pImage)
            return -3;
    }

    std::array<SWFDisplayItem, MAX_SLIDE_TEXTS> texts{};
    AddSlideTexts(slide, texts.data());

    const std::string prefix = SoundPrefix();
    SWFDisplayItem soundItem = nullptr;
    g_slideHasSound = false;
    CXmlNode *sound = XmlChild(slide, "Sound");
    const std::string soundPath = XmlAttrText(sound, "FileName");
    const std::string autoLoop = XmlAttrText(sound, "AutoLoop");
    if (!soundPath.empty() && !autoLoop.empty()) {
        if (SWFMovieClip clip = MakeSoundClip(soundPath.c_str(), autoLoop == "True")) {
            soundItem = SWFMovie_add(g_movie, (SWFBlock)clip);
            SWFDisplayItem_setDepth(soundItem, DEPTH_SLIDE_SOUND);
            SWFDisplayItem_setName(soundItem, (prefix + "mc").c_str());
            AddMovieScript("_root." + prefix + "mc.gotoAndPlay('" + prefix + "on');");
            g_slideHasSound = true;
        }
    }

    SWFDisplayItem linkItem = AddSlideLink(slide);

    EmitPanZoomFrames(slide, *pImage);

    for (SWFDisplayItem item : texts) {
        if (item)
            SWFMovie_remove(g_movie, item);
    }
    if (g_slideHasSound)
        SWFMovie_remove(g_movie, soundItem);
    if (linkItem)
        SWFMovie_remove(g_movie, linkItem);
    return 1;
}

namespace {

// A slide's pan/zoom: its first key and what each frame adds on the way to the second key.
struct PanZoomSteps {
    PanZoomKey from;
    float frames;     // at least 2
    double lastFrame; // frames - 1: the frame that reaches the second key
    float dx, dy, dxs, dys, da;
};

PanZoomSteps ReadPanZoomSteps(CXmlNode *slide)
{
    // A missing key stands for the other one, so a slide with a single key holds still.
    std::vector<CXmlNode *> keys = XmlChildren(XmlChild(slide, "PanZooms"));
    const PanZoomKey k0 = ReadKey(keys.empty() ? nullptr : keys[0], 0);
    const PanZoomKey k1 = keys.size() == 1 ? k0 : ReadKey(keys.size() > 1 ? keys[1] : nullptr, 300);

    const std::int32_t n = static_cast<std::int32_t>(static_cast<std::int64_t>(k1.time - k0.time) * g_movieFrameRate) / 100;
    const float F = static_cast<float>(n) < 2.0f ? 2.0f : static_cast<float>(n);
    const double D = static_cast<double>(F) - 1;
    return {k0,
            F,
            D,
            static_cast<float>((k1.xPos - k0.xPos) / D),
            static_cast<float>((k1.yPos - k0.yPos) / D),
            static_cast<float>((k1.xScale - k0.xScale) / D),
            static_cast<float>((k1.yScale - k0.yScale) / D),
            static_cast<float>((k1.alpha - k0.alpha) / D)};
}

// Moves, scales and fades the photo for frame `fi`. The kit multiplies the current scale, so
// each frame divides out the previous one, kept in invX and invY. A zero scale cannot be divided
// out: that axis keeps its last scale for the frame.
void PlacePanZoomFrame(SWFDisplayItem item, const PanZoomSteps &s, double fi, float &invX, float &invY)
{
    const PanZoomKey &k0 = s.from;
    // The kit's parameters are single precision, as every value handed to it here.
    SWFDisplayItem_moveTo(item, static_cast<float>(k0.xPos + fi * s.dx), static_cast<float>(k0.yPos + fi * s.dy));
    const double xs = k0.xScale + fi * s.dxs;
    const double ys = k0.yScale + fi * s.dys;
    const double factorX = xs != 0 ? xs * invX / 100 : 1.0;
    const double factorY = ys != 0 ? ys * invY / 100 : 1.0;
    SWFDisplayItem_scale(item, static_cast<float>(factorX), static_cast<float>(factorY));
    if (xs != 0)
        invX = static_cast<float>(100 / xs);
    if (ys != 0)
        invY = static_cast<float>(100 / ys);
    SWFDisplayItem_setColorMult(item, 1.0f, 1.0f, 1.0f, static_cast<float>((k0.alpha + fi * s.da) / 100));
}

// The scripts of a slide's last pan/zoom frame: its sound stops; after the movie's last slide
// the movie loops back (unless a transition does that) or stops with the background sound.
void AddSlideEndScripts(CXmlNode *slide, const std::string &prefix)
{
    if (g_slideHasSound)
        AddMovieScript("_root." + prefix + "mc.gotoAndPlay('" + prefix + "off');");
    if (g_curSlide != g_totalSlides)
        return;
    const bool hasTransition = !XmlAttrText(XmlChild(slide, "Transition"), "Name").empty();
    if (!hasTransition && g_movieLoop) {
        AddMovieScript("_root.gotoAndPlay('Slide_1');");
    } else if (!g_movieLoop) {
        AddMovieScript("_root.bg_mc.gotoAndPlay('bg_sound_off');");
        AddMovieScript("_root.stop();");
    }
}

} // namespace

int EmitPanZoomFrames(CXmlNode *slide, SWFShape shape)
{
    SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)shape);
    SWFDisplayItem_setDepth(item, DEPTH_SLIDE_IMAGE);

    const PanZoomSteps steps = ReadPanZoomSteps(slide);
    // The pan/zoom stops where the movie reaches its frame limit.
    const float frames = std::min(steps.frames, static_cast<float>(MovieFramesLeft()));
    float invX = 1.0f;
    float invY = 1.0f;
    const std::string prefix = SoundPrefix();
    for (int i = 0; static_cast<float>(i) < frames; ++i) {
        const double fi = static_cast<float>(i);
        if (i == 0)
            SWFMovie_labelFrame(g_movie, ("Slide_" + std::to_string(g_curSlide)).c_str());
        PlacePanZoomFrame(item, steps, fi, invX, invY);
        if (fi == steps.lastFrame)
            AddSlideEndScripts(slide, prefix);
        SWFMovie_nextFrame(g_movie);
    }
    SWFMovie_remove(g_movie, item);
    return 1;
}
