#pragma once
// The main window: a band with the three main commands on top, the slide list on the left and
// the preview on the right. It turns Publish into an export job for the export worker, shows the
// job's progress and result in the output dialog, refuses Preview and Publish while a job runs,
// and at its end waits for a running job, deletes the temporary movie and frees the slides.
// Publish renders the movie of the last Preview, built anew first when the list has changed.

#include "export/GifThread.h"

#include <cstdint>
#include <string>

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class CExportBridge;
class CLeftFrame;
class CLeftSplitter;
class COutputDlg;
class CPreviewSWFView;
class QAction;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using RendererFactory = quillo::exporter::CGifThread::RendererFactory;
    // The player's frame renderer.
    static RendererFactory PlayerRenderer();

    explicit CMainFrame(RendererFactory rendererFactory = PlayerRenderer());
    ~CMainFrame() override;

    // The splitter's panes: the slide list and the preview.
    CLeftFrame *LeftPane() const { return m_leftPane; }
    CPreviewSWFView *PreviewPane() const { return m_previewPane; }

    // The frame's commands by id (ID_FILE_PUBLISH ...), the same action for ids of one command;
    // nullptr for an unknown id.
    QAction *Command(int id) const;

    // The export worker's way to this window: its signals arrive here queued.
    CExportBridge *ExportBridge() const { return m_exportBridge; }

    // The SWF that Publish renders: the run's initial name until a Preview builds one (UTF-8).
    std::string m_strTempSwfPath;
    quillo::exporter::CGifThread m_exportThread;
    QToolBar *m_wndToolBar;
    CLeftSplitter *m_wndSplitter;
    QPointer<COutputDlg> m_pOutputDlg;
    int m_bBusy = 0; // 1 from a posted export job until its end arrives

public slots:
    void OnAddPhotos();
    void OnPreview();
    void OnPublish();

signals:
    // The missing frame renderer was reported; the program ends.
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void OnCreate();
    void OnCreateClient();
    void CreateCommands();
    void ActivateFrame();
    void OnSysCommand();
    void OnClose();
    void OnDestroy();
    void OnExportProgress(long frame, long frameCount);
    void OnExportDone(const quillo::exporter::ExportOutcome &outcome);
    void OnRendererMissing();
    void ConnectExportBridge();
    void OnListChanged();

    QHash<int, QAction *> m_commands;
    CLeftFrame *m_leftPane = nullptr;
    CPreviewSWFView *m_previewPane = nullptr;
    CExportBridge *m_exportBridge = nullptr; // a child: outlives the worker, which ends first
    bool m_bActivated = false;
    bool m_bDestroyed = false;
    bool m_bCloseWhenDone = false; // the window was closed during a job
};
