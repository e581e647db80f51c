#pragma once
// What the program asks of the desktop: message boxes, opening addresses and files in the user's
// programs, showing a file in the file manager, and the pages shipped with the program. Tests put
// handlers in place of the real boxes and programs, so that nothing blocks or opens on screen.

#include <functional>
#include <memory>

#include <QMessageBox>
#include <QSettings>
#include <QString>
#include <QUrl>

namespace quillo::app {

using MessageBoxHandler = std::function<QMessageBox::StandardButton(
    QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons,
    QMessageBox::Icon icon)>;

// Shows `text` in a modal box captioned with the application's name and returns the button
// pressed. Without an icon given a box warns, as a plain message box of the desktop does.
QMessageBox::StandardButton AfxMessageBox(const QString &text,
                                          QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                          QMessageBox::Icon icon = QMessageBox::Warning,
                                          QWidget *parent = nullptr);
// An empty handler brings the real boxes back.
void SetMessageBoxHandler(MessageBoxHandler handler);

enum class DesktopRequest {
    OpenUrl,          // an address in the user's browser or mail program, a file in its program
    ShowFileInFolder, // the file manager on the file's folder with the file selected
};
using DesktopHandler = std::function<bool(DesktopRequest request, const QString &target)>;

// Opens the address with the desktop's program for it; false when the desktop could not.
bool OpenUrl(const QUrl &url);
// Shows the file selected in the file manager (org.freedesktop.FileManager1), else opens its
// folder. No shell is involved.
bool ShowFileInFolder(const QString &path);
// An empty handler brings the real desktop back.
void SetDesktopHandler(DesktopHandler handler);

// A help page installed with the program (share/quillo/help), as a file address; an empty
// address when it cannot be found.
QUrl LocalHelpPage(const QString &fileName);

// The program's settings, one file for the whole program: $XDG_CONFIG_HOME/<executable name>.ini
// in the INI format. Opened for each use, as QSettings is meant to be.
std::unique_ptr<QSettings> ProgramSettings();

// A text setting of the program, else `fallback`.
QString ProgramSetting(const QString &key, const QString &fallback);

} // namespace quillo::app

// Makes the images and pages built into the program (res/window.qrc) available; call before
// the first use. Safe to call again.
void InitWindowResources();
