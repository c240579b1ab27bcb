#include "DateTimeParse.h"

#include <QDate>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

QString stamp(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value);
}

QString internet(const QString& text)
{
    TDateTime value;
    return TryInternetStrToDateTime(text, value) ? stamp(value) : QStringLiteral("unreadable");
}

QString locale(const QString& text)
{
    TDateTime value;
    return TryLocaleStrToDateTime(text, value) ? stamp(value) : QStringLiteral("unreadable");
}

// Reads internet dates in UTC so that expected values are plain.
class InternetDate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHad = std::getenv("TZ") != nullptr;
        FOld = qgetenv("TZ");
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (FHad)
            setenv("TZ", FOld.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool FHad = false;
    QByteArray FOld;
};

struct Case
{
    QString Text;
    QString Expected;
};

} // namespace

TEST_F(InternetDate, ReadsMailDatesWithTheirZone)
{
    const Case cases[] = {
        {QStringLiteral("Sun, 08 Feb 2015 07:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sunday, 8 February 2015 07:00:00 +09:00"),
         QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("Sun 8 Feb 2015 07:00 PST"), QStringLiteral("2015-02-08 15:00:00.000")},
        {QStringLiteral("8 Feb 2015 07:00:00 (a comment) +0100 (CET)"),
         QStringLiteral("2015-02-08 06:00:00.000")},
        {QStringLiteral("  8   Feb   2015   07:00:00   Z  "), QStringLiteral("2015-02-08 07:00:00.000")},
        {QStringLiteral("8 Feb 2015 07:00:00"), QStringLiteral("2015-02-08 07:00:00.000")},
        {QStringLiteral("8 Feb 49 07:00:00 GMT"), QStringLiteral("2049-02-08 07:00:00.000")},
        {QStringLiteral("8 Feb 50 07:00:00 GMT"), QStringLiteral("1950-02-08 07:00:00.000")},
        {QStringLiteral("Sun Feb  8 07:00:00 2015 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
        {QStringLiteral("2015-02-08T07:00:00.5Z"), QStringLiteral("2015-02-08 07:00:00.500")},
        {QStringLiteral("2015-02-08 07:00:00 +0900"), QStringLiteral("2015-02-07 22:00:00.000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(internet(c.Text), c.Expected) << c.Text.toStdString();
}

TEST_F(InternetDate, RefusesWhatIsNoInternetDate)
{
    for (const QString& text :
         {QString(), QStringLiteral("2015/02/08 07:00:00"), QStringLiteral("Foo, 8 Feb 2015 07:00:00 GMT"),
          QStringLiteral("31 Feb 2015 07:00:00 GMT"), QStringLiteral("8 Feb 2015 24:00:00 GMT"),
          QStringLiteral("8 Feb 2015 07:00:00 XYZ"), QStringLiteral("8 Feb 2015 07:00:00 +2400"),
          QStringLiteral("8 Feb 2015"), QStringLiteral("2015-02-08T07:00:00")})
        EXPECT_EQ(internet(text), QStringLiteral("unreadable")) << text.toStdString();
}

TEST(LocaleDate, ReadsTheJapaneseForms)
{
    const QString thisYear = QString::number(QDate::currentDate().year());
    const Case cases[] = {
        {QStringLiteral("2015/02/07"), QStringLiteral("2015-02-07 00:00:00.000")},
        {QStringLiteral("2015/02/07 7:00:00"), QStringLiteral("2015-02-07 07:00:00.000")},
        {QStringLiteral("2015-2-7 07:00"), QStringLiteral("2015-02-07 07:00:00.000")},
        {QStringLiteral("2015.02.07 23:59:59.5"), QStringLiteral("2015-02-07 23:59:59.500")},
        {QStringLiteral("2015-02-07T23:59:59.5"), QStringLiteral("2015-02-07 23:59:59.500")},
        {QStringLiteral("2015年2月7日T7時"), QStringLiteral("2015-02-07 07:00:00.000")},
        {QStringLiteral("29/1/2"), QStringLiteral("2029-01-02 00:00:00.000")},
        {QStringLiteral("30/1/2"), QStringLiteral("1930-01-02 00:00:00.000")},
        {QStringLiteral("2015/02"), QStringLiteral("2015-02-01 00:00:00.000")},
        {QStringLiteral("2/7"), thisYear + QStringLiteral("-02-07 00:00:00.000")},
        {QStringLiteral("2015年2月7日"), QStringLiteral("2015-02-07 00:00:00.000")},
        {QStringLiteral("2015年2月7日7時5分3秒"), QStringLiteral("2015-02-07 07:05:03.000")},
        {QStringLiteral("2月7日 午前0時"), thisYear + QStringLiteral("-02-07 00:00:00.000")},
        {QStringLiteral("2015/02/07 午後12:30"), QStringLiteral("2015-02-07 12:30:00.000")},
        {QStringLiteral("2015/02/07 午前12:30"), QStringLiteral("2015-02-07 00:30:00.000")},
        {QStringLiteral("2015/02/07 7:30 PM"), QStringLiteral("2015-02-07 19:30:00.000")},
        {QStringLiteral("2015/02/07 7:30 p.m."), QStringLiteral("2015-02-07 19:30:00.000")},
        {QStringLiteral("2015/02/07 am 7:30"), QStringLiteral("2015-02-07 07:30:00.000")},
        {QStringLiteral("2015/02/07 7:30 a.m"), QStringLiteral("2015-02-07 07:30:00.000")},
        {QStringLiteral("7:00"), QStringLiteral("1899-12-30 07:00:00.000")},
        {QStringLiteral("\t2015/02/07\n"), QStringLiteral("2015-02-07 00:00:00.000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locale(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(LocaleDate, RefusesWhatIsNoDate)
{
    for (const QString& text :
         {QString(), QStringLiteral(" "), QStringLiteral("abc"), QStringLiteral("2015/13/01"),
          QStringLiteral("2015/02/29"), QStringLiteral("2015/2/8x"), QStringLiteral("2015/2/8T"),
          QStringLiteral("2015/2/8T 7:00"), QStringLiteral("T7:00"), QStringLiteral("2015/02/07 25:00"),
          QStringLiteral("2015/02/07 7:60"), QStringLiteral("午前13:00"), QStringLiteral("午前7:00 PM"),
          QStringLiteral("2015/02/07 7:00 extra"), QStringLiteral("Sun, 08 Feb 2015 07:00:00 +0900")})
        EXPECT_EQ(locale(text), QStringLiteral("unreadable")) << text.toStdString();
}
