/*
 * Turns text into a TDateTime along two paths. TryInternetStrToDateTime first tries a mail-style
 * date: comments and a weekday are removed and the fields are rewritten into one canonical form
 * for Qt's RFC 2822 reader. It then tries an ISO 8601 date-time with a zone, and converts either
 * result to local time. TryLocaleStrToDateTime reads an optional numeric or kanji date at the
 * start and an optional time after it, and leaves range checks to TryEncodeDateTime. AllDigits
 * serves the readers; TrimControls is a separate helper.
 */
#include "DateTimeParse.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <array>

namespace {

constexpr std::array<const char16_t*, 12> MonthAbbreviations = {
    u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr std::array<const char16_t*, 12> MonthNames = {u"January",   u"February", u"March",    u"April",
                                                        u"May",       u"June",     u"July",     u"August",
                                                        u"September", u"October",  u"November", u"December"};
constexpr std::array<const char16_t*, 7> DayAbbreviations = {u"Sun", u"Mon", u"Tue", u"Wed",
                                                             u"Thu", u"Fri", u"Sat"};
constexpr std::array<const char16_t*, 7> DayNames = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                     u"Thursday", u"Friday", u"Saturday"};

struct ZoneName
{
    const char16_t* Name;
    int Minutes; // ahead of UTC
};

// The names RFC 822 defines, plus the ones feeds of this program's users carry.
constexpr std::array<ZoneName, 13> ZoneNames = {{{u"UT", 0},
                                                 {u"UTC", 0},
                                                 {u"GMT", 0},
                                                 {u"Z", 0},
                                                 {u"EST", -300},
                                                 {u"EDT", -240},
                                                 {u"CST", -360},
                                                 {u"CDT", -300},
                                                 {u"MST", -420},
                                                 {u"MDT", -360},
                                                 {u"PST", -480},
                                                 {u"PDT", -420},
                                                 {u"JST", 540}}};

// A whole-word comparison without regard to case, so "feb", "FEB" and "Feb" all match.
bool sameWord(QStringView a, const char16_t* b)
{
    return a.compare(QStringView(b), Qt::CaseInsensitive) == 0;
}

int monthFromName(QStringView word)
{
    for (int i = 0; i < 12; ++i) {
        if (sameWord(word, MonthAbbreviations[i]) || sameWord(word, MonthNames[i]))
            return i + 1;
    }
    // Returns 1..12 and also accepts "Sept"; any other word gives 0.
    return sameWord(word, u"Sept") ? 9 : 0;
}

bool isDayName(QStringView word)
{
    for (int i = 0; i < 7; ++i) {
        if (sameWord(word, DayAbbreviations[i]) || sameWord(word, DayNames[i]))
            return true;
    }
    return false;
}

// Drops parenthesised text, nested pairs included: "Sun (x (y)) 8" leaves "Sun  8". A ')' with no
// open '(' is kept, and an unclosed '(' drops the rest of the text.
QString withoutComments(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int depth = 0;
    for (QChar c : text) {
        if (c == u'(')
            ++depth;
        else if (c == u')' && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

bool readNumericZone(QStringView token, int& minutes)
{
    // Accepts +hh, +hhmm and +hh:mm, or the same with '-': "-05:30" gives -330 and "+09" gives
    // 540, while a one-digit hour such as "+9" is refused.
    if (token.size() < 3 || (token[0] != u'+' && token[0] != u'-'))
        return false;
    QString digits = token.mid(1).toString();
    if (digits.size() == 5 && digits[2] == u':')
        digits.remove(2, 1);
    else if (digits.size() == 2)
        digits += QStringLiteral("00");
    if (digits.size() != 4 || !AllDigits(digits))
        return false;
    const int hours = digits.left(2).toInt();
    const int mins = digits.mid(2).toInt();
    if (hours > 23 || mins > 59)
        return false;
    minutes = (token[0] == u'-' ? -1 : 1) * (hours * 60 + mins);
    return true;
}

bool readZone(QStringView token, int& minutes)
{
    // Named zones are looked up first, without regard to case, and numeric offsets after them.
    for (const ZoneName& zone : ZoneNames) {
        if (sameWord(token, zone.Name)) {
            minutes = zone.Minutes;
            return true;
        }
    }
    return readNumericZone(token, minutes);
}

// Obsolete RFC 2822 years: two digits below 50 are 20xx, other short years count from 1900.
int expandMailYear(QStringView digits)
{
    // For example, "15" gives 2015, "99" gives 1999 and "115" gives 2015; four digits stand as
    // they are.
    const int year = digits.toInt();
    if (digits.size() == 2)
        return year < 50 ? 2000 + year : 1900 + year;
    if (digits.size() == 3)
        return 1900 + year;
    return year;
}

QStringList dropWeekday(const QString& text)
{
    QString rest = text;
    // The text before a comma must be a day name; otherwise the whole date is rejected by
    // returning no words.
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        if (!isDayName(QStringView(rest).left(comma).trimmed()))
            return {};
        rest = rest.mid(comma + 1);
    }
    QStringList words = rest.split(u' ', Qt::SkipEmptyParts);
    // Without a comma, a leading day name is dropped only when a number follows. So "Sun 8 Feb
    // 2015 07:00" loses it, while the ctime form "Sun Feb 8 ..." keeps it for Qt.
    if (comma < 0 && words.size() > 1 && isDayName(words.first()) && words[1].front().isDigit())
        words.removeFirst();
    return words;
}

// day month year time [zone] rewritten in the one form Qt's reader accepts; empty when the
// words do not have that shape.
QString canonicalMailDate(const QStringList& words)
{
    if (words.size() != 4 && words.size() != 5)
        return {};
    const QString& day = words[0];
    const int month = monthFromName(words[1]);
    const QString& year = words[2];
    static const QRegularExpression timePattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const QRegularExpressionMatch time = timePattern.match(words[3]);
    // The day must be at most two digits, the year two to four digits and the time h:mm or
    // h:mm:ss; anything else returns empty.
    if (day.size() > 2 || !AllDigits(day) || month == 0 || year.size() < 2 || year.size() > 4 ||
        !AllDigits(year) || !time.hasMatch())
        return {};
    int zone = 0;
    // The zone is optional; with four words it stays at zero and is written as +0000.
    if (words.size() == 5 && !readZone(words[4], zone))
        return {};
    // The offset is written as hhmm: -330 minutes gives 5*100 + 30 = 530, printed "-0530". So "8
    // Feb 15 7:00 JST" becomes "08 Feb 2015 07:00:00 +0900".
    const int absZone = zone < 0 ? -zone : zone;
    return QStringLiteral("%1 %2 %3 %4:%5:%6 %7%8")
        .arg(day.toInt(), 2, 10, QChar(u'0'))
        .arg(QStringView(MonthAbbreviations[month - 1]))
        .arg(expandMailYear(year), 4, 10, QChar(u'0'))
        .arg(time.captured(1).toInt(), 2, 10, QChar(u'0'))
        .arg(time.captured(2))
        .arg(time.captured(3).isEmpty() ? QStringLiteral("00") : time.captured(3))
        .arg(QChar(zone < 0 ? u'-' : u'+'))
        .arg(absZone / 60 * 100 + absZone % 60, 4, 10, QChar(u'0'));
}

QDateTime readMailDate(const QString& text)
{
    const QStringList words = dropWeekday(withoutComments(text).simplified());
    if (words.isEmpty())
        return {};
    // A leading number means the day-first form, which canonicalMailDate rewrites. Anything else
    // goes to Qt's reader as given, comments and weekday included.
    if (AllDigits(words.first())) {
        const QString canonical = canonicalMailDate(words);
        return canonical.isEmpty() ? QDateTime() : QDateTime::fromString(canonical, Qt::RFC2822Date);
    }
    // Month first: the ctime form "Sun Feb  8 07:00:00 2015 +0900", which Qt knows itself.
    return QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
}

QDateTime readIsoDate(const QString& text)
{
    // A zone is required: Z, ±hh, ±hhmm or ±hh:mm after optional spaces. Date and time may be
    // joined by T, t or a space, and the fraction may use a comma.
    static const QRegularExpression isoPattern(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[Tt ](\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d{1,9})?)?)\\s*"
                       "(?:([Zz])|([+-]\\d{2})(?::?(\\d{2}))?)$"));
    const QRegularExpressionMatch m = isoPattern.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    QString zone = QStringLiteral("Z");
    if (m.captured(3).isEmpty())
        zone = m.captured(4) + u':' + (m.captured(5).isEmpty() ? QStringLiteral("00") : m.captured(5));
    QString time = m.captured(2);
    time.replace(u',', u'.');
    // For example, "2015-02-08 07:00:00,5+0900" is handed to Qt as "2015-02-08T07:00:00.5+09:00".
    return QDateTime::fromString(m.captured(1) + u'T' + time + zone, Qt::ISODateWithMs);
}

} // namespace

