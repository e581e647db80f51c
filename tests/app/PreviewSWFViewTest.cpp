#include "app/PreviewSWFView.h"

#include "app/ProgressWnd.h"
#include "app/SwfPlayerWidget.h"
#include "model/MovieXmlWriter.h"
#include "model/SlideList.h"
#include "model/Transitions.h"
#include "platform/swfplayer/FrameRenderer.h"
#include "platform/swfkit/ming.h"
#include "platform/tempdir/RunTempFolder.h"
#include "support/FileSizeLimit.h"

#include "AppTestSupport.h"
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace quillo::testing;

namespace {

struct SlideTimes {
    int display;
    int transitionId;
    int transition;
};

// A photo of its own colour per slide, in the run's temporary folder.
std::string Photo(int index)
{
    const std::string path = quillo::RunTempFolder() + "photo" + std::to_string(index) + ".jpg";
    if (!fs::exists(path)) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((index * 70) % 360, 200, 220));
        image.save(QString::fromStdString(path), "JPG");
    }
    return path;
}

void SetSlides(const std::vector<SlideTimes> &slides)
{
    g_slideList.clear();
    int index = 0;
    for (const SlideTimes &s : slides) {
        auto item = std::make_unique<CSlideItem>();
        const std::string photo = Photo(index++);
        EXPECT_TRUE(item->SetImagePath(photo));
        EXPECT_TRUE(item->LoadThumbnail(item->m_szImagePath.c_str()));
        item->SetZoomInPreset();
        item->m_nDisplayTime = s.display;
        item->m_nTransitionId = s.transitionId;
        item->m_nTransitionTime = s.transition;
        g_slideList.push_back(std::move(item));
    }
    g_slideCount = int(g_slideList.size());
}

// Nine seconds: three slides of 2 s, two fades of 1 s and a last slide without transition.
const std::vector<SlideTimes> kNineSeconds = {
    {2, ID_TRANSITION_FADE_IN, 1}, {2, ID_TRANSITION_WIPE_DOWN, 1}, {3, ID_TRANSITION_NONE, 5}};

std::set<std::string> TempFiles()
{
    std::set<std::string> files;
    for (const auto &entry : fs::directory_iterator(quillo::RunTempFolder()))
        files.insert(entry.path().filename().string());
    return files;
}

// What the progress window showed while a Preview ran.
struct ProgressSeen {
    QString title, text;
    int maximum = -1, highest = -1;
};

// Watches the progress window of a Preview and clicks its Cancel button when its position
// reaches `cancelAt` (never when negative).
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(int cancelAt = -1) : m_cancelAt(cancelAt)
    {
        m_poll.setInterval(0);
        connect(&m_poll, &QTimer::timeout, this, &ProgressWatch::Look);
        m_poll.start();
    }
    ProgressSeen seen;

private:
    void Look()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *wnd = qobject_cast<CProgressWnd *>(w);
            if (!wnd || !wnd->isVisible())
                continue;
            seen.title = wnd->windowTitle();
            seen.text = wnd->findChild<QLabel *>()->text();
            seen.maximum = wnd->findChild<QProgressBar *>()->maximum();
            seen.highest = std::max(seen.highest, wnd->GetPos());
            if (m_cancelAt >= 0 && wnd->GetPos() >= m_cancelAt && !wnd->Cancelled())
                QTest::mouseClick(wnd->findChild<QPushButton *>(), Qt::LeftButton);
        }
    }
    QTimer m_poll;
    int m_cancelAt;
};

// Closes each message box that comes up with Esc typed into it, as a user does, recording its
// text and whether the Esc closed it.
class BoxesClosedByEsc : public QObject {
public:
    BoxesClosedByEsc()
    {
        m_poll.setInterval(0);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            texts << box->text();
            QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            if (box->isVisible()) {
                ++leftOpen;
                box->done(QMessageBox::Ok); // so that the test goes on to fail
            }
        });
        m_poll.start();
    }
    QStringList texts;
    int leftOpen = 0;

private:
    QTimer m_poll;
};

