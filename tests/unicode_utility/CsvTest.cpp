/*
 * Checks the CSV helpers in the order they are used: one row becomes a line of text with quoting
 * chosen per cell by a mode, comma text of a list splits back into that list, a file writer opens,
 * writes rows in a chosen code page and copies itself to a backup, and a lenient reader turns text
 * or file bytes into a table of padded rows. Writer and reader are then run back to back, and
 * column letters, sort keys and equality helpers are pinned. The file tests derive from
 * TempHomeTest, which supplies TempPath and the byte read and write helpers.
 */
#include "CSV.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Table = TStringDynArrayArray;

// ---------------------------------------------------------------------------------------------
// One row to one line

TEST(CsvRowToText, QuotesEachCellByTheMode)
{
    const auto cqDefault = TCsvUtility::cqDefault;
    const auto cqAll = TCsvUtility::cqAll;
    const auto cqBlank = TCsvUtility::cqBlank;
    const auto cqNone = TCsvUtility::cqNone;
    // Each case gives the cells, the text every line break in a cell turns into, the quoting mode
    // and the line expected. Every CR LF, lone CR and lone LF becomes Linefeed: with "\r" the cell
    // "x\r\ny" becomes "x\ry" and is quoted, while with "<br>" it becomes "x<br>y" and stays bare.
    // Under cqDefault a cell holding a space, tab, quote or break is quoted and inner quotes are
    // doubled, a lone empty cell becomes "" while empty cells beside others stay bare, full-width
    // punctuation stays bare and NUL is dropped.
    const struct
    {
        TStringDynArray Cells;
        QString Linefeed;
        TCsvUtility::TCellQuotation Mode;
        QString Expected;
    } cases[] = {
        {{u"a"_s, u"b c"_s, u""_s}, u"\r"_s, cqDefault, u"a,\"b c\","_s},
        {{u"x\r\ny"_s}, u"\r"_s, cqDefault, u"\"x\ry\""_s},
        {{u"x\ry"_s}, u"\r"_s, cqDefault, u"\"x\ry\""_s},
        {{u"x\ny"_s}, u"\r"_s, cqDefault, u"\"x\ry\""_s},
        {{u"x\r\ny\rz"_s}, u"\n"_s, cqDefault, u"\"x\ny\nz\""_s},
        {{u"x\r\ny"_s}, u"<br>"_s, cqDefault, u"x<br>y"_s},
        {{u"x\r\ny"_s}, u""_s, cqDefault, u"xy"_s},
        {{u"say \"hi\""_s}, u"\r"_s, cqDefault, u"\"say \"\"hi\"\"\""_s},
        {{u"a\"b"_s}, u"\r"_s, cqNone, u"a\"b"_s},
        {{u"a,b"_s, u"c\nd"_s}, u"\n"_s, cqNone, u"a,b,c\nd"_s},
        {{u" "_s, u"\t"_s}, u"\r"_s, cqDefault, u"\" \",\"\t\""_s},
        {{u"日本語～①"_s, u"全角\u3000空白"_s, u"全角，読点"_s},
         u"\r"_s,
         cqDefault,
         u"日本語～①,全角\u3000空白,全角，読点"_s},
        {{u""_s}, u"\r"_s, cqDefault, u"\"\""_s},
        {{u""_s}, u"\r"_s, cqAll, u"\"\""_s},
        {{u""_s}, u"\r"_s, cqBlank, u""_s},
        {{u""_s}, u"\r"_s, cqNone, u""_s},
        {{u""_s, u""_s}, u"\r"_s, cqDefault, u","_s},
        {{}, u"\r"_s, cqDefault, u""_s},
        {{}, u"\r"_s, cqAll, u""_s},
        {{u"a"_s, u""_s, u"b\"c"_s}, u"\r"_s, cqAll, u"\"a\",\"\",\"b\"\"c\""_s},
        {{u"a"_s, u""_s, u"b"_s}, u"\r"_s, cqBlank, u"\"a\",,\"b\""_s},
        {{QString(u"a\0b"_s)}, u"\r"_s, cqDefault, u"ab"_s},
    };
    // The expected line is streamed with a failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(TCsvUtility::RowToText(c.Cells, c.Linefeed, c.Mode), c.Expected)
            << c.Expected.toStdString();
}

// Every row ends in CR LF whatever Linefeed is, an empty row gives a bare CR LF and an empty table
// gives an empty string.
TEST(CsvRowToText, CsvToTextEndsEveryRowWithCrLf)
{
    EXPECT_EQ(TCsvUtility::CsvToText({}, u"\r"_s), QString());
    EXPECT_EQ(TCsvUtility::CsvToText({{u"a"_s, u"b"_s}, {}, {u"c d"_s}}, u"\r"_s),
              u"a,b\r\n\r\n\"c d\"\r\n"_s);
}

// ---------------------------------------------------------------------------------------------
// Comma text of a list

