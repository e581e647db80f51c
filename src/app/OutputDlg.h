#pragma once
// The dialog that follows a Publish: the export's progress, then the result with buttons that
// open the video or its folder, and below them a tip page on making product videos. Created once,
// hidden, with the main window; shown at every Publish; hidden by Close.

#include "export/VideoFormat.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

class COutputDlg : public QDialog {
    Q_OBJECT
public:
    explicit COutputDlg(QWidget *parent = nullptr);

    void SetProgress(int position); // 0..100
    // The format of the video being written, named once it is finished.
    void SetVideoCodec(quillo::exporter::VideoCodec codec);
    // Not finished: "generating", buttons disabled. Finished: "done" with the video's format,
    // buttons enabled.
    void SetFinished(bool finished);
    // After SetFinished(true) for a job that produced no video: the reason in the status text;
    // there is no video to open or show.
    void SetFailed(const QString &reason, const QString &detail);
    // After SetFinished(true) for a video that was written with a reservation (no sound).
    void SetNote(const QString &note, const QString &detail);

    // Shows one of the ten tip pages, chosen at random.
    void LoadWebPage();
    // Where the tip pages are: the setting Web/TipsPageBase, else the pages built in.
    static QString WebPageBase();

    // Whether the page viewer may load `url` in place (pages whose address contains "AD", local
    // or on the web); any other address opens in the desktop's browser when it is http, https
    // or mailto and is refused otherwise.
    bool OnBeforeNavigate2(const QUrl &url);

    QString m_szVideoPath; // the MP4 being written, set by Publish
    QTextBrowser *m_browser;

public slots:
    void OnOpenVideo();
    void OnOpenFolder();
    void OnCloseButton();

protected:
    // Esc and the close box: as Close while Close is enabled, else only a beep.
    void reject() override;

private:
    void Navigate(const QUrl &url);

    QLabel *m_status;
    QProgressBar *m_progress;
    QLabel *m_format; // the video's format, shown when it is finished
    QPushButton *m_openVideo;
    QPushButton *m_openFolder;
    QPushButton *m_close;
};
