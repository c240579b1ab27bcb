// The typed view over parsed feeds: binding, lookups by name, the integer and text readers.
#include "TRankingRss.h"
#include "VariantConvert.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<TXMLDocument> Load(const QString& xml)
{
    auto document = std::make_shared<TXMLDocument>();
    document->LoadFromXML(xml);
    return document;
}

TXMLchannelType Channel(const QString& channelContent)
{
    return GetRssBinding(
               Load(QStringLiteral("<rss version=\"2.0\"><channel>%1</channel></rss>").arg(channelContent)))
        .Get_channel();
}

TXMLitemType Item(const QString& itemContent)
{
    return Channel(QStringLiteral("<item>%1</item>").arg(itemContent)).Get_item().Get_item(0);
}

// The message of the exception a call raises, or "no error: <value>".
template <class F> std::string Outcome(F&& read)
{
    try {
        return "no error: " + QString::number(read()).toStdString();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
}

} // namespace

TEST(RankingRssView, BindsOnlyAnRssRootInTheEmptyNamespace)
{
    const struct
    {
        const char* Xml;
        bool Bound;
    } cases[] = {
        {"<rss version=\"2.0\"><channel/></rss>", true},
        {"", true}, // an empty document gets its rss element
        {"<html><head><title>404</title></head><body/></html>", false},
        {"<rss xmlns=\"http://purl.org/rss/1.0/\"><channel/></rss>", false},
        {"<r:rss xmlns:r=\"urn:feeds\"><channel/></r:rss>", false},
        {"<RSS><channel/></RSS>", false},
    };
    for (const auto& c : cases) {
        const TXMLrssType root = GetRssBinding(Load(QString::fromUtf8(c.Xml)));
        EXPECT_EQ(!root.IsEmpty(), c.Bound) << c.Xml;
    }
    EXPECT_TRUE(GetRssBinding(nullptr).IsEmpty());
    EXPECT_EQ(GetRssBinding(Load(QStringLiteral("<rss version=\"2.0\"/>"))).Get_version(),
              QStringLiteral("2.0"));
}

TEST(RankingRssView, MissingChildrenAreNewEmptyElements)
{
    const TXMLchannelType channel = Channel(QStringLiteral("<title>t</title>"));
    const TXMLgenreType genre = channel.Get_genre();
    ASSERT_FALSE(genre.IsEmpty());
    EXPECT_EQ(genre.Get_title(), QString());
    EXPECT_FALSE(channel.Get_image().IsEmpty());
    EXPECT_EQ(channel.Get_item().Count(), 0);
    EXPECT_EQ(channel.Get_lastBuildDate(), QString());

    // A guid made for one item neither becomes an item nor hides the next item's fields.
    const TXMLitemTypeList items =
        Channel(QStringLiteral("<item><title>一</title></item><item><title>二</title></item>")).Get_item();
    for (int i = 0; i < items.Count(); ++i) {
        const TXMLguidType guid = items.Get_item(i).Get_guid();
        ASSERT_FALSE(guid.IsEmpty());
        EXPECT_EQ(guid.Text(), QString());
        EXPECT_EQ(items.Get_item(i).Get_title(), i == 0 ? QStringLiteral("一") : QStringLiteral("二"));
    }
    EXPECT_EQ(items.Count(), 2);
}

TEST(RankingRssView, ItemsComeByPositionInDocumentOrder)
{
    // Neither an item under another default namespace nor an "items" element counts.
    const TXMLitemTypeList items =
        Channel(QStringLiteral(
                    "<item><title>一</title></item><items/><item xmlns=\"urn:x\"><title>x</title></item>"
                    "<title>c</title><item><title>二</title></item>"))
            .Get_item();
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Get_item(0).Get_title(), QStringLiteral("一"));
    EXPECT_EQ(items.Get_item(1).Get_title(), QStringLiteral("二"));
    EXPECT_THROW(items.Get_item(2), EListError);
    EXPECT_THROW(items.Get_item(-1), EListError);
}

