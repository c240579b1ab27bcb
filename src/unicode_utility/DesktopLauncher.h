#pragma once
// Freedesktop launcher files (".desktop"), in place of the Windows shell's shortcut files: a
// launcher that starts one program in a working folder, and the program a launcher starts.
#include <QString>

namespace DesktopLauncher {

// Writes a launcher of type Application named Name, whose Exec line starts Program (quoted and
// escaped, never run through a shell) in WorkingFolder. The file is replaced whole or not at all.
// Throws EArgumentException when any of the four holds U+0000.
bool Write(const QString& FileName, const QString& Name, const QString& Program,
           const QString& WorkingFolder);
// The program of the launcher's Exec line (its first word, unquoted); empty when the file cannot
// be read or holds no Exec line in its [Desktop Entry] group.
QString ReadProgram(const QString& FileName);

// The Exec-line form of one argument, and the first argument of an Exec value.
QString QuoteExecArgument(const QString& Argument);
QString FirstExecArgument(const QString& Exec);
// The escapes of a desktop-entry string value (\s \n \t \r \\).
QString EscapeValue(const QString& Value);
QString UnescapeValue(const QString& Value);

} // namespace DesktopLauncher
