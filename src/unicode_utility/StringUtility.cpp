#include "StringUtility.h"

#include "DateTimeParse.h"
#include "EncodeDetect.h"
#include "Exceptions.h"
#include "LocaleMapping.h"
#include "MbcsUtils.h"
#include "ShellFileOperations.h"
#include "UtilityWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/utsname.h>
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

bool isInvalidFileNameChar(char16_t c)
{
    return std::binary_search(InvalidFileNameChars.begin(), InvalidFileNameChars.end(), c);
}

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
    Utility::Common::RequireNoNul(path);
}

void checkFolderExists(const QString& path)
{
    const QFileInfo info(path);
    if (!QFileInfo(info.absolutePath()).isDir())
        throw EInOutError(QStringLiteral("フォルダーが見つかりません。\r\n") + info.absolutePath(), ENOENT);
}

// 65001, 1200 or 1201 by the byte-order mark the bytes begin with; 0 for none.
quint16 bomCodePage(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return 65001;
    if (head.startsWith("\xFF\xFE"))
        return 1200;
    if (head.startsWith("\xFE\xFF"))
        return 1201;
    return 0;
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
    return bomCodePage(file.read(10));
}

QString TFileUtils::GetUsingFileName(const QString& FileName)
{
    QString result = FileName;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result[i].unicode();
        if (isInvalidFileNameChar(c))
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

// ---- TUtility: text shaping, lines, splitting and joining ----

namespace StringUtility {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Length of the line break (CR LF or LF) at i; 0 when none begins there. A lone CR is none.
qsizetype blankLineBreakAt(const QString& s, qsizetype i)
{
    if (s[i] == u'\n')
        return 1;
    if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
        return 2;
    return 0;
}

template <typename Str> qsizetype countOccurrences(const Str& str, const Str& sub)
{
    if (sub.isEmpty())
        return 0;
    qsizetype count = 0;
    for (qsizetype at = str.indexOf(sub); at >= 0; at = str.indexOf(sub, at + sub.size()))
        ++count;
    return count;
}

TReturnCode returnCodeOf(qsizetype crlf, qsizetype allCr, qsizetype allLf)
{
    const qsizetype cr = allCr - crlf;
    const qsizetype lf = allLf - crlf;
    if (crlf <= lf && cr < lf)
        return TReturnCode::IS_RETURN_LF;
    if (crlf <= cr && lf < cr)
        return TReturnCode::IS_RETURN_CR;
    return TReturnCode::IS_RETURN_CRLF;
}

// The text and pieces of byte strings and strings handled alike.
QByteArray& textOf(RawByteString& s)
{
    return s.Bytes;
}
const QByteArray& textOf(const RawByteString& s)
{
    return s.Bytes;
}
QString& textOf(QString& s)
{
    return s;
}
const QString& textOf(const QString& s)
{
    return s;
}

RawByteString pieceOf(const RawByteString& whole, QByteArray bytes)
{
    return RawByteString(std::move(bytes), whole.CodePage);
}
QString pieceOf(const QString&, QString text)
{
    return text;
}

template <typename Str> std::vector<Str> splitOne(const Str& text, const Str& sep, bool ret)
{
    std::vector<Str> pieces;
    const auto& t = textOf(text);
    const auto& s = textOf(sep);
    qsizetype start = 0;
    if (!s.isEmpty()) {
        for (qsizetype at = t.indexOf(s); at >= 0; at = t.indexOf(s, start)) {
            auto piece = t.mid(start, at - start);
            if (ret)
                piece += s;
            pieces.push_back(pieceOf(text, std::move(piece)));
            start = at + s.size();
        }
    }
    pieces.push_back(pieceOf(text, t.mid(start)));
    return pieces;
}

template <typename Str>
qsizetype nearestOf(const Str& text, const std::vector<Str>& seps, qsizetype from, Str& found)
{
    qsizetype best = -1;
    for (const Str& sep : seps) {
        if (textOf(sep).isEmpty())
            continue;
        const qsizetype at = textOf(text).indexOf(textOf(sep), from);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            found = sep;
        }
    }
    return best;
}

// Find(from, found) answers the 0-based position of the nearest separator at or after from and
// sets found to it, or answers -1.
template <typename Str, typename Find>
std::vector<Str> splitMany(const Str& text, const std::vector<Str>& seps, bool ret, Find find)
{
    if (seps.size() == 1)
        return splitOne(text, seps.front(), ret);
    std::vector<Str> pieces;
    const auto& t = textOf(text);
    qsizetype start = 0;
    Str found;
    for (qsizetype at = find(0, found); at >= 0; at = find(start, found)) {
        auto piece = t.mid(start, at - start);
        if (ret)
            piece += textOf(found);
        pieces.push_back(pieceOf(text, std::move(piece)));
        start = at + textOf(found).size();
    }
    if (start < t.size())
        pieces.push_back(pieceOf(text, t.mid(start)));
    return pieces;
}

// The cells a character takes: 2 for full-width and wide ones, 1 for all others.
qint32 cellsOf(quint32 c)
{
    return MbcsIsFullWidth(c) ? 2 : 1;
}

} // namespace

