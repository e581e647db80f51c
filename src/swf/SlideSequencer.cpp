#include "swf/SlideSequencer.h"

#include "swf/BuilderXml.h"
#include "swf/MaskTransitions.h"
#include "swf/MotionTransitions.h"
#include "swf/PhotoReadAhead.h"
#include "swf/SlideBuilder.h"
#include "model/SlideList.h"
#include "model/Transitions.h"

#include <cstdlib>
#include <functional>

namespace {

using Generator = std::function<void(SWFMovieClip outgoing, SWFMovieClip incoming, int d)>;

struct TransitionRow {
    int id;
    Generator run;
};

// Every generator takes the lower clip first: the incoming slide is the upper clip where it
// appears over the outgoing one, the outgoing slide where it is what disappears.
const std::vector<TransitionRow> &DispatchTable()
{
    static const std::vector<TransitionRow> table = {
        {ID_TRANSITION_NONE, nullptr},
        {ID_TRANSITION_BLINDS_HORIZONTAL, [](auto o, auto i, int d) { AddBlindsTransition(o, i, d, true); }},
        {ID_TRANSITION_BLINDS_VERTICAL, [](auto o, auto i, int d) { AddBlindsTransition(o, i, d, false); }},
        {ID_TRANSITION_BOX_IN, [](auto o, auto i, int d) { AddBoxTransition(i, o, d, false); }},
        {ID_TRANSITION_BOX_OUT, [](auto o, auto i, int d) { AddBoxTransition(o, i, d, true); }},
        {ID_TRANSITION_CHECKERBOARD_HORIZONTAL, [](auto o, auto i, int d) { AddHorizontalCheckerboardTransition(o, i, d); }},
        {ID_TRANSITION_CHECKERBOARD_VERTICAL, [](auto o, auto i, int d) { AddVerticalCheckerboardTransition(o, i, d); }},
        {ID_TRANSITION_COVER_DOWN, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 2, false); }},
        {ID_TRANSITION_COVER_LEFT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 0, false); }},
        {ID_TRANSITION_COVER_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 4, false); }},
        {ID_TRANSITION_COVER_UP, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 6, false); }},
        {ID_TRANSITION_COVER_DOWN_LEFT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 1, false); }},
        {ID_TRANSITION_COVER_UP_LEFT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 7, false); }},
        {ID_TRANSITION_COVER_DOWN_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 3, false); }},
        {ID_TRANSITION_COVER_UP_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(o, i, d, 5, false); }},
        {ID_TRANSITION_FADE_IN, [](auto o, auto i, int d) { AddFadeTransition(o, i, d); }},
        {ID_TRANSITION_ROTATE_IN, [](auto o, auto i, int d) { AddRotateInTransition(o, i, d); }},
        {ID_TRANSITION_PUSH_DOWN, [](auto o, auto i, int d) { AddPushTransition(o, i, d, 2); }},
        {ID_TRANSITION_PUSH_LEFT, [](auto o, auto i, int d) { AddPushTransition(o, i, d, 0); }},
        {ID_TRANSITION_PUSH_RIGHT, [](auto o, auto i, int d) { AddPushTransition(o, i, d, 4); }},
        {ID_TRANSITION_PUSH_UP, [](auto o, auto i, int d) { AddPushTransition(o, i, d, 6); }},
        {ID_TRANSITION_CIRCLE, [](auto o, auto i, int d) { AddCircleTransition(o, i, d); }},
        {ID_TRANSITION_DIAMOND, [](auto o, auto i, int d) { AddDiamondTransition(o, i, d); }},
        {ID_TRANSITION_CROSS, [](auto o, auto i, int d) { AddCrossTransition(o, i, d); }},
        {ID_TRANSITION_SPLIT_HORIZONTAL_IN, [](auto o, auto i, int d) { AddSplitTransition(i, o, d, true, false); }},
        {ID_TRANSITION_SPLIT_HORIZONTAL_OUT, [](auto o, auto i, int d) { AddSplitTransition(o, i, d, true, true); }},
        {ID_TRANSITION_SPLIT_VERTICAL_IN, [](auto o, auto i, int d) { AddSplitTransition(i, o, d, false, false); }},
        {ID_TRANSITION_SPLIT_VERTICAL_OUT, [](auto o, auto i, int d) { AddSplitTransition(o, i, d, false, true); }},
        {ID_TRANSITION_STRIPS_DOWN_LEFT, [](auto o, auto i, int d) { AddStripsTransition(o, i, d, 1); }},
        {ID_TRANSITION_STRIPS_UP_LEFT, [](auto o, auto i, int d) { AddStripsTransition(o, i, d, 7); }},
        {ID_TRANSITION_STRIPS_DOWN_RIGHT, [](auto o, auto i, int d) { AddStripsTransition(o, i, d, 3); }},
        {ID_TRANSITION_STRIPS_UP_RIGHT, [](auto o, auto i, int d) { AddStripsTransition(o, i, d, 5); }},
        {ID_TRANSITION_UNCOVER_DOWN, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 2, true); }},
        {ID_TRANSITION_UNCOVER_LEFT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 0, true); }},
        {ID_TRANSITION_UNCOVER_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 4, true); }},
        {ID_TRANSITION_UNCOVER_UP, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 6, true); }},
        {ID_TRANSITION_UNCOVER_DOWN_LEFT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 1, true); }},
        {ID_TRANSITION_UNCOVER_UP_LEFT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 7, true); }},
        {ID_TRANSITION_UNCOVER_DOWN_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 3, true); }},
        {ID_TRANSITION_UNCOVER_UP_RIGHT, [](auto o, auto i, int d) { AddCoverTransition(i, o, d, 5, true); }},
        {ID_TRANSITION_WIPE_DOWN, [](auto o, auto i, int d) { AddWipeTransition(i, o, d, 2); }},
        {ID_TRANSITION_WIPE_LEFT, [](auto o, auto i, int d) { AddWipeTransition(i, o, d, 0); }},
        {ID_TRANSITION_WIPE_RIGHT, [](auto o, auto i, int d) { AddWipeTransition(i, o, d, 4); }},
        {ID_TRANSITION_WIPE_UP, [](auto o, auto i, int d) { AddWipeTransition(i, o, d, 6); }},
    };
    return table;
}

