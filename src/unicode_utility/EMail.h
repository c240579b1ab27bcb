#pragma once
// Mail-message helpers: the dates of mail headers and feeds, encoded words for header fields in
// a message's code page, message ids, and finding and checking mail addresses.
#include "DateTime.h"
#include "UtilityCommon.h"

#include <QString>
#include <QStringList>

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

    // MIME encoded words ("=?CHARSET?B?...?=") of Str in the code page, each word at most 57
    // bytes of whole characters (one Base64 line), words after the first preceded by CR LF and a
    // blank. Empty text, and text of letters, digits and _ - = ? only, come back unchanged.
    // Throws EEncodingError for a code page without a charset name.
    static QString B64HeaderEncode(const QString& Str, int CodePage);
    // The JIS X 0208 forms of Str for ISO-2022-JP (50220); Str itself for other code pages.
    static QString ConvertCharSet(const QString& Str, int CodePage);
    static QString ConvertJis(const QString& Str);
    // "<yyyymmddhhnnsszzz.SSSS.user@domain>": the time, the sequence number as at least four
    // upper-case hexadecimal digits, the Base64 of the address's user part in UTF-8, its domain.
    static QString GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime);
    // Prepares a message for sending in its charset: display names, subject and attachment file
    // names become encoded words, the body and every text part get the JIS X 0208 forms where
    // the charset is ISO-2022-JP. A template because the message class belongs to the platform
    // layer (IdMessage.h), which this library must not include.
    template <class TIdMessage> static void EncodeIdMessage(TIdMessage& IdMessage);
    // The code page of a message's charset; 65001 for a charset without one.
    static int MessageCodePage(const QString& CharSet);

    // The first address found in Str, line by line; empty when there is none.
    static QString GetMailAddress(const QString& Str);
    // Every address of Str, each added to List unless List holds it already (case ignored).
    static void GetMailAddressAll(const QString& Str, QStringList& List);
    // The display name of an address text: the words before the address (angle bracket and
    // quotes removed), else a comment after it; empty when there is neither.
    static QString GetMailName(const QString& Str);
    // Local part and domain of ASCII address characters around one "@"; no blanks.
    static bool IsMailAddress(const QString& Str);
    // One element per line, with the Windows forms of the JIS X 0208 characters.
    static TStringDynArray ToBodyStringArray(const QStringList& Strings);
};

template <class TIdMessage> void TMailUtils::EncodeIdMessage(TIdMessage& IdMessage)
{
    const int codePage = MessageCodePage(IdMessage.CharSet);
    const auto encode = [codePage](QString& text) {
        text = B64HeaderEncode(text, codePage);
    };
    const auto convert = [codePage](QStringList& lines) {
        for (QString& line : lines)
            line = ConvertCharSet(line, codePage);
    };
    encode(IdMessage.From.Name);
    for (auto* list : {&IdMessage.Recipients, &IdMessage.CCList, &IdMessage.BccList}) {
        for (auto& item : *list)
            encode(item.Name);
    }
    encode(IdMessage.Subject);
    convert(IdMessage.Body);
    for (auto& part : IdMessage.MessageParts) {
        if (part.IsAttachmentFile()) {
            encode(part.FileName);
        } else if (part.IsText()) {
            part.CharSet = IdMessage.CharSet;
            convert(part.Body);
        }
    }
}

} // namespace EMail
