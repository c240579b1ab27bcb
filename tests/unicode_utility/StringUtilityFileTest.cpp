#include "Exceptions.h"
#include "StringUtility.h"
#include "TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using StringUtility::TFileUtils;

namespace {

const QString InvalidChars = QStringLiteral("\"*/:<>?\\|");

class FileUtilsTest : public TempTmpDirTest
{
protected:
    QString HomeTrash() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/Trash");
    }
    // A file of the given content in the test's folder; returns its path.
    QString File(const QString& name, const QByteArray& content = "x")
    {
        const QString path = TempPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFileBytes(path, content);
        return path;
    }
};

} // namespace

TEST(FileUtilsNames, GetUsingFileNameReplacesOnlyTheInvalidCharacters)
{
    const struct
    {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("a/b:c"), QStringLiteral("a／b：c")},
        {QStringLiteral("C:\\dir\\f?.txt"), QStringLiteral("C：￥dir￥f？.txt")},
        {QStringLiteral("x\ty"), QStringLiteral("x y")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a  b")},
        {QStringLiteral("\x01"), QStringLiteral(" ")},
        {QStringLiteral("\"デイリー\""), QStringLiteral("”デイリー”")},
        {QStringLiteral("<a>|*"), QStringLiteral("＜a＞｜＊")},
        {QStringLiteral("デイリー総合ランキング 20150208070000.jpg"),
         QStringLiteral("デイリー総合ランキング 20150208070000.jpg")},
        {QStringLiteral("𠮷 . ～"), QStringLiteral("𠮷 . ～")},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFileUtils::GetUsingFileName(c.In), c.Out);

    const QString original = QStringLiteral("a/b");
    TFileUtils::GetUsingFileName(original);
    EXPECT_EQ(original, QStringLiteral("a/b"));
}

TEST(FileUtilsNames, GetUsingFileNameKeepsEveryOtherCodeUnitAndTheLength)
{
    QString all;
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        all += QChar(static_cast<char16_t>(c));
    const QString safe = TFileUtils::GetUsingFileName(all);
    ASSERT_EQ(safe.size(), all.size());
    int changed = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        const bool invalid = c.unicode() < 0x20 || InvalidChars.contains(c);
        if (!invalid) {
            EXPECT_EQ(safe[i], c) << i;
            continue;
        }
        ++changed;
        EXPECT_NE(safe[i], c) << i;
        EXPECT_FALSE(safe[i].unicode() < 0x20 || InvalidChars.contains(safe[i])) << i;
    }
    EXPECT_EQ(changed, 41);
}

TEST_F(FileUtilsTest, GetFileEncodingFromBomNamesTheMarksCodePage)
{
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        quint16 CodePage;
    } cases[] = {
        {"utf8", QByteArray("\xEF\xBB\xBF\x41"), 65001},
        {"utf8-mark-only", QByteArray("\xEF\xBB\xBF"), 65001},
        {"utf8-cut", QByteArray("\xEF\xBB"), 0},
        {"le", QByteArray("\xFF\xFE"), 1200},
        {"utf32le", QByteArray("\xFF\xFE\x00\x00", 4), 1200},
        {"be", QByteArray("\xFE\xFF\x00\x41", 4), 1201},
        {"empty", QByteArray(), 0},
        {"ascii", QByteArray("plain text"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFileUtils::GetFileEncodingFromBom(File(QString::fromLatin1(c.Name), c.Bytes)), c.CodePage)
            << c.Name;
}

TEST_F(FileUtilsTest, GetFileEncodingFromBomRaisesForWhatCannotBeOpened)
{
    EXPECT_THROW(TFileUtils::GetFileEncodingFromBom(TempPath(QStringLiteral("missing"))), EFOpenError);
    EXPECT_THROW(TFileUtils::GetFileEncodingFromBom(TempDir()), EFOpenError);
}

TEST_F(FileUtilsTest, GetFileSizeOfTheFirstMatchingEntry)
{
    File(QStringLiteral("d/b.txt"), "12345");
    File(QStringLiteral("d/a.txt"), "123");
    File(QStringLiteral("d/.hidden"), "1234567");
    QDir().mkpath(TempPath(QStringLiteral("d/sub")));
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/b.txt"))), 5u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/*.txt"))), 3u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/?.txt"))), 3u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/.hid*"))), 7u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/sub"))), 0u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/none.txt"))), 0u);
    EXPECT_EQ(TFileUtils::GetFileSize(TempPath(QStringLiteral("d/*.csv"))), 0u);
    EXPECT_EQ(TFileUtils::GetFileSize(QString()), 0u);
}

