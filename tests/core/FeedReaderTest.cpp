// Reading ranking feeds into the feed record.
#include "FeedFixtures.h"
#include "Model.h"
#include "VariantConvert.h"
#include "XmlDocument.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TDateTime Utc(int year, int month, int day, int hour, int minute)
{
    return TDateTime::FromQDateTime(
        QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()));
}

const TDateTime SomeDefault = EncodeDateTime(2020, 5, 6, 13, 14, 15, 0);

// Which kind of error a feed raised, and its message.
struct Failure
{
    std::string Kind;
    QString Message;
};

Failure FailureOf(const QString& text)
{
    try {
        ParseRankingRssXml(text, SomeDefault);
    } catch (const EDOMParseError& e) {
        return {"parse", e.Message()};
    } catch (const ERssFormatError& e) {
        return {"format", e.Message()};
    } catch (const EVariantTypeCastError& e) {
        return {"cast", e.Message()};
    } catch (const EConvertError& e) {
        return {"convert", e.Message()};
    } catch (const Exception& e) {
        return {"other", e.Message()};
    }
    return {"none", QString()};
}

} // namespace

TEST(FeedReader, ReadsTheDailyFixture)
{
    const TRakuenRankingRss rss =
        ParseRankingRssXml(ReadFeedFixture(QStringLiteral("feed_daily_20.xml")), SomeDefault);

    EXPECT_EQ(rss.title, QStringLiteral("【楽天市場】ランキング市場 デイリーランキング 総合"));
    EXPECT_EQ(rss.genre, QStringLiteral("総合"));
    EXPECT_EQ(rss.WebUrl, QStringLiteral("http://ranking.rakuten.co.jp/daily/"));
    EXPECT_EQ(rss.lastBuildDate.Value(), Utc(2015, 2, 7, 22, 0).Value());
    EXPECT_EQ(rss.calcStartDate.Value(), EncodeDate(2015, 2, 7).Value());
    EXPECT_EQ(rss.calcEndDate.Value(), EncodeDate(2015, 2, 7).Value());
    ASSERT_EQ(rss.Item.size(), 20u);
    for (std::size_t i = 0; i < rss.Item.size(); ++i)
        EXPECT_EQ(rss.Item[i].rank, static_cast<int>(i) + 1);

    const TRakuenRankingRss::TItem& first = rss.Item[0];
    const QString name =
        QStringLiteral("【送料無料】髙島屋選定 ① 国産うなぎ蒲焼 2尾セット \u301C母の日ギフト\u301C");
    EXPECT_EQ(first.title, QStringLiteral("1位：") + name);
    EXPECT_EQ(first.itemname, name);
    EXPECT_EQ(first.link, QStringLiteral("http://item.rakuten.co.jp/haru-zakka/10000037/"));
    EXPECT_EQ(first.price, 3980);
    EXPECT_EQ(first.image64url,
              QStringLiteral(
                  "http://thumbnail.image.rakuten.co.jp/@0_mall/haru-zakka/cabinet/10000037.jpg?_ex=64x64"));
    EXPECT_EQ(
        first.image128url,
        QStringLiteral(
            "http://thumbnail.image.rakuten.co.jp/@0_mall/haru-zakka/cabinet/10000037.jpg?_ex=128x128"));
    EXPECT_EQ(first.shopname, QStringLiteral("春雑貨 \u301Cはるざっか\u301C"));
    EXPECT_EQ(first.shopurl, QStringLiteral("haru-zakka"));
    EXPECT_EQ(first.reviewurl, QStringLiteral("http://review.rakuten.co.jp/item/1/200001_10000037/1.1/"));
    EXPECT_TRUE(
        first.description.startsWith(QStringLiteral("<a href=\"http://item.rakuten.co.jp/haru-zakka/")));
    EXPECT_TRUE(first.description.endsWith(QStringLiteral("<br />価格：3,980円（税込）")));
    EXPECT_EQ(first.guid, QStringLiteral("haru-zakka:10000037"));
    EXPECT_EQ(first.reviewnum, 1523);
    EXPECT_EQ(first.mobileurl, QStringLiteral("http://m.rakuten.co.jp/haru-zakka/i/10000037/"));
    EXPECT_EQ(rss.Item[1].description, QStringLiteral("<b>数量限定</b> 肉汁たっぷり & 手ごね仕上げ"));

    std::vector<int> averages;
    QStringList shops;
    for (const auto& item : rss.Item) {
        averages.push_back(item.reviewave);
        shops << item.shopurl;
    }
    EXPECT_EQ(averages, (std::vector<int>{420, 420, 456, 1,   456, 471, 448, 462, 435, 466,
                                          390, 444, 0,   451, 405, 472, 412, 458, 430, 500}));
    EXPECT_EQ(shops.mid(0, 6), (QStringList{QStringLiteral("haru-zakka"), QStringLiteral("kobe-kokoro"),
                                            QStringLiteral("tokiwa-shoten"), QString(),
                                            QStringLiteral("https://www.rakuten.co.jp/secure-shop/"),
                                            QStringLiteral("http://WWW.RAKUTEN.CO.JP/upper-shop/")}));
}

