#include "RankingRssRepository.h"

#include "RankingSchema.h"
#include "TRankingDb.h"

#include <QSet>
#include <algorithm>

namespace {

// The guids in the order first listed, each once. Guids that differ only in letter case are
// different items to the database, so each of them is looked up.
QStringList distinctGuids(const TRakuenRankingRss::TItemDynArray& items)
{
    QStringList guids;
    for (const auto& item : items)
        guids << item.guid;
    guids.removeDuplicates();
    return guids;
}

// The engine refuses an IN list of more than 1,500 values and statements beyond 64 KB; the
// guids go in batches well inside both.
constexpr int MaxGuidsPerQuery = 500;
constexpr int MaxGuidCharsPerQuery = 16000;

bool fitsColumn(const RankingSchema::Column& column, const QString& value)
{
    return value.size() <= column.Length;
}

// A text longer than its column would fail the whole insert: it is cut to fit, between two
// characters.
QString fitToColumn(const RankingSchema::Column& column, const QString& value)
{
    qsizetype keep = column.Length;
    if (value.size() <= keep)
        return value;
    if (value[keep - 1].isHighSurrogate() && value[keep].isLowSurrogate())
        --keep;
    return value.left(keep);
}

// A NUL would end the statement's text where it stands: a guid holding one goes in as its bytes.
QString guidLiteral(const QString& guid)
{
    if (!guid.contains(QChar(u'\0')))
        return TRankingDatabase::MakeJoinWords({guid});
    return QStringLiteral("_UNICODE_FSS x'") + QString::fromLatin1(guid.toUtf8().toHex()) + u'\'';
}

// The literals of the guids that can be stored at all: a longer one is never found, and written
// into the statement it could pass the engine's limit for a literal.
QStringList guidLiterals(const QStringList& guids)
{
    QStringList literals;
    for (const QString& g : guids) {
        if (fitsColumn(RankingSchema::ItemTextColumn("GUID"), g))
            literals << guidLiteral(g);
    }
    return literals;
}

std::vector<QStringList> batches(const QStringList& literals)
{
    std::vector<QStringList> result;
    QStringList current;
    int chars = 0;
    for (const QString& literal : literals) {
        if (!current.isEmpty() &&
            (current.size() >= MaxGuidsPerQuery || chars + literal.size() > MaxGuidCharsPerQuery)) {
            result.push_back(current);
            current.clear();
            chars = 0;
        }
        current << literal;
        chars += literal.size() + 1;
    }
    if (!current.isEmpty())
        result.push_back(current);
    return result;
}

} // namespace

QStringList TRakuenRankingRssRepository::ExistGuid(Db::Connection& Connection,
                                                   const TRakuenRankingRss& RakuenRankingRss,
                                                   const QStringList& guid)
{
    const QStringList literals = guidLiterals(guid);
    if (literals.isEmpty())
        return {};
    QSet<QString> found;
    // Besides the rows of the same build date, the rows already under the genre row that will
    // receive the items count as stored: a feed whose build date moved on but whose genre and
    // period match must not store the same guid under that row again.
    const int targetGenre = TGenreRepository::GetExistGenre(
        Connection, RakuenRankingRss.genre, RakuenRankingRss.calcStartDate, RakuenRankingRss.calcEndDate);
    auto query = TRankingDatabase::GetQuery(Connection);
    for (const QStringList& batch : batches(literals)) {
        query->SetSQL(
            QStringLiteral("select GUID from ") + RankingItemTable::GenreJoin +
            QStringLiteral(" where (LASTBUILDDATE=:LASTBUILDDATE or GENRE.ID=:GENRE_ID) and GUID in(%1)")
                .arg(batch.join(u',')));
        query->ParamByName(QStringLiteral("LASTBUILDDATE")).SetAsDateTime(RakuenRankingRss.lastBuildDate);
        query->ParamByName(QStringLiteral("GENRE_ID")).SetAsInteger(targetGenre);
        query->Open();
        for (; !query->Eof(); query->Next())
            found.insert(query->FieldByName(QStringLiteral("GUID")).AsString());
        query->Close();
    }
    QStringList sorted(found.begin(), found.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const int byLetters = a.compare(b, Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : a < b;
    });
    return sorted;
}

