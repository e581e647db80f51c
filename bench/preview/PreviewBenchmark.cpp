// Preview benchmark, on Qt's offscreen platform with the real preview view:
//  - a Preview of nine 12-megapixel photos (1 s each, 9 seconds): the description, the SWF build
//    and the movie's first frame drawn in the player, as the user waits for them; beside it the
//    export of the same movie through the frame renderer;
//  - the player widget's cost per frame at 540 x 540 (advance, render, paint) on the reference
//    movie (five photos with pan/zoom and four transitions), against the 40 ms of a frame.
// Usage: bench_preview <work folder>
#include "BenchStats.h"
#include "app/PreviewSWFView.h"
#include "app/SwfPlayerWidget.h"
#include "common/ReferenceMovie.h"
#include "model/SlideList.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quillo::testing;
using Clock = std::chrono::steady_clock;
using quillo::bench::Median;
using quillo::bench::Seconds;

namespace {

constexpr int kRuns = 5;

struct PreviewTimes {
    double description = 0, build = 0, firstFrame = 0, whole = 0;
};

// The three stages timed one by one, then the whole Preview as the user starts it.
PreviewTimes TimePreview(QMainWindow &window, CPreviewSWFView &view, const fs::path &work)
{
    PreviewTimes t;
    const std::string xml = (work / "stages.xml").string(), swf = (work / "stages.swf").string();
    NoProgressWindow progress;
    Clock::time_point t0 = Clock::now();
    view.WriteMovieXml(xml, &progress);
    Clock::time_point t1 = Clock::now();
    BuildMovieSwf(xml, swf);
    Clock::time_point t2 = Clock::now();
    view.Player()->LoadMovie(QString::fromStdString(swf));
    view.Player()->repaint();
    Clock::time_point t3 = Clock::now();
    t.description = Seconds(t0, t1);
    t.build = Seconds(t1, t2);
    t.firstFrame = Seconds(t2, t3);
    fs::remove(xml);
    fs::remove(swf);

    Clock::time_point w0 = Clock::now();
    view.BuildAndPreview();
    view.Player()->repaint();
    t.whole = Seconds(w0, Clock::now());
    QApplication::processEvents();
    (void)window;
    return t;
}

void PrintPreview(QMainWindow &window, CPreviewSWFView &view, const std::string &swfPath, const fs::path &work,
                  std::uintmax_t photoBytes)
{
    std::vector<PreviewTimes> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.push_back(TimePreview(window, view, work));
    auto median = [&](double PreviewTimes::*stage) {
        std::vector<double> v;
        for (const PreviewTimes &t : runs)
            v.push_back(t.*stage);
        return Median(v);
    };
    const double whole = median(&PreviewTimes::whole);
    std::printf("== Preview of 9 photos of 4000 x 3000 (%.1f MB of JPEG), 1 s each, median of %d runs\n",
                double(photoBytes) / 1e6, kRuns);
    std::printf("  %-44s %8.3f s\n", "movie description (every photo's size)", median(&PreviewTimes::description));
    std::printf("  %-44s %8.3f s  (%.1f MB)\n", "SWF build", median(&PreviewTimes::build),
                double(fs::file_size(swfPath)) / 1e6);
    std::printf("  %-44s %8.3f s\n", "load into the player, first frame shown", median(&PreviewTimes::firstFrame));
    std::printf("  %-44s %8.3f s  target 0.500 s: %s\n", "the whole Preview (BuildAndPreview + paint)", whole,
                whole <= 0.5 ? "met" : "NOT met");

    std::vector<double> exports;
    const std::string mp4 = (work / "preview-export.mp4").string();
    for (int r = 0; r < kRuns; ++r) {
        fs::remove(mp4);
        ExportRun run;
        Clock::time_point e0 = Clock::now();
        ExportWithPlayer(swfPath, mp4, "", run);
        exports.push_back(Seconds(e0, Clock::now()));
        if (!run.target.errors.empty()) {
            std::printf("  export failed: %s\n", run.target.details[0].c_str());
            return;
        }
    }
    std::printf("  %-44s %8.3f s  (the Preview is %.1f %% of it)\n", "beside it: export of the same movie to MP4",
                Median(exports), 100.0 * whole / Median(exports));
}

void PrintWidgetFrames(CPreviewSWFView &view)
{
    CSwfPlayerWidget *player = view.Player();
    player->SetClockRunning(false);
    std::vector<std::vector<double>> runs;
    const int frames = 225;
    for (int r = 0; r < kRuns; ++r) {
        view.BuildAndPreview(); // loads the movie and shows frame 1
        player->SetClockRunning(false);
        std::vector<double> perFrame;
        for (int i = 1; i < frames; ++i) {
            Clock::time_point t0 = Clock::now();
            player->StepFrame(); // advance, render, paint
            perFrame.push_back(Seconds(t0, Clock::now()));
        }
        runs.push_back(perFrame);
    }
    std::vector<double> medians(std::size_t(frames - 1)), all;
    double worst = 0;
    for (std::size_t i = 0; i < medians.size(); ++i) {
        std::vector<double> one;
        for (const auto &run : runs)
            one.push_back(run[i]);
        medians[i] = Median(one);
        worst = std::max(worst, *std::max_element(one.begin(), one.end()));
    }
    for (const auto &run : runs)
        all.insert(all.end(), run.begin(), run.end());
    double mean = 0;
    for (double m : medians)
        mean += m / double(medians.size());
    const long over = std::count_if(all.begin(), all.end(), [](double s) { return s > 0.040; });
    std::printf("\n== Player widget, reference movie (5 photos, pan/zoom, 4 transitions), 540 x 540, %d runs\n",
                kRuns);
    std::printf("  per frame (advance + render + paint): mean %.2f ms, median %.2f ms, worst %.2f ms\n",
                1000 * mean, 1000 * Median(medians), 1000 * worst);
    std::printf("  frames over the 40 ms of a frame at 25 fps: %ld of %zu; busy share of the frame time %.0f %%\n", over,
                all.size(), 100.0 * mean / 0.040);
    std::printf("  slowest frames (frame: ms):");
    std::vector<std::size_t> order(medians.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return medians[a] > medians[b]; });
    for (std::size_t k = 0; k < 5 && k < order.size(); ++k)
        std::printf(" %zu: %.1f", order[k] + 2, 1000 * medians[order[k]]);
    std::printf("\n");

