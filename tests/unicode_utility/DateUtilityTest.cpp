/*
 * Checks TDateUtility: ConvertDateTime reads internet dates with a zone offset into the local time
 * set by TimeZoneGuard and reads Japanese locale forms as they stand, raising EConvertError
 * otherwise. It also pins joining a date with a time and picking the latest or earliest of a list.
 * Stamp prints a value as year-month-day and time to the millisecond.
 */
#include "DateUtility.h"
#include "Exceptions.h"
#include "TimeZoneGuard.h"

#include <gtest/gtest.h>

using Utility::Common::TDateUtility;

namespace {

// Returns either the stamp or the error text, so one case table can expect both outcomes.
QString convertedOrError(const QString& text)
{
    try {
        return Stamp(TDateUtility::ConvertDateTime(text));
    } catch (const EConvertError& e) {
        return QStringLiteral("EConvertError: ") + e.Message();
    }
}

} // namespace

// The +0900 date is kept as written in Tokyo, is nine hours earlier in UTC and eight hours earlier
// in Berlin in February.
TEST(DateUtility, ConvertDateTimeReadsInternetDatesIntoLocalTime)
{
    const QString feedDate = QStringLiteral("Sun, 08 Feb 2015 07:00:00 +0900");
    {
        TimeZoneGuard zone("Asia/Tokyo");
        EXPECT_EQ(convertedOrError(feedDate), QStringLiteral("2015-02-08 07:00:00.000"));
    }
    {
        TimeZoneGuard zone("UTC");
        EXPECT_EQ(convertedOrError(feedDate), QStringLiteral("2015-02-07 22:00:00.000"));
    }
    {
        TimeZoneGuard zone("Europe/Berlin");
        EXPECT_EQ(convertedOrError(feedDate), QStringLiteral("2015-02-07 23:00:00.000"));
    }
}

// A two-digit year such as 15 reads as 2015, 午後 adds twelve hours (7 becomes 19), and a time alone
// lands on 1899-12-30, the zero day of TDateTime.
TEST(DateUtility, ConvertDateTimeReadsTheJapaneseLocaleForms)
{
    TimeZoneGuard zone("Europe/Berlin"); // the machine's zone plays no part in these
    const struct
    {
        QString Text;
        QString Expected;
    } cases[] = {
        {QStringLiteral("2015/02/07"), QStringLiteral("2015-02-07 00:00:00.000")},
        {QStringLiteral("2015/02/07 7:00:00"), QStringLiteral("2015-02-07 07:00:00.000")},
        {QStringLiteral("2015/2/8 07:00:00"), QStringLiteral("2015-02-08 07:00:00.000")},
        {QStringLiteral("2015-02-07 23:59:59"), QStringLiteral("2015-02-07 23:59:59.000")},
        {QStringLiteral("15/2/7 7:05"), QStringLiteral("2015-02-07 07:05:00.000")},
        {QStringLiteral("2015年2月7日 午後7時30分"), QStringLiteral("2015-02-07 19:30:00.000")},
        {QStringLiteral("  2015/02/07  "), QStringLiteral("2015-02-07 00:00:00.000")},
        {QStringLiteral("7:00"), QStringLiteral("1899-12-30 07:00:00.000")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertedOrError(c.Text), c.Expected) << c.Text.toStdString();
}

// The message quotes the text given, even when empty, and an impossible day such as 30 February is
// refused.
TEST(DateUtility, ConvertDateTimeRaisesWithTheTextInQuotes)
{
    EXPECT_EQ(convertedOrError(QString()),
              QStringLiteral("EConvertError: \"\"は日付または時刻ではありません。"));
    EXPECT_EQ(convertedOrError(QStringLiteral("abc")),
              QStringLiteral("EConvertError: \"abc\"は日付または時刻ではありません。"));
    EXPECT_EQ(convertedOrError(QStringLiteral("2015/02/30")),
              QStringLiteral("EConvertError: \"2015/02/30\"は日付または時刻ではありません。"));
}

// The internet reader refuses every date up to 1899-12-31 00:00:00; one second later is accepted
// and kept, with a zero offset, under UTC.
TEST(DateUtility, InternetDatesUpToTheLastDayOf1899FallThroughToTheLocaleReader)
{
    TimeZoneGuard zone("UTC");
    // The locale reader cannot read these either, so they end in the conversion error.
    EXPECT_TRUE(
        convertedOrError(QStringLiteral("Sat, 30 Dec 1899 12:00:00 +0000")).startsWith(u"EConvertError"));
    EXPECT_TRUE(
        convertedOrError(QStringLiteral("Sun, 31 Dec 1899 00:00:00 +0000")).startsWith(u"EConvertError"));
    EXPECT_EQ(convertedOrError(QStringLiteral("Sun, 31 Dec 1899 00:00:01 +0000")),
              QStringLiteral("1899-12-31 00:00:01.000"));
}

// The day comes from the first value and the clock time from the second; a time of 0.0 gives
// midnight.
TEST(DateUtility, GetFromDateAndTimeJoinsTheDayOfOneAndTheTimeOfTheOther)
{
    const TDateTime date = EncodeDateTime(2015, 2, 7, 23, 0, 0, 0);
    const TDateTime time = EncodeDateTime(2000, 1, 1, 7, 8, 9, 123);
    EXPECT_EQ(Stamp(TDateUtility::GetFromDateAndTime(date, time)), QStringLiteral("2015-02-07 07:08:09.123"));
    EXPECT_EQ(Stamp(TDateUtility::GetFromDateAndTime(date, TDateTime(0.0))),
              QStringLiteral("2015-02-07 00:00:00.000"));
}

TEST(DateUtility, MaxAndMinKeepTheFirstOfEqualValues)
{
    const TDateTime d = EncodeDateTime(2015, 2, 8, 7, 0, 0, 0);
    // Half a millisecond apart counts as equal here, so Max keeps d and Min keeps almostD, each
    // the first given.
    const TDateTime almostD(d.Value() + 0.5 / MSecsPerDay); // half a millisecond later
    EXPECT_EQ(TDateUtility::Max({d, almostD}).Value(), d.Value());
    EXPECT_EQ(TDateUtility::Min({almostD, d}).Value(), almostD.Value());
    EXPECT_EQ(TDateUtility::Max({d}).Value(), d.Value());

    const TDateTime a = EncodeDate(2014, 12, 31);
    const TDateTime b = EncodeDate(2015, 1, 1);
    const TDateTime c = EncodeDate(2015, 1, 2);
    EXPECT_EQ(TDateUtility::Max({a, c, b}).Value(), c.Value());
    EXPECT_EQ(TDateUtility::Min({b, c, a}).Value(), a.Value());
}

TEST(DateUtility, MaxAndMinOfNothingRaise)
{
    // Both functions are taken by address so one loop checks that an empty list raises the same
    // error.
    for (auto pick : {&TDateUtility::Max, &TDateUtility::Min}) {
        try {
            pick({});
            ADD_FAILURE() << "no exception";
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("日付が指定されていません。"));
        }
    }
}
