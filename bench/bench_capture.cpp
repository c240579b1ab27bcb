// Page capture with settle time 0: milliseconds per capture of a ranking-like page and of a
// 1024 x 20000 page, and the peak memory that the tall capture adds to this process (the browser's
// renderer runs in a process of its own and is not counted).
#include "PageCapture.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

struct TBrowser
{
    std::unique_ptr<QWidget> Window;
    QWebEngineView* View = nullptr;
    QTemporaryDir Dir;

    // As in the main window: a shown window, a 0x0 holder, the view inside it.
    TBrowser() : Window(std::make_unique<QWidget>())
    {
        Window->resize(400, 300);
        auto* holder = new QWidget(Window.get());
        holder->setGeometry(0, 0, 0, 0);
        View = new QWebEngineView(holder);
        View->setGeometry(0, 0, 10, 10);
        Window->show();
    }

    QString Page(const QString& name, const QByteArray& html)
    {
        const QString path = Dir.path() + u'/' + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(html);
        return QUrl::fromLocalFile(path).toString();
    }
};

TBrowser* Browser = nullptr;

// A ranking page of 100 rows of text and a picture block each, about 1024 x 8000.
QByteArray rankingPage()
{
    QByteArray html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
        "body{margin:0;font:14px sans-serif}.row{height:80px;border-bottom:1px solid #ccc}"
        ".pic{float:left;width:64px;height:64px;margin:8px;background:#c33}</style></head><body>";
    for (int i = 1; i <= 100; ++i)
        html += "<div class=\"row\"><div class=\"pic\"></div>" + QByteArray::number(i) +
                "位 【送料無料】ランキング商品 " + QByteArray::number(i) + " 号 1,980円 レビュー 123件</div>";
    return html + "</body></html>";
}

QByteArray tallPage(int height)
{
    return "<!DOCTYPE html><html><head><style>html,body{margin:0}</style></head><body>"
           "<div style=\"height:" +
           QByteArray::number(height) +
           "px;background:linear-gradient(#f00,#00f)\">総合ランキング</div></body></html>";
}

// Peak resident memory (VmHWM) in KiB; writing 5 to clear_refs starts the peak afresh.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void captureLoop(benchmark::State& state, const QString& url)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        auto jpeg = CapturePage(Browser->View, url, 0);
        bytes = jpeg->Data().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_KiB"] = double(bytes) / 1024;
}

void BM_CaptureRankingPage(benchmark::State& state)
{
    captureLoop(state, Browser->Page(QStringLiteral("ranking.html"), rankingPage()));
}
BENCHMARK(BM_CaptureRankingPage)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_CaptureTallPage(benchmark::State& state)
{
    const QString url = Browser->Page(QStringLiteral("tall.html"), tallPage(20000));
    // One capture alone for the memory figure, before the timed ones.
    resetPeak();
    const long before = residentKiB();
    const qint64 bytes = CapturePage(Browser->View, url, 0)->Data().size();
    const long peak = peakKiB();
    std::printf(
        "Capture of a 1024 x 20000 page: peak memory +%.1f MiB over %.1f MiB resident (JPEG %.1f KiB)\n",
        double(peak - before) / 1024, double(before) / 1024, double(bytes) / 1024);
    state.counters["peak_delta_MiB"] = double(peak - before) / 1024;
    captureLoop(state, url);
}
BENCHMARK(BM_CaptureTallPage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // No display needed; the browser's sandbox refuses to start as root.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TBrowser browser;
    Browser = &browser;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Browser = nullptr;
    return 0;
}
