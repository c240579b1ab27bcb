#pragma once
// Our stand-in for the OLE Automation conversions of text behind the platform's variants, and
// for the runtime's own number readers that follow them. The program's users are Japanese
// (DefaultLCID 1041), so the locale conventions are fixed and never taken from Linux: "." is
// the decimal point, "," groups digits, dates are written year/month/day, and 午前 / 午後
// mark the half of the day.
#include "DateTime.h"
#include "Exceptions.h"

#include <QString>
#include <optional>
#include <string>

// A value that cannot be converted to the type asked for; the message names both types.
RAVEL_DECLARE_EXCEPTION(EVariantTypeCastError, Exception)

namespace OleAut {

enum class TVarResult { Ok, TypeMismatch, Overflow };

// Blanks around, an optional sign, digits with "," grouping, an optional fraction (rounded half
// to even) and an optional exponent.
TVarResult VarI4FromStr(const QString& S, qint32& Value);

// A date, a time or both in the Japanese forms that TryLocaleStrToDateTime reads (2015/02/07,
// 2015-02-07T07:00:00.5, 2015年2月7日 午後7時, 7:00 alone on 1899-12-30, ...). A plain
// number such as 12.5 is a type mismatch, left to the caller to read as days; a written year
// before 100 is an overflow.
TVarResult VarDateFromStr(const QString& S, TDateTime& Value);

} // namespace OleAut

// A decimal number as written: Negative, and Digits times ten to the power Exponent.
struct TDecimalText
{
    bool Negative = false;
    std::string Digits; // at least one digit; leading zeros kept
    long long Exponent = 0;
};

// The runtime's floating-point syntax: blanks around, an optional sign, digits, an optional
// fraction after ".", an optional exponent; no digit grouping. Nothing for any other text.
std::optional<TDecimalText> ParseFloatText(const QString& S);
// Number times ten to the power Shift, rounded half to even or truncated toward zero; nothing
// when the result does not fit in 18 digits.
std::optional<qint64> ScaleDecimal(const TDecimalText& Number, int Shift, bool RoundHalfEven);
bool TryStrToFloat(const QString& S, double& Value);
// The runtime's plain integer reader: leading blanks, a sign, decimal digits, or hexadecimal
// after "$" or "0x".
bool TryStrToInt(const QString& S, qint32& Value);

// The platform's variant-to-integer conversion of a node value (nullopt stands for null):
// the locale reader, then the plain integer reader, then the words true and false (1 and 0).
// EVariantTypeCastError when all refuse the text, and for null.
qint32 VarToInteger(const std::optional<QString>& Value);
// The platform's variant-to-date conversion of a text: the locale reader, then a decimal
// number of days since 1899-12-30. EVariantTypeCastError when both refuse it.
TDateTime VarToDateTime(const QString& Value);