TEST(RankingRssView, IntegerReader)
{
    const std::string nullCast = "Null型から Integer 型へのバリアント型変換はできません";
    const std::string textCast = "OleStr型から Integer 型へのバリアント型変換はできません";
    const struct
    {
        const char* Rank;
        std::string Outcome;
    } cases[] = {
        {"<rank>3</rank>", "no error: 3"},
        {"<rank>-2147483648</rank>", "no error: -2147483648"},
        {"<rank> +2147483647 </rank>", "no error: 2147483647"},
        {"<rank>1,234</rank>", "no error: 1234"},
        {"<rank>2.5</rank>", "no error: 2"}, // half to even, as the locale reader rounds
        {"<rank>3.5</rank>", "no error: 4"},
        {"<rank>$1F</rank>", "no error: 31"},
        {"<rank>True</rank>", "no error: 1"},
        {"<rank/>", nullCast},
        {"", nullCast},
        {"<rank>abc</rank>", textCast},
        {"<rank>2147483648</rank>", textCast},
        {"<rank>2147483647</rank>", "no error: 2147483647"},
        {"<rank>-2147483649</rank>", textCast},
        {"<rank>12345678901234567890</rank>", textCast},
        {"<rank>-99999999999999999999</rank>", textCast},
        {"<rank>00000000000000000042</rank>", "no error: 42"},
        {"<rank>-</rank>", textCast},
        {"<rank>12abc</rank>", textCast},
        {"<rank><b>1</b></rank>", "要素 \"rank\" に単一のテキスト ノードが含まれていません"},
    };
    for (const auto& c : cases) {
        const TXMLitemType item = Item(QString::fromUtf8(c.Rank));
        EXPECT_EQ(Outcome([&] { return item.Get_rank(); }), c.Outcome) << c.Rank;
    }
}

TEST(RankingRssView, TextReaderTakesTheSingleTextNodeAsWritten)
{
    const TXMLitemType item = Item(QStringLiteral(
        "<reviewave/><title> 前後の空白 </title><description><![CDATA[<b>太字</b> &amp;]]></description>"
        "<itemname>a<b/>c</itemname><shopname>店<!-- note --></shopname><link>x<![CDATA[y]]></link>"));
    EXPECT_EQ(item.Get_reviewave(), QString());
    EXPECT_EQ(item.Get_title(), QStringLiteral(" 前後の空白 "));
    EXPECT_EQ(item.Get_description(), QStringLiteral("<b>太字</b> &amp;"));
    EXPECT_EQ(item.Get_mobileurl(), QString()); // missing
    for (auto read : {&TXMLitemType::Get_itemname, &TXMLitemType::Get_shopname, &TXMLitemType::Get_link}) {
        try {
            (item.*read)();
            ADD_FAILURE() << "mixed content was read as text";
        } catch (const EXMLDocError& e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\" に単一のテキスト ノードが含まれていません")))
                << e.what();
        }
    }
}

TEST(RankingRssView, NamespacedChildrenAreFoundByLocalNameButNotBound)
{
    const TXMLchannelType channel = Channel(QStringLiteral(
        "<atom:link xmlns:atom=\"http://www.w3.org/2005/Atom\" rel=\"self\">http://feed/self</atom:link>"
        "<link>http://ranking/</link><g:genre xmlns:g=\"urn:g\"><title>外</title></g:genre>"
        "<item><guid xmlns=\"urn:guid\">g1</guid></item>"));
    EXPECT_EQ(channel.Get_link(), QStringLiteral("http://feed/self"));
    // Prefixes longer than a name usually is are read as well.
    EXPECT_EQ(Channel(QStringLiteral("<averyveryverylongprefix:title xmlns:averyveryverylongprefix=\"urn:p\">"
                                     "長</averyveryverylongprefix:title><title>短</title>"))
                  .Get_title(),
              QStringLiteral("長"));
    EXPECT_TRUE(channel.Get_genre().IsEmpty());
    EXPECT_TRUE(channel.Get_item().Get_item(0).Get_guid().IsEmpty());
}

TEST(RankingRssView, ViewsKeepTheirDocumentAlive)
{
    TXMLitemType item;
    TXMLguidType guid;
    {
        auto document = Load(
            QStringLiteral("<rss><channel><item><title>残る</title><guid isPermaLink=\"false\">g-1</guid>"
                           "<price>1980</price></item></channel></rss>"));
        item = GetRssBinding(document).Get_channel().Get_item().Get_item(0);
        guid = item.Get_guid();
    }
    EXPECT_EQ(item.Get_title(), QStringLiteral("残る"));
    EXPECT_EQ(item.Get_price(), 1980);
    EXPECT_EQ(guid.Text(), QStringLiteral("g-1"));
    EXPECT_EQ(guid.Get_isPermaLink(), QStringLiteral("false"));
}

