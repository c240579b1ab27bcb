#include "UtilityCommon.h"

#include "Exceptions.h"
#include "MbcsUtils.h"
#include "ShellFileOperations.h"
#include "UtfCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Utility::Common {

namespace {

constexpr char16_t IdeographicSpace = 0x3000;

bool isTrimmed(QChar c)
{
    return c.unicode() == u' ' || c.unicode() == IdeographicSpace;
}

bool isIso2022Family(quint16 codePage)
{
    return codePage == 51932 || codePage == 50220 || codePage == 50221 || codePage == 50222;
}

// The encoding fix of a code page, as MappingFixOut chooses it.
TMappingFixOut fixOutOf(quint16 codePage)
{
    switch (codePage) {
    case 932:
        return TMappingFixOut::CP932;
    case 20932:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
        return TMappingFixOut::JISX0208;
    default:
        return TMappingFixOut::None;
    }
}

bool startsWith(const QByteArray& bytes, QByteArrayView prefix)
{
    return bytes.size() >= prefix.size() && QByteArrayView(bytes).first(prefix.size()) == prefix;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Closes the descriptor on every path.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return FFd; }
    // Closes now, so that a failing close (a full disk on NFS) is reported; 0 or errno.
    int Close()
    {
        const int fd = std::exchange(FFd, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int FFd;
};

[[noreturn]] void throwInOutError(const QString& fileName, int error)
{
    throw EInOutError(QStringLiteral("%1 (%2)").arg(SysErrorMessage(error), fileName), error);
}

void requireFileName(const QString& fileName)
{
    if (fileName.isEmpty())
        throw EArgumentException(QStringLiteral("ファイル名が指定されていません"));
    RequireNoNul(fileName);
}

QByteArray readWholeFile(const QString& fileName)
{
    requireFileName(fileName);
    FileDescriptor fd(::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        throw EFOpenError(
            QStringLiteral("ファイル \"%1\" を開けません。%2").arg(fileName, SysErrorMessage(error)));
    }
    struct stat info = {};
    if (::fstat(fd.Get(), &info) != 0)
        throwInOutError(fileName, errno);
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwInOutError(fileName, errno);
        if (got == 0)
            return bytes;
        bytes.append(chunk, got);
    }
}

void writeWholeFile(const QString& fileName, const QByteArray& bytes)
{
    requireFileName(fileName);
    FileDescriptor fd(
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw EDirectoryNotFoundException(QStringLiteral("フォルダーが見つかりません。\r\n") +
                                                  QFileInfo(fileName).absolutePath(),
                                              error);
        throwInOutError(fileName, error);
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd.Get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throwInOutError(fileName, errno);
        written += put;
    }
    if (const int error = fd.Close(); error != 0)
        throwInOutError(fileName, error);
}

} // namespace

