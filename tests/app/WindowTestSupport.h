#pragma once
// Helpers of the window tests: answered message boxes and a recorded desktop instead of real
// ones, answering modal dialogs from a timer, slides in the program's list, small real movies.

#include "app/Desktop.h"
#include "model/SlideList.h"
#include "platform/swfkit/ming.h"
#include "support/ScratchFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace quillo::testing {

// Message boxes are recorded and answered with `answer` instead of shown.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        app::SetMessageBoxHandler([this](QWidget *, const QString &text,
                                         QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
            texts.push_back(text);
            this->buttons.push_back(buttons);
            icons.push_back(icon);
            return m_answer;
        });
    }
    ~MessageBoxRecorder() { app::SetMessageBoxHandler(nullptr); }
    std::vector<QString> texts;
    std::vector<QMessageBox::StandardButtons> buttons;
    std::vector<QMessageBox::Icon> icons;

private:
    QMessageBox::StandardButton m_answer;
};

// Requests to the desktop (browser, file manager) are recorded instead of carried out.
class DesktopRecorder {
public:
    DesktopRecorder()
    {
        app::SetDesktopHandler([this](app::DesktopRequest request, const QString &target) {
            calls.emplace_back(request, target);
            return true;
        });
    }
    ~DesktopRecorder() { app::SetDesktopHandler(nullptr); }
    std::vector<std::pair<app::DesktopRequest, QString>> calls;
};

// While it exists, calls `answer` with the first modal dialog of type T that comes up (checked
// every 20 ms), e.g. to fill in and close a dialog that a command runs with exec().
template <typename T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T *)> answer) : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
                m_timer.stop();
                m_answer(dialog);
            }
        });
        m_timer.start(20);
    }
    WhenModal(const WhenModal &) = delete;
    WhenModal &operator=(const WhenModal &) = delete;

private:
    std::function<void(T *)> m_answer;
    QTimer m_timer;
};

// The video format chosen at the last Publish, removed from the program's settings while the
// object lives and after it: the save dialog comes up as on the first run.
class NoStoredVideoCodec {
public:
    NoStoredVideoCodec() { app::ProgramSettings()->remove(kKey); }
    ~NoStoredVideoCodec() { app::ProgramSettings()->remove(kKey); }
    NoStoredVideoCodec(const NoStoredVideoCodec &) = delete;
    NoStoredVideoCodec &operator=(const NoStoredVideoCodec &) = delete;
    static QString Stored() { return app::ProgramSettings()->value(kKey).toString(); }
    static void Store(const QString &value) { app::ProgramSettings()->setValue(kKey, value); }

private:
    static constexpr char kKey[] = "Publish/VideoCodec";
};

// `count` plain slides in the program's list; the list is emptied again by the destructor.
class SlidesInList {
public:
    explicit SlidesInList(int count)
    {
        Clear();
        for (int i = 0; i < count; ++i)
            g_slideList.push_back(std::make_unique<CSlideItem>());
        g_slideCount = count;
    }
    ~SlidesInList() { Clear(); }
    void Select(std::initializer_list<int> positions)
    {
        int position = 1;
        for (auto &slide : g_slideList) {
            slide->m_bSelected = 0;
            for (int p : positions)
                if (p == position)
                    slide->m_bSelected = 1;
            ++position;
        }
    }
    static void Clear()
    {
        g_slideList.clear();
        g_slideCount = 0;
    }
};

// A movie of `frames` frames at 540 x 540, 25 fps: a coloured square moving over white.
inline bool MakeSmallSwf(const std::string &path, int frames)
{
    Ming_init();
    SWFMovie movie = newSWFMovie();
    SWFMovie_setDimension(movie, 540, 540);
    SWFMovie_setRate(movie, 25);
    SWFMovie_setBackground(movie, 255, 255, 255);
    SWFShape square = newSWFShape();
    SWFShape_setRightFill(square, SWFShape_addSolidFill(square, 217, 72, 28, 255));
    SWFShape_movePenTo(square, 0, 0);
    SWFShape_drawLineTo(square, 120, 0);
    SWFShape_drawLineTo(square, 120, 120);
    SWFShape_drawLineTo(square, 0, 120);
    SWFShape_drawLineTo(square, 0, 0);
    SWFDisplayItem item = SWFMovie_add(movie, (SWFBlock)square);
    for (int i = 0; i < frames; ++i) {
        SWFDisplayItem_moveTo(item, 10 + 4 * i % 400, 200);
        SWFMovie_nextFrame(movie);
    }
    const int written = SWFMovie_save(movie, path.c_str());
    Ming_collectGarbage();
    return written > 0;
}

} // namespace quillo::testing

namespace quillo::testing {

// A fresh, empty folder for one test in the test process's own folder.
inline std::filesystem::path FreshFolder(const std::string &name)
{
    std::filesystem::path dir = ScratchFolder("app") / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Handles events until `done` says so or `ms` milliseconds have passed; returns `done()`.
template <typename Predicate>
bool WaitFor(Predicate done, int ms = 10000)
{
    for (int waited = 0; !done() && waited < ms; waited += 10)
        QTest::qWait(10);
    return done();
}

} // namespace quillo::testing