TEST(RankingRssView, WritersChangeWhatReadersSee)
{
    TXMLchannelType channel = Channel(QStringLiteral("<item><rank>1</rank></item>"));
    TXMLitemTypeList items = channel.Get_item();
    TXMLitemType first = items.Get_item(0);
    first.Set_rank(7);
    first.Set_title(QStringLiteral("新"));
    items.Insert(0).Set_title(QStringLiteral("前"));
    items.Add().Set_title(QStringLiteral("後"));
    channel.Set_calcStartDate(QStringLiteral("2015/02/07"));

    ASSERT_EQ(channel.Get_item().Count(), 3);
    EXPECT_EQ(items.Get_item(0).Get_title(), QStringLiteral("前"));
    EXPECT_EQ(items.Get_item(1).Get_rank(), 7);
    EXPECT_EQ(items.Get_item(1).Get_title(), QStringLiteral("新"));
    EXPECT_EQ(items.Get_item(2).Get_title(), QStringLiteral("後"));
    EXPECT_EQ(channel.Get_calcStartDate(), QStringLiteral("2015/02/07"));
    EXPECT_THROW(items.Insert(4), EListError);
}

TEST(RankingRssView, ReferencesToCharacterZeroAreDroppedAndTheRestOfTheTextKept)
{
    const TXMLitemType item = Item(
        QStringLiteral("<title>ab&#0;cd</title><itemname>&#x00;商&#0000;品&#x0;</itemname>"
                       "<guid isPermaLink=\"fa&#0;lse\">g&#0;1</guid><link>a&#48;b&amp;#0;c</link>"
                       "<description><![CDATA[x&#0;y]]></description><!-- &#0; --><shopname>店</shopname>"));
    EXPECT_EQ(item.Get_title(), QStringLiteral("abcd"));
    EXPECT_EQ(item.Get_itemname(), QStringLiteral("商品"));
    EXPECT_EQ(item.Get_guid().Text(), QStringLiteral("g1"));
    EXPECT_EQ(item.Get_guid().Get_isPermaLink(), QStringLiteral("false"));
    EXPECT_EQ(item.Get_link(), QStringLiteral("a0b&#0;c"));
    EXPECT_EQ(item.Get_description(), QStringLiteral("x&#0;y")); // character data is no reference
    EXPECT_EQ(item.Get_shopname(), QStringLiteral("店"));

    // A parse error after a dropped reference still names its line.
    try {
        Load(QStringLiteral("<rss>&#0;\n<channel></rss>"));
        ADD_FAILURE() << "no parse error";
    } catch (const EDOMParseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("開始タグと終了タグが一致しません。\n行: 2\n<channel></rss>"));
    }
}

TEST(RankingRssView, LookupsFindTheFirstChildOfANameWhateverTheOrderOfReading)
{
    const QString content =
        QStringLiteral("<title>一</title><link>l1</link><x:title xmlns:x=\"urn:x\">二</x:title>"
                       "<shopname>店</shopname><link>l2</link><title>三</title>");
    const TXMLitemType inOrder = Item(content);
    EXPECT_EQ(inOrder.Get_title(), QStringLiteral("一"));
    EXPECT_EQ(inOrder.Get_link(), QStringLiteral("l1"));
    EXPECT_EQ(inOrder.Get_shopname(), QStringLiteral("店"));
    EXPECT_EQ(inOrder.Get_title(), QStringLiteral("一"));

    // Read from the back first, before the repeated names have been walked.
    const TXMLitemType backwards = Item(content);
    EXPECT_EQ(backwards.Get_shopname(), QStringLiteral("店"));
    EXPECT_EQ(backwards.Get_link(), QStringLiteral("l1"));
    EXPECT_EQ(backwards.Get_title(), QStringLiteral("一"));
    EXPECT_EQ(backwards.Get_mobileurl(), QString());

    const TXMLitemType skipping = Item(content);
    EXPECT_EQ(skipping.Get_link(), QStringLiteral("l1"));
    EXPECT_EQ(skipping.Get_title(), QStringLiteral("一"));
    EXPECT_EQ(skipping.Get_link(), QStringLiteral("l1"));
}

TEST(RankingRssView, TextsReadTheSameWhateverTheirCharacters)
{
    const struct
    {
        QString Xml, Text;
    } cases[] = {
        // Runs of ASCII, two-, three- and four-byte characters across blocks of sixteen bytes.
        {u"abcdefghijklmnopqrstu髙島屋うなぎ①〜éß😀xyz0123456789abcdef😀"_s,
         u"abcdefghijklmnopqrstu髙島屋うなぎ①〜éß😀xyz0123456789abcdef😀"_s},
        {u"（税込）ｱｲｳ&amp;&#x10FFFF;"_s, u"（税込）ｱｲｳ&\U0010FFFF"_s},
        // References to what is no character come back as replacement characters.
        {u"&#xD800;x"_s, u"\uFFFD\uFFFD\uFFFDx"_s},
        {u"a&#xFFFE;&#xFDD0;"_s, u"a\uFFFE\uFDD0"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Item(QStringLiteral("<title>%1</title>").arg(c.Xml)).Get_title(), c.Text)
            << c.Xml.toStdString();
}