TEST(CsvCommaText, EveryListReadsBackAsItWasWritten)
{
    // NUL is used inside items because the comma text has to carry it through and split it back
    // out.
    const QChar nul(0);
    const QStringList cases[] = {
        {},
        {u""_s},
        {u""_s, u""_s},
        {u"a"_s, u""_s},
        {u""_s, u"a"_s},
        {u"a b"_s, u"\"q\""_s, u"x,y"_s, u"\t"_s, u"\r\n"_s},
        {u"ab"_s + nul + u"cd"_s},
        {nul},
        {nul, nul},
        {u"a"_s, nul},
        {nul, u"a"_s},
        {u"ab"_s + nul},
        {nul + u"ab"_s},
        {u" "_s + nul + u" "_s},
        {u"a "_s + nul + u"b"_s},
        {u"\""_s + nul + u"\""_s},
        {u"x"_s + nul + u","_s, nul + u" "_s},
        {u"日本語"_s, u"全角，カンマ"_s, u"\u3000"_s},
    };
    // A failure prints the text in hex so that NUL, tabs and blanks can be seen.
    for (const QStringList& items : cases) {
        const QString text = TCsvUtility::CommaText(items);
        EXPECT_EQ(TCsvUtility::SplitCommaText(text), items) << text.toUtf8().toHex(' ').toStdString();
    }
}

// Every list of up to three items of up to two characters drawn from the characters that matter.
TEST(CsvCommaText, EveryShortListOfAwkwardItemsReadsBack)
{
    // The characters that change how comma text splits: a letter, space, quote, comma, NUL and
    // tab.
    const QChar alphabet[] = {u'a', u' ', u'"', u',', QChar(0), u'\t'};
    // Items are the empty string, each single character and each ordered pair: 1 + 6 + 36 = 43
    // items.
    QStringList items{QString()};
    for (const QChar c : alphabet) {
        items << QString(c);
        for (const QChar d : alphabet)
            items << QString(c) + d;
    }
    // Each round extends only the lists of the previous length, so the lists cover lengths 0 to 3:
    // 1 + 43 + 1849 + 79507 = 81400 lists.
    std::vector<QStringList> lists{{}};
    for (int length = 1; length <= 3; ++length) {
        std::vector<QStringList> longer;
        for (const QStringList& list : lists)
            if (list.size() == length - 1)
                for (const QString& item : items)
                    longer.push_back(list + QStringList{item});
        lists.insert(lists.end(), longer.begin(), longer.end());
    }
    // Failures are counted rather than expected one by one, so a broken split reports one line
    // instead of thousands.
    int wrong = 0;
    for (const QStringList& list : lists)
        wrong += TCsvUtility::SplitCommaText(TCsvUtility::CommaText(list)) != list;
    EXPECT_EQ(wrong, 0) << "of " << lists.size();
}

TEST(CsvCommaText, BlanksAreTheControlCharactersAndTheSpaceButNotNul)
{
    const QChar nul(0);
    const struct
    {
        QString Text;
        QStringList Items;
    } cases[] = {
        {u""_s, {}},
        {u" \t\r\n"_s, {}},
        {u" a b ,c,"_s, {u"a"_s, u"b"_s, u"c"_s, u""_s}},
        {u"\"a\"\"b\" ,\"unclosed"_s, {u"a\"b"_s, u"unclosed"_s}},
        {QString(nul), {QString(nul)}},
        {u" "_s + nul + u" "_s, {QString(nul)}},
        {u"a"_s + nul + u"b,c"_s, {u"a"_s + nul + u"b"_s, u"c"_s}},
        {u"\""_s + nul + u"\","_s + nul, {QString(nul), QString(nul)}},
        {u"a,"_s + nul, {u"a"_s, QString(nul)}},
        {u"\u0001a\u001f"_s, {u"a"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCsvUtility::SplitCommaText(c.Text), c.Items) << c.Text.toUtf8().toHex(' ').toStdString();
}

// ---------------------------------------------------------------------------------------------
// The file writer

class CsvFileTest : public TempHomeTest
{
protected:
    // Reads the whole file so each test can compare exact bytes, preamble included.
    QByteArray Bytes(const QString& path) { return ReadFileBytes(path); }
};

// Open(true) empties the file and writes the preamble; Open(false) appends. A missing file is
// created and gets the preamble either way. IsNewFile reports whether the file was empty when
// opened. Rows end in CR LF even though Linefeed is "\r".
TEST_F(CsvFileTest, OpenCreatesEmptiesOrAppends)
{
    const QString path = TempPath(u"a.csv"_s);
    {
        // A missing file is created with the preamble even when appending was asked for.
        TCsvSaveFile f(path, u"\r"_s, 65001, TCsvUtility::cqDefault);
        ASSERT_TRUE(f.Open(false));
        EXPECT_TRUE(f.IsNewFile());
        // Write accepts both TStringDynArray and QStringList rows.
        EXPECT_TRUE(f.Write(TStringDynArray{u"h"_s}));
    }
    // Each writer lives in its own block, so the previous one is gone before the next opens the
    // same path.
    EXPECT_EQ(Bytes(path), QByteArray("\xEF\xBB\xBFh\r\n"));
    {
        TCsvSaveFile f(path, u"\r"_s, 65001, TCsvUtility::cqDefault);
        ASSERT_TRUE(f.Open(false));
        EXPECT_FALSE(f.IsNewFile());
        EXPECT_TRUE(f.Write(QStringList{u"x"_s, u"y"_s}));
    }
    EXPECT_EQ(Bytes(path), QByteArray("\xEF\xBB\xBFh\r\nx,y\r\n"));
    {
        TCsvSaveFile f(path, u"\r"_s, 65001, TCsvUtility::cqDefault);
        ASSERT_TRUE(f.Open(true));
        EXPECT_TRUE(f.IsNewFile());
    }
    EXPECT_EQ(Bytes(path), QByteArray("\xEF\xBB\xBF"));

    // An existing empty file is appended to: no preamble, but still new.
    const QString empty = TempPath(u"empty.csv"_s);
    WriteFileBytes(empty, {});
    TCsvSaveFile f(empty, u"\r"_s, 65001, TCsvUtility::cqDefault);
    ASSERT_TRUE(f.Open(false));
    EXPECT_TRUE(f.IsNewFile());
    EXPECT_TRUE(f.Write(TStringDynArray{u"a"_s}));
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(Bytes(empty), QByteArray("a\r\n"));
}

// Code page 0 gives the same bytes as 932 with no preamble; 65001, 1200 and 1201 each write their
// own mark first, and 1200 and 1201 differ in byte order.
TEST_F(CsvFileTest, PreambleAndBytesFollowTheCodePage)
{
    const struct
    {
        quint16 CodePage;
        QByteArray Expected;
    } cases[] = {
        {0, QByteArray("\x93\xfa,a\r\n")},
        {932, QByteArray("\x93\xfa,a\r\n")},
        {65001, QByteArray("\xEF\xBB\xBF\xE6\x97\xA5,a\r\n")},
        {1200, QByteArray("\xFF\xFE\xE5\x65,\0a\0\r\0\n\0", 12)},
        {1201, QByteArray("\xFE\xFF\x65\xE5\0,\0a\0\r\0\n", 12)},
    };
    for (const auto& c : cases) {
        const QString path = TempPath(u"cp%1.csv"_s.arg(c.CodePage));
        TCsvSaveFile f(path, u"\r"_s, c.CodePage, TCsvUtility::cqDefault);
        ASSERT_TRUE(f.Open(true));
        ASSERT_TRUE(f.Write(TStringDynArray{u"日"_s, u"a"_s}));
        ASSERT_TRUE(f.Close());
        // Comparing hex text makes a mismatch print as readable bytes.
        EXPECT_EQ(Bytes(path).toHex(' '), c.Expected.toHex(' ')) << c.CodePage;
    }
}

// A path whose folder does not exist makes Open fail in both modes and Write fail after it,
// without an exception.
TEST_F(CsvFileTest, FailuresComeBackAsFalse)
{
    TCsvSaveFile missing(TempPath(u"no/such/folder/a.csv"_s), u"\r"_s, 0, TCsvUtility::cqDefault);
    EXPECT_FALSE(missing.Open(true));
    EXPECT_FALSE(missing.Open(false));
    EXPECT_FALSE(missing.Write(TStringDynArray{u"a"_s}));
    TCsvUtility::SaveToFile(TempPath(u"no/such/folder/a.csv"_s), {{u"a"_s}}, u"\r"_s, true);
    // SaveToFile on that path must not create the missing folders.
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"no/such/folder"_s)));

    // Before Open and after Close nothing is written.
    const QString path = TempPath(u"closed.csv"_s);
    // With code page 0 Open(true) writes no preamble, so the file stays empty when every Write is
    // refused before Open and after Close.
    TCsvSaveFile f(path, u"\r"_s, 0, TCsvUtility::cqDefault);
    EXPECT_FALSE(f.Write(TStringDynArray{u"a"_s}));
    ASSERT_TRUE(f.Open(true));
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Write(TStringDynArray{u"a"_s}));
    EXPECT_EQ(Bytes(path), QByteArray());
}

