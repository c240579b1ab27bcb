// One shop's page as the HTML step builds it: 20 items through the default templates.
#include "FigureReporter.h"
#include "HtmlSanitizer.h"
#include "THtmlMaker.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

std::vector<TItem> MakeItems()
{
    std::vector<TItem> items;
    for (int rank = 1; rank <= 20; ++rank) {
        const QString n = QString::number(rank);
        // Descriptions as shops write them: a linked picture, line breaks, bold text.
        const QString description = u"<a href=\"http://item.example/shop/"_s + n +
                                    u"/\"><img src=\"http://thumbnail.example/128/"_s + n +
                                    u".jpg?_ex=128x128\" border=\"0\" /></a><br />"_s +
                                    u"<b>数量限定</b> 送料無料 &amp; あす楽対応。<br>"_s.repeated(8);
        items.emplace_back(u"総合"_s, EncodeDateTime(2015, 2, 9, 7, 0, 0, 0), EncodeDate(2015, 2, 8),
                           EncodeDate(2015, 2, 8), u"http://ranking.example/daily/"_s, u"guid-"_s + n,
                           u"【送料無料】楽天ランキング商品 "_s + n + u" 号 限定セット"_s, u"商品 "_s + n,
                           u"http://item.example/shop/"_s + n + u"/"_s, rank, 1980 * rank,
                           u"http://thumbnail.example/64/"_s + n + u".jpg"_s,
                           u"http://thumbnail.example/128/"_s + n + u".jpg"_s, u"ショップ"_s, u"shop"_s,
                           u"http://review.example/"_s + n, description, 123, 456,
                           u"http://m.example/"_s + n);
    }
    return items;
}

void BM_HtmlMakerMake(benchmark::State& state)
{
    const std::vector<TItem> items = MakeItems();
    const QString head = DefaultHtmlHead();
    const QString item = DefaultHtmlItem();
    const QString tail = DefaultHtmlTail();
    THtmlMaker maker;
    qsizetype pageSize = 0;
    for (auto _ : state) {
        const QString page = StringListText(maker.Make(head, item, tail, items));
        pageSize = page.size();
        benchmark::DoNotOptimize(page.constData());
    }
    state.counters["page_chars"] = static_cast<double>(pageSize);
}
BENCHMARK(BM_HtmlMakerMake)->Unit(benchmark::kMicrosecond);

// The same page with each item's description in it: markup that the sanitiser has to parse.
void BM_HtmlMakerMakeWithDescriptions(benchmark::State& state)
{
    const std::vector<TItem> items = MakeItems();
    const QString head = DefaultHtmlHead();
    const QString item = DefaultHtmlItem() + u"\r\n<p><#p param=\"DESCRIPTION\"></p>"_s;
    const QString tail = DefaultHtmlTail();
    THtmlMaker maker;
    for (auto _ : state) {
        const QString page = StringListText(maker.Make(head, item, tail, items));
        benchmark::DoNotOptimize(page.constData());
    }
}
BENCHMARK(BM_HtmlMakerMakeWithDescriptions)->Unit(benchmark::kMicrosecond);

// The sanitiser's share of that page: the 20 descriptions alone.
void BM_SanitizeDescriptions(benchmark::State& state)
{
    const std::vector<TItem> items = MakeItems();
    for (auto _ : state) {
        for (const TItem& item : items)
            benchmark::DoNotOptimize(SanitizeHtmlText(item.Description).constData());
    }
}
BENCHMARK(BM_SanitizeDescriptions)->Unit(benchmark::kMicrosecond);

// Prints the time one page takes.
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter([](const FigureReporter& f) {
        if (const double page = f.Time("BM_HtmlMakerMake"); page > 0)
            std::printf("One page of 20 items with the default templates: %.1f us per page\n", page);
        const double described = f.Time("BM_HtmlMakerMakeWithDescriptions");
        const double sanitised = f.Time("BM_SanitizeDescriptions");
        if (described > 0 && sanitised > 0)
            std::printf("With descriptions: %.1f us per page, of which %.1f us sanitising them\n", described,
                        sanitised);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
