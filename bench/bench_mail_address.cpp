// Every address of a long text: 1 MiB of addresses must take at most 0.2 s, and 8 MiB at most ten
// times what 1 MiB takes (the time grows with the text, not with its square). Two texts: one
// address repeated, and distinct addresses, each kept in the list, between other words.
#include "EMail.h"
#include "FigureReporter.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype MiB = 1024 * 1024;

QString repeatedText(qsizetype size)
{
    QString text = QStringLiteral("a@b.c\n").repeated(size / 6 + 1);
    text.truncate(size);
    return text;
}

QString distinctText(qsizetype size)
{
    QString text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("\"山田 %1\" <user%1@host%2.example.jp>, ").arg(i).arg(i % 97);
    text.truncate(size);
    return text;
}

const QString& sample(bool distinct, qsizetype size)
{
    static const QString texts[2][2] = {{repeatedText(MiB), repeatedText(8 * MiB)},
                                        {distinctText(MiB), distinctText(8 * MiB)}};
    return texts[distinct ? 1 : 0][size == MiB ? 0 : 1];
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

void run(benchmark::State& state, bool distinct, qsizetype size)
{
    const QString& text = sample(distinct, size);
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList list;
        EMail::TMailUtils::GetMailAddressAll(text, list);
        found = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["addresses"] = double(found);
}

void BM_Repeated1MiB(benchmark::State& state)
{
    run(state, false, MiB);
}

void BM_Repeated8MiB(benchmark::State& state)
{
    run(state, false, 8 * MiB);
}

void BM_Distinct1MiB(benchmark::State& state)
{
    run(state, true, MiB);
}

void BM_Distinct8MiB(benchmark::State& state)
{
    run(state, true, 8 * MiB);
}

#define RAVEL_MAIL_BENCH(name)                                                                               \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Repetitions(5)                                                                                     \
        ->ReportAggregatesOnly(true)                                                                         \
        ->ComputeStatistics("min", fastest);

RAVEL_MAIL_BENCH(BM_Repeated1MiB)
RAVEL_MAIL_BENCH(BM_Repeated8MiB)
RAVEL_MAIL_BENCH(BM_Distinct1MiB)
RAVEL_MAIL_BENCH(BM_Distinct8MiB)

struct Line
{
    const char* Label;
    const char* Small;
    const char* Large;
};

constexpr Line Lines[] = {
    {"one address repeated", "BM_Repeated1MiB", "BM_Repeated8MiB"},
    {"distinct addresses", "BM_Distinct1MiB", "BM_Distinct8MiB"},
};

constexpr double SmallLimitMs = 200;
constexpr double RatioLimit = 10;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Made before the timing starts.
    sample(false, MiB);
    int failures = 0;
    FigureReporter reporter(
        [&failures](const FigureReporter& f) {
            std::printf("\nfastest of 5 runs %24s %10s %10s %7s\n", "1 MiB (ms)", "8 MiB (ms)", "8/1",
                        "limits");
            for (const Line& line : Lines) {
                const double small = f.Time(line.Small), large = f.Time(line.Large);
                if (small <= 0 || large <= 0)
                    continue;
                const bool kept = small <= SmallLimitMs && large / small <= RatioLimit;
                failures += kept ? 0 : 1;
                std::printf("%-30s %12.1f %10.1f %10.2f  %.0f ms, %.0fx%s\n", line.Label, small, large,
                            large / small, SmallLimitMs, RatioLimit, kept ? "" : "  EXCEEDED");
            }
        },
        "min");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
