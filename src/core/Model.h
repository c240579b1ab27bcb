#pragma once
// The feed record: one parsed ranking feed and its items, as the fetch step filters them and
// the item store keeps them. Also the reader that fills it from a feed's decoded text.
#include "DateTime.h"
#include "Exceptions.h"
#include "RankingSchema.h"

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

// The marketplace's shop site; every shop's pages lie under one path segment named after its
// shop code.
inline const QString DefaultShopHost = QStringLiteral("http://www.rakuten.co.jp");

// A well-formed document that is not a ranking feed, or whose parts lie in a namespace.
RAVEL_DECLARE_EXCEPTION(ERssFormatError, Exception)

// Where the stored items are read and written: the item table's columns after ID and GENRE_ID (the
// feed record's item values in the order the store writes them), the join of each genre row with
// its items, and the order that puts the newest feed first and ranks within it.
namespace RankingItemTable {
// Named from the schema's own list, so that the statements and the scripts name the same columns.
inline const QString Columns = [] {
    QStringList names;
    for (const RankingSchema::Column& column : std::span(RankingSchema::ItemColumns).subspan(2))
        names << QLatin1String(column.Name);
    return names.join(u',');
}();
inline const QString GenreJoin = QStringLiteral("GENRE inner join ITEM on GENRE.ID=ITEM.GENRE_ID");
inline const QString NewestFirst =
    QStringLiteral("order by LASTBUILDDATE DESC,CALCSTARTDATE DESC,CALCENDDATE DESC,RANK");
// The columns as an insert's parameters: ":GUID,:TITLE,...".
QString ColumnParams();
} // namespace RankingItemTable

struct TRakuenRankingRss
{
    struct TItem
    {
        QString title;
        QString itemname;
        QString link;
        qint32 rank = 0;
        qint32 price = 0;
        QString image64url;
        QString image128url;
        QString shopname;
        QString shopurl; // the shop code
        QString reviewurl;
        QString description;
        QString guid;
        qint32 reviewnum = 0;
        qint32 reviewave = 0; // hundredths
        QString mobileurl;
    };
    using TItemDynArray = std::vector<TItem>;

    // The data grid's query: one shop's newest items with their genre rows.
    static const QString SQL_GET_DATA;

    TDateTime lastBuildDate;
    TDateTime calcStartDate;
    TDateTime calcEndDate;
    QString title;
    QString genre;
    QString WebUrl;
    TItemDynArray Item; // document order

    void Add(const TItem& item) { Item.push_back(item); }
    void Add(TItem&& item) { Item.push_back(std::move(item)); }
};

// Reads a feed's decoded text, with the current local date-time for missing aggregation dates.
TRakuenRankingRss ParseRankingRss(const QString& Text, const QString& ShopHost = DefaultShopHost);

// Reads a feed's decoded text. Empty or missing aggregation dates take DefaultDate. Raises on
// the first problem, nothing of the feed is returned then:
// - EDOMParseError: not well-formed XML (reason, line and the start of that line);
// - ERssFormatError: the root is not rss, or channel, genre, an item or its guid is bound
//   to a namespace;
// - EConvertError: a build date that cannot be read (E0313), a review average that is no
//   number or does not fit;
// - EVariantTypeCastError: a rank, price or review count that is no 32-bit integer, an
//   aggregation date that is no date;
// - EXMLDocError: an element with child elements where text is expected.
TRakuenRankingRss ParseRankingRssXml(const QString& Text, TDateTime DefaultDate,
                                     const QString& ShopHost = DefaultShopHost);

// The shop code of an address on ShopHost ("http://" and the host, no trailing slash): the path
// segment right after the host, which must be followed by "/" (else the empty text). Any
// other address comes back unchanged; the host is compared case-sensitively.
QString ExtractShopCode(const QString& ShopUrl, const QString& ShopHost = DefaultShopHost);

// A review average ("4.52") in hundredths, truncated toward zero and exact for two decimals.
// EConvertError for empty text, text that is no number, and hundredths beyond 32 bits.
qint32 ReviewAverageToHundredths(const QString& Text);
