#pragma once
// The ranking database: creating, opening and upgrading the file, and the few operations every
// other data operation goes through.
#include "Connection.h"
#include "Query.h"

#include <QString>
#include <QStringList>
#include <memory>

// The password of the administrator account every attach and service call uses.
inline const QString RankingDatabasePassword = QStringLiteral("pondlatch");
// The schema version this program writes and reads.
constexpr int CurrentDatabaseVersion = 6;

class TRankingDatabase
{
public:
    TRankingDatabase() = delete;

    static void CreateDatabase(Db::Connection& Connection, const QString& FileName, int DBVersion);
    static void OpenDatabase(Db::Connection& Connection, const QString& FileName);
    static int GetVersion(Db::Connection& Connection);
    static void UpdateDatabase(Db::Connection& Connection, int CurrentVersion, int TargetVersion);
    static void UpdateDatabaseV1(Db::Connection& Connection);
    static void UpdateDatabaseV2(Db::Connection& Connection);
    static void UpdateDatabaseV3(Db::Connection& Connection);
    static void UpdateDatabaseV4(Db::Connection& Connection);
    static void UpdateDatabaseV5(Db::Connection& Connection);
    // Runs each statement on its own and commits it.
    static void ExecuteSQL(Db::Connection& Connection, const QStringList& SQL);
    // A new query on the connection; starts the default transaction when none is active.
    static std::unique_ptr<Db::Query> GetQuery(Db::Connection& Connection);
    // The next value of the named generator (consumed whether used or not).
    static int GetGenId(Db::Connection& Connection, const QString& SeqName);
    // 'a','b''c': every word quoted with inner quotes doubled, joined by commas.
    static QString MakeJoinWords(const QStringList& Words);

    // The statements of the creation script and of each upgrade step, as they run.
    static QStringList CreationScript();
    static QStringList UpgradeScript(int step); // step 1..5
};

void OpenRankingDatabase(Db::Connection& connection, const QString& path);
void CreateRankingDatabase(Db::Connection& connection, const QString& path, int version);
int GetDatabaseVersion(Db::Connection& connection);
void UpgradeDatabase(Db::Connection& connection, int current, int target);
// Keeps the newest Count items of each of the user's shops, as a transaction of its own: committed,
// or rolled back on an error, which goes on.
void DeleteOldRankingData(Db::Connection& connection, int count);