// /dev/full opens for writing but refuses every byte written to it, so the test is skipped where
// it is not writable.
TEST_F(CsvFileTest, ADeviceThatRefusesTheBytesIsReportedAtTheLatestOnClose)
{
    if (!QFileInfo(u"/dev/full"_s).isWritable())
        GTEST_SKIP() << "no /dev/full";
    TCsvSaveFile f(u"/dev/full"_s, u"\r"_s, 0, TCsvUtility::cqDefault);
    ASSERT_TRUE(f.Open(true));
    bool written = true;
    // Writes up to 10000 rows and stops at the first Write that reports failure.
    for (int i = 0; i < 10000 && written; ++i)
        written = f.Write(TStringDynArray{u"row"_s, QString::number(i)});
    EXPECT_FALSE(written); // nothing waits in a buffer: the row that fails says so
    // Passes when a write already failed; otherwise Close would have to report the failure.
    EXPECT_FALSE(written && f.Close());
}

// The last argument of SaveToFile empties the file first when true. The first row is a header,
// written only when the file was new or empty, so appending the same table adds only the data row.
// The cell "x\r\ny" becomes "x\ry" under Linefeed "\r" and is quoted.
TEST_F(CsvFileTest, SaveToFileWritesTheHeaderOnlyIntoANewOrEmptyFile)
{
    const QString path = TempPath(u"s.csv"_s);
    const Table rows{{u"name"_s, u"note"_s}, {u"a"_s, u"x\r\ny"_s}};
    TCsvUtility::SaveToFile(path, rows, u"\r"_s, false);
    EXPECT_EQ(Bytes(path), QByteArray("name,note\r\na,\"x\ry\"\r\n"));
    TCsvUtility::SaveToFile(path, rows, u"\r"_s, false);
    EXPECT_EQ(Bytes(path), QByteArray("name,note\r\na,\"x\ry\"\r\na,\"x\ry\"\r\n"));
    TCsvUtility::SaveToFile(path, rows, u"\r"_s, true);
    EXPECT_EQ(Bytes(path), QByteArray("name,note\r\na,\"x\ry\"\r\n"));

    // These four combinations of WriteFirstLine's three flags are pinned: all false and all true
    // give true; true, true, false and false, true, true give false.
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(false, false, false));
    EXPECT_TRUE(TCsvSaveFile::WriteFirstLine(true, true, true));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(true, true, false));
    EXPECT_FALSE(TCsvSaveFile::WriteFirstLine(false, true, true));
}

