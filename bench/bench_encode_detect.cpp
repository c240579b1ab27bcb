// Encoding detection must stay one linear pass per scorer, also over multi-megabyte inputs.
#include "EncodeDetect.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

namespace {

// EUC-JP kanji pairs with ASCII between them: every scorer walks the whole buffer.
QByteArray EucText(qsizetype size)
{
    const QByteArray unit = QByteArray::fromHex("c6fccbdcb8eca4cecab8bbfa2041424320a5e9a5f3a5ada5f3a5b00d0a");
    QByteArray text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    return text;
}

void BM_CheckEncodingEuc(benchmark::State& state)
{
    const QByteArray text = EucText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeDetect::CheckEncoding(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_CheckEncodingEuc)->Arg(100 * 1024)->Arg(8 * 1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_CheckEncodingAscii(benchmark::State& state)
{
    const QByteArray text(state.range(0), 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(EncodeDetect::CheckEncoding(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_CheckEncodingAscii)->Arg(8 * 1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
