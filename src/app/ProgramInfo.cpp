#include "ProgramInfo.h"

#include "Exceptions.h"
#include "VersionInfo.h"

#include <array>

namespace {

const QString NoVersionInfo = QStringLiteral("バージョン情報を取得できません");

const std::array<const char*, 11> VersionKeys = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTradeMarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",
};

} // namespace

TProgramInfo::TProgramInfo(const QString& FileName)
{
    // Reading the block fails in every case where its size would be 0.
    if (!VersionInfo::GetFileVersionInfo(FileName, FVersionBlock))
        throw Exception(NoVersionInfo);
    // A block without a translation table answers every key with nothing.
    FTranslation = VersionInfo::VerQueryTranslation(FVersionBlock).value_or(0);
}

QString TProgramInfo::GetValue(int Kind) const
{
    const QString path = SubBlockPath(FTranslation, KeyOf(Kind));
    return VersionInfo::VerQueryValue(FVersionBlock, path).value_or(QString());
}

QString TProgramInfo::KeyOf(int Kind)
{
    if (Kind < 0 || Kind >= static_cast<int>(VersionKeys.size()))
        return {};
    return QString::fromLatin1(VersionKeys[static_cast<std::size_t>(Kind)]);
}

QString TProgramInfo::SubBlockPath(quint32 Translation, const QString& Key)
{
    return VersionInfo::StringFileInfoPath(Translation, Key);
}
