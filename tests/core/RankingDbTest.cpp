/*
 * Tests that a ranking database file is created at version 0 and upgraded step by step to version
 * 6, and that the result matches the expected layout. Each RankingDbTest case gets a fresh Path
 * and uses the Module connection. Schema() and Rows() read the engine's system tables back as
 * sorted text lines, and those lines are compared with SchemaV6 through expectedSchema(). Other
 * cases pin the creation and upgrade scripts by SHA-256 and check column lengths against
 * RankingSchema. They also cover partial failures, generators, word quoting, bad paths,
 * reconnection and a second process holding the file.
 */
#include "Exceptions.h"
#include "RankingDbTestSupport.h"
#include "RankingSchema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The schema at version 6, as the engine's system tables describe it:
// column|type|not null|default, generators, indices, keys and table kinds (5: temporary, rows
// vanish at the end of their transaction).
const char* const SchemaV6[] = {
    "CONFIG.CAPTUREDIR|VARCHAR(1000)|1|",
    "CONFIG.VERSION|INTEGER|1|",
    "CONFIG.WEBPAGEDIR|VARCHAR(1000)|1|",
    "DATE_NAME.ID|INTEGER|1|",
    "DATE_NAME.IS_DATE|SMALLINT|1|",
    "DATE_NAME.NAME|VARCHAR(3)|1|",
    "FK ITEM(GENRE_ID) -> GENRE CASCADE",
    "FK RSS(DATE_NAME_ID) -> DATE_NAME CASCADE",
    "FK RSS(SCHEDULE_TYPE_ID) -> SCHEDULE_TYPE CASCADE",
    "GENERATOR GENRE_SEQ",
    "GENERATOR ITEM_SEQ",
    "GENERATOR RSS_SEQ",
    "GENERATOR SHOPS_SCHEDULE",
    "GENERATOR SHOPS_SEQ",
    "GENRE.CALCENDDATE|TIMESTAMP|0|",
    "GENRE.CALCSTARTDATE|TIMESTAMP|0|",
    "GENRE.GENRE|VARCHAR(200)|0|",
    "GENRE.ID|INTEGER|1|",
    "GENRE.LASTBUILDDATE|TIMESTAMP|0|",
    "GENRE.WEBURL|VARCHAR(2000)|1|",
    "INDEX ITEM_SHOPURL_INDEX ON ITEM(SHOPURL)",
    "ITEM.DESCRIPTION|VARCHAR(4096)|0|",
    "ITEM.GENRE_ID|INTEGER|1|",
    "ITEM.GUID|VARCHAR(100)|1|",
    "ITEM.ID|INTEGER|1|",
    "ITEM.IMAGE128URL|VARCHAR(1000)|0|",
    "ITEM.IMAGE64URL|VARCHAR(1000)|0|",
    "ITEM.ITEMNAME|VARCHAR(1000)|0|",
    "ITEM.LINK|VARCHAR(1000)|0|",
    "ITEM.MOBILEURL|VARCHAR(1000)|0|",
    "ITEM.PRICE|INTEGER|0|",
    "ITEM.RANK|INTEGER|0|",
    "ITEM.REVIEWAVE|INTEGER|0|",
    "ITEM.REVIEWNUM|INTEGER|0|",
    "ITEM.REVIEWURL|VARCHAR(1000)|0|",
    "ITEM.SHOPNAME|VARCHAR(1000)|0|",
    "ITEM.SHOPURL|VARCHAR(256)|0|",
    "ITEM.TITLE|VARCHAR(1000)|0|",
    "KIND CONFIG 0",
    "KIND DATE_NAME 0",
    "KIND GENRE 0",
    "KIND ITEM 0",
    "KIND RSS 0",
    "KIND SCHEDULE_TYPE 0",
    "KIND SHOPS 0",
    "KIND TMP_ITEM 5",
    "PK DATE_NAME(ID)",
    "PK GENRE(ID)",
    "PK ITEM(ID)",
    "PK RSS(ID)",
    "PK SCHEDULE_TYPE(ID)",
    "PK SHOPS(ID)",
    "RSS.DATE_NAME_ID|INTEGER|1|default 3",
    "RSS.ID|INTEGER|1|",
    "RSS.NAME|VARCHAR(2000)|1|",
    "RSS.RSSURL|VARCHAR(2000)|1|",
    "RSS.SCHEDULE_TYPE_ID|INTEGER|1|default 3",
    "RSS.TIMER_HOUR|INTEGER|1|default 7",
    "RSS.TIMER_MINUTE|INTEGER|1|default 0",
    "RSS.UPDATED_AT|TIMESTAMP|1|default '2000-01-01 00:00:00'",
    "RSS.WEBURL|VARCHAR(2000)|1|",
    "SCHEDULE_TYPE.ID|INTEGER|1|",
    "SCHEDULE_TYPE.NAME|VARCHAR(20)|1|",
    "SCHEDULE_TYPE.REQUIRED_DAY|SMALLINT|1|",
    "SCHEDULE_TYPE.REQUIRED_HOUR|SMALLINT|1|",
    "SCHEDULE_TYPE.REQUIRED_MINUTE|SMALLINT|1|",
    "SHOPS.FTPPASSWORD|VARCHAR(256)|1|",
    "SHOPS.HTML_HEAD_FILE|BLOB1 SEG 80|0|",
    "SHOPS.HTML_HEAD|BLOB1 SEG 80|1|",
    "SHOPS.HTML_ITEM|BLOB1 SEG 80|1|",
    "SHOPS.HTML_TAIL_FILE|BLOB1 SEG 80|0|",
    "SHOPS.HTML_TAIL|BLOB1 SEG 80|1|",
    "SHOPS.ID|INTEGER|1|",
    "SHOPS.OUTPUT_RANK|INTEGER|1|",
    "SHOPS.OUTPUT_SIZE|INTEGER|1|default 20",
    "SHOPS.SHOPURL|VARCHAR(256)|1|",
    "TMP_ITEM.DESCRIPTION|VARCHAR(4096)|0|",
    "TMP_ITEM.GENRE_ID|INTEGER|1|",
    "TMP_ITEM.GUID|VARCHAR(100)|1|",
    "TMP_ITEM.ID|INTEGER|1|",
    "TMP_ITEM.IMAGE128URL|VARCHAR(1000)|0|",
    "TMP_ITEM.IMAGE64URL|VARCHAR(1000)|0|",
    "TMP_ITEM.ITEMNAME|VARCHAR(1000)|0|",
    "TMP_ITEM.LINK|VARCHAR(1000)|0|",
    "TMP_ITEM.MOBILEURL|VARCHAR(1000)|0|",
    "TMP_ITEM.PRICE|INTEGER|0|",
    "TMP_ITEM.RANK|INTEGER|0|",
    "TMP_ITEM.REVIEWAVE|INTEGER|0|",
    "TMP_ITEM.REVIEWNUM|INTEGER|0|",
    "TMP_ITEM.REVIEWURL|VARCHAR(1000)|0|",
    "TMP_ITEM.SHOPNAME|VARCHAR(1000)|0|",
    "TMP_ITEM.SHOPURL|VARCHAR(256)|0|",
    "TMP_ITEM.TITLE|VARCHAR(1000)|0|",
};