// The backup name swaps only the last suffix for ".bak", so data.v1.csv backs up to data.v1.bak.
// With no file yet, Backup still returns true and makes nothing.
TEST_F(CsvFileTest, BackupCopiesBesideTheFile)
{
    const QString path = TempPath(u"data.v1.csv"_s);
    TCsvSaveFile f(path, u"\r"_s, 0, TCsvUtility::cqDefault);
    EXPECT_TRUE(f.Backup());
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"data.v1.bak"_s)));

    // An existing backup is replaced by the file's current contents.
    WriteFileBytes(path, "new");
    WriteFileBytes(TempPath(u"data.v1.bak"_s), "old");
    EXPECT_TRUE(f.Backup());
    EXPECT_EQ(Bytes(TempPath(u"data.v1.bak"_s)), QByteArray("new"));
}

// Each Write reaches the file at once, so a reader or a Backup taken while the writer is still
// open sees every row written so far.
TEST_F(CsvFileTest, WhatReadsOrCopiesTheFileSeesEveryRowWritten)
{
    const QString path = TempPath(u"open.csv"_s);
    TCsvSaveFile f(path, u"\r"_s, 65001, TCsvUtility::cqDefault);
    ASSERT_TRUE(f.Open(true));
    ASSERT_TRUE(f.Write(TStringDynArray{u"a"_s, u"b"_s}));
    EXPECT_EQ(Bytes(path), QByteArray("\xEF\xBB\xBF"
                                      "a,b\r\n"));
    ASSERT_TRUE(f.Write(TStringDynArray{u"c"_s}));
    EXPECT_TRUE(f.Backup());
    EXPECT_EQ(Bytes(TempPath(u"open.bak"_s)), QByteArray("\xEF\xBB\xBF"
                                                         "a,b\r\nc\r\n"));
}

// The folder is made read-and-execute only so the old backup cannot be removed, and Backup must
// then return false.
TEST_F(CsvFileTest, BackupFailsWhenTheOldBackupCannotGo)
{
    const QString locked = TempPath(u"locked/x.csv"_s);
    ASSERT_TRUE(QDir().mkpath(TempPath(u"locked"_s)));
    WriteFileBytes(locked, "x");
    WriteFileBytes(TempPath(u"locked/x.bak"_s), "old");
    QFile::setPermissions(TempPath(u"locked"_s), QFile::ReadOwner | QFile::ExeOwner);
    TCsvSaveFile l(locked, u"\r"_s, 0, TCsvUtility::cqDefault);
    // Where the old backup can still be removed, folder permissions are not enforced, so write
    // access is restored and the test is skipped.
    if (QFile(TempPath(u"locked/x.bak"_s)).remove()) {
        QFile::setPermissions(TempPath(u"locked"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    EXPECT_FALSE(l.Backup());
    // Write access is given back so the temporary folder can be deleted afterwards.
    QFile::setPermissions(TempPath(u"locked"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ---------------------------------------------------------------------------------------------
// The reader

TEST(CsvReadData, ParsesLeniently)
{
    // A vertical tab outside quotes ends a row and inside quotes becomes a line feed.
    const QString VT = u"\v"_s;
    // As these cases show, rows are padded with empty cells to the widest row, empty cells at a
    // row's end are dropped, an all-empty row in the middle stays as one empty cell while one at
    // the end is dropped, and HeaderRow leading rows are skipped.
    const struct
    {
        QString Text;
        qint32 HeaderRow;
        Table Expected;
    } cases[] = {
        {u""_s, 0, {}},
        {u"a,b"_s, 0, {{u"a"_s, u"b"_s}}},
        {u"a,b\nc,d,e\n"_s, 0, {{u"a"_s, u"b"_s, u""_s}, {u"c"_s, u"d"_s, u"e"_s}}},
        {u"a\n,,\nb\n"_s, 0, {{u"a"_s}, {u""_s}, {u"b"_s}}},
        {u"a,b\n,,\n"_s, 0, {{u"a"_s, u"b"_s}}},
        {u"a,\n"_s, 0, {{u"a"_s}}},
        {u"\"x,\ny\",z"_s, 0, {{u"x,\ny"_s, u"z"_s}}},
        {u"\"a\"\"b\""_s, 0, {{u"a\"b"_s}}},
        {u"\"a\"tail,b"_s, 0, {{u"atail"_s, u"b"_s}}},
        {u"a\"b,c"_s, 0, {{u"a\"b"_s, u"c"_s}}},
        {u" \"a\",b"_s, 0, {{u" \"a\""_s, u"b"_s}}},
        {u"a,b\r\nc,d\r\n"_s, 0, {{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}}},
        {u"\"x\ry\",z\r\n"_s, 0, {{u"xy"_s, u"z"_s}}},
        {u"a\rb\nc\r\nd"_s, 0, {{u"ab"_s}, {u"c"_s}, {u"d"_s}}},
        {u"a"_s + VT + u"b,\"c"_s + VT + u"d\""_s, 0, {{u"a"_s, u""_s}, {u"b"_s, u"c\nd"_s}}},
        {u"a,\"open\nrest,more"_s, 0, {{u"a"_s, u"open\nrest,more"_s}}},
        {u"\"\",x"_s, 0, {{u""_s, u"x"_s}}},
        {u"\x01"
         u"a\x7f\u0080\tb\u00e9"_s,
         0,
         {{u"a\tb\u00e9"_s}}},
        {u"h1\nh2\nd1\nd2"_s, 2, {{u"d1"_s}, {u"d2"_s}}},
        {u"h1\nh2"_s, 5, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCsv::ReadData(c.Text, c.HeaderRow), c.Expected) << c.Text.toStdString();
}

// ReadData and LoadFromString throw EArgumentException for a negative header row, whereas
// LoadFromFile returns false and sets FErrorMessage.
TEST(CsvReadData, ANegativeHeaderRowIsRefused)
{
    try {
        TCsv::ReadData(u"a"_s, -1);
        FAIL() << "no exception";
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), u"見出し行の行番号が不正です。"_s);
    }
    TCsv csv;
    EXPECT_THROW(csv.LoadFromString(u"a"_s, -1), EArgumentException);
}

// The widest row sets the column count, here 3, and shorter rows read back padded. GetCell answers
// an empty string out of range while GetRow throws EListError.
TEST(CsvReadData, TheTableAnswersByPosition)
{
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromString(u"a,b\nc,d,e\nf"_s, 0));
    EXPECT_EQ(csv.GetRowSize(), 3);
    EXPECT_EQ(csv.GetColSize(), 3);
    EXPECT_EQ(csv.GetCell(1, 2), u"e"_s);
    EXPECT_EQ(csv.GetCell(3, 0), QString());
    EXPECT_EQ(csv.GetCell(0, -1), QString());
    EXPECT_EQ(csv.GetRow(2), (TStringDynArray{u"f"_s, u""_s, u""_s}));
    EXPECT_THROW(csv.GetRow(3), EListError);
    // GetRows returns rows in the order asked, not in table order.
    EXPECT_EQ(csv.GetRows({2, 0}), (Table{{u"f"_s, u""_s, u""_s}, {u"a"_s, u"b"_s, u""_s}}));
    // Each pair holds the row's index and its cells.
    const TCsv::TRowMapDynArray all = csv.GetCellWithRow();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].first, 1);
    EXPECT_EQ(all[1].second, csv.GetRow(1));
    const TCsv::TRowMapDynArray some = csv.GetRowsWithRow(std::vector<qint32>{2});
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].first, 2);
    EXPECT_EQ(some[0].second, csv.GetRow(2));
}

