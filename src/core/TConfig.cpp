#include "TConfig.h"

#include "IniFile.h"
#include "PathDelimiter.h"
#include "UtilityWindows.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Section = u"Project"_s;
// The key's spelling is what existing settings files carry.
const QString Key = u"ProejctFileName"_s;

QString resolve(const QString& fileName)
{
    return fileName.isEmpty() ? TConfig::GetDefaultIniFileName() : fileName;
}

} // namespace

TConfig& TConfig::GetInstance()
{
    static std::unique_ptr<TConfig> instance;
    if (!instance) {
        auto config = std::make_unique<TConfig>();
        config->Load();
        instance = std::move(config);
    }
    return *instance;
}

QString TConfig::GetDefaultIniFileName()
{
    return IncludeTrailingPathDelimiter(
               Utility::Windows::TShell::GetSpecialFolderLocation(Utility::Windows::CSIDL_APPDATA)) +
           u"Colvermoor.co.ltd/Ravelstone/Ravelstone.ini"_s;
}

void TConfig::Load(const QString& FileName)
{
    const QString path = resolve(FileName);
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    const TMemIniFile ini(path);
    ProjectFileName = ini.ReadString(Section, Key, QString());
}

void TConfig::Save(const QString& FileName)
{
    const QString path = resolve(FileName);
    // A folder that cannot be made shows up as the failure to write the file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    TMemIniFile ini(path);
    ini.WriteString(Section, Key, ProjectFileName);
    ini.UpdateFile();
}