// Turns the hand-written table into the same sorted form that Schema() returns, so the order in
// which the entries are listed does not matter and a difference shows as a plain list mismatch.
QStringList expectedSchema()
{
    QStringList lines;
    for (const char* line : SchemaV6)
        lines << QString::fromUtf8(line);
    // This is a code-unit sort, so '_' sorts before '|'; that is why "SHOPS.HTML_HEAD_FILE|..."
    // comes before "SHOPS.HTML_HEAD|..." on both sides.
    lines.sort();
    return lines;
}

} // namespace

TEST_F(RankingDbTest, NewFileReadsVersion0AndUpgradesToTheFullSchema)
{
    // A freshly created file has an empty CONFIG table, and GetDatabaseVersion reports 0 for it
    // rather than failing.
    CreateRankingDatabase(Conn(), Path, -1);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 0);
    EXPECT_TRUE(Rows(QStringLiteral("select * from CONFIG")).isEmpty());
    UpgradeDatabase(Conn(), 0, 6);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
    // Rows prints NULL as "<null>", so "6||" means a single CONFIG row with VERSION 6 and two
    // empty but non-null directory texts.
    EXPECT_EQ(Rows(QStringLiteral("select VERSION, CAPTUREDIR, WEBPAGEDIR from CONFIG")), QStringList{"6||"});
    EXPECT_EQ(Schema(), expectedSchema());
    // The upgrade also seeds the lookup rows that RSS refers to; id 3 is the row the RSS
    // SCHEDULE_TYPE_ID default points at.
    EXPECT_EQ(Rows(QStringLiteral(
                  "select id, name, required_day, required_hour, required_minute from schedule_type "
                  "order by id")),
              (QStringList{"0|分単位|0|0|1", "1|毎時|0|0|1", "2|毎日|0|1|1", "3|毎週|1|1|1"}));
    // Row 0 is the only entry with IS_DATE 0 and an empty name; rows 1 to 7 are the weekdays.
    EXPECT_EQ(Rows(QStringLiteral("select id, is_date, name from date_name order by id")),
              (QStringList{"0|0|", "1|1|月曜日", "2|1|火曜日", "3|1|水曜日", "4|1|木曜日", "5|1|金曜日",
                           "6|1|土曜日", "7|1|日曜日"}));
    // Upgrading a current file, or one from the future, changes nothing.
    UpgradeDatabase(Conn(), 6, 6);
    // A start version above the target, here 7 against 6, runs no step and throws nothing.
    UpgradeDatabase(Conn(), 7, 6);
    EXPECT_EQ(Schema(), expectedSchema());
}