class CsvLoadTest : public TempHomeTest
{
};

// A failed LoadFromFile keeps the table loaded before it and leaves a message in FErrorMessage.
TEST_F(CsvLoadTest, FileProblemsGiveTheMessages)
{
    const QString missing = TempPath(u"missing.csv"_s);
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromString(u"keep"_s, 0));
    EXPECT_FALSE(csv.LoadFromFile(missing));
    EXPECT_FALSE(csv.FErrorMessage.isEmpty());
    EXPECT_EQ(csv.GetCell(0, 0), u"keep"_s);

    // TCsvUtility::LoadFromFile throws EInOutError with a fixed message, while TCsv::ReadFile
    // throws an Exception whose message ends with the path.
    try {
        TCsvUtility::LoadFromFile(missing);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), u"CSVファイルの読み込みに失敗しました。"_s);
    }
    try {
        TCsv::ReadFile(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"ファイルの読み込みに失敗しました。"_s + missing);
    }

    const QString file = TempPath(u"ok.csv"_s);
    WriteFileBytes(file, "a,b\n");
    EXPECT_FALSE(csv.LoadFromFile(file, -1));
    EXPECT_EQ(csv.FErrorMessage, u"見出し行の行番号が不正です。"_s);
    EXPECT_EQ(TCsv::ReadFile(file), (Table{{u"a"_s, u"b"_s}}));
}

// The reader detects the encoding and strips a UTF-8 or UTF-16 mark. In "mixed" a lone CR is
// dropped, rows are padded to two cells and the unclosed quote runs to the end.
TEST_F(CsvLoadTest, BadBytesAndMarksNeverFail)
{
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        Table Expected;
    } cases[] = {
        {"empty", QByteArray(), {}},
        {"bom", QByteArray("\xEF\xBB\xBF\xE6\x97\xA5,b\r\n"), {{u"日"_s, u"b"_s}}},
        {"utf16", QByteArray("\xFF\xFE\x61\0,\0\x62\0", 8), {{u"a"_s, u"b"_s}}},
        {"mixed", QByteArray("a\rb\nc\r\nd,\"e"), {{u"ab"_s, u""_s}, {u"c"_s, u""_s}, {u"d"_s, u"e"_s}}},
    };
    for (const auto& c : cases) {
        const QString path = TempPath(QString::fromLatin1(c.Name));
        WriteFileBytes(path, c.Bytes);
        TCsv csv;
        ASSERT_TRUE(csv.LoadFromFile(path)) << c.Name;
        EXPECT_EQ(csv.GetCells(), c.Expected) << c.Name;
    }

    // Shift-JIS lead bytes with nothing valid after them, and bytes no code page uses.
    const QString bad = TempPath(u"bad.csv"_s);
    // Bytes that decode to nothing valid must still load; only the table's shape and the first
    // character of the last cell are checked, since what replaces the bad bytes is left open.
    WriteFileBytes(bad, QByteArray("\x93\xfa\x96\x7b,\x82\r\n\xff\xfe\xfd,x\x81"));
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromFile(bad));
    EXPECT_EQ(csv.GetRowSize(), 2);
    EXPECT_EQ(csv.GetColSize(), 2);
    EXPECT_EQ(csv.GetCell(1, 1).left(1), u"x"_s);
}