bool AllDigits(QStringView s)
{
    // Empty text does not count as all digits, and only ASCII 0-9 count as digits.
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString TrimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Strips every character up to U+0020 at both ends, spaces and C0 control characters alike.
    while (begin < end && s[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && s[end - 1].unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

bool TryInternetStrToDateTime(const QString& text, TDateTime& result)
{
    // Text that both readers could take is read as a mail date; the ISO reader is only the
    // fallback.
    QDateTime moment = readMailDate(text);
    if (!moment.isValid())
        moment = readIsoDate(text);
    // The year is bounded to 1..9999, the same range TryEncodeDateTime accepts.
    if (!moment.isValid() || moment.date().year() < 1 || moment.date().year() > 9999)
        return false;
    result = TDateTime::FromQDateTime(moment);
    return true;
}

namespace {

int expandLocaleYear(QStringView digits)
{
    // Two digits or fewer pivot at 30: "29" gives 2029, "30" gives 1930 and "5" gives 2005.
    const int year = digits.toInt();
    if (digits.size() <= 2)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

struct DateFields
{
    // The defaults are the epoch day, so a text with only a time encodes to day 0 and the result
    // is a pure time of day.
    int Year = 1899;
    int Month = 12;
    int Day = 30;
};

// Reads a date at the start of text; length is how much of it the date took (0: none).
bool readLocaleDate(const QString& text, DateFields& date, qsizetype& length)
{
    static const QRegularExpression numeric(
        QStringLiteral("(\\d{1,4})([/.\\-])(\\d{1,2})(?:\\2(\\d{1,4}))?"));
    static const QRegularExpression kanji(QStringLiteral("(?:(\\d{1,4})年)?(\\d{1,2})月(?:(\\d{1,2})日)?"));
    length = 0;
    // A missing year means the current one, read from the clock.
    const int thisYear = QDate::currentDate().year();
    // The kanji form is tried first, anchored at the start: "2月8日" is 8 February of this year, and
    // "2015年2月" is 1 February 2015.
    QRegularExpressionMatch m =
        kanji.match(text, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (m.hasMatch()) {
        date.Year = m.captured(1).isEmpty() ? thisYear : expandLocaleYear(m.captured(1));
        date.Month = m.captured(2).toInt();
        date.Day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
        length = m.capturedLength();
        return true;
    }
    // The back-reference makes a third part use the same separator as the second, as in
    // "2015/2/8".
    m = numeric.match(text, 0, QRegularExpression::NormalMatch,
                      QRegularExpression::AnchorAtOffsetMatchOption);
    // No date at the start is not a failure: returning true with length 0 lets the caller read a
    // time alone.
    if (!m.hasMatch())
        return true;
    length = m.capturedLength();
    if (length < text.size() && text[length] != u' ' && text[length] != u'T')
        return false; // "2015/2/8x", or a time such as 7.30.00
    // Three parts are year, month and day. Two parts are year and month (day 1) when the first has
    // three or more digits, as in "2015/2"; otherwise they are month and day of this year, as in
    // "2/8".
    if (!m.captured(4).isEmpty()) {
        date = {expandLocaleYear(m.captured(1)), m.captured(3).toInt(), m.captured(4).toInt()};
    } else if (m.captured(1).size() >= 3) {
        date = {m.captured(1).toInt(), m.captured(3).toInt(), 1};
    } else {
        date = {thisYear, m.captured(1).toInt(), m.captured(3).toInt()};
    }
    return true;
}

struct TimeFields
{
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int MSec = 0;
};

int meridiem(QStringView word) // 0 none, 1 morning, 2 afternoon
{
    if (word.isEmpty())
        return 0;
    // Any captured marker that is not 午前 and does not start with A counts as afternoon, so "p.m."
    // and 午後 both give 2.
    return word == u"午前" || word.front().toUpper() == u'A' ? 1 : 2;
}

bool readLocaleTime(const QString& text, TimeFields& time)
{
    // The whole string must be one time, h:m[:s[.f]] or h時[m分[s秒]], with an optional marker before
    // or after it.
    static const QRegularExpression pattern(
        QStringLiteral("^(午前|午後|[AaPp]\\.?[Mm]\\.?)?\\s*"
                       "(?:(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?|(\\d{1,2})時(?:(\\d{1,2})"
                       "分(?:(\\d{1,2})秒)?)?)"
                       "\\s*(午前|午後|[AaPp]\\.?[Mm]\\.?)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const bool colonForm = !m.captured(2).isEmpty();
    time.Hour = (colonForm ? m.captured(2) : m.captured(6)).toInt();
    time.Minute = (colonForm ? m.captured(3) : m.captured(7)).toInt();
    time.Second = (colonForm ? m.captured(4) : m.captured(8)).toInt();
    // The fraction is left-aligned to milliseconds: ".5" gives 500 and ".05" gives 50.
    time.MSec = m.captured(5).isEmpty() ? 0 : m.captured(5).leftJustified(3, u'0').toInt();
    const int before = meridiem(m.captured(1));
    const int after = meridiem(m.captured(9));
    // A marker on both sides is refused.
    if (before && after)
        return false;
    const int half = before ? before : after;
    if (half == 0)
        return true;
    if (time.Hour > 12)
        return false;
    // With a marker the hour must be 0..12: 12 AM gives 0, 12 PM gives 12 and 7 PM gives 19.
    time.Hour = time.Hour % 12 + (half == 2 ? 12 : 0);
    return true;
}

} // namespace

bool TryLocaleStrToDateTime(const QString& text, TDateTime& result)
{
    // simplified collapses whitespace runs into single spaces, which the date reader's check for a
    // following ' ' relies on.
    const QString s = text.simplified();
    if (s.isEmpty())
        return false;
    DateFields date;
    qsizetype dateLength = 0;
    if (!readLocaleDate(s, date, dateLength))
        return false;
    QString rest = s.mid(dateLength);
    if (dateLength > 0 && rest.startsWith(u'T')) {
        // The ISO joint: the time follows at once.
        if (rest.size() < 2 || !rest[1].isDigit())
            return false;
        // Only the T is removed, so "2015/2/8T7:00" leaves "7:00" for the time reader.
        rest.remove(0, 1);
    }
    rest = rest.trimmed();
    TimeFields time;
    if (!rest.isEmpty() && !readLocaleTime(rest, time))
        return false;
    if (dateLength == 0 && rest.isEmpty())
        return false;
    // Ranges are checked only here: month 13, 30 February or hour 24 make the parse fail.
    return TryEncodeDateTime(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second, time.MSec,
                             result);
}
