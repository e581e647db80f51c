// Preview benchmark, on Qt's offscreen platform with the real preview view:
//  - a Preview of nine 12-megapixel photos (1 s each, 9 seconds): the description, the SWF build
//    and the movie's first frame drawn in the player, as the user waits for them; beside it the
//    export of the same movie through the frame renderer;
//  - the player widget's cost per frame at 540 x 540 (advance, render, paint) on the reference
//    movie (five photos with pan/zoom and four transitions), against the 40 ms of a frame.
// Usage: bench_preview <work folder> [--preview-only]
// (--preview-only: the Preview's figures alone, without the export and the widget's frames)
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
#include <ctime>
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

// One stage's cost: wall time, the process's CPU time (every thread) and the user-interface
// thread's own CPU time. On a busy machine the wall time waits for cores; the CPU times do not.
struct Cost {
    double wall = 0, cpu = 0, uiCpu = 0;
};

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class Stopwatch {
public:
    Stopwatch() { Restart(); }
    // The cost since the start or the last lap; starts the next lap.
    Cost Lap()
    {
        const Cost since{Seconds(m_wall, Clock::now()), CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_cpu,
                         CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m_uiCpu};
        Restart();
        return since;
    }

private:
    void Restart()
    {
        m_wall = Clock::now();
        m_cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        m_uiCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    }
    Clock::time_point m_wall;
    double m_cpu = 0, m_uiCpu = 0;
};

// The movie the last Preview built; the view names each new one through SwfPathChanged.
std::string g_lastSwfPath;

// The Preview command as the main window gives it.
void Preview(CPreviewSWFView &view)
{
    view.BuildAndPreview(g_lastSwfPath);
}

struct PreviewTimes {
    Cost description, build, firstFrame, whole;
};

// The three stages timed one by one, then the whole Preview as the user starts it.
PreviewTimes TimePreview(CPreviewSWFView &view, const fs::path &work)
{
    PreviewTimes t;
    const std::string xml = (work / "stages.xml").string(), swf = (work / "stages.swf").string();
    NoProgressWindow progress;
    Stopwatch watch;
    view.WriteMovieXml(xml, &progress);
    t.description = watch.Lap();
    BuildMovieSwf(xml, swf);
    t.build = watch.Lap();
    view.Player()->LoadMovie(QString::fromStdString(swf));
    view.Player()->repaint();
    t.firstFrame = watch.Lap();
    fs::remove(xml);
    fs::remove(swf);

    Stopwatch whole;
    Preview(view);
    view.Player()->repaint();
    t.whole = whole.Lap();
    QApplication::processEvents();
    return t;
}

void PrintCost(const char *what, const Cost &c, const std::string &extra = "")
{
    std::printf("  %-44s %8.3f s  CPU %.3f s, user-interface thread %.3f s%s\n", what, c.wall, c.cpu, c.uiCpu,
                extra.c_str());
}

// Prints the Preview's figures; returns the median of the whole Preview.
double PrintPreview(CPreviewSWFView &view, const fs::path &work, std::uintmax_t photoBytes)
{
    std::vector<PreviewTimes> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.push_back(TimePreview(view, work));
    auto median = [&](Cost PreviewTimes::*stage) {
        std::vector<double> wall, cpu, uiCpu;
        for (const PreviewTimes &t : runs) {
            wall.push_back((t.*stage).wall);
            cpu.push_back((t.*stage).cpu);
            uiCpu.push_back((t.*stage).uiCpu);
        }
        return Cost{Median(wall), Median(cpu), Median(uiCpu)};
    };
    std::vector<double> sums;
    for (const PreviewTimes &t : runs)
        sums.push_back(t.description.wall + t.build.wall + t.firstFrame.wall);
    const double sum = Median(sums), whole = median(&PreviewTimes::whole).wall;
    std::printf("== Preview of 9 photos of 4000 x 3000 (%.1f MB of JPEG), 1 s each, median of %d runs\n",
                double(photoBytes) / 1e6, kRuns);
    PrintCost("movie description (every photo's size)", median(&PreviewTimes::description));
    char size[32];
    std::snprintf(size, sizeof size, "  (%.1f MB)", double(fs::file_size(g_lastSwfPath)) / 1e6);
    PrintCost("SWF build", median(&PreviewTimes::build), size);
    PrintCost("load into the player, first frame shown", median(&PreviewTimes::firstFrame));
    std::printf("  %-44s %8.3f s  target 0.500 s: %.2f of it, %s\n", "the three stages", sum, sum / 0.5,
                sum <= 0.5 ? "met" : "NOT met");
    PrintCost("the whole Preview (BuildAndPreview + paint)", median(&PreviewTimes::whole));
    std::printf("  %-44s %8s    target 0.500 s: %.2f of it, %s\n", "", "", whole / 0.5,
                whole <= 0.5 ? "met" : "NOT met");
    return whole;
}

void PrintExportBeside(double preview, const fs::path &work)
{
    std::vector<double> exports;
    const std::string mp4 = (work / "preview-export.mp4").string();
    for (int r = 0; r < kRuns; ++r) {
        fs::remove(mp4);
        ExportRun run;
        Clock::time_point e0 = Clock::now();
        ExportWithPlayer(g_lastSwfPath, mp4, "", run);
        exports.push_back(Seconds(e0, Clock::now()));
        if (!run.target.errors.empty()) {
            std::printf("  export failed: %s\n", run.target.details[0].c_str());
            return;
        }
    }
    std::printf("  %-44s %8.3f s  (the Preview is %.1f %% of it)\n", "beside it: export of the same movie to MP4",
                Median(exports), 100.0 * preview / Median(exports));
}

void PrintWidgetFrames(CPreviewSWFView &view)
{
    CSwfPlayerWidget *player = view.Player();
    player->SetClockRunning(false);
    std::vector<std::vector<double>> runs;
    const int frames = 225;
    for (int r = 0; r < kRuns; ++r) {
        Preview(view); // loads the movie and shows frame 1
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
    Preview(view);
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
    const bool previewOnly = argc == 3 && std::string(argv[2]) == "--preview-only";
    if (argc < 2 || (argc > 2 && !previewOnly)) {
        std::fprintf(stderr, "usage: %s <work folder> [--preview-only]\n", argv[0]);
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

    QMainWindow window;
    auto *view = new CPreviewSWFView;
    QObject::connect(view, &CPreviewSWFView::SwfPathChanged, [](const std::string &path) { g_lastSwfPath = path; });
    window.setCentralWidget(view);
    window.resize(view->sizeHint());
    window.show();
    QApplication::processEvents();

    std::string failure = FillSlideList(nine);
    if (!failure.empty()) {
        std::printf("%s\n", failure.c_str());
        return 1;
    }
    const double preview = PrintPreview(*view, work, photoBytes);
    if (previewOnly)
        return 0;
    PrintExportBeside(preview, work);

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
