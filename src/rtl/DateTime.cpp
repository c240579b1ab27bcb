/*
 * Keeps a date-time as a double counting days since the epoch, and does all arithmetic and field
 * work on whole milliseconds. ToMilliseconds and FromMilliseconds convert between the two forms.
 * floorDiv splits a millisecond count into a day and a non-negative time of day, and QDate Julian
 * days supply the calendar. Encoding validates fields before building a value and decoding splits
 * it back. FormatDateTime decodes once into Fields and lets Formatter walk the format string,
 * expanding composite tokens by running built-in formats.
 */
#include "DateTime.h"

#include "Exceptions.h"

#include <QDate>
#include <QTime>
#include <cmath>

namespace {

// 1899-12-30 as a Julian day.
constexpr qint64 DelphiEpochJulianDay = 2415019;

// Builds the EConvertError text from the fields in year/month/day hour:minute:second.msec order;
// EncodeTime passes zeros for the date.
QString invalidDateTime(int a, int b, int c, int d, int e, int f, int g)
{
    return QStringLiteral("Invalid argument to date encode: %1/%2/%3 %4:%5:%6.%7")
        .arg(a)
        .arg(b)
        .arg(c)
        .arg(d)
        .arg(e)
        .arg(f)
        .arg(g);
}

// Division rounded towards minus infinity, so a negative count falls into the earlier day:
// floorDiv(-1, 86400000) is -1 where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

std::int64_t TDateTime::ToMilliseconds() const
{
    // The whole part is the day and the fraction's magnitude is the time, even below zero: -1.25
    // gives -86400000 + 21600000 = -64800000, which is day -1 at 06:00. llround brings the
    // fraction back to the nearest millisecond.
    const double days = std::trunc(FValue);
    const auto timeMs = static_cast<std::int64_t>(std::llround(std::fabs(FValue - days) * MSecsPerDay));
    return static_cast<std::int64_t>(days) * MSecsPerDay + timeMs;
}

TDateTime TDateTime::FromMilliseconds(std::int64_t ms)
{
    // Splitting by floorDiv keeps timeMs in 0..86399999. For ms = -1 that is day -1 and 86399999,
    // stored as -1.99999..., which ToMilliseconds turns back into -1.
    const std::int64_t days = floorDiv(ms, MSecsPerDay);
    const std::int64_t timeMs = ms - days * MSecsPerDay;
    const double fraction = static_cast<double>(timeMs) / MSecsPerDay;
    // Before the epoch the day count is negative while the time still counts forwards.
    return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

QDate TDateTime::ToQDate() const
{
    // floorDiv makes a negative value's date its own day rather than the one after: -1.25 is day
    // -1, 1899-12-29.
    return QDate::fromJulianDay(DelphiEpochJulianDay + floorDiv(ToMilliseconds(), MSecsPerDay));
}

TDateTime TDateTime::FromQDate(const QDate& d)
{
    // Only the date is taken, so the result sits at midnight.
    return TDateTime(static_cast<double>(d.toJulianDay() - DelphiEpochJulianDay));
}

QDateTime TDateTime::ToQDateTime() const
{
    const std::int64_t ms = ToMilliseconds();
    // dayMs is the time of day in 0..86399999, which fits the int that QTime takes.
    const std::int64_t dayMs = ms - floorDiv(ms, MSecsPerDay) * MSecsPerDay;
    return QDateTime(ToQDate(), QTime::fromMSecsSinceStartOfDay(static_cast<int>(dayMs)));
}

TDateTime TDateTime::FromQDateTime(const QDateTime& dt)
{
    // Fields are read from the local time, so the stored value means local wall-clock time
    // whatever zone dt carried.
    const QDateTime local = dt.toLocalTime();
    const std::int64_t days = local.date().toJulianDay() - DelphiEpochJulianDay;
    return FromMilliseconds(days * MSecsPerDay + local.time().msecsSinceStartOfDay());
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result)
{
    // QDate::isValid checks the month and the day within that month, leap years included; years
    // outside 1..9999 are refused as well.
    if (!QDate::isValid(year, month, day) || year < 1 || year > 9999)
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    const std::int64_t days = QDate(year, month, day).toJulianDay() - DelphiEpochJulianDay;
    // For example, 07:30:15.250 gives ((7*60 + 30)*60 + 15)*1000 + 250 = 27015250 ms.
    const std::int64_t timeMs = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    result = TDateTime::FromMilliseconds(days * MSecsPerDay + timeMs);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    TDateTime result;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, msec, result))
        throw EConvertError(invalidDateTime(year, month, day, hour, minute, second, msec));
    return result;
}

