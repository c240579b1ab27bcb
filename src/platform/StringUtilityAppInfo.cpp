// The facade's version member lives beside the reader of the program file's version block.
#include "Exceptions.h"
#include "StringUtility.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <array>

namespace StringUtility {

namespace {

const std::array<const char*, 12> KeyTexts = {
    "Comments",     "CompanyName",    "FileDescription", "FileVersion",
    "InternalName", "LegalCopyright", "LegalTrademarks", "OriginalFilename",
    "PrivateBuild", "ProductName",    "ProductVersion",  "SpecialBuild",
};

QString RunningProgram()
{
    // Without an application object Qt cannot name the program; the kernel always can.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

} // namespace

QString TAppInfo::GetVersionInfo(TVerResourceKey KeyWord)
{
    return GetVersionInfo(KeyWord, RunningProgram());
}

QString TAppInfo::GetVersionInfo(TVerResourceKey KeyWord, const QString& FileName)
{
    // The block itself says whether there is one: no need to read the file for its size first.
    QByteArray block;
    if (!VersionInfo::GetFileVersionInfo(FileName, block))
        return {};
    const auto translation = VersionInfo::VerQueryTranslation(block);
    if (!translation)
        throw Exception(QStringLiteral("情報の取得に失敗しました"));
    const auto index = static_cast<std::size_t>(KeyWord);
    const QString key = QString::fromLatin1(KeyTexts.at(index));
    return VersionInfo::VerQueryValue(block, VersionInfo::StringFileInfoPath(*translation, key))
        .value_or(QString());
}

} // namespace StringUtility
