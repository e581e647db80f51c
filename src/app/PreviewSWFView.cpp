#include "app/PreviewSWFView.h"

#include "app/Desktop.h"
#include "app/ProgressWnd.h"
#include "app/SwfPlayerWidget.h"
#include "model/SlideList.h"
#include "model/Transitions.h"
#include "platform/tempdir/RunTempFolder.h"
#include "swf/BuildSwf.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

std::list<std::string> g_tempFileList;

const char *const kNotNineSecondsQuestion =
    "您要生成的视频不是 9 秒！不符合Marqo主图视频 9 秒长度的要求！\n\n\n"
    "点击确定，继续生成 非9 秒的视频；\n"
    "点击取消，回到主界面设置每张图片的动画时间长度。\n\n"
    "注意：每张小图片右下的两个时间长度，\n"
    "都是可以双击修改的（默认为一秒）;\n"
    "当所有的小图片的累计时间加起来为 9 秒时，\n"
    "最后生成的视频的时间就是 9 秒。";

namespace {

// The Preview's progress window as the description writer and the builder see it. The window
// belongs to the main window; the pointer notices when it is gone.
class CPreviewProgress : public CMovieXmlProgress {
public:
    explicit CPreviewProgress(CProgressWnd *wnd) : m_wnd(wnd) {}
    bool Exists() const override { return !m_wnd.isNull(); }
    void Step() override
    {
        if (m_wnd)
            m_wnd->StepIt();
    }
    void PumpMessages() override
    {
        if (m_wnd)
            m_wnd->PeekAndPump(true);
    }
    bool Cancelled() const override { return !m_wnd || m_wnd->Cancelled(); }
    // Told as the builder tells a damaged photo: in one box over the progress window, which
    // names so many photos at most and counts the rest.
    void PhotosLeftOut(const std::vector<std::string> &problems) override
    {
        std::string text;
        for (std::size_t i = 0; i < problems.size() && i < kPhotosNamedAtMost; ++i)
            text += (i > 0 ? "\n" : "") + problems[i];
        if (problems.size() > kPhotosNamedAtMost)
            text += "\n……另有 " + std::to_string(problems.size() - kPhotosNamedAtMost) + " 张图片无法读取。";
        ShowBuildProblem(text + "\n以上图片未加入影片。");
    }

private:
    static constexpr std::size_t kPhotosNamedAtMost = 10;
    QPointer<CProgressWnd> m_wnd;
};

// Shows the builder's messages in message boxes over the progress window while a build runs.
class BuilderMessagesOver {
public:
    explicit BuilderMessagesOver(QWidget *owner)
    {
        QPointer<QWidget> over(owner);
        SetBuilderMessageBox([over](const std::string &message) {
            quillo::app::AfxMessageBox(QString::fromStdString(message), QMessageBox::Ok, QMessageBox::Warning,
                                       over.data());
        });
    }
    ~BuilderMessagesOver() { SetBuilderMessageBox(nullptr); }
    BuilderMessagesOver(const BuilderMessagesOver &) = delete;
    BuilderMessagesOver &operator=(const BuilderMessagesOver &) = delete;
};

// The movie that plays stands still while the next one is made: at every progress step its
// frames would take the user-interface thread from the build. It goes on afterwards, or the new
// movie starts.
class PlayerPausedWhileBuilding {
public:
    explicit PlayerPausedWhileBuilding(CSwfPlayerWidget *player) : m_player(player), m_wasRunning(player->ClockRunning())
    {
        m_player->SetClockRunning(false);
    }
    ~PlayerPausedWhileBuilding() { m_player->SetClockRunning(m_wasRunning); }
    PlayerPausedWhileBuilding(const PlayerPausedWhileBuilding &) = delete;
    PlayerPausedWhileBuilding &operator=(const PlayerPausedWhileBuilding &) = delete;

private:
    CSwfPlayerWidget *m_player;
    bool m_wasRunning;
};

void RemoveIgnoringFailure(const std::string &path)
{
    if (!path.empty())
        ::unlink(path.c_str());
}

} // namespace

CPreviewSWFView::CPreviewSWFView(QWidget *parent)
    : QWidget(parent),
      m_wndLabel(new QLabel(QStringLiteral("预览窗口："), this)),
      m_wndFlash(new CSwfPlayerWidget(this))
{
    QPalette labelColours = m_wndLabel->palette();
    labelColours.setColor(QPalette::WindowText, QColor(0, 255, 255));
    m_wndLabel->setPalette(labelColours);
    QFont bold = m_wndLabel->font();
    bold.setBold(true);
    m_wndLabel->setFont(bold);
    m_wndLabel->adjustSize();

    m_wndFlash->SetBackgroundColor(Qt::black);
    // A click on the pane or the movie takes the keyboard focus, so that it ends an edit in the
    // slide list as a click anywhere else in the window does.
    setFocusPolicy(Qt::ClickFocus);
    connect(m_wndFlash, &CSwfPlayerWidget::FSCommand, this, &CPreviewSWFView::OnFSCommand);
    Layout();
}

