#include "TRankingDb.h"

#include "Exceptions.h"
#include "RankingRssRepository.h"
#include "RankingSchema.h"
#include "WriteTransaction.h"

#include <QFile>

namespace {

void SetConnectionParams(Db::Connection& connection, const QString& fileName, bool create)
{
    connection.DriverName = QStringLiteral("FB");
    auto& params = connection.Params();
    params.Clear();
    params.SetValue(QStringLiteral("Database"), fileName);
    params.SetValue(QStringLiteral("User_Name"), QStringLiteral("sysdba"));
    params.SetValue(QStringLiteral("Password"), RankingDatabasePassword);
    params.SetValue(QStringLiteral("CharacterSet"), QStringLiteral("UNICODE_FSS"));
    params.SetValue(QStringLiteral("DriverID"), QStringLiteral("FB"));
    if (create)
        params.SetValue(QStringLiteral("CreateDatabase"), QStringLiteral("Yes"));
    connection.LoginPrompt = false;
}

// A column as a table definition declares it: the creation script quotes the names, the later
// steps do not.
enum class Naming { Quoted, Bare };

QString columnDefinition(const RankingSchema::Column& column, Naming naming, int length)
{
    const QString name = QLatin1String(column.Name);
    QString definition = naming == Naming::Quoted ? u'"' + name + u'"' : name;
    definition += length != 0 ? QStringLiteral(" VARCHAR(%1)").arg(length) : QStringLiteral(" INTEGER");
    if (column.NotNull)
        definition += QStringLiteral(" NOT NULL");
    return definition;
}

// ITEM's columns as the creation script declared them, with the lengths first given; or as they
// are now, for the temporary table that must hold every value of ITEM.
enum class ItemColumnsAs { Created, Now };

QString itemColumns(ItemColumnsAs as)
{
    const bool created = as == ItemColumnsAs::Created;
    QStringList definitions;
    for (const auto& column : RankingSchema::ItemColumns) {
        const int length = created && column.CreatedLength != 0 ? column.CreatedLength : column.Length;
        definitions << columnDefinition(column, created ? Naming::Quoted : Naming::Bare, length);
    }
    return definitions.join(u',');
}

} // namespace

QStringList TRankingDatabase::CreationScript()
{
    return {
        QStringLiteral(
            R"(CREATE TABLE "SHOPS" ("ID" INTEGER NOT NULL,"SHOPURL" VARCHAR(256) NOT NULL,"FTPPASSWORD" VARCHAR(256) NOT NULL,"OUTPUT_RANK" INTEGER NOT NULL,"HTML_HEAD" BLOB SUB_TYPE TEXT SEGMENT SIZE 80 NOT NULL,"HTML_ITEM" BLOB SUB_TYPE TEXT SEGMENT SIZE 80 NOT NULL,"HTML_TAIL" BLOB SUB_TYPE TEXT SEGMENT SIZE 80 NOT NULL,PRIMARY KEY ("ID")))"),
        QStringLiteral(R"(CREATE TABLE "GENRE" ("ID" INTEGER NOT NULL,)") +
            columnDefinition(RankingSchema::GenreName, Naming::Quoted, RankingSchema::GenreName.Length) +
            QStringLiteral(
                R"(,"DELIVERYDATE" TIMESTAMP,"CALCSTARTDATE" TIMESTAMP,"CALCENDDATE" TIMESTAMP,)") +
            columnDefinition(RankingSchema::GenreWebUrl, Naming::Quoted, RankingSchema::GenreWebUrl.Length) +
            QStringLiteral(R"(,PRIMARY KEY ("ID")))"),
        QStringLiteral(R"(CREATE TABLE "ITEM" ()") + itemColumns(ItemColumnsAs::Created) +
            QStringLiteral(R"(, PRIMARY KEY ("ID")))"),
        QStringLiteral(
            R"(ALTER TABLE "ITEM" ADD FOREIGN KEY ("GENRE_ID") REFERENCES "GENRE" ("ID") ON DELETE CASCADE)"),
        QStringLiteral(
            R"(CREATE TABLE "RSS" ("ID" INTEGER NOT NULL,"NAME" VARCHAR(2000) NOT NULL,"WEBURL" VARCHAR(2000) NOT NULL,"RSSURL" VARCHAR(2000) NOT NULL,PRIMARY KEY ("ID")))"),
        QStringLiteral(
            R"(CREATE TABLE "CONFIG" ("VERSION" INTEGER NOT NULL, "CAPTUREDIR" VARCHAR(1000) NOT NULL,"WEBPAGEDIR" VARCHAR(1000) NOT NULL))"),
        QStringLiteral(R"(CREATE GENERATOR "GENRE_SEQ")"),
        QStringLiteral(R"(CREATE GENERATOR "RSS_SEQ")"),
        QStringLiteral(R"(CREATE GENERATOR "SHOPS_SEQ")"),
        QStringLiteral(R"(CREATE GENERATOR "ITEM_SEQ")"),
        QStringLiteral("CREATE INDEX ITEM_SHOPURL_INDEX ON ITEM(SHOPURL)"),
    };
}

