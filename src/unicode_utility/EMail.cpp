#include "EMail.h"

#include "Base64.h"
#include "CodePage.h"
#include "DateTimeParse.h"
#include "DateUtility.h"
#include "Exceptions.h"
#include "MailAddress.h"
#include "MbcsUtils.h"
#include "RegexUtility.h"

#include <QHash>
#include <QTimeZone>
#include <array>
#include <string>
#include <vector>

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

// Text that a header field can carry as it is. Grouped so that the match can be compared with
// the whole text: "$" alone would also accept a text that ends in a line break.
const QString HeaderSafePattern = QStringLiteral(R"(^([0-9a-zA-Z\_\-\=\?]*)$)");
// The whole address as group 1.
const QString AddressPattern = QStringLiteral(
    R"re((([0-9A-Za-z_!#\$%&*+\-\/=\?^_{\|}\~\.]+|"[0-9A-Za-z_!#\$%&*+\-\/=\?^_{\|}\~\.]+")@[0-9A-Za-z][0-9a-zA-Z_\.-]*))re");
const QString LocalPartCharacters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_!#$%&*+-/=?^_{|}~.");
const QString DomainCharacters = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_.-");
// What one encoded word may carry: one line of Base64.
constexpr qsizetype EncodedWordBytes = 57;

bool isHeaderSafe(const QString& s)
{
    return Utility::Common::TRegexUtility::GetRegexText(s, HeaderSafePattern) == s;
}

// The length of the whole character at i (a surrogate pair is one).
qsizetype characterLength(const QString& s, qsizetype i)
{
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
}

RawByteString encodeRun(const QString& s, qsizetype from, qsizetype length, int codePage)
{
    return Utility::Common::TStringUtils::UnicodeToAnsi(s.mid(from, length), quint16(codePage));
}

// Characters allowed in an address part; upper-casing stays within ASCII, so that no letter from
// elsewhere passes as one of them.
bool allIn(const QString& part, const QString& allowed)
{
    for (const QChar c : part) {
        if (c.unicode() >= 0x80 || !allowed.contains(c.toUpper()))
            return false;
    }
    return true;
}

// The items of a string list by their text ignoring case, as QString::compare sees it (each code
// point folded on its own). Open addressing with the hashes kept in the slots: a large list is
// searched without looking at its texts, and nothing is allocated per lookup.
class CaseFoldedIndex
{
public:
    explicit CaseFoldedIndex(QStringList& list) : FList(list)
    {
        Grow();
        for (qsizetype i = 0; i < FList.size(); ++i)
            Add({foldedHash(FList[i]), i});
    }

    // Appends text to the list unless the list holds it ignoring case.
    void AppendNew(const QString& text)
    {
        const std::size_t hash = foldedHash(text);
        for (std::size_t slot = hash & FMask; FSlots[slot].Index >= 0; slot = (slot + 1) & FMask) {
            if (FSlots[slot].Hash == hash &&
                FList[FSlots[slot].Index].compare(text, Qt::CaseInsensitive) == 0)
                return;
        }
        FList.append(text);
        Add({hash, FList.size() - 1});
    }

private:
    struct Slot
    {
        std::size_t Hash = 0;
        qsizetype Index = -1; // -1: free
    };

    std::size_t foldedHash(const QString& text)
    {
        FFolded.clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            c = QChar::toCaseFolded(c);
            if (QChar::requiresSurrogates(c)) {
                FFolded += QChar::highSurrogate(c);
                FFolded += QChar::lowSurrogate(c);
            } else {
                FFolded += char16_t(c);
            }
        }
        return qHash(QStringView(FFolded), QHashSeed::globalSeed());
    }

    void Add(const Slot& entry)
    {
        // At most half full, so that runs of taken slots stay short.
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        Place(entry);
        ++FCount;
    }

    void Place(const Slot& entry)
    {
        std::size_t slot = entry.Hash & FMask;
        while (FSlots[slot].Index >= 0)
            slot = (slot + 1) & FMask;
        FSlots[slot] = entry;
    }

    void Grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * FSlots.size()));
        old.swap(FSlots);
        FMask = FSlots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.Index >= 0)
                Place(entry);
        }
    }

    QStringList& FList;
    std::vector<Slot> FSlots;
    std::size_t FMask = 0;
    std::size_t FCount = 0;
    std::u16string FFolded;
};

