// The shell layer on real files in the test's own folder: copy, move, delete and trash, temporary
// names, launchers in place of shortcuts, and the shell's delete as seen from Utility::Common.
#include "Exceptions.h"
#include "TestEnv.h"
#include "UtilityCommon.h"
#include "UtilityWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Utility::Windows::TShell;

namespace {

// Names a file dialog or a careless shell command would trip over.
const QString OddNames[] = {u"with space.txt"_s, u"quote'\"s.txt"_s, u"line\nbreak.txt"_s,
                            u"日本語 ファイル.txt"_s, u"semi;colon $(touch pwned).txt"_s};

class ShellTest : public TempHomeTest
{
protected:
    QString File(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = TempPath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        WriteFileBytes(path, bytes);
        return path;
    }
    QString Trash() const { return TempPath(u"home/.local/share/Trash"_s); }
};

TEST_F(ShellTest, CopyMoveAndRemoveHandleOddNamesAndSkipMissingOnes)
{
    TStringDynArray sources;
    for (const QString& name : OddNames)
        sources.push_back(File(u"src/"_s + name, name.toUtf8()));
    sources.push_back(TempPath(u"src/missing.txt"_s));

    EXPECT_TRUE(TShell::Copy(sources, TempPath(u"copy"_s), false));
    EXPECT_TRUE(TShell::Move(sources, TempPath(u"moved/"_s)));
    for (const QString& name : OddNames) {
        EXPECT_EQ(ReadFileBytes(TempPath(u"copy/"_s + name)), name.toUtf8()) << name.toStdString();
        EXPECT_EQ(ReadFileBytes(TempPath(u"moved/"_s + name)), name.toUtf8()) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(TempPath(u"src/"_s + name)));
    }
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"pwned"_s)));

    // A folder given with its trailing delimiter goes with its content, for good.
    File(u"copy/sub/deep.txt"_s);
    EXPECT_TRUE(TShell::RemoveFile({TempPath(u"copy/"_s)}, false));
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"copy"_s)));
    EXPECT_FALSE(QFileInfo::exists(Trash()));

    // Nothing that exists: true, nothing done, not even the target folder.
    const TStringDynArray none{TempPath(u"nope"_s), QString()};
    EXPECT_TRUE(TShell::Copy(none, TempPath(u"never"_s), true));
    EXPECT_TRUE(TShell::Move(none, TempPath(u"never"_s)));
    EXPECT_TRUE(TShell::RemoveFile(none, true));
    EXPECT_TRUE(TShell::RemoveFile({}, false));
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"never"_s)));
}

TEST_F(ShellTest, CopyWithConfirmationKeepsAnExistingTarget)
{
    const QString source = File(u"a/report.csv"_s, "new");
    File(u"b/report.csv"_s, "old");
    EXPECT_FALSE(TShell::Copy(source, TempPath(u"b"_s), true));
    EXPECT_EQ(ReadFileBytes(TempPath(u"b/report.csv"_s)), "old");
    EXPECT_TRUE(TShell::Copy(QStringList{source}, TempPath(u"b"_s), false));
    EXPECT_EQ(ReadFileBytes(TempPath(u"b/report.csv"_s)), "new");
}

TEST_F(ShellTest, TrashTakesFilesAndFoldersWithTheirTrashInfo)
{
    const QString file = File(u"日本語 ファイル.txt"_s, "keep me");
    File(u"folder/inner.txt"_s);
    EXPECT_TRUE(TShell::RemoveFile({file, TempPath(u"folder/"_s)}, true));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"folder"_s)));

    EXPECT_EQ(ReadFileBytes(Trash() + u"/files/日本語 ファイル.txt"_s), "keep me");
    EXPECT_TRUE(QFileInfo::exists(Trash() + u"/files/folder/inner.txt"_s));
    const QByteArray info = ReadFileBytes(Trash() + u"/info/日本語 ファイル.txt.trashinfo"_s);
    EXPECT_TRUE(info.startsWith("[Trash Info]")) << info.constData();
    EXPECT_TRUE(info.contains("\nPath=")) << info.constData();
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();
    EXPECT_TRUE(QFileInfo::exists(Trash() + u"/info/folder.trashinfo"_s));
}

