#pragma once
// The movie player of the preview pane: plays an SWF from its first frame at the movie's frame
// rate with every script running, passes the mouse to the movie's buttons (a hand over a button),
// opens the web and mail addresses the movie asks for in the desktop's browser and hands
// FSCommand calls to its owner. Frames are drawn on the user-interface thread; the clock decides
// which frame is due, so a slow frame is followed by the frame of the moment, not by a backlog.

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

namespace quillo::swfplayer {
class MoviePlayback;
}

class CSwfPlayerWidget : public QWidget {
    Q_OBJECT
public:
    explicit CSwfPlayerWidget(QWidget *parent = nullptr);
    ~CSwfPlayerWidget() override;

    // Loads the movie and plays it from frame 1. A file that cannot be read as a movie changes
    // nothing: the movie that was playing goes on (or the stage stays empty); returns false.
    bool LoadMovie(const QString &path);
    // Stops and drops the movie: the stage shows the background colour until the next load.
    void UnloadMovie();
    bool HasMovie() const;

    // The colour around and, before any movie, instead of the movie.
    void SetBackgroundColor(const QColor &color);

    // Frames entered since the movie was loaded (1 after the load) and the movie's own frame.
    long FramesPlayed() const { return m_framesPlayed; }
    int CurrentFrame() const;
    double FrameRate() const;

    // The clock that advances the movie; a stopped clock leaves it to StepFrame (tests).
    void SetClockRunning(bool running);
    bool ClockRunning() const { return m_clockRunning; }
    // Enters the next frame and draws it at once.
    void StepFrame();
    // The image of the frame shown now (device pixels).
    QImage CurrentImage();

    // Whether the movie may open this address in the desktop's browser: http, https and mailto.
    static bool IsOpenableAddress(const std::string &url);

signals:
    // The movie's FSCommand (getURL with an "FSCommand:" address).
    void FSCommand(const QString &command, const QString &args);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<quillo::swfplayer::MoviePlayback> NewPlayback();
    void OnTick();
    void ScheduleNextFrame();
    void AdvanceTo(long frame);
    void RenderIfNeeded();
    void UpdateCursor();
    void OpenAddress(const QString &url);
    QSize DeviceSize() const;

    std::unique_ptr<quillo::swfplayer::MoviePlayback> m_playback;
    QImage m_frame;          // the last rendered frame, device pixels
    bool m_frameStale = true; // the movie moved on since m_frame was drawn
    QColor m_background = Qt::black;
    QTimer m_timer;
    QElapsedTimer m_clock;   // started when the movie was loaded
    double m_clockOffset = 0; // seconds the clock skipped after a long stall
    long m_framesPlayed = 0;
    bool m_clockRunning = true;
    bool m_handCursor = false;
};
