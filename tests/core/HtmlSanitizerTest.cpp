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
        // Where a template writes no <body> before the value, a frameset takes the body's place and
        // its frames load any site into the whole page.
        {u"<frameset onload=alert(1)>"_s, u""_s},
        {u"<FRAMESET ONLOAD=alert(1)><frame src=javascript:alert(2)>"_s, u""_s},
        {u"<frameset cols=\"*\"><frame src=\"http://evil.example/\"></frameset>後"_s, u"後"_s},
        {u"<frame src=\"http://evil.example/\">後"_s, u"後"_s},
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
        u"<textarea>メモ</textarea><title>題</title>"_s,
        u"<![CDATA[x < y]]>"_s,
        u"<img srcset=\"a.jpg 1x, http://image.example/b.jpg 2x\" src=\"a.jpg\">"_s,
        u"<svg><animate attributeName=\"opacity\" values=\"0;1;0\" dur=\"1s\"/></svg>"_s,
    };
    for (const QString& text : cases) {
        const QString out = SanitizeHtmlText(text);
        EXPECT_EQ(out, text);
        EXPECT_EQ(out.toUtf8(), text.toUtf8());
    }
}

// Read from the text state, a value ends there: nothing it leaves open takes in the markup that
// follows it, and nothing it closes was opened before it (by an earlier value or the template).
TEST(HtmlSanitizerTest, ValuesAreSelfContained)
{
    const Case cases[] = {
        // Left open: its "<" becomes text, the rest of the value stays.
        {u"<!--"_s, u"&lt;!--"_s},
        {u"題名<!-- 注記"_s, u"題名&lt;!-- 注記"_s},
        {u"<![CDATA[x"_s, u"&lt;![CDATA[x"_s},
        {u"<?xml x"_s, u"&lt;?xml x"_s},
        {u"<!DOCTYPE html"_s, u"&lt;!DOCTYPE html"_s},
        {u"<b"_s, u"&lt;b"_s},
        {u"</b"_s, u"&lt;/b"_s},
        {u"x<"_s, u"x&lt;"_s},
        {u"<b>x</b><a title=\"x"_s, u"<b>x</b>&lt;a title=\"x"_s},
        {u"<a title='x"_s, u"&lt;a title='x"_s},
        {u"<a title=x"_s, u"&lt;a title=x"_s},
        {u"<textarea>開いたまま"_s, u"&lt;textarea>開いたまま"_s},
        {u"<title>x"_s, u"&lt;title>x"_s},
        {u"<xmp>x"_s, u"&lt;xmp>x"_s},
        {u"<noembed>x"_s, u"&lt;noembed>x"_s},
        {u"<noframes>x"_s, u"&lt;noframes>x"_s},
        {u"<plaintext>x"_s, u"&lt;plaintext>x"_s},
        {u"<textarea><b>x"_s, u"&lt;textarea><b>x"_s},
        // Closed without being opened here: the whole value is written as text.
        {u"-->"_s, u"--&gt;"_s},
        {u"a --!> b"_s, u"a --!&gt; b"_s},
        {u"]]>"_s, u"]]&gt;"_s},
        {u"<b title=\"-->\">x</b>"_s, u"&lt;b title=&quot;--&gt;&quot;&gt;x&lt;/b&gt;"_s},
        {u"</textarea><b>x</b>"_s, u"&lt;/textarea&gt;&lt;b&gt;x&lt;/b&gt;"_s},
        {u"</TEXTAREA >"_s, u"&lt;/TEXTAREA &gt;"_s},
        {u"</title>"_s, u"&lt;/title&gt;"_s},
        {u"</xmp>"_s, u"&lt;/xmp&gt;"_s},
        {u"</noembed>"_s, u"&lt;/noembed&gt;"_s},
        {u"</noframes>"_s, u"&lt;/noframes&gt;"_s},
        {u"</style>"_s, u"&lt;/style&gt;"_s},
        {u"</script>"_s, u"&lt;/script&gt;"_s},
        {u"</iframe>"_s, u"&lt;/iframe&gt;"_s},
        {u"</noscript>"_s, u"&lt;/noscript&gt;"_s},
        // A comment's end hidden where the value's own reading sees no markup.
        {u"<textarea>--></textarea>"_s, u"&lt;textarea&gt;--&gt;&lt;/textarea&gt;"_s},
        {u"<textarea>--><img src=x onerror=alert(1)></textarea>"_s,
         u"&lt;textarea&gt;--&gt;&lt;img src=x &gt;&lt;/textarea&gt;"_s},
        {u"<![CDATA[--><img src=x onerror=alert(1)>]]>"_s, u"&lt;![CDATA[--&gt;&lt;img src=x &gt;]]&gt;"_s},
        {u"<![CDATA[ a > b ]]>"_s, u"&lt;![CDATA[ a &gt; b ]]&gt;"_s},
        // Markup in raw-text elements: text in HTML, markup inside SVG.
        {u"<xmp><img src=x onerror=alert(1)></xmp>"_s, u"&lt;xmp&gt;&lt;img src=x &gt;&lt;/xmp&gt;"_s},
        {u"<title><!--</title><svg><title><img src=x onerror=alert(1)>-->"_s,
         u"&lt;title&gt;&lt;!--&lt;/title&gt;&lt;svg&gt;&lt;title&gt;&lt;img src=x &gt;--&gt;"_s},
        {u"<title><img src=x onerror=alert(1)"_s, u"&lt;title>&lt;img src=x "_s},
        // End tags match in ASCII letters only: the long s (U+017F) is no "s".
        {u"<noframes>x</noframe\u017F><!--</noframes><img src=x onerror=alert(1)>-->"_s,
         u"&lt;noframes&gt;x&lt;/noframe\u017F&gt;&lt;!--&lt;/noframes&gt;&lt;img src=x &gt;--&gt;"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeHtmlText(c.In), c.Out) << c.In.toStdString();
}

// Start tags are judged as the tokenizer reads them, wherever they stand: a template may put the
// value where the value's own parse would drop or hide them.
TEST(HtmlSanitizerTest, EveryStartTagIsJudged)
{
    const Case cases[] = {
        {u"<td onmouseover=alert(1)>x</td>"_s, u"<td >x</td>"_s},
        {u"<select><img src=x onerror=alert(1)>"_s, u"<select><img src=x >"_s},
        {u"<table><tr><th onclick=alert(1)>x"_s, u"<table><tr><th >x"_s},
        {u"<frame src=javascript:alert(1)>"_s, u""_s},
        {u"<svg><style><img src=x onerror=alert(1)></style></svg>"_s, u"<svg></svg>"_s},
        {u"<noembed><img title=\"</noembed><img src=x onerror=alert(1)>\"></noembed>"_s,
         u"&lt;noembed&gt;&lt;img title=&quot;&lt;/noembed&gt;&lt;img src=x &gt;&quot;&gt;&lt;/noembed&gt;"_s},
        // HTML inside SVG's title reads its style as raw text; neither reading alone sees the image.
        {u"<svg><title><p><style><a title=\"</style><img src=x onerror=alert(1)>\"></style></title></svg>"_s,
         u"&lt;svg&gt;&lt;title&gt;&lt;p&gt;&lt;/title&gt;&lt;/svg&gt;"_s},
        // Elements that send the page elsewhere or load from elsewhere.
        {u"<meta http-equiv=\"refresh\" content=\"0;url=http://evil.example/\">本文"_s, u"本文"_s},
        {u"<META HTTP-EQUIV=Refresh CONTENT=\"0; URL=javascript:alert(1)\">"_s, u""_s},
        {u"<svg><meta http-equiv=refresh content=0;url=http://evil.example/ /></svg>"_s, u"<svg></svg>"_s},
        {u"<base href=\"http://evil.example/\">x"_s, u"x"_s},
        {u"<link rel=\"stylesheet\" href=\"http://evil.example/x.css\">x"_s, u"x"_s},
        {u"<LINK REL=import HREF=//evil.example/>x"_s, u"x"_s},
        // Every address of a list.
        {u"<svg><a><animate attributeName=href values=\"x;javascript:alert(1)\"/><text>x</text></a></svg>"_s,
         u"<svg><a><animate attributeName=href /><text>x</text></a></svg>"_s},
        {u"<svg><animate attributeName=href values=\"http://ok.example/; &#106;avascript:alert(1)\"/></svg>"_s,
         u"<svg><animate attributeName=href /></svg>"_s},
        {u"<svg><animate attributeName=href values=\"http://ok.example/&#59;javascript:alert(1)\"/></svg>"_s,
         u"<svg><animate attributeName=href /></svg>"_s},
        {u"<svg><animate attributeName=href values=\" data:text/html,x ; http://ok.example/\"/></svg>"_s,
         u"<svg><animate attributeName=href /></svg>"_s},
        {u"<svg><set attributeName=xlink:href to=\"javascript:alert(1)\"/></svg>"_s,
         u"<svg><set attributeName=xlink:href /></svg>"_s},
        {u"<svg><animate attributeName=href from=javascript:alert(1) to=http://ok.example/ /></svg>"_s,
         u"<svg><animate attributeName=href  to=http://ok.example/ /></svg>"_s},
        {u"<svg><animate attributeName=href by=\"JAVASCRIPT:alert(1)\"/></svg>"_s,
         u"<svg><animate attributeName=href /></svg>"_s},
        {u"<img srcset=\"a.jpg 1x, javascript:alert(1) 2x\" src=a.jpg>"_s, u"<img  src=a.jpg>"_s},
        {u"<img srcset=\"data:image/svg+xml,x 2x\">"_s, u"<img >"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SanitizeHtmlText(c.In), c.Out) << c.In.toStdString();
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
