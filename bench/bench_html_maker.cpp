// One shop's page as the HTML step builds it: 20 items through the default templates.
#include "FigureReporter.h"
#include "HtmlSanitizer.h"
#include "THtmlMaker.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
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

// The page maker's last check, on one page of 20 items against the page of its templates alone.
void BM_PageCheck(benchmark::State& state)
{
    THtmlMaker maker;
    const QString page =
        StringListText(maker.Make(DefaultHtmlHead(), DefaultHtmlItem(), DefaultHtmlTail(), MakeItems()));
    const QString base =
        StringListText(maker.Make(DefaultHtmlHead(), DefaultHtmlItem(), DefaultHtmlTail(), {}));
    for (auto _ : state)
        benchmark::DoNotOptimize(HoldsMoreScript(page, base));
}
BENCHMARK(BM_PageCheck)->Unit(benchmark::kMicrosecond);

// Hostile values of 4,096 UTF-16 units (one of 8,192 to show the growth): each must be sanitised
// in 20 ms at most.
QString Filled(QString text, qsizetype size, const QString& filler)
{
    while (text.size() < size)
        text += filler;
    return text.left(size);
}

// Markup pieces drawn at random: tags, attributes, quotes, comments, raw-text elements.
QString RandomMarkup(qsizetype size)
{
    static const QString pieces[] = {
        u"<"_s,           u">"_s,        u"\""_s,          u"'"_s,         u"<!--"_s,    u"-->"_s,
        u"<a "_s,         u"href="_s,    u"javascript:"_s, u"onerror="_s,  u"<img "_s,   u"<svg>"_s,
        u"<title>"_s,     u"</title>"_s, u"<textarea>"_s,  u"<![CDATA["_s, u"]]>"_s,     u"<script>"_s,
        u"</script>"_s,   u"&#106;"_s,   u"x"_s,           u" "_s,         u"<style>"_s, u"=\""_s,
        u"values=\"a;"_s, u"<meta "_s,   u"</"_s,          u"<?"_s,        u"題名"_s,
    };
    std::mt19937 random(4096);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    QString text;
    while (text.size() < size)
        text += pieces[pick(random)];
    return text.left(size);
}

const std::vector<std::pair<std::string, QString>>& HostileValues()
{
    static const std::vector<std::pair<std::string, QString>> values = {
        {"BM_SanitizeHostile_4096_lt", QString(4096, u'<')},
        {"BM_SanitizeHostile_4096_open_attribute_then_lt", Filled(u"<a title=\""_s, 4096, u"<"_s)},
        {"BM_SanitizeHostile_4096_nested_open_attributes", Filled({}, 4096, u"<a title=\""_s)},
        {"BM_SanitizeHostile_4096_encoded_script_addresses",
         Filled({}, 4096, u"<a href=\"&#106;avascript:x\" onclick=y>z</a>"_s)},
        {"BM_SanitizeHostile_4096_encoded_addresses_kept", Filled({}, 4096, u"<a href=&amp;x>"_s)},
        {"BM_SanitizeHostile_4096_encoded_addresses_then_open_attributes",
         Filled(QString(u"<a href=&amp;x>"_s).repeated(250), 4096, u"<b title=\""_s)},
        {"BM_SanitizeHostile_4096_comment_ends", Filled({}, 4096, u"<!---->-->"_s)},
        {"BM_SanitizeHostile_4096_random_markup", RandomMarkup(4096)},
        {"BM_SanitizeHostile_8192_lt", QString(8192, u'<')},
    };
    return values;
}

void BM_SanitizeHostile(benchmark::State& state, const QString& value)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SanitizeHtmlText(value).constData());
}

// A whole page of hostile feeds: 20 items, each of the 13 feed texts the same hostile value.
void BM_HtmlMakerMakeHostilePage(benchmark::State& state, const QString& hostile)
{
    std::vector<TItem> items = MakeItems();
    for (TItem& item : items) {
        for (QString* field : {&item.Genre, &item.WebUrl, &item.Guid, &item.Title, &item.ItemName, &item.Link,
                               &item.Image64Url, &item.Image128Url, &item.ShopName, &item.ShopUrl,
                               &item.ReviewUrl, &item.Description, &item.MobileUrl})
            *field = hostile;
    }
    QString item = DefaultHtmlItem();
    for (const char16_t* param :
         {u"GUID", u"IMAGE128URL", u"SHOPNAME", u"SHOPURL", u"REVIEWURL", u"DESCRIPTION", u"MOBILEURL"})
        item += u"\r\n<p><#p param=\""_s + QString::fromUtf16(param) + u"\"></p>"_s;
    THtmlMaker maker;
    for (auto _ : state) {
        const QString page = StringListText(maker.Make(DefaultHtmlHead(), item, DefaultHtmlTail(), items));
        benchmark::DoNotOptimize(page.constData());
    }
}
// Random markup with characters EUC-JP lacks (a lone surrogate, an emoji, a dash) among it.
BENCHMARK_CAPTURE(BM_HtmlMakerMakeHostilePage, random_markup,
                  RandomMarkup(4096 - 5) + QChar(0xD800) + u"\U0001F600\u2013<"_s)
    ->Unit(benchmark::kMillisecond);
// Elements nested thousands deep, where a tree builder looks down the open elements at each tag.
BENCHMARK_CAPTURE(BM_HtmlMakerMakeHostilePage, deep_nesting, Filled({}, 4096, u"<li><dd>"_s))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlMakerMakeHostilePage, formatting_left_open, Filled({}, 4096, u"<b id=1>x</p>"_s))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const auto& [name, value] : HostileValues())
        benchmark::RegisterBenchmark(name.c_str(), BM_SanitizeHostile, value)->Unit(benchmark::kMillisecond);
    FigureReporter reporter([](const FigureReporter& f) {
        if (const double page = f.Time("BM_HtmlMakerMake"); page > 0)
            std::printf("One page of 20 items with the default templates: %.1f us per page\n", page);
        if (const double check = f.Time("BM_PageCheck"); check > 0)
            std::printf("Of which the whole-page check: %.1f us\n", check);
        const double described = f.Time("BM_HtmlMakerMakeWithDescriptions");
        const double sanitised = f.Time("BM_SanitizeDescriptions");
        if (described > 0 && sanitised > 0)
            std::printf("With descriptions: %.1f us per page, of which %.1f us sanitising them\n", described,
                        sanitised);
        for (const char* shape : {"random_markup", "deep_nesting", "formatting_left_open"}) {
            if (const double ms = f.Time(std::string("BM_HtmlMakerMakeHostilePage/") + shape); ms > 0)
                std::printf("One page of 20 items x 13 hostile texts of 4,096 units (%s): %.1f ms\n", shape,
                            ms);
        }
        for (const auto& [name, value] : HostileValues()) {
            if (const double ms = f.Time(name); ms > 0)
                std::printf("%s (%lld units): %.3f ms (target: at most 20 ms for 4,096 units)\n",
                            name.c_str(), static_cast<long long>(value.size()), ms);
        }
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
