// The data grid's reload of 10,000 stored rows: from the press of 更新 until the last row is in
// the grid and painted, the open running on the worker thread.
#include "BenchMainWindow.h"
#include "FigureReporter.h"
#include "RankingRssRepository.h"
#include "THtmlMaker.h"
#include "TShop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 10000;

// A shop with Rows stored items, and the main window on the data tab.
struct Grid : BenchMainWindow
{
    Grid()
    {
        SaveShop(Conn(), -1, QStringLiteral("shop"), QString(), 20, 20, QString(), DefaultHtmlHead(),
                 DefaultHtmlItem(), QString(), DefaultHtmlTail());
        TRakuenRankingRss rss;
        rss.lastBuildDate = EncodeDateTime(2026, 12, 1, 8, 0, 0, 0);
        rss.calcStartDate = rss.calcEndDate = EncodeDate(2026, 12, 1);
        rss.genre = QStringLiteral("総合");
        rss.WebUrl = QStringLiteral("http://ranking.example/");
        for (int i = 0; i < Rows; ++i) {
            TRakuenRankingRss::TItem item;
            item.guid = QStringLiteral("shop:%1").arg(i);
            item.title = QStringLiteral("【送料無料】楽天ランキング商品 %1 号").arg(i);
            item.itemname = QStringLiteral("国産 無添加 おせち料理 %1").arg(i);
            item.link = QStringLiteral("http://item.example/shop/%1/").arg(i);
            item.shopurl = QStringLiteral("shop");
            item.shopname = QStringLiteral("テスト店");
            item.rank = i + 1;
            item.price = 1980;
            item.description = QString(200, u'説');
            rss.Item.push_back(item);
        }
        TRakuenRankingRssRepository::Store(Conn(), rss);
        OpenWindow();
        Window->resize(900, 600);
        Window->PageControl1->setCurrentIndex(1);
        Window->EditRankingDataCount->setText(QString::number(Rows));
    }
};

Grid* TheGrid = nullptr;

void BM_GridReload(benchmark::State& state)
{
    TFormMain& w = *TheGrid->Window;
    double opened = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        w.ActionRankingDataReload->trigger();
        while (w.RankingDataLoading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        opened += double(timer.nsecsElapsed()) / 1e6;
        while (!w.ActionRankingDataReload->isEnabled())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The last row scrolled into view and drawn.
        QAbstractItemModel* model = w.DBGridRankingData->model();
        if (model->rowCount() != Rows)
            state.SkipWithError("the grid does not hold every row");
        w.DBGridRankingData->scrollToBottom();
        w.DBGridRankingData->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    // The part until the worker's rows reached the window.
    state.counters["rows_in_window_ms"] = opened / double(state.iterations());
}
BENCHMARK(BM_GridReload)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelstone"));
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    {
        Grid grid;
        TheGrid = &grid;
        FigureReporter reporter(
            [](const FigureReporter& f) {
                if (const double reload = f.Time("BM_GridReload"); reload > 0)
                    std::printf("Grid reload of %d rows, press to last row shown: %.0f ms\n", Rows, reload);
            },
            "median");
        benchmark::RunSpecifiedBenchmarks(&reporter);
        TheGrid = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
