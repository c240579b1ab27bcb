#include "Connection.h"
#include "Exceptions.h"
#include "Query.h"
#include "Services.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Db;

namespace {

constexpr auto Password = "pondlatch";

class DbLayerTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Path = TempPath(QStringLiteral("layer.fdb"));
    }

    void SetParams(Connection& c, const QString& path, bool create)
    {
        c.Params().Clear();
        c.Params().SetValue(QStringLiteral("Database"), path);
        c.Params().SetValue(QStringLiteral("User_Name"), QStringLiteral("sysdba"));
        c.Params().SetValue(QStringLiteral("Password"), QString::fromLatin1(Password));
        c.Params().SetValue(QStringLiteral("CharacterSet"), QStringLiteral("UNICODE_FSS"));
        if (create)
            c.Params().SetValue(QStringLiteral("CreateDatabase"), QStringLiteral("Yes"));
    }

    void CreateWithTable(Connection& c)
    {
        SetParams(c, Path, true);
        c.Open();
        c.ExecSQL(
            QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), "
                           "STAMP TIMESTAMP, DAYONLY DATE, BODY BLOB SUB_TYPE TEXT, PRICE NUMERIC(9,2))"));
        c.ExecSQL(QStringLiteral("CREATE GENERATOR T_SEQ"));
    }

    int Count(Connection& c)
    {
        Query q(c);
        q.SetSQL(QStringLiteral("select count(*) as N from T"));
        q.Open();
        return q.FieldByName(QStringLiteral("N")).AsInteger();
    }

    QString Path;
};

} // namespace

TEST(DbParameters, NamedParametersOutsideQuotesAndComments)
{
    const ParsedSQL p = ParseParameters(
        QStringLiteral("select ':NOT' , \"A:B\" from X -- :C\n where a=:Id and b = :name /* :D */ or c=:ID"));
    EXPECT_EQ(p.Text,
              QStringLiteral("select ':NOT' , \"A:B\" from X -- :C\n where a=? and b = ? /* :D */ or c=?"));
    ASSERT_EQ(p.Names.size(), 3u);
    EXPECT_EQ(p.Names[0], QStringLiteral("ID"));
    EXPECT_EQ(p.Names[1], QStringLiteral("NAME"));
    EXPECT_EQ(p.Names[2], QStringLiteral("ID"));
}

TEST_F(DbLayerTest, ValuesOfEveryKindRoundTrip)
{
    Connection c;
    CreateWithTable(c);
    const TDateTime at = EncodeDateTime(2015, 2, 7, 23, 59, 58, 123);
    const QString longBody = QString(70000, u'本') + QStringLiteral("𠮷");
    {
        Query q(c);
        q.SetSQL(QStringLiteral(
            "insert into T (ID, NAME, STAMP, DAYONLY, BODY, PRICE) values (:ID, :NAME, :STAMP, :DAYONLY, "
            ":BODY, :PRICE) returning ID"));
        q.ParamByName(QStringLiteral("id")).SetAsInteger(7);
        q.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("楽天市場𠮷ショップ"));
        q.ParamByName(QStringLiteral("STAMP")).SetAsDateTime(at);
        q.ParamByName(QStringLiteral("DAYONLY")).SetAsDate(at);
        q.ParamByName(QStringLiteral("BODY")).SetAsString(longBody);
        q.ParamByName(QStringLiteral("PRICE")).SetAsFloat(1234.5);
        q.ExecSQL();
        EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 7);
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(8);
        for (const char* name : {"NAME", "STAMP", "DAYONLY", "BODY", "PRICE"})
            q.ParamByName(QString::fromLatin1(name)).Clear();
        q.ExecSQL();
        EXPECT_EQ(q.RowsAffected(), 1);
    }
    c.Commit();

    Query q(c);
    q.SetSQL(QStringLiteral("select * from T order by ID"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("楽天市場𠮷ショップ"));
    EXPECT_TRUE(SameDateTime(q.FieldByName(QStringLiteral("STAMP")).AsDateTime(), at));
    EXPECT_TRUE(SameDateTime(q.FieldByName(QStringLiteral("DAYONLY")).AsDateTime(), EncodeDate(2015, 2, 7)));
    EXPECT_EQ(q.FieldByName(QStringLiteral("BODY")).AsString(), longBody);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("PRICE")).AsFloat(), 1234.5);
    q.Next();
    ASSERT_FALSE(q.Eof());
    for (const char* name : {"NAME", "STAMP", "DAYONLY", "BODY", "PRICE"})
        EXPECT_TRUE(q.FieldByName(QString::fromLatin1(name)).IsNull()) << name;
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QString());
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("ID")).IsNull());
    EXPECT_THROW(q.FieldByName(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_THROW(q.ParamByName(QStringLiteral("NOPE")), EDatabaseError);
}

// A VARCHAR(n) takes n UTF-16 code units: a character beyond the BMP counts twice.
TEST_F(DbLayerTest, TextLengthsCountCodeUnitsAndOverflowIsAnError)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct
    {
        const char* Name;
        QString Text;
        bool Fits;
    } cases[] = {
        {"japanese-at", QString(10, u'日'), true},     {"ascii-over", QString(11, u'a'), false},
        {"emoji-at", emoji.repeated(5), true},         {"emoji-over", emoji.repeated(6), false},
        {"odd-over", u'a' + emoji.repeated(5), false},
    };
    Connection c;
    CreateWithTable(c);
    Query q(c);
    q.SetSQL(QStringLiteral("insert into T (ID, NAME) values (:ID, :NAME)"));
    int id = 0;
    for (const auto& k : cases) {
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(++id);
        q.ParamByName(QStringLiteral("NAME")).SetAsString(k.Text);
        if (k.Fits) {
            EXPECT_NO_THROW(q.ExecSQL()) << k.Name;
            continue;
        }
        try {
            q.ExecSQL();
            ADD_FAILURE() << k.Name << " went into VARCHAR(10)";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("truncation"))) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(Count(c), 2);
}