    // As the user watches it: the clock runs, and a 2 ms timer measures how long the
    // user-interface thread was ever busy at a stretch (a stutter is a stretch over 40 ms).
    view.BuildAndPreview();
    player->repaint(); // the first frame, part of the Preview measured above
    player->SetClockRunning(true);
    const double playSeconds = 9.0;
    double longestBusy = 0;
    Clock::time_point last = Clock::now(), start = last;
    QTimer probe;
    probe.setInterval(2);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        longestBusy = std::max(longestBusy, Seconds(last, now));
        last = now;
    });
    probe.start();
    const long framesBefore = player->FramesPlayed();
    while (Seconds(start, Clock::now()) < playSeconds)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    probe.stop();
    std::printf("  played in real time for %.0f s: %ld frames entered (%.1f per second), the user-interface thread "
                "busy at most %.1f ms at a stretch after the first frame\n",
                playSeconds, player->FramesPlayed() - framesBefore + 1,
                double(player->FramesPlayed() - framesBefore + 1) / playSeconds, 1000 * longestBusy);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    fs::create_directories(work / "tmp");
    UseTempFolder(work / "tmp");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    char name[] = "bench_preview";
    char *qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);

    const std::vector<std::string> photos = quillo::bench::ReferencePhotos(work / "photos", 9);
    if (photos.size() != 9)
        return 1;
    std::uintmax_t photoBytes = 0;
    std::vector<PipelineSlide> nine;
    for (const std::string &p : photos) {
        photoBytes += fs::file_size(p);
        nine.push_back({p, &CSlideItem::SetZoomInPreset, ID_TRANSITION_NONE, 1, 0});
    }

    std::string swfPath = (work / "tmp" / "MarqoSP.swf").string();
    QMainWindow window;
    auto *view = new CPreviewSWFView(swfPath);
    window.setCentralWidget(view);
    window.resize(view->sizeHint());
    window.show();
    QApplication::processEvents();

    std::string failure = FillSlideList(nine);
    if (!failure.empty()) {
        std::printf("%s\n", failure.c_str());
        return 1;
    }
    PrintPreview(window, *view, swfPath, work, photoBytes);

    failure = FillSlideList(quillo::bench::ReferenceSlides(photos));
    if (!failure.empty()) {
        std::printf("%s\n", failure.c_str());
        return 1;
    }
    PrintWidgetFrames(*view);
    g_slideList.clear();
    g_slideCount = 0;
    return 0;
}
