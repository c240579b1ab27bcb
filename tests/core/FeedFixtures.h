#pragma once
// Ranking feeds for the reader's tests: the stored 20-item fixture, and small feeds built
// around the items a test needs.
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The text of a file under tests/data, stored in UTF-8: the feed as the decoder hands it over.
inline QString ReadFeedFixture(const QString& name)
{
    QFile file(QStringLiteral(RAVEL_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << name.toStdString();
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// One complete item element; the fields a test cares about are passed, the rest are usual.
struct FeedItem
{
    QString Rank = QStringLiteral("<rank>1</rank>");
    QString Guid = QStringLiteral("<guid isPermaLink=\"false\">shop:1</guid>");
    QString ShopUrl = QStringLiteral("http://www.rakuten.co.jp/shop/");
    QString ReviewAve = QStringLiteral("<reviewave>4.50</reviewave>");
    QString Title = QStringLiteral("商品");

    QString Xml() const
    {
        return QStringLiteral("<item>\n<title>%1</title>\n<itemname>%1</itemname>\n"
                              "<link>http://item.rakuten.co.jp/shop/1/</link>\n%2\n"
                              "<preranks><rank>4</rank></preranks>\n<price>1980</price>\n"
                              "<image64url>http://img/64.jpg</image64url>\n"
                              "<image128url>http://img/128.jpg</image128url>\n<shopname>店</shopname>\n"
                              "<shopurl>%3</shopurl>\n<reviewurl>http://review/1/</reviewurl>\n"
                              "<description>説明</description>\n%4\n<reviewnum>12</reviewnum>\n%5\n"
                              "<asurakuflg>0</asurakuflg>\n<mobileurl>http://m/1/</mobileurl>\n"
                              "<genreid>0</genreid>\n<servicetype>0</servicetype>\n</item>\n")
            .arg(Title, Rank, ShopUrl, Guid, ReviewAve);
    }
};

struct FeedChannel
{
    QString LastBuildDate = QStringLiteral("<lastBuildDate>Sun, 08 Feb 2015 07:00:00 +0900</lastBuildDate>");
    QString CalcDates = QStringLiteral("<calcStartDate>2015/02/07</calcStartDate>\n"
                                       "<calcEndDate>2015/02/07</calcEndDate>");
    QString Genre = QStringLiteral("<genre><title>総合</title></genre>");

    QString Xml(const QString& items) const
    {
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<rss version=\"2.0\">\n<channel>\n"
                   "<title>デイリーランキング</title>\n<link>http://ranking.rakuten.co.jp/daily/</link>\n"
                   "%1\n%2\n%3\n%4</channel>\n</rss>\n")
            .arg(LastBuildDate, CalcDates, Genre, items);
    }
};

inline QString FeedWithItems(const std::vector<FeedItem>& items, const FeedChannel& channel = {})
{
    QString xml;
    for (const FeedItem& item : items)
        xml += item.Xml();
    return channel.Xml(xml);
}
