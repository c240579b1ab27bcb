// Character-counted length and copy over mixed Japanese text, in code page 932 and in UTF-16:
// both must grow linearly (8 MiB within 9 times 1 MiB) and stay within 3 times a plain scan of
// the same elements (each read once up to the terminator, as any zero-terminated walk must).
#include "MbcsUtils.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr qsizetype MiB = 1024 * 1024;

// Kana, kanji, ASCII markup, half-width katakana, a wave dash and a full-width tilde, and an
// emoji outside the BMP (a surrogate pair in UTF-16, "?" in 932).
QString sampleLine(int n)
{
    return QString::fromUtf8("【楽天ランキング%1位】送料無料 ～〜 北海道産 ① 髙﨑 ｾｰﾙ <b>price</b> 1,980円 "
                             "産地直送の新鮮な野菜を毎朝お届けします。😀\r\n")
        .arg(n);
}

QString textOf(qsizetype units)
{
    QString text;
    text.reserve(units + 256);
    for (int n = 0; text.size() < units; ++n)
        text += sampleLine(n);
    return text;
}

// Text whose code-page-932 form takes at least `bytes` bytes.
const RawByteString& sjisOf(qsizetype bytes)
{
    static std::map<qsizetype, RawByteString> made;
    auto& entry = made[bytes];
    if (entry.isEmpty()) {
        QString text = textOf(bytes / 2);
        while (UTF16ToAnsi(text, 932).size() < bytes)
            text += textOf(bytes / 8);
        entry = UTF16ToAnsi(text, 932);
    }
    return entry;
}

// Text whose UTF-16 form takes at least `bytes` bytes.
const QString& wideOf(qsizetype bytes)
{
    static std::map<qsizetype, QString> made;
    auto& entry = made[bytes];
    if (entry.isEmpty())
        entry = textOf(bytes / 2);
    return entry;
}

template <typename Element> qint64 plainScan(const Element* p, qsizetype n)
{
    qint64 sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == 0)
            break;
        sum += p[i];
    }
    return sum;
}

void BM_Sjis_PlainScan(benchmark::State& state)
{
    const RawByteString& s = sjisOf(state.range(0) * MiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(reinterpret_cast<const uchar*>(s.constData()), s.size()));
    state.SetBytesProcessed(state.iterations() * s.size());
}

void BM_Sjis_MbcsLength(benchmark::State& state)
{
    const RawByteString& s = sjisOf(state.range(0) * MiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(MbcsLength(s));
    state.SetBytesProcessed(state.iterations() * s.size());
}

// The second half by characters: the walk goes through the whole string.
void BM_Sjis_MbcsCopy(benchmark::State& state)
{
    const RawByteString& s = sjisOf(state.range(0) * MiB);
    const qint32 half = MbcsLength(s) / 2;
    for (auto _ : state) {
        RawByteString copy = MbcsCopy(s, half, half + 1);
        benchmark::DoNotOptimize(copy.Bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * s.size());
}

void BM_Utf16_PlainScan(benchmark::State& state)
{
    const QString& s = wideOf(state.range(0) * MiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(reinterpret_cast<const char16_t*>(s.utf16()), s.size()));
    state.SetBytesProcessed(state.iterations() * s.size() * 2);
}

void BM_Utf16_MbcsLength(benchmark::State& state)
{
    const QString& s = wideOf(state.range(0) * MiB);
    for (auto _ : state)
        benchmark::DoNotOptimize(MbcsLength(s));
    state.SetBytesProcessed(state.iterations() * s.size() * 2);
}

void BM_Utf16_MbcsCopy(benchmark::State& state)
{
    const QString& s = wideOf(state.range(0) * MiB);
    const qint32 half = MbcsLength(s) / 2;
    for (auto _ : state) {
        QString copy = MbcsCopy(s, half, half + 1);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * s.size() * 2);
}

constexpr int Repetitions = 9;

#define MBCS_BENCH(name)                                                                                     \
    BENCHMARK(name)                                                                                          \
        ->Arg(1)                                                                                             \
        ->Arg(8)                                                                                             \
        ->Unit(benchmark::kMicrosecond)                                                                      \
        ->Repetitions(Repetitions)                                                                           \
        ->ReportAggregatesOnly(true)

MBCS_BENCH(BM_Sjis_PlainScan);
MBCS_BENCH(BM_Sjis_MbcsLength);
MBCS_BENCH(BM_Sjis_MbcsCopy);
MBCS_BENCH(BM_Utf16_PlainScan);
MBCS_BENCH(BM_Utf16_MbcsLength);
MBCS_BENCH(BM_Utf16_MbcsCopy);

// Console output as usual, and the median of every benchmark and size for the summary.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.aggregate_name == "median")
                FTimes[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        }
    }
    // 0 when the benchmark did not run.
    double Time(const std::string& name, int mib) const
    {
        const auto found = FTimes.find(name + "/" + std::to_string(mib));
        return found == FTimes.end() ? 0 : found->second;
    }

private:
    std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool met = true;
    for (const char* form : {"Sjis", "Utf16"}) {
        const std::string scan = std::string("BM_") + form + "_PlainScan";
        for (const char* op : {"MbcsLength", "MbcsCopy"}) {
            const std::string name = std::string("BM_") + form + "_" + op;
            const double one = reporter.Time(name, 1);
            const double eight = reporter.Time(name, 8);
            const double plain = reporter.Time(scan, 1);
            if (one <= 0 || eight <= 0 || plain <= 0) {
                std::printf("%-6s %-10s not measured\n", form, op);
                met = false;
                continue;
            }
            const double growth = eight / one;
            const double overScan = one / plain;
            const bool ok = growth <= 9.0 && overScan <= 3.0;
            met = met && ok;
            std::printf("%-6s %-10s 1 MiB %8.1f us  8 MiB %8.1f us  8/1 %.2f (<= 9)  1 MiB vs plain scan "
                        "%.2f (<= 3)  %s\n",
                        form, op, one, eight, growth, overScan, ok ? "ok" : "MISSED");
        }
    }
    std::printf("%s\n", met ? "all targets met" : "targets missed");
    benchmark::Shutdown();
    return 0;
}
