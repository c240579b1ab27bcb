#include "PageProducer.h"

#include "UtfCodec.h"

#include <QByteArray>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() <= u' ';
}

bool isIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QStringView withoutQuotes(QStringView value)
{
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        return value.mid(1, value.size() - 2);
    return value;
}

TTagParams parseParams(QStringView text)
{
    TTagParams params;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i == n)
            break;
        const qsizetype start = i;
        bool inQuote = false;
        while (i < n && (inQuote || !isBlank(text[i]))) {
            if (text[i] == u'"')
                inQuote = !inQuote;
            ++i;
        }
        const QStringView token = text.mid(start, i - start);
        const qsizetype eq = token.indexOf(u'=');
        if (eq < 0) {
            params.Add(token.toString(), QString());
            continue;
        }
        params.Add(token.left(eq).toString(), TPageProducer::UrlDecode(withoutQuotes(token.mid(eq + 1))));
    }
    return params;
}

// One pass over the text. Finding the end of a tag honours double quotes, so an unterminated quote
// would make every later "<#" scan to the end of the text again; the first such scan is remembered
// instead, which keeps the whole expansion linear.
class Expander
{
public:
    Expander(QStringView text, const THTMLTagEvent& onTag)
        : FText(text), FOnTag(onTag), FLastClose(text.lastIndexOf(u'>'))
    {
    }

    QString Run()
    {
        FOut.reserve(FText.size() + FText.size() / 8);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype open = FindOpen(pos);
            if (open < 0)
                break;
            FOut.append(FText.mid(pos, open - pos));
            const qsizetype end = TryTag(open);
            if (end < 0) {
                FOut.append(u'<');
                pos = open + 1;
                continue;
            }
            pos = end;
        }
        FOut.append(FText.mid(pos));
        return std::move(FOut);
    }

private:
    // The next "<#"; a search for the single character is much faster than for the pair.
    qsizetype FindOpen(qsizetype from) const
    {
        const qsizetype last = FText.size() - 1;
        for (qsizetype i = FText.indexOf(u'<', from); i >= 0 && i < last; i = FText.indexOf(u'<', i + 1)) {
            if (FText[i + 1] == u'#')
                return i;
        }
        return -1;
    }

    // Expands the tag at `open` and returns the index after it, or -1 when it is no tag.
    qsizetype TryTag(qsizetype open)
    {
        const qsizetype n = FText.size();
        const qsizetype nameStart = open + 2;
        if (nameStart >= n || !isIdentStart(FText[nameStart]))
            return -1;
        qsizetype nameEnd = nameStart + 1;
        while (nameEnd < n && isIdentChar(FText[nameEnd]))
            ++nameEnd;
        if (nameEnd >= n)
            return -1;
        const QStringView name = FText.mid(nameStart, nameEnd - nameStart);
        if (FText[nameEnd] == u'>') {
            Replace(name, TTagParams());
            return nameEnd + 1;
        }
        if (!isBlank(FText[nameEnd]))
            return -1;
        const qsizetype close = FindClose(nameEnd);
        if (close < 0)
            return -1;
        Replace(name, parseParams(FText.mid(nameEnd, close - nameEnd)));
        return close + 1;
    }

    void Replace(QStringView name, const TTagParams& params)
    {
        if (FOnTag)
            FOut.append(FOnTag(name.toString(), params));
    }

    // The first ">" at or after `start` outside double quotes; -1 when there is none. Successive
    // calls come with growing starts.
    qsizetype FindClose(qsizetype start)
    {
        if (start > FLastClose)
            return -1;
        if (FFailedStart >= 0) {
            // Every ">" after the failed start lay inside quotes as seen from there; from here
            // that still holds when the quotes in between are even, and is reversed when odd.
            AdvanceParity(start);
            if (!FOddQuotes)
                return -1;
        }
        bool inQuote = false;
        for (qsizetype i = start; i < FText.size(); ++i) {
            const QChar c = FText[i];
            if (c == u'"')
                inQuote = !inQuote;
            else if (c == u'>' && !inQuote)
                return i;
        }
        FFailedStart = start;
        FParityPos = start;
        FOddQuotes = false;
        return -1;
    }

    void AdvanceParity(qsizetype to)
    {
        for (; FParityPos < to; ++FParityPos) {
            if (FText[FParityPos] == u'"')
                FOddQuotes = !FOddQuotes;
        }
    }

    QStringView FText;
    const THTMLTagEvent& FOnTag;
    qsizetype FLastClose;
    QString FOut;
    qsizetype FFailedStart = -1;
    qsizetype FParityPos = 0;
    bool FOddQuotes = false;
};

} // namespace

QString TTagParams::Values(QStringView Name) const
{
    for (const auto& [name, value] : FItems) {
        if (QStringView(name).compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool TTagParams::Contains(QStringView Name) const
{
    for (const auto& item : FItems) {
        if (QStringView(item.first).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TPageProducer::SetHTMLDoc(QStringView Text)
{
    FHTMLDoc = NormalizeLines(Text);
}

QString TPageProducer::Content() const
{
    return Expand(FHTMLDoc, OnHTMLTag);
}

QString TPageProducer::NormalizeLines(QStringView Text)
{
    qsizetype end = Text.indexOf(QChar(u'\0'));
    if (end < 0)
        end = Text.size();
    QString out;
    out.reserve(end + end / 16 + 2);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out.append(Text.mid(lineStart, i - lineStart));
        out.append(u"\r\n");
        if (c == u'\r' && i + 1 < end && Text[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    if (lineStart < end) {
        out.append(Text.mid(lineStart, end - lineStart));
        out.append(u"\r\n");
    }
    return out;
}

QString TPageProducer::Expand(QStringView Text, const THTMLTagEvent& OnTag)
{
    return Expander(Text, OnTag).Run();
}

QString TPageProducer::UrlDecode(QStringView Value)
{
    if (!Value.contains(u'%') && !Value.contains(u'+'))
        return Value.toString();
    QByteArray bytes;
    bytes.reserve(Value.size() * 3);
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype to) {
        if (to > runStart)
            bytes.append(UtfCodec::EncodeUtf8(Value.mid(runStart, to - runStart)));
    };
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c == u'+') {
            flushRun(i);
            bytes.append(' ');
            runStart = i + 1;
            continue;
        }
        if (c != u'%' || i + 2 >= Value.size())
            continue;
        const int hi = hexValue(Value[i + 1]);
        const int lo = hexValue(Value[i + 2]);
        if (hi < 0 || lo < 0)
            continue;
        flushRun(i);
        bytes.append(static_cast<char>(hi * 16 + lo));
        i += 2;
        runStart = i + 1;
    }
    flushRun(Value.size());
    return UtfCodec::DecodeUtf8(bytes);
}
