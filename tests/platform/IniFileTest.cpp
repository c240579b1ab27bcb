/*
 * Tests an in-memory INI file that reads a file on disk, answers lookups by section and key, and
 * writes changes back only on UpdateFile. Each test writes exact bytes to a file under a temporary
 * home, opens it, reads or writes entries, and compares the file's bytes afterwards. The checks
 * cover what must survive a rewrite: other lines, comments, order, line endings and the encoding
 * the file was read in. Lookups ignore case and surrounding spaces, and integers fall back to
 * their default. Any section, key or value that would not read back as written is refused with
 * EArgumentException, leaving both the memory and the file unchanged.
 */
#include "IniFile.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class IniFileTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // Every test works on this one file inside the temporary home set up by TempHomeTest.
        Path = TempPath(u"settings.ini"_s);
    }

    QString Path;
};

// "[Other]", "a=値", "[Project]", "ProejctFileName=/旧/x.fdb" in Shift-JIS.
const QByteArray SjisFile = QByteArray::fromHex("5b4f746865725d0d0a") + "a=" + QByteArray::fromHex("926c") +
                            "\r\n[Project]\r\nProejctFileName=/" + QByteArray::fromHex("8b8c") + "/x.fdb\r\n";

} // namespace

TEST_F(IniFileTest, OtherSectionsKeysAndCommentsSurviveInTheirOrder)
{
    WriteFileBytes(Path, "; written by hand\r\n"
                         "orphan=before any section\r\n"
                         "[First]\r\n"
                         "  Key = spaced value  \r\n"
                         "; note=not a key\r\n"
                         "\r\n"
                         "[Project]\r\n"
                         "Other=1\r\n"
                         "ProejctFileName=/old.fdb\r\n"
                         "Tail=2\r\n"
                         "\r\n"
                         "[Last]\r\n"
                         "x=y\r\n");
    TMemIniFile ini(Path);
    // Section and key match regardless of case, and spaces around the key and value are dropped.
    EXPECT_EQ(ini.ReadString(u"first"_s, u"KEY"_s, u"-"_s), u"spaced value"_s);
    // A line starting with ";" is a comment, not a key, even when it contains "=".
    EXPECT_EQ(ini.ReadString(u"First"_s, u"; note"_s, u"-"_s), u"-"_s);
    // A key before the first header belongs to no section, so [First] does not see it.
    EXPECT_EQ(ini.ReadString(u"First"_s, u"orphan"_s, u"-"_s), u"-"_s);
    EXPECT_EQ(ini.ReadString(u"Missing"_s, u"x"_s, u"dflt"_s), u"dflt"_s);

    // An existing key is replaced in place, found despite the upper-case section name.
    ini.WriteString(u"PROJECT"_s, u"ProejctFileName"_s, u"/new.fdb"_s);
    // A new key goes after the section's last entry, ahead of the blank line that ends the
    // section.
    ini.WriteString(u"First"_s, u"Added"_s, u"3"_s);
    // A new section is appended at the end, after a blank line.
    ini.WriteString(u"New"_s, u"k"_s, u"v"_s);
    ini.UpdateFile();

    // Lines that were never written, spaces and comments included, come back byte for byte.
    EXPECT_EQ(ReadFileBytes(Path), QByteArray("; written by hand\r\n"
                                              "orphan=before any section\r\n"
                                              "[First]\r\n"
                                              "  Key = spaced value  \r\n"
                                              "; note=not a key\r\n"
                                              "Added=3\r\n"
                                              "\r\n"
                                              "[Project]\r\n"
                                              "Other=1\r\n"
                                              "ProejctFileName=/new.fdb\r\n"
                                              "Tail=2\r\n"
                                              "\r\n"
                                              "[Last]\r\n"
                                              "x=y\r\n"
                                              "\r\n"
                                              "[New]\r\n"
                                              "k=v\r\n"));
    EXPECT_EQ(TMemIniFile(Path).ReadString(u"project"_s, u"proejctfilename"_s, {}), u"/new.fdb"_s);
}

