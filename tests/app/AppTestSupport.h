#pragma once
// Helpers of the app tests: small movies made with the SWF kit, a recorder for the addresses the
// program hands to the desktop, and answering the modal boxes the program opens.

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace quillo::testing {

// Records every address QDesktopServices::openUrl is asked to open, for the schemes given,
// instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(QStringList schemes = {"http", "https", "mailto", "file", "ftp", "javascript", "data"});
    ~UrlRecorder() override;
    QStringList opened;

public slots:
    void Open(const QUrl &url) { opened << url.toString(); }

private:
    QStringList m_schemes;
};

struct MovieColour {
    unsigned char r, g, b;
};

// A 100 x 100 movie at 25 frames per second whose frame k fills the stage with colours[k - 1].
// When `buttonScript` is given, a button over the left half (x < 50) runs it on release. The
// last frame runs `lastFrameScript`. Returns the path written in the run's temporary folder.
std::string MakeColourMovie(const std::string &name, const std::vector<MovieColour> &colours,
                            const std::string &buttonScript = "", const std::string &lastFrameScript = "");

// Runs `answer` on the first modal box (of type Box) that opens while `action` runs; returns
// whether one opened.
template <class Box>
bool AnswerModal(const std::function<void()> &action, const std::function<void(Box *)> &answer)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<Box *>(QApplication::activeModalWidget())) {
            if (!seen) {
                seen = true;
                answer(box);
            }
        }
    });
    poll.start();
    action();
    return seen;
}

} // namespace quillo::testing
