#include "EMail.h"
#include "Exceptions.h"
#include "TimeZoneGuard.h"

#include <gtest/gtest.h>

using EMail::TMailUtils;

namespace {

QString readOrError(TDateTime (*read)(const QString&), const QString& text)
{
    try {
        return Stamp(read(text));
    } catch (const EConvertError& e) {
        return QStringLiteral("EConvertError: ") + e.Message();
    }
}

QString rfc2822(const QString& text)
{
    return readOrError(&TMailUtils::ConvertDateTime_RFC2822, text);
}

QString wordByWord(const QString& text)
{
    return readOrError(&TMailUtils::ConvertDateTime_RFC2822Words, text);
}

struct ZoneCase
{
    const char* Zone;
    QString Expected;
};

} // namespace

TEST(MailDate, FeedDatesComeOutInTheMachinesZone)
{
    const QString feedDate = QStringLiteral("Sun, 08 Feb 2015 07:00:00 +0900");
    const ZoneCase zones[] = {{"Asia/Tokyo", QStringLiteral("2015-02-08 07:00:00.000")},
                              {"UTC", QStringLiteral("2015-02-07 22:00:00.000")},
                              {"Europe/Berlin", QStringLiteral("2015-02-07 23:00:00.000")},
                              {"America/New_York", QStringLiteral("2015-02-07 17:00:00.000")}};
    for (const ZoneCase& z : zones) {
        TimeZoneGuard zone(z.Zone);
        EXPECT_EQ(rfc2822(feedDate), z.Expected) << z.Zone;
    }
}

