#pragma once
// The export worker's way to the main window. The worker tells the IExportNotify side on its own
// threads; each call is sent on as the signal of the same name, which the main frame receives
// through queued connections on the user-interface thread, in the order the worker told them.

#include "export/ExportMessages.h"

#include <QObject>

class CExportBridge : public QObject, public quillo::exporter::IExportNotify {
    Q_OBJECT
public:
    explicit CExportBridge(QObject *parent = nullptr);

    // Any thread.
    void OnProgress(long frame, long frameCount) override;
    void OnDone(const quillo::exporter::ExportOutcome &outcome) override;
    void OnRendererMissing() override;

signals:
    // Frame `frame` (from 0) of `frameCount` is in the MP4.
    void progress(long frame, long frameCount);
    // The job is over, also one that failed.
    void done(const quillo::exporter::ExportOutcome &outcome);
    // The frame renderer cannot be created.
    void rendererMissing();
};
