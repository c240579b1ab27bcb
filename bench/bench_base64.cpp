// Base64 of 16 MB against Qt's own encoder and decoder on the same bytes, in the same run: ours
// may take at most 1.5 times Qt's time, one-line and wrapped encoding and decoding alike.
#include "Base64.h"
#include "FigureReporter.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype SampleBytes = 16 * 1024 * 1024;

const QByteArray& sample()
{
    static const QByteArray bytes = [] {
        QByteArray b(SampleBytes, Qt::Uninitialized);
        QRandomGenerator random(16);
        random.fillRange(reinterpret_cast<quint32*>(b.data()), b.size() / 4);
        return b;
    }();
    return bytes;
}

const QByteArray& sampleText()
{
    static const QByteArray text = sample().toBase64();
    return text;
}

// The mail form: lines of 76 characters ended by CR LF.
const QByteArray& sampleWrapped()
{
    static const QByteArray text = TBase64::Encode(RawByteString(sample()), true).Bytes;
    return text;
}

double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

void BM_EncodeOurs(benchmark::State& state)
{
    const RawByteString in(sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Encode(in));
}

void BM_EncodeWrappedOurs(benchmark::State& state)
{
    const RawByteString in(sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Encode(in, true));
}

void BM_EncodeQt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sample().toBase64());
}

void BM_DecodeOurs(benchmark::State& state)
{
    const RawByteString in(sampleText());
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Decode(in));
}

void BM_DecodeWrappedOurs(benchmark::State& state)
{
    const RawByteString in(sampleWrapped());
    for (auto _ : state)
        benchmark::DoNotOptimize(TBase64::Decode(in));
}

void BM_DecodeQt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QByteArray::fromBase64(sampleText()));
}

#define RAVEL_BASE64_BENCH(name)                                                                             \
    BENCHMARK(name)                                                                                          \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Repetitions(7)                                                                                     \
        ->ReportAggregatesOnly(true)                                                                         \
        ->ComputeStatistics("min", fastest);

RAVEL_BASE64_BENCH(BM_EncodeOurs)
RAVEL_BASE64_BENCH(BM_EncodeWrappedOurs)
RAVEL_BASE64_BENCH(BM_EncodeQt)
RAVEL_BASE64_BENCH(BM_DecodeOurs)
RAVEL_BASE64_BENCH(BM_DecodeWrappedOurs)
RAVEL_BASE64_BENCH(BM_DecodeQt)

struct RatioLine
{
    const char* Label;
    const char* Ours;
    const char* Qt;
};

constexpr RatioLine RatioLines[] = {
    {"encode, one line", "BM_EncodeOurs", "BM_EncodeQt"},
    {"encode, lines of 76", "BM_EncodeWrappedOurs", "BM_EncodeQt"},
    {"decode, one line", "BM_DecodeOurs", "BM_DecodeQt"},
    {"decode, lines of 76", "BM_DecodeWrappedOurs", "BM_DecodeQt"},
};

constexpr double Limit = 1.5;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Made before the timing starts.
    sampleText();
    sampleWrapped();
    int failures = 0;
    FigureReporter reporter(
        [&failures](const FigureReporter& f) {
            std::printf("\n16 MB, fastest of 7 runs %22s %10s %10s %7s\n", "ours (ms)", "Qt (ms)", "ratio",
                        "limit");
            for (const RatioLine& line : RatioLines) {
                const double ours = f.Time(line.Ours), qt = f.Time(line.Qt);
                if (ours <= 0 || qt <= 0)
                    continue;
                const bool kept = ours / qt <= Limit;
                failures += kept ? 0 : 1;
                std::printf("%-40s %10.2f %10.2f %7.3f %7.2f%s\n", line.Label, ours, qt, ours / qt, Limit,
                            kept ? "" : "  EXCEEDED");
            }
        },
        "min");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return failures == 0 ? 0 : 1;
}
