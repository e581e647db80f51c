// The slide list's drawing read back from rendered images: item geometry, the four thumbnail
// placements, frames, cells and the hint balloon of an empty list.

#include "SlideListFixture.h"

#include "app/SlideListDrawing.h"
#include "model/Transitions.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>

using namespace slidelist_test;

namespace {

constexpr int kW = 180;
constexpr int kH = kW + 50;

QImage Render(XListView &view)
{
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bounding box of the pixels of one colour inside `area`.
QRect BoxOf(const QImage &image, QColor colour, QRect area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Near(image.pixelColor(x, y), colour))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The bounding box of everything that is not the background inside `area`.
QRect InkIn(const QImage &image, QColor background, QRect area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!Near(image.pixelColor(x, y), background, 40))
                box |= QRect(x, y, 1, 1);
    return box;
}

QColor Role(const XListView &view, QPalette::ColorRole role)
{
    return view.palette().color(QPalette::Active, role);
}

QString ScreenshotPath(const char *name)
{
    QDir().mkpath(QUILLO_TEST_TMP);
    return QDir(QUILLO_TEST_TMP).filePath(name);
}

} // namespace

TEST_F(SlideListTest, LayoutForWidth180)
{
    CSlideItem item;
    EXPECT_EQ(LayoutSlideCells(item, kW), kH);
    EXPECT_EQ(item.m_rcItem, (RECT{0, 0, 180, 230}));
    EXPECT_EQ(item.m_rcThumbnail, (RECT{20, 20, 180, 180}));
    EXPECT_EQ(item.m_rcPanZoomCell, (RECT{20, 190, 135, 202}));
    EXPECT_EQ(item.m_rcDisplayTimeCell, (RECT{140, 190, 180, 202}));
    EXPECT_EQ(item.m_rcTransitionCell, (RECT{20, 210, 135, 222}));
    EXPECT_EQ(item.m_rcTransitionTimeCell, (RECT{140, 210, 180, 222}));
}

TEST_F(SlideListTest, ThumbnailsAreFittedIntoTheirFrame)
{
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 160, 30), QColor(30, 30, 220), QColor(200, 30, 200)};
    const QSize sizes[] = {{100, 50}, {256, 128}, {128, 256}, {256, 256}};
    for (int i = 0; i < 4; ++i) {
        g_slideList.push_back(MakeSlide(sizes[i].width(), sizes[i].height(), colours[i]));
        ++g_slideCount;
    }
    Slide(2).m_bSelected = 1;
    XListView view;
    view.m_nSelCount = 1;
    ShowView(view, kW, 4 * kH);
    const QImage image = Render(view);
    image.save(ScreenshotPath("slidelist-placements.png"));

    // Own size centred; stretched to the area's width or height, one pixel short where the
    // single-precision ratio says so.
    const QRect expected[] = {{50, 75, 100, 50}, {22, 61, 156, 77}, {61, 22, 77, 156}, {22, 22, 155, 156}};
    for (int i = 0; i < 4; ++i) {
        const QRect item(0, i * kH, kW, kH);
        EXPECT_EQ(BoxOf(image, colours[i], item), expected[i].translated(0, i * kH)) << i;
    }

    // Unselected frame: one pixel on the frame rectangle, white inside.
    const QColor frame = Role(view, QPalette::Mid);
    const QColor highlight = Role(view, QPalette::Highlight);
    EXPECT_TRUE(Near(image.pixelColor(20, 100), frame));
    EXPECT_TRUE(Near(image.pixelColor(179, 100), frame));
    EXPECT_TRUE(Near(image.pixelColor(100, 20), frame));
    EXPECT_TRUE(Near(image.pixelColor(21, 100), Qt::white));
    // Selected frame: 3 pixels wide, 3 pixels further out.
    const int y = kH + 100;
    for (int x : {16, 17, 18, 181, 182, 183})
        EXPECT_TRUE(Near(image.pixelColor(x, y), highlight)) << x;
    for (int x : {15, 19, 20, 180, 184})
        EXPECT_FALSE(Near(image.pixelColor(x, y), highlight)) << x;

    // The selected slide's display time sits on a highlight band in the left half of its cell;
    // the unselected one's does not.
    EXPECT_TRUE(Near(image.pixelColor(141, kH + 191), highlight));
    EXPECT_TRUE(Near(image.pixelColor(141, 191), Role(view, QPalette::Base)));
    EXPECT_TRUE(Near(image.pixelColor(165, kH + 191), Role(view, QPalette::Base)));
    // Its drop-down marks are drawn in the highlight text colour.
    EXPECT_TRUE(Near(image.pixelColor(130, kH + 195), Role(view, QPalette::HighlightedText)));
    EXPECT_TRUE(Near(image.pixelColor(130, kH + 215), Role(view, QPalette::HighlightedText)));
}

