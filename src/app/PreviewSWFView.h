#pragma once
// The right pane of the main window: the label and the player in which the movie of the last
// Preview plays. It also carries out the Preview command: the nine-second check, the names of
// the temporary files, the progress window, the movie description (it is the description
// writer), the SWF build and loading the new movie into the player.

#include "model/MovieXmlWriter.h"

#include <QWidget>

#include <list>
#include <string>

class CSwfPlayerWidget;
class QLabel;

// Files a build leaves for the Preview to delete; emptied after every build.
extern std::list<std::string> g_tempFileList;

// The question asked when the slides do not add up to nine seconds.
extern const char *const kNotNineSecondsQuestion;

class CPreviewSWFView : public QWidget, public CMovieXmlWriter {
    Q_OBJECT
public:
    explicit CPreviewSWFView(QWidget *parent = nullptr);
    ~CPreviewSWFView() override;

    // The Preview command. `lastSwfPath` names the last Preview's movie (UTF-8): a Preview that
    // gets past the nine-second question deletes it and tells the new movie's name through
    // SwfPathChanged. true when it built the movie of the list as it is now and plays it;
    // then g_slidesChangedSinceBuild is 0. A Preview that was cancelled or failed after the
    // nine-second question leaves the stage empty instead of showing the last movie.
    bool BuildAndPreview(std::string lastSwfPath);
    // Stops showing the last Preview's movie (the list it was built from is gone).
    void DropMovie();

    // The builder's step callback; `param` is the Preview's progress (CMovieXmlProgress).
    // Nonzero: go on; 0: stop (no progress window, or the user cancelled).
    static int SwfBuildStepCallback(void *param);

    CSwfPlayerWidget *Player() const { return m_wndFlash; }
    QLabel *Label() const { return m_wndLabel; }

    QSize sizeHint() const override;

signals:
    // A Preview named its new movie (UTF-8), the SWF that Publish renders from now on.
    void SwfPathChanged(const std::string &swfPath);

public slots:
    // The movie's FSCommand calls ("movieend" at the end of a loop): nothing to do.
    void OnFSCommand(const QString &command, const QString &args);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Layout();
    // The nine-second check: sums the slides' times (a slide without transition keeps a
    // transition time of 0 from now on) and asks when the sum is not 9. false: the user cancelled.
    bool CheckNineSeconds();
    // The base name of this Preview's files: hour, minute, second, month, day, year and a random
    // number from the generator started anew from the clock.
    static std::string MakeStamp();

    QLabel *m_wndLabel;
    CSwfPlayerWidget *m_wndFlash;
};
