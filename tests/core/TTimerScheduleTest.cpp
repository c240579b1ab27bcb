#include "TTimerSchedule.h"
#include "Connection.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "Query.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

std::string show(TDateTime dt)
{
    return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz"_s, dt).toStdString();
}

// Expects a message raised by `call` to be exactly "バグです".
template <typename F> void expectBug(F call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError&) {
        ADD_FAILURE() << "conversion error instead of the bug exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"バグです"_s);
    }
}

} // namespace

TEST(TimerSchedule, WeekdayNames)
{
    const char16_t* const names[] = {u"",       u"月曜日", u"火曜日", u"水曜日", u"木曜日",
                                     u"金曜日", u"土曜日", u"日曜日", u""};
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(GetDateName(i), QString::fromUtf16(names[i])) << i;
    EXPECT_EQ(GetDateName(-1), QString());
}

TEST(TimerSchedule, DescriptionsAndPresets)
{
    const TDateTime never = EncodeDate(2000, 1, 1);
    struct Case
    {
        TTimerSchedule schedule;
        const char16_t* text;
    };
    const Case cases[] = {
        {{0, 3, 7, 5, never}, u"5分ごと"},     {{1, 3, 7, 5, never}, u"毎時5分"},
        {{2, 3, 7, 0, never}, u"毎日7時0分"},  {{3, 3, 7, 0, never}, u"毎週水曜日7時0分"},
        {{3, 0, 7, 0, never}, u"毎週7時0分"},  {{3, 7, 23, 59, never}, u"毎週日曜日23時59分"},
        {{0, 0, 0, 120, never}, u"120分ごと"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.schedule.GetDescription(), QString::fromUtf16(c.text));
    expectBug([&] { return TTimerSchedule(4, 3, 7, 0, never).GetDescription(); });
    expectBug([&] { return TTimerSchedule(-1, 3, 7, 0, never).GetDescription(); });

    struct Preset
    {
        int period;
        int kind, weekday, hour, minute;
    };
    const Preset presets[] = {{1, 0, 0, 0, 5}, {2, 2, 0, 7, 0},  {3, 3, 3, 7, 0}, {4, 3, 3, 7, 0},
                              {0, 3, 3, 7, 0}, {-1, 3, 3, 7, 0}, {5, 3, 3, 7, 0}};
    for (const Preset& p : presets) {
        const TTimerSchedule s = TTimerSchedule::GetPreset(p.period);
        EXPECT_EQ(s.ScheduleTypeId, p.kind) << p.period;
        EXPECT_EQ(s.DateNameId, p.weekday) << p.period;
        EXPECT_EQ(s.TimerHour, p.hour) << p.period;
        EXPECT_EQ(s.TimerMinute, p.minute) << p.period;
        EXPECT_TRUE(SameDateTime(s.UpdatedAt, never)) << p.period;
    }
    EXPECT_EQ(TTimerSchedule::GetPreset(1).GetDescription(), u"5分ごと"_s);
}

// Each case gives the moment the page becomes due; one millisecond earlier it is not.
TEST(TimerSchedule, DueToTheMillisecond)
{
    struct Case
    {
        const char* name;
        int kind, weekday, hour, minute;
        TDateTime updatedAt;
        TDateTime due;
    };
    const Case cases[] = {
        {"daily keeps seconds", 2, 0, 7, 0, at(2015, 2, 9, 7, 0, 30), at(2015, 2, 10, 7, 0, 30)},
        {"daily over a year end", 2, 0, 7, 0, at(2015, 12, 31, 8, 0, 0, 250), at(2016, 1, 1, 7, 0, 0, 250)},
        {"daily onto a leap day", 2, 0, 7, 0, at(2016, 2, 28, 9, 0), at(2016, 2, 29, 7, 0)},
        {"daily off a leap day", 2, 0, 23, 59, at(2016, 2, 29, 0, 0, 59, 999),
         at(2016, 3, 1, 23, 59, 59, 999)},
        {"hourly in the next clock hour", 1, 0, 0, 30, at(2015, 2, 9, 10, 15), at(2015, 2, 9, 11, 30)},
        {"hourly over midnight", 1, 0, 0, 30, at(2015, 2, 9, 23, 45), at(2015, 2, 10, 0, 30)},
        {"hourly over a month end", 1, 0, 0, 30, at(2015, 2, 28, 23, 45, 12, 345),
         at(2015, 3, 1, 0, 30, 12, 345)},
        {"minutes", 0, 0, 0, 5, at(2015, 2, 9, 10, 58, 30, 500), at(2015, 2, 9, 11, 3, 30, 500)},
        {"minutes over a leap year", 0, 0, 0, 1440 * 366, at(2016, 1, 1, 0, 0, 0, 1),
         at(2017, 1, 1, 0, 0, 0, 1)},
        {"minutes zero", 0, 0, 0, 0, at(2015, 2, 9, 10, 0, 0, 7), at(2015, 2, 9, 10, 0, 0, 7)},
        {"never fetched daily", 2, 0, 7, 0, EncodeDate(2000, 1, 1), at(2000, 1, 2, 7, 0)},
        {"weekly later that week", 3, 3, 7, 0, at(2015, 2, 9, 9, 0, 42, 123), at(2015, 2, 11, 7, 0, 42, 123)},
        {"weekly next week", 3, 3, 7, 0, at(2015, 2, 13, 9, 0), at(2015, 2, 18, 7, 0)},
        {"weekly over a year end", 3, 5, 7, 0, at(2015, 12, 31, 12, 0), at(2016, 1, 1, 7, 0)},
        {"weekly onto a leap day", 3, 1, 7, 0, at(2016, 2, 26, 12, 0), at(2016, 2, 29, 7, 0)},
        {"weekly without weekday", 3, 0, 7, 0, at(2015, 2, 11, 9, 0), at(2015, 2, 15, 7, 0)},
        // Without a weekday the schedule runs on Sundays, with the same-weekday rule on a Sunday.
        {"weekly without weekday on a sunday after the time", 3, 0, 7, 0, at(2015, 2, 15, 9, 0),
         at(2015, 2, 22, 7, 0)},
        {"weekly without weekday on a sunday before the time", 3, 0, 7, 0, at(2015, 2, 15, 3, 0),
         at(2015, 2, 15, 7, 0)},
        {"weekly without weekday on a saturday", 3, 0, 7, 0, at(2015, 2, 14, 23, 0), at(2015, 2, 15, 7, 0)},
        // Fetched on the set weekday: before the set time it is still due that day ...
        {"same weekday before the time", 3, 3, 7, 0, at(2015, 2, 11, 3, 0), at(2015, 2, 11, 7, 0)},
        {"same weekday a minute before", 3, 3, 7, 0, at(2015, 2, 11, 6, 59, 59, 999),
         at(2015, 2, 11, 7, 0, 59, 999)},
        // ... at or after it, that week's fetch is done.
        {"same weekday at the time", 3, 3, 7, 0, at(2015, 2, 11, 7, 0), at(2015, 2, 18, 7, 0)},
        {"same weekday after the time", 3, 3, 7, 0, at(2015, 2, 11, 7, 0, 42), at(2015, 2, 18, 7, 0, 42)},
        {"same weekday late", 3, 3, 7, 0, at(2015, 2, 11, 23, 0), at(2015, 2, 18, 7, 0)},
        {"same weekday over a year end", 3, 4, 7, 0, at(2015, 12, 31, 8, 0), at(2016, 1, 7, 7, 0)},
        {"never fetched saturday", 3, 6, 7, 0, EncodeDate(2000, 1, 1), at(2000, 1, 1, 7, 0)},
        {"never fetched saturday midnight", 3, 6, 0, 0, EncodeDate(2000, 1, 1), at(2000, 1, 8, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTimerSchedule s(c.kind, c.weekday, c.hour, c.minute, c.updatedAt);
        EXPECT_EQ(show(s.NextDue()), show(c.due));
        EXPECT_FALSE(s.IsDue(IncMilliSecond(c.due, -1)));
        EXPECT_TRUE(s.IsDue(c.due));
        EXPECT_TRUE(s.IsDue(IncMilliSecond(c.due, 1)));
    }
}

// The one-minute timer asks every page at every tick: a page fetched on a Sunday after its set
// time must stay quiet for the rest of that Sunday, whether its weekday is 7 or missing (0).
TEST(TimerSchedule, SundayFetchIsNotDueAgainThatSunday)
{
    for (int weekday : {0, 7}) {
        const TTimerSchedule s(3, weekday, 7, 0, at(2015, 2, 15, 9, 0));
        int dueTicks = 0;
        for (TDateTime tick = at(2015, 2, 15, 9, 1); CompareDateTime(tick, at(2015, 2, 16, 0, 0)) < 0;
             tick = IncMinute(tick))
            dueTicks += s.IsDue(tick) ? 1 : 0;
        EXPECT_EQ(dueTicks, 0) << weekday;
        EXPECT_TRUE(s.IsDue(at(2015, 2, 22, 7, 0))) << weekday;
    }
}

TEST(TimerSchedule, OutOfRangeFieldsRaiseConversionErrors)
{
    const TDateTime u = at(2015, 2, 11, 3, 0); // a Wednesday
    const TDateTime now = at(2015, 3, 1, 0, 0);
    const TTimerSchedule bad[] = {{1, 0, 0, 60, u}, {1, 0, 0, -1, u}, {2, 0, 24, 0, u},
                                  {2, 0, 7, 60, u}, {3, 1, -1, 0, u}, {3, 3, 25, 0, u}};
    for (const TTimerSchedule& s : bad)
        EXPECT_THROW(s.IsDue(now), EConvertError)
            << s.ScheduleTypeId << ' ' << s.TimerHour << ':' << s.TimerMinute;
    expectBug([&] { return TTimerSchedule(4, 0, 0, 0, u).IsDue(now); });
}

class TimerScheduleDbTest : public TempHomeTest
{
};

TEST_F(TimerScheduleDbTest, SetParamsBindsTheFiveColumns)
{
    Db::Connection c;
    c.Params().SetValue(u"Database"_s, TempPath(u"schedule.fdb"_s));
    c.Params().SetValue(u"User_Name"_s, u"sysdba"_s);
    c.Params().SetValue(u"Password"_s, u"pondlatch"_s);
    c.Params().SetValue(u"CreateDatabase"_s, u"Yes"_s);
    c.Open();
    c.ExecSQL(
        u"CREATE TABLE RSS (ID INTEGER NOT NULL PRIMARY KEY, SCHEDULE_TYPE_ID INTEGER, DATE_NAME_ID INTEGER, "
        "TIMER_HOUR INTEGER, TIMER_MINUTE INTEGER, UPDATED_AT TIMESTAMP)"_s);
    const TTimerSchedule written(3, 5, 23, 59, at(2016, 2, 29, 12, 34, 56, 789));
    {
        Db::Query q(c);
        q.SetSQL(
            u"insert into RSS (ID, SCHEDULE_TYPE_ID, DATE_NAME_ID, TIMER_HOUR, TIMER_MINUTE, UPDATED_AT) "
            "values (1, :SCHEDULE_TYPE_ID, :DATE_NAME_ID, :TIMER_HOUR, :TIMER_MINUTE, :UPDATED_AT)"_s);
        written.SetParams(q);
        q.ExecSQL();
    }
    c.Commit();

    Db::Query q(c);
    q.SetSQL(u"select * from RSS"_s);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(u"SCHEDULE_TYPE_ID"_s).AsInteger(), 3);
    EXPECT_EQ(q.FieldByName(u"DATE_NAME_ID"_s).AsInteger(), 5);
    EXPECT_EQ(q.FieldByName(u"TIMER_HOUR"_s).AsInteger(), 23);
    EXPECT_EQ(q.FieldByName(u"TIMER_MINUTE"_s).AsInteger(), 59);
    EXPECT_EQ(show(q.FieldByName(u"UPDATED_AT"_s).AsDateTime()), show(written.UpdatedAt));

    Db::Query missing(c);
    missing.SetSQL(u"update RSS set TIMER_HOUR=:TIMER_HOUR"_s);
    EXPECT_THROW(written.SetParams(missing), EDatabaseError);
}