TRakuenRankingRss::TItemDynArray
TRakuenRankingRssRepository::GetNonSavedItem(Db::Connection& Connection,
                                             const TRakuenRankingRss& RakuenRankingRss,
                                             const TRakuenRankingRss::TItemDynArray& Items)
{
    const QStringList stored = ExistGuid(Connection, RakuenRankingRss, distinctGuids(Items));
    // Exactly as the database compares them; a guid listed twice in one feed is one item, the
    // first kept.
    QSet<QString> skip(stored.begin(), stored.end());
    TRakuenRankingRss::TItemDynArray kept;
    for (const auto& item : Items) {
        if (!skip.contains(item.guid)) {
            skip.insert(item.guid);
            kept.push_back(item);
        }
    }
    return kept;
}

int TGenreRepository::GetExistGenre(Db::Connection& Connection, const QString& AGenre,
                                    TDateTime ACalcStartDate, TDateTime ACalcEndDate)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(
        QStringLiteral("select ID from GENRE where GENRE=:GENRE AND CALCSTARTDATE=:CALCSTARTDATE AND "
                       "CALCENDDATE=:CALCENDDATE ROWS 1"));
    // The name as it is stored.
    query->ParamByName(QStringLiteral("GENRE")).SetAsString(fitToColumn(RankingSchema::GenreName, AGenre));
    query->ParamByName(QStringLiteral("CALCSTARTDATE")).SetAsDate(ACalcStartDate);
    query->ParamByName(QStringLiteral("CALCENDDATE")).SetAsDate(ACalcEndDate);
    query->Open();
    const int id = query->Eof() ? -1 : query->FieldByName(QStringLiteral("ID")).AsInteger();
    query->Close();
    return id;
}

int TRakuenRankingRssRepository::Store(Db::Connection& Connection, const TRakuenRankingRss& RSS,
                                       QStringList* SkippedGuids)
{
    // The guid is the item's identity, so it is never cut: an item whose guid does not fit is
    // left out, and the rest of the page is stored.
    TRakuenRankingRss::TItemDynArray nonSaved;
    for (auto& item : GetNonSavedItem(Connection, RSS, RSS.Item)) {
        if (fitsColumn(RankingSchema::ItemTextColumn("GUID"), item.guid))
            nonSaved.push_back(std::move(item));
        else if (SkippedGuids)
            SkippedGuids->append(item.guid);
    }
    const int existing =
        TGenreRepository::GetExistGenre(Connection, RSS.genre, RSS.calcStartDate, RSS.calcEndDate);
    const int id =
        existing != -1 ? existing : TRankingDatabase::GetGenId(Connection, QStringLiteral("GENRE_SEQ"));
    if (nonSaved.empty())
        return id;
    {
        auto query = TRankingDatabase::GetQuery(Connection);
        auto text = [&](const RankingSchema::Column& column, const QString& value) {
            query->ParamByName(QLatin1String(column.Name)).SetAsString(fitToColumn(column, value));
        };
        auto integer = [&](const char* name, qint32 value) {
            query->ParamByName(QString::fromLatin1(name)).SetAsInteger(value);
        };
        if (existing == -1) {
            query->SetSQL(
                QStringLiteral("INSERT INTO GENRE(ID,GENRE,LASTBUILDDATE,CALCSTARTDATE,CALCENDDATE,WEBURL) "
                               "VALUES(:ID,:GENRE,:LASTBUILDDATE,:CALCSTARTDATE,:CALCENDDATE,:WEBURL)"));
            integer("ID", id);
            text(RankingSchema::GenreName, RSS.genre);
            query->ParamByName(QStringLiteral("LASTBUILDDATE")).SetAsDateTime(RSS.lastBuildDate);
            query->ParamByName(QStringLiteral("CALCSTARTDATE")).SetAsDateTime(RSS.calcStartDate);
            query->ParamByName(QStringLiteral("CALCENDDATE")).SetAsDateTime(RSS.calcEndDate);
            text(RankingSchema::GenreWebUrl, RSS.WebUrl);
            query->ExecSQL();
        }
        query->SetSQL(QStringLiteral("INSERT INTO ITEM(ID,GENRE_ID,") + RankingItemTable::Columns +
                      QStringLiteral(") VALUES(next value for ITEM_SEQ,:GENRE_ID,") +
                      RankingItemTable::ColumnParams() + u')');
        for (const auto& item : nonSaved) {
            integer("GENRE_ID", id);
            text(RankingSchema::ItemTextColumn("GUID"), item.guid);
            text(RankingSchema::ItemTextColumn("TITLE"), item.title);
            text(RankingSchema::ItemTextColumn("ITEMNAME"), item.itemname);
            text(RankingSchema::ItemTextColumn("LINK"), item.link);
            integer("RANK", item.rank);
            integer("PRICE", item.price);
            text(RankingSchema::ItemTextColumn("IMAGE64URL"), item.image64url);
            text(RankingSchema::ItemTextColumn("IMAGE128URL"), item.image128url);
            text(RankingSchema::ItemTextColumn("SHOPNAME"), item.shopname);
            text(RankingSchema::ItemTextColumn("SHOPURL"), item.shopurl);
            text(RankingSchema::ItemTextColumn("REVIEWURL"), item.reviewurl);
            text(RankingSchema::ItemTextColumn("DESCRIPTION"), item.description);
            integer("REVIEWNUM", item.reviewnum);
            integer("REVIEWAVE", item.reviewave);
            text(RankingSchema::ItemTextColumn("MOBILEURL"), item.mobileurl);
            query->ExecSQL();
        }
    }
    Connection.Commit();
    return id;
}

