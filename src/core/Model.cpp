#include "Model.h"

#include "DateTimeParse.h"
#include "EMail.h"
#include "TRankingRss.h"
#include "VariantConvert.h"

#include <limits>
#include <memory>

const QString TRakuenRankingRss::SQL_GET_DATA = QStringLiteral("select * from ") +
                                                RankingItemTable::GenreJoin +
                                                QStringLiteral(" where SHOPURL=:SHOPURL ") +
                                                RankingItemTable::NewestFirst + QStringLiteral(" rows :ROWS");

QString RankingItemTable::ColumnParams()
{
    return u':' + Columns.split(u',').join(QStringLiteral(",:"));
}

namespace {

ERssFormatError rootError(TXMLDocument& document)
{
    const TXMLNode root(nullptr, document.DocumentElement());
    const QString space = root.NamespaceURI();
    if (!space.isEmpty())
        return ERssFormatError(
            QStringLiteral("RSS フィードではありません。ルート要素 \"%1\" が名前空間 \"%2\" に属しています。")
                .arg(root.NodeName(), space));
    return ERssFormatError(
        QStringLiteral("RSS フィードではありません。ルート要素が \"%1\" です。").arg(root.NodeName()));
}

template <class TView> TView bound(TView view, const char* name)
{
    if (view.IsEmpty())
        throw ERssFormatError(
            QStringLiteral("RSS フィードの要素 \"%1\" が名前空間に属しているため読み取れません。")
                .arg(QLatin1String(name)));
    return view;
}

TDateTime calcDate(const QString& text, TDateTime defaultDate)
{
    return text.isEmpty() ? defaultDate : VarToDateTime(text);
}

TRakuenRankingRss::TItem readItem(const TXMLitemType& node, const QString& shopHost)
{
    TRakuenRankingRss::TItem item;
    item.title = node.Get_title();
    item.itemname = node.Get_itemname();
    item.link = node.Get_link();
    item.rank = node.Get_rank();
    item.price = node.Get_price();
    item.image64url = node.Get_image64url();
    item.image128url = node.Get_image128url();
    item.shopname = node.Get_shopname();
    item.shopurl = ExtractShopCode(node.Get_shopurl(), shopHost);
    item.reviewurl = node.Get_reviewurl();
    item.description = node.Get_description();
    item.guid = bound(node.Get_guid(), "guid").Text();
    item.reviewnum = node.Get_reviewnum();
    item.reviewave = ReviewAverageToHundredths(node.Get_reviewave());
    item.mobileurl = node.Get_mobileurl();
    return item;
}

} // namespace

TRakuenRankingRss ParseRankingRss(const QString& Text, const QString& ShopHost)
{
    return ParseRankingRssXml(Text, Now(), ShopHost);
}

TRakuenRankingRss ParseRankingRssXml(const QString& Text, TDateTime DefaultDate, const QString& ShopHost)
{
    auto document = std::make_shared<TXMLDocument>();
    document->LoadFromXML(Text);
    const TXMLrssType root = GetRssBinding(document);
    if (root.IsEmpty())
        throw rootError(*document);
    const TXMLchannelType channel = bound(root.Get_channel(), "channel");

    TRakuenRankingRss rss;
    rss.title = channel.Get_title();
    rss.WebUrl = channel.Get_link();
    rss.genre = bound(channel.Get_genre(), "genre").Get_title();
    // The build date may be wrapped in line breaks.
    rss.lastBuildDate = EMail::TMailUtils::ConvertDateTime_RFC2822(TrimControls(channel.Get_lastBuildDate()));
    const QString calcStart = channel.Get_calcStartDate();
    const QString calcEnd = channel.Get_calcEndDate();
    rss.calcStartDate = calcDate(calcStart, DefaultDate);
    // A daily ranking's period is one day: its two dates are one text, read once.
    rss.calcEndDate = calcEnd == calcStart ? rss.calcStartDate : calcDate(calcEnd, DefaultDate);
    const TXMLitemTypeList items = channel.Get_item();
    const int count = items.Count();
    rss.Item.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        rss.Add(readItem(bound(items.Get_item(i), "item"), ShopHost));
    return rss;
}

QString ExtractShopCode(const QString& ShopUrl, const QString& ShopHost)
{
    qsizetype at = ShopUrl.indexOf(ShopHost);
    if (at < 0)
        return ShopUrl;
    // The first place where the host is followed by "/", a segment and "/"; the host is
    // matched literally. Read item after item, so plain searches rather than a pattern.
    for (; at >= 0; at = ShopUrl.indexOf(ShopHost, at + 1)) {
        const qsizetype start = at + ShopHost.size() + 1;
        if (start > ShopUrl.size() || ShopUrl[start - 1] != u'/')
            continue;
        const qsizetype end = ShopUrl.indexOf(u'/', start);
        if (end > start)
            return ShopUrl.mid(start, end - start);
    }
    return QString();
}

qint32 ReviewAverageToHundredths(const QString& Text)
{
    const std::optional<TDecimalText> number = ParseFloatText(Text);
    if (!number)
        throw EConvertError(QStringLiteral("'%1' は浮動小数点数ではありません").arg(Text));
    const std::optional<qint64> hundredths = ScaleDecimal(*number, 2, false);
    if (!hundredths || *hundredths < std::numeric_limits<qint32>::min() ||
        *hundredths > std::numeric_limits<qint32>::max())
        throw EConvertError(QStringLiteral("評価平均 '%1' が範囲を超えています").arg(Text));
    return static_cast<qint32>(*hundredths);
}
