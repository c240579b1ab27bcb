// Storing a feed's new items against a bare prepared insert of the same rows on the same attachment.
#include "FigureReporter.h"
#include "RankingRssRepository.h"
#include "TRankingDb.h"
#include "UnitDataModule.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Items = 1000;

struct Fixture
{
    QTemporaryDir Dir;
    TDataModule1 Module;
    Db::Connection& Conn = Module.FDConnection1;
    Fixture()
    {
        CreateRankingDatabase(Conn, Dir.path() + QStringLiteral("/bench.fdb"), -1);
        UpgradeDatabase(Conn, 0, 6);
    }
    void Clear()
    {
        TRankingDatabase::ExecuteSQL(
            Conn, {QStringLiteral("delete from ITEM"), QStringLiteral("delete from GENRE")});
    }
};

TRakuenRankingRss makeFeed(int round)
{
    TRakuenRankingRss rss;
    rss.lastBuildDate = IncMinute(EncodeDate(2015, 2, 7), round);
    rss.calcStartDate = rss.calcEndDate = EncodeDate(2015, 2, 6);
    rss.genre = QStringLiteral("総合");
    rss.WebUrl = QStringLiteral("http://ranking.example/");
    for (int i = 0; i < Items; ++i) {
        TRakuenRankingRss::TItem item;
        item.guid = QStringLiteral("r%1-guid-%2").arg(round).arg(i);
        item.title = QStringLiteral("【送料無料】楽天ランキング商品 %1 号").arg(i);
        item.shopurl = QStringLiteral("shop");
        item.rank = i + 1;
        item.price = 1980;
        item.description = QString(200, u'説');
        rss.Item.push_back(item);
    }
    return rss;
}

void BM_Store(benchmark::State& state)
{
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto rss = makeFeed(round++);
        state.ResumeTiming();
        TRakuenRankingRssRepository::Store(f.Conn, rss);
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareInsert(benchmark::State& state)
{
    Fixture f;
    TRankingDatabase::ExecuteSQL(f.Conn, {QStringLiteral("insert into GENRE (ID, WEBURL) values (1, 'x')")});
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto rss = makeFeed(round++);
        state.ResumeTiming();
        auto q = TRankingDatabase::GetQuery(f.Conn);
        q->SetSQL(QStringLiteral(
            "INSERT INTO ITEM(ID,GENRE_ID,GUID,TITLE,SHOPURL,RANK,PRICE,DESCRIPTION) VALUES(next "
            "value for ITEM_SEQ,1,:GUID,:TITLE,:SHOPURL,:RANK,:PRICE,:DESCRIPTION)"));
        for (const auto& item : rss.Item) {
            q->ParamByName(QStringLiteral("GUID")).SetAsString(item.guid);
            q->ParamByName(QStringLiteral("TITLE")).SetAsString(item.title);
            q->ParamByName(QStringLiteral("SHOPURL")).SetAsString(item.shopurl);
            q->ParamByName(QStringLiteral("RANK")).SetAsInteger(item.rank);
            q->ParamByName(QStringLiteral("PRICE")).SetAsInteger(item.price);
            q->ParamByName(QStringLiteral("DESCRIPTION")).SetAsString(item.description);
            q->ExecSQL();
        }
        f.Conn.Commit();
        state.PauseTiming();
        TRankingDatabase::ExecuteSQL(f.Conn, {QStringLiteral("delete from ITEM")});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter([](const FigureReporter& f) {
        const double store = f.Time("BM_Store"), bare = f.Time("BM_BareInsert");
        if (store > 0 && bare > 0)
            std::printf(
                "Store of %d new items: %.1f ms, bare insert loop %.1f ms, ratio %.2f (target <= 2.0)\n",
                Items, store, bare, store / bare);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
