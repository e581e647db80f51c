#include "app/ProgressWnd.h"

#include "app/Desktop.h"

#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>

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
            QTest::keyClick(&owner, Qt::Key_Escape);
        else
            QTest::mouseClick(wnd.findChild<QPushButton *>(), Qt::LeftButton);
        EXPECT_FALSE(wnd.PeekAndPump());
        EXPECT_TRUE(wnd.Cancelled());
    }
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
