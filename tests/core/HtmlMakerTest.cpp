/*
 * Checks how THtmlMaker turns a head template, an item template, a tail template and a list of
 * items into page text, and how template files and shop items are read for it. Make returns the
 * head, the expanded items and the tail as three strings. MakeItems expands every `<#p
 * param="...">` tag once per item. MakeHead and MakeTail fill only the update-date tags. Every
 * line comes out ending in CR LF, and feed values are sanitised or escaped for the place in the
 * markup where they stand. PageValues reports how the last Make had to write its values:
 * Sanitised, Escaped or LeftOut.
 */
#include "Exceptions.h"
#include "FeedFixtures.h"
#include "HtmlSanitizer.h"
#include "Model.h"
#include "RankingDbTestSupport.h"
#include "THtmlMaker.h"
#include "TShop.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only Rank is set and every other field keeps its default, so the item suits templates that use
// the rank tag alone.
TItem RankedItem(int rank)
{
    TItem item;
    item.Rank = rank;
    return item;
}

// An item with every field set apart from the others.
TItem FullItem()
{
    // The arguments follow the TItem constructor order, the same order DailyFeedItems passes. The
    // first date becomes the DELIVERYDATE tags and the next two the CALCSTART and CALCEND tags.
    // Review count 123 and average 456 let the _i tags show two decimals (1.23, 4.56), and the
    // description carries markup that must survive unchanged.
    return TItem(u"ジャンル"_s, EncodeDateTime(2015, 2, 9, 7, 0, 0, 0), EncodeDate(2015, 2, 1),
                 EncodeDate(2015, 2, 28), u"http://r/daily/"_s, u"guid-1"_s, u"題名"_s, u"品名"_s,
                 u"http://item/1"_s, 3, 12800, u"http://img/64.jpg"_s, u"http://img/128.jpg"_s, u"店"_s,
                 u"shop-a"_s, u"http://review/1"_s, u"説明 <b>as is</b>"_s, 123, 456, u"http://m/1"_s);
}

// This builds the exact spelling used in the default templates, which DefaultItemAsStored relies
// on when it swaps tags for values with a plain QString::replace.
QString Tag(const QString& param)
{
    return u"<#p param=\""_s + param + u"\">"_s;
}

} // namespace

// Each item expands to its line plus CR LF, then one more CR LF, so the item part here is B1 CRLF
// CRLF B2 CRLF CRLF. Head and tail each gain a single CR LF.
TEST(HtmlMakerTest, PageOfTwoItemsByteForByte)
{
    THtmlMaker maker;
    const QStringList page =
        maker.Make(u"A"_s, u"B<#p param=\"rank\">"_s, u"C"_s, {RankedItem(1), RankedItem(2)});
    // Make always returns three parts, head, items and tail, whatever the number of items.
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(StringListText(page), u"A\r\n\r\nB1\r\n\r\nB2\r\n\r\n\r\nC\r\n\r\n"_s);
    EXPECT_EQ(maker.Item().Rank, 2); // the last item stays
}

TEST(HtmlMakerTest, PageWithoutItems)
{
    THtmlMaker maker;
    // With no items the item part is empty, but the page keeps three parts, so a blank line still
    // stands between head and tail.
    EXPECT_EQ(StringListText(maker.Make(u"A"_s, u"B"_s, u"C"_s, {})), u"A\r\n\r\n\r\nC\r\n\r\n"_s);
}

TEST(HtmlMakerTest, LinesEndWithCrLfWhateverTheTemplateUsed)
{
    THtmlMaker maker;
    // A bare CR, a bare LF and CR LF each become one CR LF, and a last line without a break gains
    // one. Empty input stays empty rather than becoming a lone CR LF, and "a\n\nb" keeps its blank
    // line.
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {u""_s, u""_s},
        {u"line"_s, u"line\r\n"_s},
        {u"line\r\n"_s, u"line\r\n"_s},
        {u"a\nb\n"_s, u"a\r\nb\r\n"_s},
        {u"a\rb\r\nc"_s, u"a\r\nb\r\nc\r\n"_s},
        {u"a\n\nb"_s, u"a\r\n\r\nb\r\n"_s},
    };
    // None of these texts has a tag, so head and tail expansion must agree on them exactly.
    for (const auto& c : cases) {
        EXPECT_EQ(maker.MakeHead(c.in), c.out);
        EXPECT_EQ(maker.MakeTail(c.in), c.out);
    }
}

// Param names match in any case. A tag the item template does not know, an empty param, and
// update_day (filled only in head and tail) all expand to nothing. Description markup passes
// through unchanged.
TEST(HtmlMakerTest, ItemTagsInAnyCase)
{
    // One maker serves every case, so expansion must keep no state from one MakeItems call to the
    // next.
    THtmlMaker maker;
    const struct
    {
        const char16_t* param;
        const char16_t* value;
    } cases[] = {
        {u"genre", u"ジャンル"},
        {u"DELIVERYDATE_YEAR", u"2015"},
        {u"deliverydate_month", u"2"},
        {u"DeliveryDate_Day", u"9"},
        {u"calcstartdate_year", u"2015"},
        {u"calcstartdate_month", u"2"},
        {u"calcstartdate_day", u"1"},
        {u"calcenddate_year", u"2015"},
        {u"calcenddate_month", u"2"},
        {u"calcenddate_day", u"28"},
        {u"weburl", u"http://r/daily/"},
        {u"guid", u"guid-1"},
        {u"title", u"題名"},
        {u"itemname", u"品名"},
        {u"link", u"http://item/1"},
        {u"rank", u"3"},
        {u"Rank", u"3"},
        {u"RANK", u"3"},
        {u"price", u"12800"},
        {u"image64url", u"http://img/64.jpg"},
        {u"image128url", u"http://img/128.jpg"},
        {u"shopname", u"店"},
        {u"shopurl", u"shop-a"},
        {u"reviewurl", u"http://review/1"},
        {u"description", u"説明 <b>as is</b>"},
        {u"reviewnum", u"123"},
        {u"reviewnum_i", u"1.23"},
        {u"reviewave", u"456"},
        {u"REVIEWAVE_I", u"4.56"},
        {u"mobileurl", u"http://m/1"},
        {u"update_day", u""},
        {u"unknown", u""},
        {u"", u""},
    };
    for (const auto& c : cases) {
        const QString param = QString::fromUtf16(c.param);
        // Each expected value is followed by the template line's CR LF and the list's trailing
        // one. The param name is printed when a case fails.
        EXPECT_EQ(maker.MakeItems(u"["_s + Tag(param) + u"]"_s, {FullItem()}),
                  u"["_s + QString::fromUtf16(c.value) + u"]\r\n\r\n"_s)
            << param.toStdString();
    }
}

