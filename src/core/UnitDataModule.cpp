#include "UnitDataModule.h"

#include "Exceptions.h"
#include "Services.h"
#include "TRankingDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QThread>
#include <exception>

TDataModule1* DataModule1 = nullptr;

namespace {

Db::ServiceLogin serviceLogin()
{
    return Db::ServiceLogin{QStringLiteral("sysdba"), RankingDatabasePassword};
}

// A fresh name in the temporary folder; the file itself is removed so only the name is used.
QString newTemporaryFileName()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tmpXXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        throw EInOutError(file.errorString());
    const QString name = file.fileName();
    file.close();
    QFile::remove(name);
    return name;
}

void moveFile(const QString& from, const QString& to)
{
    QFile file(from);
    if (!file.rename(to))
        throw EInOutError(QStringLiteral("%1\r\n%2 -> %3").arg(file.errorString(), from, to));
}

void deleteFile(const QString& path)
{
    QFile file(path);
    if (!file.remove())
        throw EInOutError(QStringLiteral("%1\r\n%2").arg(file.errorString(), path));
}

// A failed restore leaves the engine holding its half-made database, shut down, under the same
// path for a moment after the service has ended; attaching then meets that one and is refused.
// Try again until the engine has let go of it (a refusal changes nothing on disk).
void reopenAfterFailedRestore(Db::Connection& connection, const QString& databaseFile)
{
    for (int attempt = 1;; ++attempt) {
        try {
            TRankingDatabase::OpenDatabase(connection, databaseFile);
            return;
        } catch (const EDatabaseError& e) {
            if (attempt >= 100 || !e.Message().contains(QStringLiteral("shutdown")))
                throw;
        }
        QThread::msleep(50);
    }
}

// Removes the backup file on every way out of the compaction.
struct BackupFileGuard
{
    QString Path;
    ~BackupFileGuard()
    {
        if (QFile::exists(Path))
            QFile::remove(Path);
    }
};

} // namespace

TDataModule1::TDataModule1()
{
    DataModuleCreate();
}

TDataModule1::~TDataModule1() = default;

void TDataModule1::DataModuleCreate()
{
    // The engine library is linked in; nothing is connected until a database is opened.
    FDConnection1.DriverName = QStringLiteral("FB");
}

QString TDataModule1::GetDatabaseName() const
{
    return FDConnection1.Params().Value(QStringLiteral("Database"));
}

void TDataModule1::SetDatabaseName(const QString& name)
{
    FDConnection1.Params().SetValue(QStringLiteral("Database"), name);
}

void TDataModule1::Backup(const QString& databaseFile, const QString& backupFile)
{
    Db::BackupDatabase(serviceLogin(), databaseFile, backupFile);
}

void TDataModule1::Restore(const QString& backupFile, const QString& databaseFile)
{
    Db::RestoreDatabase(serviceLogin(), backupFile, databaseFile);
}

void TDataModule1::Compact()
{
    const QString databaseFile = GetDatabaseName();
    const BackupFileGuard backup{newTemporaryFileName()};
    const QString setAsideFile = databaseFile + QStringLiteral("backup");

    FDConnection1.Close();
    Backup(databaseFile, backup.Path);

    enum class Stage { MoveAside, Restore, DeleteSetAside };
    Stage stage = Stage::MoveAside;
    std::exception_ptr failure;
    try {
        moveFile(databaseFile, setAsideFile);
        stage = Stage::Restore;
        Restore(backup.Path, databaseFile);
        stage = Stage::DeleteSetAside;
        deleteFile(setAsideFile);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // A half-made restore is only the restore's own output; the data are in the set-aside file.
        if (stage == Stage::Restore && QFile::exists(databaseFile) && QFile::exists(setAsideFile))
            QFile::remove(databaseFile);
        try {
            moveFile(setAsideFile, databaseFile);
        } catch (const Exception& moveBack) {
            throw EInOutError(ExceptionMessage(failure) + QStringLiteral("\r\n") + moveBack.Message());
        }
        // The old file is back and open again, but the compaction did not happen: say so.
        reopenAfterFailedRestore(FDConnection1, databaseFile);
        std::rethrow_exception(failure);
    }
    TRankingDatabase::OpenDatabase(FDConnection1, databaseFile);
}
