#include "TRss.h"

#include "Exceptions.h"
#include "TRankingDb.h"
#include "TShop.h"
#include "WriteTransaction.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SelectColumns =
    u"select ID, NAME, WEBURL, RSSURL, SCHEDULE_TYPE_ID, DATE_NAME_ID, TIMER_HOUR, TIMER_MINUTE, UPDATED_AT from RSS"_s;

void BindFields(Db::Query& query, const QString& name, const QString& webUrl, const QString& rssUrl,
                const TTimerSchedule& schedule)
{
    query.ParamByName(u"NAME"_s).SetAsString(name);
    query.ParamByName(u"WEBURL"_s).SetAsString(webUrl);
    query.ParamByName(u"RSSURL"_s).SetAsString(rssUrl);
    schedule.SetParams(query);
}

struct DefaultPage
{
    const char16_t* Name;
    const char16_t* Path; // the feed lives under /rss plus the same path
    TTimerSchedule Schedule;
};

} // namespace

TRss ReadRss(Db::Query& DataSet)
{
    const TDateTime updatedAt = DataSet.FieldByName(u"UPDATED_AT"_s).AsDateTime();
    const int minute = DataSet.FieldByName(u"TIMER_MINUTE"_s).AsInteger();
    const int hour = DataSet.FieldByName(u"TIMER_HOUR"_s).AsInteger();
    const int weekday = DataSet.FieldByName(u"DATE_NAME_ID"_s).AsInteger();
    const int kind = DataSet.FieldByName(u"SCHEDULE_TYPE_ID"_s).AsInteger();
    const TTimerSchedule schedule(kind, weekday, hour, minute, updatedAt);
    return TRss(DataSet.FieldByName(u"ID"_s).AsInteger(), DataSet.FieldByName(u"NAME"_s).AsString(),
                DataSet.FieldByName(u"WEBURL"_s).AsString(), DataSet.FieldByName(u"RSSURL"_s).AsString(),
                schedule);
}

std::vector<TRss> GetRssList(Db::Connection& Connection)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(SelectColumns + u" order by ID"_s);
    query->Open();
    std::vector<TRss> list;
    for (; !query->Eof(); query->Next())
        list.push_back(ReadRss(*query));
    query->Close();
    return list;
}

TRss GetRss(Db::Connection& Connection, int ID)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(SelectColumns + u" where ID=:ID ROWS 1"_s);
    query->ParamByName(u"ID"_s).SetAsInteger(ID);
    query->Open();
    TRss rss = ReadRss(*query);
    query->Close();
    return rss;
}

int SaveRssFields(Db::Connection& Connection, int ID, const QString& Name, const QString& WebUrl,
                  const QString& RssUrl, const TTimerSchedule& Schedule)
{
    if (Name.isEmpty())
        throw EArgumentException(u"ランキングページの名称が入力されていません。"_s);
    if (RssUrl.isEmpty())
        throw EArgumentException(u"RSSのURLが入力されていません。"_s);
    if (ID == -1)
        return InsertRss(Connection, Name, WebUrl, RssUrl, Schedule);
    return UpdateRss(Connection, ID, Name, WebUrl, RssUrl, Schedule);
}

int SaveRss(Db::Connection& Connection, const TRss& Rss)
{
    return SaveRssFields(Connection, Rss.ID, Rss.Name, Rss.WebUrl, Rss.RssUrl, Rss.Schedule);
}

int InsertRss(Db::Connection& Connection, const QString& Name, const QString& WebUrl, const QString& RssUrl,
              const TTimerSchedule& Schedule)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    return CommitOrRollback(Connection, [&] {
        query->SetSQL(
            u"INSERT INTO RSS(ID,NAME,WEBURL,RSSURL,SCHEDULE_TYPE_ID,DATE_NAME_ID,TIMER_HOUR,TIMER_MINUTE,UPDATED_AT) VALUES(GEN_ID(RSS_SEQ, 1),:NAME,:WEBURL,:RSSURL,:SCHEDULE_TYPE_ID,:DATE_NAME_ID,:TIMER_HOUR,:TIMER_MINUTE,:UPDATED_AT)RETURNING ID"_s);
        BindFields(*query, Name, WebUrl, RssUrl, Schedule);
        query->Open();
        const int id = query->Fields(0).AsInteger();
        query->Close();
        return id;
    });
}

