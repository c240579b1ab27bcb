#include "TempFile.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Utility::Common;

namespace {

// The user's temporary folder is the test's own.
class TempFileTest : public TempTmpDirTest
{
protected:
    QStringList TmpEntries() const
    {
        return QDir(TmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList TrashEntries() const
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                    QStringLiteral("/Trash/files"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(TempFileTest, TempFileLivesUntilTheLastReferenceGoes)
{
    std::shared_ptr<ITempFile> file = CreateTempFile();
    const QString name = file->GetFileName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), QDir(TmpDir()).absolutePath());
    EXPECT_TRUE(name.endsWith(u".tmp"));
    EXPECT_EQ(QFileInfo(name).size(), 0);

    std::shared_ptr<ITempFile> second = file;
    file.reset();
    EXPECT_TRUE(QFileInfo::exists(name));
    second.reset();
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST_F(TempFileTest, ExtensionIsPartOfAFreshUniqueName)
{
    auto a = CreateTempFile(QStringLiteral("csv"));
    auto b = CreateTempFile(QStringLiteral(".csv"));
    EXPECT_TRUE(a->GetFileName().endsWith(u".csv"));
    EXPECT_TRUE(b->GetFileName().endsWith(u".csv"));
    EXPECT_FALSE(a->GetFileName().endsWith(u"..csv"));
    EXPECT_NE(a->GetFileName(), b->GetFileName());
    // No placeholder is left behind next to the two files.
    EXPECT_EQ(TmpEntries().size(), 2);
    a.reset();
    b.reset();
    EXPECT_TRUE(TmpEntries().isEmpty());
}

TEST_F(TempFileTest, ReleaseOfAFileAlreadyGoneIsQuiet)
{
    auto file = CreateTempFile();
    ASSERT_TRUE(QFile::remove(file->GetFileName()));
    EXPECT_NO_THROW(file.reset());
}

TEST_F(TempFileTest, CopiedTempFileReplacesTheDestinationAndOwnsIt)
{
    const QString source = TempPath(QStringLiteral("source.txt"));
    const QString dest = TempPath(QStringLiteral("dest.txt"));
    WriteFileBytes(source, "new");
    WriteFileBytes(dest, "old content");
    {
        auto file = CreateTempFile(source, dest);
        EXPECT_EQ(file->GetFileName(), dest);
        EXPECT_EQ(ReadFileBytes(dest), QByteArray("new"));
    }
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_EQ(ReadFileBytes(source), QByteArray("new"));
}

TEST_F(TempFileTest, FailedCopyRaisesAndLeavesTheDestination)
{
    const QString dest = TempPath(QStringLiteral("dest.txt"));
    WriteFileBytes(dest, "keep");
    EXPECT_THROW(CreateTempFile(TempPath(QStringLiteral("missing.txt")), dest), EInOutError);
    EXPECT_EQ(ReadFileBytes(dest), QByteArray("keep"));
    EXPECT_EQ(QDir(TempDir()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftover
}

TEST_F(TempFileTest, TempDirectoryGoesWithItsContent)
{
    auto dir = CreateTempDirectory(false);
    const QString path = dir->GetPath();
    ASSERT_TRUE(path.endsWith(u'/'));
    EXPECT_EQ(QFileInfo(path.chopped(1)).absolutePath(), QDir(TmpDir()).absolutePath());
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("sub/deeper")));
    WriteFileBytes(path + QStringLiteral("a.txt"), "a");
    WriteFileBytes(path + QStringLiteral("sub/deeper/b.txt"), "b");
    dir.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(TrashEntries().isEmpty());
}

TEST_F(TempFileTest, TempDirectoryInAGivenFolderCanGoToTheTrash)
{
    const QString parent = TempPath(QStringLiteral("work"));
    ASSERT_TRUE(QDir().mkpath(parent));
    auto dir = CreateTempDirectory(parent, true);
    const QString path = dir->GetPath();
    EXPECT_TRUE(path.startsWith(QDir(parent).absolutePath() + u'/'));
    WriteFileBytes(path + QStringLiteral("a.txt"), "a");
    dir.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(TrashEntries().size(), 1);
}

TEST_F(TempFileTest, TempDirectoryInAMissingFolderRaises)
{
    try {
        CreateTempDirectory(TempPath(QStringLiteral("missing")), false);
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("一時ファイルの作成に失敗しました。")));
        EXPECT_TRUE(e.Message().endsWith(TempPath(QStringLiteral("missing"))));
        EXPECT_NE(e.ErrorCode, 0);
    }
}