TEST_F(ShellTest, RemoveFileOfUtilityCommonDeletesThroughTheShell)
{
    const QString a = File(u"a.txt"_s);
    const QString b = File(u"b/c.txt"_s);
    const QString d = File(u"d.txt"_s);
    using Utility::Common::TFileUtils;
    EXPECT_TRUE(TFileUtils::RemoveFile(a, true));
    EXPECT_TRUE(TFileUtils::RemoveFile(QStringList{TempPath(u"b"_s), TempPath(u"missing"_s)}, false));
    EXPECT_TRUE(TFileUtils::RemoveFile(TStringDynArray{d}, false));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_TRUE(QFileInfo::exists(Trash() + u"/files/a.txt"_s));
    EXPECT_FALSE(QFileInfo::exists(Trash() + u"/files/d.txt"_s));
}

TEST_F(ShellTest, ALinkToTheRootIsRemovedAsALink)
{
    const QString link = TempPath(u"root-link"_s);
    ASSERT_TRUE(QFile::link(QDir::rootPath(), link));
    EXPECT_TRUE(TShell::RemoveFile(TStringDynArray{link}, false));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(QDir::rootPath()).isDir());
}

TEST_F(ShellTest, DoubleTerminatedPathListsOnlyNamesThatExist)
{
    const QString file = File(u"x y.txt"_s);
    QDir().mkpath(TempPath(u"dir"_s));
    const QString expected = file + QChar(0) + TempPath(u"dir"_s) + QChar(0) + QChar(0);
    EXPECT_EQ(TShell::GetDoubleTerminatedPath({file, TempPath(u"nothing"_s), TempPath(u"dir/"_s)}), expected);
    EXPECT_EQ(TShell::GetDoubleTerminatedPath({TempPath(u"nothing"_s)}), QString());
    EXPECT_EQ(TShell::GetDoubleTerminatedPath({}), QString());
}

// A trailing delimiter names a folder only: "a.txt/" is no name of the file a.txt, for the list
// and for every operation.
TEST_F(ShellTest, ATrailingDelimiterNamesOnlyAFolder)
{
    const struct
    {
        const char* Given;
        const char* Entry; // what the name stands for, empty when it names nothing
    } cases[] = {
        {"a.txt/", ""},  {"a.txt//", ""},  {"a.txt", "a.txt"}, {"dir", "dir"},
        {"dir/", "dir"}, {"dir//", "dir"}, {"none", ""},       {"none/", ""},
    };
    enum Operation { Copy, Move, Remove, Trash, RemoveOfUtilityCommon, List };
    int round = 0;
    for (const auto& c : cases) {
        for (const Operation op : {Copy, Move, Remove, Trash, RemoveOfUtilityCommon, List}) {
            SCOPED_TRACE(std::string(c.Given) + " operation " + std::to_string(op));
            const QString root = TempPath(u"r"_s + QString::number(++round));
            File(u"r"_s + QString::number(round) + u"/a.txt"_s, "keep");
            File(u"r"_s + QString::number(round) + u"/dir/inner.txt"_s, "inner");
            const QString given = root + u'/' + QString::fromLatin1(c.Given);
            const QString entry = QString::fromLatin1(c.Entry);
            const QString target = root + u"/target"_s;
            switch (op) {
            case Copy:
                EXPECT_TRUE(TShell::Copy(given, target, false));
                break;
            case Move:
                EXPECT_TRUE(TShell::Move(given, target));
                break;
            case Remove:
                EXPECT_TRUE(TShell::RemoveFile({given}, false));
                break;
            case Trash:
                EXPECT_TRUE(TShell::RemoveFile({given}, true));
                break;
            case RemoveOfUtilityCommon:
                EXPECT_TRUE(Utility::Common::TFileUtils::RemoveFile(given, false));
                break;
            case List:
                EXPECT_EQ(TShell::GetDoubleTerminatedPath({given}),
                          entry.isEmpty() ? QString() : root + u'/' + entry + QChar(0) + QChar(0));
                break;
            }
            const bool acted = !entry.isEmpty() && op != List;
            const bool gone = acted && op != Copy;
            EXPECT_EQ(ReadFileBytes(root + u"/a.txt"_s) == "keep", !(gone && entry == u"a.txt"_s));
            EXPECT_EQ(ReadFileBytes(root + u"/dir/inner.txt"_s) == "inner", !(gone && entry == u"dir"_s));
            EXPECT_EQ(QFileInfo::exists(target + u'/' + entry), acted && (op == Copy || op == Move));
            if (!acted) {
                EXPECT_FALSE(QFileInfo::exists(target));
            }
        }
    }
}

