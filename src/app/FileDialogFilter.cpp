#include "FileDialogFilter.h"

namespace {

QString PatternsFor(const QString& Patterns)
{
    QStringList result;
    for (const QString& pattern : Patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (trimmed == QStringLiteral("*.*") || trimmed == QStringLiteral("*")) {
            result << QStringLiteral("*");
            continue;
        }
        for (const QString& variant : {trimmed, trimmed.toUpper(), trimmed.toLower()})
            if (!result.contains(variant))
                result << variant;
    }
    return result.join(u' ');
}

} // namespace

QStringList FileDialogNameFilters(const QString& Filter)
{
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << QStringLiteral("%1 (%2)").arg(parts[i], PatternsFor(parts[i + 1]));
    return filters;
}
