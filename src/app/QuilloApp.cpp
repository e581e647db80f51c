#include "app/QuilloApp.h"

#include "app/CrashReport.h"
#include "app/Desktop.h"
#include "app/MainFrame.h"
#include "app/Resource.h"
#include "platform/swfplayer/MoviePlayback.h"

#include <csignal>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

// The program's globals and their order. The slide list, the temporary file list and the XML
// tables need nothing of each other when they are made or destroyed; the crash report handler
// is installed before the application object exists and stays until after it is gone, so that
// a fault anywhere in the application's life is reported.
namespace {
struct CrashReportInstallation {
    CrashReportInstallation() { InstallCrashReportHandler(); }
} g_crashReportInstallation;
} // namespace

CQuilloApp theApp;

namespace {

// The desktop ends a program with SIGTERM (logging out, shutting down), the terminal with SIGINT
// or SIGHUP. The program then ends as when its window is closed: a running export finishes its
// MP4 and the temporary files go. The handler only wakes the event loop through a pipe.
int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    const char wake = 1;
    [[maybe_unused]] ssize_t written = write(g_quitPipe[1], &wake, 1);
}

void EndOnQuitSignals(QObject *owner)
{
    if (pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drained;
        while (read(g_quitPipe[0], &drained, 1) > 0) {
        }
        if (theApp.m_pMainWnd)
            theApp.m_pMainWnd->close();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// What a run ended by exit() leaves to the ending process (see ~CQuilloApp).
struct {
    CMainFrame *window = nullptr;
    QApplication *application = nullptr;
} g_leftToTheEnd;

// The program's texts are Chinese whatever the system's language, and so are Qt's own: the
// standard buttons of message boxes and the file dialogs. Installed once for the application.
void LoadQtTranslations()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // Qt's own texts stay English
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release(); // owned by the application
}

} // namespace

CQuilloApp::CQuilloApp() : m_isPlayerUsable(&quillo::swfplayer::IsPlayerUsable) {}

CQuilloApp::~CQuilloApp()
{
    // Run returns only after the windows and the Qt application are gone. They still exist here
    // when the run was ended by exit() from inside the event loop, as Qt's X11 plugin does when
    // the display goes away: this destructor then runs among the static destructors, after Qt
    // has destroyed globals it made while running, and destroying a window would fault. The
    // process is ending; they are left to it, still reachable.
    g_leftToTheEnd.window = m_pMainWnd.release();
    g_leftToTheEnd.application = m_application.release();
}

std::unique_ptr<QApplication> CQuilloApp::MakeApplication(int &argc, char **argv)
{
    // Chinese, Japanese and Korean share the Han characters, and a CJK font draws some of them
    // (and the full-width punctuation) in each language's own forms. Fontconfig picks the forms
    // of its default language, taken from FC_LANG or else the locale, once, when the fonts are
    // first looked up; the Qt application looks them up as it starts. A language the user set
    // for fontconfig stays.
    const char *fontLanguage = std::getenv("FC_LANG");
    if (fontLanguage == nullptr || *fontLanguage == '\0')
        setenv("FC_LANG", "zh-cn", 1);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    return std::make_unique<QApplication>(argc, argv);
}

int CQuilloApp::Run(int argc, char **argv)
{
    m_application = MakeApplication(argc, argv);
    EndOnQuitSignals(m_application.get());
    if (!InitInstance(QCoreApplication::arguments())) {
        m_pMainWnd.reset();
        m_application.reset();
        return 1;
    }
    QGuiApplication::exec();
    m_pMainWnd.reset(); // waits for a running job, deletes the temporary files, frees the slides
    const int result = ExitInstance();
    m_application.reset();
    return result;
}

bool CQuilloApp::InitInstance(const QStringList &arguments)
{
    InitWindowResources();
    LoadQtTranslations();
    // No application display name: Qt would append it to the title of every window but the main
    // one, whose title it is. Each window carries its own title.
    QGuiApplication::setDesktopFileName("quillo");
    QApplication::setWindowIcon(QIcon(":/icons/quillo.png"));

    if (!m_isPlayerUsable || !m_isPlayerUsable()) {
        const auto answer = quillo::app::AfxMessageBox(
            QString::fromUtf8(IDS_NO_FLASH), QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::Information);
        if (answer != QMessageBox::Ok)
            return false;
        const QUrl help = quillo::app::LocalHelpPage("player.html");
        if (!help.isEmpty())
            quillo::app::OpenUrl(help);
    }

    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            if (i + 1 < arguments.size())
                m_strCmdFile = arguments[i + 1];
            break;
        }
        if (!arguments[i].startsWith('-')) {
            m_strCmdFile = arguments[i];
            break;
        }
    }
    // The program keeps no document: a file named on the command line is opened and nothing
    // is read from it, but one that cannot be opened ends the start-up.
    if (!m_strCmdFile.isEmpty()) {
        QFile file(m_strCmdFile);
        if (!file.open(QIODevice::ReadOnly)) {
            quillo::app::AfxMessageBox(QString::fromUtf8(IDS_CANNOT_OPEN_FILE).arg(m_strCmdFile));
            return false;
        }
    }

    try {
        m_pMainWnd = std::make_unique<CMainFrame>();
    } catch (const std::system_error &e) {
        quillo::app::AfxMessageBox(QString::fromUtf8(IDS_NO_TEMP_FOLDER).arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    if (m_bMaximized)
        m_pMainWnd->showMaximized();
    else
        m_pMainWnd->show();
    return true;
}

int CQuilloApp::ExitInstance()
{
    return 0;
}