// A name ending in "." or ".." stands for the folder it resolves to, as the system resolves it
// (through a link too): the operations must not go through the folder they change, deleting "dir/.."
// through "dir" or copying "dir/.." into "dir/sub" as its own content again and again.
TEST_F(ShellTest, ANameEndingInADotStandsForTheFolderItResolvesTo)
{
    enum Operation { Copy, Move, Remove };
    const QStringList base{u"out"_s,         u"top"_s,     u"top/a.txt"_s, u"top/dir"_s, u"top/dir/in.txt"_s,
                           u"top/dir/sub"_s, u"top/ldir"_s};
    const QStringList dirMoved{u"out"_s, u"out/dir"_s,   u"out/dir/in.txt"_s, u"out/dir/sub"_s,
                               u"top"_s, u"top/a.txt"_s, u"top/ldir"_s};
    const struct
    {
        const char* Given;
        Operation Op;
        const char* Dir;
        bool Result;
        QStringList After;
    } cases[] = {
        {"top/dir/..", Remove, "", true, {u"out"_s}},
        {"top/dir/sub/../..", Remove, "", true, {u"out"_s}},
        {"top/dir/.", Remove, "", true, {u"out"_s, u"top"_s, u"top/a.txt"_s, u"top/ldir"_s}},
        {"top/ldir/..", Remove, "", true, {u"out"_s, u"top"_s, u"top/a.txt"_s, u"top/ldir"_s}},
        {"top/dir/.", Copy, "out", true,
         base + QStringList{u"out/dir"_s, u"out/dir/in.txt"_s, u"out/dir/sub"_s}},
        {"top/dir/..", Copy, "out", true,
         base + QStringList{u"out/top"_s, u"out/top/a.txt"_s, u"out/top/dir"_s, u"out/top/dir/in.txt"_s,
                            u"out/top/dir/sub"_s, u"out/top/ldir"_s}},
        {"top/dir/..", Copy, "top/dir/sub", false, base},
        {"top/dir/.", Move, "out", true, dirMoved},
        {"top/dir/sub/..", Move, "out", true, dirMoved},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Given) + " operation " + std::to_string(c.Op) + " into " + c.Dir);
        const QString root = TempPath(u"d"_s + QString::number(++round));
        File(u"d"_s + QString::number(round) + u"/top/a.txt"_s);
        File(u"d"_s + QString::number(round) + u"/top/dir/in.txt"_s);
        QDir().mkpath(root + u"/top/dir/sub"_s);
        QDir().mkpath(root + u"/out"_s);
        ASSERT_TRUE(QFile::link(root + u"/top/dir/sub"_s, root + u"/top/ldir"_s));
        const QString given = root + u'/' + QString::fromLatin1(c.Given);
        const QString dir = root + u'/' + QString::fromLatin1(c.Dir);
        switch (c.Op) {
        case Copy:
            EXPECT_EQ(TShell::Copy(given, dir, false), c.Result);
            break;
        case Move:
            EXPECT_EQ(TShell::Move(given, dir), c.Result);
            break;
        case Remove:
            EXPECT_EQ(TShell::RemoveFile({given}, false), c.Result);
            break;
        }
        QStringList after;
        QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            after << it.next().mid(root.size() + 1);
        after.sort();
        QStringList expected = c.After;
        expected.sort();
        EXPECT_EQ(after, expected);
    }
}

class ShellTempTest : public TempTmpDirTest
{
};