TEST(FeedReader, ThreeItemsInDocumentOrder)
{
    std::vector<FeedItem> items(3);
    for (int i = 0; i < 3; ++i) {
        items[i].Rank = QStringLiteral("<rank>%1</rank>").arg(i + 1);
        items[i].Guid = QStringLiteral("<guid>g%1</guid>").arg(i + 1);
    }
    items[1].Guid = items[0].Guid; // a repeated guid is the item store's matter
    const TRakuenRankingRss rss = ParseRankingRssXml(FeedWithItems(items), SomeDefault);
    ASSERT_EQ(rss.Item.size(), 3u);
    EXPECT_EQ(rss.Item[0].rank, 1);
    EXPECT_EQ(rss.Item[1].rank, 2);
    EXPECT_EQ(rss.Item[2].rank, 3);
    EXPECT_EQ(rss.Item[0].guid, QStringLiteral("g1"));
    EXPECT_EQ(rss.Item[1].guid, QStringLiteral("g1"));
    EXPECT_EQ(rss.Item[2].guid, QStringLiteral("g3"));

    EXPECT_TRUE(ParseRankingRssXml(FeedWithItems({}), SomeDefault).Item.empty());
}

TEST(FeedReader, ShopCodes)
{
    const struct
    {
        const char* Address;
        const char* Code;
    } cases[] = {
        {"http://www.rakuten.co.jp/myshop/", "myshop"},
        {"http://www.rakuten.co.jp/myshop/item/123/index.html", "myshop"},
        {"http://www.rakuten.co.jp/myshop", ""},
        {"http://www.rakuten.co.jp/", ""},
        {"http://www.rakuten.co.jp//", ""},
        {"https://www.rakuten.co.jp/myshop/", "https://www.rakuten.co.jp/myshop/"},
        {"http://WWW.RAKUTEN.CO.JP/myshop/", "http://WWW.RAKUTEN.CO.JP/myshop/"},
        {"http://item.rakuten.co.jp/myshop/", "http://item.rakuten.co.jp/myshop/"},
        {"", ""},
        {"jump:http://www.rakuten.co.jp/myshop/", "myshop"},
        // The host's dots are matched literally.
        {"http://wwwXrakuten.co.jp/wrong/http://www.rakuten.co.jp/right/", "right"},
        {"http://www.rakuten.co.jp//http://www.rakuten.co.jp/second/", "second"},
        {"http://www.rakuten.co.jp/a/b/", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractShopCode(QString::fromUtf8(c.Address)), QString::fromUtf8(c.Code)) << c.Address;

    const QString local = QStringLiteral("http://127.0.0.1:8080");
    EXPECT_EQ(ExtractShopCode(QStringLiteral("http://127.0.0.1:8080/shop-a/x"), local),
              QStringLiteral("shop-a"));
    EXPECT_EQ(ExtractShopCode(QStringLiteral("http://www.rakuten.co.jp/myshop/"), local),
              QStringLiteral("http://www.rakuten.co.jp/myshop/"));
    EXPECT_EQ(ExtractShopCode(QStringLiteral("http://h(1)+/s/"), QStringLiteral("http://h(1)+")),
              QStringLiteral("s"));
}

TEST(FeedReader, ReviewAveragesInHundredths)
{
    const struct
    {
        const char* Text;
        int Hundredths;
    } cases[] = {
        {"4.20", 420},   {"4.2", 420},   {"4.56", 456},    {"4.567", 456},
        {"3.567", 356},  {"0.015", 1},   {"0", 0},         {"5", 500},
        {" 4.5\n", 450}, {"-4.2", -420}, {".5", 50},       {"4.", 400},
        {"1e-2", 1},     {"0.1e1", 100}, {"4.29999", 429}, {"21474836.47", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReviewAverageToHundredths(QString::fromUtf8(c.Text)), c.Hundredths) << c.Text;

    for (const char* text : {"", "abc", "4,5", "1,000.5", "4.5点", "4.5.1", "e5", "NaN"}) {
        try {
            ReviewAverageToHundredths(QString::fromUtf8(text));
            ADD_FAILURE() << text << " was read as a number";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' は浮動小数点数ではありません").arg(QString::fromUtf8(text)));
        }
    }
    EXPECT_THROW(ReviewAverageToHundredths(QStringLiteral("21474836.48")), EConvertError);
    EXPECT_THROW(ReviewAverageToHundredths(QStringLiteral("1e300")), EConvertError);
}

TEST(FeedReader, EmptyOrMissingCalcDatesTakeTheDefaultDate)
{
    FeedChannel empty;
    empty.CalcDates = QStringLiteral("<calcStartDate></calcStartDate>\n<calcEndDate/>");
    FeedChannel missing;
    missing.CalcDates.clear();
    for (const FeedChannel& channel : {empty, missing}) {
        const TRakuenRankingRss rss = ParseRankingRssXml(FeedWithItems({FeedItem()}, channel), SomeDefault);
        EXPECT_EQ(rss.calcStartDate.Value(), SomeDefault.Value());
        EXPECT_EQ(rss.calcEndDate.Value(), SomeDefault.Value());
    }

    const TDateTime before = Now();
    const TRakuenRankingRss rss = ParseRankingRss(FeedWithItems({FeedItem()}, missing));
    const TDateTime after = Now();
    EXPECT_LE(before.Value(), rss.calcStartDate.Value());
    EXPECT_LE(rss.calcEndDate.Value(), after.Value());
}

TEST(FeedReader, CalcDatesWithATimeOfDay)
{
    FeedChannel channel;
    channel.CalcDates = QStringLiteral("<calcStartDate>2015/02/07 7:00:00</calcStartDate>\n"
                                       "<calcEndDate>2015/02/08 23:59:59</calcEndDate>");
    const TRakuenRankingRss rss = ParseRankingRssXml(FeedWithItems({}, channel), SomeDefault);
    EXPECT_EQ(rss.calcStartDate.Value(), EncodeDateTime(2015, 2, 7, 7, 0, 0, 0).Value());
    EXPECT_EQ(rss.calcEndDate.Value(), EncodeDateTime(2015, 2, 8, 23, 59, 59, 0).Value());
}

TEST(FeedReader, BuildDateIsTrimmedAndItsZoneHonoured)
{
    FeedChannel channel;
    channel.LastBuildDate =
        QStringLiteral("<lastBuildDate>\n\t  Sun, 08 Feb 2015 07:00:00 +0000 \r\n</lastBuildDate>");
    EXPECT_EQ(ParseRankingRssXml(FeedWithItems({}, channel), SomeDefault).lastBuildDate.Value(),
              Utc(2015, 2, 8, 7, 0).Value());
    channel.LastBuildDate = QStringLiteral("<lastBuildDate>Sun, 08 Feb 2015 07:00:00 -0530</lastBuildDate>");
    EXPECT_EQ(ParseRankingRssXml(FeedWithItems({}, channel), SomeDefault).lastBuildDate.Value(),
              Utc(2015, 2, 8, 12, 30).Value());
}

TEST(FeedReader, TheDeclaredEncodingIsNotUsed)
{
    const QString feed =
        FeedWithItems({FeedItem()}).replace(QStringLiteral("EUC-JP"), QStringLiteral("Shift_JIS"));
    EXPECT_EQ(ParseRankingRssXml(feed, SomeDefault).Item.at(0).title, QStringLiteral("商品"));
}

TEST(FeedReader, AGuidLongerThanTheStoredColumnIsReadWhole)
{
    // The item store's insert refuses it; the reader keeps the text as the feed gives it.
    FeedItem item;
    const QString guid = QString(150, u'g');
    item.Guid = QStringLiteral("<guid>%1</guid>").arg(guid);
    EXPECT_EQ(ParseRankingRssXml(FeedWithItems({item}), SomeDefault).Item.at(0).guid, guid);
}

TEST(FeedReader, BadFeedsFailWithReadableErrors)
{
    const QString fixture = ReadFeedFixture(QStringLiteral("feed_daily_20.xml"));
    FeedItem emptyRank;
    emptyRank.Rank = QStringLiteral("<rank/>");
    FeedItem emptyAverage;
    emptyAverage.ReviewAve = QStringLiteral("<reviewave/>");
    FeedItem elementTitle;
    elementTitle.Title = QStringLiteral("<b>太字</b>");
    const QString afterItem = fixture.left(fixture.indexOf(QStringLiteral("</item>")) + 7);
    const QString deep = QStringLiteral("<rss>") + QStringLiteral("<a>").repeated(100000) +
                         QStringLiteral("</a>").repeated(100000) + QStringLiteral("</rss>");
    const QString withNul =
        QStringLiteral("<rss><channel><title>a") + QChar(u'\0') + QStringLiteral("b</title></channel></rss>");
    FeedChannel noBuildDate;
    noBuildDate.LastBuildDate.clear();
    FeedChannel badCalcDate;
    badCalcDate.CalcDates = QStringLiteral("<calcStartDate>先週</calcStartDate>");
    FeedChannel foreignGenre;
    foreignGenre.Genre = QStringLiteral("<g:genre xmlns:g=\"urn:g\"><title>外</title></g:genre>");

    const struct
    {
        const char* Name;
        QString Text;
        std::string Kind;
        QString MessageStart;
    } cases[] = {
        {"not XML", QStringLiteral("ランキングは現在メンテナンス中です"), "parse",
         QStringLiteral("ルート レベルのデータが無効です。\n行: 1\n")},
        {"HTML page",
         QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n<body></body></html>"),
         "parse", QStringLiteral("開始タグと終了タグが一致しません。\n行: 2\n<html><head>")},
        {"well-formed HTML", QStringLiteral("<html><body><p>404 Not Found</p></body></html>"), "format",
         QStringLiteral("RSS フィードではありません。ルート要素が \"html\" です。")},
        {"RSS 1.0", QStringLiteral("<rss xmlns=\"http://purl.org/rss/1.0/\"/>"), "format",
         QStringLiteral("RSS フィードではありません。ルート要素 \"rss\" が名前空間")},
        {"truncated", fixture.left(fixture.size() / 2), "parse", QString()},
        {"truncated after an item", afterItem, "parse",
         QStringLiteral("開始タグと終了タグが一致しません。\n行: %1\n</item>")
             .arg(afterItem.count(u'\n') + 1)},
        {"two roots", QStringLiteral("<rss/>\n<rss/>"), "parse",
         QStringLiteral("ルート要素が複数あります。\n行: 2\n<rss/>")},
        {"blank", QStringLiteral(" \n "), "parse", QStringLiteral("ルート要素がありません。\n行: 2\n ")},
        {"empty text", QString(), "convert", QStringLiteral("E0313:\"\" は日付または時刻ではありません")},
        {"no build date", FeedWithItems({}, noBuildDate), "convert", QStringLiteral("E0313:\"\"")},
        {"<rank/>", FeedWithItems({FeedItem(), emptyRank}), "cast",
         QStringLiteral("Null型から Integer 型へのバリアント型変換はできません")},
        {"<reviewave/>", FeedWithItems({emptyAverage, FeedItem()}), "convert",
         QStringLiteral("'' は浮動小数点数ではありません")},
        {"element in a text", FeedWithItems({elementTitle}), "other",
         QStringLiteral("要素 \"title\" に単一のテキスト ノードが含まれていません")},
        {"calc date", FeedWithItems({}, badCalcDate), "cast",
         QStringLiteral("OleStr型から Date 型へのバリアント型変換はできません")},
        {"foreign genre", FeedWithItems({}, foreignGenre), "format",
         QStringLiteral("RSS フィードの要素 \"genre\"")},
        {"deeply nested", deep, "convert", QStringLiteral("E0313:\"\"")},
        {"NUL character", withNul, "parse", QString()},
    };
    for (const auto& c : cases) {
        const Failure failure = FailureOf(c.Text);
        EXPECT_EQ(failure.Kind, c.Kind) << c.Name << ": " << failure.Message.toStdString();
        EXPECT_TRUE(failure.Message.startsWith(c.MessageStart))
            << c.Name << ": " << failure.Message.toStdString();
    }
}

TEST(FeedReader, ParseErrorNamesTheLineAndItsFirst40Characters)
{
    const QString line3 =
        QStringLiteral("<item><title>髙島屋 ① 〜ギフト〜 とても長い商品名がここに続きます</titel></item>");
    const QString text =
        QStringLiteral("<rss>\r\n<channel>\r\n") + line3 + QStringLiteral("\r\n</channel></rss>");
    try {
        ParseRankingRssXml(text, SomeDefault);
        FAIL() << "no parse error";
    } catch (const EDOMParseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("開始タグと終了タグが一致しません。\n行: 3\n") + line3.left(40));
    }
}
