/*
 * Lays the slides out on the main timeline in order and, after each slide whose photo shape is
 * known, builds the transition into the next slide, or in a looping movie from the last slide back
 * into slide 1. The photo shape travels in pendingImage: BuildSlide receives it, the outgoing clip
 * reuses it, and the incoming clip loads the next slide's photo into it for the next BuildSlide
 * call. firstImage keeps slide 1's shape for the loop-back transition. The frame and character
 * budget is checked after every slide and every transition, and the build stops at the first
 * overrun.
 */
#include "swf/SlideSequencer.h"

#include "swf/BuilderXml.h"
#include "swf/PhotoReadAhead.h"
#include "swf/SlideBuilder.h"
#include "swf/TransitionGenerators.h"
#include "model/SlideList.h"
#include "model/Transitions.h"

#include <cstdlib>

namespace {

// After a slide or a transition: whether the movie is full, told to the user once.
bool FrameLimitReached()
{
    // BuildSlides returns -3 at the first true, so the message appears at most once per build.
    if (MovieFramesLeft() > 0 && MovieCharactersLeft() > 0)
        return false;
    ShowBuilderMessage("影片超过了 SWF 文件的上限（" + std::to_string(MAX_MOVIE_FRAMES) + " 帧、" +
                       std::to_string(MAX_MOVIE_CHARACTERS) +
                       " 个图形），超出的部分已略去。请缩短幻灯片的显示时间或切换效果的时长。");
    return true;
}

} // namespace

bool DispatchTransition(int id, SWFMovieClip outgoing, SWFMovieClip incoming, int duration)
{
    const TransitionGenerator *generator = FindTransitionGenerator(id);
    if (!generator) {
        ShowBuilderMessage("切换效果（编号 " + std::to_string(id) + "）无法生成，这一处没有切换效果。");
        return false;
    }
    // The "no transition" row has no run function, so the result is false and no message is shown.
    if (!generator->run)
        return false;
    // run takes the lower clip first: for an Outgoing row such as box-in, the incoming slide goes
    // underneath.
    if (generator->upper == TransitionUpper::Incoming)
        generator->run(outgoing, incoming, duration);
    else
        generator->run(incoming, outgoing, duration);
    return true;
}

int BuildSlides(CXmlNode *slides, BUILDSTEPPROC pfnStep, void *pStepParam)
{
    const std::vector<CXmlNode *> s = XmlChildren(slides);
    const int n = static_cast<int>(s.size());
    g_totalSlides = n;
    AddMovieScript("_root.totalSlides=" + std::to_string(n) + ";");
    // An empty list still sets totalSlides to 0 and counts as success.
    if (n == 0)
        return 1;

    CPhotoReadAhead photos(s);
    int transitionId = ID_TRANSITION_NONE;
    int duration = 0;
    SWFShape pendingImage = nullptr;
    SWFShape firstImage = nullptr;
    for (int k = 0; k < n; ++k) {
        g_curSlide = k + 1;
        AddMovieScript("_root.curSlide=" + std::to_string(k + 1) + ";");
        BuildSlide(s[k], &pendingImage);
        // Cancellation is checked after the slide is built and before its transition.
        if (pfnStep && !pfnStep(pStepParam))
            return -1;
        if (FrameLimitReached())
            return -3;
        if (!pendingImage)
            continue;
        if (k == 0)
            firstImage = pendingImage;
        // A non-looping movie has no transition after its last slide.
        if (k == n - 1 && !g_movieLoop)
            break;
        // Clearing the shape keeps this slide's photo from being handed to the next BuildSlide.
        if (!ReadTransition(s[k], &transitionId, &duration) || transitionId == ID_TRANSITION_NONE) {
            pendingImage = nullptr;
            continue;
        }
        // pendingImage is set here, so this call cannot return nullptr.
        SWFMovieClip outgoing = MakeTransitionClip(s[k], &pendingImage, 1);
        pendingImage = nullptr;
        // Past the last slide the incoming clip is slide 1 at its start key, loading its photo
        // into firstImage if slide 1 had none.
        SWFMovieClip incoming = k == n - 1 ? MakeTransitionClip(s[0], &firstImage, 0)
                                           : MakeTransitionClip(s[k + 1], &pendingImage, 0);
        // An incoming photo that cannot be loaded drops the transition without a message.
        if (!incoming)
            continue;
        DispatchTransition(transitionId, outgoing, incoming, duration);
        if (FrameLimitReached())
            return -3;
    }
    return 1;
}

int ReadTransition(CXmlNode *slide, int *pId, int *pDuration)
{
    CXmlNode *transition = XmlChild(slide, "Transition");
    const std::string name = XmlAttrText(transition, "Name");
    if (name.empty())
        return 0;
    *pId = TransitionIdFromName(name.c_str());
    // A missing Duration gives 1000; text that atol cannot read gives 0.
    const char *duration = XmlAttr(transition, "Duration");
    *pDuration = duration ? static_cast<int>(std::atol(duration)) : 1000;
    return 1;
}

SWFMovieClip MakeTransitionClip(CXmlNode *slide, SWFShape *pImage, int useEndKey)
{
    if (!*pImage) {
        *pImage = LoadBitmapShape(XmlAttrText(XmlChild(slide, "Image"), "FileName"), LargestKeyScale(slide));
        if (!*pImage)
            return nullptr;
    }
    // As in the slide's own frames, a missing key stands for the other one.
    const std::vector<CXmlNode *> keys = XmlChildren(XmlChild(slide, "PanZooms"));
    CXmlNode *key = nullptr;
    // The index is clamped to the last key: with one key, useEndKey 1 picks min(1, 0) = 0.
    if (!keys.empty())
        key = keys[std::min<std::size_t>(useEndKey ? 1 : 0, keys.size() - 1)];
    const int xScale = XmlAttrInt(key, "XScale", 100);
    const int yScale = XmlAttrInt(key, "YScale", 100);
    const int xPos = XmlAttrInt(key, "XPos", 0);
    const int yPos = XmlAttrInt(key, "YPos", 0);
    const int alpha = XmlAttrInt(key, "Alpha", 100);

    SWFMovieClip clip = newSWFMovieClip();
    SWFShape rectangle = NewStageRectangle();
    // The first copy of the rectangle masks the items added after it to the stage; the second copy
    // is the opaque backdrop under the photo.
    SWFDisplayItem mask = SWFMovieClip_add(clip, (SWFBlock)rectangle);
    SWFDisplayItem_setMaskLevel(mask, 3);
    SWFMovieClip_add(clip, (SWFBlock)rectangle);
    SWFDisplayItem photo = SWFMovieClip_add(clip, (SWFBlock)*pImage);
    SWFDisplayItem_moveTo(photo, static_cast<float>(xPos), static_cast<float>(yPos));
    // Scales are percentages: XScale 150 gives a factor of 1.5, and Alpha 50 multiplies the
    // photo's alpha by 0.5.
    SWFDisplayItem_scale(photo, xScale / 100.0f, yScale / 100.0f);
    SWFDisplayItem_setColorMult(photo, 1.0f, 1.0f, 1.0f, alpha / 100.0f);
    SWFMovieClip_nextFrame(clip);
    return clip;
}
