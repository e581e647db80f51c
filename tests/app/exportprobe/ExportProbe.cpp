// The program (its own main) with a driver: as soon as the main window is up, it publishes a long
// movie into the file that $QUILLO_PROBE_VIDEO names (the format chosen in the Publish dialog:
// H.264 when $QUILLO_PROBE_CODEC is "h264", else MPEG-4 Part 2), so that a test can end the program while the export runs and see what is left.
#include "WindowTestSupport.h"

#include "app/MainFrame.h"
#include "app/QuilloApp.h"
#include "app/SaveDlg.h"
#include "model/SlideItem.h"
#include "platform/tempdir/RunTempFolder.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

// Frames enough that the export still runs when the test ends the program.
constexpr int kMovieFrames = 20000;

void PublishALongMovie(CMainFrame &frame, const QString &video)
{
    frame.m_strTempSwfPath = quillo::RunTempFolder() + "long.swf";
    if (!quillo::testing::MakeSmallSwf(frame.m_strTempSwfPath, kMovieFrames))
        return;
    g_slideList.push_back(std::make_unique<CSlideItem>());
    g_slideCount = 1;
    g_slidesChangedSinceBuild = 0; // as a Preview of the list leaves it
    // The save dialog runs modal; it is answered from its own event loop.
    const bool h264 = qEnvironmentVariable("QUILLO_PROBE_CODEC") == "h264";
    const quillo::testing::WhenModal<CSaveDlg> answer([video, h264](CSaveDlg *dialog) {
        dialog->findChild<QLineEdit *>("IDC_MP4_PATH")->setText(video);
        dialog->findChild<QRadioButton *>(h264 ? "IDC_FORMAT_H264" : "IDC_FORMAT_MPEG4")->click();
        dialog->findChild<QPushButton *>("IDOK")->click();
    });
    frame.OnPublish();
}

void DriveOnceTheWindowIsUp()
{
    const QString video = qEnvironmentVariable("QUILLO_PROBE_VIDEO");
    if (video.isEmpty())
        return;
    auto *poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, video] {
        CMainFrame *frame = theApp.m_pMainWnd.get();
        if (!frame || !frame->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        PublishALongMovie(*frame, video);
    });
    poll->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(DriveOnceTheWindowIsUp)
