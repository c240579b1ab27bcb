#include "DateTime.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

TEST(DateTime, EncodesAgainstTheEpochOf1899)
{
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30).Value(), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1).Value(), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0).Value(), 36526.5);
    // Before the epoch the time of day is still a positive fraction.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0).Value(), -1.25);
    int h, n, s, ms;
    DecodeTime(TDateTime(-1.25), h, n, s, ms);
    EXPECT_EQ(h, 6);
}

TEST(DateTime, ArithmeticIsExactToTheMillisecond)
{
    const TDateTime start = EncodeDateTime(2015, 2, 7, 23, 45, 42, 123);
    TDateTime t = start;
    for (int i = 0; i < 10000; ++i)
        t = IncMinute(t, 1);
    EXPECT_TRUE(SameDateTime(t, IncMinute(start, 10000)));
    int y, mo, d, hh, nn, ss, ms;
    DecodeDateTime(t, y, mo, d, hh, nn, ss, ms);
    EXPECT_EQ(QString::asprintf("%d-%d-%d %d:%d:%d.%d", y, mo, d, hh, nn, ss, ms),
              QStringLiteral("2015-2-14 22:25:42.123"));
    EXPECT_TRUE(SameDateTime(IncDay(start, -1), EncodeDateTime(2015, 2, 6, 23, 45, 42, 123)));
}

TEST(DateTime, RecodeKeepsOtherFieldsAndRejectsOutOfRange)
{
    const TDateTime t = EncodeDateTime(2015, 2, 7, 10, 15, 42, 500);
    EXPECT_TRUE(SameDateTime(RecodeHour(t, 7), EncodeDateTime(2015, 2, 7, 7, 15, 42, 500)));
    EXPECT_TRUE(SameDateTime(RecodeMinute(t, 0), EncodeDateTime(2015, 2, 7, 10, 0, 42, 500)));
    EXPECT_THROW(RecodeHour(t, 24), EConvertError);
    EXPECT_THROW(RecodeMinute(t, 60), EConvertError);
    EXPECT_THROW(RecodeMinute(t, -1), EConvertError);
}

TEST(DateTime, WeekdaysAndComparison)
{
    const TDateTime saturday = EncodeDate(2000, 1, 1);
    EXPECT_EQ(DayOfTheWeek(saturday), 6);
    EXPECT_EQ(DayOfWeek(saturday), 7);
    EXPECT_EQ(CompareDateTime(saturday, TDateTime(saturday.Value() + 1e-10)), 0);
    EXPECT_EQ(CompareDateTime(saturday, IncMilliSecond(saturday)), -1);
}

TEST(DateTime, FormatsWithTheProgramsTokens)
{
    const TDateTime t = EncodeDateTime(2015, 2, 7, 7, 5, 9, 42);
    const struct
    {
        const char* format;
        const char16_t* expected;
    } cases[] = {
        {"yyyymmddhhnnss", u"20150207070509"},
        {"yyyymmddhhnnsszzz", u"20150207070509042"},
        {"yyyy/mm/dd hh:nn:ss", u"2015/02/07 07:05:09"},
        {"yyyy hh:nn:ss", u"2015 07:05:09"},
        {"hh:mm", u"07:05"},
        {"d/m/yy", u"7/2/15"},
        {"'at' h:nn ddd", u"at 7:05 土"},
        {"c", u"2015/02/07 7:05:09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t), QString::fromUtf16(c.expected)) << c.format;
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2015, 2, 7)), QStringLiteral("2015/02/07"));
}

TEST(DateTime, ConvertsToAndFromQDateTime)
{
    const QDateTime q(QDate(2026, 12, 12), QTime(13, 14, 15, 16));
    const TDateTime t = TDateTime::FromQDateTime(q);
    EXPECT_EQ(t.ToQDateTime(), q);
    EXPECT_EQ(TDateTime::FromQDate(QDate(1899, 12, 30)).Value(), 0.0);
}