// Lines split at CR LF, a lone CR and a lone LF.
QStringList lines(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return s.split(u'\n');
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

QString TMailUtils::B64HeaderEncode(const QString& Str, int CodePage)
{
    if (Str.isEmpty() || isHeaderSafe(Str))
        return Str;
    // Without a charset name no reader could decode the words: better an error than a header
    // whose text is lost.
    const QString charset = Utility::Common::TCodePage::CodePageToCharset(quint16(CodePage));
    if (charset.isEmpty())
        throw EEncodingError(QStringLiteral("コード ページが無効です"));
    const QString prefix = QStringLiteral("=?%1?B?").arg(charset.toUpper());
    QString result;
    qsizetype start = 0;
    while (start < Str.size()) {
        // The run grows while it fits one word; its first character always goes in.
        qsizetype length = characterLength(Str, start);
        RawByteString bytes = encodeRun(Str, start, length, CodePage);
        while (start + length < Str.size()) {
            const qsizetype next = length + characterLength(Str, start + length);
            RawByteString longer = encodeRun(Str, start, next, CodePage);
            if (longer.size() > EncodedWordBytes)
                break;
            length = next;
            bytes = std::move(longer);
        }
        if (!result.isEmpty())
            result += QStringLiteral("\r\n ");
        result += prefix + QString::fromLatin1(TBase64::Encode(bytes).Bytes) + QStringLiteral("?=");
        start += length;
    }
    return result;
}

QString TMailUtils::ConvertCharSet(const QString& Str, int CodePage)
{
    return CodePage == JISCodePage ? ConvertJis(Str) : Str;
}

QString TMailUtils::ConvertJis(const QString& Str)
{
    return MbcsMappingFix_UnicodeToJISX0208(Str);
}

QString TMailUtils::GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime)
{
    const TIdEMailAddressItem address(MailAddress);
    const QString user = QString::fromLatin1(TBase64::Encode(UTF16ToUTF8(address.GetUser())).Bytes);
    return QStringLiteral("<%1.%2.%3@%4>")
        .arg(FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), DateTime),
             QString::number(quint32(SequenceNumber), 16).toUpper().rightJustified(4, u'0'), user,
             address.GetDomain());
}

int TMailUtils::MessageCodePage(const QString& CharSet)
{
    const auto codePage = Utility::Common::TCodePage::GetInstance().GetCodePage(CharSet);
    return codePage == Utility::Common::TCodePage::NotFound ? 65001 : codePage;
}

QString TMailUtils::GetMailAddress(const QString& Str)
{
    for (const QString& line : lines(Str)) {
        const QString address = Utility::Common::TRegexUtility::GetRegexText(line, AddressPattern);
        if (!address.isEmpty())
            return address;
    }
    return QString();
}

void TMailUtils::GetMailAddressAll(const QString& Str, QStringList& List)
{
    // No address spans a line break, so walking the matches of the whole text finds, in order,
    // what taking the first address of the rest after each one finds, without copying the rest.
    CaseFoldedIndex known(List);
    qsizetype from = 0;
    while (from < Str.size()) {
        const QString address = Utility::Common::TRegexUtility::GetRegexTextFrom(Str, AddressPattern, from);
        if (address.isEmpty())
            return;
        known.AppendNew(address);
    }
}

QString TMailUtils::GetMailName(const QString& Str)
{
    const QString address = GetMailAddress(Str);
    if (address.isEmpty())
        return QString();
    const qsizetype at = Str.indexOf(address);
    QString before = TrimControls(Str.left(std::max<qsizetype>(0, at - 1)));
    if (!before.isEmpty()) {
        if (before.endsWith(u'<'))
            before.chop(1);
        before = TrimControls(before);
        if (before.startsWith(u'"') && before.endsWith(u'"'))
            before = before.mid(1, before.size() - 2);
        if (!before.isEmpty())
            return before;
    }
    const QString after = TrimControls(Str.mid(at + address.size()));
    if (after.size() >= 2 && after.startsWith(u'(') && after.endsWith(u')'))
        return after.mid(1, after.size() - 2);
    return QString();
}

bool TMailUtils::IsMailAddress(const QString& Str)
{
    if (TrimControls(Str).isEmpty())
        return false;
    const qsizetype at = Str.indexOf(u'@');
    if (at <= 0 || at == Str.size() - 1)
        return false;
    const QString local = Str.left(at);
    const QString domain = Str.mid(at + 1);
    if (TrimControls(local).isEmpty() || TrimControls(domain).isEmpty())
        return false;
    return allIn(local, LocalPartCharacters) && allIn(domain, DomainCharacters);
}

TStringDynArray TMailUtils::ToBodyStringArray(const QStringList& Strings)
{
    TStringDynArray result;
    result.reserve(std::size_t(Strings.size()));
    for (const QString& line : Strings)
        result.push_back(MbcsMappingFix_JISX0208ToUnicode(line));
    return result;
}

} // namespace EMail
