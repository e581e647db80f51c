#pragma once
// The application object: start-up (the player check, the file named on the command line, the
// main window), the event loop and the end of the run.

#include "model/WinTypes.h"

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

class CMainFrame;
class QApplication;

class CQuilloApp {
public:
    CQuilloApp();
    ~CQuilloApp();
    CQuilloApp(const CQuilloApp &) = delete;
    CQuilloApp &operator=(const CQuilloApp &) = delete;

    // The whole run: the Qt application, InitInstance, the event loop, ExitInstance.
    int Run(int argc, char **argv);
    // The Qt application, made to speak Simplified Chinese whatever the desktop's locale: Qt's
    // default locale (dates, numbers, Qt's own texts) and the language for which the text font
    // is chosen (the Simplified Chinese forms of a CJK font). One per process; `argc` and `argv`
    // must outlive it.
    static std::unique_ptr<QApplication> MakeApplication(int &argc, char **argv);
    // Start-up with the program's arguments (the first is the program itself); false ends the
    // program. Needs the Qt application.
    bool InitInstance(const QStringList &arguments);
    int ExitInstance();

    QString m_strCmdFile; // the file named on the command line, until the main window shows
    int m_nWindowX = 50;
    int m_nWindowY = 50;
    int m_nWindowWidth = 800;  // the main window's minimum size wins: it opens 900 wide
    int m_nWindowHeight = 600; // and 630 high
    int m_nLeftPaneWidth = 220;
    BYTE m_bMaximized = 0;

    // Whether the built-in player works on this machine.
    std::function<bool()> m_isPlayerUsable;
    std::unique_ptr<CMainFrame> m_pMainWnd;

private:
    std::unique_ptr<QApplication> m_application;
};

extern CQuilloApp theApp;
