#pragma once
// The utility facade: TUtility, one place for the string, encoding, line and system operations
// of the library; and its file operations: safe file names, byte-order marks, sizes and time
// stamps, the trash, environment expansion, and forwarders to the shell operations.
#include "BigFileReader.h"
#include "DateTime.h"
#include "RegexUtility.h"
#include "TempFile.h"
#include "UtilityCommon.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <QtGlobal>
#include <memory>
#include <vector>

class QBuffer;
class QIODevice;

namespace Utility::VclUtils {
class ICursorHourGlass;
}

namespace StringUtility {

struct TFileUtils
{
    TFileUtils() = delete;

    // A new empty file / folder with a unique name; EInOutError when it cannot be made.
    static QString CreateTempFileName(const QString& DirName, const QString& Prefix);
    static QString CreateTempDirectory(const QString& DirName, const QString& Prefix);
    // Creates the file, or empties an existing one. Throws EArgumentException for an empty or
    // invalid name, EInOutError when its folder is missing and EFCreateError when it cannot be made.
    static void CreateDummyFile(const QString& FileName);
    // Files and folders with their content, to the trash when GoTrashBox; names that do not
    // exist are skipped. True when everything that exists is gone.
    static bool RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox);
    static bool RemoveFile(const QStringList& FileNames, bool GoTrashBox);
    static bool RemoveFile(const QString& FileName, bool GoTrashBox);
    // Into Dir (created when missing). With Confirmation an existing target is kept (false).
    static bool Copy(const QString& FileName, const QString& Dir, bool Confirmation);
    static bool Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation);
    static bool Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation);
    // Into Dir (created when missing); an existing target is never replaced (false).
    static bool Move(const QString& FileName, const QString& Dir);
    static bool Move(const TStringDynArray& FileNames, const QString& Dir);
    static bool Move(const QStringList& FileNames, const QString& Dir);
    // Items in the freedesktop trash of the home folder and of every mounted volume.
    static quint64 GetRecycleBinItemsCount();
    static void EmptyRecycleBin();
    // Size in bytes of the first entry matching FileName (wildcards * and ? allowed in the last
    // part); 0 for a folder and when nothing matches.
    static quint64 GetFileSize(const QString& FileName);
    // The last write time, as local time: the time SetFileTimeStamp sets (Linux keeps the creation
    // time to itself, so a creation time read here could never be set). Throws EArgumentException for an
    // empty or invalid path and EInOutError when the folder or the file does not exist.
    static TDateTime GetFileTimeStamp(const QString& Path);
    // Sets the access and write times, so that GetFileTimeStamp reads DateTime back. False when
    // the file does not exist or the times cannot be set; never raises.
    static bool SetFileTimeStamp(const QString& Path, TDateTime DateTime);
    // 65001, 1200 or 1201 by the file's byte-order mark, else 0. Throws EFOpenError when the file
    // cannot be opened.
    static quint16 GetFileEncodingFromBom(const QString& FileName);
    // FileName with every character that a file name cannot hold replaced by one look-alike
    // (full-width forms, U+201D for '"', U+FFE5 for '\'; control characters become spaces).
    static QString GetUsingFileName(const QString& FileName);
    // $NAME, ${NAME} and %NAME% replaced by the environment's values (unknown ones stay).
    static QString ExpandEnv(const QString& Path);
    // Linux has no short names: every path already is its long form.
    static QString GetLongPathName(const QString& Path);
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);

    // The trash folders (each holding "files" and "info") that the two functions above work on.
    static QStringList TrashFolders();
    static quint64 CountTrashItems(const QStringList& Folders);
    static void EmptyTrashFolders(const QStringList& Folders);
};

// Line-break style of a text.
enum class TReturnCode : quint8 { IS_RETURN_CRLF, IS_RETURN_CR, IS_RETURN_LF };

// One place from which string, encoding, file and system operations are reached. Members without
// a comment pass their arguments unchanged to the operation of the same name in
// Utility::Common::TStringUtils, TFileUtils, TRegexUtility, Utility::Windows::TShell or MbcsUtils.
struct TUtility
{
    TUtility() = delete;

