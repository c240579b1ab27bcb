#pragma once
// When a ranking page's feed is fetched next: every N minutes, hourly, daily or weekly at a set time.
#include "DateTime.h"

#include <QString>

namespace Db {
class Query;
}

// The name of a weekday, 1 Monday to 7 Sunday; empty for every other number.
QString GetDateName(int DateNameId);

struct TTimerSchedule
{
    enum : int { EveryMinutes = 0, Hourly = 1, Daily = 2, Weekly = 3 };

    int ScheduleTypeId = EveryMinutes;
    int DateNameId = 0; // weekday, 1 Monday to 7 Sunday; 0 none, due as Sunday
    int TimerHour = 0;
    int TimerMinute = 0; // for EveryMinutes the interval
    TDateTime UpdatedAt = NeverFetched();

    TTimerSchedule() = default;
    TTimerSchedule(int ScheduleTypeId, int DateNameId, int TimerHour, int TimerMinute, TDateTime UpdatedAt)
        : ScheduleTypeId(ScheduleTypeId), DateNameId(DateNameId), TimerHour(TimerHour),
          TimerMinute(TimerMinute), UpdatedAt(UpdatedAt)
    {
    }

    // 2000-01-01 00:00: a page that was never fetched, or whose schedule was just edited.
    static TDateTime NeverFetched();

    // Raises Exception "バグです" for an unknown kind.
    QString GetDescription() const;
    // The default schedule for an aggregation period as the page dialog indexes it
    // (1 real time, 2 day, 3 week, 4 month); anything else gets the weekly one.
    static TTimerSchedule GetPreset(int Period);
    // Raises Exception "バグです" for an unknown kind and EConvertError for an hour or minute out
    // of range.
    bool IsDue(TDateTime Now) const;
    // The date-time from which the page counts as due.
    TDateTime NextDue() const;
    // Binds SCHEDULE_TYPE_ID, DATE_NAME_ID, TIMER_HOUR, TIMER_MINUTE and UPDATED_AT.
    void SetParams(Db::Query& Query) const;
};