// PARAM=rank is accepted without quotes, and when param appears twice the first one wins, giving
// rank (3) rather than price. A tag named q, a p with no param and a p with another attribute are
// each removed, so only the separators and x remain.
TEST(HtmlMakerTest, TagNameIsPInEitherCaseAndParamNameIgnoresCase)
{
    THtmlMaker maker;
    const std::vector<TItem> items{FullItem()};
    EXPECT_EQ(maker.MakeItems(u"<#P PARAM=rank>|<#p Param=\"rank\" param=\"price\">"_s, items),
              u"3|3\r\n\r\n"_s);
    EXPECT_EQ(maker.MakeItems(u"<#q param=\"rank\">|<#p>|<#p other=\"rank\">|x"_s, items), u"|||x\r\n\r\n"_s);
}

// The value is divided by 100 and always shows two decimals. The sign stays in front for a value
// below one: -5 gives -0.05. There is no grouping: 123456 gives 1234.56.
TEST(HtmlMakerTest, HundredthsKeepTwoDecimals)
{
    const struct
    {
        int value;
        const char16_t* text;
    } cases[] = {{5, u"0.05"},   {450, u"4.50"}, {0, u"0.00"},
                 {100, u"1.00"}, {-5, u"-0.05"}, {123456, u"1234.56"}};
    THtmlMaker maker;
    for (const auto& c : cases) {
        TItem item;
        item.ReviewNum = c.value;
        item.ReviewAve = c.value;
        EXPECT_EQ(maker.MakeItems(Tag(u"reviewnum_i"_s) + u"/"_s + Tag(u"reviewave_i"_s), {item}),
                  QString::fromUtf16(c.text) + u"/"_s + QString::fromUtf16(c.text) + u"\r\n\r\n"_s);
    }
}

// A default TItem has zero dates, and a zero TDateTime reads as 30 December 1899. This shows that
// every date tag is taken from its own field and is written without zero padding.
TEST(HtmlMakerTest, DateTagsOverAZeroDate)
{
    THtmlMaker maker;
    const QString text =
        maker.MakeItems(Tag(u"deliverydate_year"_s) + u"-"_s + Tag(u"calcstartdate_month"_s) + u"-"_s +
                            Tag(u"calcenddate_day"_s),
                        {TItem()});
    EXPECT_EQ(text, u"1899-12-30\r\n\r\n"_s);
}

// Head and tail share one tag syntax. The update tags give today's date in any case, while item
// tags such as rank and unknown ones like x expand to nothing.
TEST(HtmlMakerTest, HeadAndTailTagsGiveToday)
{
    THtmlMaker maker;
    const QString tmpl = u"<#p param=\"UPDATE_YEAR\">/<#P param=\"update_month\">/<#p param=\"Update_Day\">"
                         u"|<#p param=\"rank\">|<#p param=\"x\">"_s;
    // The date is sampled before and after expansion, so the test still passes if midnight falls
    // between the two calls.
    const QDate before = QDate::currentDate();
    const QString head = maker.MakeHead(tmpl);
    const QString tail = maker.MakeTail(tmpl);
    const QDate after = QDate::currentDate();
    // Month and day are unpadded, as in 2015/2/9.
    const auto expected = [](QDate d) {
        return u"%1/%2/%3||\r\n"_s.arg(d.year()).arg(d.month()).arg(d.day());
    };
    EXPECT_TRUE(head == expected(before) || head == expected(after)) << head.toStdString();
    EXPECT_TRUE(tail == expected(before) || tail == expected(after)) << tail.toStdString();
}

