/*
 * Tests the SWF player widget through its public calls: it loads generated movies of solid-colour
 * frames, steps them by hand with the clock stopped or lets the clock run, and samples the stage
 * image. Each test builds its own shown 100x100 player through ShownPlayer. A DesktopRecorder
 * captures every address the player asks the desktop to open, so link handling is checked without
 * launching anything.
 */
#include "app/SwfPlayerWidget.h"

#include "AppTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/tempdir/RunTempFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillo::testing;

namespace {

// Frame n shows colour n, so three steps from frame 1 show green, then blue, then red again once
// the movie loops.
const std::vector<MovieColour> kThreeColours = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

// The colour of the stage's right half (the button, when there is one, covers the left half).
QRgb RightHalf(CSwfPlayerWidget &player)
{
    const QImage image = player.CurrentImage();
    // Samples at three quarters of the width and half the height, which is (75, 50) on a 100x100
    // stage; without an image it returns 0 instead of sampling.
    return image.isNull() ? 0 : image.pixel(image.width() * 3 / 4, image.height() / 2);
}

// Uses EXPECT rather than ASSERT because fatal assertions only return from void functions, and a
// constructor cannot stop the test; the wait makes sure grabs and mouse events reach a painted
// window.
struct ShownPlayer {
    ShownPlayer()
    {
        player.resize(100, 100);
        player.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&player));
    }
    CSwfPlayerWidget player;
};

} // namespace

TEST(SwfPlayerWidget, PlaysFromFrameOneAtTheMoviesRateAndLoops)
{
    ShownPlayer shown;
    CSwfPlayerWidget &player = shown.player;
    EXPECT_EQ(player.grab().toImage().pixel(50, 50), qRgb(0, 0, 0)) << "black stage before any movie";

    // Stopping the clock before loading means frames advance only through StepFrame, so the
    // frame-1 checks cannot race the timer.
    player.SetClockRunning(false);
    ASSERT_TRUE(player.LoadMovie(QString::fromStdString(MakeColourMovie("frames.swf", kThreeColours))));
    EXPECT_EQ(player.FrameRate(), 25);
    EXPECT_EQ(player.CurrentFrame(), 1);
    EXPECT_EQ(RightHalf(player), qRgb(200, 0, 0));
    const std::vector<QRgb> expected = {qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 0, 0)};
    for (QRgb colour : expected) {
        player.StepFrame();
        EXPECT_EQ(RightHalf(player), colour) << "frame " << player.CurrentFrame();
    }
    EXPECT_EQ(player.CurrentFrame(), 1) << "the movie loops";
    EXPECT_EQ(player.grab().toImage().pixel(75, 50), qRgb(200, 0, 0)) << "what the window shows";

    // With the clock: never ahead of the frame rate, and going on.
    QElapsedTimer clock;
    player.SetClockRunning(true);
    clock.start();
    const long start = player.FramesPlayed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.FramesPlayed() >= start + 5; }, 5000));
    // For example, if 400 ms have passed then at most 400/1000*25+1 = 11 frames are due; the +1
    // counts the frame shown at the start.
    const double dueAtMost = double(clock.elapsed()) / 1000.0 * 25 + 1;
    EXPECT_LE(double(player.FramesPlayed() - start), dueAtMost);
}

TEST(SwfPlayerWidget, AfterAStallShowsTheFrameThatIsDue)
{
    ShownPlayer shown;
    CSwfPlayerWidget &player = shown.player;
    ASSERT_TRUE(player.LoadMovie(QString::fromStdString(MakeColourMovie("stall.swf", kThreeColours))));
    QElapsedTimer clock;
    clock.start();
    // At 25 frames a second, 300 ms is 7.5 frame intervals.
    QTest::qSleep(300); // the user-interface thread is busy: about 7 frames fall due meanwhile
    QTest::qWait(30);
    // For example, with 330 ms elapsed, due is 1+8.25 = 9.25, so FramesPlayed must lie between
    // 6.25 and 10.25.
    const double due = 1 + double(clock.elapsed()) / 1000.0 * 25;
    EXPECT_GE(double(player.FramesPlayed()), due - 3) << "it caught up instead of playing on from the stall";
    EXPECT_LE(double(player.FramesPlayed()), due + 1);
}

