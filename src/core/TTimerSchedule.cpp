#include "TTimerSchedule.h"

#include "Exceptions.h"
#include "Query.h"

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void raiseBug()
{
    throw Exception(u"バグです"_s);
}

TDateTime atSetTime(TDateTime day, int hour, int minute)
{
    return RecodeMinute(RecodeHour(day, hour), minute);
}

// A page fetched on its own weekday: before the set time it is still due that day; at or after
// it, that week's fetch is done and the next one is a week later.
TDateTime weeklyBaseOnSameDay(TDateTime updatedAt, int hour, int minute)
{
    if (CompareDateTime(atSetTime(updatedAt, hour, minute), updatedAt) > 0)
        return updatedAt;
    return IncDay(updatedAt, 7);
}

TDateTime weeklyBase(TDateTime updatedAt, int weekday, int hour, int minute)
{
    // A schedule without a weekday runs on Sundays, and a Sunday fetch must then count as that
    // week's fetch: taken as weekday 0, every tick after the set time on a Sunday would be due.
    if (weekday == 0)
        weekday = 7;
    const int updatedWeekday = DayOfTheWeek(updatedAt);
    if (updatedWeekday < weekday)
        return IncDay(updatedAt, weekday - updatedWeekday);
    if (updatedWeekday > weekday)
        return IncDay(updatedAt, 7 - (updatedWeekday - weekday));
    return weeklyBaseOnSameDay(updatedAt, hour, minute);
}

} // namespace

QString GetDateName(int DateNameId)
{
    static const char16_t* const names[] = {u"月曜日", u"火曜日", u"水曜日", u"木曜日",
                                            u"金曜日", u"土曜日", u"日曜日"};
    if (DateNameId < 1 || DateNameId > 7)
        return {};
    return QString::fromUtf16(names[DateNameId - 1]);
}

TDateTime TTimerSchedule::NeverFetched()
{
    return EncodeDate(2000, 1, 1);
}

QString TTimerSchedule::GetDescription() const
{
    switch (ScheduleTypeId) {
    case EveryMinutes:
        return u"%1分ごと"_s.arg(TimerMinute);
    case Hourly:
        return u"毎時%1分"_s.arg(TimerMinute);
    case Daily:
        return u"毎日%1時%2分"_s.arg(TimerHour).arg(TimerMinute);
    case Weekly:
        return u"毎週%1%2時%3分"_s.arg(GetDateName(DateNameId)).arg(TimerHour).arg(TimerMinute);
    default:
        raiseBug();
    }
}

TTimerSchedule TTimerSchedule::GetPreset(int Period)
{
    switch (Period) {
    case 1:
        return {EveryMinutes, 0, 0, 5, NeverFetched()};
    case 2:
        return {Daily, 0, 7, 0, NeverFetched()};
    default: // week, month (there is no monthly kind) and anything unknown
        return {Weekly, 3, 7, 0, NeverFetched()};
    }
}

TDateTime TTimerSchedule::NextDue() const
{
    switch (ScheduleTypeId) {
    case EveryMinutes:
        return IncMinute(UpdatedAt, static_cast<std::int64_t>(TimerMinute));
    case Hourly:
        return RecodeMinute(IncHour(UpdatedAt, 1), TimerMinute);
    case Daily:
        return atSetTime(IncDay(UpdatedAt, 1), TimerHour, TimerMinute);
    case Weekly:
        return atSetTime(weeklyBase(UpdatedAt, DateNameId, TimerHour, TimerMinute), TimerHour, TimerMinute);
    default:
        raiseBug();
    }
}

bool TTimerSchedule::IsDue(TDateTime Now) const
{
    return CompareDateTime(Now, NextDue()) >= 0;
}

void TTimerSchedule::SetParams(Db::Query& Query) const
{
    Query.ParamByName(u"SCHEDULE_TYPE_ID"_s).SetAsInteger(ScheduleTypeId);
    Query.ParamByName(u"DATE_NAME_ID"_s).SetAsInteger(DateNameId);
    Query.ParamByName(u"TIMER_HOUR"_s).SetAsInteger(TimerHour);
    Query.ParamByName(u"TIMER_MINUTE"_s).SetAsInteger(TimerMinute);
    Query.ParamByName(u"UPDATED_AT"_s).SetAsDateTime(UpdatedAt);
}
