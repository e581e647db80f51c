#pragma once
// Layout and drawing of one slide list item: the thumbnail frame with the photo fitted into it,
// the slide number in the left gutter and the four cells under the thumbnail (pan/zoom preset,
// display time, transition, transition time); and the hint balloon of an empty list.
//
// For a layout width w an item is w + 50 pixels high: a 20-pixel gutter on the left, a square
// thumbnail frame from (20, 20) to (w, w), and two rows of 12-pixel cells under it.

#include "model/WinTypes.h"

#include <QFont>
#include <QPoint>

class CSlideItem;
class QPainter;
class QPalette;

// Writes the six rectangles of `item` for layout width w (item at the top, y 0); returns the
// item height w + 50.
int LayoutSlideCells(CSlideItem &item, int w);

// Draws the item at its rectangles with its 1-based number. The pan/zoom and transition cells
// narrow their stored rectangles to the text they drew plus the 10-pixel drop-down zone.
void DrawListItem(CSlideItem &item, QPainter &dc, const QPalette &palette, int number);
void DrawThumbnail(CSlideItem &item, QPainter &dc, const QPalette &palette);
void DrawDisplayTimeCell(CSlideItem &item, QPainter &dc, const QPalette &palette);
void DrawTransitionTimeCell(CSlideItem &item, QPainter &dc, const QPalette &palette);
void DrawPanZoomCell(CSlideItem &item, QPainter &dc, const QPalette &palette);
void DrawTransitionCell(CSlideItem &item, QPainter &dc, const QPalette &palette);

// The yellow balloon "图片宽度高度不限，正方形为最好" whose pointer sits at the bottom-left corner
// (left, bottom) of the view.
void DrawEmptyListHint(QPainter &dc, const QPalette &palette, int left, int bottom);

// Texts of the two text cells.
QString PanZoomCellText(int panZoomKind);
QString TransitionCellText(int transitionId);

// The item font ("宋体", 12 pixels, through fontconfig's substitute) and the hint's font
// ("MS Sans Serif" with a Chinese face for the Chinese characters).
QFont ItemFont();
QFont HintFont();
// A face name resolved through fontconfig's substitutes, at a pixel size.
QFont SubstitutedFont(const char *faceName, int pixelSize);

// Whether a point lies in a rectangle, right and bottom edges excluded.
bool PtInRect(const RECT &rc, QPoint p);
