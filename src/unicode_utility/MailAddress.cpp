#include "MailAddress.h"

namespace {

// The punctuation an atom may hold besides letters and digits.
const QString AtomPunctuation = QStringLiteral("!#$%&'*+-/=?^_`{|}~");

// Text outside ASCII counts as letters, as internationalised mail headers allow.
bool needsQuotes(const QString& name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x80 && !c.isLetterOrNumber() && c != u' ' && !AtomPunctuation.contains(c))
            return true;
    }
    return false;
}

QString quoted(const QString& name)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : name) {
        if (c == u'"' || c == u'\\')
            result += u'\\';
        result += c;
    }
    return result + u'"';
}

QString trimmed(QStringView s)
{
    return s.trimmed().toString();
}

// Walks a header text, telling for every character whether it stands outside quoted strings and
// comments; escaped characters and the quote and parenthesis characters themselves count as inside.
class TScanner
{
public:
    explicit TScanner(QStringView text) : FText(text) {}

    // Advances over one character; true when it stands outside quotes and comments.
    bool Next(qsizetype i)
    {
        const QChar c = FText[i];
        if (FEscaped) {
            FEscaped = false;
            return false;
        }
        if ((FInQuotes || FCommentDepth > 0) && c == u'\\') {
            FEscaped = true;
            return false;
        }
        if (FInQuotes) {
            FInQuotes = c != u'"';
            return false;
        }
        if (c == u'(') {
            ++FCommentDepth;
            return false;
        }
        if (FCommentDepth > 0) {
            if (c == u')')
                --FCommentDepth;
            return false;
        }
        if (c == u'"') {
            FInQuotes = true;
            return false;
        }
        return true;
    }

private:
    QStringView FText;
    bool FInQuotes = false;
    bool FEscaped = false;
    int FCommentDepth = 0;
};

// A display name as written: quoted strings unquoted and unescaped, comments dropped.
QString unquotedPhrase(QStringView text)
{
    QString result;
    bool inQuotes = false;
    int commentDepth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((inQuotes || commentDepth > 0) && c == u'\\' && i + 1 < text.size()) {
            if (inQuotes)
                result += text[i + 1];
            ++i;
        } else if (inQuotes) {
            if (c == u'"')
                inQuotes = false;
            else
                result += c;
        } else if (c == u'(') {
            ++commentDepth;
        } else if (commentDepth > 0) {
            if (c == u')')
                --commentDepth;
        } else if (c == u'"') {
            inQuotes = true;
        } else {
            result += c;
        }
    }
    return result.trimmed();
}

// The text of the first comment, and the text with every comment removed.
void splitComment(QStringView text, QString& rest, QString& comment)
{
    bool inQuotes = false;
    int depth = 0;
    bool firstDone = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (depth == 0 && inQuotes) {
            rest += c;
            if (c == u'\\' && i + 1 < text.size())
                rest += text[++i];
            else if (c == u'"')
                inQuotes = false;
        } else if (depth == 0 && c == u'"') {
            inQuotes = true;
            rest += c;
        } else if (c == u'(') {
            if (depth++ > 0 && !firstDone)
                comment += c;
        } else if (depth > 0 && c == u')') {
            if (--depth == 0)
                firstDone = true;
            else if (!firstDone)
                comment += c;
        } else if (depth > 0) {
            if (c == u'\\' && i + 1 < text.size())
                ++i;
            if (!firstDone)
                comment += text[i];
        } else {
            rest += c;
        }
    }
    rest = rest.trimmed();
    comment = comment.trimmed();
}

// Each line break (CR LF, a lone CR or LF) as one blank: a raw one would end the header line that
// the text goes into, and no quoting may hold it.
QString withBlanksForLineBreaks(QString text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(u'\r', u' ')
        .replace(u'\n', u' ');
}

} // namespace

QString TIdEMailAddressItem::GetText() const
{
    if (Name.isEmpty())
        return Address;
    const QString bracketed = u'<' + Address + u'>';
    if (Name.compare(Address, Qt::CaseInsensitive) == 0)
        return bracketed;
    const QString name = withBlanksForLineBreaks(Name);
    return (needsQuotes(name) ? quoted(name) : name) + u' ' + bracketed;
}

void TIdEMailAddressItem::SetText(const QString& AText)
{
    Name.clear();
    Address.clear();
    const QStringView text = QStringView(AText).trimmed();
    TScanner scanner(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!scanner.Next(i) || text[i] != u'<')
            continue;
        const qsizetype close = text.indexOf(u'>', i + 1);
        Name = unquotedPhrase(text.left(i));
        Address = trimmed(close < 0 ? text.mid(i + 1) : text.mid(i + 1, close - i - 1));
        return;
    }
    splitComment(text, Address, Name);
}

QString TIdEMailAddressItem::GetUser() const
{
    const qsizetype at = Address.lastIndexOf(u'@');
    return at < 0 ? Address : Address.left(at);
}

QString TIdEMailAddressItem::GetDomain() const
{
    const qsizetype at = Address.lastIndexOf(u'@');
    return at < 0 ? QString() : Address.mid(at + 1);
}

TIdEMailAddressItem& TIdEMailAddressList::Add()
{
    return FItems.emplace_back();
}

TIdEMailAddressItem& TIdEMailAddressList::Add(const QString& Name, const QString& Address)
{
    return FItems.emplace_back(Name, Address);
}

QString TIdEMailAddressList::GetEMailAddresses() const
{
    QString result;
    for (const TIdEMailAddressItem& item : FItems) {
        if (!result.isEmpty())
            result += QStringLiteral(", ");
        result += item.GetText();
    }
    return result;
}

void TIdEMailAddressList::SetEMailAddresses(const QString& AList)
{
    FItems.clear();
    TScanner scanner(AList);
    bool inAngle = false;
    qsizetype start = 0;
    const auto addPiece = [&](qsizetype end) {
        const QString piece = trimmed(QStringView(AList).mid(start, end - start));
        if (!piece.isEmpty())
            FItems.emplace_back(piece);
        start = end + 1;
    };
    for (qsizetype i = 0; i < AList.size(); ++i) {
        if (!scanner.Next(i))
            continue;
        const QChar c = AList[i];
        if (c == u'<')
            inAngle = true;
        else if (c == u'>')
            inAngle = false;
        else if (c == u',' && !inAngle)
            addPiece(i);
    }
    addPiece(AList.size());
}
