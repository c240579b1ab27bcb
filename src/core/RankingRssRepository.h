#pragma once
// The item store: which items of a feed are new, storing them under their genre row, and
// pruning the database to the newest items of each shop.
#include "Connection.h"
#include "Model.h"

#include <QString>
#include <QStringList>

class TRakuenRankingRssRepository
{
public:
    TRakuenRankingRssRepository() = delete;

    // Stores the feed's items that are not stored yet; commits only when it inserted rows and
    // never rolls back (the caller does). Returns the genre id used or drawn. Texts longer than
    // their column are stored cut to fit; an item whose guid does not fit is not stored, and
    // its guid is added to SkippedGuids when given.
    static int Store(Db::Connection& Connection, const TRakuenRankingRss& RSS,
                     QStringList* SkippedGuids = nullptr);
    // The items of Items not stored yet for the feed, in the order of Items; of items with the
    // same guid only the first. Guids compare exactly: one that differs from a stored guid only in
    // letter case is a new item.
    static TRakuenRankingRss::TItemDynArray GetNonSavedItem(Db::Connection& Connection,
                                                            const TRakuenRankingRss& RakuenRankingRss,
                                                            const TRakuenRankingRss::TItemDynArray& Items);
    // The given guids already stored for the feed, each once, sorted without regard to letter
    // case; guids that differ only in case are all listed.
    static QStringList ExistGuid(Db::Connection& Connection, const TRakuenRankingRss& RakuenRankingRss,
                                 const QStringList& guid);
    // Keeps the newest Count items of each shop; every other item row and every genre row left
    // empty goes. Neither commits nor rolls back: it belongs to the caller's transaction.
    static void DeleteOldData(Db::Connection& Connection, int Count, const QStringList& ShopUrls);
};

class TGenreRepository
{
public:
    TGenreRepository() = delete;
    // The first genre row with that name (as far as it fits its column) and aggregation period,
    // or -1.
    static int GetExistGenre(Db::Connection& Connection, const QString& AGenre, TDateTime ACalcStartDate,
                             TDateTime ACalcEndDate);
};

class TShopsRepository
{
public:
    TShopsRepository() = delete;
    static QStringList GetUrl(Db::Connection& Connection);
};
