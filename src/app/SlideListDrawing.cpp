#include "app/SlideListDrawing.h"

#include "model/SlideItem.h"
#include "model/Transitions.h"
#include "platform/fonts/FontFace.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include <algorithm>

namespace {

QRect ToQRect(const RECT &rc)
{
    return QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
}

// The path of a rectangle's outline as the window system draws it: a 1-pixel pen covers the
// columns left to right - 1 and the rows top to bottom - 1, a wider pen is centred on them.
// (Qt's integer rectangle outline reaches one pixel further to the right and bottom.)
QRect OutlinePath(const RECT &rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left - 1, rc.bottom - rc.top - 1);
}

QColor SystemColor(const QPalette &palette, QPalette::ColorRole role)
{
    return palette.color(QPalette::Active, role);
}

// The thumbnail's pixels for the painter. Thumbnails are at most 256 x 256, so converting one at
// each repaint of its item costs well under a millisecond.
QImage ThumbnailImage(const quillo::imaging::Image &thumbnail)
{
    const int w = thumbnail.Width();
    const int h = thumbnail.Height();
    const std::vector<std::uint8_t> rgba = thumbnail.Rgba32TopDown();
    if (w <= 0 || h <= 0 || rgba.size() < static_cast<std::size_t>(w) * h * 4)
        return {};
    return QImage(rgba.data(), w, h, w * 4, QImage::Format_RGBA8888).copy();
}

// A number cell: "%3d" right-aligned in the cell's left half (on the highlight band when the
// slide is selected), " 秒" right-aligned in the whole cell.
void DrawTimeCell(const CSlideItem &item, const RECT &cell, int value, QPainter &dc,
                  const QPalette &palette)
{
    const int height = cell.bottom - cell.top;
    const QRect number(cell.left, cell.top, (cell.right - cell.left) / 2, height);
    if (item.m_bSelected) {
        dc.fillRect(number, SystemColor(palette, QPalette::Highlight));
        dc.setPen(SystemColor(palette, QPalette::HighlightedText));
    } else {
        dc.setPen(SystemColor(palette, QPalette::Text));
    }
    dc.drawText(number, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                QString::asprintf("%3d", value));
    dc.setPen(SystemColor(palette, QPalette::Text));
    dc.drawText(QRect(cell.left, cell.top, cell.right - cell.left, height),
                Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                QStringLiteral(" 秒"));
}

// A text cell with a drop-down mark. A text that fits is drawn right-aligned against the
// 10-pixel zone of the mark, and the stored cell shrinks to the text and that zone, so that only
// a click on what is drawn opens the menu. A text too wide is cut at the zone.
void DrawTextCell(const CSlideItem &item, RECT &cell, const QString &text, QPainter &dc,
                  const QPalette &palette)
{
    const QFontMetrics metrics(dc.font());
    const int tw = metrics.horizontalAdvance(text);
    const int lineHeight = metrics.height();
    const int cellWidth = cell.right - cell.left;
    const int cellHeight = cell.bottom - cell.top;
    const bool tooWide = tw + 10 > cellWidth;

    if (item.m_bSelected) {
        const QColor highlightText = SystemColor(palette, QPalette::HighlightedText);
        const QRect band = tooWide ? QRect(cell.left, cell.top, cellWidth, cellHeight)
                                   : QRect(cell.right - tw - 10, cell.top, tw + 10, cellHeight);
        dc.fillRect(band, SystemColor(palette, QPalette::Highlight));
        const QPolygon triangle({QPoint(cell.right - 9, cell.top + 3), QPoint(cell.right - 1, cell.top + 3),
                                 QPoint(cell.right - 5, cell.bottom - 3)});
        dc.save();
        dc.setPen(QPen(highlightText, 1));
        dc.setBrush(highlightText);
        dc.drawPolygon(triangle);
        dc.restore();
        dc.setPen(highlightText);
    } else {
        dc.setPen(SystemColor(palette, QPalette::Text));
    }

    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    if (tooWide) {
        // Cut at the drop-down zone; rows are far enough apart that the clip may reach above
        // and below the 12-pixel row, where the glyphs of a taller face can go.
        const QRect room(cell.left, cell.top, cellWidth - 10, cellHeight);
        dc.save();
        dc.setClipRect(room.adjusted(0, -4, 0, 4));
        dc.drawText(room, flags | Qt::AlignLeft, text);
        dc.restore();
        return;
    }
    dc.drawText(QRect(cell.right - 10 - tw, cell.top, tw, cellHeight), flags | Qt::AlignRight, text);
    cell = RECT{cell.right - 10 - tw, cell.top, cell.right, cell.top + lineHeight};
}

