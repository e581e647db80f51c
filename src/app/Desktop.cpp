/*
 * Gives the app its desktop services: message boxes, opening links and showing files in the file
 * manager. Each of these goes through a hook that, once set, handles the request in place of the
 * desktop, so the requests can be intercepted. The file also finds local help pages, opens the
 * program's INI settings and registers the window resources once.
 */
#include "app/Desktop.h"

#include "app/Resource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

// The resource initialiser has to be called from the global namespace.
static void InitWindowResourcesOnce()
{
    Q_INIT_RESOURCE(window);
}

void InitWindowResources()
{
    // A function-local static is initialised only once, even when threads call this at the same
    // time, so the resources are registered on the first call alone.
    static const bool done = (InitWindowResourcesOnce(), true);
    (void)done;
}

namespace quillo::app {

namespace {

MessageBoxHandler &MessageBoxHook()
{
    // Lives until exit; while it tests false, the real dialog is shown.
    static MessageBoxHandler handler;
    return handler;
}

DesktopHandler &DesktopHook()
{
    static DesktopHandler handler;
    return handler;
}

bool ShowItemsInFileManager(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asks the freedesktop FileManager1 service to open the containing folder with the item
    // selected. The call blocks for up to five seconds, and an error reply, a timeout or a missing
    // session bus all give false.
    QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QMessageBox::StandardButton AfxMessageBox(const QString &text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::Icon icon, QWidget *parent)
{
    // The parent chosen here is passed to the hook as well.
    if (!parent)
        parent = QApplication::activeWindow();
    if (MessageBoxHook())
        return MessageBoxHook()(parent, text, buttons, icon);
    // The title comes from AFX_IDS_APP_TITLE, read as UTF-8, and exec returns the button that was
    // clicked.
    QMessageBox box(icon, QString::fromUtf8(AFX_IDS_APP_TITLE), text, buttons, parent);
    return QMessageBox::StandardButton(box.exec());
}

void SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHook() = std::move(handler);
}

bool OpenUrl(const QUrl &url)
{
    if (DesktopHook())
        return DesktopHook()(DesktopRequest::OpenUrl, url.toString());
    return QDesktopServices::openUrl(url);
}

bool ShowFileInFolder(const QString &path)
{
    if (DesktopHook())
        return DesktopHook()(DesktopRequest::ShowFileInFolder, path);
    if (ShowItemsInFileManager(path))
        return true;
    // The fallback opens the file's folder but does not select the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void SetDesktopHandler(DesktopHandler handler)
{
    DesktopHook() = std::move(handler);
}

QUrl LocalHelpPage(const QString &fileName)
{
    // Installed: <prefix>/bin/quillo and <prefix>/share/quillo/help. In the build tree the
    // program and the test programs sit two folders below the build folder, which holds
    // share/quillo/help as well.
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList folders = {appDir + "/../share/quillo/help", appDir + "/../../share/quillo/help"};
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + "/quillo/help";
    // The first folder that holds the page wins, and the result is an empty URL when none does.
    for (const QString &folder : folders) {
        QFileInfo page(folder + '/' + fileName);
        if (page.isFile())
            return QUrl::fromLocalFile(page.canonicalFilePath());
    }
    return {};
}

std::unique_ptr<QSettings> ProgramSettings()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The file is named after the executable without its last suffix, so each program and test
    // program gets its own file; an empty name falls back to "quillo".
    const QString name = (program.isEmpty() ? QStringLiteral("quillo") : program) + ".ini";
    return std::make_unique<QSettings>(QDir(folder).filePath(name), QSettings::IniFormat);
}

QString ProgramSetting(const QString &key, const QString &fallback)
{
    // A new QSettings is opened on each call. A stored empty string reads the same as a missing
    // key and gives the fallback.
    QString value = ProgramSettings()->value(key).toString();
    return value.isEmpty() ? fallback : value;
}

} // namespace quillo::app
