#pragma once
// Mail-message helpers: reading and writing the dates of mail headers and feeds.
#include "DateTime.h"

#include <QString>

namespace EMail {

struct TMailUtils
{
    TMailUtils() = delete;

    // An RFC 822/2822 date ("Sun, 08 Feb 2015 07:00:00 +0900") as a local date-time. What the
    // internet reader cannot take is read word by word (weekday dropped, day or month first,
    // numeric zone honoured; no zone: the time as written). Throws EConvertError
    // "E0313:\"S\" は日付または時刻ではありません" for empty or unreadable text.
    static TDateTime ConvertDateTime_RFC2822(const QString& S);
    // 0 (1899-12-30) for an empty text, else TDateUtility::ConvertDateTime.
    static TDateTime ConvertDateTime(const QString& S);
    // "Sun, 8 Feb 2015 07:00:00 +0900 (JST)": the moment written in Japan's time.
    static QString DateToStrRFC2822(TDateTime DateTime);

    // The word-by-word reading alone, without the internet reader in front of it.
    static TDateTime ConvertDateTime_RFC2822Words(const QString& S);
};

} // namespace EMail
