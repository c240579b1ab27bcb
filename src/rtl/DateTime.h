#pragma once
// A local date-time as days since 1899-12-30 (the fraction is the time of day), with the
// date helpers the program uses. Arithmetic is done on whole milliseconds so that adding
// and replacing fields never drifts.
#include <QDateTime>
#include <QString>
#include <cstdint>

class TDateTime
{
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : FValue(value) {}

    constexpr double Value() const { return FValue; }

    // Milliseconds since 1899-12-30 00:00, with the time of day always counted forwards
    // (the representation of negative values keeps the time as a positive fraction).
    std::int64_t ToMilliseconds() const;
    static TDateTime FromMilliseconds(std::int64_t ms);

    QDateTime ToQDateTime() const;                       // local time
    static TDateTime FromQDateTime(const QDateTime& dt); // converted to local time first
    QDate ToQDate() const;
    static TDateTime FromQDate(const QDate& d);

    friend bool operator==(TDateTime a, TDateTime b) { return a.FValue == b.FValue; }
    friend bool operator<(TDateTime a, TDateTime b) { return a.FValue < b.FValue; }

private:
    double FValue = 0.0;
};

constexpr std::int64_t MSecsPerDay = 86400000;

// Raise EConvertError for fields out of range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);

TDateTime Now();
TDateTime Today();
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

TDateTime IncMilliSecond(TDateTime dt, std::int64_t count = 1);
TDateTime IncSecond(TDateTime dt, std::int64_t count = 1);
TDateTime IncMinute(TDateTime dt, std::int64_t count = 1);
TDateTime IncHour(TDateTime dt, std::int64_t count = 1);
TDateTime IncDay(TDateTime dt, std::int64_t count = 1);

// Replace one field, keeping the others; an out-of-range value raises EConvertError.
TDateTime RecodeHour(TDateTime dt, int hour);
TDateTime RecodeMinute(TDateTime dt, int minute);

int DayOfTheWeek(TDateTime dt); // ISO: 1 Monday .. 7 Sunday
int DayOfWeek(TDateTime dt);    // 1 Sunday .. 7 Saturday

// Equal to the millisecond.
bool SameDateTime(TDateTime a, TDateTime b);
int CompareDateTime(TDateTime a, TDateTime b); // -1, 0, 1 at millisecond precision

// Format tokens: yyyy yy m mm mmm mmmm d dd ddd dddd h hh n nn s ss z zzz am/pm a/p ampm,
// "/" and ":" separators, 'quoted' and "quoted" literals, c (short date and long time),
// ddddd (short date), dddddd (long date), t (short time), tt (long time).
// Names and separators follow the Japanese locale the program uses.
QString FormatDateTime(const QString& format, TDateTime dt);
QString DateTimeToStr(TDateTime dt);
