#include "EMail.h"

#include "DateTimeParse.h"
#include "DateUtility.h"
#include "Exceptions.h"

#include <QTimeZone>
#include <array>

namespace EMail {

namespace {

constexpr std::array<const char16_t*, 12> ReadMonthNames = {u"JAN", u"FEB", u"MAR", u"APR", u"MAY", u"JUN",
                                                            u"JUL", u"AUG", u"SEP", u"OCT", u"NOV", u"DEC"};
constexpr std::array<const char16_t*, 7> WriteDayNames = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                          u"Thu", u"Fri", u"Sat"};
constexpr std::array<const char16_t*, 12> WriteMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The zone the program's users live in, and the one DateToStrRFC2822 always writes.
constexpr int JapanOffsetSeconds = 9 * 3600;

[[noreturn]] void raiseDateError(const QString& s)
{
    throw EConvertError(QStringLiteral("E0313:\"") + s + QStringLiteral("\" は日付または時刻ではありません"));
}

// The text before the first blank; the whole text when it is one word, so that a last word
// (a time with no zone after it, a year with no time) is not lost.
QString firstWord(const QString& w)
{
    const qsizetype blank = w.indexOf(u' ');
    return blank < 0 ? w : w.left(blank);
}

// What follows the first word, trimmed; empty when there is nothing after it.
QString afterFirstWord(const QString& w)
{
    const qsizetype blank = w.indexOf(u' ');
    return blank < 0 ? QString() : TrimControls(w.mid(blank));
}

bool isMonthName(const QString& word)
{
    for (const char16_t* name : ReadMonthNames) {
        if (word.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Each month name's first occurrence becomes the month's number.
QString replaceMonthNames(QString text)
{
    for (int i = 0; i < 12; ++i) {
        const qsizetype at = text.indexOf(QStringView(ReadMonthNames[i]), 0, Qt::CaseInsensitive);
        if (at >= 0)
            text.replace(at, 3, QString::number(i + 1));
    }
    return text;
}

// The numeric zone in the words from the time on, in seconds ahead of UTC.
bool readZone(const QString& w, int& seconds)
{
    qsizetype at = w.indexOf(u'-');
    int sign = -1;
    if (at < 0) {
        at = w.indexOf(u'+');
        sign = 1;
    }
    if (at < 0)
        return false;
    const QString z = TrimControls(w.mid(at + 1, 4));
    const QString hoursText = z.left(z.size() - 2);
    const QString minutesText = z.right(2);
    if (z.size() < 3 || !AllDigits(hoursText) || !AllDigits(minutesText))
        return false;
    const int hours = hoursText.toInt();
    const int minutes = minutesText.toInt();
    if (hours >= 24 || minutes >= 60)
        return false;
    seconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

// The written wall-clock time at the given zone, as the machine's local time.
TDateTime fromZone(TDateTime written, int offsetSeconds)
{
    const QDateTime wall = written.ToQDateTime();
    return TDateTime::FromQDateTime(QDateTime(wall.date(), wall.time(), QTimeZone(offsetSeconds)));
}

} // namespace

TDateTime TMailUtils::ConvertDateTime_RFC2822(const QString& S)
{
    TDateTime result;
    if (TryInternetStrToDateTime(S, result) && !SameDateTime(result, TDateTime(0.0)))
        return result;
    return ConvertDateTime_RFC2822Words(S);
}

TDateTime TMailUtils::ConvertDateTime_RFC2822Words(const QString& S)
{
    if (S.isEmpty())
        raiseDateError(S);
    QString w = S;
    const qsizetype comma = w.indexOf(u',');
    if (comma >= 0)
        w = TrimControls(w.mid(comma + 1)); // drops the weekday
    const QString first = firstWord(w).toUpper();
    QString day;
    QString month;
    if (isMonthName(first)) {
        month = replaceMonthNames(first);
        w = afterFirstWord(w);
        day = TrimControls(firstWord(w));
        w = afterFirstWord(w);
    } else {
        day = first;
        w = replaceMonthNames(afterFirstWord(w));
        month = firstWord(w);
        w = afterFirstWord(w);
    }
    const QString year = firstWord(w);
    w = afterFirstWord(w);
    const QString time = firstWord(w); // w keeps the time and what follows it
    int zoneSeconds = 0;
    const bool hasZone = readZone(w, zoneSeconds);

    TDateTime written;
    try {
        written = ConvertDateTime(QStringLiteral("%1/%2/%3 %4").arg(year, month, day, time));
    } catch (const Exception&) {
        raiseDateError(S);
    }
    // A written zone gives the same moment the internet reader would give; without one the time
    // is taken as written.
    return hasZone ? fromZone(written, zoneSeconds) : written;
}

TDateTime TMailUtils::ConvertDateTime(const QString& S)
{
    if (S.isEmpty())
        return TDateTime(0.0);
    return Utility::Common::TDateUtility::ConvertDateTime(S);
}

QString TMailUtils::DateToStrRFC2822(TDateTime DateTime)
{
    // The text says +0900, so it carries the moment in Japan's time, whatever the machine's zone.
    const QDateTime japan = DateTime.ToQDateTime().toOffsetFromUtc(JapanOffsetSeconds);
    const QTime t = japan.time();
    const TDateTime inJapan = EncodeDateTime(japan.date().year(), japan.date().month(), japan.date().day(),
                                             t.hour(), t.minute(), t.second(), t.msec());
    int year, month, day;
    DecodeDate(inJapan, year, month, day);
    return QStringLiteral("%1, %2 %3 %4 +0900 (JST)")
        .arg(QStringView(WriteDayNames[DayOfWeek(inJapan) - 1]), QString::number(day),
             QStringView(WriteMonthNames[month - 1]),
             FormatDateTime(QStringLiteral("yyyy hh:nn:ss"), inJapan));
}

} // namespace EMail
