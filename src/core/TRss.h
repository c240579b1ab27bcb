#pragma once
// The ranking pages the user watches (table RSS) and the seeding of a new database.
#include "Connection.h"
#include "Query.h"
#include "TTimerSchedule.h"

#include <QString>
#include <utility>
#include <vector>

// The marketplace's ranking site; the default pages live there.
inline const QString DefaultRankingHost = QStringLiteral("http://ranking.rakuten.co.jp");

struct TRss
{
    int ID = -1; // -1: not stored yet
    QString Name;
    QString WebUrl;
    QString RssUrl;
    TTimerSchedule Schedule;

    TRss() = default;
    TRss(int ID, QString Name, QString WebUrl, QString RssUrl, TTimerSchedule Schedule)
        : ID(ID), Name(std::move(Name)), WebUrl(std::move(WebUrl)), RssUrl(std::move(RssUrl)),
          Schedule(Schedule)
    {
    }
};

// Every page in ID order.
std::vector<TRss> GetRssList(Db::Connection& Connection);
// The page with that ID; a missing ID reads as ID 0 with empty fields and a zero schedule.
TRss GetRss(Db::Connection& Connection, int ID);
// EArgumentException for an empty name or feed address; then inserts (ID -1) or updates.
// Returns the row's ID.
int SaveRssFields(Db::Connection& Connection, int ID, const QString& Name, const QString& WebUrl,
                  const QString& RssUrl, const TTimerSchedule& Schedule);
int SaveRss(Db::Connection& Connection, const TRss& Rss);
int InsertRss(Db::Connection& Connection, const QString& Name, const QString& WebUrl, const QString& RssUrl,
              const TTimerSchedule& Schedule);
int UpdateRss(Db::Connection& Connection, int ID, const QString& Name, const QString& WebUrl,
              const QString& RssUrl, const TTimerSchedule& Schedule);
void DeleteRss(Db::Connection& Connection, int ID);
// True when a row other than ID has exactly this feed address.
bool RssUrlExists(Db::Connection& Connection, const QString& RssUrl, int ID);
// The current row of an open query over the nine columns of RSS.
TRss ReadRss(Db::Query& DataSet);

// The six pages a new database starts with, not stored yet.
std::vector<TRss> GetDefaultRssList(const QString& RankingHost = DefaultRankingHost);
// Writes the default output folders and the default pages into a new database. Version is not used.
void InitializeNewDatabase(Db::Connection& Connection, int Version,
                           const QString& RankingHost = DefaultRankingHost);

// True when every UTF-16 unit of Text occurs in Allowed (case-sensitive); true for an empty text.
bool ContainsOnlyChars(const QString& Text, const QString& Allowed);
