#pragma once
// Folder names as the program joins them to file names.
#include <QString>

// The path with one "/" at its end: unchanged when it already ends in one.
QString IncludeTrailingPathDelimiter(const QString& Path);
// The path without the "/"s at its end; the root "/" stays.
QString ExcludeTrailingPathDelimiter(QString Path);
