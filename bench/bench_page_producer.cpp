// The page producer must stay one linear pass: a 1 MB template with 10,000 tags in a few ms.
#include "PageProducer.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype TemplateSize = 1024 * 1024;
constexpr int TagCount = 10000;

// ASCII lines (one character is one byte in UTF-8) with TagCount tags spread evenly, some with
// quoted and URL-encoded values, ending in lone LF so that the line handling has work to do.
QString MakeTemplate()
{
    const QString tags[] = {u"<#p param=\"RANK\">"_s, u"<#p param=LINK>"_s,
                            u"<#P Param=\"ITEM%20NAME\" x=1>"_s, u"<#q>"_s};
    const qsizetype fill = TemplateSize / TagCount;
    QString text;
    text.reserve(TemplateSize + 64);
    for (int i = 0; i < TagCount; ++i) {
        const QString& tag = tags[i % 4];
        const qsizetype padding = fill - tag.size() - 1;
        text += QString(padding, QChar(char16_t(u'a' + i % 26)));
        text += tag;
        text += u'\n';
    }
    while (text.size() < TemplateSize)
        text += u'z';
    return text;
}

QString Handler(const QString& tag, const TTagParams& params)
{
    if (tag.compare(u"p", Qt::CaseInsensitive) != 0)
        return {};
    return params.Values(u"param").toLower();
}

void Report(benchmark::State& state, qsizetype size)
{
    const double bytes = double(state.iterations()) * double(size);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

// Expansion of a document already set.
void BM_PageProducerContent(benchmark::State& state)
{
    TPageProducer producer;
    producer.SetHTMLDoc(MakeTemplate());
    producer.OnHTMLTag = Handler;
    for (auto _ : state)
        benchmark::DoNotOptimize(producer.Content());
    Report(state, TemplateSize);
}
BENCHMARK(BM_PageProducerContent)->Unit(benchmark::kMillisecond);

// What one page costs: setting the document (line handling) and expanding it.
void BM_PageProducerSetAndContent(benchmark::State& state)
{
    const QString text = MakeTemplate();
    TPageProducer producer;
    producer.OnHTMLTag = Handler;
    for (auto _ : state) {
        producer.SetHTMLDoc(text);
        benchmark::DoNotOptimize(producer.Content());
    }
    Report(state, TemplateSize);
}
BENCHMARK(BM_PageProducerSetAndContent)->Unit(benchmark::kMillisecond);

// Unterminated quotes before every tag: the work must not grow with the square of the size.
void BM_PageProducerUnterminatedQuotes(benchmark::State& state)
{
    const QString text = u"<#a \"\""_s.repeated(TemplateSize / 6) + u"\" >"_s;
    for (auto _ : state)
        benchmark::DoNotOptimize(TPageProducer::Expand(text, Handler));
    Report(state, text.size());
}
BENCHMARK(BM_PageProducerUnterminatedQuotes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
