/*
 * Defines the process-wide slide list, count, change flags and movie settings, with their starting
 * values.
 */
#include "model/SlideList.h"

std::list<std::unique_ptr<CSlideItem>> g_slideList;
int g_slideCount = 0;
BYTE g_slidesModified = 0;
// Starts at 1 because no movie has been built yet.
BYTE g_slidesChangedSinceBuild = 1;

void MarkSlidesModified()
{
    g_slidesModified = 1;
    g_slidesChangedSinceBuild = 1;
}

BYTE g_movieLoop = 1;
int g_movieWidth = kListingVideoSize;
int g_movieHeight = kListingVideoSize;
int g_movieFrameRate = kListingVideoFrameRate;
COLORREF g_movieBgColor = RGB(255, 255, 255);