TEST_F(FileUtilsTest, FileTimeStamps)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QString path = File(QStringLiteral("stamp.txt"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    const QDateTime created = TFileUtils::GetFileTimeStamp(path).ToQDateTime();
    EXPECT_LE(before, created);
    EXPECT_LE(created, after);

    const TDateTime stamp = EncodeDateTime(2015, 2, 8, 7, 0, 0, 250);
    EXPECT_TRUE(TFileUtils::SetFileTimeStamp(path, stamp));
    EXPECT_EQ(QFileInfo(path).lastModified(), stamp.ToQDateTime());
    EXPECT_EQ(QFileInfo(path).lastRead(), stamp.ToQDateTime());
    // What was set is what is read back.
    EXPECT_TRUE(SameDateTime(TFileUtils::GetFileTimeStamp(path), stamp));
}

TEST_F(FileUtilsTest, FileTimeStampErrors)
{
    EXPECT_THROW(TFileUtils::GetFileTimeStamp(QString()), EArgumentException);
    EXPECT_THROW(TFileUtils::GetFileTimeStamp(TempPath(QStringLiteral("nofolder/x.txt"))), EInOutError);
    EXPECT_THROW(TFileUtils::GetFileTimeStamp(TempPath(QStringLiteral("x.txt"))), EInOutError);

    const QString missing = TempPath(QStringLiteral("missing.txt"));
    EXPECT_FALSE(TFileUtils::SetFileTimeStamp(missing, EncodeDate(2015, 2, 8)));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(TFileUtils::SetFileTimeStamp(QString(), EncodeDate(2015, 2, 8)));
}

TEST_F(FileUtilsTest, CreateDummyFileLeavesAnEmptyFile)
{
    const QString fresh = TempPath(QStringLiteral("fresh.txt"));
    TFileUtils::CreateDummyFile(fresh);
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_EQ(QFileInfo(fresh).size(), 0);

    const QString existing = File(QStringLiteral("existing.txt"), "\xEF\xBB\xBFold");
    TFileUtils::CreateDummyFile(existing);
    EXPECT_EQ(QFileInfo(existing).size(), 0);

    EXPECT_THROW(TFileUtils::CreateDummyFile(QString()), EArgumentException);
    EXPECT_THROW(TFileUtils::CreateDummyFile(TempPath(QStringLiteral("nofolder/x.txt"))), EInOutError);
    EXPECT_THROW(TFileUtils::CreateDummyFile(TempDir()), EFCreateError);
}

TEST_F(FileUtilsTest, ExpandEnvReplacesKnownVariablesOnly)
{
    qputenv("RAVEL_TEST_VAR", "/data/ラベル");
    qunsetenv("RAVEL_TEST_UNSET");
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("$RAVEL_TEST_VAR/a")), QStringLiteral("/data/ラベル/a"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("${RAVEL_TEST_VAR}b")), QStringLiteral("/data/ラベルb"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%RAVEL_TEST_VAR%\\c")),
              QStringLiteral("/data/ラベル\\c"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QStringLiteral("%RAVEL_TEST_UNSET%/$RAVEL_TEST_UNSET/100%")),
              QStringLiteral("%RAVEL_TEST_UNSET%/$RAVEL_TEST_UNSET/100%"));
    EXPECT_EQ(TFileUtils::ExpandEnv(QString()), QString());
    qunsetenv("RAVEL_TEST_VAR");
    EXPECT_EQ(TFileUtils::GetLongPathName(QStringLiteral("/no/such/path")), QStringLiteral("/no/such/path"));
}

TEST_F(FileUtilsTest, TempNamesAreNewEmptyEntries)
{
    const QString a = TFileUtils::CreateTempFileName(QString(), QString());
    const QString b = TFileUtils::CreateTempFileName(QString(), QString());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(u"tmp"));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(TmpDir()).absolutePath());
    EXPECT_EQ(QFileInfo(a).size(), 0);

    const QString folder = TempPath(QStringLiteral("names"));
    QDir().mkpath(folder);
    const QString c = TFileUtils::CreateTempFileName(folder, QStringLiteral("rank"));
    EXPECT_TRUE(QFileInfo(c).isFile());
    EXPECT_TRUE(QFileInfo(c).fileName().startsWith(u"rank"));
    const QString d = TFileUtils::CreateTempDirectory(folder, QStringLiteral("cap"));
    EXPECT_TRUE(QFileInfo(d).isDir());
    EXPECT_FALSE(d.endsWith(u'/'));
    EXPECT_TRUE(QDir(d).isEmpty());

    EXPECT_THROW(TFileUtils::CreateTempFileName(TempPath(QStringLiteral("missing")), QString()), EInOutError);
}

