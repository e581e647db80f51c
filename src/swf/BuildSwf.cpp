#include "swf/BuildSwf.h"

#include "swf/BuilderXml.h"
#include "swf/FontUsage.h"
#include "swf/HtmlColor.h"
#include "swf/LinkScript.h"
#include "swf/NavigationBar.h"
#include "swf/Preloader.h"
#include "swf/SlideSequencer.h"
#include "swf/SoundClip.h"
#include "model/SlideList.h"
#include "platform/inputfile/InputFile.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int kDefaultStageWidth = 320;
constexpr int kDefaultStageHeight = 240;
constexpr int kDefaultFrameRate = 15;
constexpr int kDefaultNavBarHeight = 32;
// The largest stage side, navigation bar included, in pixels. Twenty times it (twips) fits the
// movie's frame rectangle with room to spare, and the builder's products of two sides (the
// stage's diagonal) stay within an int.
constexpr int kMaxStageSide = 32767;

// The whole description file. Nothing when it cannot be opened or read: a folder, a device or
// pipe (which could be endless or never end), or a read error part way.
std::optional<std::string> ReadDescription(const std::string &path)
{
    const quillo::inputfile::InputFile file = quillo::inputfile::InputFile::Open(path);
    if (!file)
        return std::nullopt;
    std::string text;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.Get())) > 0)
        text.append(chunk, n);
    if (std::ferror(file.Get()))
        return std::nullopt;
    return text;
}

// The preloader's caption font comes first, so that its file always holds the caption's glyphs.
void AddCaptionFontUsage()
{
    CFontUsage record;
    std::strcpy(record.m_szName, "Arial");
    AddFontUsage(std::move(record), "Loading...");
}

int CallStep(BUILDSTEPPROC pfnStep, void *pStepParam)
{
    return pfnStep ? pfnStep(pStepParam) : 1;
}

} // namespace

int BuildSwf(const std::string &xmlPath, const std::string &swfPath, BUILDSTEPPROC pfnStep, void *pStepParam)
{
    g_curSlide = 0;
    const std::optional<std::string> text = ReadDescription(xmlPath);
    if (!text)
        return -1;
    std::unique_ptr<CXmlNode> root = XmlParseDescription(text->c_str());
    if (!root)
        return -2;

    const CSwfBuild build;
    Ming_init();
    Ming_setWarnFunction(MingErrorHandler);
    Ming_setErrorFunction(MingErrorHandler);
    Ming_useSWFVersion(5);
    g_movie = newSWFMovie();
    AddCaptionFontUsage();

    if (BuildMovie(root.get(), pfnStep, pStepParam) == kBuildRefused)
        return kBuildRefused;
    SWFMovie_save(g_movie, swfPath.c_str());
    CallStep(pfnStep, pStepParam);
    return 1;
}

