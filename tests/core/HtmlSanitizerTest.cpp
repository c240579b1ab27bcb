#include "HtmlSanitizer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Case
{
    QString In;
    QString Out;
};

} // namespace

TEST(HtmlSanitizerTest, ScriptInTextIsRemoved)
{
    const Case cases[] = {
        {u"<script>alert(1)</script>"_s, u""_s},
        {u"題名<script>alert(1)</script>です"_s, u"題名です"_s},
        {u"<SCRIPT>alert(1)</SCRIPT>"_s, u""_s},
        {u"<ScRiPt src=//evil.example/x.js></sCrIpT>後"_s, u"後"_s},
        {u"前<script>alert(1)"_s, u"前"_s},
        {u"<style>body{display:none}</style>本文"_s, u"本文"_s},
        {u"<iframe src=\"http://evil.example/\"></iframe>x"_s, u"x"_s},
        {u"<object data=\"x.swf\"><param name=a value=b></object>x"_s, u"x"_s},
        {u"<embed src=\"x.swf\">x"_s, u"x"_s},
        {u"<form action=\"http://evil.example/\"><input name=p></form>x"_s, u"x"_s},
        {u"<svg><script>alert(1)</script></svg>"_s, u"<svg></svg>"_s},
        // Event handlers, in any case, quoted or not; the rest of the tag stays.
        {u"<img src=x onerror=alert(1)>"_s, u"<img src=x >"_s},
        {u"<IMG SRC=x ONERROR=\"alert(1)\">"_s, u"<IMG SRC=x >"_s},
        {u"<b onmouseover='alert(1)'>太字</b>"_s, u"<b >太字</b>"_s},
        {u"<svg onload=alert(1)>"_s, u"<svg >"_s},
        // A stray body tag's handler would land on the page's own body.
        {u"<body onload=alert(1)>"_s, u"<body >"_s},
        // Where a template writes no <body> before the value, a frameset takes the body's place.
        {u"<frameset onload=alert(1)>"_s, u"<frameset >"_s},
        {u"<FRAMESET ONLOAD=alert(1)><frame src=javascript:alert(2)>"_s, u"<FRAMESET ><frame >"_s},
        // A repeated attribute counts once in the browser: the second one shows after the first goes.
        {u"<img src=x onerror=a onerror=b>"_s, u"<img src=x  >"_s},
        // Script addresses, however they are spelt.
        {u"<a href=\"javascript:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"JaVaScRiPt:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"&#106;avascript:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"&#x6A;avascript&#58;alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"java&#x09;script:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"java\tscr\nipt:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\" \u0001javascript:alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"javascript&colon;alert(1)\">x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=vbscript:msgbox(1)>x</a>"_s, u"<a >x</a>"_s},
        {u"<a href=\"data:text/html;base64,PHNjcmlwdD4=\">x</a>"_s, u"<a >x</a>"_s},
        {u"<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>"_s,
         u"<svg><a ><text>x</text></a></svg>"_s},
        {u"<a href=\"http://ok.example/\">ok</a><a href=javascript:alert(1)>x</a>"_s,
         u"<a href=\"http://ok.example/\">ok</a><a >x</a>"_s},
        // Comments: "<!-->" closes at once, so the script after it runs; inside a comment it does not.
        // The "-->" left over would close a comment opened before the value.
        {u"<!--><script>alert(1)</script>-->"_s, u"&lt;!--&gt;--&gt;"_s},
        // Broken markup: what is left after a removal is read again.
        {u"<<script>x</script>script>alert(1)</script>"_s, u""_s},
        // "</script>" without its start tag would end a script the page opened before the value.
        {u"<scr<script>x</script>ipt>alert(1)</script>"_s,
         u"&lt;scr&lt;script&gt;x&lt;/script&gt;ipt&gt;alert(1)&lt;/script&gt;"_s},
        // A tag left open would take in the template's markup after the value.
        {u"題名<img src=x onerror=alert(1) "_s, u"題名&lt;img src=x  "_s},
        {u"<b>x</b><a href=\"x"_s, u"<b>x</b>&lt;a href=\"x"_s},
        // Inside inline SVG left open by an earlier value, raw-text elements hold markup: the handler
        // goes, and markup that reads two ways is written as text.
        {u"<title><img src=x onerror=alert(1)></title>"_s,
         u"&lt;title&gt;&lt;img src=x &gt;&lt;/title&gt;"_s},
        // Markup that reads differently inside SVG and MathML.
        {u"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>"_s,
         u"<math><mtext><table><mglyph>"_s},
        {u"<svg><p><style><g title=\"</style><img src onerror=alert(1)>\">"_s, u"<svg><p>"_s},
        {u"<svg><animate attributeName=href values=javascript:alert(1) /></svg>"_s,
         u"<svg><animate attributeName=href  /></svg>"_s},
        {u"<button formaction=javascript:alert(1)>x</button>"_s, u"<button >x</button>"_s},
        // A browser running script reads noscript as raw text, where "</noscript>" ends it early.
        {u"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\">"_s, u""_s},
        {u"前<noscript><!--</noscript><img src=x onerror=alert(1)>-->"_s, u"前"_s},
        // Quotes that would leave an attribute such as alt="..." for a handler.
        {u"品名\" onerror=\"alert(1)"_s, u"品名&quot; onerror=&quot;alert(1)"_s},
        {u"品名' onmouseover='alert(1)"_s, u"品名&#39; onmouseover=&#39;alert(1)"_s},
        {u"x\" title='"_s, u"x&quot; title='"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeHtmlText(c.In), c.Out) << c.In.toStdString();
}

TEST(HtmlSanitizerTest, HarmlessTextIsKeptByteForByte)
{
    const QString cases[] = {
        u""_s,
        u"【送料無料】楽天ランキング１位 北海道産 じゃがいも 10kg"_s,
        u"A&B"_s,
        u"&amp; &lt;script&gt;alert(1)&lt;/script&gt;"_s,
        u"<b>太字</b>"_s,
        u"説明<br>次の行<br/>最後の行<BR>"_s,
        u"<p>閉じない段落"_s,
        u"<font color=\"red\" size=\"+1\">赤</font>"_s,
        u"<a href=\"http://item.example/shop/1/?a=1&b=2\" target=\"_blank\">リンク</a>"_s,
        u"<img src=\"http://image.example/a.jpg?_ex=64x64&s=2\" alt=\"写真\">"_s,
        u"<table><tr><td>サイズ</td><td>M</td></tr></table>"_s,
        u"<!-- 注記 -->本文"_s,
        u"<!--<script>alert(1)</script>-->"_s,
        u"He said \"hi\""_s,
        u"\"Limited\" onward, \"sale\" on-line"_s,
        u"It's 1 < 2 > 0"_s,
        u"<a href=\"mailto:shop@example.com\">mail</a> <a href=\"/data/x.html\">x</a>"_s,
        u"<p title=\"data: 2015\" class=online>x</p>"_s,
        u"12800"_s,
    };
    for (const QString& text : cases) {
        const QString out = SanitizeHtmlText(text);
        EXPECT_EQ(out, text);
        EXPECT_EQ(out.toUtf8(), text.toUtf8());
    }
}

TEST(HtmlSanitizerTest, ScriptAddressesBecomeEmpty)
{
    const QString cases[] = {
        u"javascript:alert(1)"_s,
        u"JaVaScRiPt:alert(1)"_s,
        u"&#106;avascript:alert(1)"_s,
        u"&#x6A;&#x61;vascript:alert(1)"_s,
        u"java&#x09;script:alert(1)"_s,
        u"java\tscript:alert(1)"_s,
        u"javascript&colon;alert(1)"_s,
        u"  \u0001\u001Fjavascript:alert(1)"_s,
        u"vbscript:msgbox(1)"_s,
        u"VBScript:msgbox(1)"_s,
        u"data:text/html,<script>alert(1)</script>"_s,
        u"DATA:image/svg+xml;base64,PHN2Zz4="_s,
        u"javascript:alert(\"x\")"_s,
    };
    for (const QString& address : cases)
        EXPECT_EQ(SanitizeHtmlAddress(address), QString()) << address.toStdString();
}

TEST(HtmlSanitizerTest, AddressesCannotLeaveTheirAttribute)
{
    const Case cases[] = {
        {u"http://image.example/a.jpg\" onerror=\"alert(1)"_s,
         u"http://image.example/a.jpg%22 onerror=%22alert(1)"_s},
        {u"\" onerror=\"alert(1)"_s, u"%22 onerror=%22alert(1)"_s},
        {u"http://x.example/'><script>alert(1)</script>"_s,
         u"http://x.example/%27%3E%3Cscript%3Ealert(1)%3C/script%3E"_s},
        {u"rank.gif' onload='alert(1)"_s, u"rank.gif%27 onload=%27alert(1)"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeHtmlAddress(c.In), c.Out) << c.In.toStdString();
}

TEST(HtmlSanitizerTest, OrdinaryAddressesAreKeptByteForByte)
{
    const QString cases[] = {
        u""_s,
        u"http://item.rakuten.co.jp/shop/item-1/"_s,
        u"https://search.example/path?a=1&b=2&c=%E3%81%82#top"_s,
        u"http://example.com/?q=a&amp;b=c"_s,
        u"HTTP://EXAMPLE.COM/?A=1&B=2"_s,
        u"//cdn.example/x.jpg?x=1&y=2"_s,
        u"http://ranking.example/日用品/?p=1&s=2"_s,
        u"rank_3.gif"_s,
        u"/images/a.png"_s,
        u"javascript.html?x=1&y=2"_s,
        u"mailto:shop@example.com"_s,
    };
    for (const QString& address : cases)
        EXPECT_EQ(SanitizeHtmlAddress(address).toUtf8(), address.toUtf8());
}
