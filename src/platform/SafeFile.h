#pragma once
// Files the user keeps (captures, pages) are replaced whole or not at all: the new content goes
// to a temporary file in the target's folder, reaches the disk, and is renamed over the target.
#include <QByteArray>
#include <QString>

namespace SafeFile {

// Writes Data to FileName through a temporary file beside it. The temporary name is short, so
// that every name that fits the folder can be written. EFCreateError when the temporary file
// cannot be made, EInOutError (with errno) when writing or the rename fails; both name FileName
// and the system's reason, and FileName is then as it was.
void Write(const QString& FileName, const QByteArray& Data);

} // namespace SafeFile