QStringList TRankingDatabase::UpgradeScript(int step)
{
    switch (step) {
    case 1:
        return {
            QStringLiteral("alter table GENRE alter column DELIVERYDATE to LASTBUILDDATE"),
            QStringLiteral(
                "create table schedule_type (id integer primary key,name varchar(20) not null,required_day "
                "smallint not null,required_hour smallint not null,required_minute smallint not null)"),
            QStringLiteral(
                "insert into schedule_type(id,name,required_day,required_hour,required_minute) values(0, "
                "'分単位', 0, 0, 1)"),
            QStringLiteral(
                "insert into schedule_type(id,name,required_day,required_hour,required_minute) values(1, "
                "'毎時', 0, 0, 1)"),
            QStringLiteral(
                "insert into schedule_type(id,name,required_day,required_hour,required_minute) values(2, "
                "'毎日', 0, 1, 1)"),
            QStringLiteral(
                "insert into schedule_type(id,name,required_day,required_hour,required_minute) values(3, "
                "'毎週', 1, 1, 1)"),
            QStringLiteral("create table date_name (id integer primary key,is_date smallint not null,name "
                           "varchar(3) not null)"),
            QStringLiteral("insert into date_name(id, is_date, name) values(0, 0, '')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(1, 1, '月曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(2, 1, '火曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(3, 1, '水曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(4, 1, '木曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(5, 1, '金曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(6, 1, '土曜日')"),
            QStringLiteral("insert into date_name(id, is_date, name) values(7, 1, '日曜日')"),
            QStringLiteral("alter table RSS add schedule_type_id integer default 3 not null"),
            QStringLiteral("alter table RSS add date_name_id integer default 3 not null"),
            QStringLiteral("alter table RSS add timer_hour integer default 7 not null"),
            QStringLiteral("alter table RSS add timer_minute integer default 0 not null"),
            QStringLiteral("alter table RSS add updated_at timestamp default '2000-01-01 00:00:00' not null"),
            QStringLiteral("ALTER TABLE RSS ADD FOREIGN KEY (schedule_type_id) REFERENCES schedule_type (ID) "
                           "ON DELETE CASCADE"),
            QStringLiteral(
                "ALTER TABLE RSS ADD FOREIGN KEY (date_name_id) REFERENCES date_name (ID) ON DELETE CASCADE"),
            QStringLiteral("CREATE GENERATOR SHOPS_schedule"),
            QStringLiteral("insert into CONFIG (VERSION,CAPTUREDIR,WEBPAGEDIR) values (2,'','')"),
        };
    case 2:
        return {
            QStringLiteral("alter table SHOPS add OUTPUT_SIZE integer default 20 not null"),
            QStringLiteral("update CONFIG set VERSION=3"),
        };
    case 3:
        return {
            QStringLiteral(R"(alter table SHOPS add "HTML_HEAD_FILE" BLOB SUB_TYPE TEXT SEGMENT SIZE 80)"),
            QStringLiteral(R"(alter table SHOPS add "HTML_TAIL_FILE" BLOB SUB_TYPE TEXT SEGMENT SIZE 80)"),
            QStringLiteral("update CONFIG set VERSION=4"),
        };
    case 4:
        return {
            QStringLiteral(R"(ALTER TABLE "ITEM" ALTER COLUMN "DESCRIPTION" TYPE VARCHAR(%1))")
                .arg(RankingSchema::ItemTextColumn("DESCRIPTION").Length),
            QStringLiteral("update CONFIG set VERSION=5"),
        };
    case 5:
        return {
            QStringLiteral("CREATE GLOBAL TEMPORARY TABLE TMP_ITEM (") + itemColumns(ItemColumnsAs::Now) +
                u')',
            QStringLiteral("update CONFIG set VERSION=6"),
        };
    default:
        return {};
    }
}

void TRankingDatabase::CreateDatabase(Db::Connection& Connection, const QString& FileName, int /*DBVersion*/)
{
    Connection.Close();
    if (QFile::exists(FileName)) {
        QFile file(FileName);
        if (!file.remove())
            throw EInOutError(file.errorString());
    }
    SetConnectionParams(Connection, FileName, true);
    Connection.Open();
    for (const QString& statement : CreationScript())
        Connection.ExecSQL(statement);
    Connection.Commit();
}