// A copy of `photo` that keeps its header and loses its pixels: a photo damaged after it was
// added to the list.
std::string DamagedCopy(const std::string &photo, const std::string &name)
{
    const std::string path = quillo::RunTempFolder() + name;
    QImage(QString::fromStdString(photo)).save(QString::fromStdString(path), "PNG");
    fs::resize_file(path, fs::file_size(path) * 9 / 10); // the end of the pixels cut off
    return path;
}

struct PreviewWindow {
    PreviewWindow() : view(new CPreviewSWFView())
    {
        QObject::connect(view, &CPreviewSWFView::SwfPathChanged, [this](const std::string &path) { swfPath = path; });
        swfPath = quillo::RunTempFolder() + "MarqoSP.swf";
        window.setCentralWidget(view);
        window.resize(700, 620);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~PreviewWindow()
    {
        fs::remove(swfPath); // as the main window does when it closes
        g_slideList.clear();
        g_slideCount = 0;
    }
    std::string swfPath;
    QMainWindow window;
    CPreviewSWFView *view;
};

} // namespace

TEST(PreviewSWFView, LabelAndPlayerKeepTheirPlacesWhateverThePaneSize)
{
    CPreviewSWFView view;
    for (const QSize pane : {QSize(200, 150), QSize(560, 560), QSize(1000, 900)}) {
        view.resize(pane);
        view.show();
        QTest::qWait(1);
        EXPECT_EQ(view.Label()->pos(), QPoint(0, 0));
        EXPECT_EQ(view.Player()->geometry(), QRect(1, 15, 540, 540)) << pane.width();
    }
    EXPECT_EQ(view.Label()->text(), QString::fromUtf8("预览窗口："));
    EXPECT_TRUE(view.Label()->font().bold());
    EXPECT_EQ(view.Label()->palette().color(QPalette::WindowText), QColor(0, 255, 255));
    EXPECT_EQ(view.grab().toImage().pixel(300, 300), qRgb(0, 0, 0)) << "a black stage before the first Preview";
}

TEST(PreviewSWFView, NineSecondsBuildWithoutAQuestionOtherSumsAsk)
{
    struct Case {
        std::vector<SlideTimes> slides;
        bool asks;
    } cases[] = {
        {kNineSeconds, false},
        {{{2, ID_TRANSITION_FADE_IN, 1}, {2, ID_TRANSITION_FADE_IN, 1}, {2, ID_TRANSITION_NONE, 0}}, true},  // 8
        {{{3, ID_TRANSITION_FADE_IN, 2}, {3, ID_TRANSITION_FADE_IN, 2}}, true},                            // 10
        {{{1, ID_TRANSITION_FADE_IN, 1}}, true},  // the last slide's transition counts: 2
        {{{9, ID_TRANSITION_NONE, 3}}, false},    // a slide without transition counts none
    };
    for (const Case &c : cases) {
        PreviewWindow w;
        SetSlides(c.slides);
        MessageBoxRecorder boxes(QMessageBox::Cancel);
        w.view->BuildAndPreview(w.swfPath);
        if (c.asks) {
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(boxes.texts[0], QString::fromUtf8(kNotNineSecondsQuestion));
            EXPECT_EQ(boxes.buttons[0], QMessageBox::Ok | QMessageBox::Cancel);
            EXPECT_EQ(boxes.icons[0], QMessageBox::Question);
            EXPECT_EQ(w.swfPath, quillo::RunTempFolder() + "MarqoSP.swf") << "Cancel goes back untouched";
        } else {
            EXPECT_TRUE(boxes.texts.empty());
            EXPECT_TRUE(fs::exists(w.swfPath)) << "built without a question";
        }
    }
    // OK goes on with the build.
    PreviewWindow w;
    SetSlides(cases[1].slides);
    MessageBoxRecorder boxes(QMessageBox::Ok);
    w.view->BuildAndPreview(w.swfPath);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(fs::exists(w.swfPath));
    EXPECT_TRUE(w.view->Player()->HasMovie());
}