    static std::shared_ptr<Utility::Common::ITempFile> CreateTempFile(const QString& Ext);
    static std::shared_ptr<Utility::Common::ITempFile> CreateTempFile(const QString& SourceFileName,
                                                                      const QString& DestFileName);
    static std::shared_ptr<Utility::Common::ITempDirectory> CreateTempDirectory(bool GoTrashBox);
    static std::shared_ptr<Utility::Common::ITempDirectory> CreateTempDirectory(const QString& Directory,
                                                                                bool GoTrashBox);
    static std::shared_ptr<Utility::Common::ITempDirectory> CreateTempDirectory(const char*) = delete;
    // 1-based position of the first SubStr in S at or after Offset; 0 when none.
    static qint32 PosEx(const QString& SubStr, const QString& S, qint32 Offset = 1);
    static qint32 PosEx(const RawByteString& SubStr, const RawByteString& S, qint32 Offset = 1);
    static qint32 RightPos(const QString& SubStr, const QString& Str);
    static qint32 RPos(const QString& Str, const QString& SubStr);
    // ASCII letters only; other bytes stay.
    static RawByteString UpperCase(const RawByteString& S);
    static RawByteString LowerCase(const RawByteString& S);
    // The text between Quote and the next single Quote, doubled ones read as one; empty when Src
    // does not begin with Quote.
    static QString ExtractQuoted(const QString& Src, QChar Quote);
    static RawByteString UnicodeToUTF16LE(const QString& Src);
    static RawByteString UnicodeToUTF16BE(const QString& Src);
    static RawByteString BytesToRawByteString(const QByteArray& Bytes);
    static QByteArray RawByteStringToBytes(const RawByteString& S, qint32 Size);
    static RawByteString UnicodeToAnsi(const QString& S, quint16 CodePage);
    static QString MappingFixOut(const QString& S, quint16 CodePage);
    static QString MappingFixIn(const QString& S, quint16 CodePage);
    static RawByteString GetPreamble(QStringConverter::Encoding Encoding);
    // Percent escapes for every byte but - . 0-9 A-Z _ a-z; ends at the first zero byte.
    static RawByteString HTTPEncode(const RawByteString& AStr);
    // Half-width katakana and punctuation to full width, letter and sound mark as one letter.
    static QString ToZenkaku(const QString& AStr);
    static QString HtmlEscape(const QString& AStr);
    static QString HTMLUnescape(const QString& AStr);
    // HTTPEncode of the text's bytes in CodePage.
    static QString UrlEncode(const QString& AStr, quint32 CodePage);
    static RawByteString UrlDecode(const QString& AStr, quint32 CodePage);
    static RawByteString UrlDecode(const RawByteString& AStr);
    // ASCII letters lower case, then the first character upper case when it is a-z.
    static QString Capitalize(const QString& AStr);
    static QString Trim(const QString& S);
    static QString TrimLeft(const QString& S);
    static QString TrimRight(const QString& S);
    // Each line trimmed; the line breaks stay exactly as they were.
    static QString TrimMultiLine(const QString& S);
    static QString TrimNullText(const QString& S);
    // Every CR and LF at the end removed.
    static QString DeleteLastReturn(const QString& S);
    // Runs of two or more line breaks (CR LF or LF) shrink to their first.
    static QString DeleteBlankLine(const QString& S);
    // The text after the first FromStr, then before the first ToStr; a marker that is empty or
    // absent is skipped.
    static QString GetRangeText(const QString& S, const QString& FromStr, const QString& ToStr);
    static QString GetRegexText(const QString& S, const QString& Regex,
                                Utility::Common::TRegExOptions Options = {});
    static TStringDynArray GetRegexTextList(const QString& S, const QString& Regex);
    // Whether Regex compiles; never raises.
    static bool ValidateRegexp(const QString& Regex);
    // A comma before every group of three digits from the right of each run of four or more.
    static QString ToCommaText(const QString& S);
    // Whether Regex matches anywhere in S with a match that is not empty. Throws
    // ERegularExpressionError for a pattern that does not compile.
    static bool IsMatchRegex(const QString& S, const QString& Regex);
    // The whole text is an http or https address of URL characters.
    static bool IsUrl(const QString& S);
    // CR LF, CR and LF each become "<br />".
    static QString Crlf2Br(const QString& S);
    // The longest prefix whose width (full-width characters 2, others 1) fits Count; a surrogate
    // pair is one character and is never cut.
    static QString SetByteLength(const QString& S, qint32 Count);
    static RawByteString LoadFromFile(const QString& FileName);
    static QString LoadFromFile(const QString& FileName, quint16 CodePage);
    // The file's lines as bytes, split at LF with every CR dropped; a final LF gives an empty last
    // line. Throws EFOpenError when the file cannot be opened.
    static TRawByteStringDynArray LoadArrayFromFile(const QString& FileName, qint32 BufferSize);
    // Creates or replaces the file with exactly these bytes; the folder must exist. Throws
    // EArgumentException for an empty name and EInOutError when the file cannot be written.
    static void SaveToFile(const QString& FileName, const RawByteString& Bytes);
    static void SaveToFile(const QString& FileName, const QString& Text, quint16 CodePage);
    // Every <...> span removed; a < without a > after it stays as text.
    static QString RemoveHtmlTag(const QString& Text);
    // The low byte of every unit.
    static RawByteString UniToRaw(const QString& Text);
    // Every CR and LF removed.
    static QString DeleteReturn(const QString& Text);
    // Utility::Windows::TStringUtils::Convert.
    static QString Convert(const QString& Text, quint32 dwMapFlags);
    static bool IsAsciiOnly(const RawByteString& Text);
    static bool IsAsciiOnly(const QString& Text);
    // The system's text for an error number, trimmed; empty for an unknown one.
    static QString GetErrorMessage(quint32 ErrorID);
    static QString GetLastErrorMessage();
    // The file name without folder and without its last extension.
    static QString ExtractFileBaseName(const QString& FileName);
    static void StringListSwap(QStringList& Strings, qint32 Index1, qint32 Index2);
    // Not empty and ASCII digits only.
    static bool IsInt(const QString& Text);
    // Non-overlapping occurrences; 0 for an empty SubStr.
    static qint32 CountString(const QString& Str, const QString& SubStr);
    static qint32 CountString(const RawByteString& Str, const RawByteString& SubStr);
    static bool HasUtf8Bom(const RawByteString& Text);
    static bool HasUtf8Bom(const QByteArray& Bytes);
    static bool HasUtf16LEBom(const RawByteString& Text);
    static bool HasUtf16LEBom(const QByteArray& Bytes);
    static bool HasUtf16BEBom(const RawByteString& Text);
    static bool HasUtf16BEBom(const QByteArray& Bytes);
    // 65001, 1200 or 1201 by the byte-order mark Text begins with; 0 for none.
    static quint16 CheckFileBom(const RawByteString& Text);
    // Characters a file name cannot hold become full-width look-alikes; TAB, LF and CR go.
    static QString ConvertFileSystemName(const QString& Path);
    static TStringDynArray GetStringArrayFromStringList(const QStringList& StrList);
    static QString WordRap(const QString& S, qint32 LineLength, const QString& LineFeed);
    // LineFeed inserted before every character that would overflow LineLength half-width cells;
    // line breaks in S restart the count.
    static QString WordRapSingleLine(const QString& S, qint32 LineLength, const QString& LineFeed);
    static quint16 EncodingToCodePage(qint32 EncodeDetectIndex);
    static quint16 CheckCharset(const RawByteString& S, qint32 BufferSize);
    static quint16 CheckCharset(QIODevice& Stream, qint32 BufferSize);
    // The code page detected in the first Size bytes (never UTF-7 on a stream, which is read
    // from its start).
    static quint16 CheckEncoding(QIODevice& Stream, qint64 Size);
    static quint16 CheckEncoding(const RawByteString& S, qint32 Size);
    static TReturnCode CheckReturn(const QString& S);
    static TReturnCode CheckReturn(const RawByteString& S);
    static QString ToUnicode(const RawByteString& S, quint16 CodePage);
    static QString ToUnicode(const RawByteString& S);
    static QString ToUnicode(QIODevice& Stream);
    // Utility::Windows::TStringUtils::ToIEConv.
    static RawByteString ToIEConv(const RawByteString& S, quint16 FromCodePage, quint16 ToCodePage);
    static RawByteString ReadByteFromStream(QIODevice& Stream);
    // False only for full-width and wide characters.
    static bool IsSingleLengthChar(QChar C);
    // Every AQuote at the start and at the end removed.
    static QString DequotedStr(const QString& S, QChar AQuote);
    // Whether this is a 32-bit process on a 64-bit system.
    static bool IsWOW64();
    static QString Join(const TStringDynArray& Strings, const QString& Sep);
    static RawByteString Join(const TRawByteStringDynArray& Strings, const RawByteString& Sep);
    static QString Join(const QStringList& Strings, const QString& Sep);
    // The items the enumerator has still to deliver.
    static QString Join(QStringListIterator& Enumerator, const QString& Sep);
    static RawByteString Join(IRawByteStringsEnumerator& Enumerator, const RawByteString& Sep);
    static void OpenWebSite(const QString& URL, quintptr Handle = 0);
    static TStringDynArray StringsToStringDynArray(const QStringList& Strings);
    static QStringList StringDynArrayToStrings(const TStringDynArray& StringDynArray);
    static void AddStringsFromStringDynArray(QStringList& Strings, const TStringDynArray& StringDynArray);
    static RawByteString StreamToRawByteString(const QBuffer& Stream);
    // Blanks separate arguments, double quotes group them, backslashes escape as a shell's do.
    static TStringDynArray ParseCommandLine(const QString& S);
    static bool Has(const std::vector<qint32>& Ids, qint32 Id);
    static TStringDynArray ListToArray(const QList<QString>& List);
    static TRawByteStringDynArray ListToArray(const QList<RawByteString>& List);
    // Pieces between the separators; with Ret each piece keeps the separator that ends it. One
    // separator: a text ending with it gives an empty last piece. Several: the nearest wins (the
    // earlier listed on a tie) and no empty last piece is added.
    static TStringDynArray Split(const QString& Text, const QString& Sep, bool Ret = false);
    static TRawByteStringDynArray Split(const RawByteString& Text, const RawByteString& Sep,
                                        bool Ret = false);
    static TStringDynArray Split(const QString& Text, const TStringDynArray& Sep, bool Ret = false);
    static TRawByteStringDynArray Split(const RawByteString& Text, const TRawByteStringDynArray& Sep,
                                        bool Ret = false);
    // Lines without their breaks (CR LF, CR or LF); a final break adds no empty line.
    static TStringDynArray SplitLine(const QString& Text);
    static TRawByteStringDynArray SplitLine(const RawByteString& Text);