TEST_F(IniFileTest, NewFileHoldsTheSectionAndKeyInShiftJis)
{
    // A missing file opens empty: reads give their default, and UpdateFile creates the file.
    TMemIniFile ini(Path + u".missing"_s);
    EXPECT_EQ(ini.ReadString(u"Project"_s, u"ProejctFileName"_s, {}), QString());
    ini.WriteString(u"Project"_s, u"ProejctFileName"_s, u"/home/u/ランキング.fdb"_s);
    ini.UpdateFile();
    EXPECT_EQ(ReadFileBytes(Path + u".missing"_s), "[Project]\r\nProejctFileName=/home/u/" +
                                                       QByteArray::fromHex("83898393834c8393834f") +
                                                       ".fdb\r\n");
    // A file created from scratch is in Shift-JIS, code page 932.
    EXPECT_EQ(ini.CodePage(), 932);
}

// Each encoding is read as its mark says and written back in it; a file without a mark is Shift-JIS.
TEST_F(IniFileTest, EncodingOfTheFileIsKeptOnWrite)
{
    const QString text = u"[Other]\r\na=値\r\n[Project]\r\nProejctFileName=/旧/x.fdb\r\n"_s;
    const QString written = u"[Other]\r\na=値\r\n[Project]\r\nProejctFileName=/新/～−.fdb\r\n"_s;
    struct Case
    {
        const char* name;
        QByteArray (*encode)(const QString&);
        quint16 codePage;
    };
    // Each case prepends its own byte order mark; the code page is what CodePage() must report
    // after reading it.
    const Case cases[] = {
        {"utf-8", [](const QString& s) { return QByteArray("\xEF\xBB\xBF") + s.toUtf8(); }, 65001},
        {"utf-16le",
         [](const QString& s) {
             // Low byte first; splitting each QChar this way covers the text only because every
             // character in it is a single UTF-16 unit.
             QByteArray b("\xFF\xFE");
             for (QChar c : s)
                 b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
             return b;
         },
         1200},
        {"utf-16be",
         [](const QString& s) {
             QByteArray b("\xFE\xFF");
             for (QChar c : s)
                 b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
             return b;
         },
         1201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(Path, c.encode(text));
        TMemIniFile ini(Path);
        EXPECT_EQ(ini.CodePage(), c.codePage);
        EXPECT_EQ(ini.ReadString(u"Other"_s, u"a"_s, {}), u"値"_s);
        EXPECT_EQ(ini.ReadString(u"Project"_s, u"ProejctFileName"_s, {}), u"/旧/x.fdb"_s);
        ini.WriteString(u"Project"_s, u"ProejctFileName"_s, u"/新/～−.fdb"_s);
        ini.UpdateFile();
        // The rewritten file keeps both the mark and the encoding it was read in.
        EXPECT_EQ(ReadFileBytes(Path), c.encode(written));
    }

    // Without a mark the file is read as Shift-JIS.
    WriteFileBytes(Path, SjisFile);
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.CodePage(), 932);
    EXPECT_EQ(ini.ReadString(u"Other"_s, u"a"_s, {}), u"値"_s);
    EXPECT_EQ(ini.ReadString(u"Project"_s, u"ProejctFileName"_s, {}), u"/旧/x.fdb"_s);
    ini.WriteString(u"Project"_s, u"ProejctFileName"_s, u"C:\\新\\ランキング.fdb"_s);
    ini.UpdateFile();
    // Everything before the first "/" (the start of the value) must stay byte for byte; only the
    // new value changes.
    const QByteArray expected = SjisFile.left(SjisFile.indexOf("/")) + "C:\\" + QByteArray::fromHex("9056") +
                                "\\" + QByteArray::fromHex("83898393834c8393834f") + ".fdb\r\n";
    EXPECT_EQ(ReadFileBytes(Path), expected);
    EXPECT_EQ(TMemIniFile(Path).ReadString(u"Project"_s, u"ProejctFileName"_s, {}),
              u"C:\\新\\ランキング.fdb"_s);
}

