#include "VariantConvert.h"

#include "DateTimeParse.h"

#include <QStringView>
#include <charconv>
#include <limits>
#include <string_view>

namespace {

// Exponents beyond this are far outside every range the readers accept.
constexpr long long ExponentLimit = 100000;
// 0001-01-01 and 9999-12-31 23:59:59.999, the range of a date-time value.
constexpr double MinDateTimeValue = -693593.0;
constexpr double MaxDateTimeValue = 2958465.99999999;
// Written dates before this year are beyond the platform's date conversion.
constexpr int OleFirstYear = 100;

QString castErrorText(const char* source, const char* target)
{
    return QStringLiteral("%1型から %2 型へのバリアント型変換はできません")
        .arg(QLatin1String(source), QLatin1String(target));
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isOleBlank(QChar c)
{
    return c.isSpace();
}

bool isRuntimeBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmed(QStringView s, bool (*blank)(QChar))
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// Sign, digits (grouped by "," between digits when allowed), fraction, exponent; the whole
// text must be used.
std::optional<TDecimalText> scanDecimal(QStringView s, bool grouping)
{
    TDecimalText result;
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        result.Negative = s[i] == u'-';
        ++i;
    }
    qsizetype fractionDigits = 0;
    for (; i < s.size(); ++i) {
        if (isAsciiDigit(s[i]))
            result.Digits.push_back(static_cast<char>(s[i].unicode()));
        else if (grouping && s[i] == u',' && !result.Digits.empty() && i + 1 < s.size() &&
                 isAsciiDigit(s[i + 1]))
            continue;
        else
            break;
    }
    if (i < s.size() && s[i] == u'.') {
        for (++i; i < s.size() && isAsciiDigit(s[i]); ++i, ++fractionDigits)
            result.Digits.push_back(static_cast<char>(s[i].unicode()));
    }
    if (result.Digits.empty())
        return std::nullopt;
    long long exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
            negative = s[i] == u'-';
            ++i;
        }
        if (i >= s.size() || !isAsciiDigit(s[i]))
            return std::nullopt;
        for (; i < s.size() && isAsciiDigit(s[i]); ++i)
            exponent = std::min(exponent * 10 + (s[i].unicode() - u'0'), ExponentLimit);
        if (negative)
            exponent = -exponent;
    }
    if (i != s.size())
        return std::nullopt;
    result.Exponent = exponent - fractionDigits;
    return result;
}

} // namespace

namespace OleAut {

TVarResult VarI4FromStr(const QString& S, qint32& Value)
{
    const std::optional<TDecimalText> number = scanDecimal(trimmed(S, isOleBlank), true);
    if (!number)
        return TVarResult::TypeMismatch;
    const std::optional<qint64> scaled = ScaleDecimal(*number, 0, true);
    if (!scaled || *scaled < std::numeric_limits<qint32>::min() ||
        *scaled > std::numeric_limits<qint32>::max())
        return TVarResult::Overflow;
    Value = static_cast<qint32>(*scaled);
    return TVarResult::Ok;
}

TVarResult VarDateFromStr(const QString& S, TDateTime& Value)
{
    // A plain number such as 12.5 is a count of days for the caller, not month.day.
    if (scanDecimal(trimmed(S, isOleBlank), false))
        return TVarResult::TypeMismatch;
    TDateTime result;
    if (!TryLocaleStrToDateTime(S, result))
        return TVarResult::TypeMismatch;
    int year = 0, month = 0, day = 0;
    DecodeDate(result, year, month, day);
    if (year < OleFirstYear)
        return TVarResult::Overflow;
    Value = result;
    return TVarResult::Ok;
}

} // namespace OleAut

std::optional<qint64> ScaleDecimal(const TDecimalText& Number, int Shift, bool RoundHalfEven)
{
    const std::size_t firstSignificant = Number.Digits.find_first_not_of('0');
    if (firstSignificant == std::string::npos)
        return 0;
    const std::string_view digits = std::string_view(Number.Digits).substr(firstSignificant);
    const auto count = static_cast<long long>(digits.size());
    const long long exponent = Number.Exponent + Shift;
    // Digits left of the decimal point once the exponent is applied; the fraction holds the
    // rest, after -integerDigits zeros when that is positive.
    const long long integerDigits = count + exponent;
    if (integerDigits > 18)
        return std::nullopt;
    qint64 value = 0;
    for (long long i = 0; i < integerDigits; ++i)
        value = value * 10 + (i < count ? digits[static_cast<std::size_t>(i)] - '0' : 0);
    // A fraction that starts with a zero never rounds up.
    if (RoundHalfEven && integerDigits >= 0 && integerDigits < count) {
        const auto at = static_cast<std::size_t>(integerDigits);
        const bool restNonZero = digits.find_first_not_of('0', at + 1) != std::string_view::npos;
        const bool up = digits[at] > '5' || (digits[at] == '5' && (restNonZero || value % 2 != 0));
        if (up)
            ++value;
    }
    return Number.Negative ? -value : value;
}

std::optional<TDecimalText> ParseFloatText(const QString& S)
{
    return scanDecimal(trimmed(S, isRuntimeBlank), false);
}

bool TryStrToFloat(const QString& S, double& Value)
{
    const std::optional<TDecimalText> number = ParseFloatText(S);
    if (!number)
        return false;
    const std::string text =
        (number->Negative ? "-" : "") + number->Digits + "e" + std::to_string(number->Exponent);
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    Value = result;
    return true;
}

bool TryStrToInt(const QString& S, qint32& Value)
{
    QStringView s(S);
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const int digit = digitValue(s[i], base);
        if (digit < 0)
            return false;
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL)
            return false;
    }
    if (base == 16) {
        // Hexadecimal fills the 32 bits, as the runtime's reader does.
        Value = static_cast<qint32>(static_cast<quint32>(value));
        if (negative)
            Value = -Value;
        return true;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return false;
    Value = static_cast<qint32>(value);
    return true;
}

qint32 VarToInteger(const std::optional<QString>& Value)
{
    if (!Value)
        throw EVariantTypeCastError(castErrorText("Null", "Integer"));
    qint32 result = 0;
    switch (OleAut::VarI4FromStr(*Value, result)) {
    case OleAut::TVarResult::Ok:
        return result;
    case OleAut::TVarResult::Overflow:
        throw EVariantTypeCastError(castErrorText("OleStr", "Integer"));
    case OleAut::TVarResult::TypeMismatch:
        break;
    }
    if (TryStrToInt(*Value, result))
        return result;
    if (Value->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1;
    if (Value->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return 0;
    throw EVariantTypeCastError(castErrorText("OleStr", "Integer"));
}

TDateTime VarToDateTime(const QString& Value)
{
    TDateTime result;
    switch (OleAut::VarDateFromStr(Value, result)) {
    case OleAut::TVarResult::Ok:
        return result;
    case OleAut::TVarResult::Overflow:
        throw EVariantTypeCastError(castErrorText("OleStr", "Date"));
    case OleAut::TVarResult::TypeMismatch:
        break;
    }
    // The runtime's short-date reader comes next, but under the Japanese settings it accepts
    // only year/month/day and month/day, which the locale reader has already refused.
    double days = 0;
    if (TryStrToFloat(Value, days) && days >= MinDateTimeValue && days <= MaxDateTimeValue)
        return TDateTime(days);
    throw EVariantTypeCastError(castErrorText("OleStr", "Date"));
}
