#pragma once
// Reading a date-time text, joining a date and a time, and the latest or earliest of several.
#include "DateTime.h"

#include <QString>
#include <vector>

namespace Utility::Common {

class TDateUtility
{
public:
    TDateUtility() = delete;

    // An internet date (RFC 822/2822 with its zone, converted to local time), else the date and
    // time forms of the Japanese locale. Throws EConvertError "\"S\"は日付または時刻ではありません。".
    static TDateTime ConvertDateTime(const QString& S);
    // The day of Date at the time of day of Time.
    static TDateTime GetFromDateAndTime(TDateTime Date, TDateTime Time);
    // Values less than a millisecond apart count as equal, and the first of them wins.
    // Both throw EArgumentException "日付が指定されていません。" for an empty list.
    static TDateTime Max(const std::vector<TDateTime>& Days);
    static TDateTime Min(const std::vector<TDateTime>& Days);
};

} // namespace Utility::Common