// 200000 lines of a quoted comma, a doubled quote and multibyte text; reserve avoids growing the
// buffer line by line.
TEST_F(CsvLoadTest, ALargeFileIsReadWhole)
{
    const QByteArray line("\x93\xfa\x96\x7b,\"a,b\",123,\"x\"\"y\"\r\n");
    QByteArray bytes;
    bytes.reserve(line.size() * 200000);
    for (int i = 0; i < 200000; ++i)
        bytes += line;
    const QString path = TempPath(u"large.csv"_s);
    WriteFileBytes(path, bytes);
    TCsv csv;
    ASSERT_TRUE(csv.LoadFromFile(path));
    EXPECT_EQ(csv.GetRowSize(), 200000);
    EXPECT_EQ(csv.GetRow(199999), (TStringDynArray{u"日本"_s, u"a,b"_s, u"123"_s, u"x\"y"_s}));
}

// Files of several MiB are decoded a piece at a time: a quoted cell across a piece's end, a
// mark-like character starting a line and bad bytes before a line feed read as in one piece.
TEST_F(CsvLoadTest, ALargeFileReadsAsItsWholeText)
{
    // Each line repeats until the bytes reach at least 3 MiB, 3145728 bytes, so the file is
    // decoded in several pieces.
    const struct
    {
        const char* Name;
        QByteArray Head;
        QByteArray Line;
    } cases[] = {
        {"sjis", "", "\x93\xfa\x96\x7b,\"a\nb,\x82\xa0\",\x81\n"},
        {"utf8 mark", "\xEF\xBB\xBF", "\xE6\x97\xA5,\"a\nb\",x\n\xEF\xBB\xBFz,\xE3\n"},
        {"euc", "", "\xC6\xFC\xCB\xDC,\"\xA4\xA2\n\",\x8F\n"},
    };
    for (const auto& c : cases) {
        QByteArray bytes = c.Head;
        while (bytes.size() < 3 * 1024 * 1024)
            bytes += c.Line;
        const QString path = TempPath(QString::fromLatin1(c.Name));
        WriteFileBytes(path, bytes);
        TCsv csv;
        ASSERT_TRUE(csv.LoadFromFile(path)) << c.Name;
        // The reference is the whole byte string converted and parsed in one go; the piecewise
        // load must give exactly the same table.
        const Table whole = TCsv::ReadData(Utility::Common::TStringUtils::ToUnicode(RawByteString(bytes)), 0);
        EXPECT_EQ(csv.GetRowSize(), qint32(whole.size())) << c.Name;
        // EXPECT_TRUE is used so a failure does not print two tables of several MiB.
        EXPECT_TRUE(csv.GetCells() == whole) << c.Name;
    }
}

// With header row 1 the parser skips "skip", takes "id,name,id" as the header and the two lines
// after it as data. IsHeaderContains is case-sensitive and true for an empty list.
TEST_F(CsvLoadTest, ParserLooksCellsUpByHeaderName)
{
    const QString path = TempPath(u"p.csv"_s);
    WriteFileBytes(path, "skip\nid,name,id\n1,one,x\n2,two\n");
    const std::shared_ptr<TCSVParser::ICSVData> data = TCSVParser::LoadFromFile(path, 1);
    ASSERT_TRUE(data->GetIsOk());
    EXPECT_EQ(data->GetRowCount(), 2);
    EXPECT_TRUE(data->IsHeaderContains({u"id"_s, u"name"_s}));
    EXPECT_TRUE(data->IsHeaderContains(TStringDynArray{}));
    EXPECT_FALSE(data->IsHeaderContains({u"id"_s, u"Name"_s}));

    QStringList seen;
    std::unique_ptr<TCSVParser::TRowEnumerator> rows = data->GetEnumerator();
    while (rows->MoveNext()) {
        const TCSVParser::TRow row = rows->GetCurrent();
        // The repeated "id" answers its first column, so row 1 gives "1"; the short second row
        // gives an empty string for column 2.
        seen << row.GetCell(u"id"_s) + u":"_s + row.GetCell(u"name"_s) + u":"_s + row.GetCell(2);
    }
    EXPECT_EQ(seen, (QStringList{u"1:one:x"_s, u"2:two:"_s}));

    // Rows keep the header alive after the data goes.
    const TCSVParser::TRow kept = data->GetRow(1);
    // An unknown column name and a row index past the end both throw EListError.
    EXPECT_THROW(kept.GetCell(u"none"_s), EListError);
    EXPECT_THROW(data->GetRow(2), EListError);
    // A header built from an initializer list refuses duplicate names, while one built from a
    // TStringDynArray accepts them and maps the name to its first column.
    EXPECT_THROW(TCSVParser::THeader({u"a"_s, u"a"_s}), EListError);
    EXPECT_EQ(TCSVParser::THeader(TStringDynArray{u"a"_s, u"a"_s}).GetCol(u"a"_s), 0);
}