void TRakuenRankingRssRepository::DeleteOldData(Db::Connection& Connection, int Count,
                                                const QStringList& ShopUrls)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(QStringLiteral("delete from TMP_ITEM"));
    query->ExecSQL();
    for (const QString& shop : ShopUrls) {
        query->SetSQL(
            QStringLiteral("insert into TMP_ITEM(ID,GENRE_ID,") + RankingItemTable::Columns +
            QStringLiteral(") select ITEM.ID,GENRE_ID,") + RankingItemTable::Columns +
            QStringLiteral(" from ITEM inner join GENRE on ITEM.GENRE_ID=GENRE.ID and SHOPURL=:SHOPURL ") +
            RankingItemTable::NewestFirst + QStringLiteral(" rows :ROWS"));
        query->ParamByName(QStringLiteral("ROWS")).SetAsInteger(Count);
        query->ParamByName(QStringLiteral("SHOPURL")).SetAsString(shop);
        query->ExecSQL();
    }
    query->SetSQL(QStringLiteral("delete from ITEM"));
    query->ExecSQL();
    query->SetSQL(QStringLiteral(
        "insert into "
        "ITEM(ID,GENRE_ID,GUID,TITLE,ITEMNAME,LINK,RANK,PRICE,IMAGE64URL,IMAGE128URL,SHOPNAME,SHOPURL,"
        "REVIEWURL,"
        "DESCRIPTION,REVIEWNUM,REVIEWAVE,MOBILEURL) select "
        "ID,GENRE_ID,GUID,TITLE,ITEMNAME,LINK,RANK,PRICE,IMAGE64URL,IMAGE128URL,SHOPNAME,SHOPURL,REVIEWURL,"
        "DESCRIPTION,REVIEWNUM,REVIEWAVE,MOBILEURL from TMP_ITEM"));
    query->ExecSQL();
    query->SetSQL(QStringLiteral("delete from GENRE where ID not in (select GENRE_ID from ITEM)"));
    query->ExecSQL();
}

QStringList TShopsRepository::GetUrl(Db::Connection& Connection)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(QStringLiteral("SELECT SHOPURL FROM SHOPS"));
    query->Open();
    QStringList urls;
    for (; !query->Eof(); query->Next())
        urls << query->FieldByName(QStringLiteral("SHOPURL")).AsString();
    query->Close();
    return urls;
}