// Each text is found by equality, as a parameter and as a literal, and reads back as stored. A
// lone surrogate has no UTF-8 form: it is kept as U+FFFD, and the same text finds it again.
TEST_F(DbLayerTest, EveryTextIsFoundByEqualityAndReadsBackAsStored)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString replacement(QChar::ReplacementCharacter);
    const struct
    {
        const char* Name;
        QString Text;
        QString Stored;
    } cases[] = {
        {"ascii", QStringLiteral("guid-0001"), QStringLiteral("guid-0001")},
        {"japanese", QStringLiteral("髙﨑①〜あ"), QStringLiteral("髙﨑①〜あ")},
        {"emoji", emoji, emoji},
        {"emoji-japanese", u'楽' + emoji + u'天', u'楽' + emoji + u'天'},
        {"emoji-at-limit", emoji.repeated(5), emoji.repeated(5)},
        {"lone-high", u'x' + QString(QChar(0xD83D)) + u'y', u'x' + replacement + u'y'},
        {"lone-low-at-end", u'z' + QString(QChar(0xDE00)), u'z' + replacement},
        {"swapped-pair", QString(QChar(0xDE00)) + QChar(0xD83D), replacement + replacement},
    };
    Connection c;
    CreateWithTable(c);
    {
        Query q(c);
        q.SetSQL(QStringLiteral("insert into T (ID, NAME, BODY) values (:ID, :NAME, :NAME)"));
        int id = 0;
        for (const auto& k : cases) {
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(++id);
            q.ParamByName(QStringLiteral("NAME")).SetAsString(k.Text);
            q.ExecSQL();
        }
        c.Commit();
    }
    auto found = [&](const QString& sql, const QString* param) {
        Query q(c);
        q.SetSQL(sql);
        if (param)
            q.ParamByName(QStringLiteral("NAME")).SetAsString(*param);
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.FieldByName(QStringLiteral("ID")).AsString() + u'|' +
                        q.FieldByName(QStringLiteral("NAME")).AsString() + u'|' +
                        q.FieldByName(QStringLiteral("BODY")).AsString();
        return rows;
    };
    int id = 0;
    for (const auto& k : cases) {
        const QStringList expected{QString::number(++id) + u'|' + k.Stored + u'|' + k.Stored};
        EXPECT_EQ(found(QStringLiteral("select * from T where NAME = :NAME"), &k.Text), expected) << k.Name;
        EXPECT_EQ(found(QStringLiteral("select * from T where NAME in ('-', '%1')").arg(k.Text), nullptr),
                  expected)
            << k.Name;
    }
    EXPECT_EQ(Count(c), id);
}

// Earlier versions wrote through a UTF8 attachment, which keeps a character beyond the BMP as
// its two surrogates, three bytes each. Such rows still read back as they were written.
TEST_F(DbLayerTest, RowsWrittenInSurrogatePairsReadBackUnchanged)
{
    const QString text =
        QStringLiteral("楽") + QString::fromUcs4(U"\U0001F600\U00020BB7") + QStringLiteral("天");
    Connection c;
    CreateWithTable(c);
    // A UTF8 literal assigned to the UNICODE_FSS column goes the way that attachment went.
    c.ExecSQL(QStringLiteral("insert into T (ID, NAME, BODY) values (1, _UTF8 '%1', _UTF8 '%1')").arg(text));
    Query q(c);
    q.SetSQL(
        QStringLiteral("select NAME, BODY, cast(NAME as varchar(40) character set octets) as RAW from T"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    ASSERT_TRUE(q.FieldByName(QStringLiteral("RAW")).AsBytes().contains(QByteArray::fromHex("eda0bdedb880")))
        << "the row is not in the older form";
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), text);
    EXPECT_EQ(q.FieldByName(QStringLiteral("BODY")).AsString(), text);
}

