#pragma once
// The desktop shell's file operations, in place of the Windows shell's: copying and moving into
// a folder, deleting for good or to the freedesktop trash, and unique temporary names.
// Nothing here shows a window or asks the user anything.
#include "UtilityCommon.h"

#include <QString>

namespace ShellFileOperations {

// The names that exist, in order; a folder loses its trailing delimiter. A name with a trailing
// delimiter that is no folder ("a.txt/") names nothing and is dropped.
TStringDynArray ExistingNames(const TStringDynArray& FileNames);

// Copies files and folders (with their content) into Dir, which is created when missing; names
// that do not exist are skipped. An existing target is replaced when Confirmation is false; with
// Confirmation there is no one to ask, so the target is kept and the result is false.
// True when everything that exists was copied.
bool Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation);
// Moves into Dir (created when missing). An existing target is never replaced: that name fails.
bool Move(const TStringDynArray& FileNames, const QString& Dir);
// Deletes files and folders with their content, to the trash when GoTrashBox.
// True when everything that exists is gone.
bool Remove(const TStringDynArray& FileNames, bool GoTrashBox);

// Creates a new empty file named Prefix, six random characters and Suffix in DirName (the
// user's temporary folder when empty; Prefix "tmp" when both are empty) and returns its full
// name. Throws EInOutError "一時ファイルの作成に失敗しました。" with the system's reason and the folder.
QString CreateTempFileName(const QString& DirName, const QString& Prefix,
                           const QString& Suffix = QStringLiteral(".tmp"));
// The same for a new empty folder (Prefix and six random characters), without trailing delimiter.
QString CreateTempDirectory(const QString& DirName, const QString& Prefix);

// Copies one file over Target through a temporary name in Target's folder, so that a failed copy
// leaves an existing Target as it was. False with the reason in Error.
bool CopyFileReplacing(const QString& Source, const QString& Target, QString& Error);

} // namespace ShellFileOperations