TEST(HtmlMakerTest, DefaultTemplates)
{
    // The shop dialog's templates, line by line and byte for byte, joined by CR LF.
    const QStringList headLines = {
        uR"(<html><head>)"_s,
        uR"(<meta http-equiv="Content-Type" content="text/html; charset=x-euc-jp">)"_s,
        uR"(<meta http-equiv="Content-Language" content="ja">)"_s,
        uR"(<title>Ravelstone</title>)"_s,
        uR"(<style type="text/css">)"_s,
        uR"(img.item { border:none; float:left; margin-right:10px; padding-bottom:20px; })"_s,
        uR"(p.genre { font-size: 80% })"_s,
        uR"(div { clear:both; border-bottom:dotted 1px #CCC; })"_s,
        uR"(</style>)"_s,
        uR"(</head>)"_s,
        uR"(<body>)"_s,
        uR"(<p><#p param="UPDATE_MONTH">月<#p param="UPDATE_DAY">日更新</p>)"_s,
    };
    // Adjacent raw literals join into one list entry, so the second and fourth entries are each a
    // single long template line. There are six entries in all.
    const QStringList itemLines = {
        uR"(<div>)"_s,
        uR"(<p><img src="rank_<#p param="RANK">.gif" alt="<#p param="RANK">位" class="rank"><br>)"_s,
        uR"(<a href="<#p param="LINK">" target="_blank"><img src="<#p param="IMAGE64URL">" border="0" )"
        uR"(alt="<#p param="ITEMNAME">" class="item"></a>)"_s,
        uR"(<a href="<#p param="LINK">" target="_blank"><#p param="TITLE"></a></p>)"_s,
        uR"(<p align="right" class="genre">ジャンル：<a href="<#p param="WEBURL">" target="_blank">)"
        uR"(<#p param="GENRE"></a>(<#p param="CALCSTARTDATE_YEAR">年<#p param="CALCSTARTDATE_MONTH">月)"
        uR"(<#p param="CALCSTARTDATE_DAY">日～<#p param="CALCENDDATE_YEAR">年<#p param="CALCENDDATE_MONTH">)"
        uR"(月<#p param="CALCENDDATE_DAY">日)</p>)"_s,
        uR"(</div>)"_s,
    };
    const QStringList tailLines = {u"</body>"_s, u"</html>"_s};
    // Comparing the split lines first shows which line differs. The joined comparisons then
    // confirm that the default templates end without a trailing CR LF.
    EXPECT_EQ(DefaultHtmlHead().split(u"\r\n"_s), headLines);
    EXPECT_EQ(DefaultHtmlItem().split(u"\r\n"_s), itemLines);
    EXPECT_EQ(DefaultHtmlTail().split(u"\r\n"_s), tailLines);
    EXPECT_EQ(DefaultHtmlHead(), headLines.join(u"\r\n"_s));
    EXPECT_EQ(DefaultHtmlItem(), itemLines.join(u"\r\n"_s));
    EXPECT_EQ(DefaultHtmlTail(), tailLines.join(u"\r\n"_s));

    THtmlMaker maker;
    TItem item = FullItem();
    // The item template starts with <div>, so lines[1] is the rank image line and lines[4] is the
    // genre line with the calculation period.
    const QStringList lines = maker.MakeItems(DefaultHtmlItem(), {item}).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 8); // six lines, the item's CR LF and the list's
    EXPECT_EQ(lines[1], u"<p><img src=\"rank_3.gif\" alt=\"3位\" class=\"rank\"><br>"_s);
    EXPECT_EQ(lines[2],
              u"<a href=\"http://item/1\" target=\"_blank\"><img src=\"http://img/64.jpg\" border=\"0\" "
              u"alt=\"品名\" class=\"item\"></a>"_s);
    EXPECT_EQ(lines[4], u"<p align=\"right\" class=\"genre\">ジャンル：<a href=\"http://r/daily/\" "
                        u"target=\"_blank\">ジャンル</a>(2015年2月1日～2015年2月28日)</p>"_s);

    const QDate today = QDate::currentDate();
    const QString head = maker.MakeHead(DefaultHtmlHead());
    // The date check is skipped when the day changed during the test.
    EXPECT_TRUE(head.endsWith(u"<p>%1月%2日更新</p>\r\n"_s.arg(today.month()).arg(today.day())) ||
                QDate::currentDate() != today)
        << head.toStdString();
}

namespace {

// The stored 20-item daily feed as the page maker reads it back: markup in descriptions, "&" in
// picture addresses, Japanese everywhere.
std::vector<TItem> DailyFeedItems()
{
    // The fixture feed is read back the way the stored page maker reads it.
    const TRakuenRankingRss rss =
        ParseRankingRssXml(ReadFeedFixture(u"feed_daily_20.xml"_s), EncodeDate(2015, 2, 8));
    std::vector<TItem> items;
    // Each feed item is copied together with its channel-level genre, dates and web address, since
    // TItem carries both per-item and per-channel values.
    for (const TRakuenRankingRss::TItem& i : rss.Item)
        items.emplace_back(rss.genre, rss.lastBuildDate, rss.calcStartDate, rss.calcEndDate, rss.WebUrl,
                           i.guid, i.title, i.itemname, i.link, i.rank, i.price, i.image64url, i.image128url,
                           i.shopname, i.shopurl, i.reviewurl, i.description, i.reviewnum, i.reviewave,
                           i.mobileurl);
    return items;
}

// The default item template with every value put in as it is stored.
QString DefaultItemAsStored(const TItem& item)
{
    // This supplies the CR LF of the template's last line. The caller appends the list's second CR
    // LF.
    QString text = DefaultHtmlItem() + u"\r\n"_s;
    const std::pair<const char16_t*, QString> values[] = {
        {u"RANK", QString::number(item.Rank)},
        {u"LINK", item.Link},
        {u"IMAGE64URL", item.Image64Url},
        {u"ITEMNAME", item.ItemName},
        {u"TITLE", item.Title},
        {u"WEBURL", item.WebUrl},
        {u"GENRE", item.Genre},
        {u"CALCSTARTDATE_YEAR", u"2015"_s},
        {u"CALCSTARTDATE_MONTH", u"2"_s},
        {u"CALCSTARTDATE_DAY", u"7"_s},
        {u"CALCENDDATE_YEAR", u"2015"_s},
        {u"CALCENDDATE_MONTH", u"2"_s},
        {u"CALCENDDATE_DAY", u"7"_s},
    };
    // Replacement only hits tags spelled exactly as in DefaultHtmlItem, with upper-case param
    // names in double quotes.
    for (const auto& [param, value] : values)
        text.replace(Tag(QString::fromUtf16(param)), value);
    return text;
}

} // namespace

