#pragma once
// The first match of a Perl-compatible regular expression (PCRE2, UTF-16 in UTF mode) and its
// capture groups, read by number.
#include "Exceptions.h"
#include "UtilityCommon.h"

#include <QFlags>
#include <QString>

// An expression that does not compile, or a match that the engine gave up on.
RAVEL_DECLARE_EXCEPTION(ERegularExpressionError, Exception)

namespace Utility::Common {

enum class TRegExOption {
    roIgnoreCase = 0x01,
    roMultiLine = 0x02,
    roExplicitCapture = 0x04,
    roCompiled = 0x08, // every expression is compiled to machine code anyway
    roSingleLine = 0x10,
    roIgnorePatternSpace = 0x20,
    roNotEmpty = 0x40,
};
Q_DECLARE_FLAGS(TRegExOptions, TRegExOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRegExOptions)

class TRegexUtility
{
public:
    TRegexUtility() = delete;

    // Group 1 of the first match; empty when S or Regex is empty (nothing is compiled then),
    // when nothing matches, when the expression has no group or group 1 took no part.
    // Throws ERegularExpressionError for an expression that does not compile.
    static QString GetRegexText(const QString& S, const QString& Regex, TRegExOptions Options = {});
    // Groups 1 to n of the first match (a group that took no part is empty); empty when none.
    static TStringDynArray GetRegexTextList(const QString& S, const QString& Regex);
    // Group 1 of the first match that starts at or after From, which then moves past the match
    // (at least one character), so that a loop walks every match of S once. Empty with From set
    // to S's size when nothing more matches; empty too when group 1 is empty or took no part.
    // Throws ERegularExpressionError as GetRegexText does.
    static QString GetRegexTextFrom(const QString& S, const QString& Regex, qsizetype& From);
    // Whether Regex matches anywhere in S. Throws ERegularExpressionError as GetRegexText does.
    static bool IsMatch(const QString& S, const QString& Regex, TRegExOptions Options = {});
    // Throws ERegularExpressionError when Regex does not compile.
    static void Compile(const QString& Regex, TRegExOptions Options = {});
};

} // namespace Utility::Common