// Shift-JIS cannot hold these; writing them as "?" would lose the path.
TEST_F(IniFileTest, TextOutsideShiftJisIsWrittenAsUtf8WithMark)
{
    WriteFileBytes(Path, SjisFile);
    const QString path = u"/home/müller/𠮷😀/db.fdb"_s;
    TMemIniFile ini(Path);
    ini.WriteString(u"Project"_s, u"ProejctFileName"_s, path);
    ini.UpdateFile();
    const QByteArray bytes = ReadFileBytes(Path);
    // The whole file, untouched [Other] line included, is rewritten as UTF-8 with a mark, not just
    // the new value.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[Other]\r\na=\xE5\x80\xA4\r\n")) << bytes.toStdString();
    const TMemIniFile reread(Path);
    // The mark makes a later read use UTF-8.
    EXPECT_EQ(reread.CodePage(), 65001);
    EXPECT_EQ(reread.ReadString(u"Project"_s, u"ProejctFileName"_s, {}), path);
    EXPECT_EQ(reread.ReadString(u"Other"_s, u"a"_s, {}), u"値"_s);
}

TEST_F(IniFileTest, LoneLineFeedsStayLoneLineFeeds)
{
    // LF-only endings and no break after the last line.
    WriteFileBytes(Path, "[Project]\nProejctFileName=/a.fdb\n[B]\nb=1");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadString(u"B"_s, u"b"_s, {}), u"1"_s);
    ini.WriteString(u"Project"_s, u"ProejctFileName"_s, u"/b.fdb"_s);
    ini.UpdateFile();
    // The endings stay LF, and the last line gains one.
    EXPECT_EQ(ReadFileBytes(Path), QByteArray("[Project]\nProejctFileName=/b.fdb\n[B]\nb=1\n"));
}

TEST_F(IniFileTest, UnwritablePlaceRaisesTheFileCreationError)
{
    // A directory sits at the file's path: opening still succeeds, and the failure appears only on
    // UpdateFile.
    ASSERT_TRUE(QDir().mkpath(Path)); // a folder where the file should be
    TMemIniFile ini(Path);
    ini.WriteString(u"Project"_s, u"ProejctFileName"_s, u"/x.fdb"_s);
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        // The message names the path that could not be created.
        EXPECT_TRUE(e.Message().contains(Path)) << e.what();
    }
}

