#pragma once
// Pieces of the batch tests: ranking feeds and pages as the site sends them, the names their
// pictures get, and the frame header of a JPEG file.
#include "Query.h"
#include "TRankingDb.h"
#include "TShop.h"
#include "UtilityCommon.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

namespace BatchFixtures {

using namespace Qt::Literals::StringLiterals;

struct TestItem
{
    QString Guid;
    QString Shop;
    int Rank;
    QString Name;
};

inline QString ItemXml(const TestItem& item)
{
    return uR"(<item><title>%1</title><itemname>%1</itemname><link>http://item.example/%2/</link>
<rank>%3</rank><preranks><rank>9</rank></preranks><price>1980</price>
<image64url>http://img.example/64.jpg</image64url><image128url>http://img.example/128.jpg</image128url>
<shopname>店</shopname><shopurl>http://www.rakuten.co.jp/%4/</shopurl><reviewurl>http://review.example/</reviewurl>
<description>説明</description><guid isPermaLink="false">%2</guid><reviewnum>12</reviewnum>
<reviewave>4.50</reviewave><asurakuflg>0</asurakuflg><mobileurl>http://m.example/</mobileurl>
<genreid>0</genreid><servicetype>0</servicetype></item>
)"_s.arg(item.Name, item.Guid, QString::number(item.Rank), item.Shop);
}

// A ranking feed as the site sends it, in EUC-JP or UTF-8 as its declaration says.
inline std::string FeedBytes(const QString& genre, const QString& buildDate,
                             const std::vector<TestItem>& items, bool eucJp = false)
{
    QString xml =
        u"<?xml version=\"1.0\" encoding=\"%1\"?>\n<rss version=\"2.0\"><channel>\n"
        "<title>ランキング</title><link>http://ranking.example/</link>\n"
        "<lastBuildDate>%2</lastBuildDate>\n"
        "<calcStartDate>2015/02/07</calcStartDate><calcEndDate>2015/02/07</calcEndDate>\n"
        "<genre><title>%3</title></genre>\n"_s.arg(eucJp ? u"EUC-JP"_s : u"UTF-8"_s, buildDate, genre);
    for (const TestItem& item : items)
        xml += ItemXml(item);
    xml += u"</channel></rss>\n"_s;
    const QByteArray bytes =
        eucJp ? Utility::Common::TStringUtils::UnicodeToAnsi(xml, 20932).Bytes : xml.toUtf8();
    return bytes.toStdString();
}

// A ranking web page wider and taller than the view's first size.
inline const std::string RankingPageHtml =
    "<html><head><style>body{margin:0} div{width:1200px;height:1500px;background:#c03030}</style></head>"
    "<body><div>ranking</div></body></html>";

// The feed's build date carries its zone; the picture's name shows it in local time.
inline QString LocalStamp(const QString& isoDate)
{
    return QDateTime::fromString(isoDate, Qt::ISODate).toLocalTime().toString(u"yyyyMMddHHmmss"_s);
}
inline const QString BuildDate = u"Sun, 08 Feb 2015 07:00:00 +0900"_s;
inline const QString BuildStamp = LocalStamp(u"2015-02-08T07:00:00+09:00"_s);

struct JpegInfo
{
    bool Baseline = false;
    int Width = 0;
    int Height = 0;
};

// The frame header of a JPEG file: SOF0 is baseline, SOF2 progressive.
inline JpegInfo ReadJpegInfo(const QByteArray& bytes)
{
    JpegInfo info;
    if (!bytes.startsWith("\xFF\xD8"))
        return info;
    qsizetype at = 2;
    while (at + 9 < bytes.size() && static_cast<uchar>(bytes[at]) == 0xFF) {
        const uchar marker = static_cast<uchar>(bytes[at + 1]);
        const int length = (static_cast<uchar>(bytes[at + 2]) << 8) | static_cast<uchar>(bytes[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            info.Baseline = marker == 0xC0;
            info.Height = (static_cast<uchar>(bytes[at + 5]) << 8) | static_cast<uchar>(bytes[at + 6]);
            info.Width = (static_cast<uchar>(bytes[at + 7]) << 8) | static_cast<uchar>(bytes[at + 8]);
            return info;
        }
        at += 2 + length;
    }
    return info;
}

// A shop whose page lists each item as "<rank>位 <name>".
inline void AddShopWith(Db::Connection& connection, const QString& code, const QString& password)
{
    SaveShop(connection, -1, code, password, 5, 20, QString(), u"<html>ランキング"_s,
             u"<#p param=\"RANK\">位 <#p param=\"ITEMNAME\">"_s, QString(), u"</html>"_s);
}

// The database refuses one item, so that a page fails half-way through storing its items.
inline void RefuseItem(Db::Connection& connection, const QString& guid)
{
    connection.ExecSQL(u"CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"_s);
    connection.ExecSQL(u"CREATE TRIGGER T_TEST_REFUSE FOR ITEM BEFORE INSERT AS BEGIN "
                       "IF (NEW.GUID = '%1') THEN EXCEPTION E_TEST_REFUSED; END"_s.arg(guid));
}

// "<shop> <guid>" of every stored item, by guid.
inline QStringList StoredItems(Db::Connection& connection)
{
    auto query = TRankingDatabase::GetQuery(connection);
    query->SetSQL(u"select SHOPURL, GUID from ITEM order by GUID"_s);
    query->Open();
    QStringList items;
    for (; !query->Eof(); query->Next())
        items << query->FieldByName(u"SHOPURL"_s).AsString() + u' ' +
                     query->FieldByName(u"GUID"_s).AsString();
    return items;
}

} // namespace BatchFixtures