TEST(HtmlMakerTest, NormalFeedComesOutAsStored)
{
    std::vector<TItem> items = DailyFeedItems();
    ASSERT_EQ(items.size(), 20u);
    // These checks guard that the fixture really carries the markup the test claims stays as
    // stored.
    ASSERT_TRUE(items[0].Description.contains(u"<br />"_s));
    ASSERT_TRUE(items[1].Description.contains(u"<b>"_s));
    // Addresses with query strings, as affiliate links carry them.
    items[0].Link += u"?scid=af_link_txt&sc2id=123&amp;x=1"_s;
    items[0].Image64Url += u"&s=2"_s;
    THtmlMaker maker;

    QString expected;
    for (const TItem& item : items)
        expected += DefaultItemAsStored(item) + u"\r\n"_s;
    // The comparison is done as UTF-8 so that a failure shows the differing bytes.
    EXPECT_EQ(maker.MakeItems(DefaultHtmlItem(), items).toUtf8(), expected.toUtf8());
    const QStringList page = maker.Make(DefaultHtmlHead(), DefaultHtmlItem(), DefaultHtmlTail(), items);
    ASSERT_EQ(page.size(), 3);
    EXPECT_EQ(page[1].toUtf8(), expected.toUtf8());
    // Sanitised means the final page check accepted the values without falling back to escaping or
    // dropping them.
    EXPECT_EQ(maker.PageValues(), TPageValues::Sanitised);

    // Every value tag, each on a line of its own.
    const QStringList params = {u"genre"_s,     u"weburl"_s,  u"guid"_s,       u"title"_s,
                                u"itemname"_s,  u"link"_s,    u"image64url"_s, u"image128url"_s,
                                u"shopname"_s,  u"shopurl"_s, u"reviewurl"_s,  u"description"_s,
                                u"mobileurl"_s, u"price"_s};
    // The template uses LF breaks, and the expected text uses CR LF, so line normalisation is
    // checked again. Price goes through QString::number as a plain integer.
    QString tmpl;
    for (const QString& param : params)
        tmpl += param + u"="_s + Tag(param) + u"\n"_s;
    for (const TItem& item : items) {
        const QStringList stored = {item.Genre,      item.WebUrl,
                                    item.Guid,       item.Title,
                                    item.ItemName,   item.Link,
                                    item.Image64Url, item.Image128Url,
                                    item.ShopName,   item.ShopUrl,
                                    item.ReviewUrl,  item.Description,
                                    item.MobileUrl,  QString::number(item.Price)};
        QString lines;
        // The params and stored lists run in the same order, so index i pairs each tag with its
        // field.
        for (qsizetype i = 0; i < params.size(); ++i)
            lines += params[i] + u"="_s + stored[i] + u"\r\n"_s;
        EXPECT_EQ(maker.MakeItems(tmpl, {item}).toUtf8(), (lines + u"\r\n"_s).toUtf8())
            << item.Guid.toStdString();
    }
}

// Addresses and attribute values from the feed are hostile here; each check below shows how one of
// them is neutralised.
TEST(HtmlMakerTest, HostileFeedValuesBringNoScriptIntoThePage)
{
    TItem item = FullItem();
    item.Title = u"題名<script>alert(1)</script>"_s;
    item.ItemName = u"品名\" onerror=\"alert(2)"_s;
    item.Link = u"javascript:alert(3)"_s;
    item.Image64Url = u"http://img/64.jpg\" onerror=\"alert(4)"_s;
    item.WebUrl = u"&#106;avascript:alert(5)"_s;
    item.Genre = u"<img src=x onerror=alert(6)>ジャンル"_s;
    THtmlMaker maker;
    const QStringList lines = maker.MakeItems(DefaultHtmlItem(), {item}).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 8);
    // The javascript: link becomes an empty href. A quote inside an image address is
    // percent-encoded (%22), while the same quote in the alt attribute becomes &quot;. In both
    // cases the value cannot close its attribute.
    EXPECT_EQ(lines[2],
              u"<a href=\"\" target=\"_blank\"><img src=\"http://img/64.jpg%22 onerror=%22alert(4)\" "
              u"border=\"0\" alt=\"品名&quot; onerror=&quot;alert(2)\" class=\"item\"></a>"_s);
    // The script element in the title is removed together with its content, and the harmless text
    // before it stays.
    EXPECT_EQ(lines[3], u"<a href=\"\" target=\"_blank\">題名</a></p>"_s);
    // The character-reference form of javascript: is also emptied, so addresses are judged after
    // their references are decoded. In the genre value the img element stays but loses its onerror
    // attribute.
    EXPECT_TRUE(lines[4].startsWith(
        u"<p align=\"right\" class=\"genre\">ジャンル：<a href=\"\" target=\"_blank\"><img src=x >ジャンル</a>"_s))
        << lines[4].toStdString();
}

