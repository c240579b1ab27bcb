#include "PageProducer.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shows what the handler was given: [name|param=value|...].
QString echo(const QString& tag, const TTagParams& params)
{
    QString out = u'[' + tag;
    for (int i = 0; i < params.Count(); ++i)
        out += u'|' + params.Names(i) + u'=' + params.ValueFromIndex(i);
    return out + u']';
}

QString expand(const QString& text)
{
    return TPageProducer::Expand(text, echo);
}

// A tag ends at the first ">" outside double quotes, found by scanning afresh for every "<#".
QString referenceBoundaries(const QString& t)
{
    const auto ident = [](QChar c, bool first) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
               (!first && c >= u'0' && c <= u'9');
    };
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        if (!(t[i] == u'<' && i + 1 < t.size() && t[i + 1] == u'#')) {
            out += t[i++];
            continue;
        }
        qsizetype j = i + 2;
        qsizetype close = -1;
        if (j < t.size() && ident(t[j], true)) {
            while (j < t.size() && ident(t[j], false))
                ++j;
            if (j < t.size() && t[j] == u'>') {
                close = j;
            } else if (j < t.size() && t[j].unicode() <= u' ') {
                bool quoted = false;
                for (qsizetype k = j; k < t.size() && close < 0; ++k) {
                    if (t[k] == u'"')
                        quoted = !quoted;
                    else if (t[k] == u'>' && !quoted)
                        close = k;
                }
            }
        }
        if (close < 0) {
            out += t[i++];
            continue;
        }
        out += u'{' + t.mid(i + 2, j - i - 2) + u'}';
        i = close + 1;
    }
    return out;
}

} // namespace

TEST(PageProducer, WellFormedTagsAreReplaced)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {u"a<#p param=x>b"_s, u"a[p|param=x]b"_s},
        {u"<#Tag>"_s, u"[Tag]"_s},
        {u"<#_x1  a=1 \t b=2   >"_s, u"[_x1|a=1|b=2]"_s},
        {u"<#p param=\"a b>c\" x=\"\">"_s, u"[p|param=a b>c|x=]"_s},
        {u"<#p v=a%20b+c%E5%80%A4 w=\"%22q%22\">"_s, u"[p|v=a b c値|w=\"q\"]"_s},
        {u"<#p v=100% w=%zz x=%4 y=%E5%80>"_s, u"[p|v=100%|w=%zz|x=%4|y=\uFFFD]"_s},
        {u"<#p flag Param=\"ランキング\">"_s, u"[p|flag=|Param=ランキング]"_s},
        {u"<#p\r\nparam=x>"_s, u"[p|param=x]"_s},
        {u"alt=\"<#p param=\"RANK\">位\""_s, u"alt=\"[p|param=RANK]位\""_s},
        {u"<#p a=1><#q b=2>"_s, u"[p|a=1][q|b=2]"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.in), c.out) << c.in.toStdString();
}

// Whatever is not a well-formed tag stays exactly as written, and later tags still work.
TEST(PageProducer, MalformedTagsAreCopied)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {u"<# p>"_s, u"<# p>"_s},
        {u"<#1a>"_s, u"<#1a>"_s},
        {u"<#p-x>"_s, u"<#p-x>"_s},
        {u"a < b > c <"_s, u"a < b > c <"_s},
        {u"end <#"_s, u"end <#"_s},
        {u"end <#p"_s, u"end <#p"_s},
        {u"<#p param=x"_s, u"<#p param=x"_s},
        {u"<#p param=\"x> tail"_s, u"<#p param=\"x> tail"_s},
        {u"<#p a=\"x> <#q b=1>"_s, u"<#p a=\"x> [q|b=1]"_s},
        {u"<#<#p>"_s, u"<#[p]"_s},
        {u"<<#p>>"_s, u"<[p]>"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.in), c.out) << c.in.toStdString();
}

// The end of every tag matches a plain rescan, also where unterminated quotes are remembered.
TEST(PageProducer, TagBoundariesMatchAFreshScanOnRandomText)
{
    const QString pieces[] = {u"<#p "_s, u"<#q>"_s, u"\""_s, u">"_s, u" "_s,
                              u"a="_s,   u"<"_s,    u"#"_s,  u"<#"_s};
    QRandomGenerator random(4711);
    const auto markBoundaries = [](const QString& tag, const TTagParams&) {
        return u'{' + tag + u'}';
    };
    for (int round = 0; round < 5000; ++round) {
        QString text;
        const int length = random.bounded(1, 30);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(9)];
        ASSERT_EQ(TPageProducer::Expand(text, markBoundaries), referenceBoundaries(text))
            << text.toStdString();
    }
}

// Rescanning for every "<#" would take hours here.
TEST(PageProducer, UnterminatedQuotesEverywhereStayLinear)
{
    // Every "<#" sees an odd number of quotes before the only ">": none of them is a tag.
    const QString oddQuotes = u"<#a \"\""_s.repeated(200000) + u"\" >"_s;
    EXPECT_EQ(expand(oddQuotes), oddQuotes);
    const QString noClose = u"<#a \" "_s.repeated(200000);
    EXPECT_EQ(expand(noClose), noClose);
    const QString longLine = QString(300000, u'x') + u"<#p param=\"y\">"_s + QString(300000, u'z');
    EXPECT_EQ(expand(longLine), QString(300000, u'x') + u"[p|param=y]"_s + QString(300000, u'z'));
}

TEST(PageProducer, ParameterLookUpIgnoresCaseAndTakesTheFirst)
{
    TPageProducer producer;
    producer.SetHTMLDoc(u"<#P PARAM=first param=second>"_s);
    QString seenTag;
    QString seenValue;
    producer.OnHTMLTag = [&](const QString& tag, const TTagParams& params) {
        seenTag = tag;
        seenValue = params.Values(u"Param");
        return u"R"_s;
    };
    EXPECT_EQ(producer.Content(), u"R\r\n"_s);
    EXPECT_EQ(seenTag, u"P"_s);
    EXPECT_EQ(seenValue, u"first"_s);

    producer.OnHTMLTag = nullptr;
    EXPECT_EQ(producer.Content(), u"\r\n"_s);
}

TEST(PageProducer, DocumentLinesEndWithCrLf)
{
    struct Case
    {
        QString in, out;
    };
    const Case cases[] = {
        {u""_s, u""_s},
        {u"A"_s, u"A\r\n"_s},
        {u"A\r\n"_s, u"A\r\n"_s},
        {u"\r\n"_s, u"\r\n"_s},
        {u"A\nB\rC\r\nD"_s, u"A\r\nB\r\nC\r\nD\r\n"_s},
        {u"A\n\nB\r\r\n"_s, u"A\r\n\r\nB\r\n\r\n"_s},
        {QString::fromUtf16(u"A\0B", 3), u"A\r\n"_s},
    };
    for (const Case& c : cases) {
        TPageProducer producer;
        producer.SetHTMLDoc(c.in);
        EXPECT_EQ(producer.HTMLDoc(), c.out) << c.in.toStdString();
    }
}
