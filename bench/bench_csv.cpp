// Writing and reading back 100,000 rows of ranking data (19 columns, Japanese text) as CSV in code
// page 932, each against a plain loop over the same bytes: the writer against joining the cells
// with commas and converting each line, the reader against decoding the file and splitting it on
// line feeds and commas.
#include "CSV.h"
#include "FigureReporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using Utility::Common::TStringUtils;

namespace {

constexpr int Rows = 100000;
constexpr quint16 CodePage = 932;

TStringDynArrayArray MakeTable()
{
    TStringDynArrayArray table;
    table.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        const QString n = QString::number(i);
        table.push_back({
            QStringLiteral("総合"),
            QStringLiteral("2026/12/01 8:00:00"),
            QStringLiteral("2026/12/01"),
            QStringLiteral("2026/12/01"),
            QStringLiteral("shop:10000%1").arg(n),
            QStringLiteral("【送料無料】楽天ランキング1位 髙﨑の逸品 ～① %1").arg(n),
            QStringLiteral("国産 無添加 おせち料理 三段重 %1 人前").arg(i % 7),
            QStringLiteral("http://item.rakuten.co.jp/shop/item-%1/").arg(n),
            QString::number(i % 100 + 1),
            QString::number(1980 + i % 5000),
            QStringLiteral("http://thumbnail.image.rakuten.co.jp/@0_mall/shop/cabinet/%1.jpg?_ex=64x64")
                .arg(n),
            QStringLiteral("http://thumbnail.image.rakuten.co.jp/@0_mall/shop/cabinet/%1.jpg?_ex=128x128")
                .arg(n),
            QStringLiteral("テスト店 楽天市場店"),
            QStringLiteral("shop"),
            QStringLiteral("http://review.rakuten.co.jp/item/1/%1/").arg(n),
            QStringLiteral("お正月に、家族そろって。\r\n厳選素材を使用しています、ぜひどうぞ。"),
            QString::number(i % 300),
            QString::number(400 + i % 100),
            QStringLiteral("http://m.rakuten.co.jp/shop/n/%1/").arg(n),
        });
    }
    return table;
}

struct Data
{
    QTemporaryDir Dir;
    TStringDynArrayArray Table = MakeTable();
    QString Csv = Dir.path() + QStringLiteral("/ranking.csv");
    QString Plain = Dir.path() + QStringLiteral("/plain.csv");
};

Data* TheData = nullptr;

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// A file of about 100 MiB read once, first of all, so that the rise of the peak memory is the
// reader's own.
void BM_CsvRead100MiB(benchmark::State& state)
{
    const QString path = TheData->Dir.path() + QStringLiteral("/large.csv");
    {
        TCsvSaveFile csv(path, QStringLiteral("\r"), CodePage, TCsvUtility::cqDefault);
        csv.Open(true);
        for (int copy = 0; copy < 2; ++copy)
            for (const TStringDynArray& row : TheData->Table)
                csv.Write(row);
        csv.Close();
    }
    const double before = PeakMiB();
    for (auto _ : state) {
        TCsv csv;
        if (!csv.LoadFromFile(path) || csv.GetRowSize() != 2 * Rows)
            state.SkipWithError("the file did not read back");
    }
    std::printf("CSV read of a %.0f MiB file (%d rows): peak memory rose by %.0f MiB\n",
                double(QFile(path).size()) / (1024 * 1024), 2 * Rows, PeakMiB() - before);
    QFile::remove(path);
}
BENCHMARK(BM_CsvRead100MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvWrite(benchmark::State& state)
{
    for (auto _ : state) {
        TCsvSaveFile csv(TheData->Csv, QStringLiteral("\r"), CodePage, TCsvUtility::cqDefault);
        if (!csv.Open(true))
            state.SkipWithError("cannot create the file");
        for (const TStringDynArray& row : TheData->Table)
            csv.Write(row);
        csv.Close();
    }
}
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();

void BM_PlainWrite(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(TheData->Plain);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.SkipWithError("cannot create the file");
        for (const TStringDynArray& row : TheData->Table) {
            QString line;
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i > 0)
                    line += u',';
                line += row[i];
            }
            line += QStringLiteral("\r\n");
            file.write(TStringUtils::UnicodeToAnsi(line, CodePage).Bytes);
        }
    }
}
BENCHMARK(BM_PlainWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void BM_CsvRead(benchmark::State& state)
{
    for (auto _ : state) {
        TCsv csv;
        if (!csv.LoadFromFile(TheData->Csv) || csv.GetRowSize() != Rows)
            state.SkipWithError("the file did not read back");
        benchmark::DoNotOptimize(csv.FData.data());
    }
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();

void BM_PlainRead(benchmark::State& state)
{
    for (auto _ : state) {
        const QString text = TStringUtils::ToUnicode(TStringUtils::LoadFromFile(TheData->Csv));
        TStringDynArrayArray table;
        for (QStringView line : QStringView(text).split(u'\n')) {
            TStringDynArray row;
            for (QStringView cell : line.split(u','))
                row.push_back(cell.toString());
            table.push_back(std::move(row));
        }
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Data data;
    TheData = &data;
    FigureReporter reporter(
        [](const FigureReporter& f) {
            const double write = f.Time("BM_CsvWrite"), plainWrite = f.Time("BM_PlainWrite");
            const double read = f.Time("BM_CsvRead"), plainRead = f.Time("BM_PlainRead");
            const double size = double(QFile(TheData->Csv).size()) / (1024 * 1024);
            if (write > 0 && plainWrite > 0)
                std::printf(
                    "CSV write of %d rows x 19 columns (%.1f MiB, cp %u): %.0f ms, plain loop %.0f ms, "
                    "ratio %.2f (target <= 2.0)\n",
                    Rows, size, CodePage, write, plainWrite, write / plainWrite);
            if (read > 0 && plainRead > 0)
                std::printf(
                    "CSV read of the same file: %.0f ms, plain split %.0f ms, ratio %.2f (target <= 2.0)\n",
                    read, plainRead, read / plainRead);
        },
        "median");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    TheData = nullptr;
    return 0;
}