QString TUtility::Capitalize(const QString& AStr)
{
    QString result = AStr;
    for (QChar& c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    if (!result.isEmpty() && result[0] >= u'a' && result[0] <= u'z')
        result[0] = QChar(result[0].unicode() - (u'a' - u'A'));
    return result;
}

QString TUtility::TrimMultiLine(const QString& S)
{
    if (S.isEmpty())
        return S;
    QString result;
    result.reserve(S.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= S.size(); ++i) {
        if (i < S.size() && !isLineBreak(S[i]))
            continue;
        result += Utility::Common::TStringUtils::Trim(S.mid(start, i - start));
        if (i < S.size())
            result += S[i];
        start = i + 1;
    }
    return result;
}

QString TUtility::DeleteLastReturn(const QString& S)
{
    qsizetype n = S.size();
    while (n > 0 && isLineBreak(S[n - 1]))
        --n;
    return S.left(n);
}

QString TUtility::DeleteBlankLine(const QString& S)
{
    if (S.isEmpty())
        return S;
    QString result;
    result.reserve(S.size());
    for (qsizetype i = 0; i < S.size();) {
        const qsizetype first = blankLineBreakAt(S, i);
        if (first == 0) {
            result += S[i++];
            continue;
        }
        result += S.mid(i, first);
        i += first;
        while (i < S.size()) {
            const qsizetype next = blankLineBreakAt(S, i);
            if (next == 0)
                break;
            i += next;
        }
    }
    return result;
}

QString TUtility::GetRangeText(const QString& S, const QString& FromStr, const QString& ToStr)
{
    QString result = S;
    if (result.isEmpty())
        return result;
    if (!FromStr.isEmpty()) {
        const qsizetype from = result.indexOf(FromStr);
        if (from >= 0)
            result = result.mid(from + FromStr.size());
    }
    if (!ToStr.isEmpty()) {
        const qsizetype to = result.indexOf(ToStr);
        if (to >= 0)
            result = result.left(to);
    }
    return result;
}

QString TUtility::ToCommaText(const QString& S)
{
    // What replacing ([-+]?\d+)(\d\d\d) by $1,$2 until nothing changes does: every run of ASCII
    // digits is grouped by threes from its right end.
    QString result;
    result.reserve(S.size() + S.size() / 3);
    auto isDigit = [](QChar c) {
        return c >= u'0' && c <= u'9';
    };
    for (qsizetype i = 0; i < S.size();) {
        if (!isDigit(S[i])) {
            result += S[i++];
            continue;
        }
        qsizetype end = i;
        while (end < S.size() && isDigit(S[end]))
            ++end;
        for (qsizetype k = i; k < end; ++k) {
            if (k > i && (end - k) % 3 == 0)
                result += u',';
            result += S[k];
        }
        i = end;
    }
    return result;
}

QString TUtility::Crlf2Br(const QString& S)
{
    QString result = S;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("<br />"));
    result.replace(QChar(u'\r'), QStringLiteral("<br />"));
    result.replace(QChar(u'\n'), QStringLiteral("<br />"));
    return result;
}

