#include "PathDelimiter.h"

QString IncludeTrailingPathDelimiter(const QString& Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString ExcludeTrailingPathDelimiter(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(u'/'))
        Path.chop(1);
    return Path;
}
