#include "ShellFileOperations.h"

#include "Exceptions.h"
#include "PathDelimiter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ShellFileOperations {

namespace {

bool entryExists(const QString& path)
{
    // A dangling symbolic link is still an entry that can be moved or deleted.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The entry's own path with its folder resolved, so that two spellings of one entry compare
// equal while a symbolic link stays the link.
QString entryPath(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

bool sameOrInside(const QString& target, const QString& source)
{
    return target == source || target.startsWith(source + u'/');
}

// The entry a name stands for: a name ending in "." or ".." is the folder it resolves to. Gone
// through as written, "dir/.." would lose its way once "dir" is deleted, and a copy of it into
// "dir/sub" would land inside itself again and again.
QString namedEntry(const QString& name)
{
    const QString last = QFileInfo(name).fileName();
    if (last != u"." && last != u"..")
        return name;
    const QString folder = QFileInfo(name).canonicalFilePath();
    return folder.isEmpty() ? name : folder;
}

bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool copyEntry(const QString& source, const QString& target, bool replace);

bool copyFolder(const QString& source, const QString& target, bool replace)
{
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isDir()) {
        if (!replace || !QFile::remove(target))
            return false;
    }
    if (!QDir().mkpath(target))
        return false;
    bool ok = true;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        ok = copyEntry(entry.filePath(), target + u'/' + entry.fileName(), replace) && ok;
    return ok;
}

bool copyEntry(const QString& source, const QString& target, bool replace)
{
    const QFileInfo info(source);
    if (info.isDir() && !info.isSymLink())
        return copyFolder(source, target, replace);
    if (entryExists(target)) {
        if (!replace || (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()))
            return false;
    }
    if (info.isSymLink()) {
        if (entryExists(target) && !QFile::remove(target))
            return false;
        return QFile::link(info.symLinkTarget(), target);
    }
    QString error;
    return CopyFileReplacing(source, target, error);
}

QString targetIn(const QString& dirPath, const QString& source)
{
    return QFileInfo(dirPath).canonicalFilePath() + u'/' + QFileInfo(source).fileName();
}

[[noreturn]] void raiseTempError(int error, const QString& folder)
{
    throw EInOutError(QStringLiteral("一時ファイルの作成に失敗しました。") + SysErrorMessage(error) +
                          QStringLiteral("\r\n") + folder,
                      error);
}

QString tempFolder(const QString& dirName)
{
    const QString folder = dirName.isEmpty() ? QDir::tempPath() : ExcludeTrailingPathDelimiter(dirName);
    return QDir(folder).absolutePath();
}

QString tempPrefix(const QString& dirName, const QString& prefix)
{
    return dirName.isEmpty() && prefix.isEmpty() ? QStringLiteral("tmp") : prefix;
}

} // namespace

TStringDynArray ExistingNames(const TStringDynArray& FileNames)
{
    TStringDynArray result;
    for (const QString& name : FileNames) {
        const QString path = ExcludeTrailingPathDelimiter(name);
        if (path.isEmpty())
            continue;
        // "a.txt/" names no entry: only a folder may be written with a trailing delimiter.
        const bool found = path == name ? entryExists(path) : QFileInfo(path).isDir();
        if (found)
            result.push_back(path);
    }
    return result;
}

bool Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation)
{
    const TStringDynArray sources = ExistingNames(FileNames);
    if (sources.empty())
        return true;
    if (Dir.isEmpty() || !QDir().mkpath(Dir))
        return false;
    bool ok = true;
    for (const QString& name : sources) {
        const QString source = namedEntry(name);
        const QString target = targetIn(Dir, source);
        // Onto itself, or a folder into its own content, would never end well.
        if (sameOrInside(target, entryPath(source))) {
            ok = false;
            continue;
        }
        ok = copyEntry(source, target, !Confirmation) && ok;
    }
    return ok;
}

bool Move(const TStringDynArray& FileNames, const QString& Dir)
{
    const TStringDynArray sources = ExistingNames(FileNames);
    if (sources.empty())
        return true;
    if (Dir.isEmpty() || !QDir().mkpath(Dir))
        return false;
    bool ok = true;
    for (const QString& name : sources) {
        const QString source = namedEntry(name);
        const QString target = targetIn(Dir, source);
        if (sameOrInside(target, entryPath(source)) || entryExists(target)) {
            ok = false;
            continue;
        }
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
            continue;
        if (errno != EXDEV) {
            ok = false;
            continue;
        }
        ok = copyEntry(source, target, false) && removeEntry(source) && ok;
    }
    return ok;
}

bool Remove(const TStringDynArray& FileNames, bool GoTrashBox)
{
    bool ok = true;
    for (const QString& given : ExistingNames(FileNames)) {
        const QString name = namedEntry(given);
        // The file system's root is never a thing to delete: the shell refuses it too. A link to it
        // is only the link.
        const QFileInfo info(name);
        if (!info.isSymLink() && info.canonicalFilePath() == QDir::rootPath()) {
            ok = false;
            continue;
        }
        ok = (GoTrashBox ? QFile::moveToTrash(name) : removeEntry(name)) && ok;
    }
    return ok;
}

QString CreateTempFileName(const QString& DirName, const QString& Prefix, const QString& Suffix)
{
    const QString folder = tempFolder(DirName);
    QByteArray pattern =
        QFile::encodeName(folder + u'/' + tempPrefix(DirName, Prefix) + QStringLiteral("XXXXXX") + Suffix);
    const int fd = mkstemps(pattern.data(), static_cast<int>(QFile::encodeName(Suffix).size()));
    if (fd < 0)
        raiseTempError(errno, folder);
    ::close(fd);
    return QFile::decodeName(pattern);
}

QString CreateTempDirectory(const QString& DirName, const QString& Prefix)
{
    const QString folder = tempFolder(DirName);
    QByteArray pattern =
        QFile::encodeName(folder + u'/' + tempPrefix(DirName, Prefix) + QStringLiteral("XXXXXX"));
    if (!mkdtemp(pattern.data()))
        raiseTempError(errno, folder);
    return QFile::decodeName(pattern);
}

bool CopyFileReplacing(const QString& Source, const QString& Target, QString& Error)
{
    const QFileInfo target(Target);
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        Error = SysErrorMessage(errno);
        return false;
    }
    ::close(fd);
    const QString temp = QFile::decodeName(pattern);
    QFile::remove(temp); // QFile::copy never writes over a file
    QFile source(Source);
    if (!source.copy(temp)) {
        Error = source.errorString();
        QFile::remove(temp);
        return false;
    }
    if (std::rename(pattern.constData(), QFile::encodeName(Target).constData()) != 0) {
        Error = SysErrorMessage(errno);
        QFile::remove(temp);
        return false;
    }
    return true;
}

} // namespace ShellFileOperations
