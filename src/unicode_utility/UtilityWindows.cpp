#include "UtilityWindows.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

namespace Utility::Windows {

namespace {

QString withoutTrailingDelimiter(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString documentsFolder()
{
    // XDG_DOCUMENTS_DIR wins when set, so that a test or a user override points elsewhere.
    const QString fromEnv = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString autostartFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
}

// A program started from here must not inherit the database engine's open files: it would keep
// the engine's lock alive and this program could no longer reopen its own database.
void closeDescriptorsOnExec()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd <= 2)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

QString TShell::GetSpecialFolderLocation(int CSIDL, quintptr)
{
    QString path;
    switch (CSIDL) {
    case CSIDL_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    case CSIDL_PERSONAL:
        path = documentsFolder();
        break;
    case CSIDL_STARTUP:
        path = autostartFolder();
        break;
    default:
        break;
    }
    return withoutTrailingDelimiter(QDir::cleanPath(path));
}

void TShell::OpenWebSite(const QString& URL, quintptr)
{
    // Without a GUI application there is no desktop to hand the address to.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    closeDescriptorsOnExec();
    QDesktopServices::openUrl(QUrl::fromUserInput(URL));
}

} // namespace Utility::Windows
