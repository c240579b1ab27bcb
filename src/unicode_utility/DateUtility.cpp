#include "DateUtility.h"

#include "DateTimeParse.h"
#include "Exceptions.h"

namespace Utility::Common {

namespace {

[[noreturn]] void raiseNotADate(const QString& s)
{
    throw EConvertError(u'"' + s + QStringLiteral("\"は日付または時刻ではありません。"));
}

// The latest (wanted 1) or earliest (wanted -1) value; among equal ones the first stays.
TDateTime pick(const std::vector<TDateTime>& days, int wanted)
{
    if (days.empty())
        throw EArgumentException(QStringLiteral("日付が指定されていません。"));
    TDateTime result = days.front();
    for (const TDateTime& day : days) {
        if (CompareDateTime(day, result) == wanted)
            result = day;
    }
    return result;
}

} // namespace

TDateTime TDateUtility::ConvertDateTime(const QString& S)
{
    if (S.isEmpty())
        raiseNotADate(S);
    TDateTime result;
    // The internet reader's failure value and the day after it are no real dates here.
    if (TryInternetStrToDateTime(S, result) && CompareDateTime(result, TDateTime(1.0)) > 0)
        return result;
    if (!TryLocaleStrToDateTime(S, result))
        raiseNotADate(S);
    return result;
}

TDateTime TDateUtility::GetFromDateAndTime(TDateTime Date, TDateTime Time)
{
    return TDateTime::FromMilliseconds(DateOf(Date).ToMilliseconds() + TimeOf(Time).ToMilliseconds());
}

TDateTime TDateUtility::Max(const std::vector<TDateTime>& Days)
{
    return pick(Days, 1);
}

TDateTime TDateUtility::Min(const std::vector<TDateTime>& Days)
{
    return pick(Days, -1);
}

} // namespace Utility::Common