// A value is written for the place the template gives it: a quote cannot end the attribute it
// stands in, and where neither text nor a quoted attribute holds it, it is plain text.
TEST(HtmlMakerTest, ValuesAreWrittenForWhereTheyStand)
{
    // The quote, the markup and the apostrophes in the item name, and the apostrophes in the link,
    // show which characters each context has to change.
    TItem item = FullItem();
    item.ItemName = u"16\" <b>モニター</b> 'x'"_s;
    item.Link = u"http://item/1?a='b'"_s;
    const struct
    {
        QString Template;
        QString Out;
    } cases[] = {
        {u"<p><#p param=\"itemname\"></p>"_s, u"<p>16\" <b>モニター</b> 'x'</p>"_s},
        {u"<p title=\"<#p param=\"itemname\">\">"_s, u"<p title=\"16&quot; <b>モニター</b> 'x'\">"_s},
        {u"<p title='<#p param=\"itemname\">'>"_s, u"<p title='16\" <b>モニター</b> &#39;x&#39;'>"_s},
        {u"<p title=<#p param=\"itemname\">>"_s,
         u"<p title=16&#34;&#32;&#60;b&#62;モニター&#60;&#47;b&#62;&#32;&#39;x&#39;>"_s},
        {u"<!-- <#p param=\"rank\">: <#p param=\"itemname\"> -->"_s,
         u"<!-- 3: 16&#34;&#32;&#60;b&#62;モニター&#60;&#47;b&#62;&#32;&#39;x&#39; -->"_s},
        {u"<textarea><#p param=\"itemname\"></textarea>"_s,
         u"<textarea>16&#34;&#32;&#60;b&#62;モニター&#60;&#47;b&#62;&#32;&#39;x&#39;</textarea>"_s},
        {u"<a href='<#p param=\"link\">'><#p param=\"title\"></a>"_s,
         u"<a href='http://item/1?a=%27b%27'>題名</a>"_s},
        {u"<a href=<#p param=\"link\">>"_s,
         u"<a href=http&#58;&#47;&#47;item&#47;1&#63;a&#61;&#37;27b&#37;27>"_s},
        // Inside script the template holds in an attribute, where references are decoded before the
        // script reads it: escaped for script.
        {u"<a onclick=\"f('<#p param=\"itemname\">')\">"_s,
         u"<a onclick=\"f('16\\u0022\\u0020\\u003Cb\\u003Eモニター\\u003C\\u002Fb\\u003E\\u0020\\u0027x\\u0027')\">"_s},
        {u"<a onclick=f(<#p param=\"rank\">,'<#p param=\"link\">')>"_s,
         u"<a onclick=f(3,'http\\u003A\\u002F\\u002Fitem\\u002F1\\u003Fa\\u003D\\u002527b\\u002527')>"_s},
        // Numbers the program writes itself are script's numbers as they are.
        {u"<a onclick=\"f(<#p param=\"reviewave_i\">,<#p param=\"rank\">)\">"_s,
         u"<a onclick=\"f(4.56,3)\">"_s},
        // Script in SVG reads references as well.
        {u"<svg><script>f('<#p param=\"itemname\">')</script></svg>"_s,
         u"<svg><script>f('16\\u0022\\u0020\\u003Cb\\u003Eモニター\\u003C\\u002Fb\\u003E\\u0020\\u0027x\\u0027')</script></svg>"_s},
        // A document of its own: references are decoded once for the attribute, once for the document.
        {u"<iframe srcdoc=\"<#p param=\"itemname\">\"></iframe>"_s,
         u"<iframe srcdoc=\"16&#38;&#35;34&#59;&#38;&#35;32&#59;&#38;&#35;60&#59;b&#38;&#35;62&#59;モニター&#38;&#35;60&#59;&#38;&#35;47&#59;b&#38;&#35;62&#59;&#38;&#35;32&#59;&#38;&#35;39&#59;x&#38;&#35;39&#59;\"></iframe>"_s},
        {u"<a href=\"javascript:f('<#p param=\"itemname\">')\">"_s,
         u"<a href=\"javascript:f('16\\u0022\\u0020\\u003Cb\\u003Eモニター\\u003C\\u002Fb\\u003E\\u0020\\u0027x\\u0027')\">"_s},
    };
    // Each case gives one item and one template line, so the output is the expected line plus two
    // CR LFs.
    THtmlMaker maker;
    for (const auto& c : cases)
        EXPECT_EQ(maker.MakeItems(c.Template, {item}), c.Out + u"\r\n\r\n"_s) << c.Template.toStdString();

    // The default item template puts the item name into alt="...".
    const QStringList lines = maker.MakeItems(DefaultHtmlItem(), {item}).split(u"\r\n"_s);
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[2].contains(u" alt=\"16&quot; <b>モニター</b> 'x'\" class=\"item\">"_s))
        << lines[2].toStdString();
}

// The page goes out in EUC-JP, where a character it lacks is written "?", a dash "-" and a lone
// surrogate not at all: a value is judged by what the page's bytes will say.
TEST(HtmlMakerTest, ValuesAreJudgedAsThePageCarriesThem)
{
    // A lone high surrogate is dropped by the page encoding, so text around it can join into
    // markup.
    const QString surrogate(QChar(0xD800));
    const struct
    {
        QString Template;
        QString Value;
        QString Out;
    } cases[] = {
        {u"<p><#p param=\"title\"></p>"_s, u"<\U0001F600<!--x><img src=x onerror=alert(1)>-->"_s,
         u"<p>&lt;?&lt;!--x&gt;&lt;img src=x &gt;--&gt;</p>"_s},
        {u"<p><#p param=\"title\"></p>"_s, u"<"_s + surrogate + u"img src=x onerror=alert(1)>"_s,
         u"<p><img src=x ></p>"_s},
        {u"<p><#p param=\"title\"></p>"_s, u"<!-- \u2013-><img src=x onerror=alert(1)> -->"_s,
         u"<p>&lt;!-- --&gt;&lt;img src=x &gt; --&gt;</p>"_s},
        {u"<a href=\"<#p param=\"link\">\">"_s, u"java"_s + surrogate + u"script:alert(1)"_s,
         u"<a href=\"\">"_s},
        {u"<!-- <#p param=\"title\"> -->"_s, u"\u2013\u2013"_s, u"<!-- &#45;&#45; -->"_s},
        // Harmless either way: kept as they are.
        {u"<p><#p param=\"title\"></p>"_s, u"2013\u20132014年 \u00A51,000 \U0001F600 <b>限定</b>"_s,
         u"<p>2013\u20132014年 \u00A51,000 \U0001F600 <b>限定</b></p>"_s},
        {u"<a href=\"<#p param=\"link\">\">"_s, u"http://item.example/\U0001F600?a=1&b=2"_s,
         u"<a href=\"http://item.example/\U0001F600?a=1&b=2\">"_s},
    };
    // Each value is judged in its converted form, but the harmless cases show that the output
    // keeps the original characters (en dash, yen sign, emoji) unchanged.
    THtmlMaker maker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Template.toStdString() + " <- " + c.Value.toStdString());
        TItem item = FullItem();
        item.Title = c.Value;
        item.Link = c.Value;
        EXPECT_EQ(maker.MakeItems(c.Template, {item}), c.Out + u"\r\n\r\n"_s);
        // Running the same item through Make shows that the final page check agrees with MakeItems
        // and reports Sanitised.
        const QStringList page = maker.Make(u"<body>"_s, c.Template, u"</body>"_s, {item});
        EXPECT_EQ(maker.PageValues(), TPageValues::Sanitised);
        EXPECT_EQ(page[1], c.Out + u"\r\n\r\n"_s);
    }
}