QString FamilyFor(const char *faceName)
{
    const auto face = quillo::fonts::FindFace(faceName, 400, false);
    return face ? QString::fromStdString(face->family) : QString();
}

} // namespace

int LayoutSlideCells(CSlideItem &item, int w)
{
    item.m_rcItem = RECT{0, 0, w, w + 50};
    item.m_rcThumbnail = RECT{20, 20, w, w};
    item.m_rcPanZoomCell = RECT{20, w + 10, w - 45, w + 22};
    item.m_rcDisplayTimeCell = RECT{w - 40, w + 10, w, w + 22};
    item.m_rcTransitionCell = RECT{20, w + 30, w - 45, w + 42};
    item.m_rcTransitionTimeCell = RECT{w - 40, w + 30, w, w + 42};
    return w + 50;
}

QString PanZoomCellText(int panZoomKind)
{
    static const char *const names[] = {"从左向右移动", "从右向左移动", "从上向下移动",
                                        "从下向上移动", "逐渐变大",     "逐渐变小"};
    const char *name = (panZoomKind >= 1 && panZoomKind <= 6) ? names[panZoomKind - 1] : "居中不动";
    return QStringLiteral("帧动画：") + QString::fromUtf8(name);
}

QString TransitionCellText(int transitionId)
{
    char name[52];
    const bool known = TransitionNameFromId(transitionId, name);
    return QStringLiteral("间动画：") + (known ? QString::fromUtf8(name) : QStringLiteral("N/A"));
}

