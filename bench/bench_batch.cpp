// The batch through the main window against local servers: one fetch cycle over 50 ranking pages
// (feed, store, picture with no settle time) and one HTML + upload cycle over 20 shops.
#include "BenchMainWindow.h"
#include "FtpTestServer.h"
#include "THtmlMaker.h"
#include "TRankingBatch.h"
#include "TRankingDb.h"
#include "TRss.h"
#include "TShop.h"
#include "UnitDataModule.h"
#include "UnitFormMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int Pages = 50;
constexpr int Shops = 20;
constexpr int ItemsPerFeed = 20;

std::string FeedXml(int page)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>\n"
                      "<title>ranking</title><link>http://ranking.example/</link>\n"
                      "<lastBuildDate>Sun, 08 Feb 2015 07:00:00 +0900</lastBuildDate>\n"
                      "<calcStartDate>2015/02/07</calcStartDate><calcEndDate>2015/02/07</calcEndDate>\n"
                      "<genre><title>genre " +
                      std::to_string(page) + "</title></genre>\n";
    for (int rank = 1; rank <= ItemsPerFeed; ++rank) {
        const std::string id = std::to_string(page) + "-" + std::to_string(rank);
        const std::string shop = "shop-" + std::to_string(rank % Shops);
        xml += "<item><title>商品 " + id + "</title><itemname>商品 " + id +
               "</itemname><link>http://item.example/" + id + "/</link><rank>" + std::to_string(rank) +
               "</rank><price>1980</price><image64url>http://img.example/64.jpg</image64url>"
               "<image128url>http://img.example/128.jpg</image128url><shopname>店</shopname>"
               "<shopurl>http://www.rakuten.co.jp/" +
               shop +
               "/</shopurl><reviewurl>http://review.example/</reviewurl><description>説明</description>"
               "<guid isPermaLink=\"false\">" +
               id +
               "</guid><reviewnum>12</reviewnum><reviewave>4.50</reviewave>"
               "<mobileurl>http://m.example/</mobileurl></item>\n";
    }
    return xml + "</channel></rss>\n";
}

std::string RankingPageHtml(int page)
{
    std::string html =
        "<html><head><meta charset=\"utf-8\"></head><body><h1>ranking " + std::to_string(page) + "</h1><ol>";
    for (int rank = 1; rank <= ItemsPerFeed; ++rank)
        html += "<li style=\"height:60px\">item " + std::to_string(rank) + "</li>";
    return html + "</ol></body></html>";
}

class LocalHttpServer
{
public:
    LocalHttpServer()
    {
        FServer.Get(R"(/rss/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(FeedXml(std::stoi(request.matches[1])), "application/xml");
        });
        FServer.Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(RankingPageHtml(std::stoi(request.matches[1])), "text/html");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        if (FPort <= 0)
            throw std::runtime_error("cannot bind the HTTP server");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalHttpServer()
    {
        FServer.stop();
        FThread.join();
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort) + path; }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
};

// A database with the pages and shops, and the main window opened on it.
struct Batch : BenchMainWindow
{
    LocalHttpServer Http;
    FtpTestServer Ftp{Dir.path() + QStringLiteral("/ftp")};

    Batch()
    {
        Db::Connection& connection = Conn();
        SaveDbConfig(connection, TDBConfig(Dir.path() + QStringLiteral("/capture"),
                                           Dir.path() + QStringLiteral("/html")));
        for (int page = 0; page < Pages; ++page)
            SaveRssFields(connection, -1, QStringLiteral("ranking %1").arg(page),
                          Http.Url(QStringLiteral("/page/%1").arg(page)),
                          Http.Url(QStringLiteral("/rss/%1").arg(page)), {});
        for (int shop = 0; shop < Shops; ++shop) {
            const QString code = QStringLiteral("shop-%1").arg(shop);
            SaveShop(connection, -1, code, QStringLiteral("pw"), 20, 20, QString(), DefaultHtmlHead(),
                     DefaultHtmlItem(), QString(), DefaultHtmlTail());
            Ftp.AddUser(code, QStringLiteral("pw"));
        }
        Ftp.Start();
        OpenWindow();
        Window->CaptureSettleSeconds = 0;
        Window->Batch().FtpHost = Ftp.Host();
        Window->Batch().FtpPort = Ftp.Port();
    }
    ~Batch() { Window.reset(); }
};

Batch* TheBatch = nullptr;

void BM_FetchCycle(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool done = TheBatch->Window->FetchRankingData(TheBatch->Window->FRankingPages);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!done)
            state.SkipWithError("the fetch did not complete");
        state.counters["ms_per_page"] = ms / Pages;
        std::printf(
            "fetch cycle: %d pages, %.1f ms per page (%d pictures)\n", Pages, ms / Pages,
            static_cast<int>(
                QDir(TheBatch->Dir.path() + QStringLiteral("/capture")).entryList(QDir::Files).size()));
    }
}
BENCHMARK(BM_FetchCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HtmlAndUploadCycle(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool done = TheBatch->Window->MakeHtmlFiles() && TheBatch->Window->UploadHtmlFiles();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!done)
            state.SkipWithError("the HTML and upload steps did not complete");
        state.counters["ms_per_shop"] = ms / Shops;
        std::printf("HTML + upload cycle: %d shops, %.1f ms per shop\n", Shops, ms / Shops);
    }
}
BENCHMARK(BM_HtmlAndUploadCycle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // No display is needed; the browser's sandbox refuses to start as root.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelstone"));
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    {
        Batch batch;
        TheBatch = &batch;
        benchmark::RunSpecifiedBenchmarks();
        TheBatch = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
