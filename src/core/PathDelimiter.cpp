#include "PathDelimiter.h"

QString IncludeTrailingPathDelimiter(const QString& Path)
{
    return Path.endsWith(u'/') ? Path : Path + u'/';
}
