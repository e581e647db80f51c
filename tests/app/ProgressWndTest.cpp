#include "app/ProgressWnd.h"

#include "app/Desktop.h"

#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(ProgressWnd, StepsWithinItsRangeAndCancelsOnEscOrCancel)
{
    QMainWindow owner;
    owner.show();
    for (const bool byEsc : {true, false}) {
        CProgressWnd wnd(&owner, "Progress");
        wnd.SetRange(0, 3, 1);
        wnd.SetText("Loading...\n\nPlease wait");
        wnd.GoModal();
        EXPECT_TRUE(wnd.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &wnd);
        for (int i = 0; i < 5; ++i)
            wnd.StepIt();
        EXPECT_EQ(wnd.GetPos(), 3);
        EXPECT_TRUE(wnd.PeekAndPump());
        if (byEsc)
            QTest::keyClick(wnd.windowHandle(), Qt::Key_Escape); // to the window's focus widget
        else
            QTest::mouseClick(wnd.findChild<QPushButton *>(), Qt::LeftButton);
        EXPECT_FALSE(wnd.PeekAndPump());
        EXPECT_TRUE(wnd.Cancelled());
    }
}

// A box shown over the progress window while it is modal (a warning of the operation) has the
// keyboard: its Esc closes it and the operation goes on. Esc typed into the progress window
// afterwards still cancels, unless the last pump asked for no cancel by Esc.
TEST(ProgressWnd, EscInAMessageBoxOverItClosesTheBoxAndCancelsNothing)
{
    QMainWindow owner;
    owner.show();
    CProgressWnd wnd(&owner, "Progress");
    wnd.GoModal();
    bool boxClosedByEsc = false;
    QTimer::singleShot(0, [&boxClosedByEsc] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        boxClosedByEsc = !box->isVisible();
        if (!boxClosedByEsc)
            box->done(QMessageBox::Ok); // so that the test goes on to fail
    });
    QMessageBox box(QMessageBox::Warning, "Quillo", "A warning of the operation", QMessageBox::Ok, &wnd);
    box.exec();
    EXPECT_TRUE(boxClosedByEsc);
    EXPECT_TRUE(wnd.PeekAndPump());
    EXPECT_FALSE(wnd.Cancelled());

    EXPECT_TRUE(wnd.PeekAndPump(false));
    QTest::keyClick(wnd.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(wnd.PeekAndPump(false)) << "this pump keeps Esc from cancelling";
    EXPECT_TRUE(wnd.PeekAndPump(true));
    QTest::keyClick(wnd.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(wnd.PeekAndPump());
    EXPECT_TRUE(wnd.Cancelled());
}

TEST(ProgressWnd, RemembersWhereTheUserPutIt)
{
    QFile::remove(quillo::app::ProgramSettings()->fileName());
    {
        CProgressWnd wnd(nullptr, "Progress");
        wnd.GoModal();
        wnd.move(120, 140);
    }
    const std::unique_ptr<QSettings> settings = quillo::app::ProgramSettings();
    EXPECT_EQ(settings->value("ProgressWndSettings/X").toInt(), 120);
    EXPECT_EQ(settings->value("ProgressWndSettings/Y").toInt(), 140);
    CProgressWnd again(nullptr, "Progress");
    again.GoModal();
    EXPECT_EQ(again.pos(), QPoint(120, 140));
    QFile::remove(quillo::app::ProgramSettings()->fileName());
}
