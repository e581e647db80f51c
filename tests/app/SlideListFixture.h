#pragma once
// Shared pieces of the slide list tests: a clean slide list per test, slides with solid-colour
// thumbnails, a list view sized for a given layout width, and a way to answer the modal windows
// and menus that a command opens while it runs.

#include "app/XListView.h"
#include "model/SlideItem.h"
#include "model/SlideList.h"

#include <QApplication>
#include <QColor>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace slidelist_test {

inline void ClearSlides()
{
    g_slideList.clear();
    g_slideCount = 0;
    g_slidesModified = 0;
}

// A slide whose photo is w x h with a thumbnail of the same size in one colour.
inline std::unique_ptr<CSlideItem> MakeSlide(int w, int h, QColor colour = QColor(200, 40, 40))
{
    auto slide = std::make_unique<CSlideItem>();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<std::uint8_t>(colour.blue());
        pixels[i + 1] = static_cast<std::uint8_t>(colour.green());
        pixels[i + 2] = static_cast<std::uint8_t>(colour.red());
    }
    slide->m_pThumbnail = std::make_unique<quillo::imaging::Image>();
    slide->m_pThumbnail->FromBgr24BottomUp(pixels.data(), w, h);
    slide->m_imageInfo.m_nImageWidth = w;
    slide->m_imageInfo.m_nImageHeight = h;
    return slide;
}

// Appends `count` landscape slides; slide i (0-based) shows display time i + 1 so that the
// tests can tell contents apart after moves.
inline void AddSlides(int count)
{
    for (int i = 0; i < count; ++i) {
        auto slide = MakeSlide(64, 48);
        slide->m_nDisplayTime = g_slideCount + 1;
        g_slideList.push_back(std::move(slide));
        ++g_slideCount;
    }
}

inline CSlideItem &Slide(int n) // 1-based
{
    return **std::next(g_slideList.begin(), n - 1);
}

// Display times of the slides in list order (each slide's identity, see AddSlides).
inline std::vector<int> Order()
{
    std::vector<int> order;
    for (const auto &slide : g_slideList)
        order.push_back(slide->m_nDisplayTime);
    return order;
}

inline std::vector<int> Selected()
{
    std::vector<int> selected;
    int n = 1;
    for (const auto &slide : g_slideList) {
        if (slide->m_bSelected)
            selected.push_back(n);
        ++n;
    }
    return selected;
}

inline int ScrollBarExtent(const XListView &view)
{
    return view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
}

// Sizes a top-level view so that items are laid out for `layoutWidth` and the client area is
// `clientHeight` high, shows it and makes it the active window.
inline void ShowView(XListView &view, int layoutWidth, int clientHeight)
{
    const int bar = ScrollBarExtent(view);
    view.resize(layoutWidth + 2 * bar, clientHeight);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.RecalcItemLayout();
    view.viewport()->repaint();
    ASSERT_EQ(view.LayoutWidth(), layoutWidth);
    ASSERT_EQ(view.viewport()->height(), clientHeight);
}

// Runs `answer` on the first widget that `find` returns, as soon as one is up (a modal dialog or
// a menu opened by the command that the test runs next).
inline void WhenUp(std::function<QWidget *()> find, std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, find, answer] {
        if (QWidget *widget = find()) {
            timer->stop();
            timer->deleteLater();
            answer(widget);
        }
    });
    timer->start();
}

inline QWidget *ActivePopup()
{
    return QApplication::activePopupWidget();
}

class SlideListTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSlides(); }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ClearSlides();
    }
};

} // namespace slidelist_test