TEST(MailDate, TheInternetReaderTakesTheFormsFeedsReallyUse)
{
    TimeZoneGuard zone("UTC");
    const struct
    {
        QString Text;
        QString Expected;
    } cases[] = {
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 GMT"), QStringLiteral("2015-02-08 07:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 UT"), QStringLiteral("2015-02-08 07:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 JST"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 EST"), QStringLiteral("2015-02-08 12:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 +0900 (JST)"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sun, 8 Feb 2015 07:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("8 Feb 2015 7:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Mon, 08 Feb 2015 07:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("sun,08 feb 2015 07:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 15 07:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 -0530"), QStringLiteral("2015-02-08 12:30:00.000")},
        {QStringLiteral("2015-02-08T07:00:00+09:00"), QStringLiteral("2015-02-07 22:00:00.000")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rfc2822(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(MailDate, MonthFirstIsReadAsTheSameMoment)
{
    const QString text = QStringLiteral("Feb 8 2015 07:00:00 +0900");
    const ZoneCase zones[] = {{"Asia/Tokyo", QStringLiteral("2015-02-08 07:00:00.000")},
                              {"UTC", QStringLiteral("2015-02-07 22:00:00.000")}};
    for (const ZoneCase& z : zones) {
        TimeZoneGuard zone(z.Zone);
        EXPECT_EQ(rfc2822(text), z.Expected) << z.Zone;
        EXPECT_EQ(wordByWord(text), z.Expected) << z.Zone;
    }
}

TEST(MailDate, WordByWordReadingHonoursTheWrittenZone)
{
    const struct
    {
        const char* Zone;
        QString Text;
        QString Expected;
    } cases[] = {
        {"Asia/Tokyo", QStringLiteral("8 Feb 2015 07:00:00 +0000"),
         QStringLiteral("2015-02-08 16:00:00.000")},
        {"UTC", QStringLiteral("8 Feb 2015 07:00:00 +0000"), QStringLiteral("2015-02-08 07:00:00.000")},
        {"Asia/Tokyo", QStringLiteral("Sun, 8 Feb 2015 07:00:00 -0530"),
         QStringLiteral("2015-02-08 21:30:00.000")},
        {"Europe/Berlin", QStringLiteral("Sun, 8 Feb 2015 07:00:00 -0530"),
         QStringLiteral("2015-02-08 13:30:00.000")},
        // No sign: the time as written, whatever the machine's zone.
        {"Asia/Tokyo", QStringLiteral("Sun, 8 Feb 2015 07:00:00 JST"),
         QStringLiteral("2015-02-08 07:00:00.000")},
        {"UTC", QStringLiteral("Sun, 8 Feb 2015 07:00:00 XYZ"), QStringLiteral("2015-02-08 07:00:00.000")},
        // A zone that is no number loses only the offset.
        {"UTC", QStringLiteral("Sun, 8 Feb 2015 07:00:00 +09xx"), QStringLiteral("2015-02-08 07:00:00.000")},
        {"UTC", QStringLiteral("Sun, 8 Feb 2015 07:00:00 +2500"), QStringLiteral("2015-02-08 07:00:00.000")},
        // The last word is kept: a time with nothing after it, a year with no time.
        {"UTC", QStringLiteral("Sun, 8 Feb 2015 07:00:00"), QStringLiteral("2015-02-08 07:00:00.000")},
        {"UTC", QStringLiteral("8 Feb 2015"), QStringLiteral("2015-02-08 00:00:00.000")},
        {"UTC", QStringLiteral("Sun, 08 Feb 15 07:00:00 +0000"), QStringLiteral("2015-02-08 07:00:00.000")},
    };
    for (const auto& c : cases) {
        TimeZoneGuard zone(c.Zone);
        EXPECT_EQ(wordByWord(c.Text), c.Expected) << c.Zone << " " << c.Text.toStdString();
    }
}

TEST(MailDate, UnreadableTextsRaiseWithTheOriginalText)
{
    EXPECT_EQ(rfc2822(QString()), QStringLiteral("EConvertError: E0313:\"\" は日付または時刻ではありません"));
    EXPECT_EQ(rfc2822(QStringLiteral("Sun, 99 Foo 2015 07:00:00 +0900")),
              QStringLiteral(
                  "EConvertError: E0313:\"Sun, 99 Foo 2015 07:00:00 +0900\" は日付または時刻ではありません"));
    EXPECT_EQ(rfc2822(QStringLiteral("not a date")),
              QStringLiteral("EConvertError: E0313:\"not a date\" は日付または時刻ではありません"));
}

TEST(MailDate, ConvertDateTimeGivesZeroForNothing)
{
    EXPECT_EQ(TMailUtils::ConvertDateTime(QString()).Value(), 0.0);
    EXPECT_EQ(Stamp(TMailUtils::ConvertDateTime(QStringLiteral("2015/02/07 7:00:00"))),
              QStringLiteral("2015-02-07 07:00:00.000"));
    EXPECT_THROW(TMailUtils::ConvertDateTime(QStringLiteral("x")), EConvertError);
}

TEST(MailDate, DateToStrRFC2822WritesJapanTime)
{
    {
        TimeZoneGuard zone("Asia/Tokyo");
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(EncodeDateTime(2015, 2, 8, 7, 0, 0, 0)),
                  QStringLiteral("Sun, 8 Feb 2015 07:00:00 +0900 (JST)"));
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(EncodeDateTime(2015, 12, 31, 23, 59, 59, 0)),
                  QStringLiteral("Thu, 31 Dec 2015 23:59:59 +0900 (JST)"));
    }
    {
        TimeZoneGuard zone("UTC");
        EXPECT_EQ(TMailUtils::DateToStrRFC2822(EncodeDateTime(2015, 2, 7, 22, 0, 0, 0)),
                  QStringLiteral("Sun, 8 Feb 2015 07:00:00 +0900 (JST)"));
    }
}

TEST(MailDate, WrittenDatesReadBackAsTheSameMoment)
{
    for (const char* name : {"Asia/Tokyo", "Europe/Berlin", "America/New_York"}) {
        TimeZoneGuard zone(name);
        const TDateTime moment = EncodeDateTime(2015, 7, 1, 3, 4, 5, 0);
        EXPECT_EQ(Stamp(TMailUtils::ConvertDateTime_RFC2822(TMailUtils::DateToStrRFC2822(moment))),
                  Stamp(moment))
            << name;
    }
}
