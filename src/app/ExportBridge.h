#pragma once
// The export worker's way to the main window. The worker calls the IExportNotifyTarget side on its
// own thread; each call becomes a signal, which the main frame receives through queued connections
// on the user-interface thread, in the order the worker sent them.

#include "export/ExportMessages.h"

#include <QObject>
#include <QString>

class CExportBridge : public QObject, public quillo::exporter::IExportNotifyTarget {
    Q_OBJECT
public:
    explicit CExportBridge(QObject *parent = nullptr);

    // Any thread. WM_EXPORT_PROGRESS, WM_EXPORT_DONE and WM_RENDERER_MISSING become progress,
    // done and rendererMissing; other messages are not the window's and are dropped.
    void PostExportMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Any thread: becomes failed.
    void PostExportError(quillo::exporter::ExportError error, const std::string &detail) override;

signals:
    // Frame `frame` (from 0) of `frameCount` is in the MP4.
    void progress(qulonglong frame, qlonglong frameCount);
    // The job is over, also one that failed.
    void done(qlonglong elapsedMs);
    // Why the running job failed or left something out; sent before its done.
    void failed(quillo::exporter::ExportError error, const QString &detail);
    // The frame renderer cannot be created.
    void rendererMissing();
};