// The last check of a page: with its values in, it holds no script-capable construct that its
// templates alone do not; otherwise every value is written as plain text, or, should even that
// make script, left out.
TEST(HtmlMakerTest, APageWithMoreScriptThanItsTemplatesIsMadeAgain)
{
    // The head and tail have no tags, so the whole difference between template and page lies in
    // the item part.
    const QString head = u"<html><body>"_s;
    const QString tail = u"</body></html>"_s;
    const struct
    {
        QString Template;
        QString Title;
        TPageValues Values;
        QString Items;
    } cases[] = {
        {u"<a href=\"<#p param=\"title\">\"><#p param=\"rank\"></a>"_s, u"題名"_s, TPageValues::Sanitised,
         u"<a href=\"題名\">3</a>"_s},
        // A user's template takes a title for an address.
        {u"<a href=\"<#p param=\"title\">\"><#p param=\"rank\"></a>"_s, u"&#106;avascript:alert(1)"_s,
         TPageValues::Escaped, u"<a href=\"&#38;&#35;106&#59;avascript&#58;alert&#40;1&#41;\">3</a>"_s},
        {u"<a href=\"<#p param=\"title\">\"><#p param=\"rank\"></a>"_s, u"javascript:alert(1)"_s,
         TPageValues::LeftOut, u"<a href=\"\"></a>"_s},
        {u"<div <#p param=\"title\">>x</div>"_s, u"onclick"_s, TPageValues::LeftOut, u"<div >x</div>"_s},
        {u"<<#p param=\"title\">>x"_s, u"script"_s, TPageValues::LeftOut, u"<>x"_s},
        // What the templates hold themselves stays.
        {u"<img src=x onerror=\"f(<#p param=\"rank\">)\" alt=\"<#p param=\"title\">\">"_s, u"題名"_s,
         TPageValues::Sanitised, u"<img src=x onerror=\"f(3)\" alt=\"題名\">"_s},
        // Thousands of elements left open: too deep for the tree reading, whose cost grows with the
        // square of the depth.
        {u"<#p param=\"title\">"_s, u"<li><dd>"_s.repeated(2100), TPageValues::Escaped,
         EscapeHtmlValue(u"<li><dd>"_s.repeated(2100))},
        {u"<#p param=\"title\">"_s, u"<li><dd></dd></li>"_s.repeated(2100), TPageValues::Sanitised,
         u"<li><dd></dd></li>"_s.repeated(2100)},
    };
    // For each case, Escaped writes every ASCII punctuation mark as a numeric reference, while the
    // rank is still written as 3. LeftOut drops every value, the rank too, leaving the template
    // alone.
    THtmlMaker maker;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Template.toStdString() + " <- " + c.Title.left(60).toStdString());
        TItem item = FullItem();
        item.Title = c.Title;
        const QStringList page = maker.Make(head, c.Template, tail, {item});
        EXPECT_EQ(maker.PageValues(), c.Values);
        // Whichever way the values end up written, the page keeps its three parts with their usual
        // CR LF endings.
        EXPECT_EQ(page, (QStringList{head + u"\r\n"_s, c.Items + u"\r\n\r\n"_s, tail + u"\r\n"_s}));
    }
}

// Every feed value a user's template can name goes through the sanitiser, addresses through the
// one that keeps them inside their quoted attribute.
TEST(HtmlMakerTest, EveryFeedTextTagIsSanitised)
{
    // The address field is set only for fields passed through SanitizeHtmlAddress. shopurl is
    // marked false and goes through the text sanitiser.
    const struct
    {
        const char16_t* Param;
        QString TItem::*Field;
        bool Address;
    } tags[] = {
        {u"genre", &TItem::Genre, false},
        {u"weburl", &TItem::WebUrl, true},
        {u"guid", &TItem::Guid, false},
        {u"title", &TItem::Title, false},
        {u"itemname", &TItem::ItemName, false},
        {u"link", &TItem::Link, true},
        {u"image64url", &TItem::Image64Url, true},
        {u"image128url", &TItem::Image128Url, true},
        {u"shopname", &TItem::ShopName, false},
        {u"shopurl", &TItem::ShopUrl, false},
        {u"reviewurl", &TItem::ReviewUrl, true},
        {u"description", &TItem::Description, false},
        {u"mobileurl", &TItem::MobileUrl, true},
    };
    const QString hostile[] = {
        u"javascript:alert(1)"_s,
        u"http://x.example/a\" onerror=\"alert(2)"_s,
        u"<SCRIPT>alert(3)</SCRIPT><img src=x onerror=alert(4)>"_s,
    };
    // A bare tag stands in text, so each output must equal exactly what the chosen sanitiser makes
    // of the value.
    THtmlMaker maker;
    for (const auto& tag : tags) {
        const QString param = QString::fromUtf16(tag.Param);
        for (const QString& value : hostile) {
            SCOPED_TRACE(param.toStdString() + " <- " + value.toStdString());
            TItem item = FullItem();
            // Through the member pointer, only the field named by the tag changes and the rest of
            // FullItem stays as it is.
            item.*tag.Field = value;
            const QString out = maker.MakeItems(u"<#p param=\""_s + param + u"\">"_s, {item});
            EXPECT_EQ(out,
                      (tag.Address ? SanitizeHtmlAddress(value) : SanitizeHtmlText(value)) + u"\r\n\r\n"_s);
            EXPECT_FALSE(out.contains(u"<script"_s, Qt::CaseInsensitive));
            // The javascript: check applies only to address fields, because in text a harmless
            // "javascript:" string may stay.
            EXPECT_TRUE(!tag.Address || !out.contains(u"javascript:"_s, Qt::CaseInsensitive));
        }
    }
}