TEST(SwfPlayerWidget, ButtonsOpenWebAndMailAddressesOnlyAndShowAHand)
{
    struct Case {
        const char *address;
        bool opened;
    } cases[] = {
        {"http://example.com/a?b=1", true},
        {"https://example.com/", true},
        {"mailto:shop@example.com", true},
        {"HTTPS://example.com/upper", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"/relative/page.htm", false},
        {"http://", false},
        {"", false},
    };
    for (const Case &c : cases) {
        DesktopRecorder desktop;
        ShownPlayer shown;
        CSwfPlayerWidget &player = shown.player;
        const std::string script = std::string("getURL('") + c.address + "', '_blank');";
        ASSERT_TRUE(player.LoadMovie(QString::fromStdString(MakeColourMovie("link.swf", kThreeColours, script))));
        QTest::mouseMove(&player, QPoint(80, 50));
        EXPECT_EQ(player.cursor().shape(), Qt::ArrowCursor) << "no button on the right half";
        QTest::mouseMove(&player, QPoint(20, 50));
        EXPECT_EQ(player.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(&player, Qt::LeftButton, {}, QPoint(20, 50));
        // Lets the open request, which comes after the script finishes, reach the recorder before
        // the recorder is checked.
        QTest::qWait(20); // the address is opened once the script has finished
        std::vector<std::pair<quillo::app::DesktopRequest, QString>> expected;
        if (c.opened)
            expected.emplace_back(quillo::app::DesktopRequest::OpenUrl, QUrl(c.address).toString());
        EXPECT_EQ(desktop.calls, expected) << c.address;
        // The static check must agree with what a real click did, case by case.
        EXPECT_EQ(CSwfPlayerWidget::IsOpenableAddress(c.address), c.opened) << c.address;
    }
}

TEST(SwfPlayerWidget, FSCommandReachesTheOwnerAndOpensNothing)
{
    DesktopRecorder desktop;
    ShownPlayer shown;
    CSwfPlayerWidget &player = shown.player;
    QSignalSpy commands(&player, &CSwfPlayerWidget::FSCommand);
    player.SetClockRunning(false);
    ASSERT_TRUE(player.LoadMovie(QString::fromStdString(
        MakeColourMovie("end.swf", kThreeColours, "", "getUrl('FSCommand:movieend', 'now');"))));
    player.StepFrame();
    player.StepFrame();
    ASSERT_TRUE(commands.wait(1000));
    EXPECT_EQ(commands.at(0).at(0).toString(), "movieend");
    EXPECT_EQ(commands.at(0).at(1).toString(), "now");
    EXPECT_TRUE(desktop.calls.empty());
}

TEST(SwfPlayerWidget, AMovieThatCannotBeLoadedLeavesTheLastOnePlaying)
{
    const QString junk = QString::fromStdString(quillo::RunTempFolder() + "junk.swf");
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Starts with the uncompressed SWF signature so that only the body is invalid.
        file.write("FWS\x05not a movie at all");
    }
    const QString cut = QString::fromStdString(quillo::RunTempFolder() + "cut.swf");
    QFile::remove(cut);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(MakeColourMovie("whole.swf", kThreeColours)), cut));
    // Cuts a valid movie down to 40 bytes so that loading fails partway through.
    QFile(cut).resize(40);
    // Covers four kinds of failure: a junk body, a truncated movie, a missing file and a folder.
    const QString bad[] = {junk, cut, QString::fromStdString(quillo::RunTempFolder() + "missing.swf"),
                           QString::fromStdString(quillo::RunTempFolder())};

    ShownPlayer blank;
    for (const QString &path : bad)
        EXPECT_FALSE(blank.player.LoadMovie(path)) << path.toStdString();
    EXPECT_FALSE(blank.player.HasMovie());
    EXPECT_EQ(blank.player.grab().toImage().pixel(50, 50), qRgb(0, 0, 0)) << "the stage stays black";

    ShownPlayer playing;
    ASSERT_TRUE(playing.player.LoadMovie(QString::fromStdString(MakeColourMovie("last.swf", kThreeColours))));
    for (const QString &path : bad)
        EXPECT_FALSE(playing.player.LoadMovie(path)) << path.toStdString();
    const long before = playing.player.FramesPlayed();
    // Waiting for more than two new frames shows that the earlier movie's clock is still running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playing.player.FramesPlayed() > before + 2; }, 5000));
    EXPECT_NE(RightHalf(playing.player), qRgb(0, 0, 0)) << "the last movie goes on";
}