TEST_F(DbLayerTest, TransactionsCommitRollbackAndNest)
{
    Connection c;
    CreateWithTable(c);
    EXPECT_FALSE(c.InTransaction());
    c.StartTransaction();
    c.ExecSQL(QStringLiteral("insert into T (ID) values (1)"));
    c.StartTransaction(); // nested
    c.ExecSQL(QStringLiteral("insert into T (ID) values (2)"));
    c.Rollback(); // undoes only the nested part
    EXPECT_TRUE(c.InTransaction());
    c.Commit();
    EXPECT_FALSE(c.InTransaction());
    EXPECT_EQ(Count(c), 1);
    EXPECT_TRUE(c.InTransaction()) << "a read leaves its transaction open";
    c.ExecSQL(QStringLiteral("insert into T (ID) values (3)"));
    c.Rollback();
    EXPECT_EQ(Count(c), 1);

    // A read-only transaction beside the default one sees only committed rows.
    c.ExecSQL(QStringLiteral("insert into T (ID) values (4)"));
    Transaction grid(c, true, Transaction::Isolation::ReadCommitted);
    Query g(c, &grid);
    g.SetSQL(QStringLiteral("select count(*) as N from T"));
    g.Open();
    EXPECT_EQ(g.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    c.Commit();
    g.Open();
    EXPECT_EQ(g.FieldByName(QStringLiteral("N")).AsInteger(), 2);
    Query w(c, &grid);
    w.SetSQL(QStringLiteral("insert into T (ID) values (5)"));
    EXPECT_THROW(w.ExecSQL(), EDatabaseError);
}

TEST_F(DbLayerTest, ChangingTheDatabaseParameterClosesAndReconnectsAsExisting)
{
    Connection c;
    CreateWithTable(c);
    Query q(c);
    q.SetSQL(QStringLiteral("select gen_id(T_SEQ, 1) as ID from rdb$database"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 1);
    c.Commit();

    const QString other = TempPath(QStringLiteral("missing.fdb"));
    c.Params().SetValue(QStringLiteral("Database"), other);
    EXPECT_FALSE(c.Connected());
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_FALSE(QFile::exists(other)) << "a reconnect must never create a file";

    c.Params().SetValue(QStringLiteral("Database"), Path);
    q.Open(); // reconnects by itself and prepares again
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
}

TEST_F(DbLayerTest, FilesThatAreNoDatabaseAreRefusedUnchanged)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"text.fdb", QByteArray("this is not a database\n")},
        {"empty.fdb", QByteArray()},
        {"random.fdb", QByteArray(40000, '\x5a')},
    };
    for (const auto& k : cases) {
        const QString path = TempPath(QString::fromLatin1(k.name));
        WriteFileBytes(path, k.bytes);
        Connection c;
        SetParams(c, path, false);
        try {
            c.Open();
            ADD_FAILURE() << k.name << " opened";
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_FALSE(c.Connected());
        EXPECT_EQ(ReadFileBytes(path), k.bytes) << k.name;
    }
}

TEST_F(DbLayerTest, CreatingInAMissingFolderFailsCleanly)
{
    Connection c;
    const QString path = TempPath(QStringLiteral("no/such/folder/x.fdb"));
    SetParams(c, path, true);
    EXPECT_THROW(c.Open(), EDatabaseError);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DbLayerTest, BackupAndRestoreKeepEveryRow)
{
    {
        Connection c;
        CreateWithTable(c);
        Query q(c);
        q.SetSQL(QStringLiteral("insert into T (ID, NAME) values (:ID, :NAME)"));
        for (int i = 0; i < 100; ++i) {
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
            q.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("品%1").arg(i));
            q.ExecSQL();
        }
        c.Commit();
    }
    const ServiceLogin login{QStringLiteral("sysdba"), QString::fromLatin1(Password)};
    const QString backup = TempPath(QStringLiteral("b.fbk"));
    const QString restored = TempPath(QStringLiteral("r.fdb"));
    BackupDatabase(login, Path, backup);
    ASSERT_TRUE(QFile::exists(backup));
    RestoreDatabase(login, backup, restored);
    Connection c;
    SetParams(c, restored, false);
    EXPECT_EQ(Count(c), 100);
    // A restore never overwrites an existing file.
    EXPECT_THROW(RestoreDatabase(login, backup, restored), EDatabaseError);
    EXPECT_THROW(BackupDatabase(login, TempPath(QStringLiteral("none.fdb")), backup + QStringLiteral("2")),
                 EDatabaseError);
}

TEST_F(DbLayerTest, ADamagedBackupNeverRestoresAsSuccess)
{
    {
        Connection c;
        CreateWithTable(c);
        Query q(c);
        q.SetSQL(QStringLiteral("insert into T (ID, BODY) values (:ID, :BODY)"));
        for (int i = 0; i < 300; ++i) {
            q.ParamByName(QStringLiteral("ID")).SetAsInteger(i);
            q.ParamByName(QStringLiteral("BODY")).SetAsString(QString(200, u'x'));
            q.ExecSQL();
        }
        c.Commit();
    }
    const ServiceLogin login{QStringLiteral("sysdba"), QString::fromLatin1(Password)};
    const QString backup = TempPath(QStringLiteral("b.fbk"));
    BackupDatabase(login, Path, backup);
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 half = f.size() / 2;
    f.seek(half);
    f.write(QByteArray(f.size() - half, '\x7f'));
    f.close();
    try {
        RestoreDatabase(login, backup, TempPath(QStringLiteral("r.fdb")));
        FAIL() << "a damaged backup restored without complaint";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}
