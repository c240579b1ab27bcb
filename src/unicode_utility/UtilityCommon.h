#pragma once
// Code-page aware text functions: every place that turns bytes into text or text into bytes by
// code page goes through here. Decoding drops the byte-order mark that belongs to the code page
// and applies that code page's mapping fix; encoding applies the fix first and never writes a
// byte-order mark.
#include "EncodeDetect.h"
#include "RawByteString.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <vector>

class QBuffer;
class QIODevice;

using TStringDynArray = std::vector<QString>;

namespace Utility::Common {

class TStringUtils
{
public:
    TStringUtils() = delete;

    // A code page that was not detected.
    static constexpr quint16 CodePageUndetected = 65535;
    // How many leading bytes detection looks at.
    static constexpr qint32 DetectionWindow = 102400;
    // Detection never guesses UTF-7.
    static constexpr EncodeDetect::TIgnoreEncodes IgnoreEncodes{EncodeDetect::ieUTF7};

    // Code page 65535 widens every byte to one character.
    static QString ToUnicode(const RawByteString& S, quint16 CodePage);
    // The code page is detected from the first DetectionWindow bytes.
    static QString ToUnicode(const RawByteString& S);
    // Detects from the stream's first bytes, then decodes the whole stream from its start. A
    // sequential device is read to its end first and decoded from where it stood.
    static QString ToUnicode(QIODevice& Stream);
    // Throws EArgumentException for an empty name or one holding U+0000 and EFOpenError /
    // EInOutError when the file cannot be read.
    static QString LoadFromFile(const QString& FileName, quint16 CodePage);
    static RawByteString LoadFromFile(const QString& FileName);
    static quint16 CheckCharset(const RawByteString& S, qint32 BufferSize);
    static quint16 CheckCharset(QIODevice& Stream, qint32 BufferSize);
    // Maps a result code of EncodeDetect::CheckEncoding to a code page.
    static quint16 EncodingToCodePage(qint32 EncodeDetectIndex);
    // Taken by value: a decoder's fresh result is fixed in place.
    static QString MappingFixIn(QString S, quint16 CodePage);
    static QString MappingFixOut(const QString& S, quint16 CodePage);

    // Code page 0 is DefaultAnsiCodePage (and gets no mapping fix); 51932 is written as 20932.
    static RawByteString UnicodeToAnsi(const QString& S, quint16 CodePage);
    static RawByteString UnicodeToUTF16LE(const QString& Src);
    static RawByteString UnicodeToUTF16BE(const QString& Src);
    // Never fails: when a conversion is impossible the input (or the Shift-JIS step) comes back.
    static RawByteString AnsiToAnsi(const RawByteString& Org, quint16 FromCodePage, quint16 ToCodePage);
    // The bytes the percent escapes stand for; "+" is a space. Throws Exception for a cut-off
    // escape and EConvertError for one that is not hexadecimal.
    static RawByteString UrlDecode(const QString& AStr, quint32 CodePage);
    static RawByteString UrlDecode(const RawByteString& AStr);

    static bool HasUtf8Bom(const QByteArray& Bytes);
    static bool HasUtf8Bom(const RawByteString& S);
    // FF FE 00 00 (UTF-32 little-endian) counts too.
    static bool HasUtf16LEBom(const QByteArray& Bytes);
    static bool HasUtf16LEBom(const RawByteString& S);
    static bool HasUtf16BEBom(const QByteArray& Bytes);
    static bool HasUtf16BEBom(const RawByteString& S);
    // The byte-order mark of a Qt encoding; empty for Latin-1 and the system encoding.
    static RawByteString GetPreamble(QStringConverter::Encoding Encoding);
    static RawByteString BytesToRawByteString(const QByteArray& Bytes);
    // The first min(Size, length) bytes.
    static QByteArray RawByteStringToBytes(const RawByteString& S, qint32 Size);
    // Everything from the start of a random-access device (everything still to come from a
    // sequential one). The result holds the bytes actually read, which can be fewer than the
    // device's size.
    static RawByteString ReadByteFromStream(QIODevice& Stream);
    // The whole buffer, wherever the device's position is.
    static RawByteString StreamToRawByteString(const QBuffer& Stream);

    static QString Join(const TStringDynArray& Strings, const QString& Sep);
    static QString Join(const QStringList& Strings, const QString& Sep);
    static TStringDynArray ListToArray(const QList<QString>& List);
    static TRawByteStringDynArray ListToArray(const QList<RawByteString>& List);
    static TStringDynArray StringsToStringDynArray(const QStringList& Strings);
    static QStringList StringDynArrayToStrings(const TStringDynArray& StringDynArray);
    static void AddStringsFromStringDynArray(QStringList& Strings, const TStringDynArray& StringDynArray);
    // Only U+0020 and U+3000 are trimmed; tabs and line breaks stay.
    static QString Trim(const QString& S);
    static QString TrimLeft(const QString& S);
    static QString TrimRight(const QString& S);
    static QString TrimNullText(const QString& S);
    // 1-based position of the last (possibly overlapping) occurrence; 0 when none.
    static qint32 RightPos(const QString& SubStr, const QString& Str);
    static qint32 RPos(const QString& Str, const QString& SubStr);
};

// Throws EArgumentException when Path holds U+0000: the system reads a name only up to its first
// NUL, so "victim\0x" would reach the file "victim".
void RequireNoNul(const QString& Path);

struct TFileUtils
{
    TFileUtils() = delete;

    // Creates or empties the file and writes UnicodeToAnsi(Text, CodePage): no byte-order mark,
    // whatever the code page. The folder is not created. Throws EArgumentException for an empty
    // name or one holding U+0000, EDirectoryNotFoundException when the folder does not exist and
    // EInOutError (with errno) when the file cannot be created or written.
    static void SaveToFile(const QString& FileName, const QString& Text, quint16 CodePage);
    // Deletes in order; the first failure throws: EArgumentException for an empty name or one
    // holding U+0000, EInOutError when the system cannot delete the file, a missing file included.
    static void RemoveFile(const TStringDynArray& FileNames);

    // Deleting through the shell: files and folders with their content, into the trash when
    // GoTrashBox, else for good; names that do not exist are skipped. True when all are gone.
    static bool RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox);
    static bool RemoveFile(const QStringList& FileNames, bool GoTrashBox);
    static bool RemoveFile(const QString& FileName, bool GoTrashBox);
};

} // namespace Utility::Common
