#pragma once
// The facade's mail functions: each passes its arguments to EMail::TMailUtils unchanged.
#include "EMail.h"

namespace StringUtility {

struct TMailUtils
{
    TMailUtils() = delete;

    static QString GetMailAddress(const QString& S);
    static void GetMailAddressAll(const QString& S, QStringList& List);
    static TStringDynArray ToBodyStringArray(const QStringList& Strings);
    static QString GetMailName(const QString& S);
    static TDateTime ConvertDateTime(const QString& S);
    static bool IsMailAddress(const QString& S);
    static QString GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime);
    static TDateTime ConvertDateTime_RFC2822(const QString& S);
    static QString DateToStrRFC2822(TDateTime DateTime);
    static QString B64HeaderEncode(const QString& S, int CodePage);
    static QString ConvertJis(const QString& Str);
    static QString ConvertCharSet(const QString& Str, int CodePage);
    template <class TIdMessage> static void EncodeIdMessage(TIdMessage& IdMessage)
    {
        EMail::TMailUtils::EncodeIdMessage(IdMessage);
    }
};

} // namespace StringUtility