// Files in use were made and upgraded with these statements: however the scripts are put
// together, each must stay byte for byte what it was (SHA-256 of its statements joined by LF).
TEST(RankingDbScripts, TheCreationScriptAndEachUpgradeStepStayByteForByte)
{
    // Hashes the statements joined by LF as UTF-8 and hex-encodes the result; toHex gives lower
    // case, so the expected digests must be written in lower case too.
    const auto digest = [](const QStringList& script) {
        return QCryptographicHash::hash(script.join(u'\n').toUtf8(), QCryptographicHash::Sha256).toHex();
    };
    EXPECT_EQ(digest(TRankingDatabase::CreationScript()),
              QByteArray("1426d1e8ab984a1b95369210e6f6d8f2f990b08b1a66de3a819bda85017463df"));
    // Entry n-1 is the digest of upgrade step n; changing any character, statement order or
    // separator in a step changes its digest.
    const char* steps[] = {
        "24e97a0c926b87e7db3c37196ee2173bc75a29f6962d85e5f2048fca61636620",
        "2572e32f62a40a48ab67d2e8fc0d87d24282f2bd49bf9a7d7dbafc33451d0332",
        "7f47237f3d2b7a509c1033a6a7e98270c54464b86c825fd48c3ec8db6c4498a5",
        "c65cc8b5cec6cb377f41ad1350b0d1556b22f6f077eefe48c747dccc8b3c6e31",
        "5f6b9b85c8f4c3bdc9dd4ebb81c19f6993f947065cf1f9ac01e64bf4578aab64",
    };
    // Streaming the step number into the failure message names which step drifted.
    for (int step = 1; step <= 5; ++step)
        EXPECT_EQ(digest(TRankingDatabase::UpgradeScript(step)), QByteArray(steps[step - 1])) << step;
}

// The item store cuts each text to the length its schema table gives: a file at the current
// version must have exactly those lengths, also where an upgrade changed one.
TEST_F(RankingDbTest, TheColumnsTheItemStoreWritesHaveTheLengthsItCutsTo)
{
    CreateAtVersion6();
    // Reads the declared character length of one column. Non-character columns give 0 through the
    // coalesce, and a column that does not exist gives -1 because no row is found, so neither can
    // be mistaken for a real length.
    const auto length = [&](const char* table, const char* column) {
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(QStringLiteral(
            "select coalesce(f.rdb$character_length, 0) from rdb$relation_fields rf join rdb$fields f on "
            "f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = :T and rf.rdb$field_name = "
            ":C"));
        // Names are passed in upper case, the same form the schema dump shows them in.
        q->ParamByName(QStringLiteral("T")).SetAsString(QLatin1String(table));
        q->ParamByName(QStringLiteral("C")).SetAsString(QLatin1String(column));
        q->Open();
        return q->Eof() ? -1 : q->Fields(0).AsInteger();
    };
    EXPECT_EQ(length("GENRE", "GENRE"), RankingSchema::GenreName.Length);
    EXPECT_EQ(length("GENRE", "WEBURL"), RankingSchema::GenreWebUrl.Length);
    // ITEM and TMP_ITEM are both checked against the single ItemColumns list, so the two tables
    // must keep identical text lengths.
    for (const char* table : {"ITEM", "TMP_ITEM"}) {
        for (const auto& column : RankingSchema::ItemColumns)
            EXPECT_EQ(length(table, column.Name), column.Length) << table << '.' << column.Name;
    }
}

