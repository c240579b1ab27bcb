#pragma once
// The settings that live outside the database: the path of the database file that was open last.
#include <QString>

class TConfig
{
public:
    TConfig() = default;

    // The path of the last database file; empty when the settings file or the key is missing.
    QString ProjectFileName;

    // The one instance of the run, created and loaded from the default file on the first call.
    // Main thread only.
    static TConfig& GetInstance();
    // ~/.config/Colvermoor.co.ltd/Ravelstone/Ravelstone.ini
    static QString GetDefaultIniFileName();

    // An empty file name means the default file. A missing file leaves the path as it is.
    void Load(const QString& FileName = QString());
    // Creates the file's folder when missing; EFCreateError when the file cannot be written.
    void Save(const QString& FileName = QString());
};
