// Decoding a ranking feed and encoding a shop page, against ICU's plain converters on the same
// buffers: decoding (ToUnicode) may take at most 1.3 times the raw ICU time, encoding with the
// mapping fixes (UnicodeToAnsi, the HTML step's path) at most 1.6 times.
#include "UtilityCommon.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Utility::Common::TStringUtils;

namespace {

constexpr qsizetype SampleBytes = 1024 * 1024;

// Feed items as the ranking site sends them: markup, kana and kanji, a wave dash, NEC and IBM
// extensions, full-width digits and half-width katakana.
QString sampleItem(int n)
{
    return QString::fromUtf8("<item><title>【楽天ランキング%1位】送料無料 ～ 北海道産 ① 髙﨑 ㈱お買い得セット"
                             "（２０１５年）ｾｰﾙ</title><link>http://item.rakuten.co.jp/shop/abc-%1/</link>"
                             "<description>産地直送の新鮮な野菜を、毎朝収穫してお届けします。価格：1,980円"
                             "</description></item>\n")
        .arg(n);
}

// Items appended until the text takes SampleBytes in the code page.
QString sampleText(quint16 codePage)
{
    QString text;
    qsizetype bytes = 0;
    for (int n = 0; bytes < SampleBytes; ++n) {
        const QString item = sampleItem(n);
        bytes += TStringUtils::UnicodeToAnsi(item, codePage).size();
        text += item;
    }
    return text;
}

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openPlain(const char* name)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &err));
    if (U_FAILURE(err))
        std::abort();
    return converter;
}

// ICU alone: one call into a destination allocated once, before the timing, so that the figure
// is the conversion itself.
void rawDecode(benchmark::State& state, const char* converterName, const QByteArray& bytes)
{
    const ConverterPtr converter = openPlain(converterName);
    QString out(bytes.size(), Qt::Uninitialized);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length =
            ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                          bytes.constData(), int32_t(bytes.size()), &err);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void decode(benchmark::State& state, quint16 codePage, const QByteArray& bytes)
{
    const RawByteString raw(bytes, codePage);
    for (auto _ : state) {
        QString text = TStringUtils::ToUnicode(raw, codePage);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

const QByteArray& eucBytes()
{
    static const QByteArray bytes = TStringUtils::UnicodeToAnsi(sampleText(20932), 20932).Bytes;
    return bytes;
}

const QByteArray& utf8Bytes()
{
    static const QByteArray bytes = TStringUtils::UnicodeToAnsi(sampleText(65001), 65001).Bytes;
    return bytes;
}

const QString& eucText()
{
    static const QString text = TStringUtils::ToUnicode(RawByteString(eucBytes(), 20932), 20932);
    return text;
}

void BM_DecodeEucJp_Icu(benchmark::State& state)
{
    rawDecode(state, "euc-jp-2007", eucBytes());
}

void BM_DecodeEucJp_ToUnicode(benchmark::State& state)
{
    decode(state, 20932, eucBytes());
}

void BM_DecodeUtf8_Icu(benchmark::State& state)
{
    rawDecode(state, "UTF-8", utf8Bytes());
}

void BM_DecodeUtf8_ToUnicode(benchmark::State& state)
{
    decode(state, 65001, utf8Bytes());
}

void BM_EncodeEucJp_Icu(benchmark::State& state)
{
    const QString& text = eucText();
    const ConverterPtr converter = openPlain("euc-jp-2007");
    const int32_t capacity = UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter.get()));
    QByteArray out(capacity, Qt::Uninitialized);
    for (auto _ : state) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length =
            ucnv_fromUChars(converter.get(), out.data(), int32_t(out.size()),
                            reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &err);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * eucBytes().size());
}

void BM_EncodeEucJp_UnicodeToAnsi(benchmark::State& state)
{
    const QString& text = eucText();
    for (auto _ : state) {
        RawByteString bytes = TStringUtils::UnicodeToAnsi(text, 20932);
        benchmark::DoNotOptimize(bytes.Bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * eucBytes().size());
}

constexpr int Repetitions = 15;

BENCHMARK(BM_DecodeEucJp_Icu)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_DecodeEucJp_ToUnicode)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_DecodeUtf8_Icu)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_DecodeUtf8_ToUnicode)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_EncodeEucJp_Icu)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_EncodeEucJp_UnicodeToAnsi)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);

// Shows every run as usual and keeps the repetitions' times, for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median over the repetitions; 0 when the benchmark did not run.
    double Median(const std::string& name) const
    {
        const auto found = FTimes.find(name);
        if (found == FTimes.end() || found->second.empty())
            return 0;
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> FTimes;
};

struct RatioLine
{
    const char* label;
    const char* ours;
    const char* icu;
    double limit;
};

constexpr RatioLine RatioLines[] = {
    {"decode EUC-JP (ToUnicode)", "BM_DecodeEucJp_ToUnicode", "BM_DecodeEucJp_Icu", 1.3},
    {"decode UTF-8 (ToUnicode)", "BM_DecodeUtf8_ToUnicode", "BM_DecodeUtf8_Icu", 1.3},
    {"encode EUC-JP with fixes (UnicodeToAnsi)", "BM_EncodeEucJp_UnicodeToAnsi", "BM_EncodeEucJp_Icu", 1.6},
};

// 0 when every measured ratio keeps its limit.
int printRatios(const RatioReporter& reporter)
{
    int failures = 0;
    std::printf("\n%-42s %12s %12s %7s %7s\n", "median of the repetitions", "ours (us)", "ICU (us)", "ratio",
                "limit");
    for (const RatioLine& line : RatioLines) {
        const double ours = reporter.Median(line.ours);
        const double icu = reporter.Median(line.icu);
        if (ours <= 0 || icu <= 0)
            continue;
        const double ratio = ours / icu;
        const bool kept = ratio <= line.limit;
        failures += kept ? 0 : 1;
        std::printf("%-42s %12.1f %12.1f %7.3f %7.2f%s\n", line.label, ours, icu, ratio, line.limit,
                    kept ? "" : "  EXCEEDED");
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Repetitions run interleaved, so that a busy machine slows both sides of a ratio alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    // Built before the timing starts, so that no benchmark pays for the samples.
    std::printf("sample: %lld bytes of EUC-JP, %lld bytes of UTF-8\n",
                static_cast<long long>(eucBytes().size()), static_cast<long long>(utf8Bytes().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printRatios(reporter);
}