QString TStringUtils::ToUnicode(const RawByteString& S, quint16 CodePage)
{
    if (CodePage == 1200 || CodePage == 1201) {
        const bool little = CodePage == 1200;
        QByteArrayView bytes(S.Bytes);
        if (startsWith(S.Bytes, little ? "\xFF\xFE" : "\xFE\xFF"))
            bytes = bytes.sliced(2);
        using UtfCodec::ByteOrder;
        return MappingFixIn(
            UtfCodec::DecodeUtf16(bytes, little ? ByteOrder::LittleEndian : ByteOrder::BigEndian), CodePage);
    }
    if (CodePage == CodePageUndetected)
        return MbcsStretchElement(S);
    if (CodePage == 65001) {
        QByteArrayView bytes(S.Bytes);
        if (startsWith(S.Bytes, "\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        // What UTF8ToUTF16 does, without copying the bytes behind the mark.
        return MappingFixIn(UtfCodec::DecodeUtf8(bytes), CodePage);
    }
    return MappingFixIn(AnsiToUTF16(S, CodePage), CodePage);
}

QString TStringUtils::ToUnicode(const RawByteString& S)
{
    const quint16 codePage = CheckCharset(S, DetectionWindow);
    if (codePage == CodePageUndetected)
        return MbcsStretchElement(S);
    return ToUnicode(S, codePage);
}

QString TStringUtils::ToUnicode(QIODevice& Stream)
{
    // Detection cannot hand a sequential device's bytes back once it has read them, nor can the
    // device start again: read everything first and detect on the bytes.
    if (Stream.isSequential())
        return ToUnicode(ReadByteFromStream(Stream));
    const quint16 codePage = CheckCharset(Stream, DetectionWindow);
    const RawByteString bytes = ReadByteFromStream(Stream);
    if (codePage == CodePageUndetected)
        return MbcsStretchElement(bytes);
    return ToUnicode(bytes, codePage);
}

QString TStringUtils::LoadFromFile(const QString& FileName, quint16 CodePage)
{
    return ToUnicode(LoadFromFile(FileName), CodePage);
}

RawByteString TStringUtils::LoadFromFile(const QString& FileName)
{
    return RawByteString(readWholeFile(FileName));
}

quint16 TStringUtils::CheckCharset(const RawByteString& S, qint32 BufferSize)
{
    const qsizetype count = std::clamp<qsizetype>(BufferSize, 0, S.size());
    return EncodingToCodePage(
        EncodeDetect::CheckEncoding(QByteArrayView(S.Bytes).first(count), IgnoreEncodes));
}

quint16 TStringUtils::CheckCharset(QIODevice& Stream, qint32 BufferSize)
{
    const qint32 count = qint32(std::min<qint64>(BufferSize, Stream.size()));
    return EncodingToCodePage(EncodeDetect::CheckEncoding(Stream, count, IgnoreEncodes));
}

quint16 TStringUtils::EncodingToCodePage(qint32 EncodeDetectIndex)
{
    switch (EncodeDetectIndex) {
    case EncodeDetect::edSJIS:
        return 932;
    case EncodeDetect::edEUC:
        return 20932;
    case EncodeDetect::edJIS:
        return 50220;
    case EncodeDetect::edUTF16LE:
        return 1200;
    case EncodeDetect::edUTF16BE:
        return 1201;
    case EncodeDetect::edUTF8:
    case EncodeDetect::edUTF8BOM:
        return 65001;
    case EncodeDetect::edUTF32LE:
        return 12000;
    case EncodeDetect::edUTF32BE:
        return 12001;
    case EncodeDetect::edUTF7:
        return 65000;
    default:
        return CodePageUndetected;
    }
}

QString TStringUtils::MappingFixIn(QString S, quint16 CodePage)
{
    switch (CodePage) {
    case 932:
        return MbcsMappingFix_CP932ToUnicode(std::move(S));
    case 20932:
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 1200:
    case 1201:
    case 65001:
        return MbcsMappingFix_JISX0208ToUnicode(std::move(S));
    default:
        return S;
    }
}

QString TStringUtils::MappingFixOut(const QString& S, quint16 CodePage)
{
    switch (fixOutOf(CodePage)) {
    case TMappingFixOut::CP932:
        return MbcsMappingFix_UnicodeToCP932(S);
    case TMappingFixOut::JISX0208:
        return MbcsMappingFix_UnicodeToJISX0208(S);
    default:
        return S;
    }
}

RawByteString TStringUtils::UnicodeToAnsi(const QString& S, quint16 CodePage)
{
    const quint16 effective = CodePage == 0       ? quint16(DefaultAnsiCodePage)
                              : CodePage == 51932 ? 20932
                                                  : CodePage;
    if (effective == 1200)
        return UnicodeToUTF16LE(S);
    if (effective == 1201)
        return UnicodeToUTF16BE(S);
    // The fix follows the code page as given: 0 gets none, 51932 the JIS X 0208 one. It is
    // applied on the encoder's way through the text rather than as a pass of its own.
    return UTF16ToAnsi(S, effective, fixOutOf(CodePage));
}

RawByteString TStringUtils::UnicodeToUTF16LE(const QString& Src)
{
    return RawByteString(UtfCodec::EncodeUtf16(Src, UtfCodec::ByteOrder::LittleEndian), 1200);
}

RawByteString TStringUtils::UnicodeToUTF16BE(const QString& Src)
{
    return RawByteString(UtfCodec::EncodeUtf16(Src, UtfCodec::ByteOrder::BigEndian), 1201);
}

RawByteString TStringUtils::AnsiToAnsi(const RawByteString& Org, quint16 FromCodePage, quint16 ToCodePage)
{
    quint16 from = FromCodePage == 20932 ? 51932 : FromCodePage;
    const quint16 to = ToCodePage == 20932 ? 51932 : ToCodePage;
    if (from == to)
        return Org;
    RawByteString converted;
    if (from == 932 || to == 932)
        return ConvertString(from, to, Org, converted) ? converted : Org;
    RawByteString text = Org;
    if (isIso2022Family(from) || isIso2022Family(to)) {
        text = AnsiToAnsi(Org, from, 932);
        from = 932;
    }
    return ConvertString(from, to, text, converted) ? converted : text;
}

RawByteString TStringUtils::UrlDecode(const QString& AStr, quint32 CodePage)
{
    if (AStr.isEmpty())
        return RawByteString();
    return UrlDecode(UTF16ToAnsi(AStr, CodePage));
}

RawByteString TStringUtils::UrlDecode(const RawByteString& AStr)
{
    if (AStr.isEmpty())
        return RawByteString();
    const QByteArray& in = AStr.Bytes;
    const qsizetype nul = in.indexOf('\0');
    const qsizetype end = nul >= 0 ? nul : in.size();
    QByteArray out;
    out.reserve(end);
    qsizetype i = 0;
    while (i < end) {
        const char c = in[i];
        if (c == '+') {
            out.append(' ');
            ++i;
        } else if (c != '%') {
            out.append(c);
            ++i;
        } else if (i + 1 < end && in[i + 1] == '%') {
            out.append('%');
            i += 2;
        } else if (i + 2 >= end) {
            throw Exception(QStringLiteral("URL 形式 (%XX) でエンコードされた文字列 (位置 %1) "
                                           "をデコードする際にエラーが発生しました")
                                .arg(i + 1));
        } else {
            const int high = hexValue(in[i + 1]);
            const int low = hexValue(in[i + 2]);
            if (high < 0 || low < 0) {
                const QString escape = AnsiToUTF16(RawByteString(in.mid(i, 3), AStr.CodePage));
                throw EConvertError(QStringLiteral("位置 %1 にある URL エンコードされた文字 (%2) は無効です")
                                        .arg(QString::number(i + 1), escape));
            }
            out.append(char(high * 16 + low));
            i += 3;
        }
    }
    return RawByteString(out, AStr.CodePage);
}

bool TStringUtils::HasUtf8Bom(const QByteArray& Bytes)
{
    return startsWith(Bytes, "\xEF\xBB\xBF");
}

bool TStringUtils::HasUtf8Bom(const RawByteString& S)
{
    return HasUtf8Bom(S.Bytes);
}

bool TStringUtils::HasUtf16LEBom(const QByteArray& Bytes)
{
    return startsWith(Bytes, "\xFF\xFE");
}

bool TStringUtils::HasUtf16LEBom(const RawByteString& S)
{
    return HasUtf16LEBom(S.Bytes);
}

bool TStringUtils::HasUtf16BEBom(const QByteArray& Bytes)
{
    return startsWith(Bytes, "\xFE\xFF");
}

bool TStringUtils::HasUtf16BEBom(const RawByteString& S)
{
    return HasUtf16BEBom(S.Bytes);
}

RawByteString TStringUtils::GetPreamble(QStringConverter::Encoding Encoding)
{
    switch (Encoding) {
    case QStringConverter::Utf8:
        return RawByteString(QByteArray("\xEF\xBB\xBF"), 65001);
    case QStringConverter::Utf16LE:
        return RawByteString(QByteArray("\xFF\xFE"), 1200);
    case QStringConverter::Utf16BE:
        return RawByteString(QByteArray("\xFE\xFF"), 1201);
    case QStringConverter::Utf16:
        return GetPreamble(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringConverter::Utf16LE
                                                                         : QStringConverter::Utf16BE);
    case QStringConverter::Utf32LE:
        return RawByteString(QByteArray("\xFF\xFE\0\0", 4), 12000);
    case QStringConverter::Utf32BE:
        return RawByteString(QByteArray("\0\0\xFE\xFF", 4), 12001);
    case QStringConverter::Utf32:
        return GetPreamble(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? QStringConverter::Utf32LE
                                                                         : QStringConverter::Utf32BE);
    default:
        return RawByteString();
    }
}

RawByteString TStringUtils::BytesToRawByteString(const QByteArray& Bytes)
{
    return RawByteString(Bytes);
}

QByteArray TStringUtils::RawByteStringToBytes(const RawByteString& S, qint32 Size)
{
    return S.Bytes.first(std::clamp<qsizetype>(Size, 0, S.size()));
}

RawByteString TStringUtils::ReadByteFromStream(QIODevice& Stream)
{
    if (Stream.isSequential())
        return RawByteString(Stream.readAll());
    Stream.seek(0);
    const qint64 size = Stream.size();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 total = 0;
    while (total < size) {
        const qint64 got = Stream.read(bytes.data() + total, size - total);
        if (got <= 0)
            break;
        total += got;
    }
    // A device that delivers less than its size promised gives what it delivered, not a tail of
    // zero bytes that would pass for content.
    bytes.truncate(total);
    return RawByteString(bytes);
}

RawByteString TStringUtils::StreamToRawByteString(const QBuffer& Stream)
{
    return RawByteString(Stream.data());
}

QString TStringUtils::Join(const TStringDynArray& Strings, const QString& Sep)
{
    if (Strings.empty())
        return QString();
    qsizetype length = Sep.size() * qsizetype(Strings.size() - 1);
    for (const QString& s : Strings)
        length += s.size();
    QString result;
    result.reserve(length);
    for (std::size_t i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            result += Sep;
        result += Strings[i];
    }
    return result;
}

QString TStringUtils::Join(const QStringList& Strings, const QString& Sep)
{
    return Strings.join(Sep);
}

TStringDynArray TStringUtils::ListToArray(const QList<QString>& List)
{
    return TStringDynArray(List.cbegin(), List.cend());
}

TRawByteStringDynArray TStringUtils::ListToArray(const QList<RawByteString>& List)
{
    return TRawByteStringDynArray(List.cbegin(), List.cend());
}

TStringDynArray TStringUtils::StringsToStringDynArray(const QStringList& Strings)
{
    return TStringDynArray(Strings.cbegin(), Strings.cend());
}

QStringList TStringUtils::StringDynArrayToStrings(const TStringDynArray& StringDynArray)
{
    return QStringList(StringDynArray.cbegin(), StringDynArray.cend());
}

void TStringUtils::AddStringsFromStringDynArray(QStringList& Strings, const TStringDynArray& StringDynArray)
{
    Strings.append(QStringList(StringDynArray.cbegin(), StringDynArray.cend()));
}

QString TStringUtils::Trim(const QString& S)
{
    return TrimLeft(TrimRight(S));
}

QString TStringUtils::TrimLeft(const QString& S)
{
    qsizetype start = 0;
    while (start < S.size() && isTrimmed(S[start]))
        ++start;
    return S.mid(start);
}

QString TStringUtils::TrimRight(const QString& S)
{
    qsizetype end = S.size();
    while (end > 0 && isTrimmed(S[end - 1]))
        --end;
    return S.left(end);
}

QString TStringUtils::TrimNullText(const QString& S)
{
    return QString(S).remove(QChar(0));
}

qint32 TStringUtils::RightPos(const QString& SubStr, const QString& Str)
{
    if (SubStr.isEmpty())
        return 0;
    // The last start position is the one a forward search that steps one past each hit ends on.
    return qint32(Str.lastIndexOf(SubStr) + 1);
}

qint32 TStringUtils::RPos(const QString& Str, const QString& SubStr)
{
    return RightPos(SubStr, Str);
}

void TFileUtils::SaveToFile(const QString& FileName, const QString& Text, quint16 CodePage)
{
    writeWholeFile(FileName, TStringUtils::UnicodeToAnsi(Text, CodePage).Bytes);
}

void TFileUtils::RemoveFile(const TStringDynArray& FileNames)
{
    for (const QString& fileName : FileNames) {
        requireFileName(fileName);
        if (::unlink(QFile::encodeName(fileName).constData()) != 0)
            throwInOutError(fileName, errno);
    }
}

void RequireNoNul(const QString& Path)
{
    if (Path.contains(QChar(0)))
        throw EArgumentException(QStringLiteral("パスに使用できない文字が含まれています。\r\n") + Path);
}

// Deleting through the shell.

bool TFileUtils::RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox)
{
    return ShellFileOperations::Remove(FileNames, GoTrashBox);
}

bool TFileUtils::RemoveFile(const QStringList& FileNames, bool GoTrashBox)
{
    return RemoveFile(TStringDynArray(FileNames.cbegin(), FileNames.cend()), GoTrashBox);
}

bool TFileUtils::RemoveFile(const QString& FileName, bool GoTrashBox)
{
    return RemoveFile(TStringDynArray{FileName}, GoTrashBox);
}

} // namespace Utility::Common
