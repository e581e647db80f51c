#pragma once
// Writes the slide list and the movie settings as the movie description file that the SWF
// builder compiles. The preview view derives from CMovieXmlWriter and hands in its progress
// window through CMovieXmlProgress, so that this code needs no user-interface library.

#include "model/SlideItem.h"
#include "model/XmlNode.h"

#include <memory>
#include <string>
#include <vector>

// What the writer needs of the progress window shown while it works.
class CMovieXmlProgress {
public:
    virtual ~CMovieXmlProgress() = default;
    // Whether the window still exists.
    virtual bool Exists() const = 0;
    // Advances the window by one step.
    virtual void Step() = 0;
    // Handles pending user-interface events; Esc cancels.
    virtual void PumpMessages() = 0;
    // Whether the user cancelled (Esc or the Cancel button).
    virtual bool Cancelled() const = 0;
    // Tells the user that the photos of some slides cannot be read (deleted or moved since they
    // were added, or damaged) and that those slides are left out: one line a photo, naming it
    // and saying why.
    virtual void PhotosLeftOut(const std::vector<std::string> &problems) = 0;
};

class CMovieXmlWriter {
public:
    virtual ~CMovieXmlWriter() = default;

    // Writes the description of g_slideList and the movie settings to `path`. The progress
    // window advances one step per slide, whether or not the slide's photo decodes (a photo that
    // does not decode leaves its slide out; the window is told of all such photos at once,
    // before the file is written). Returns false, without creating a file, when the user
    // cancels, the progress window is missing or gone, or the file cannot be created; a write
    // that fails after the file was created removes it and returns false.
    bool WriteMovieXml(const std::string &path, CMovieXmlProgress *progress);

    // The Slide element of one record, not attached, or NULL when its photo does not decode.
    std::unique_ptr<CXmlNode> WriteSlideXml(const CSlideItem *item);

    // The path when the image can be decoded (its format taken from its contents), with width
    // and height set to its upright size in pixels, read from its header; "" otherwise, with
    // width and height unchanged.
    std::string GetImageSize(const std::string &path, float &width, float &height);
};

// XScale/YScale of a key: `zoom` percent of the fitted size turned into a percentage of the
// image's pixel size on a W x H stage, rounded to the nearest whole percent, halves upwards.
int PanZoomScaleValue(int zoom, int stageWidth, int stageHeight, float imageWidth, float imageHeight);

// "#RRGGBB" of a colour.
std::string HtmlColor(COLORREF color);
