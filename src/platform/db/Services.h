#pragma once
// Backup and restore through the embedded engine's services.
#include <QString>

namespace Db {

struct ServiceLogin
{
    QString UserName = QStringLiteral("sysdba");
    QString Password;
};

// Backs the database file up into exactly one backup file. Throws EDatabaseError.
void BackupDatabase(const ServiceLogin& login, const QString& databaseFile, const QString& backupFile);
// Restores a backup into a new database file (never replaces an existing one). Throws EDatabaseError.
void RestoreDatabase(const ServiceLogin& login, const QString& backupFile, const QString& databaseFile);

} // namespace Db