// A one-line file is all header: loading succeeds with no data rows and the enumerator yields
// nothing.
TEST_F(CsvLoadTest, ParserOverAHeaderOnlyOrMissingFile)
{
    const QString one = TempPath(u"one.csv"_s);
    WriteFileBytes(one, "a,b");
    const auto header = TCSVParser::LoadFromFile(one);
    EXPECT_TRUE(header->GetIsOk());
    EXPECT_EQ(header->GetRowCount(), 0);
    EXPECT_FALSE(header->GetEnumerator()->MoveNext());

    // A missing file does not throw; the result reports failure with a message and no rows. A
    // negative header row throws.
    const auto missing = TCSVParser::LoadFromFile(TempPath(u"missing.csv"_s));
    EXPECT_FALSE(missing->GetIsOk());
    EXPECT_FALSE(missing->GetErrorMessage().isEmpty());
    EXPECT_EQ(missing->GetRowCount(), 0);
    EXPECT_THROW(TCSVParser::LoadFromFile(one, -1), EArgumentException);
}

// ---------------------------------------------------------------------------------------------
// Writer and reader together

TEST_F(CsvLoadTest, AwkwardCellsSurviveTheWriterAndTheReader)
{
    // Cells with every kind of quote, break, blank and wide character, written with Linefeed "\n".
    const Table written{
        {u"comma,cell"_s, u"quote \"q\""_s, u"cr\rcell"_s, u"lf\ncell"_s},
        {u"crlf\r\ncell"_s, u"  blanks  "_s, u""_s, u"日本語～①テキスト"_s},
        {u"全角\u3000空白"_s, u"タイ語 ก"_s, u"\"\""_s, u"末尾"_s},
    };
    // Line breaks come back as LF; the Thai letter has no place in 932.
    Table expected = written;
    expected[0][2] = u"cr\ncell"_s;
    expected[1][0] = u"crlf\ncell"_s;
    Table expected932 = expected;
    expected932[2][1] = u"タイ語 ?"_s;

    // With Preamble the file is created by Open(true) and gets the code page's mark; without it an
    // empty file is made first and appended to, so no mark is written.
    const struct
    {
        quint16 CodePage;
        bool Preamble;
        QByteArray Start;
    } cases[] = {
        {932, false, QByteArray("\"comma,cell\"")},
        {65001, true, QByteArray("\xEF\xBB\xBF\"comma")},
        {65001, false, QByteArray("\"comma,cell\"")},
    };
    for (const auto& c : cases) {
        const QString path = TempPath(u"pair-%1-%2.csv"_s.arg(c.CodePage).arg(c.Preamble));
        if (!c.Preamble)
            WriteFileBytes(path, {}); // appending to an empty file writes no preamble
        {
            TCsvSaveFile f(path, u"\n"_s, c.CodePage, TCsvUtility::cqDefault);
            ASSERT_TRUE(f.Open(c.Preamble));
            ASSERT_TRUE(f.Write(written, false, false));
            ASSERT_TRUE(f.Close());
        }
        EXPECT_TRUE(ReadFileBytes(path).startsWith(c.Start)) << c.CodePage;
        TCsv csv;
        // LoadFromFile takes no code page, so the reader has to tell 932 from 65001 with or
        // without a mark.
        ASSERT_TRUE(csv.LoadFromFile(path));
        EXPECT_EQ(csv.GetCells(), c.CodePage == 932 ? expected932 : expected) << c.CodePage << c.Preamble;
    }
}

// ---------------------------------------------------------------------------------------------
// Column names

TEST(CsvColumnNames, NamesAndIndexesGoBothWays)
{
    // Column names count in base 26 with no zero digit: 26 one-letter names and 676 two-letter
    // names come first, so 701 is ZZ and 702 is AAA. XFD, 16383, is the last column.
    const struct
    {
        qint32 Index;
        QString Name;
    } cases[] = {{0, u"A"_s},   {25, u"Z"_s},   {26, u"AA"_s},   {51, u"AZ"_s},
                 {52, u"BA"_s}, {701, u"ZZ"_s}, {702, u"AAA"_s}, {16383, u"XFD"_s}};
    for (const auto& c : cases) {
        EXPECT_EQ(TCsvUtility::GetColName(c.Index), c.Name);
        EXPECT_EQ(TCsvUtility::TColumnName::Get(c.Index), c.Name);
        EXPECT_EQ(TCsvUtility::GetColIndex(c.Name), c.Index);
    }
    // Indexes below 0 or above 16383 give an empty name.
    EXPECT_EQ(TCsvUtility::GetColName(-1), QString());
    EXPECT_EQ(TCsvUtility::GetColName(16384), QString());
    EXPECT_EQ(TCsvUtility::TColumnName::Get(16384), QString());
    // GetColIndex accepts small ASCII letters too, so "xfd" is 16383 and "aZ" is 51.
    EXPECT_EQ(TCsvUtility::GetColIndex(u"xfd"_s), 16383);
    EXPECT_EQ(TCsvUtility::GetColIndex(u"aZ"_s), 51);
    // Only A to Z and a to z name a column: letters whose capitals are several letters (ß is SS,
    // ﬀ is FF, ﬃ is FFI), other scripts' letters and the dotless i do not.
    for (const QString& bad :
         {u"XFE"_s, u"AAAA"_s, u"A1"_s, u" "_s, u""_s, u"Ａ"_s, u"ß"_s, u"ﬀ"_s, u"ﬃ"_s, u"Aß"_s, u"ı"_s,
          u"İ"_s, u"µ"_s, u"é"_s, u"Ω"_s, u"ａ"_s, u"A\u0301"_s, QString(QChar(0)), u"A"_s + QChar(0)})
        EXPECT_EQ(TCsvUtility::GetColIndex(bad), -1) << bad.toStdString();
}