CPreviewSWFView::~CPreviewSWFView() = default;

QSize CPreviewSWFView::sizeHint() const
{
    return QSize(1 + g_movieWidth, 15 + g_movieHeight);
}

void CPreviewSWFView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CPreviewSWFView::Layout()
{
    m_wndLabel->move(0, 0);
    // The movie keeps its own size; a smaller pane clips it.
    m_wndFlash->setGeometry(1, 15, g_movieWidth, g_movieHeight);
}

void CPreviewSWFView::OnFSCommand(const QString &, const QString &) {}

bool CPreviewSWFView::CheckNineSeconds()
{
    int seconds = 0;
    for (auto &slide : g_slideList) {
        seconds += slide->m_nDisplayTime;
        if (slide->m_nTransitionId != ID_TRANSITION_NONE)
            seconds += slide->m_nTransitionTime;
        else
            slide->m_nTransitionTime = 0;
    }
    if (seconds == kListingVideoSeconds)
        return true;
    return quillo::app::AfxMessageBox(QString::fromUtf8(kNotNineSecondsQuestion), QMessageBox::Ok | QMessageBox::Cancel,
                                      QMessageBox::Question, window()) == QMessageBox::Ok;
}

std::string CPreviewSWFView::MakeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::srand(unsigned(now));
    // The generator's first value, in the 0 to 32767 the stamp's length is made for.
    const int r = std::rand() % 32768;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%2d%2d%2d%2d%2d%2d%2d", local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, r);
    return stamp;
}

int CPreviewSWFView::SwfBuildStepCallback(void *param)
{
    auto *progress = static_cast<CMovieXmlProgress *>(param);
    if (!progress || !progress->Exists())
        return 0;
    progress->Step();
    progress->PumpMessages();
    return progress->Cancelled() ? 0 : 1;
}

bool CPreviewSWFView::BuildAndPreview(std::string lastSwfPath)
{
    if (g_slideCount < 1)
        return false;
    if (!CheckNineSeconds())
        return false;

    const std::string folder = quillo::RunTempFolder();
    const std::string stamp = MakeStamp();
    RemoveIgnoringFailure(lastSwfPath);
    const std::string swfPath = folder + stamp + ".swf";
    emit SwfPathChanged(swfPath);
    g_slidesChangedSinceBuild = 1; // nothing of the list is built until this build has ended
    const std::string xmlPath = folder + stamp + ".xml";

    PlayerPausedWhileBuilding paused(m_wndFlash);
    QPointer<CProgressWnd> wnd = new CProgressWnd(this, QStringLiteral("Progress"), false); // owned by the main window
    wnd->GoModal();
    wnd->SetRange(0, 2 * g_slideCount + 2, 1);
    wnd->SetText(QStringLiteral("Creating...\n\nPlease wait"));
    CPreviewProgress progress(wnd);

    const BuilderMessagesOver messages(wnd); // the description writer's and the builder's
    bool built = false;
    bool loaded = false;
    if (WriteMovieXml(xmlPath, &progress)) {
        const int result = BuildSwf(xmlPath, swfPath, &CPreviewSWFView::SwfBuildStepCallback, &progress);
        // A build cut short by a cancel still shows the slides it reached, but it is not the
        // list: only a whole build clears the flag that makes Publish build anew.
        loaded = m_wndFlash->LoadMovie(QString::fromStdString(swfPath));
        built = loaded && result == 1 && !progress.Cancelled();
        RemoveIgnoringFailure(xmlPath);
        for (const std::string &file : g_tempFileList)
            RemoveIgnoringFailure(file);
        g_tempFileList.clear();
    } else if (!progress.Cancelled()) {
        // No room in the temporary folder for the description: told as for the movie itself.
        ShowBuildProblem(kMovieFileNotWrittenMessage);
    }
    delete wnd.data();
    if (built)
        g_slidesChangedSinceBuild = 0;
    else if (!loaded)
        DropMovie(); // the last movie no longer shows the list
    return built;
}

void CPreviewSWFView::DropMovie()
{
    m_wndFlash->UnloadMovie();
    g_slidesChangedSinceBuild = 1; // Publish builds anew
}