TEST(PreviewSWFView, ASlideWithoutTransitionKeepsTransitionTimeZeroEvenWhenCancelled)
{
    PreviewWindow w;
    SetSlides({{2, ID_TRANSITION_NONE, 3}, {2, ID_TRANSITION_FADE_IN, 1}});
    std::ofstream(w.swfPath) << "the previous movie";
    MessageBoxRecorder boxes(QMessageBox::Cancel);
    w.view->BuildAndPreview(w.swfPath);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(g_slideList.front()->m_nTransitionTime, 0);
    EXPECT_EQ(g_slideList.back()->m_nTransitionTime, 1);
    EXPECT_TRUE(fs::exists(w.swfPath)) << "the previous movie stays";
    EXPECT_FALSE(w.view->Player()->HasMovie());
}

TEST(PreviewSWFView, NoSlidesDoNothing)
{
    PreviewWindow w;
    g_slideList.clear();
    g_slideCount = 0;
    std::ofstream(w.swfPath) << "the previous movie";
    const auto before = TempFiles();
    ProgressWatch watch;
    MessageBoxRecorder boxes;
    w.view->BuildAndPreview(w.swfPath);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(w.swfPath, quillo::RunTempFolder() + "MarqoSP.swf");
    EXPECT_EQ(TempFiles(), before);
    EXPECT_EQ(watch.seen.maximum, -1) << "no progress window";
}

TEST(PreviewSWFView, APreviewReplacesTheMovieAndLeavesNothingElseBehind)
{
    PreviewWindow w;
    SetSlides(kNineSeconds);
    std::ofstream(w.swfPath) << "the initial movie";
    const std::string leftover = quillo::RunTempFolder() + "left by a build.tmp";
    std::ofstream(leftover) << "x";
    g_tempFileList.push_back(leftover);
    auto before = TempFiles();
    before.erase("MarqoSP.swf");
    before.erase("left by a build.tmp");

    ProgressWatch watch;
    const std::time_t t0 = std::time(nullptr);
    w.view->BuildAndPreview(w.swfPath);
    const std::time_t t1 = std::time(nullptr);

    EXPECT_FALSE(fs::exists(quillo::RunTempFolder() + "MarqoSP.swf")) << "the previous movie is deleted";
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(g_tempFileList.empty());
    auto after = TempFiles();
    const std::string name = fs::path(w.swfPath).filename().string();
    EXPECT_EQ(fs::path(w.swfPath).parent_path().string() + "/", quillo::RunTempFolder());
    EXPECT_EQ(after.erase(name), 1u) << "the new movie, and no description, font file or other file";
    EXPECT_EQ(after, before);

    // The stamp: hour, minute, second, month, day, year, then the first number the generator
    // gives after it starts from the clock, each at least two wide, padded with spaces.
    bool matched = false;
    for (std::time_t t = t0; t <= t1 && !matched; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        std::srand(unsigned(t));
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%2d%2d%2d%2d%2d%2d%2d.swf", local.tm_hour, local.tm_min, local.tm_sec,
                      local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, std::rand() % 32768);
        matched = name == stamp;
    }
    EXPECT_TRUE(matched) << name;
    EXPECT_TRUE(QRegularExpression("^[ 0-9]{16,19}\\.swf$").match(QString::fromStdString(name)).hasMatch());

    EXPECT_EQ(watch.seen.title, "Progress");
    EXPECT_EQ(watch.seen.text, "Creating...\n\nPlease wait");
    EXPECT_EQ(watch.seen.maximum, 2 * 3 + 2);
    EXPECT_EQ(watch.seen.highest, 2 * 3 + 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress window is closed";
    EXPECT_TRUE(w.window.isEnabled());

    CSwfPlayerWidget *player = w.view->Player();
    ASSERT_TRUE(player->HasMovie());
    EXPECT_EQ(player->FrameRate(), 25);
    EXPECT_GE(player->FramesPlayed(), 1);
    const QImage shown = w.view->grab().toImage();
    EXPECT_NE(shown.pixel(1 + 270, 15 + 270), qRgb(0, 0, 0)) << "the movie plays";
    // The player stood still while the Preview ran; the new movie goes on.
    const long frames = player->FramesPlayed();
    QTest::qWait(200);
    EXPECT_GT(player->FramesPlayed(), frames) << "the movie plays on";
    EXPECT_EQ(g_slidesChangedSinceBuild, 0) << "the movie shows the list";

    // A second Preview deletes the first one's movie.
    const std::string first = w.swfPath;
    QTest::qWait(1100); // a new stamp
    w.view->BuildAndPreview(w.swfPath);
    EXPECT_NE(w.swfPath, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(w.swfPath));
}

