// Reading a 100-item ranking feed into the feed record, against a bare pugixml parse of the
// same text. Reading looks every field up by name, converts every text to UTF-16 and cuts
// every shop code out of its address; it should stay within 2.5x of the plain parse, which
// also has to turn the text into UTF-8 first. The parse of ready UTF-8 bytes is printed
// beside it.
#include "FigureReporter.h"
#include "Model.h"

#include <QString>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <pugixml.hpp>

namespace {

QString itemXml(int rank)
{
    const QString shop = QStringLiteral("shop-%1").arg(rank % 17);
    const QString id = QString::number(10000000 + rank * 37);
    const QString name =
        QStringLiteral("【送料無料】髙島屋選定 ① 国産うなぎ蒲焼 %1尾セット \u301C母の日ギフト\u301C")
            .arg(rank);
    return QStringLiteral(
               "<item>\n<title>%1位：%2</title>\n<itemname>%2</itemname>\n"
               "<link>http://item.rakuten.co.jp/%3/%4/</link>\n<rank>%1</rank>\n"
               "<preranks><rank>%5</rank></preranks>\n<price>%6</price>\n"
               "<image64url>http://thumbnail.image.rakuten.co.jp/@0_mall/%3/cabinet/%4.jpg?_ex=64x64</"
               "image64url>\n"
               "<image128url>http://thumbnail.image.rakuten.co.jp/@0_mall/%3/cabinet/%4.jpg?_ex=128x128</"
               "image128url>\n"
               "<shopname>春雑貨 \u301Cはるざっか\u301C "
               "%3</shopname>\n<shopurl>http://www.rakuten.co.jp/%3/</shopurl>\n"
               "<reviewurl>http://review.rakuten.co.jp/item/1/200001_%4/1.1/</reviewurl>\n"
               "<description><![CDATA[<a href=\"http://item.rakuten.co.jp/%3/%4/\"><img "
               "src=\"http://thumbnail.image.rakuten.co.jp/@0_mall/%3/cabinet/%4.jpg?_ex=128x128\" "
               "border=\"0\" "
               "/></a><br />%2<br />価格：3,980円（税込）]]></description>\n"
               "<guid "
               "isPermaLink=\"false\">%3:%4</guid>\n<reviewnum>%7</reviewnum>\n<reviewave>4.%8</reviewave>\n"
               "<asurakuflg>1</asurakuflg>\n<mobileurl>http://m.rakuten.co.jp/%3/i/%4/</mobileurl>\n"
               "<genreid>0</genreid>\n<servicetype>0</servicetype>\n</item>\n")
        .arg(QString::number(rank), name, shop, id, QString::number(rank + 3),
             QString::number(1000 + rank * 10), QString::number(rank * 13), QString::number(rank % 100));
}

QString feedText(int items)
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<rss version=\"2.0\">\n<channel>\n"
        "<title>【楽天市場】ランキング市場 デイリーランキング 総合</title>\n"
        "<link>http://ranking.rakuten.co.jp/daily/</link>\n<description>売れ筋</description>\n"
        "<copyright>Rakuten, Inc.</copyright>\n<language>ja</language>\n"
        "<lastBuildDate>Sun, 08 Feb 2015 07:00:00 +0900</lastBuildDate>\n"
        "<deliveryDate>2015/02/08 07:00:00</deliveryDate>\n<calcStartDate>2015/02/07</calcStartDate>\n"
        "<calcEndDate>2015/02/07</calcEndDate>\n<genre><title>総合</title><color>#BF0000</color>"
        "<d2id>0</d2id><link>http://ranking.rakuten.co.jp/daily/</link></genre>\n");
    for (int rank = 1; rank <= items; ++rank)
        xml += itemXml(rank);
    return xml + QStringLiteral("</channel>\n</rss>\n");
}

const QString Feed = feedText(100);

// Other work on the machine only ever adds time, so the fastest of several runs is compared.
double fastest(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

void BM_ParseRankingRss(benchmark::State& state)
{
    for (auto _ : state) {
        TRakuenRankingRss rss = ParseRankingRss(Feed);
        benchmark::DoNotOptimize(rss);
        if (rss.Item.size() != 100)
            state.SkipWithError("wrong item count");
    }
    state.SetLabel(std::to_string(Feed.size()) + " characters");
}
BENCHMARK(BM_ParseRankingRss)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fastest);

// The same text into a bare pugixml DOM, nothing read: the feed arrives as UTF-16 text, so the
// plain parse includes its conversion to UTF-8, as the reader's does.
void BM_PlainPugixmlParse(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray utf8 = Feed.toUtf8();
        pugi::xml_document document;
        const pugi::xml_parse_result result =
            document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
                                 pugi::encoding_utf8);
        benchmark::DoNotOptimize(document);
        if (!result)
            state.SkipWithError("parse failed");
    }
}
BENCHMARK(BM_PlainPugixmlParse)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fastest);

// The parse alone, from UTF-8 bytes made once outside the loop.
void BM_PlainPugixmlParseOfBytes(benchmark::State& state)
{
    const QByteArray utf8 = Feed.toUtf8();
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result =
            document.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size()), pugi::parse_default,
                                 pugi::encoding_utf8);
        benchmark::DoNotOptimize(document);
        if (!result)
            state.SkipWithError("parse failed");
    }
    state.SetLabel(std::to_string(utf8.size()) + " bytes");
}
BENCHMARK(BM_PlainPugixmlParseOfBytes)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The fastest figures and the ratio (target: reading at most 2.5x the plain parse of the text).
    FigureReporter reporter(
        [](const FigureReporter& f) {
            const double reader = f.Time("BM_ParseRankingRss"), plain = f.Time("BM_PlainPugixmlParse"),
                         bytes = f.Time("BM_PlainPugixmlParseOfBytes");
            if (reader > 0 && plain > 0 && bytes > 0)
                std::printf(
                    "100-item feed: ParseRankingRss %.1f us, plain pugixml parse of the same text %.1f us, "
                    "ratio %.2f (target <= 2.50); parse of ready UTF-8 bytes %.1f us, ratio %.2f\n",
                    reader, plain, reader / plain, bytes, reader / bytes);
        },
        "min");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