TEST_F(IniFileTest, NumbersAndKeyNamesOfASection)
{
    WriteFileBytes(Path, "[A]\r\nCount=12\r\nBad=1x\r\n; note\r\nNeg= -3 \r\n[B]\r\nX=1\r\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadInteger(u"a"_s, u"count"_s, 0), 12);
    // "1x" is not a whole number, so the default is returned.
    EXPECT_EQ(ini.ReadInteger(u"A"_s, u"Bad"_s, 7), 7);
    // Spaces around the value are dropped before it is parsed.
    EXPECT_EQ(ini.ReadInteger(u"A"_s, u"Neg"_s, 0), -3);
    EXPECT_EQ(ini.ReadInteger(u"A"_s, u"Missing"_s, 5), 5);
    // Key names in file order, without the comment line; a missing section gives an empty list.
    EXPECT_EQ(ini.ReadSection(u"A"_s), QStringList({u"Count"_s, u"Bad"_s, u"Neg"_s}));
    EXPECT_TRUE(ini.ReadSection(u"C"_s).isEmpty());
    // The values come back trimmed, e.g. " -3 " as "-3".
    EXPECT_EQ(ini.ReadSectionValues(u"a"_s), QStringList({u"Count=12"_s, u"Bad=1x"_s, u"Neg=-3"_s}));
    EXPECT_TRUE(ini.ReadSectionValues(u"C"_s).isEmpty());
    // The lowest 32-bit integer, written as an expression because the literal 2147483648 does not
    // fit an int.
    ini.WriteInteger(u"B"_s, u"Y"_s, -2147483647 - 1);
    EXPECT_EQ(ini.ReadInteger(u"B"_s, u"Y"_s, 0), -2147483647 - 1);
    // A new key is listed after the existing ones.
    EXPECT_EQ(ini.ReadSection(u"B"_s), QStringList({u"X"_s, u"Y"_s}));
}

// A line break would end the line and start another key or section: no reader of the file could
// take it back, so it is refused, and the file stays as it was.
TEST_F(IniFileTest, ALineBreakInASectionKeyOrValueIsRefused)
{
    const QByteArray before = "[Project]\r\nProejctFileName=/a.fdb\r\nKey=old\r\n[Other]\r\nx=1\r\n";
    const QString breaks[] = {u"a\rb"_s,
                              u"a\nb"_s,
                              u"a\r\nb"_s,
                              u"\r\n[Project]"_s,
                              u"\nKey=value"_s,
                              u"\r"_s,
                              u"\n"_s,
                              u"b\r\n"_s,
                              u"\r\nProejctFileName=/evil.fdb"_s};
    for (const QString& text : breaks) {
        WriteFileBytes(Path, before);
        TMemIniFile ini(Path);
        // A break is refused in the value, the key and the section, whether the write is a string
        // or an integer.
        EXPECT_THROW(ini.WriteString(u"Project"_s, u"Key"_s, text), EArgumentException) << text.toStdString();
        EXPECT_THROW(ini.WriteString(u"Project"_s, text, u"v"_s), EArgumentException) << text.toStdString();
        EXPECT_THROW(ini.WriteString(text, u"Key"_s, u"v"_s), EArgumentException) << text.toStdString();
        EXPECT_THROW(ini.WriteInteger(text, u"Key"_s, 1), EArgumentException) << text.toStdString();
        // A refused write also leaves the memory unchanged, not just the file.
        EXPECT_EQ(ini.ReadString(u"Project"_s, u"Key"_s, {}), u"old"_s);
        EXPECT_EQ(ini.ReadSection(u"Project"_s), QStringList({u"ProejctFileName"_s, u"Key"_s}));
        ini.UpdateFile();
        EXPECT_EQ(ReadFileBytes(Path), before) << text.toStdString();
    }
}

// A key name that the file would give back as another key, a comment or a section header ("a=b"
// is key a; " a" and "a" NUL are key a; "[s" with the value "x]" is a section) would change other
// entries: it is refused and nothing changes. Every other name, NUL and odd breaks included, is
// read back under its own name, and so is every section name.
TEST_F(IniFileTest, AKeyNameIsWrittenOnlyWhereItReadsBackAsItself)
{
    const QChar nul(0);
    const QByteArray before = "[S]\r\na=old\r\nKey=1\r\n";
    const struct
    {
        QString Ident;
        QString Value;
    } refused[] = {
        {u"a=b"_s, u"v"_s}, {u"a"_s + nul, u"v"_s}, {nul + u"a"_s, u"v"_s},       {u" a"_s, u"v"_s},
        {u"a\t"_s, u"v"_s}, {u";a"_s, u"v"_s},      {u"[s"_s, u"x]"_s},           {u" [s"_s, u"]"_s},
        {u"b=c"_s, u""_s},  {QString(nul), u"v"_s}, {u"\u000Bk\u000C"_s, u"v"_s},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Ident.toUtf8().toHex(' ').toStdString());
        WriteFileBytes(Path, before);
        TMemIniFile ini(Path);
        // Refused in an existing section and in a new one alike.
        EXPECT_THROW(ini.WriteString(u"S"_s, c.Ident, c.Value), EArgumentException);
        EXPECT_THROW(ini.WriteString(u"New"_s, c.Ident, c.Value), EArgumentException);
        // A refused write must not leave an empty section behind.
        EXPECT_FALSE(ini.SectionExists(u"New"_s));
        ini.UpdateFile();
        EXPECT_EQ(ReadFileBytes(Path), before);
    }
    const struct
    {
        QString Name;
        QString Value;
    } kept[] = {
        {u"a"_s + nul + u"b"_s, u"1"_s},
        {u"\u2028a\u0085"_s, u"2"_s},
        {u"[s"_s, u"x"_s},
        {QString(), u"5"_s},
        {u"a]"_s, u"6"_s},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.Name.toUtf8().toHex(' ').toStdString());
        WriteFileBytes(Path, before);
        {
            TMemIniFile ini(Path);
            ini.WriteString(u"S"_s, c.Name, c.Value);
            // The same string also serves as a section name.
            ini.WriteString(c.Name, u"Key"_s, c.Value);
            ini.UpdateFile();
        }
        const TMemIniFile ini(Path);
        EXPECT_EQ(ini.ReadString(u"S"_s, c.Name, {}), c.Value);
        EXPECT_EQ(ini.ReadString(c.Name, u"Key"_s, {}), c.Value);
        EXPECT_EQ(ini.ReadString(u"S"_s, u"a"_s, {}), u"old"_s);
        // The new key is listed after the existing ones, so no other key was changed or hidden.
        EXPECT_EQ(ini.ReadSection(u"S"_s), QStringList({u"a"_s, u"Key"_s, c.Name}));
    }
    // Brackets, ";", spaces, NUL and the vertical tab and form feed in a section name all read
    // back, and [S] is left alone.
    for (const QString& section : {nul + u"s"_s + nul, u" s "_s, u"\u000Bs\u000C"_s, u"[s]"_s, u";s"_s}) {
        SCOPED_TRACE(section.toUtf8().toHex(' ').toStdString());
        WriteFileBytes(Path, before);
        {
            TMemIniFile ini(Path);
            ini.WriteString(section, u"Key"_s, u"7"_s);
            ini.UpdateFile();
        }
        const TMemIniFile ini(Path);
        EXPECT_EQ(ini.ReadString(section, u"Key"_s, {}), u"7"_s);
        EXPECT_EQ(ini.ReadString(u"S"_s, u"Key"_s, {}), u"1"_s);
    }
}