TEST_F(SlideListTest, TextCellsNarrowToWhatTheyDraw)
{
    AddSlides(9);
    Slide(7).m_nPanZoomKind = PANZOOM_CENTRED; // "帧动画：居中不动" fits its cell
    Slide(7).m_nTransitionId = ID_TRANSITION_UNCOVER_DOWN_RIGHT; // "间动画：向右下揭开"
    XListView view;
    ShowView(view, kW, 3 * kH);
    view.verticalScrollBar()->setValue(6 * kH);
    const QImage image = Render(view);
    const QColor base = Role(view, QPalette::Base);

    // Slide 7 is on the top row; its narrowed pan/zoom cell starts where its text starts.
    const RECT &cell = Slide(7).m_rcPanZoomCell;
    EXPECT_EQ(cell.right, 135);
    EXPECT_EQ(cell.top, 190);
    const QRect ink = InkIn(image, base, QRect(20, 188, 115, 16));
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.left(), cell.left, 2);
    EXPECT_LE(ink.right(), 125);

    // The number 7 stands in the left gutter on the third text line, not on the first two.
    const int line = QFontMetrics(ItemFont()).height();
    EXPECT_TRUE(InkIn(image, base, QRect(0, 0, 19, 2 * line)).isNull());
    const QRect number = InkIn(image, base, QRect(0, 2 * line, 19, line));
    EXPECT_FALSE(number.isNull());
    // The next item's number stands at the same place of its own item.
    EXPECT_EQ(InkIn(image, base, QRect(0, kH + 2 * line, 19, line)).left(), number.left());
}

TEST_F(SlideListTest, LongTextIsCutBeforeTheDropDownZone)
{
    AddSlides(1);
    Slide(1).m_nPanZoomKind = PANZOOM_LEFT_TO_RIGHT;       // "帧动画：从左向右移动", too wide
    Slide(1).m_nTransitionId = 12345;                       // not in the table: "N/A"
    XListView view;
    ShowView(view, kW, kH);
    const QImage image = Render(view);
    const QColor base = Role(view, QPalette::Base);
    const QRect ink = InkIn(image, base, QRect(20, 186, 118, 20));
    EXPECT_LE(ink.right(), 124);
    EXPECT_EQ(Slide(1).m_rcPanZoomCell, (RECT{20, 190, 135, 202})); // keeps its whole cell
    EXPECT_EQ(TransitionCellText(12345), QStringLiteral("间动画：N/A"));
    EXPECT_EQ(PanZoomCellText(9), QStringLiteral("帧动画：居中不动"));
}

TEST_F(SlideListTest, EmptyListShowsTheHintBalloon)
{
    XListView view;
    ShowView(view, kW, 300);
    const QImage image = Render(view);
    image.save(ScreenshotPath("slidelist-empty.png"));
    const int b = 300;
    const QColor yellow(255, 255, 153);
    EXPECT_TRUE(Near(image.pixelColor(6, b - 25), yellow));
    EXPECT_TRUE(Near(image.pixelColor(184, b - 10), yellow));
    EXPECT_TRUE(Near(image.pixelColor(11, b - 5), yellow)); // the pointer
    EXPECT_TRUE(Near(image.pixelColor(100, b - 28), view.palette().color(QPalette::Disabled, QPalette::Text)));
    EXPECT_TRUE(Near(image.pixelColor(188, b - 18), Role(view, QPalette::Base)));
    EXPECT_TRUE(Near(image.pixelColor(100, b - 40), Role(view, QPalette::Base)));
    // The text is inside the box.
    const QRect text = InkIn(image, yellow, QRect(5, b - 26, 180, 16));
    EXPECT_GT(text.width(), 120);
}

TEST_F(SlideListTest, EveryRepaintAndRelayoutDrawsOneRandomNumber)
{
    AddSlides(2);
    XListView view;
    ShowView(view, kW, 2 * kH);
    std::srand(11);
    std::rand();
    const int second = std::rand();
    const int third = std::rand();
    std::srand(11);
    view.viewport()->repaint();
    EXPECT_EQ(std::rand(), second);
    std::srand(11);
    view.RecalcItemLayout();
    view.viewport()->repaint();
    EXPECT_EQ(std::rand(), third);
}

// A dozen slides for looking at: one selected, a long transition name, Chinese texts.
TEST_F(SlideListTest, ScreenshotOfADozenSlides)
{
    const QSize sizes[] = {{256, 192}, {192, 256}, {256, 256}, {120, 80}};
    for (int i = 0; i < 12; ++i) {
        g_slideList.push_back(MakeSlide(sizes[i % 4].width(), sizes[i % 4].height(),
                                        QColor::fromHsv(i * 30, 120, 220)));
        g_slideList.back()->m_nTransitionId = g_transitionTable[(i * 7) % 44].nCommandId;
        g_slideList.back()->m_nPanZoomKind = i % 7;
        g_slideList.back()->m_nDisplayTime = i + 1;
        ++g_slideCount;
    }
    Slide(2).m_nTransitionId = ID_TRANSITION_CHECKERBOARD_HORIZONTAL;
    Slide(2).m_nPanZoomKind = PANZOOM_CENTRED;
    Slide(2).m_bSelected = 1;
    Slide(1).m_nTransitionId = ID_TRANSITION_SPLIT_HORIZONTAL_OUT;
    XListView view;
    view.m_nSelCount = 1;
    const int bar = ScrollBarExtent(view);
    view.resize(203 + bar, 700); // the left pane's usual size
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage image = view.grab().toImage();
    image.save(ScreenshotPath("slidelist-dozen.png"));
    EXPECT_EQ(view.m_nItemHeight, static_cast<unsigned>(203 - bar + 50));
}
