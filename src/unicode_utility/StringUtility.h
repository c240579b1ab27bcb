#pragma once
// File operations of the utility facade: safe file names, byte-order marks, sizes and time
// stamps, the trash, environment expansion, and forwarders to the shell operations.
#include "DateTime.h"
#include "UtilityCommon.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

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

} // namespace StringUtility
