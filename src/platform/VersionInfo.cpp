#include "VersionInfo.h"

#include <QFile>
#include <QStringList>
#include <cstring>
#include <elf.h>

namespace VersionInfo {

namespace {

template <class T> bool readAt(QFile& File, quint64 Offset, T& Value)
{
    return File.seek(static_cast<qint64>(Offset)) &&
           File.read(reinterpret_cast<char*>(&Value), sizeof(T)) == static_cast<qint64>(sizeof(T));
}

bool isOwnElf(const Elf64_Ehdr& Header)
{
    return std::memcmp(Header.e_ident, ELFMAG, SELFMAG) == 0 && Header.e_ident[EI_CLASS] == ELFCLASS64 &&
           Header.e_ident[EI_DATA] == ELFDATA2LSB && Header.e_shentsize == sizeof(Elf64_Shdr);
}

// Where the version section lies in the file: offset and size; nothing when there is none.
struct SectionPlace
{
    quint64 Offset = 0;
    quint64 Size = 0;
};

std::optional<SectionPlace> findVersionSection(QFile& File)
{
    Elf64_Ehdr header;
    if (!readAt(File, 0, header) || !isOwnElf(header) || header.e_shoff == 0)
        return std::nullopt;
    Elf64_Shdr first;
    if (!readAt(File, header.e_shoff, first))
        return std::nullopt;
    // Files with very many sections keep the counts in the first section header.
    const quint64 count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const quint64 namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    const quint64 fileSize = static_cast<quint64>(File.size());
    if (count == 0 || namesIndex >= count || count > fileSize / sizeof(Elf64_Shdr))
        return std::nullopt;

    Elf64_Shdr names;
    if (!readAt(File, header.e_shoff + namesIndex * sizeof(Elf64_Shdr), names) ||
        names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset ||
        !File.seek(static_cast<qint64>(names.sh_offset)))
        return std::nullopt;
    const QByteArray table = File.read(static_cast<qint64>(names.sh_size));
    const QByteArray wanted(VersionSectionName);

    for (quint64 i = 1; i < count; ++i) {
        Elf64_Shdr section;
        if (!readAt(File, header.e_shoff + i * sizeof(Elf64_Shdr), section))
            return std::nullopt;
        if (section.sh_type != SHT_PROGBITS || section.sh_name >= static_cast<quint64>(table.size()))
            continue;
        if (QByteArray(table.constData() + section.sh_name) != wanted)
            continue;
        if (section.sh_offset > fileSize || section.sh_size > fileSize - section.sh_offset)
            return std::nullopt;
        return SectionPlace{section.sh_offset, section.sh_size};
    }
    return std::nullopt;
}

std::optional<SectionPlace> versionSectionOf(QFile& File)
{
    const auto place = findVersionSection(File);
    if (!place || place->Size == 0 || place->Size > MaxVersionInfoSize)
        return std::nullopt;
    return place;
}

} // namespace

quint32 GetFileVersionInfoSize(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const auto place = versionSectionOf(file);
    return place ? static_cast<quint32>(place->Size) : 0;
}

bool GetFileVersionInfo(const QString& FileName, QByteArray& Block)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto place = versionSectionOf(file);
    if (!place || !file.seek(static_cast<qint64>(place->Offset)))
        return false;
    QByteArray data = file.read(static_cast<qint64>(place->Size));
    if (data.size() != static_cast<qsizetype>(place->Size))
        return false;
    Block = std::move(data);
    return true;
}

std::optional<QString> VerQueryValue(const QByteArray& Block, const QString& SubBlock)
{
    const QByteArray wanted = SubBlock.toUtf8();
    // Texts alternate: path, value, path, value; a last path without its value counts for nothing.
    const QList<QByteArray> texts = Block.split('\0');
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2)
        if (texts[i] == wanted)
            return QString::fromUtf8(texts[i + 1]);
    return std::nullopt;
}

std::optional<quint32> VerQueryTranslation(const QByteArray& Block)
{
    const auto table = VerQueryValue(Block, QStringLiteral("\\VarFileInfo\\Translation"));
    if (!table)
        return std::nullopt;
    const QStringList entries = table->split(u' ', Qt::SkipEmptyParts);
    if (entries.isEmpty() || entries.first().size() != 8)
        return std::nullopt;
    bool languageOk = false;
    bool codePageOk = false;
    const quint32 language = entries.first().left(4).toUInt(&languageOk, 16);
    const quint32 codePage = entries.first().mid(4).toUInt(&codePageOk, 16);
    if (!languageOk || !codePageOk)
        return std::nullopt;
    return (codePage << 16) | language;
}

QString StringFileInfoPath(quint32 Translation, const QString& Key)
{
    const auto hex4 = [](quint32 Value) {
        return QStringLiteral("%1").arg(Value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("\\StringFileInfo\\%1%2\\%3").arg(hex4(Translation), hex4(Translation >> 16), Key);
}

} // namespace VersionInfo
