#include "StringUtility.h"

#include "Exceptions.h"
#include "ShellFileOperations.h"
#include "UtilityWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StringUtility {

namespace {

constexpr std::array<char16_t, 41> makeInvalidFileNameChars()
{
    std::array<char16_t, 41> chars{};
    for (char16_t c = 0; c < 0x20; ++c)
        chars[c] = c;
    const char16_t printable[] = {u'"', u'*', u'/', u':', u'<', u'>', u'?', u'\\', u'|'};
    for (std::size_t i = 0; i < std::size(printable); ++i)
        chars[0x20 + i] = printable[i];
    return chars;
}

// Sorted by code unit, for bisection.
constexpr std::array<char16_t, 41> InvalidFileNameChars = makeInvalidFileNameChars();
static_assert(std::is_sorted(InvalidFileNameChars.begin(), InvalidFileNameChars.end()));

constexpr char16_t FullWidthOffset = 0xFF01 - 0x21;

char16_t fileNameReplacement(char16_t c)
{
    switch (c) {
    case u'\\':
        return 0xFFE5; // full-width yen sign, as Japanese Windows shows the path delimiter
    case u'"':
        return 0x201D;
    default:
        break;
    }
    // TAB, LF, CR and the other control characters all become a space.
    return c < 0x20 ? u' ' : static_cast<char16_t>(c + FullWidthOffset);
}

TStringDynArray toArray(const QStringList& list)
{
    return TStringDynArray(list.cbegin(), list.cend());
}

void checkPath(const QString& path)
{
    if (path.isEmpty())
        throw EArgumentException(QStringLiteral("パスが指定されていません。"));
    if (path.contains(QChar(0)))
        throw EArgumentException(QStringLiteral("パスに使用できない文字が含まれています。\r\n") + path);
}

void checkFolderExists(const QString& path)
{
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        throw EInOutError(QStringLiteral("フォルダーが見つかりません。\r\n") + info.absolutePath(), ENOENT);
}

bool hasWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

quint64 entrySize(const QFileInfo& info)
{
    return info.isDir() ? 0 : static_cast<quint64>(info.size());
}

void clearFolder(const QString& path)
{
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace

QString TFileUtils::CreateTempFileName(const QString& DirName, const QString& Prefix)
{
    return ShellFileOperations::CreateTempFileName(DirName, Prefix);
}

QString TFileUtils::CreateTempDirectory(const QString& DirName, const QString& Prefix)
{
    return ShellFileOperations::CreateTempDirectory(DirName, Prefix);
}

void TFileUtils::CreateDummyFile(const QString& FileName)
{
    checkPath(FileName);
    checkFolderExists(FileName);
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(
            QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(FileName, file.errorString()));
}

bool TFileUtils::RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox)
{
    return ShellFileOperations::Remove(FileNames, GoTrashBox);
}

bool TFileUtils::RemoveFile(const QStringList& FileNames, bool GoTrashBox)
{
    return RemoveFile(toArray(FileNames), GoTrashBox);
}

bool TFileUtils::RemoveFile(const QString& FileName, bool GoTrashBox)
{
    return RemoveFile(TStringDynArray{FileName}, GoTrashBox);
}

bool TFileUtils::Copy(const QString& FileName, const QString& Dir, bool Confirmation)
{
    return Copy(TStringDynArray{FileName}, Dir, Confirmation);
}

bool TFileUtils::Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation)
{
    return Copy(toArray(FileNames), Dir, Confirmation);
}

bool TFileUtils::Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation)
{
    return ShellFileOperations::Copy(FileNames, Dir, Confirmation);
}

bool TFileUtils::Move(const QString& FileName, const QString& Dir)
{
    return Move(TStringDynArray{FileName}, Dir);
}

bool TFileUtils::Move(const TStringDynArray& FileNames, const QString& Dir)
{
    return ShellFileOperations::Move(FileNames, Dir);
}

bool TFileUtils::Move(const QStringList& FileNames, const QString& Dir)
{
    return Move(toArray(FileNames), Dir);
}

quint64 TFileUtils::GetRecycleBinItemsCount()
{
    return CountTrashItems(TrashFolders());
}

void TFileUtils::EmptyRecycleBin()
{
    EmptyTrashFolders(TrashFolders());
}

