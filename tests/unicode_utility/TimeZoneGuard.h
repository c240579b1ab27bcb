#pragma once
// Runs a test in a chosen time zone and puts the previous one back afterwards.
#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <ctime>

class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const char* zone) : FHad(std::getenv("TZ") != nullptr), FOld(qgetenv("TZ"))
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (FHad)
            setenv("TZ", FOld.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    bool FHad;
    QByteArray FOld;
};

// A date-time as text, to the millisecond, for readable comparisons.
inline QString Stamp(TDateTime value)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value);
}