// After a slide or a transition: whether the movie is full, told to the user once.
bool FrameLimitReached()
{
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
    for (const TransitionRow &row : DispatchTable()) {
        if (row.id == id) {
            if (!row.run)
                return false;
            row.run(outgoing, incoming, duration);
            return true;
        }
    }
    return false;
}

int BuildSlides(CXmlNode *slides, BUILDSTEPPROC pfnStep, void *pStepParam)
{
    const std::vector<CXmlNode *> s = XmlChildren(slides);
    const int n = static_cast<int>(s.size());
    g_totalSlides = n;
    AddMovieScript("_root.totalSlides=" + std::to_string(n) + ";");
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
        if (pfnStep && !pfnStep(pStepParam))
            return -1;
        if (FrameLimitReached())
            return -3;
        if (!pendingImage)
            continue;
        if (k == 0)
            firstImage = pendingImage;
        if (k == n - 1 && !g_movieLoop)
            break;
        if (!ReadTransition(s[k], &transitionId, &duration) || transitionId == ID_TRANSITION_NONE) {
            pendingImage = nullptr;
            continue;
        }
        SWFMovieClip outgoing = MakeTransitionClip(s[k], &pendingImage, 1);
        pendingImage = nullptr;
        SWFMovieClip incoming = k == n - 1 ? MakeTransitionClip(s[0], &firstImage, 0)
                                           : MakeTransitionClip(s[k + 1], &pendingImage, 0);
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
    if (!keys.empty())
        key = keys[std::min<std::size_t>(useEndKey ? 1 : 0, keys.size() - 1)];
    const int xScale = XmlAttrInt(key, "XScale", 100);
    const int yScale = XmlAttrInt(key, "YScale", 100);
    const int xPos = XmlAttrInt(key, "XPos", 0);
    const int yPos = XmlAttrInt(key, "YPos", 0);
    const int alpha = XmlAttrInt(key, "Alpha", 100);

    SWFMovieClip clip = newSWFMovieClip();
    SWFShape rectangle = NewStageRectangle();
    SWFDisplayItem mask = SWFMovieClip_add(clip, (SWFBlock)rectangle);
    SWFDisplayItem_setMaskLevel(mask, 3);
    SWFMovieClip_add(clip, (SWFBlock)rectangle);
    SWFDisplayItem photo = SWFMovieClip_add(clip, (SWFBlock)*pImage);
    SWFDisplayItem_moveTo(photo, static_cast<float>(xPos), static_cast<float>(yPos));
    SWFDisplayItem_scale(photo, xScale / 100.0f, yScale / 100.0f);
    SWFDisplayItem_setColorMult(photo, 1.0f, 1.0f, 1.0f, alpha / 100.0f);
    SWFMovieClip_nextFrame(clip);
    return clip;
}