quint64 TFileUtils::GetFileSize(const QString& FileName)
{
    if (FileName.isEmpty())
        return 0;
    const QFileInfo info(FileName);
    if (!hasWildcard(info.fileName()))
        return info.exists() ? entrySize(info) : 0;
    const QFileInfoList matches =
        QDir(info.absolutePath())
            .entryInfoList({info.fileName()},
                           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return matches.isEmpty() ? 0 : entrySize(matches.first());
}

TDateTime TFileUtils::GetFileTimeStamp(const QString& Path)
{
    checkPath(Path);
    checkFolderExists(Path);
    const QFileInfo info(Path);
    if (!info.exists())
        throw EInOutError(QStringLiteral("ファイルが見つかりません。\r\n") + Path, ENOENT);
    return TDateTime::FromQDateTime(info.lastModified());
}

bool TFileUtils::SetFileTimeStamp(const QString& Path, TDateTime DateTime)
{
    if (Path.isEmpty() || Path.contains(QChar(0)))
        return false;
    const qint64 ms = DateTime.ToQDateTime().toMSecsSinceEpoch();
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    timespec stamp{};
    stamp.tv_sec = static_cast<time_t>(seconds);
    stamp.tv_nsec = static_cast<long>((ms - seconds * 1000) * 1000000);
    const timespec times[2] = {stamp, stamp};
    return utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0) == 0;
}

quint16 TFileUtils::GetFileEncodingFromBom(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("ファイル \"%1\" を開けません。%2").arg(FileName, file.errorString()));
    const QByteArray head = file.read(10);
    if (head.startsWith("\xEF\xBB\xBF"))
        return 65001;
    if (head.startsWith("\xFF\xFE"))
        return 1200;
    if (head.startsWith("\xFE\xFF"))
        return 1201;
    return 0;
}

QString TFileUtils::GetUsingFileName(const QString& FileName)
{
    QString result = FileName;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result[i].unicode();
        if (std::binary_search(InvalidFileNameChars.begin(), InvalidFileNameChars.end(), c))
            result[i] = QChar(fileNameReplacement(c));
    }
    return result;
}

QString TFileUtils::ExpandEnv(const QString& Path)
{
    static const QRegularExpression reference(
        QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}|\\$([A-Za-z_][A-Za-z0-9_]*)|%([^%\\s]+)%"));
    QString expanded;
    qsizetype done = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(Path);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString name = m.captured(1);
        if (name.isEmpty())
            name = m.captured(2);
        if (name.isEmpty())
            name = m.captured(3);
        expanded += QStringView(Path).mid(done, m.capturedStart() - done);
        // Like the Windows shell, a reference to an unknown variable stays as written.
        const QByteArray key = name.toLocal8Bit();
        expanded +=
            qEnvironmentVariableIsSet(key.constData()) ? qEnvironmentVariable(key.constData()) : m.captured();
        done = m.capturedEnd();
    }
    expanded += QStringView(Path).mid(done);
    return GetLongPathName(expanded);
}

QString TFileUtils::GetLongPathName(const QString& Path)
{
    return Path;
}

QString TFileUtils::GetSpecialFolderLocation(int CSIDL, quintptr Handle)
{
    return Utility::Windows::TShell::GetSpecialFolderLocation(CSIDL, Handle);
}

QStringList TFileUtils::TrashFolders()
{
    QStringList result;
    const auto add = [&result](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !result.contains(canonical))
            result.append(canonical);
    };
    add(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"));
    const QString uid = QString::number(::getuid());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        add(root + QStringLiteral("/.Trash/") + uid);
        add(root + QStringLiteral("/.Trash-") + uid);
    }
    return result;
}

quint64 TFileUtils::CountTrashItems(const QStringList& Folders)
{
    quint64 count = 0;
    for (const QString& folder : Folders)
        count += QDir(folder + QStringLiteral("/files"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                     .size();
    return count;
}

void TFileUtils::EmptyTrashFolders(const QStringList& Folders)
{
    for (const QString& folder : Folders) {
        clearFolder(folder + QStringLiteral("/files"));
        clearFolder(folder + QStringLiteral("/info"));
        QFile::remove(folder + QStringLiteral("/directorysizes"));
    }
}

} // namespace StringUtility