TEST(PreviewSWFView, CancelEndsThePreviewAsTheOutcomeTableSays)
{
    const int n = 3;
    struct Case {
        const char *when;
        int cancelAt;       // progress position at which Cancel is pressed
        bool swfMade;       // a new (partial) movie exists
        bool playerLoads;   // the player switched to it
    } cases[] = {
        {"while the description is written", 1, false, false},
        {"during the build", n + 2, true, true},
    };
    for (const Case &c : cases) {
        PreviewWindow w;
        const std::string last = MakeColourMovie("last.swf", {{10, 20, 30}});
        ASSERT_TRUE(w.view->Player()->LoadMovie(QString::fromStdString(last)));
        SetSlides(kNineSeconds);
        std::ofstream(w.swfPath) << "the previous movie";
        const std::string previous = w.swfPath;
        auto before = TempFiles();
        before.erase("MarqoSP.swf");

        ProgressWatch watch(c.cancelAt);
        w.view->BuildAndPreview(w.swfPath);
        EXPECT_FALSE(fs::exists(previous)) << c.when;
        EXPECT_NE(w.swfPath, previous) << c.when;
        EXPECT_EQ(fs::exists(w.swfPath), c.swfMade) << c.when;
        EXPECT_LT(watch.seen.highest, 2 * n + 2) << c.when << ": the bar ends short";
        auto after = TempFiles();
        after.erase(fs::path(w.swfPath).filename().string());
        EXPECT_EQ(after, before) << c.when << ": no description left";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Never the last movie: the part of the new one built before the cancel plays, or nothing.
        EXPECT_EQ(w.view->Player()->HasMovie(), c.playerLoads) << c.when;
        const QRgb shown = w.view->Player()->grab().toImage().pixel(270, 270);
        EXPECT_NE(shown, qRgb(10, 20, 30)) << c.when;
        if (!c.playerLoads) {
            EXPECT_EQ(shown, qRgb(0, 0, 0)) << c.when;
        }
        // Whatever shows is not the whole list: Publish builds anew.
        EXPECT_EQ(g_slidesChangedSinceBuild, 1) << c.when;
    }
}