namespace {

// Whether the description's stage (and navigation bar) has a size the movie can be built at:
// each side and the bar from 0 to kMaxStageSide pixels, the stage and bar together no higher
// than one side may be. Says why not to the user.
bool StageSizeFits(CXmlNode *root, CXmlNode *slides)
{
    const long long width = XmlAttrInt(slides, "Width", kDefaultStageWidth);
    const long long height = XmlAttrInt(slides, "Height", kDefaultStageHeight);
    CXmlNode *nav = XmlChild(root, "NavButton");
    const long long barHeight = nav ? XmlAttrInt(nav, "Height", kDefaultNavBarHeight) : 0;
    if (width >= 0 && width <= kMaxStageSide && height >= 0 && barHeight >= 0 && height + barHeight <= kMaxStageSide)
        return true;
    ShowBuilderMessage("影片的尺寸无法生成：宽 " + std::to_string(width) + "、高 " + std::to_string(height) +
                       "、导航栏高 " + std::to_string(barHeight) + " 像素。宽与高（含导航栏）须在 0 到 " +
                       std::to_string(kMaxStageSide) + " 像素之间。");
    return false;
}

// The movie's size (the stage, with the navigation bar below it), frame rate, loop flag and
// background colour. The sizes have passed StageSizeFits.
void SetUpMovieFrame(CXmlNode *root, CXmlNode *slides)
{
    g_movieWidth = XmlAttrInt(slides, "Width", kDefaultStageWidth);
    g_movieHeight = XmlAttrInt(slides, "Height", kDefaultStageHeight);
    if (CXmlNode *nav = XmlChild(root, "NavButton")) {
        const int barHeight = XmlAttrInt(nav, "Height", kDefaultNavBarHeight);
        SWFMovie_setDimension(g_movie, g_movieWidth, g_movieHeight + barHeight);
    } else {
        SWFMovie_setDimension(g_movie, g_movieWidth, g_movieHeight);
    }
    g_movieLoop = XmlAttrIs(root, "Loop", "True") ? 1 : 0;
    g_movieFrameRate = XmlAttrInt(root, "FrameRate", kDefaultFrameRate);
    SWFMovie_setRate(g_movie, g_movieFrameRate);
    g_movieBgColor = HtmlColorOr(XmlAttrText(root, "BGColor"), g_movieBgColor);
    SWFMovie_setBackground(g_movie, GetRValue(g_movieBgColor), GetGValue(g_movieBgColor), GetBValue(g_movieBgColor));
}

// The stage mask, which hides what lies beside the stage, and the stage's background.
void AddStageClips()
{
    SWFDisplayItem mask = SWFMovie_add(g_movie, (SWFBlock)MakeStageClip());
    SWFDisplayItem_setDepth(mask, DEPTH_STAGE_MASK);
    SWFDisplayItem_setMaskLevel(mask, STAGE_MASK_LEVEL);
    SWFDisplayItem stage = SWFMovie_add(g_movie, (SWFBlock)MakeStageClip());
    SWFDisplayItem_setDepth(stage, DEPTH_STAGE);
}

void AddStartScripts(CXmlNode *root)
{
    if (XmlAttrIs(root, "AutoStart", "False")) {
        AddMovieScript("if(_root.bRun==undefined)_root.stop();");
        AddMovieScript("if(_root.bRun==undefined)_root.bRun=0;");
    } else {
        AddMovieScript("if(_root.bRun==undefined)_root.bRun=1;");
    }
}

void AddBackgroundSound(CXmlNode *root)
{
    CXmlNode *sound = XmlChild(root, "Sound");
    if (!sound)
        return;
    const std::string path = XmlAttrText(sound, "FileName");
    const bool loop = XmlAttrIs(sound, "AutoLoop", "True");
    if (SWFMovieClip clip = MakeSoundClip(path.c_str(), loop)) {
        SWFDisplayItem item = SWFMovie_add(g_movie, (SWFBlock)clip);
        SWFDisplayItem_setDepth(item, DEPTH_BG_SOUND);
        SWFDisplayItem_setName(item, "bg_mc");
        AddMovieScript("_root.bg_mc.gotoAndPlay('bg_sound_on');");
        SWFMovie_nextFrame(g_movie);
    }
}

} // namespace

int BuildMovie(CXmlNode *root, BUILDSTEPPROC pfnStep, void *pStepParam)
{
    CXmlNode *slides = XmlChild(root, "Slides");
    if (!slides)
        return -2;
    if (!StageSizeFits(root, slides))
        return kBuildRefused;

    SetUpMovieFrame(root, slides);
    AddStageClips();
    if (XmlAttrIs(root, "DisablePrint", "True")) {
        AddMovieScript("Stage.showMenu = false;");
        SWFMovie_nextFrame(g_movie);
    }
    AddMovieLink(root);
    PrepareFonts(slides);
    AddPreloader(root);
    AddStartScripts(root);
    AddNavigationBar(root);
    AddBackgroundSound(root);

    if (!CallStep(pfnStep, pStepParam))
        return -1;
    return BuildSlides(slides, pfnStep, pStepParam);
}

SWFMovieClip MakeStageClip()
{
    SWFMovieClip clip = newSWFMovieClip();
    SWFMovieClip_add(clip, (SWFBlock)NewStageRectangle());
    SWFMovieClip_nextFrame(clip);
    return clip;
}

void AddMovieLink(CXmlNode *root)
{
    CXmlNode *link = XmlChild(root, "Link");
    if (!link)
        return;
    g_movieLinkButton = newSWFButton();
    AddLinkButtonClip(g_movieLinkButton, XmlAttrText(link, "URL"), XmlAttrText(link, "Target"));
}

void MingErrorHandler(const char *msg, ...)
{
    ShowBuildProblem(msg ? msg : "");
}

void ShowBuildProblem(const std::string &detail)
{
    ShowBuilderMessage("生成视频出现少许错误(可能是您的图片文件不规范导致):\n" + detail);
}