TDateTime EncodeDate(int year, int month, int day)
{
    return EncodeDateTime(year, month, day, 0, 0, 0, 0);
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        throw EConvertError(invalidDateTime(0, 0, 0, hour, minute, second, msec));
    // A time alone is a fraction of day 0, 1899-12-30; 12:00 gives 0.5.
    return TDateTime(static_cast<double>(((hour * 60LL + minute) * 60 + second) * 1000 + msec) / MSecsPerDay);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    dt.ToQDate().getDate(&year, &month, &day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec)
{
    const std::int64_t ms = dt.ToMilliseconds();
    // The floorDiv remainder keeps the time of day non-negative before it is split; 3723004 ms
    // decodes to 1:02:03.004.
    std::int64_t dayMs = ms - floorDiv(ms, MSecsPerDay) * MSecsPerDay;
    msec = static_cast<int>(dayMs % 1000);
    dayMs /= 1000;
    second = static_cast<int>(dayMs % 60);
    dayMs /= 60;
    minute = static_cast<int>(dayMs % 60);
    hour = static_cast<int>(dayMs / 60);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, msec);
}

TDateTime Now()
{
    return TDateTime::FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Today()
{
    return DateOf(Now());
}

TDateTime DateOf(TDateTime dt)
{
    // Rounds down to the day's first millisecond; for negative values floorDiv makes that the
    // earlier midnight.
    return TDateTime::FromMilliseconds(floorDiv(dt.ToMilliseconds(), MSecsPerDay) * MSecsPerDay);
}

TDateTime TimeOf(TDateTime dt)
{
    const std::int64_t ms = dt.ToMilliseconds();
    return TDateTime::FromMilliseconds(ms - floorDiv(ms, MSecsPerDay) * MSecsPerDay);
}

TDateTime IncMilliSecond(TDateTime dt, std::int64_t count)
{
    // Each Inc routine goes through whole milliseconds, so repeated adding builds up no
    // floating-point error; counts may be negative.
    return TDateTime::FromMilliseconds(dt.ToMilliseconds() + count);
}

TDateTime IncSecond(TDateTime dt, std::int64_t count)
{
    return IncMilliSecond(dt, count * 1000);
}

TDateTime IncMinute(TDateTime dt, std::int64_t count)
{
    return IncMilliSecond(dt, count * 60000);
}

TDateTime IncHour(TDateTime dt, std::int64_t count)
{
    return IncMilliSecond(dt, count * 3600000);
}

TDateTime IncDay(TDateTime dt, std::int64_t count)
{
    return IncMilliSecond(dt, count * MSecsPerDay);
}

namespace {

// A negative hour or minute means keep the decoded one. All other fields, the date included, are
// re-encoded unchanged through TryEncodeDateTime, so an hour of 24 or a minute of 60 is refused
// there.
TDateTime recodeTime(TDateTime dt, int hour, int minute)
{
    int y, mo, d, h, n, s, ms;
    DecodeDateTime(dt, y, mo, d, h, n, s, ms);
    if (hour >= 0)
        h = hour;
    if (minute >= 0)
        n = minute;
    TDateTime result;
    if (!TryEncodeDateTime(y, mo, d, h, n, s, ms, result))
        throw EConvertError(QStringLiteral("Invalid date/time: %1/%2/%3 %4:%5:%6.%7")
                                .arg(y)
                                .arg(mo)
                                .arg(d)
                                .arg(hour >= 0 ? hour : h)
                                .arg(minute >= 0 ? minute : n)
                                .arg(s)
                                .arg(ms));
    return result;
}

} // namespace

TDateTime RecodeHour(TDateTime dt, int hour)
{
    if (hour < 0) // negative values would mean "keep" inside recodeTime
        throw EConvertError(QStringLiteral("Invalid hour: %1").arg(hour));
    return recodeTime(dt, hour, -1);
}

TDateTime RecodeMinute(TDateTime dt, int minute)
{
    if (minute < 0)
        throw EConvertError(QStringLiteral("Invalid minute: %1").arg(minute));
    return recodeTime(dt, -1, minute);
}

int DayOfTheWeek(TDateTime dt)
{
    return dt.ToQDate().dayOfWeek();
}

int DayOfWeek(TDateTime dt)
{
    // Qt counts 1 Monday .. 7 Sunday; % 7 + 1 maps Sunday's 7 to 1 and Monday's 1 to 2.
    return dt.ToQDate().dayOfWeek() % 7 + 1;
}

bool SameDateTime(TDateTime a, TDateTime b)
{
    // Unlike operator==, which compares the doubles, this treats values that round to the same
    // millisecond as equal.
    return a.ToMilliseconds() == b.ToMilliseconds();
}

int CompareDateTime(TDateTime a, TDateTime b)
{
    const auto x = a.ToMilliseconds();
    const auto y = b.ToMilliseconds();
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace {

// Indexed by Fields::dow, 0 Sunday, for the ddd and dddd tokens.
const char16_t* const ShortDayNames[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
const char16_t* const LongDayNames[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日",
                                        u"木曜日", u"金曜日", u"土曜日"};
// In "yyyy/mm/dd" the m reads as month because the preceding Y clears LastWasHour.
constexpr auto ShortDateFormat = u"yyyy/mm/dd";
constexpr auto LongDateFormat = u"yyyy'年'm'月'd'日'";
// These use n for minutes, so their output does not depend on LastWasHour.
constexpr auto ShortTimeFormat = u"h:nn";
constexpr auto LongTimeFormat = u"h:nn:ss";

struct Fields
{
    int y, mo, d, h, n, s, ms, dow; // dow: 0 Sunday
};

class Formatter
{
public:
    Formatter(const Fields& f, QString& out) : F(f), Out(out) {}

    // Walks fmt left to right, consuming one token per step. Letters match regardless of case, and
    // a token's length is its run of the same letter, so "yyyy" and "YYYY" both give the
    // four-digit year. depth stops the composite tokens c, t, ddddd and dddddd from expanding
    // inside an expansion.
    void Run(QStringView fmt, int depth = 0)
    {
        qsizetype i = 0;
        while (i < fmt.size()) {
            const QChar c = fmt[i];
            const QChar u = c.toUpper();
            const qsizetype run = runLength(fmt, i);
            // Text between matching quotes is copied as it stands; an unclosed quote copies the
            // rest of the format.
            if (c == u'\'' || c == u'"') {
                const qsizetype end = fmt.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? fmt.size() : end;
                Out += fmt.mid(i + 1, stop - i - 1);
                i = stop + 1;
                continue;
            }
            // Checked before the switch, which has no case for A, so an 'a' that starts none of
            // these forms is copied as a literal.
            if (u == u'A' && tryAmPm(fmt, i))
                continue;
            switch (u.unicode()) {
            case 'Y':
                // Up to two letters give the year modulo 100 padded to two digits (2005 gives
                // "05"); longer runs give the year padded to four.
                Out += run <= 2 ? pad(F.y % 100, 2) : pad(F.y, 4);
                i += run;
                LastWasHour = false;
                break;
            case 'M':
                formatMonthOrMinute(run);
                i += run;
                break;
            case 'D':
                formatDay(run, depth);
                i += run;
                break;
            case 'H':
                // Runs longer than two are consumed two at a time, so "hhh" is read as "hh" then
                // "h".
                Out += run >= 2 ? pad(F.h, 2) : QString::number(F.h);
                i += std::min<qsizetype>(run, 2);
                LastWasHour = true;
                break;
            case 'N':
                Out += run >= 2 ? pad(F.n, 2) : QString::number(F.n);
                i += std::min<qsizetype>(run, 2);
                LastWasHour = false;
                break;
            case 'S':
                Out += run >= 2 ? pad(F.s, 2) : QString::number(F.s);
                i += std::min<qsizetype>(run, 2);
                LastWasHour = false;
                break;
            case 'Z':
                Out += run >= 3 ? pad(F.ms, 3) : QString::number(F.ms);
                i += std::min<qsizetype>(run, 3);
                break;
            case 'T':
                // Nested inside an expansion, t and c print nothing but are still consumed.
                if (depth == 0)
                    Run(run >= 2 ? QStringView(LongTimeFormat) : QStringView(ShortTimeFormat), depth + 1);
                i += std::min<qsizetype>(run, 2);
                break;
            case 'C':
                if (depth == 0) {
                    Run(ShortDateFormat, depth + 1);
                    // The time is added only when the moment is not exactly midnight: 2015-02-08
                    // 07:00 gives "2015/02/08 7:00:00", while midnight gives just "2015/02/08".
                    if (F.h || F.n || F.s || F.ms) {
                        Out += u' ';
                        Run(LongTimeFormat, depth + 1);
                    }
                }
                // Unlike the other letters, each c is its own token, so "cc" prints the value
                // twice.
                i += 1;
                break;
            default:
                // Separators such as / and : are copied through and do not reset LastWasHour, so
                // the m in "h:mm" still reads as minutes.
                Out += c;
                i += 1;
                break;
            }
        }
    }

private:
    static qsizetype runLength(QStringView fmt, qsizetype i)
    {
        const QChar u = fmt[i].toUpper();
        qsizetype n = 1;
        while (i + n < fmt.size() && fmt[i + n].toUpper() == u)
            ++n;
        return n;
    }

    static QString pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

    bool tryAmPm(QStringView fmt, qsizetype& i)
    {
        const QStringView rest = fmt.mid(i);
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
            // am/pm and ampm give the Japanese forenoon or afternoon word, and a/p gives a single
            // lower-case letter; hour 12 and later count as afternoon.
            Out += F.h < 12 ? QStringLiteral("午前") : QStringLiteral("午後");
            i += 5;
            return true;
        }
        if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
            Out += F.h < 12 ? u'a' : u'p';
            i += 3;
            return true;
        }
        if (rest.startsWith(u"ampm", Qt::CaseInsensitive)) {
            Out += F.h < 12 ? QStringLiteral("午前") : QStringLiteral("午後");
            i += 4;
            return true;
        }
        return false;
    }

    void formatMonthOrMinute(qsizetype run)
    {
        // After an hour, a run of one or two m means minutes; a run of three or more always means
        // the month.
        if (LastWasHour && run <= 2) {
            Out += run == 2 ? pad(F.n, 2) : QString::number(F.n);
            LastWasHour = false;
            return;
        }
        if (run == 1)
            Out += QString::number(F.mo);
        else if (run == 2)
            Out += pad(F.mo, 2);
        else
            Out += QString::number(F.mo) + QStringLiteral("月");
    }

    void formatDay(qsizetype run, int depth)
    {
        LastWasHour = false;
        switch (run) {
        case 1:
            Out += QString::number(F.d);
            break;
        case 2:
            Out += pad(F.d, 2);
            break;
        case 3:
            // Names are chosen by dow. Five d give the short date and six or more the long date;
            // both print nothing inside an expansion.
            Out += QString::fromUtf16(ShortDayNames[F.dow]);
            break;
        case 4:
            Out += QString::fromUtf16(LongDayNames[F.dow]);
            break;
        case 5:
            if (depth == 0)
                Run(ShortDateFormat, depth + 1);
            break;
        default:
            if (depth == 0)
                Run(LongDateFormat, depth + 1);
            break;
        }
    }

    const Fields& F;
    QString& Out;
    // Set by an hour and cleared by year, day, minute and second tokens and by an m read as
    // minutes; decides whether m means month or minute.
    bool LastWasHour = false;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime dt)
{
    // Decoded once; dow comes from DayOfWeek shifted to 0 Sunday for the name tables.
    Fields f{};
    DecodeDateTime(dt, f.y, f.mo, f.d, f.h, f.n, f.s, f.ms);
    f.dow = DayOfWeek(dt) - 1;
    QString out;
    // An empty format behaves as "c".
    Formatter(f, out).Run(format.isEmpty() ? QStringView(u"c") : QStringView(format));
    return out;
}

QString DateTimeToStr(TDateTime dt)
{
    return FormatDateTime(QStringLiteral("c"), dt);
}
