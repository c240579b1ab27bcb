#pragma once
// Shared pieces of the database tests: a fresh file per test and a readable dump of its schema.
#include "TRankingDb.h"
#include "TestEnv.h"
#include "UnitDataModule.h"

#include <QStringList>

class RankingDbTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Path = TempPath(QStringLiteral("ranking.fdb"));
    }

    Db::Connection& Conn() { return Module.FDConnection1; }
    void CreateAtVersion6()
    {
        CreateRankingDatabase(Conn(), Path, -1);
        UpgradeDatabase(Conn(), GetDatabaseVersion(Conn()), 6);
    }
    QStringList Rows(const QString& sql);

    // One line per column, generator, index, foreign key and table kind, sorted.
    QStringList Schema();

    TDataModule1 Module;
    QString Path;
};