TEST(PreviewSWFView, EscInABuilderWarningClosesItAndThePreviewGoesOn)
{
    PreviewWindow w;
    SetSlides(kNineSeconds);
    g_slideList.front()->m_szImagePath = DamagedCopy(g_slideList.front()->m_szImagePath, "damaged.png");

    ProgressWatch watch;
    BoxesClosedByEsc boxes;
    EXPECT_TRUE(w.view->BuildAndPreview(w.swfPath)) << "a whole build, not a cancelled one";
    ASSERT_EQ(boxes.texts.size(), 1) << "the builder's warning of the damaged photo";
    EXPECT_TRUE(boxes.texts[0].startsWith(QString::fromUtf8("生成视频出现少许错误"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(boxes.leftOpen, 0) << "Esc closes the warning";
    EXPECT_EQ(watch.seen.highest, 2 * 3 + 2) << "the Preview went on to its end";
    EXPECT_TRUE(w.view->Player()->HasMovie());
    EXPECT_EQ(g_slidesChangedSinceBuild, 0);
}

// Photos deleted or moved since they were added are told, named, in one box like the builder's
// warning of a damaged photo; their slides are left out and the rest is built.
TEST(PreviewSWFView, PhotosGoneSinceTheyWereAddedAreToldAndLeftOut)
{
    const QString heading = QString::fromUtf8("生成视频出现少许错误(可能是您的图片文件不规范导致):\n");
    const QString end = QString::fromUtf8("\n以上图片未加入影片。");
    for (const int gone : {1, 12}) {
        SCOPED_TRACE(gone);
        PreviewWindow w;
        std::vector<SlideTimes> times(static_cast<std::size_t>(gone), {1, ID_TRANSITION_NONE, 0});
        times.insert(times.begin(), kNineSeconds.begin(), kNineSeconds.end());
        SetSlides(times);
        QStringList expected;
        int index = 0;
        for (auto it = std::next(g_slideList.begin(), 3); it != g_slideList.end(); ++it) {
            const std::string path = quillo::RunTempFolder() + "gone" + std::to_string(index++) + ".jpg";
            fs::copy_file((*it)->m_szImagePath, path, fs::copy_options::overwrite_existing);
            (*it)->m_szImagePath = path;
            fs::remove(path);
            expected << QString::fromStdString("cannot open " + path + ": No such file or directory");
        }
        MessageBoxRecorder boxes(QMessageBox::Ok); // more than nine seconds: go on
        EXPECT_TRUE(w.view->BuildAndPreview(w.swfPath));
        ASSERT_EQ(boxes.texts.size(), 2u);
        EXPECT_EQ(boxes.icons[1], QMessageBox::Warning);
        if (gone <= 10) {
            EXPECT_EQ(boxes.texts[1], heading + expected.join('\n') + end);
        } else {
            EXPECT_EQ(boxes.texts[1], heading + expected.mid(0, 10).join('\n') +
                                          QString::fromUtf8("\n……另有 %1 张图片无法读取。").arg(gone - 10) + end);
        }
        ASSERT_TRUE(w.view->Player()->HasMovie());
        auto renderer = quillo::swfplayer::CreateFrameRenderer();
        renderer->SetSwfFile(w.swfPath.c_str());
        renderer->SetImageWidth(540);
        renderer->SetImageHeight(540);
        ASSERT_TRUE(renderer->BeginConversion());
        EXPECT_EQ(renderer->GetFrameCount(), 9 * 25) << "the three photos there, and nothing else";
        renderer->EndConversion();
    }
}

// A temporary folder without room for the description, or for the movie, is told in the same
// words: the Preview (and so a Publish) does not end without a word. Nothing is left behind.
TEST(PreviewSWFView, AFullTemporaryFolderIsToldWhicheverFileItStops)
{
    class Unwatched : public CMovieXmlProgress {
        bool Exists() const override { return true; }
        void Step() override {}
        void PumpMessages() override {}
        bool Cancelled() const override { return false; }
        void PhotosLeftOut(const std::vector<std::string> &) override {}
    };
    // The sizes of the description and of the movie when there is room.
    PreviewWindow w;
    SetSlides(kNineSeconds);
    Unwatched unwatched;
    const std::string description = quillo::RunTempFolder() + "sized.xml";
    ASSERT_TRUE(CMovieXmlWriter().WriteMovieXml(description, &unwatched));
    const auto descriptionSize = fs::file_size(description);
    fs::remove(description);
    ASSERT_TRUE(w.view->BuildAndPreview(w.swfPath));
    const auto movieSize = fs::file_size(w.swfPath);
    ASSERT_LT(descriptionSize * 2, movieSize);

    // The movie's case is told by the kit's save, the description's by the Preview: one text.
    const QString told = QString::fromUtf8("生成视频出现少许错误(可能是您的图片文件不规范导致):\n") +
                         QString::fromUtf8(kMovieFileNotWrittenMessage);
    const struct {
        const char *stops;
        std::uintmax_t room;
    } cases[] = {{"the description", descriptionSize / 2}, {"the movie", descriptionSize * 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stops);
        auto before = TempFiles();
        before.erase(fs::path(w.swfPath).filename().string());
        MessageBoxRecorder boxes;
        bool built = true;
        {
            const FileSizeLimit full(c.room);
            ASSERT_TRUE(full.Valid());
            built = w.view->BuildAndPreview(w.swfPath);
        }
        EXPECT_FALSE(built);
        EXPECT_EQ(boxes.texts, std::vector<QString>{told});
        EXPECT_EQ(boxes.icons, std::vector<QMessageBox::Icon>{QMessageBox::Warning});
        EXPECT_FALSE(w.view->Player()->HasMovie()) << "the last movie no longer shows the list";
        EXPECT_EQ(TempFiles(), before) << "no description or partial movie is left";
    }
}