// Each repeat adds 10 digits plus a 17-character tag, so the single line is about 540,000
// characters long. Every tag there must still be found and expanded to 7.
TEST(HtmlMakerTest, NoLimitOnLineLength)
{
    // One line far beyond any read buffer, with tags spread through it.
    QString line;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        line += u"0123456789"_s + Tag(u"rank"_s);
        expected += u"01234567897"_s;
    }
    THtmlMaker maker;
    EXPECT_EQ(maker.MakeItems(line, {RankedItem(7)}), expected + u"\r\n\r\n"_s);
}

// The fixture supplies TempPath, TempDir and WriteFileBytes.
class TemplateFileTest : public TempHomeTest
{
};

// The TShop arguments are laid out so the head comes from an existing file and the tail from a
// missing one.
TEST_F(TemplateFileTest, AnExistingFileReplacesTheStoredText)
{
    const QString head = TempPath(u"head.html"_s);
    WriteFileBytes(head, QByteArray("<html>file head\n"));
    TShop shop(1, u"s"_s, u""_s, 5, 20, head, u"stored head"_s, u"item"_s, TempPath(u"missing.html"_s),
               u"stored tail"_s);
    // The file's text wins over the stored head and keeps its own LF, so no line ending is changed
    // at load time. The missing tail file falls back to the stored text.
    EXPECT_EQ(shop.GetHtmlHeadText(), u"<html>file head\n"_s);
    EXPECT_EQ(shop.GetHtmlTailText(), u"stored tail"_s);
    // An empty path, like a folder path, gives back the stored text.
    EXPECT_EQ(LoadTemplateText(QString(), u"stored"_s), u"stored"_s);
    EXPECT_EQ(LoadTemplateText(TempDir(), u"stored"_s), u"stored"_s); // a folder is no template
}

// A byte-order mark selects UTF-8, UTF-16LE or UTF-16BE. With no mark the file is read as
// Shift-JIS.
TEST_F(TemplateFileTest, ByteOrderMarkChoosesTheEncoding)
{
    // Decoding gives the Windows forms of the JIS characters (U+2212 becomes U+FF0D).
    const QString text = u"見出し～−"_s;
    const QString decoded = u"見出し～－"_s;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le",
         QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
        {"utf16be",
         [&] {
             // The big-endian bytes are built by hand, high byte first, after the FE FF mark.
             QByteArray b("\xFE\xFF");
             for (QChar c : text)
                 b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
             return b;
         }()},
        // No mark: Shift-JIS (code page 932).
        {"sjis", QByteArray("\x8C\xA9\x8F\x6F\x82\xB5\x81\x60\x81\x7C")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TempPath(QString::fromLatin1(c.name));
        WriteFileBytes(path, c.bytes);
        // Every encoding must produce the same Windows-form text.
        EXPECT_EQ(LoadTemplateText(path, u"stored"_s), decoded);
    }
}

TEST_F(TemplateFileTest, UnreadableFileRaisesAnErrorNamingIt)
{
    // Reading from the start of this process's memory map fails even for the superuser.
    const QString path = TempPath(u"broken head.html"_s);
    // The link must be created, or the test would check a missing file, which falls back quietly
    // instead of raising.
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, path));
    try {
        LoadTemplateText(path, u"stored"_s);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the message is checked, so the error has to name the path the user gave, spaces
        // included.
        EXPECT_TRUE(e.Message().contains(path)) << e.what();
    }
}

namespace {

// Each test starts from a database created at schema version 6.
class ShopItemsTest : public RankingDbTest
{
protected:
    void SetUp() override
    {
        RankingDbTest::SetUp();
        CreateAtVersion6();
    }

    int AddGenre(const QString& genre, TDateTime built, TDateTime start, TDateTime end)
    {
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(u"insert into GENRE (ID, GENRE, LASTBUILDDATE, CALCSTARTDATE, CALCENDDATE, WEBURL) values "
                  u"(gen_id(GENRE_SEQ, 1), :GENRE, :B, :S, :E, :W) returning ID"_s);
        q->ParamByName(u"GENRE"_s).SetAsString(genre);
        q->ParamByName(u"B"_s).SetAsDateTime(built);
        q->ParamByName(u"S"_s).SetAsDateTime(start);
        q->ParamByName(u"E"_s).SetAsDateTime(end);
        q->ParamByName(u"W"_s).SetAsString(u"http://r/"_s + genre);
        q->ExecSQL();
        const int id = q->FieldByName(u"ID"_s).AsInteger();
        Conn().Commit();
        return id;
    }

    // Only the columns GetShopItems needs are filled. Price and reviews are fixed values, and
    // TITLE is built from the guid.
    void AddItem(int genreId, const QString& shop, int rank, const QString& guid)
    {
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(u"insert into ITEM (ID, GENRE_ID, GUID, TITLE, RANK, PRICE, SHOPURL, REVIEWNUM, REVIEWAVE) "
                  u"values (gen_id(ITEM_SEQ, 1), :G, :GUID, :T, :R, 100, :S, 1, 2)"_s);
        q->ParamByName(u"G"_s).SetAsInteger(genreId);
        q->ParamByName(u"GUID"_s).SetAsString(guid);
        q->ParamByName(u"T"_s).SetAsString(u"title "_s + guid);
        q->ParamByName(u"R"_s).SetAsInteger(rank);
        q->ParamByName(u"S"_s).SetAsString(shop);
        q->ExecSQL();
        Conn().Commit();
    }

