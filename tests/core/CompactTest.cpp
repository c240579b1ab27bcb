#include "Exceptions.h"
#include "RankingDbTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Hands the real restore a backup that breaks it half-way, and notes the files each call used.
class FaultyModule : public TDataModule1
{
public:
    bool BreakRestore = false;
    QStringList BackupFiles;

    void Backup(const QString& databaseFile, const QString& backupFile) override
    {
        BackupFiles << backupFile;
        TDataModule1::Backup(databaseFile, backupFile);
    }
    void Restore(const QString& backupFile, const QString& databaseFile) override
    {
        if (BreakRestore) {
            // Damage the second half: the restore gets under way, then fails.
            QFile f(backupFile);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const qint64 half = f.size() / 2;
            f.seek(half);
            f.write(QByteArray(f.size() - half, '\x7f'));
        }
        TDataModule1::Restore(backupFile, databaseFile);
    }
};

class CompactTest : public RankingDbTest
{
protected:
    void Fill(Db::Connection& c, int rows)
    {
        CreateRankingDatabase(c, Path, -1);
        UpgradeDatabase(c, 0, 6);
        auto q = TRankingDatabase::GetQuery(c);
        q->SetSQL(QStringLiteral("insert into GENRE (ID, GENRE, WEBURL) values (:ID, :GENRE, 'http://x')"));
        for (int i = 0; i < rows; ++i) {
            q->ParamByName(QStringLiteral("ID")).SetAsInteger(i);
            q->ParamByName(QStringLiteral("GENRE")).SetAsString(QStringLiteral("ジャンル%1").arg(i));
            q->ExecSQL();
        }
        c.Commit();
    }

    int Count(Db::Connection& c)
    {
        auto q = TRankingDatabase::GetQuery(c);
        q->SetSQL(QStringLiteral("select count(*) as N from GENRE"));
        q->Open();
        return q->FieldByName(QStringLiteral("N")).AsInteger();
    }

    QStringList LeftOvers(const QStringList& backups)
    {
        QStringList found;
        if (QFile::exists(Path + QStringLiteral("backup")))
            found << Path + QStringLiteral("backup");
        for (const QString& b : backups)
            if (QFile::exists(b))
                found << b;
        return found;
    }
};

} // namespace

TEST_F(CompactTest, KeepsEveryRowAndLeavesNothingBehind)
{
    FaultyModule module;
    Fill(module.FDConnection1, 500);
    auto q = TRankingDatabase::GetQuery(module.FDConnection1);
    q->SetSQL(QStringLiteral("delete from GENRE where ID >= 100"));
    q->ExecSQL();
    module.FDConnection1.Commit();

    module.Compact();
    module.Compact();
    EXPECT_TRUE(module.FDConnection1.Connected());
    EXPECT_EQ(Count(module.FDConnection1), 100);
    EXPECT_EQ(GetDatabaseVersion(module.FDConnection1), 6);
    ASSERT_EQ(module.BackupFiles.size(), 2);
    EXPECT_NE(module.BackupFiles[0], module.BackupFiles[1]);
    EXPECT_EQ(LeftOvers(module.BackupFiles), QStringList());
}

TEST_F(CompactTest, AFailedRestoreIsReportedWithTheOldFileBackInPlace)
{
    FaultyModule module;
    Fill(module.FDConnection1, 300);
    const QString before = QDir(TempDir()).entryList(QDir::Files).join(u',');
    module.BreakRestore = true;
    EXPECT_THROW(module.Compact(), EDatabaseError);
    EXPECT_TRUE(module.FDConnection1.Connected()) << "the old file is open again";
    EXPECT_EQ(Count(module.FDConnection1), 300);
    EXPECT_EQ(LeftOvers(module.BackupFiles), QStringList());
    EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files).join(u','), before);
}

TEST_F(CompactTest, AFailedBackupLeavesTheFileAndReopensOnNextUse)
{
    FaultyModule module;
    Fill(module.FDConnection1, 10);
    module.FDConnection1.Close();
    // Point the module at a file that is not a database: the backup fails first.
    const QString junk = TempPath(QStringLiteral("junk.fdb"));
    WriteFileBytes(junk, "junk");
    module.SetDatabaseName(junk);
    EXPECT_THROW(module.Compact(), EDatabaseError);
    EXPECT_EQ(ReadFileBytes(junk), QByteArray("junk"));
    EXPECT_EQ(LeftOvers(module.BackupFiles), QStringList());
    module.SetDatabaseName(Path);
    EXPECT_EQ(Count(module.FDConnection1), 10);
}
