#include "app/ExportBridge.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

using namespace quillo::exporter;

namespace {

// A program ended by exit() from inside a library (Qt's X11 plugin calls it when the display
// goes away) runs its exit handlers and destroys Qt's globals, among them the registry of the
// signals' argument types, while the export worker still runs and reports. From the start of
// the exit on, the bridge sends nothing; a report under way on another thread is waited for.
std::atomic<bool> g_ending = false;
std::shared_mutex g_reporting;
thread_local bool t_reporting = false;

void OnProcessEnding()
{
    g_ending = true;
    // exit() from a slot of this thread's own report does not wait for itself.
    if (!t_reporting) {
        std::unique_lock reportsUnderWayHaveEnded(g_reporting);
    }
}

// Runs `report` (emits one signal) unless the process is ending.
template <typename Report>
void ReportUnlessEnding(Report report)
{
    if (t_reporting) { // a report from a slot of a report: the outer one holds the lock
        if (!g_ending)
            report();
        return;
    }
    std::shared_lock lock(g_reporting);
    if (g_ending)
        return;
    t_reporting = true;
    report();
    t_reporting = false;
}

} // namespace

CExportBridge::CExportBridge(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<ExportOutcome>("quillo::exporter::ExportOutcome");
    // Registered after Qt's registry of types was made, the handler runs before exit() destroys it.
    static const bool handled = std::atexit(OnProcessEnding) == 0;
    (void)handled;
}

void CExportBridge::OnProgress(long frame, long frameCount)
{
    ReportUnlessEnding([&] { emit progress(frame, frameCount); });
}

void CExportBridge::OnDone(const ExportOutcome &outcome)
{
    ReportUnlessEnding([&] { emit done(outcome); });
}

void CExportBridge::OnRendererMissing()
{
    ReportUnlessEnding([&] { emit rendererMissing(); });
}
