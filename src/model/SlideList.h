#pragma once
// The slideshow's state for the whole process: the slides in display order and the movie
// settings. Used on the user-interface thread only.

#include "model/SlideItem.h"
#include "model/WinTypes.h"

#include <list>
#include <memory>

// The slides in display order (first = slide 1). The list owns the records: removing an element
// deletes its record. Moves and shuffles exchange record contents (SwapSlideItems) instead of
// reordering the list.
extern std::list<std::unique_ptr<CSlideItem>> g_slideList;
// Number of slides; every add and delete changes it together with the list.
extern int g_slideCount;
// Set to 1 by every change to the list or to a slide; never cleared.
extern BYTE g_slidesModified;
// Set to 1 with g_slidesModified, and by a main window that has no movie yet; cleared when a
// Preview has built and loaded the movie of the list as it is. While it is 1 the movie of the
// last Preview no longer shows the list, and Publish builds a new one first.
extern BYTE g_slidesChangedSinceBuild;
// Marks a change to the list or to a slide: sets both flags above.
void MarkSlidesModified();

// The video the slideshow is made for, as a listing's main-image slot asks it: a square of this
// many pixels a side, this many frames a second, this many seconds long. The movie settings below
// start from the first two; the export writes its video in the same size and rate
// (export/VideoFormat.h, which cannot see this file), and the application, which sees both,
// checks at compile time that they agree.
inline constexpr int kListingVideoSize = 540;
inline constexpr int kListingVideoFrameRate = 25;
inline constexpr int kListingVideoSeconds = 9;

// Movie settings, with their values in SlideList.cpp. The description writer, the preview and
// the builder read them; the builder sets them again from each description it compiles, which
// the writer wrote with these very values.
extern BYTE g_movieLoop;        // 1: after the last slide the movie goes back to slide 1
extern int g_movieWidth;        // stage width, pixels
extern int g_movieHeight;       // stage height, pixels
extern int g_movieFrameRate;    // frames per second
extern COLORREF g_movieBgColor; // stage background