int UpdateRss(Db::Connection& Connection, int ID, const QString& Name, const QString& WebUrl,
              const QString& RssUrl, const TTimerSchedule& Schedule)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    return CommitOrRollback(Connection, [&] {
        query->SetSQL(
            u"UPDATE RSS SET NAME=:NAME, WEBURL=:WEBURL, RSSURL=:RSSURL,SCHEDULE_TYPE_ID=:SCHEDULE_TYPE_ID,DATE_NAME_ID=:DATE_NAME_ID,TIMER_HOUR=:TIMER_HOUR,TIMER_MINUTE=:TIMER_MINUTE,UPDATED_AT=:UPDATED_AT WHERE (ID=:ID)"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ID);
        BindFields(*query, Name, WebUrl, RssUrl, Schedule);
        query->ExecSQL();
        query->Close();
        return ID;
    });
}

void DeleteRss(Db::Connection& Connection, int ID)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    CommitOrRollback(Connection, [&] {
        query->SetSQL(u"delete from RSS WHERE (ID=:ID)"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ID);
        query->ExecSQL();
        query->Close();
    });
}

bool RssUrlExists(Db::Connection& Connection, const QString& RssUrl, int ID)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(u"select count(*) as CNT from RSS where RSSURL=:RSSURL and ID<>:ID"_s);
    query->ParamByName(u"RSSURL"_s).SetAsString(RssUrl);
    query->ParamByName(u"ID"_s).SetAsInteger(ID);
    query->Open();
    const bool exists = query->FieldByName(u"CNT"_s).AsInteger() > 0;
    query->Close();
    return exists;
}

std::vector<TRss> GetDefaultRssList(const QString& RankingHost)
{
    const TDateTime never = TTimerSchedule::NeverFetched();
    const TTimerSchedule daily(TTimerSchedule::Daily, 0, 7, 0, never);
    const TTimerSchedule wednesday(TTimerSchedule::Weekly, 3, 7, 0, never);
    const TTimerSchedule fiveMinutes(TTimerSchedule::EveryMinutes, 0, 0, 5, never);
    // The third page ranks 30 where the others rank 20, and the monthly page is fetched weekly:
    // that is how the site lists them.
    const DefaultPage pages[] = {
        {u"【楽天市場】総合 | デイリー売れ筋人気ランキング(1位～20位) - ランキング市場", u"/daily/", daily},
        {u"【楽天市場】男性 総合 | デイリー売れ筋人気ランキング(1位～20位) - ランキング市場",
         u"/daily/gender=male/", daily},
        {u"【楽天市場】女性 総合 | デイリー売れ筋人気ランキング(1位～30位) - ランキング市場",
         u"/daily/gender=female/", daily},
        {u"【楽天市場】総合 | 週間売れ筋人気ランキング(1位～20位) - ランキング市場", u"/weekly/", wednesday},
        {u"【楽天市場】総合 | 月間売れ筋人気ランキング(1位～20位) - ランキング市場", u"/monthly/", wednesday},
        {u"【楽天市場】総合 | リアルタイム売れ筋人気ランキング(1位～10位) - ランキング市場", u"/realtime/",
         fiveMinutes},
    };
    std::vector<TRss> list;
    for (const DefaultPage& page : pages) {
        const QString path = QString::fromUtf16(page.Path);
        list.emplace_back(-1, QString::fromUtf16(page.Name), RankingHost + path,
                          RankingHost + u"/rss"_s + path, page.Schedule);
    }
    return list;
}

void InitializeNewDatabase(Db::Connection& Connection, int /*Version*/, const QString& RankingHost)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    RollbackOnError(Connection, [&] {
        const TDBConfig folders;
        query->SetSQL(u"update CONFIG set CAPTUREDIR=:CAPTUREDIR, WEBPAGEDIR=:WEBPAGEDIR"_s);
        query->ParamByName(u"CAPTUREDIR"_s).SetAsString(folders.CaptureDir);
        query->ParamByName(u"WEBPAGEDIR"_s).SetAsString(folders.WebPageDir);
        query->ExecSQL();
        query->Close();
    });
    // The first page's commit makes the folders durable too.
    for (const TRss& page : GetDefaultRssList(RankingHost))
        SaveRss(Connection, page);
    if (Connection.InTransaction())
        Connection.Commit();
}

bool ContainsOnlyChars(const QString& Text, const QString& Allowed)
{
    for (const QChar c : Text) {
        if (!Allowed.contains(c))
            return false;
    }
    return true;
}
