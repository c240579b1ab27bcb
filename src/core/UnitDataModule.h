#pragma once
// The data module: owner of the program's one database connection and of the compaction.
#include "Connection.h"

#include <QString>

class TDataModule1
{
public:
    TDataModule1();
    virtual ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    Db::Connection FDConnection1;

    // The open database's path: the connection's "Database" parameter (empty when none).
    QString GetDatabaseName() const;
    // Changing it closes an open connection; the next use opens the new file as an existing one.
    void SetDatabaseName(const QString& name);

    // Virtual so that a test can hand the real services a broken backup.
    virtual void Backup(const QString& databaseFile, const QString& backupFile);
    virtual void Restore(const QString& backupFile, const QString& databaseFile);
    // Rebuilds the open database file by a backup and a restore, then reopens it.
    void Compact();

private:
    void DataModuleCreate();
};

// The program's one data module, created by the entry after the main window.
extern TDataModule1* DataModule1;