void TRankingDatabase::OpenDatabase(Db::Connection& Connection, const QString& FileName)
{
    if (!QFile::exists(FileName))
        throw Exception(QStringLiteral("ファイルが見つかりません。\r\n") + FileName);
    Connection.Close();
    SetConnectionParams(Connection, FileName, false);
    Connection.Open();
}

int TRankingDatabase::GetVersion(Db::Connection& Connection)
{
    auto query = GetQuery(Connection);
    query->SetSQL(QStringLiteral("select VERSION from CONFIG"));
    query->Open();
    const int version = query->Eof() ? 0 : query->FieldByName(QStringLiteral("VERSION")).AsInteger();
    query->Close();
    return version;
}

void TRankingDatabase::UpdateDatabase(Db::Connection& Connection, int CurrentVersion, int TargetVersion)
{
    if (CurrentVersion >= TargetVersion)
        return;
    using Step = void (*)(Db::Connection&);
    const Step steps[] = {UpdateDatabaseV1, UpdateDatabaseV2, UpdateDatabaseV3, UpdateDatabaseV4,
                          UpdateDatabaseV5};
    for (int k = 1; k <= 5; ++k)
        if (CurrentVersion <= k && TargetVersion > k)
            steps[k - 1](Connection);
}

void TRankingDatabase::UpdateDatabaseV1(Db::Connection& Connection)
{
    ExecuteSQL(Connection, UpgradeScript(1));
}

void TRankingDatabase::UpdateDatabaseV2(Db::Connection& Connection)
{
    ExecuteSQL(Connection, UpgradeScript(2));
}

void TRankingDatabase::UpdateDatabaseV3(Db::Connection& Connection)
{
    ExecuteSQL(Connection, UpgradeScript(3));
}

void TRankingDatabase::UpdateDatabaseV4(Db::Connection& Connection)
{
    ExecuteSQL(Connection, UpgradeScript(4));
}

void TRankingDatabase::UpdateDatabaseV5(Db::Connection& Connection)
{
    ExecuteSQL(Connection, UpgradeScript(5));
}

void TRankingDatabase::ExecuteSQL(Db::Connection& Connection, const QStringList& SQL)
{
    for (const QString& statement : SQL) {
        Connection.ExecSQL(statement);
        Connection.Commit();
    }
}

std::unique_ptr<Db::Query> TRankingDatabase::GetQuery(Db::Connection& Connection)
{
    auto query = std::make_unique<Db::Query>(Connection);
    if (!Connection.InTransaction())
        Connection.StartTransaction();
    return query;
}

int TRankingDatabase::GetGenId(Db::Connection& Connection, const QString& SeqName)
{
    auto query = GetQuery(Connection);
    query->SetSQL(QStringLiteral("select gen_id(%1, 1) as ID from rdb$database").arg(SeqName));
    query->Open();
    const int id = query->FieldByName(QStringLiteral("ID")).AsInteger();
    query->Close();
    return id;
}

QString TRankingDatabase::MakeJoinWords(const QStringList& Words)
{
    QStringList quoted;
    quoted.reserve(Words.size());
    for (QString word : Words)
        quoted << u'\'' + word.replace(u'\'', QStringLiteral("''")) + u'\'';
    return quoted.join(u',');
}

void OpenRankingDatabase(Db::Connection& connection, const QString& path)
{
    TRankingDatabase::OpenDatabase(connection, path);
}

void CreateRankingDatabase(Db::Connection& connection, const QString& path, int version)
{
    TRankingDatabase::CreateDatabase(connection, path, version);
}

int GetDatabaseVersion(Db::Connection& connection)
{
    return TRankingDatabase::GetVersion(connection);
}

void UpgradeDatabase(Db::Connection& connection, int current, int target)
{
    TRankingDatabase::UpdateDatabase(connection, current, target);
}

void DeleteOldRankingData(Db::Connection& connection, int count)
{
    // Reads leave the connection's transaction open. Inside it the prune's commit would only end a
    // nested step, and the next rollback (the fetch step makes one before its first page) would undo
    // the prune after it was reported done. It holds nothing but reads, so end it first.
    if (connection.InTransaction())
        connection.Commit();
    connection.StartTransaction();
    CommitOrRollback(connection, [&] {
        TRakuenRankingRssRepository::DeleteOldData(connection, count, TShopsRepository::GetUrl(connection));
    });
}