TEST_F(RankingDbTest, OlderFilesUpgradeFromEachVersion)
{
    // Each round recreates the file at Path, so a previous round leaves nothing behind.
    for (int from = 1; from <= 5; ++from) {
        SCOPED_TRACE(from);
        CreateRankingDatabase(Conn(), Path, -1);
        // Only the steps up to the old version ran when that file was made.
        UpgradeDatabase(Conn(), 0, from);
        // After only step 1 the version still reads 0, so the following upgrade starts from
        // whatever GetDatabaseVersion reports, not from the loop counter.
        EXPECT_EQ(GetDatabaseVersion(Conn()), from == 1 ? 0 : from);
        UpgradeDatabase(Conn(), GetDatabaseVersion(Conn()), 6);
        EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
        EXPECT_EQ(Schema(), expectedSchema());
        // Exactly one CONFIG row, whatever the starting version, so the upgrade steps never add a
        // second row.
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from CONFIG")), QStringList{"1"});
    }
}

TEST_F(RankingDbTest, RowsFromBeforeTheScheduleColumnsGetTheirDefaults)
{
    CreateRankingDatabase(Conn(), Path, -1);
    // Rows are written with version-0 columns only; GENRE here still has DELIVERYDATE.
    TRankingDatabase::ExecuteSQL(
        Conn(),
        {QStringLiteral(
             "insert into RSS (ID, NAME, WEBURL, RSSURL) values (1, 'デイリー', 'http://w', 'http://r')"),
         QStringLiteral("insert into GENRE (ID, GENRE, DELIVERYDATE, WEBURL) values (1, 'g', "
                        "'2015-02-07 07:00:00', 'http://w')")});
    UpgradeDatabase(Conn(), 0, 6);
    // Columns added later take their declared defaults for rows that already existed: 3, 3, 7, 0,
    // and an UPDATED_AT in year 2000 at hour 0.
    EXPECT_EQ(Rows(QStringLiteral("select NAME, SCHEDULE_TYPE_ID, DATE_NAME_ID, TIMER_HOUR, TIMER_MINUTE, "
                                  "extract(year from UPDATED_AT), extract(hour from UPDATED_AT) from RSS")),
              QStringList{"デイリー|3|3|7|0|2000|0"});
    // Day 7 of the value written to DELIVERYDATE is read back from LASTBUILDDATE, so the upgrade
    // carries the column's data over rather than starting an empty column.
    EXPECT_EQ(Rows(QStringLiteral("select extract(day from LASTBUILDDATE) from GENRE")), QStringList{"7"});
}

TEST_F(RankingDbTest, AFailedStepKeepsWhatRanBeforeIt)
{
    CreateRankingDatabase(Conn(), Path, -1);
    UpgradeDatabase(Conn(), 0, 3);
    // A column that step 3's second statement wants to add is already there.
    TRankingDatabase::ExecuteSQL(Conn(), {QStringLiteral("alter table SHOPS add HTML_TAIL_FILE integer")});
    // The step throws EDatabaseError, but HTML_HEAD_FILE, added by an earlier statement of the
    // same step, stays. Statements inside a step are therefore not undone together, and the
    // version is written only after a whole step succeeds.
    EXPECT_THROW(UpgradeDatabase(Conn(), 3, 6), EDatabaseError);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 3);
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'SHOPS' and "
                            "rdb$field_name = 'HTML_HEAD_FILE'")),
        QStringList{"1"});

    // Same in the first step: the rename took effect, the version stays 0.
    CreateRankingDatabase(Conn(), Path, -1);
    // A table with the name step 1 creates makes that step fail after its rename has already run.
    TRankingDatabase::ExecuteSQL(Conn(), {QStringLiteral("create table schedule_type (id integer)")});
    EXPECT_THROW(UpgradeDatabase(Conn(), 0, 6), EDatabaseError);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 0);
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name = 'GENRE' and "
                            "rdb$field_name = 'LASTBUILDDATE'")),
        QStringList{"1"});
}

