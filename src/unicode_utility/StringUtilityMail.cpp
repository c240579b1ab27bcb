#include "StringUtilityMail.h"

namespace StringUtility {

QString TMailUtils::GetMailAddress(const QString& S)
{
    return EMail::TMailUtils::GetMailAddress(S);
}

void TMailUtils::GetMailAddressAll(const QString& S, QStringList& List)
{
    EMail::TMailUtils::GetMailAddressAll(S, List);
}

TStringDynArray TMailUtils::ToBodyStringArray(const QStringList& Strings)
{
    return EMail::TMailUtils::ToBodyStringArray(Strings);
}

QString TMailUtils::GetMailName(const QString& S)
{
    return EMail::TMailUtils::GetMailName(S);
}

TDateTime TMailUtils::ConvertDateTime(const QString& S)
{
    return EMail::TMailUtils::ConvertDateTime(S);
}

bool TMailUtils::IsMailAddress(const QString& S)
{
    return EMail::TMailUtils::IsMailAddress(S);
}

QString TMailUtils::GenerateMessageId(const QString& MailAddress, int SequenceNumber, TDateTime DateTime)
{
    return EMail::TMailUtils::GenerateMessageId(MailAddress, SequenceNumber, DateTime);
}

TDateTime TMailUtils::ConvertDateTime_RFC2822(const QString& S)
{
    return EMail::TMailUtils::ConvertDateTime_RFC2822(S);
}

QString TMailUtils::DateToStrRFC2822(TDateTime DateTime)
{
    return EMail::TMailUtils::DateToStrRFC2822(DateTime);
}

QString TMailUtils::B64HeaderEncode(const QString& S, int CodePage)
{
    return EMail::TMailUtils::B64HeaderEncode(S, CodePage);
}

QString TMailUtils::ConvertJis(const QString& Str)
{
    return EMail::TMailUtils::ConvertJis(Str);
}

QString TMailUtils::ConvertCharSet(const QString& Str, int CodePage)
{
    return EMail::TMailUtils::ConvertCharSet(Str, CodePage);
}

} // namespace StringUtility