    // Defined in the window library (ravel_unicode_ui), which holds the cursor; callers link it.
    static std::shared_ptr<Utility::VclUtils::ICursorHourGlass>
    CreateCursorHourGlass(Qt::CursorShape Cursor = Qt::WaitCursor);

private:
    // Position of the nearest occurrence of any of Sep at or after Offset (the earlier listed on
    // a tie), with the one found; 0 when none occurs.
    static qint32 MultiStrPos(const QString& Text, const TStringDynArray& Sep, qint32 Offset, QString& Found);
    static qint32 MultiStrPos(const RawByteString& Text, const TRawByteStringDynArray& Sep, qint32 Offset,
                              RawByteString& Found);
};

// The running program's version block. Defined in ravel_platform, beside the reader of the
// block, which this library cannot reach; callers link it.
struct TAppInfo
{
    TAppInfo() = delete;

    enum class TVerResourceKey : quint8 {
        vrComments,
        vrCompanyName,
        vrFileDescription,
        vrFileVersion,
        vrInternalName,
        vrLegalCopyright,
        vrLegalTrademarks,
        vrOriginalFilename,
        vrPrivateBuild,
        vrProductName,
        vrProductVersion,
        vrSpecialBuild,
    };

    // One value of the block's first translation; empty when the program has no block or the key
    // no value. A block without a translation table raises Exception.
    static QString GetVersionInfo(TVerResourceKey KeyWord);
    // The same, read from another program file.
    static QString GetVersionInfo(TVerResourceKey KeyWord, const QString& FileName);
};

} // namespace StringUtility
