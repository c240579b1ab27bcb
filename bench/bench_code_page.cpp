// Decoding a ranking feed and encoding a shop page: a 200 KB EUC-JP feed must decode in well
// under a millisecond.
#include "MbcsUtils.h"
#include "UtilityCommon.h"

#include <benchmark/benchmark.h>

using Utility::Common::TStringUtils;

namespace {

QString feedText()
{
    const QString item = QString::fromUtf8(
        "<item><title>【楽天ランキング1位】送料無料 ～ 北海道産 ① 髙﨑 お買い得セット</title>"
        "<link>http://item.rakuten.co.jp/shop/abc/</link></item>\n");
    QString text;
    while (TStringUtils::UnicodeToAnsi(text, 20932).size() < 200 * 1024)
        text += item.repeated(100);
    return text;
}

void BM_DecodeEucJpFeed(benchmark::State& state)
{
    const RawByteString bytes = TStringUtils::UnicodeToAnsi(feedText(), 20932);
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::ToUnicode(bytes, 20932));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeEucJpFeed)->Unit(benchmark::kMicrosecond);

void BM_DecodeUtf8Feed(benchmark::State& state)
{
    const RawByteString bytes = TStringUtils::UnicodeToAnsi(feedText(), 65001);
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::ToUnicode(bytes, 65001));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeUtf8Feed)->Unit(benchmark::kMicrosecond);

void BM_EncodeEucJpPage(benchmark::State& state)
{
    const QString text = feedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(TStringUtils::UnicodeToAnsi(text, 20932));
}
BENCHMARK(BM_EncodeEucJpPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