// Only CR and LF end a line of the file: the other breaks of Unicode, the vertical tab, the form
// feed and NUL inside a value read back as written, and no other key changes.
TEST_F(IniFileTest, OtherBreaksAndNulInsideAValueReadBack)
{
    const QChar nul(0);
    const QByteArray before = "[S]\r\na=old\r\n";
    // Each value would look like a new header or key if its break ended the line.
    const QString values[] = {u"x\u2028[S]"_s,          u"x\u2029a=new"_s,         u"x\u0085a=new"_s,
                              u"x\u000Ba=new\u000Cy"_s, u"x"_s + nul + u"a=new"_s, u"x\u001Ca=new"_s};
    for (const QString& value : values) {
        SCOPED_TRACE(value.toUtf8().toHex(' ').toStdString());
        WriteFileBytes(Path, before);
        {
            TMemIniFile ini(Path);
            ini.WriteString(u"S"_s, u"k"_s, value);
            ini.UpdateFile();
        }
        const TMemIniFile ini(Path);
        EXPECT_EQ(ini.ReadString(u"S"_s, u"k"_s, {}), value);
        EXPECT_EQ(ini.ReadString(u"S"_s, u"a"_s, {}), u"old"_s);
        // Only the two keys exist, so no value was split into a second entry.
        EXPECT_EQ(ini.ReadSection(u"S"_s), QStringList({u"a"_s, u"k"_s}));
    }
}