QFont SubstitutedFont(const char *faceName, int pixelSize)
{
    QFont font;
    const QString family = FamilyFor(faceName);
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont ItemFont()
{
    static const QFont font = SubstitutedFont("宋体", 12);
    return font;
}

QFont HintFont()
{
    static const QFont font = [] {
        // The Latin face first, and for the Chinese characters the face that stands for 宋体,
        // as Chinese systems link the two.
        QFont f = SubstitutedFont("MS Sans Serif", 12);
        QStringList families = f.families();
        const QString chinese = FamilyFor("宋体");
        if (!chinese.isEmpty())
            families.append(chinese);
        f.setFamilies(families);
        return f;
    }();
    return font;
}

bool PtInRect(const RECT &rc, QPoint p)
{
    return p.x() >= rc.left && p.x() < rc.right && p.y() >= rc.top && p.y() < rc.bottom;
}

void DrawListItem(CSlideItem &item, QPainter &dc, const QPalette &palette, int number)
{
    DrawThumbnail(item, dc, palette);
    dc.save();
    dc.setFont(ItemFont());
    dc.setPen(SystemColor(palette, QPalette::Text));
    dc.drawText(ToQRect(item.m_rcItem), Qt::AlignLeft | Qt::AlignTop, QString::asprintf("\n\n%2d", number));
    DrawDisplayTimeCell(item, dc, palette);
    DrawPanZoomCell(item, dc, palette);
    DrawTransitionTimeCell(item, dc, palette);
    DrawTransitionCell(item, dc, palette);
    dc.restore();
}

void DrawThumbnail(CSlideItem &item, QPainter &dc, const QPalette &palette)
{
    if (!item.m_pThumbnail)
        item.LoadThumbnail(item.m_szImagePath.c_str());

    const RECT &frame = item.m_rcThumbnail;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setBrush(Qt::white);
    if (item.m_bSelected) {
        dc.setPen(QPen(SystemColor(palette, QPalette::Highlight), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        dc.drawRect(OutlinePath(RECT{frame.left - 3, frame.top - 3, frame.right + 3, frame.bottom + 3}));
    } else {
        dc.setPen(QPen(SystemColor(palette, QPalette::Mid), 1));
        dc.drawRect(OutlinePath(frame));
    }
    dc.restore();
    if (!item.m_pThumbnail)
        return;

    const RECT area{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
    const int aw = area.right - area.left;
    const int ah = area.bottom - area.top;
    if (aw <= 0 || ah <= 0)
        return;
    const int cx = (area.left + area.right) / 2;
    const int cy = (area.top + area.bottom) / 2;
    const QImage image = ThumbnailImage(*item.m_pThumbnail);
    if (image.isNull())
        return;
    const unsigned iw = static_cast<unsigned>(image.width());
    const unsigned ih = static_cast<unsigned>(image.height());
    // The ratios are kept in single precision, so a stretched side can come out one pixel short
    // of the area (a 256-pixel side over 156 pixels gives 155).
    const float fx = static_cast<float>(static_cast<double>(iw) / aw);
    const float fy = static_cast<float>(static_cast<double>(ih) / ah);

    dc.save();
    dc.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (fx < 1 && fy < 1) {
        dc.drawImage(QPoint(cx - static_cast<int>(iw / 2), cy - static_cast<int>(ih / 2)), image);
    } else if (fx > fy) {
        const int height = static_cast<int>(ih / static_cast<double>(fx));
        const int y = static_cast<int>(cy - ih / (2.0 * fx));
        dc.drawImage(QRect(area.left, y, aw, height), image);
    } else {
        const int width = static_cast<int>(iw / static_cast<double>(fy));
        const int x = static_cast<int>(cx - iw / (2.0 * fy));
        dc.drawImage(QRect(x, area.top, width, ah), image);
    }
    dc.restore();
}

void DrawDisplayTimeCell(CSlideItem &item, QPainter &dc, const QPalette &palette)
{
    DrawTimeCell(item, item.m_rcDisplayTimeCell, item.m_nDisplayTime, dc, palette);
}

void DrawTransitionTimeCell(CSlideItem &item, QPainter &dc, const QPalette &palette)
{
    DrawTimeCell(item, item.m_rcTransitionTimeCell, item.m_nTransitionTime, dc, palette);
}

void DrawPanZoomCell(CSlideItem &item, QPainter &dc, const QPalette &palette)
{
    DrawTextCell(item, item.m_rcPanZoomCell, PanZoomCellText(item.m_nPanZoomKind), dc, palette);
}

void DrawTransitionCell(CSlideItem &item, QPainter &dc, const QPalette &palette)
{
    DrawTextCell(item, item.m_rcTransitionCell, TransitionCellText(item.m_nTransitionId), dc, palette);
}

void DrawEmptyListHint(QPainter &dc, const QPalette &palette, int left, int bottom)
{
    const int l = left;
    const int b = bottom;
    const QPolygon balloon({QPoint(l + 3, b - 28), QPoint(l + 186, b - 28), QPoint(l + 186, b - 8),
                            QPoint(l + 17, b - 8), QPoint(l + 11, b - 2), QPoint(l + 5, b - 8),
                            QPoint(l + 3, b - 8)});
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(Qt::NoPen);
    dc.setBrush(QColor(255, 255, 153));
    dc.drawPolygon(balloon, Qt::OddEvenFill);
    dc.setPen(QPen(palette.color(QPalette::Disabled, QPalette::Text), 1));
    dc.setBrush(Qt::NoBrush);
    dc.drawPolygon(balloon);
    dc.setFont(HintFont());
    dc.setPen(SystemColor(palette, QPalette::Text));
    dc.drawText(QRect(QPoint(l + 3, b - 28), QPoint(l + 185, b - 9)),
                Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                QStringLiteral("图片宽度高度不限，正方形为最好"));
    dc.restore();
}
