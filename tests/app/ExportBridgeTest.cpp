// The export worker's way to the window: reports from the worker's thread arrive queued, and
// once the process has begun to end by exit() (as Qt's X11 plugin ends it when the display goes
// away, while a job still runs) nothing is sent any more: Qt's globals are being destroyed.
#include "app/ExportBridge.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using quillo::exporter::ExportError;
using quillo::exporter::ExportOutcome;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

CExportBridge *g_bridge = nullptr;

ExportOutcome DiskFull(const char *detail)
{
    ExportOutcome outcome;
    outcome.error = ExportError::DiskFull;
    outcome.detail = detail;
    return outcome;
}

// Reports in the middle of the exit, then ends the process there: what exit() would go on to
// destroy (the test program's application object, after Qt's globals) is not the test's.
void ReportDuringTheEnd()
{
    g_bridge->OnDone(DiskFull("during the end"));
    g_bridge->OnProgress(3, 7);
    std::fflush(stderr);
    std::_Exit(0);
}

void Print(const char *how, const ExportOutcome &outcome)
{
    std::fprintf(stderr, "%s %d %s\n", how, int(outcome.error), outcome.detail.c_str());
}

} // namespace

TEST(ExportBridge, ReportsFromTheWorkerArriveQueuedAndNoneOnceTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the bridge's own handler, so it runs after it.
            std::atexit(ReportDuringTheEnd);
            CExportBridge bridge;
            g_bridge = &bridge;
            QObject window;
            QObject::connect(
                &bridge, &CExportBridge::done, &window,
                [](const ExportOutcome &outcome) { Print("delivered", outcome); }, Qt::QueuedConnection);
            QObject::connect(&bridge, &CExportBridge::done,
                             [](const ExportOutcome &outcome) { Print("sent", outcome); });
            QObject::connect(&bridge, &CExportBridge::progress, [] { std::fputs("progress sent\n", stderr); });
            std::thread([&bridge] { bridge.OnDone(DiskFull("while running")); }).join();
            QCoreApplication::processEvents();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("delivered 10 while running"), Not(HasSubstr("during the end")),
              Not(HasSubstr("progress sent")), Not(HasSubstr("invalid type"))));
}