TEST_F(ShellTempTest, TemporaryNamesAreNewUniqueAndCreated)
{
    QSet<QString> names;
    for (int i = 0; i < 20; ++i) {
        const QString name = TShell::CreateTempFileName({}, {});
        EXPECT_TRUE(QFileInfo(name).isFile());
        EXPECT_EQ(QFileInfo(name).size(), 0);
        EXPECT_EQ(QFileInfo(name).absolutePath(), TmpDir());
        EXPECT_TRUE(QFileInfo(name).fileName().startsWith(u"tmp"_s));
        names.insert(name);
    }
    const QString folder = TempPath(u"日本語 フォルダ"_s);
    QDir().mkpath(folder);
    for (int i = 0; i < 20; ++i) {
        const QString dir = TShell::CreateTempDirectory(folder + u'/', u"cap"_s);
        EXPECT_TRUE(QFileInfo(dir).isDir());
        EXPECT_TRUE(QDir(dir).isEmpty());
        EXPECT_EQ(QFileInfo(dir).absolutePath(), folder);
        EXPECT_TRUE(QFileInfo(dir).fileName().startsWith(u"cap"_s));
        names.insert(dir);
    }
    EXPECT_EQ(names.size(), 40);

    try {
        TShell::CreateTempFileName(TempPath(u"missing"_s), u"x"_s);
        FAIL() << "no error for a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().startsWith(u"一時ファイルの作成に失敗しました。"_s))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(u"\r\n"_s + TempPath(u"missing"_s))) << e.Message().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Launchers in place of shortcuts

TEST_F(ShellTest, LauncherIsNamedFoundByItsTargetAndDeleted)
{
    const QString folder = TempPath(u"links"_s);
    QDir().mkpath(folder);
    for (const QString& odd : OddNames) {
        SCOPED_TRACE(odd.toStdString());
        const QString exe = File(u"tools/"_s + odd + u" 100%.sh"_s);
        ASSERT_TRUE(TShell::CreateShortCutLink(exe, folder + u'/', {}));
        const QString link = folder + u'/' + QFileInfo(exe).fileName() + u"へのショートカット.desktop"_s;
        ASSERT_TRUE(QFileInfo::exists(link));
        EXPECT_EQ(TShell::GetLinkPathName(link), exe);
        EXPECT_EQ(TShell::FindFileShortCutLink(exe.toLower(), folder), link);
        EXPECT_TRUE(TShell::DeleteShorCutLink(exe.toUpper(), folder));
        EXPECT_FALSE(QFileInfo::exists(link));
        EXPECT_FALSE(TShell::DeleteShorCutLink(exe, folder));
    }
    EXPECT_FALSE(QFileInfo::exists(TempPath(u"pwned"_s)));
}

TEST_F(ShellTest, LauncherFileFollowsTheDesktopEntryRules)
{
    const QString exe = File(u"my tools/app \"1\".sh"_s);
    ASSERT_TRUE(TShell::CreateShortCutLink(exe, TempDir(), u"Ravelstone"_s));
    const QString text = QString::fromUtf8(ReadFileBytes(TempPath(u"Ravelstone.desktop"_s)));
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nType=Application\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nName=Ravelstone\n"_s)) << text.toStdString();
    // Quoted, with the quote escaped for Exec and its backslash escaped again for the file.
    EXPECT_TRUE(text.contains(u"\nExec=\""_s + TempDir() + u"/my tools/app \\\\\"1\\\\\".sh\"\n"_s))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nPath="_s + TempDir() + u"/my tools\n"_s)) << text.toStdString();
}

TEST_F(ShellTest, LauncherRefusesWhatCannotBeAShortcut)
{
    const QString exe = File(u"app.sh"_s);
    EXPECT_FALSE(TShell::CreateShortCutLink(exe, TempPath(u"no such folder"_s), {}));
    EXPECT_FALSE(TShell::CreateShortCutLink(exe, TempDir(), u"../escape"_s));
    EXPECT_FALSE(TShell::CreateShortCutLink({}, TempDir(), u"empty"_s));
    EXPECT_FALSE(TShell::CreateShortCutLink(exe, {}, u"nowhere"_s));
    EXPECT_TRUE(QDir(TempDir()).entryList({u"*.desktop"_s}).isEmpty());

    WriteFileBytes(TempPath(u"broken.desktop"_s), "[Other]\nExec=/bin/true\n");
    EXPECT_EQ(TShell::GetLinkPathName(TempPath(u"broken.desktop"_s)), QString());
    EXPECT_EQ(TShell::GetLinkPathName(TempPath(u"missing.desktop"_s)), QString());
    EXPECT_EQ(TShell::FindFileShortCutLink(exe, TempPath(u"missing"_s)), QString());
}

// The desktop reads a launcher's values only up to a NUL: "prog" NUL "-not-this" would start
// prog while the launcher names something else. Nothing is written.
TEST_F(ShellTest, LauncherRefusesNulInWhatReachesTheFile)
{
    const QString exe = File(u"prog"_s);
    const QString nul = QString(QChar(0));
    const struct
    {
        const char* Label;
        std::function<bool()> Call;
    } cases[] = {
        {"target",
         [&] {
             return TShell::CreateShortCutLink(exe + nul + u"-not-this"_s, TempDir(), u"a"_s);
         }},
        {"target, default name",
         [&] {
             return TShell::CreateShortCutLink(exe + nul + u"x"_s, TempDir(), {});
         }},
        {"folder",
         [&] {
             return TShell::CreateShortCutLink(exe, TempDir() + nul + u"/x"_s, u"b"_s);
         }},
        {"name",
         [&] {
             return TShell::CreateShortCutLink(exe, TempDir(), u"c"_s + nul + u"d"_s);
         }},
        {"startup target",
         [&] {
             return TShell::CreateShortCutLinkToStartup(exe + nul + u"x"_s, {});
         }},
        {"startup name",
         [&] {
             return TShell::CreateShortCutLinkToStartup(exe, u"e"_s + nul);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_THROW(c.Call(), EArgumentException);
    }
    const QStringList pattern{u"*.desktop"_s};
    EXPECT_TRUE(QDir(TempDir()).entryList(pattern, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(
        QDir(TempPath(u"home/.config/autostart"_s)).entryList(pattern, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ShellTest, StartupShortcutLivesInTheAutostartFolder)
{
    const QString exe = File(u"bin/ravelstone"_s);
    const QString autostart = TempPath(u"home/.config/autostart"_s);
    ASSERT_FALSE(QFileInfo::exists(autostart));
    ASSERT_TRUE(TShell::CreateShortCutLinkToStartup(exe, {}));
    const QString link = autostart + u"/ravelstoneへのショートカット.desktop"_s;
    EXPECT_EQ(TShell::GetLinkPathName(link), exe);
    EXPECT_EQ(TShell::FindFileShortCutLink(exe, autostart), link);
    EXPECT_TRUE(TShell::DeleteShortCutLinkFromStartup(exe));
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_FALSE(TShell::DeleteShortCutLinkFromStartup(exe));
}

// The system reads a name only up to its first NUL: no shell function may act on the file that
// the part before it names.
TEST_F(ShellTest, NamesHoldingNulReachNoOtherFile)
{
    const QString victim = File(u"victim"_s, "keep");
    const QString folder = TempPath(u"folder"_s);
    QDir().mkpath(folder);
    const QString nul = victim + QChar(0) + u'x';
    const QString nulFolder = folder + QChar(0) + u"x/"_s;
    const struct
    {
        const char* Function;
        std::function<void()> Call;
    } cases[] = {
        {"Copy",
         [&] {
             TShell::Copy(nul, folder, false);
         }},
        {"Copy into",
         [&] {
             TShell::Copy(victim, nulFolder, false);
         }},
        {"Move",
         [&] {
             TShell::Move(nul, folder);
         }},
        {"Move into",
         [&] {
             TShell::Move(victim, nulFolder);
         }},
        {"RemoveFile",
         [&] {
             TShell::RemoveFile({nul}, false);
         }},
        {"RemoveFile to trash",
         [&] {
             TShell::RemoveFile({nul}, true);
         }},
        {"TFileUtils::RemoveFile",
         [&] {
             Utility::Common::TFileUtils::RemoveFile(nul, false);
         }},
        {"DeleteShorCutLink",
         [&] {
             TShell::DeleteShorCutLink(nul, TempDir());
         }},
        {"CreateShortCutLink",
         [&] {
             TShell::CreateShortCutLink(victim, TempDir(), u"victim"_s + QChar(0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Function);
        try {
            c.Call();
        } catch (const Exception&) {
            // Refusing the name is as good as ignoring it.
        }
        EXPECT_EQ(ReadFileBytes(victim), "keep");
        EXPECT_TRUE(QDir(folder).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Trash() + u"/files/victim"_s));
    }
    EXPECT_EQ(TShell::GetDoubleTerminatedPath({nul}), QString());
}

} // namespace