TEST_F(RankingDbTest, GeneratorsAndQuotedWordLists)
{
    CreateAtVersion6();
    // Only the step between two calls is checked, +1, so the test does not depend on the
    // generator's start value.
    const int first = TRankingDatabase::GetGenId(Conn(), QStringLiteral("RSS_SEQ"));
    EXPECT_EQ(TRankingDatabase::GetGenId(Conn(), QStringLiteral("RSS_SEQ")), first + 1);
    // An unknown generator name throws rather than returning a number.
    EXPECT_THROW(TRankingDatabase::GetGenId(Conn(), QStringLiteral("NO_SUCH_SEQ")), EDatabaseError);

    // Each word is wrapped in single quotes with inner quotes doubled, and the words are joined by
    // bare commas. For example, "''" becomes a quote, four quotes, a quote: six quotes in all. An
    // empty list gives an empty string, while an empty word still gives ''.
    const struct
    {
        QStringList words;
        QString joined;
    } cases[] = {
        {{"a", "b'c"}, "'a','b''c'"},
        {{}, ""},
        {{"''"}, "''''''"},
        {{"楽天", ""}, "'楽天',''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRankingDatabase::MakeJoinWords(c.words), c.joined);
}

TEST_F(RankingDbTest, CreatingOverAnExistingFileReplacesIt)
{
    CreateAtVersion6();
    TRankingDatabase::ExecuteSQL(
        Conn(), {QStringLiteral("insert into RSS (ID, NAME, WEBURL, RSSURL) values (1, 'a', 'b', 'c')")});
    // Creating at an existing path discards the old contents: the RSS row is gone and the version
    // is back to 0.
    CreateRankingDatabase(Conn(), Path, -1);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 0);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from RSS")), QStringList{"0"});
}

TEST_F(RankingDbTest, OpeningBadPathsLeavesThemAlone)
{
    const QString missing = TempPath(QStringLiteral("missing.fdb"));
    try {
        OpenRankingDatabase(Conn(), missing);
        FAIL();
    } catch (const Exception& e) {
        // The message is matched exactly: the Japanese text, CRLF, then the full path.
        EXPECT_EQ(e.Message(), QStringLiteral("ファイルが見つかりません。\r\n") + missing);
    }
    const QString text = TempPath(QStringLiteral("notes.txt"));
    WriteFileBytes(text, "not a database");
    // A file that is not a database fails with EDatabaseError, and its bytes are left unchanged,
    // so a failed open never initialises or overwrites the file.
    EXPECT_THROW(OpenRankingDatabase(Conn(), text), EDatabaseError);
    EXPECT_EQ(ReadFileBytes(text), QByteArray("not a database"));
    // The failed open still leaves the new path as the module's database name, with the connection
    // closed.
    EXPECT_EQ(Module.GetDatabaseName(), text) << "the new parameters stay set";
    EXPECT_FALSE(Conn().Connected());

    // Creating inside a folder that does not exist fails without creating that folder.
    EXPECT_THROW(CreateRankingDatabase(Conn(), TempPath(QStringLiteral("no/folder/x.fdb")), -1),
                 EDatabaseError);
    EXPECT_FALSE(QDir(TempPath(QStringLiteral("no"))).exists());
}

TEST_F(RankingDbTest, SetDatabaseNameReconnectsOnNextUse)
{
    CreateAtVersion6();
    const QString other = TempPath(QStringLiteral("other.fdb"));
    // The connection now points at the version-0 file named other.fdb.
    CreateRankingDatabase(Conn(), other, -1);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 0);
    // Changing the name drops the connection at once, and the next query reconnects to the
    // version-6 file.
    Module.SetDatabaseName(Path);
    EXPECT_FALSE(Conn().Connected());
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
    EXPECT_TRUE(Conn().Connected());
}

TEST_F(RankingDbTest, ASecondProgramOnTheSameFileGetsAMessageNotAHang)
{
    CreateAtVersion6();
    // The fixture's own connection is closed first, so that only the helper process holds the
    // file.
    Conn().Close();
    QProcess holder;
    // RAVEL_DB_HOLDER is the helper program; it opens the file given as its argument and prints
    // "ready" once it holds it.
    holder.start(QStringLiteral(RAVEL_DB_HOLDER), {Path});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));
    try {
        // While the helper holds the file, the open must fail quickly with a message containing
        // "already opened" instead of waiting.
        OpenRankingDatabase(Conn(), Path);
        ADD_FAILURE() << "the file opened twice";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("already opened"))) << e.Message().toStdString();
    }
    // Closing the helper's input is how the test lets it finish; after that the file opens
    // normally and still reads version 6.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    OpenRankingDatabase(Conn(), Path);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
}
