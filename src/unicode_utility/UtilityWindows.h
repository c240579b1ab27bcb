#pragma once
// Shell and process services: special folders, opening addresses, copying, moving and deleting
// through the desktop's rules (the recycle bin is the freedesktop trash), unique temporary names,
// shortcuts, starting a program and waiting for it, and two text conversions.
#include "RawByteString.h"
#include "UtilityCommon.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Utility::Windows {

// Folder numbers the program asks for, with the values callers pass.
constexpr int CSIDL_PERSONAL = 5; // documents
constexpr int CSIDL_STARTUP = 7;  // autostart
constexpr int CSIDL_APPDATA = 26; // per-user application data (settings)

// Shortcuts are freedesktop launchers: a file "<name>.desktop" whose Exec line starts the target
// in the target's own folder. <name> is the caller's shortcut name, or, when that is empty, the
// target's file name (with its extension) followed by "へのショートカット"; for /opt/tools/app.sh
// that gives "app.shへのショートカット.desktop". The start-up folder is the XDG autostart folder.
struct TShell
{
    static constexpr QStringView ShortCutSuffix = u"へのショートカット";
    static constexpr QStringView ShortCutExtension = u".desktop";

    // The folder's path without a trailing delimiter; empty when the folder is unknown.
    // Handle is accepted for callers written against window handles and not used.
    static QString GetSpecialFolderLocation(int CSIDL, quintptr Handle = 0);
    // Opens the address with the desktop's default handler. False when the desktop could not take
    // it (no opener, no desktop at all); nothing is reported, the caller decides.
    static bool OpenWebSite(const QString& URL, quintptr Handle = 0);

    // Files and folders (with their content) into Dir, created when missing. Names that do not
    // exist are skipped; nothing existing gives true at once. With Confirmation an existing target
    // is kept (there is no one to ask) and the result is false; without it the target is replaced.
    static bool Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation);
    static bool Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation);
    static bool Copy(const QString& FileName, const QString& Dir, bool Confirmation);
    // Into Dir, created when missing; an existing target is never replaced (false).
    static bool Move(const TStringDynArray& FileNames, const QString& Dir);
    static bool Move(const QStringList& FileNames, const QString& Dir);
    static bool Move(const QString& FileName, const QString& Dir);
    // Files and folders with their content, into the trash when GoTrashBox, else for good.
    static bool RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox);
    // The names that exist, each followed by U+0000, and one more U+0000 at the end; a folder loses
    // its trailing delimiter; a name with a trailing delimiter that is no folder names nothing.
    // Empty when no name exists.
    static QString GetDoubleTerminatedPath(const TStringDynArray& List);

    // A new empty file with a unique name in DirName (the temporary folder when empty) beginning
    // with Prefix ("tmp" when both are empty). Throws EInOutError "一時ファイルの作成に失敗しました。"
    // with the system's reason, "\r\n" and the folder.
    static QString CreateTempFileName(const QString& DirName, const QString& Prefix);
    // The same for a new empty folder; the name has no trailing delimiter.
    static QString CreateTempDirectory(const QString& DirName, const QString& Prefix);

    // Writes the launcher into ADirectory, replacing one of the same name. False for an empty
    // target or folder, a name holding "/", or a folder that does not exist or cannot be written.
    // Throws EArgumentException when the target, the folder or the name holds U+0000.
    static bool CreateShortCutLink(const QString& AExeFileName, const QString& ADirectory,
                                   const QString& AShortCutFileName);
    // The same in the autostart folder, which is created when missing.
    static bool CreateShortCutLinkToStartup(const QString& AExeFileName, const QString& AShortCutFileName);
    // The full name of the first launcher in SearchFolder (not its subfolders) whose target equals
    // FindPath ignoring case; empty when none does.
    static QString FindFileShortCutLink(const QString& FindPath, const QString& SearchFolder);
    // The program a launcher starts; empty when the file cannot be read or starts nothing.
    static QString GetLinkPathName(const QString& LinkFileName);
    // Deletes the launcher FindFileShortCutLink finds; false when there is none.
    static bool DeleteShorCutLink(const QString& FindPath, const QString& SearchFolder);
    static bool DeleteShortCutLinkFromStartup(const QString& AExeFileName);
};

struct TCreateProcess
{
    static constexpr quint32 StartFailed = 0xFFFFFFFF;

    // Starts the program named by the command line's first word (double quotes group words with
    // spaces; no shell runs) with the other words as its arguments, and waits for it while the
    // application's events are handled every 100 ms. The child reads nothing and its output is
    // thrown away. The result is its exit code; StartFailed when it cannot be started, when it
    // ends by a signal, or when the application quits first (the child is then stopped).
    // ShowWindow is accepted for callers written against window show commands and not used.
    // Throws EArgumentException when the command line holds U+0000.
    static quint32 ExecAndWait(const QString& CommandLine, quint16 ShowWindow);
};

// Mapping flags of Convert, with the values callers pass.
constexpr quint32 LCMAP_LOWERCASE = 0x00000100;
constexpr quint32 LCMAP_UPPERCASE = 0x00000200;
constexpr quint32 LCMAP_HIRAGANA = 0x00100000;
constexpr quint32 LCMAP_KATAKANA = 0x00200000;
constexpr quint32 LCMAP_HALFWIDTH = 0x00400000;
constexpr quint32 LCMAP_FULLWIDTH = 0x00800000;

struct TStringUtils
{
    // Maps the text by the flags: full-width or half-width forms (ASCII, the space, katakana with
    // their voiced marks and the Japanese punctuation), hiragana or katakana, upper or lower case.
    // Any other flag, or both flags of one pair, leaves the text unchanged.
    static QString Convert(const QString& Text, quint32 dwMapFlags);
    // Converts bytes from one code page to another; 20932 is taken as 51932 and a UTF-8 byte-order
    // mark of the input is dropped. Throws Exception "IEコンポーネントの初期化に失敗しました。(1)"
    // when the converter tables are missing, "…(2)" for a code page that cannot be converted, and
    // "IEコンポーネントによる変換に失敗しました。" when nothing comes out (empty input included).
    static RawByteString ToIEConv(const RawByteString& S, quint16 FromCodePage, quint16 ToCodePage);
};

} // namespace Utility::Windows