QString TUtility::SetByteLength(const QString& S, qint32 Count)
{
    qint64 width = 0;
    for (qsizetype i = 0; i < S.size();) {
        const char16_t c = S[i].unicode();
        qsizetype units = 1;
        quint32 point = c;
        if (QChar::isHighSurrogate(c) && i + 1 < S.size() && S[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(c, S[i + 1].unicode());
            units = 2;
        }
        width += cellsOf(point);
        if (width > Count)
            return S.left(i);
        i += units;
    }
    return S;
}

QString TUtility::RemoveHtmlTag(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    qsizetype from = 0;
    while (from < Text.size()) {
        const qsizetype open = Text.indexOf(u'<', from);
        const qsizetype close = open < 0 ? -1 : Text.indexOf(u'>', open);
        if (close < 0)
            break;
        result += QStringView(Text).mid(from, open - from);
        from = close + 1;
    }
    result += QStringView(Text).mid(from);
    return result;
}

QString TUtility::DeleteReturn(const QString& Text)
{
    QString result = Text;
    result.remove(QChar(u'\r'));
    result.remove(QChar(u'\n'));
    return result;
}

qint32 TUtility::CountString(const QString& Str, const QString& SubStr)
{
    return qint32(countOccurrences(Str, SubStr));
}

qint32 TUtility::CountString(const RawByteString& Str, const RawByteString& SubStr)
{
    return qint32(countOccurrences(Str.Bytes, SubStr.Bytes));
}

QString TUtility::WordRap(const QString& S, qint32 LineLength, const QString& LineFeed)
{
    return WordRapSingleLine(S, LineLength, LineFeed);
}

QString TUtility::WordRapSingleLine(const QString& S, qint32 LineLength, const QString& LineFeed)
{
    if (S.isEmpty() || LineLength == 0)
        return S;
    QString result;
    result.reserve(S.size() + S.size() / 8);
    qint64 width = 0;
    for (QChar c : S) {
        switch (MbcsEastAsianWidth(c.unicode())) {
        case TEastAsianWidth::eawNeutral:
            if (isLineBreak(c)) {
                width = 0;
            } else if (width == LineLength) {
                result += LineFeed;
                width = 0;
            }
            break;
        case TEastAsianWidth::eawHalfwidth:
        case TEastAsianWidth::eawNarrow:
            if (width == LineLength) {
                result += LineFeed;
                width = 0;
            }
            width += 1;
            break;
        default:
            if (width + 2 > LineLength) {
                result += LineFeed;
                width = 0;
            }
            width += 2;
            break;
        }
        result += c;
    }
    return result;
}

TReturnCode TUtility::CheckReturn(const QString& S)
{
    return returnCodeOf(countOccurrences(S, QStringLiteral("\r\n")), S.count(u'\r'), S.count(u'\n'));
}

TReturnCode TUtility::CheckReturn(const RawByteString& S)
{
    return returnCodeOf(countOccurrences(S.Bytes, QByteArray("\r\n")), S.Bytes.count('\r'),
                        S.Bytes.count('\n'));
}

QString TUtility::DequotedStr(const QString& S, QChar AQuote)
{
    qsizetype first = 0;
    qsizetype last = S.size();
    while (first < last && S[first] == AQuote)
        ++first;
    while (last > first && S[last - 1] == AQuote)
        --last;
    return S.mid(first, last - first);
}

RawByteString TUtility::Join(const TRawByteStringDynArray& Strings, const RawByteString& Sep)
{
    if (Strings.empty())
        return RawByteString();
    RawByteString result = Strings.front();
    for (std::size_t i = 1; i < Strings.size(); ++i)
        result.Bytes += Sep.Bytes + Strings[i].Bytes;
    return result;
}

QString TUtility::Join(QStringListIterator& Enumerator, const QString& Sep)
{
    QString result;
    for (bool first = true; Enumerator.hasNext(); first = false) {
        if (!first)
            result += Sep;
        result += Enumerator.next();
    }
    return result;
}

RawByteString TUtility::Join(IRawByteStringsEnumerator& Enumerator, const RawByteString& Sep)
{
    TRawByteStringDynArray items;
    while (Enumerator.MoveNext())
        items.push_back(Enumerator.GetCurrent());
    return Join(items, Sep);
}

TStringDynArray TUtility::Split(const QString& Text, const QString& Sep, bool Ret)
{
    return splitOne(Text, Sep, Ret);
}

TRawByteStringDynArray TUtility::Split(const RawByteString& Text, const RawByteString& Sep, bool Ret)
{
    return splitOne(Text, Sep, Ret);
}

TStringDynArray TUtility::Split(const QString& Text, const TStringDynArray& Sep, bool Ret)
{
    return splitMany(Text, Sep, Ret, [&](qsizetype from, QString& found) {
        return qsizetype(MultiStrPos(Text, Sep, qint32(from + 1), found)) - 1;
    });
}

TRawByteStringDynArray TUtility::Split(const RawByteString& Text, const TRawByteStringDynArray& Sep, bool Ret)
{
    return splitMany(Text, Sep, Ret, [&](qsizetype from, RawByteString& found) {
        return qsizetype(MultiStrPos(Text, Sep, qint32(from + 1), found)) - 1;
    });
}

TStringDynArray TUtility::SplitLine(const QString& Text)
{
    return Split(Text, TStringDynArray{QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n")},
                 false);
}

TRawByteStringDynArray TUtility::SplitLine(const RawByteString& Text)
{
    const quint16 tag = Text.CodePage;
    return Split(Text, TRawByteStringDynArray{{"\r\n", tag}, {"\r", tag}, {"\n", tag}}, false);
}

qint32 TUtility::MultiStrPos(const QString& Text, const TStringDynArray& Sep, qint32 Offset, QString& Found)
{
    return qint32(nearestOf(Text, Sep, std::max(Offset, 1) - 1, Found) + 1);
}

qint32 TUtility::MultiStrPos(const RawByteString& Text, const TRawByteStringDynArray& Sep, qint32 Offset,
                             RawByteString& Found)
{
    return qint32(nearestOf(Text, Sep, std::max(Offset, 1) - 1, Found) + 1);
}

} // namespace StringUtility

// ---- TUtility: the rest of the facade ----

namespace StringUtility {

namespace {

using Utility::Common::TStringUtils;

bool isUnreservedByte(uchar b)
{
    return b == '-' || b == '.' || b == '_' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
           (b >= 'a' && b <= 'z');
}

template <typename Shift>
RawByteString mapAsciiLetters(const RawByteString& s, char from, char to, Shift shift)
{
    RawByteString result = s;
    for (char& b : result.Bytes) {
        if (b >= from && b <= to)
            b = shift(b);
    }
    return result;
}

// One argument of a command line, read as Windows programs read theirs: 2n backslashes and a
// quote give n backslashes and toggle quoting, 2n+1 give n and a literal quote; "" inside quotes
// is a quote.
qsizetype readArgument(const QString& s, qsizetype i, QString& argument)
{
    bool quoted = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (!quoted && (c == u' ' || c == u'\t'))
            break;
        if (c == u'\\') {
            qsizetype slashes = 0;
            while (i < s.size() && s[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < s.size() && s[i] == u'"') {
                argument += QString(slashes / 2, u'\\');
                if (slashes % 2 == 1) {
                    argument += u'"';
                    ++i;
                }
            } else {
                argument += QString(slashes, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            if (quoted && i + 1 < s.size() && s[i + 1] == u'"') {
                argument += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        argument += c;
        ++i;
    }
    return i;
}

} // namespace

std::shared_ptr<Utility::Common::ITempFile> TUtility::CreateTempFile(const QString& Ext)
{
    return Utility::Common::CreateTempFile(Ext);
}

std::shared_ptr<Utility::Common::ITempFile> TUtility::CreateTempFile(const QString& SourceFileName,
                                                                     const QString& DestFileName)
{
    return Utility::Common::CreateTempFile(SourceFileName, DestFileName);
}

std::shared_ptr<Utility::Common::ITempDirectory> TUtility::CreateTempDirectory(bool GoTrashBox)
{
    return Utility::Common::CreateTempDirectory(GoTrashBox);
}

std::shared_ptr<Utility::Common::ITempDirectory> TUtility::CreateTempDirectory(const QString& Directory,
                                                                               bool GoTrashBox)
{
    return Utility::Common::CreateTempDirectory(Directory, GoTrashBox);
}

qint32 TUtility::PosEx(const QString& SubStr, const QString& S, qint32 Offset)
{
    if (SubStr.isEmpty())
        return 0;
    return qint32(S.indexOf(SubStr, std::max(Offset, 1) - 1) + 1);
}

qint32 TUtility::PosEx(const RawByteString& SubStr, const RawByteString& S, qint32 Offset)
{
    if (SubStr.isEmpty())
        return 0;
    return qint32(S.Bytes.indexOf(SubStr.Bytes, std::max(Offset, 1) - 1) + 1);
}

qint32 TUtility::RightPos(const QString& SubStr, const QString& Str)
{
    return TStringUtils::RightPos(SubStr, Str);
}

qint32 TUtility::RPos(const QString& Str, const QString& SubStr)
{
    return TStringUtils::RightPos(SubStr, Str);
}

RawByteString TUtility::UpperCase(const RawByteString& S)
{
    return mapAsciiLetters(S, 'a', 'z', [](char b) { return char(b - ('a' - 'A')); });
}

RawByteString TUtility::LowerCase(const RawByteString& S)
{
    return mapAsciiLetters(S, 'A', 'Z', [](char b) { return char(b + ('a' - 'A')); });
}

QString TUtility::ExtractQuoted(const QString& Src, QChar Quote)
{
    QString result;
    if (Src.isEmpty() || Src[0] != Quote)
        return result;
    for (qsizetype i = 1; i < Src.size(); ++i) {
        if (Src[i] != Quote) {
            result += Src[i];
            continue;
        }
        if (i + 1 < Src.size() && Src[i + 1] == Quote) {
            result += Quote;
            ++i;
            continue;
        }
        break;
    }
    return result;
}

RawByteString TUtility::UnicodeToUTF16LE(const QString& Src)
{
    return TStringUtils::UnicodeToUTF16LE(Src);
}

RawByteString TUtility::UnicodeToUTF16BE(const QString& Src)
{
    return TStringUtils::UnicodeToUTF16BE(Src);
}

RawByteString TUtility::BytesToRawByteString(const QByteArray& Bytes)
{
    return TStringUtils::BytesToRawByteString(Bytes);
}

QByteArray TUtility::RawByteStringToBytes(const RawByteString& S, qint32 Size)
{
    return TStringUtils::RawByteStringToBytes(S, Size);
}

RawByteString TUtility::UnicodeToAnsi(const QString& S, quint16 CodePage)
{
    return TStringUtils::UnicodeToAnsi(S, CodePage);
}

QString TUtility::MappingFixOut(const QString& S, quint16 CodePage)
{
    return TStringUtils::MappingFixOut(S, CodePage);
}

QString TUtility::MappingFixIn(const QString& S, quint16 CodePage)
{
    return TStringUtils::MappingFixIn(S, CodePage);
}

RawByteString TUtility::GetPreamble(QStringConverter::Encoding Encoding)
{
    return TStringUtils::GetPreamble(Encoding);
}

RawByteString TUtility::HTTPEncode(const RawByteString& AStr)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(AStr.size() * 3);
    for (const char c : AStr.Bytes) {
        const auto b = uchar(c);
        if (b == 0)
            break;
        if (isUnreservedByte(b)) {
            result += c;
            continue;
        }
        result += '%';
        result += Hex[b >> 4];
        result += Hex[b & 0x0F];
    }
    return RawByteString(result, AStr.CodePage);
}

QString TUtility::ToZenkaku(const QString& AStr)
{
    return LocaleMapping::KanaToFullWidth(AStr);
}

QString TUtility::HtmlEscape(const QString& AStr)
{
    return MbcsHTMLEncode(AStr);
}

QString TUtility::HTMLUnescape(const QString& AStr)
{
    return MbcsHTMLDecode(AStr);
}

QString TUtility::UrlEncode(const QString& AStr, quint32 CodePage)
{
    if (AStr.isEmpty())
        return QString();
    // The escapes are ASCII: widened byte for byte, also where the code page is UTF-16 and
    // decoding them in it would make other characters of them.
    return QString::fromLatin1(HTTPEncode(UTF16ToAnsi(AStr, CodePage)).Bytes);
}

RawByteString TUtility::UrlDecode(const QString& AStr, quint32 CodePage)
{
    return TStringUtils::UrlDecode(AStr, CodePage);
}

RawByteString TUtility::UrlDecode(const RawByteString& AStr)
{
    return TStringUtils::UrlDecode(AStr);
}

QString TUtility::Trim(const QString& S)
{
    return TStringUtils::Trim(S);
}

QString TUtility::TrimLeft(const QString& S)
{
    return TStringUtils::TrimLeft(S);
}

QString TUtility::TrimRight(const QString& S)
{
    return TStringUtils::TrimRight(S);
}

QString TUtility::TrimNullText(const QString& S)
{
    return TStringUtils::TrimNullText(S);
}

QString TUtility::GetRegexText(const QString& S, const QString& Regex, Utility::Common::TRegExOptions Options)
{
    return Utility::Common::TRegexUtility::GetRegexText(S, Regex, Options);
}

TStringDynArray TUtility::GetRegexTextList(const QString& S, const QString& Regex)
{
    return Utility::Common::TRegexUtility::GetRegexTextList(S, Regex);
}

bool TUtility::ValidateRegexp(const QString& Regex)
{
    try {
        Utility::Common::TRegexUtility::Compile(Regex, Utility::Common::TRegExOption::roCompiled);
        return true;
    } catch (...) {
        return false;
    }
}

bool TUtility::IsMatchRegex(const QString& S, const QString& Regex)
{
    return Utility::Common::TRegexUtility::IsMatch(S, Regex, Utility::Common::TRegExOption::roNotEmpty);
}

bool TUtility::IsUrl(const QString& S)
{
    return IsMatchRegex(
        S, QStringLiteral("^https?(:\\/\\/[-\\_\\.!~\\*'\\(\\)a-zA-Z0-9;\\/\\?:\\@&=\\+\\$,%#]+)$"));
}

RawByteString TUtility::LoadFromFile(const QString& FileName)
{
    return TStringUtils::LoadFromFile(FileName);
}

QString TUtility::LoadFromFile(const QString& FileName, quint16 CodePage)
{
    return TStringUtils::LoadFromFile(FileName, CodePage);
}

TRawByteStringDynArray TUtility::LoadArrayFromFile(const QString& FileName, qint32 BufferSize)
{
    TRawByteStringDynArray result(1);
    TBigFileReader reader(FileName, BufferSize);
    QByteArray line;
    quint8 c = 0;
    while (reader.Read(c)) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            result.back() = RawByteString(std::exchange(line, QByteArray()));
            result.emplace_back();
            continue;
        }
        line += char(c);
    }
    result.back() = RawByteString(line);
    return result;
}

void TUtility::SaveToFile(const QString& FileName, const RawByteString& Bytes)
{
    if (FileName.isEmpty())
        throw EArgumentException(QStringLiteral("ファイル名が指定されていません。"));
    Utility::Common::RequireNoNul(FileName);
    checkFolderExists(FileName);
    // Written under a temporary name and renamed over the old file: it is replaced whole or kept.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(Bytes.Bytes) != Bytes.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("ファイルを書き込めません。\r\n%1\r\n%2").arg(FileName, file.errorString()));
}

void TUtility::SaveToFile(const QString& FileName, const QString& Text, quint16 CodePage)
{
    Utility::Common::TFileUtils::SaveToFile(FileName, Text, CodePage);
}

RawByteString TUtility::UniToRaw(const QString& Text)
{
    return MbcsShrinkElement(Text);
}

QString TUtility::Convert(const QString& Text, quint32 dwMapFlags)
{
    return Utility::Windows::TStringUtils::Convert(Text, dwMapFlags);
}

bool TUtility::IsAsciiOnly(const RawByteString& Text)
{
    return std::all_of(Text.Bytes.cbegin(), Text.Bytes.cend(), [](char b) { return uchar(b) <= 0x7F; });
}

bool TUtility::IsAsciiOnly(const QString& Text)
{
    return IsAsciiOnly(UTF16ToUTF8(Text));
}

QString TUtility::GetErrorMessage(quint32 ErrorID)
{
    char buffer[512];
    // The GNU form: the text may be a static one instead of the buffer.
    const char* text = strerror_r(int(ErrorID), buffer, sizeof buffer);
    if (!text || ErrorID > quint32(std::numeric_limits<int>::max()) ||
        std::strncmp(text, "Unknown error", 13) == 0)
        return QString();
    return TStringUtils::Trim(QString::fromLocal8Bit(text));
}

QString TUtility::GetLastErrorMessage()
{
    return GetErrorMessage(quint32(errno));
}

QString TUtility::ExtractFileBaseName(const QString& FileName)
{
    const QString name = FileName.mid(FileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

void TUtility::StringListSwap(QStringList& Strings, qint32 Index1, qint32 Index2)
{
    for (qint32 index : {Index1, Index2}) {
        if (index < 0 || index >= Strings.size())
            throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(index));
    }
    Strings.swapItemsAt(Index1, Index2);
}

bool TUtility::IsInt(const QString& Text)
{
    return AllDigits(Text);
}

bool TUtility::HasUtf8Bom(const RawByteString& Text)
{
    return TStringUtils::HasUtf8Bom(Text);
}

bool TUtility::HasUtf8Bom(const QByteArray& Bytes)
{
    return TStringUtils::HasUtf8Bom(Bytes);
}

bool TUtility::HasUtf16LEBom(const RawByteString& Text)
{
    return TStringUtils::HasUtf16LEBom(Text);
}

bool TUtility::HasUtf16LEBom(const QByteArray& Bytes)
{
    return TStringUtils::HasUtf16LEBom(Bytes);
}

bool TUtility::HasUtf16BEBom(const RawByteString& Text)
{
    return TStringUtils::HasUtf16BEBom(Text);
}

bool TUtility::HasUtf16BEBom(const QByteArray& Bytes)
{
    return TStringUtils::HasUtf16BEBom(Bytes);
}

quint16 TUtility::CheckFileBom(const RawByteString& Text)
{
    return bomCodePage(Text.Bytes);
}

QString TUtility::ConvertFileSystemName(const QString& Path)
{
    // The printable characters a file name cannot hold take GetUsingFileName's look-alikes; the
    // other control characters stay.
    QString result;
    result.reserve(Path.size());
    for (const QChar ch : Path) {
        const char16_t c = ch.unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        result += c >= 0x20 && isInvalidFileNameChar(c) ? QChar(fileNameReplacement(c)) : ch;
    }
    return result;
}

TStringDynArray TUtility::GetStringArrayFromStringList(const QStringList& StrList)
{
    return TStringUtils::StringsToStringDynArray(StrList);
}

quint16 TUtility::EncodingToCodePage(qint32 EncodeDetectIndex)
{
    return TStringUtils::EncodingToCodePage(EncodeDetectIndex);
}

quint16 TUtility::CheckCharset(const RawByteString& S, qint32 BufferSize)
{
    return TStringUtils::CheckCharset(S, BufferSize);
}

quint16 TUtility::CheckCharset(QIODevice& Stream, qint32 BufferSize)
{
    return TStringUtils::CheckCharset(Stream, BufferSize);
}

quint16 TUtility::CheckEncoding(QIODevice& Stream, qint64 Size)
{
    const qint64 count = std::min(Stream.size(), Size);
    Stream.seek(0);
    const int detected = count > 0
                             ? EncodeDetect::CheckEncoding(Stream, qint32(std::min<qint64>(count, INT32_MAX)),
                                                           EncodeDetect::TIgnoreEncodes{EncodeDetect::ieUTF7})
                             : EncodeDetect::CheckEncoding(QByteArrayView());
    return TStringUtils::EncodingToCodePage(detected);
}

quint16 TUtility::CheckEncoding(const RawByteString& S, qint32 Size)
{
    return TStringUtils::EncodingToCodePage(
        EncodeDetect::CheckEncoding(TStringUtils::RawByteStringToBytes(S, Size)));
}

QString TUtility::ToUnicode(const RawByteString& S, quint16 CodePage)
{
    return TStringUtils::ToUnicode(S, CodePage);
}

QString TUtility::ToUnicode(const RawByteString& S)
{
    return TStringUtils::ToUnicode(S);
}

QString TUtility::ToUnicode(QIODevice& Stream)
{
    return TStringUtils::ToUnicode(Stream);
}

RawByteString TUtility::ToIEConv(const RawByteString& S, quint16 FromCodePage, quint16 ToCodePage)
{
    return Utility::Windows::TStringUtils::ToIEConv(S, FromCodePage, ToCodePage);
}

RawByteString TUtility::ReadByteFromStream(QIODevice& Stream)
{
    return TStringUtils::ReadByteFromStream(Stream);
}

bool TUtility::IsSingleLengthChar(QChar C)
{
    return !MbcsIsFullWidth(C.unicode(), false);
}

bool TUtility::IsWOW64()
{
    if constexpr (sizeof(void*) != 4) {
        return false;
    } else {
        utsname name{};
        if (uname(&name) != 0)
            return false;
        const std::string_view machine(name.machine);
        return machine == "x86_64" || machine == "aarch64";
    }
}

QString TUtility::Join(const TStringDynArray& Strings, const QString& Sep)
{
    return TStringUtils::Join(Strings, Sep);
}

QString TUtility::Join(const QStringList& Strings, const QString& Sep)
{
    return TStringUtils::Join(Strings, Sep);
}

void TUtility::OpenWebSite(const QString& URL, quintptr Handle)
{
    Utility::Windows::TShell::OpenWebSite(URL, Handle);
}

TStringDynArray TUtility::StringsToStringDynArray(const QStringList& Strings)
{
    return TStringUtils::StringsToStringDynArray(Strings);
}

QStringList TUtility::StringDynArrayToStrings(const TStringDynArray& StringDynArray)
{
    return TStringUtils::StringDynArrayToStrings(StringDynArray);
}

void TUtility::AddStringsFromStringDynArray(QStringList& Strings, const TStringDynArray& StringDynArray)
{
    TStringUtils::AddStringsFromStringDynArray(Strings, StringDynArray);
}

RawByteString TUtility::StreamToRawByteString(const QBuffer& Stream)
{
    return TStringUtils::StreamToRawByteString(Stream);
}

TStringDynArray TUtility::ParseCommandLine(const QString& S)
{
    TStringDynArray result;
    qsizetype i = 0;
    while (i < S.size()) {
        while (i < S.size() && (S[i] == u' ' || S[i] == u'\t'))
            ++i;
        if (i == S.size())
            break;
        QString argument;
        i = readArgument(S, i, argument);
        result.push_back(argument);
    }
    return result;
}

bool TUtility::Has(const std::vector<qint32>& Ids, qint32 Id)
{
    return std::find(Ids.cbegin(), Ids.cend(), Id) != Ids.cend();
}

TStringDynArray TUtility::ListToArray(const QList<QString>& List)
{
    return TStringUtils::ListToArray(List);
}

TRawByteStringDynArray TUtility::ListToArray(const QList<RawByteString>& List)
{
    return TStringUtils::ListToArray(List);
}

} // namespace StringUtility
