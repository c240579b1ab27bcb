#include "FbEngine.h"

#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <firebird/Interface.h>
#include <mutex>

namespace Db {

namespace {

QString defaultLockFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isWritable())
        return runtime + QStringLiteral("/ravelstone-firebird");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        return cache + QStringLiteral("/ravelstone-firebird");
    return QDir::tempPath() + QStringLiteral("/ravelstone-firebird-") + qEnvironmentVariable("USER");
}

} // namespace

void InitializeEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
            const QString folder = defaultLockFolder();
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
        } else {
            QDir().mkpath(qEnvironmentVariable("FIREBIRD_LOCK"));
        }
    });
}

Firebird::IMaster* Master()
{
    InitializeEngine();
    static Firebird::IMaster* master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util()
{
    return Master()->getUtilInterface();
}

QString StatusMessage(Firebird::IStatus* status)
{
    char buffer[4096];
    Util()->formatStatus(buffer, sizeof buffer, status);
    return QString::fromUtf8(buffer).trimmed();
}

void CheckStatus(Firebird::IStatus* status)
{
    if (status->getState() & Firebird::IStatus::STATE_ERRORS)
        throw EDatabaseError(StatusMessage(status));
}

} // namespace Db