    static QStringList Guids(const std::vector<TItem>& items)
    {
        QStringList guids;
        for (const TItem& i : items)
            guids << i.Guid;
        return guids;
    }
};

} // namespace

// The third argument of GetShopItems is an inclusive worst rank, and the fourth caps the count
// after ordering. An older build date comes later even at rank 1. Shop names match with case, so
// "Shop" stays out.
TEST_F(ShopItemsTest, NewestFeedFirstThenRankWithinTheWorstRank)
{
    const int oldDaily =
        AddGenre(u"daily"_s, EncodeDate(2015, 2, 8), EncodeDate(2015, 2, 7), EncodeDate(2015, 2, 7));
    const int newDaily =
        AddGenre(u"daily"_s, EncodeDate(2015, 2, 9), EncodeDate(2015, 2, 8), EncodeDate(2015, 2, 8));
    const int newWeekly =
        AddGenre(u"weekly"_s, EncodeDate(2015, 2, 9), EncodeDate(2015, 2, 8), EncodeDate(2015, 2, 8));
    AddItem(oldDaily, u"shop"_s, 1, u"old-1"_s);
    AddItem(newDaily, u"shop"_s, 4, u"new-4"_s);
    AddItem(newWeekly, u"shop"_s, 2, u"weekly-2"_s);
    AddItem(newDaily, u"shop"_s, 6, u"new-6"_s); // worse than the worst rank
    AddItem(newDaily, u"Shop"_s, 1, u"other-shop"_s);

    // Same build date and period: the two pages' items mix by rank.
    EXPECT_EQ(Guids(GetShopItems(Conn(), u"shop"_s, 5, 20)), (QStringList{"weekly-2", "new-4", "old-1"}));
    EXPECT_EQ(Guids(GetShopItems(Conn(), u"shop"_s, 5, 2)), (QStringList{"weekly-2", "new-4"}));
    EXPECT_EQ(Guids(GetShopItems(Conn(), u"shop"_s, 6, 20)),
              (QStringList{"weekly-2", "new-4", "new-6", "old-1"}));
    EXPECT_TRUE(GetShopItems(Conn(), u"nobody"_s, 5, 20).empty());
}

TEST_F(ShopItemsTest, RowsReadEveryColumnAndNullsAsEmpty)
{
    const int genre = AddGenre(u"総合"_s, EncodeDateTime(2015, 2, 9, 7, 1, 2, 300), EncodeDate(2015, 2, 1),
                               EncodeDate(2015, 2, 28));
    auto q = TRankingDatabase::GetQuery(Conn());
    // The insert gives no column list, so it depends on the version-6 ITEM column order: ID,
    // GENRE_ID, GUID, TITLE, ITEMNAME, LINK, RANK, PRICE, IMAGE64URL, IMAGE128URL, SHOPNAME,
    // SHOPURL, REVIEWURL, DESCRIPTION, REVIEWNUM, REVIEWAVE, MOBILEURL.
    q->SetSQL(
        u"insert into ITEM values (gen_id(ITEM_SEQ, 1), :G, 'g1', 't', 'n', 'l', 3, 12800, 'i64', 'i128', "
        u"'店', 'shop', 'rv', 'd', 123, 456, 'm')"_s);
    q->ParamByName(u"G"_s).SetAsInteger(genre);
    q->ExecSQL();
    // The second genre and item leave every other column null, including RANK.
    TRankingDatabase::ExecuteSQL(Conn(), {u"insert into GENRE (ID, WEBURL) values (100, 'w')"_s,
                                          u"insert into ITEM (ID, GENRE_ID, GUID, SHOPURL) values (100, 100, "
                                          u"'g2', 'shop')"_s});
    Conn().Commit();

    const std::vector<TItem> items = GetShopItems(Conn(), u"shop"_s, 5, 20);
    ASSERT_EQ(items.size(), 1u); // the row without a rank is no ranked item
    const TItem& i = items[0];
    EXPECT_EQ(i.Genre, u"総合"_s);
    // The 300 milliseconds of the build time must survive the database round trip.
    EXPECT_TRUE(SameDateTime(i.LastBuildDate, EncodeDateTime(2015, 2, 9, 7, 1, 2, 300)));
    EXPECT_TRUE(SameDateTime(i.CalcStartDate, EncodeDate(2015, 2, 1)));
    EXPECT_TRUE(SameDateTime(i.CalcEndDate, EncodeDate(2015, 2, 28)));
    EXPECT_EQ(i.WebUrl, u"http://r/総合"_s);
    EXPECT_EQ(QStringList({i.Guid, i.Title, i.ItemName, i.Link, i.Image64Url, i.Image128Url, i.ShopName,
                           i.ShopUrl, i.ReviewUrl, i.Description, i.MobileUrl}),
              (QStringList{"g1", "t", "n", "l", "i64", "i128", "店", "shop", "rv", "d", "m"}));
    EXPECT_EQ(i.Rank, 3);
    EXPECT_EQ(i.Price, 12800);
    EXPECT_EQ(i.ReviewNum, 123);
    EXPECT_EQ(i.ReviewAve, 456);

    // Nulls read through ReadItem directly.
    auto all = TRankingDatabase::GetQuery(Conn());
    // ReadItem reads a joined GENRE and ITEM row the same way GetShopItems does.
    all->SetSQL(u"select * from GENRE inner join ITEM on GENRE.ID=ITEM.GENRE_ID where ITEM.ID=100"_s);
    all->Open();
    // The null columns read as an empty QString, 0 and a default TDateTime instead of raising.
    const TItem empty = ReadItem(*all);
    EXPECT_EQ(empty.Guid, u"g2"_s);
    EXPECT_EQ(empty.Genre, QString());
    EXPECT_EQ(empty.Title, QString());
    EXPECT_EQ(empty.Rank, 0);
    EXPECT_EQ(empty.LastBuildDate, TDateTime());
}