TEST_F(FileUtilsTest, RemoveFileDeletesOrTrashesFoldersWithTheirContent)
{
    const QString kept = File(QStringLiteral("gone/sub/a.txt"));
    File(QStringLiteral("gone/b.txt"));
    const quint64 trashBefore = TFileUtils::GetRecycleBinItemsCount();
    EXPECT_TRUE(TFileUtils::RemoveFile(TempPath(QStringLiteral("gone/")), false));
    EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("gone"))));
    EXPECT_EQ(TFileUtils::GetRecycleBinItemsCount(), trashBefore);

    const QString one = File(QStringLiteral("one.txt"));
    const QString two = File(QStringLiteral("two/x.txt"));
    EXPECT_TRUE(TFileUtils::RemoveFile(
        QStringList{one, TempPath(QStringLiteral("two")), TempPath(QStringLiteral("nothing"))}, true));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));
    EXPECT_EQ(TFileUtils::GetRecycleBinItemsCount(), trashBefore + 2);
    EXPECT_EQ(TFileUtils::CountTrashItems({HomeTrash()}), 2u);
    EXPECT_TRUE(TFileUtils::TrashFolders().contains(QFileInfo(HomeTrash()).canonicalFilePath()));

    TFileUtils::EmptyTrashFolders({HomeTrash()});
    EXPECT_EQ(TFileUtils::CountTrashItems({HomeTrash()}), 0u);
    EXPECT_TRUE(QDir(HomeTrash() + QStringLiteral("/info")).isEmpty());

    EXPECT_TRUE(TFileUtils::RemoveFile(TStringDynArray{TempPath(QStringLiteral("none")), QString()}, false));
    EXPECT_TRUE(TFileUtils::RemoveFile(TStringDynArray{}, true));
}

TEST_F(FileUtilsTest, CopyIntoAFolderReplacesOnlyWithoutConfirmation)
{
    const QString a = File(QStringLiteral("src/a.txt"), "new a");
    File(QStringLiteral("src/tree/inner/b.txt"), "b");
    const QString target = TempPath(QStringLiteral("target"));

    EXPECT_TRUE(TFileUtils::Copy(
        QStringList{a, TempPath(QStringLiteral("src/tree")), TempPath(QStringLiteral("src/none"))}, target,
        false));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("new a"));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/tree/inner/b.txt")), QByteArray("b"));
    EXPECT_EQ(ReadFileBytes(a), QByteArray("new a"));

    WriteFileBytes(target + QStringLiteral("/a.txt"), "old a");
    EXPECT_FALSE(TFileUtils::Copy(a, target, true));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("old a"));
    EXPECT_TRUE(TFileUtils::Copy(TStringDynArray{a}, target, false));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("new a"));

    EXPECT_TRUE(
        TFileUtils::Copy(TempPath(QStringLiteral("nothing")), TempPath(QStringLiteral("never")), false));
    EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("never"))));
}

TEST_F(FileUtilsTest, CopyNeverFeedsAFolderIntoItself)
{
    File(QStringLiteral("loop/a.txt"));
    const QString inside = TempPath(QStringLiteral("loop/inside"));
    EXPECT_FALSE(TFileUtils::Copy(TempPath(QStringLiteral("loop")), inside, false));
    EXPECT_FALSE(QFileInfo::exists(inside + QStringLiteral("/loop")));
    // Onto itself: the file stays as it was.
    const QString self = File(QStringLiteral("self/s.txt"), "self");
    EXPECT_FALSE(TFileUtils::Copy(self, TempPath(QStringLiteral("self")), false));
    EXPECT_EQ(ReadFileBytes(self), QByteArray("self"));
}

TEST_F(FileUtilsTest, MoveNeverReplacesAnExistingTarget)
{
    const QString a = File(QStringLiteral("m/a.txt"), "a");
    const QString b = File(QStringLiteral("m/b.txt"), "b");
    File(QStringLiteral("m/dir/c.txt"), "c");
    const QString target = TempPath(QStringLiteral("moved"));
    File(QStringLiteral("moved/b.txt"), "other b");

    EXPECT_FALSE(TFileUtils::Move(QStringList{a, b, TempPath(QStringLiteral("m/dir"))}, target));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/a.txt")), QByteArray("a"));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/dir/c.txt")), QByteArray("c"));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(ReadFileBytes(b), QByteArray("b"));
    EXPECT_EQ(ReadFileBytes(target + QStringLiteral("/b.txt")), QByteArray("other b"));

    EXPECT_TRUE(TFileUtils::Move(TStringDynArray{}, target));
    EXPECT_TRUE(TFileUtils::Move(TempPath(QStringLiteral("nothing")), target));
}

TEST_F(FileUtilsTest, SpecialFoldersComeFromTheShell)
{
    EXPECT_EQ(TFileUtils::GetSpecialFolderLocation(5),
              QDir::cleanPath(qEnvironmentVariable("XDG_DOCUMENTS_DIR")));
}