// Each name is wrapped in the prefix and suffix given; a count of 0 or below gives nothing and the
// count is capped at 16384.
TEST(CsvColumnNames, ListsOfNames)
{
    EXPECT_EQ(TCsvUtility::GetColNames(3, u"["_s, u"]"_s), (TStringDynArray{u"[A]"_s, u"[B]"_s, u"[C]"_s}));
    EXPECT_TRUE(TCsvUtility::GetColNames(0, u"["_s, u"]"_s).empty());
    EXPECT_TRUE(TCsvUtility::GetColNames(-5, {}, {}).empty());
    EXPECT_EQ(TCsvUtility::GetColNames(20000, {}, {}).size(), 16384u);
    // This overload appends to the list given, here with an empty prefix and the suffix "列",
    // keeping "first" in front.
    QStringList names{u"first"_s};
    TCsvUtility::GetColNames(2, names, {}, u"列"_s);
    EXPECT_EQ(names, (QStringList{u"first"_s, u"A列"_s, u"B列"_s}));

    const TStringDynArray all = TCsvUtility::GetAllColNames();
    ASSERT_EQ(all.size(), 16384u);
    EXPECT_EQ(all.back(), u"XFD"_s);
    // After ClearAllColNames the full list is rebuilt equal to the one before.
    TCsvUtility::ClearAllColNames();
    EXPECT_EQ(TCsvUtility::GetAllColNames(), all);
}

// ---------------------------------------------------------------------------------------------
// Sorting

TEST(CsvSorter, OrdersByEachKeyInTurn)
{
    // With the first flag true the title row stays in place. Column 1 with Order 1 puts "9", "2",
    // "10" in that order, descending when compared as text rather than as numbers, and the row
    // lacking column 1 goes last.
    Table data{{u"title"_s, u"n"_s}, {u"b"_s, u"2"_s}, {u"a"_s}, {u"c"_s, u"10"_s}, {u"a"_s, u"9"_s}};
    TSorter::Sort({TSortInfo::Create(1, 1), TSortInfo::Create(0, 0)}, data, true);
    EXPECT_EQ(data,
              (Table{{u"title"_s, u"n"_s}, {u"a"_s, u"9"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"10"_s}, {u"a"_s}}));

    // A row without the column sorts last in ascending order too; Order 2 decides nothing.
    Table plain{{u"b"_s}, {}, {u"a"_s, u"x"_s}};
    // The two rows without column 1 tie, and Order 2 does not reorder them.
    TSorter::Sort({TSortInfo::Create(1, 0), TSortInfo::Create(0, 2)}, plain, false);
    EXPECT_EQ(plain, (Table{{u"a"_s, u"x"_s}, {u"b"_s}, {}}));

    Table titleOnly{{u"z"_s}};
    TSorter::Sort({TSortInfo::Create(0, 0)}, titleOnly, true);
    EXPECT_EQ(titleOnly, (Table{{u"z"_s}}));

    // Compare is negative when the first row sorts first; "A" precedes "a", so case is not folded.
    // A copy compares the same.
    const TSorter sorter({TSortInfo::Create(-1, 0), TSortInfo::Create(0, 0)});
    EXPECT_LT(sorter.Compare({u"A"_s}, {u"a"_s}), 0);
    EXPECT_EQ(TSorter(sorter).Compare({u"a"_s}, {u"a"_s}), 0);
}

TEST(CsvSorter, TextFormRoundTrips)
{
    // SaveToString writes each key as column then order. LoadFromString reads the values two at a
    // time and drops an odd one left over, so "1,2,3" gives one key.
    const TSortInfoDynArray infos{TSortInfo::Create(0, 1), TSortInfo::Create(3, 0), TSortInfo::Create(-2, 5)};
    EXPECT_EQ(TSorter::SaveToString(infos), u"0,1,3,0,-2,5"_s);
    EXPECT_TRUE(
        TSortInfoDynArrayUtility::Equals(TSorter::LoadFromString(TSorter::SaveToString(infos)), infos));
    EXPECT_TRUE(TSorter::SaveToString({}).isEmpty());
    EXPECT_TRUE(TSorter::LoadFromString({}).empty());
    EXPECT_TRUE(
        TSortInfoDynArrayUtility::Equals(TSorter::LoadFromString(u"1,2,3"_s), {TSortInfo::Create(1, 2)}));
    // The text splits as comma text into "4", "x", "1", "2" and an empty item; "x" reads as 0,
    // giving the keys (4, 0) and (1, 2).
    EXPECT_TRUE(TSortInfoDynArrayUtility::Equals(TSorter::LoadFromString(u" \"4\" x,1 2,"_s),
                                                 {TSortInfo::Create(4, 0), TSortInfo::Create(1, 2)}));
}

// Rows must match in length and case, and sort keys in both column and order.
TEST(CsvEquality, RowsTablesAndKeys)
{
    EXPECT_FALSE(TStringDynArrayUtility::Equals({u"a"_s}, {u"a"_s, u""_s}));
    EXPECT_TRUE(TStringDynArrayUtility::Equals({u"a"_s}, {u"a"_s}));
    EXPECT_TRUE(TStringDynArrayArrayUtility::Equals({}, {}));
    EXPECT_FALSE(TStringDynArrayArrayUtility::Equals({{u"a"_s}}, {{u"A"_s}}));
    EXPECT_FALSE(TSortInfoDynArrayUtility::Equals({TSortInfo::Create(1, 0)}, {TSortInfo::Create(1, 1)}));
}

} // namespace
