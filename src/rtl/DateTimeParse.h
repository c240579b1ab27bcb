#pragma once
// Reading date-time texts: internet dates with their zone, and the short forms a Japanese
// user writes. Both answer false for a text they cannot read and never raise.
#include "DateTime.h"

#include <QString>

// An RFC 822 / 2822 date (weekday optional, seconds optional, two-digit years, numeric zones
// and the common zone names, trailing comments such as "(JST)") or an ISO 8601 date-time with
// an explicit zone, converted to the machine's local time. A date without a zone is read as UTC.
bool TryInternetStrToDateTime(const QString& text, TDateTime& result);

// The date and time forms of the Japanese locale, whatever the machine's locale is:
// 2015/02/07, 2015-2-7, 2015.2.7, 15/2/7, 2015/02 (the 1st), 2/7 (this year), 2015年2月7日,
// 2月7日, each optionally followed, after blanks or a "T", by a time 7:00, 7:00:00,
// 7:00:00.123, 7時00分00秒, with 午前/午後 or AM/PM before or after it; or a time alone (on
// 1899-12-30). Blanks around are ignored. Two-digit years 00-29 are 20xx, 30-99 are 19xx.
bool TryLocaleStrToDateTime(const QString& text, TDateTime& result);

// Small helpers the date readers share.
// True for a non-empty run of ASCII digits only.
bool AllDigits(QStringView s);
// Removes code units up to U+0020 (blanks and control characters) at both ends.
QString TrimControls(const QString& s);
