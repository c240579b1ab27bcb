#pragma once
// The program file's version block, read the way the version-resource functions of other systems
// read theirs: its size, the whole block, and the value under a sub-block path.
//
// The block is an ELF section of its own (VersionSectionName) in the program file. It holds pairs
// of NUL-terminated UTF-8 texts, a sub-block path and its value:
//   "\VarFileInfo\Translation"          the translations, each language ID and code page as eight
//                                        upper-case hexadecimal digits ("041104B0"), blank-separated
//   "\StringFileInfo\041104B0\<key>"    the text of a key in that translation's string table
#include <QByteArray>
#include <QString>
#include <optional>

namespace VersionInfo {

inline constexpr const char* VersionSectionName = ".rvversion";
// A block larger than this is taken for a damaged file.
inline constexpr quint32 MaxVersionInfoSize = 64 * 1024;

// The size of the file's version block; 0 when the file has none or cannot be read.
quint32 GetFileVersionInfoSize(const QString& FileName);
// The file's whole version block; false when it has none or cannot be read.
bool GetFileVersionInfo(const QString& FileName, QByteArray& Block);
// The value stored under the sub-block path; nothing when the block has no such entry.
std::optional<QString> VerQueryValue(const QByteArray& Block, const QString& SubBlock);
// The first entry of the translation table: the language ID in the low 16 bits, the code page in
// the high 16 bits; nothing when the block has no readable table.
std::optional<quint32> VerQueryTranslation(const QByteArray& Block);
// "\StringFileInfo\<language><code page>\<Key>" for a translation as VerQueryTranslation gives it.
QString StringFileInfoPath(quint32 Translation, const QString& Key);

} // namespace VersionInfo
