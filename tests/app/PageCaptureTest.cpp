// The page capture against a real browser view (offscreen) and a real HTTP server on 127.0.0.1.
#include "PageCapture.h"

#include "Exceptions.h"
#include "HttpTestServer.h"
#include "JpegMarkers.h"
#include "ShutdownTestSupport.h"
#include "TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ConnectFailed = u"ランキングページに接続できませんでした。"_s;

struct TPageLook
{
    int Width;
    int Height;
    QRgb Top;    // block at the top left
    QRgb Middle; // block in the middle
    QRgb End;    // block in the bottom right corner, the last pixels of the page
};

std::string cssColour(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toStdString();
}

// A white page of exactly Width x Height pixels with three 200 px blocks of plain colour.
std::string pageHtml(const TPageLook& look, const std::string& extraHead = {})
{
    const auto px = [](int v) {
        return std::to_string(v) + "px";
    };
    return "<!DOCTYPE html><html><head><style>"
           "html,body{margin:0;padding:0;background:#fff}"
           "#page{position:relative;width:" +
           px(look.Width) + ";height:" + px(look.Height) +
           "}"
           "#page div{position:absolute;width:200px;height:200px}"
           "#top{left:0;top:0;background:" +
           cssColour(look.Top) + "}#mid{left:" + px(look.Width / 2 - 100) +
           ";top:" + px(look.Height / 2 - 100) + ";background:" + cssColour(look.Middle) +
           "}#end{right:0;bottom:0;background:" + cssColour(look.End) + "}</style>" + extraHead +
           "</head><body><div id=\"page\"><div id=\"top\"></div><div id=\"mid\"></div><div id=\"end\"></div>"
           "</div></body></html>";
}

::testing::AssertionResult colourNear(const QImage& image, int x, int y, QRgb expected)
{
    const QRgb got = image.pixel(x, y);
    const int distance = std::abs(qRed(got) - qRed(expected)) + std::abs(qGreen(got) - qGreen(expected)) +
                         std::abs(qBlue(got) - qBlue(expected));
    if (distance <= 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << cssColour(got)
                                         << ", expected about " << cssColour(expected);
}

// Exactly what the page shows, everywhere that matters.
void expectLooksLike(const QImage& image, const TPageLook& look)
{
    ASSERT_EQ(image.size(), QSize(look.Width, look.Height));
    EXPECT_TRUE(colourNear(image, 100, 100, look.Top));
    EXPECT_TRUE(colourNear(image, look.Width / 2, look.Height / 2, look.Middle));
    EXPECT_TRUE(colourNear(image, look.Width - 100, look.Height - 100, look.End));
    EXPECT_TRUE(colourNear(image, look.Width - 1, look.Height - 1, look.End));
    EXPECT_TRUE(colourNear(image, look.Width - 100, 100, qRgb(255, 255, 255)));
    EXPECT_TRUE(colourNear(image, 100, look.Height - 100, qRgb(255, 255, 255)));
}

// The main window's arrangement: a shown window, a 0x0 holder, the view inside it.
class PageCaptureTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        Window = std::make_unique<QWidget>();
        Window->resize(400, 300);
        auto* holder = new QWidget(Window.get());
        holder->setGeometry(0, 0, 0, 0);
        View = new QWebEngineView(holder);
        View->setGeometry(0, 0, 10, 10);
        Window->show();
    }
    void TearDown() override
    {
        Window.reset();
        TempHomeTest::TearDown();
    }

    // Captures the page into a file and reads the file back.
    QImage CaptureToFile(const std::string& path, int settleSeconds = 0)
    {
        const QString file = TempPath(u"capture.jpg"_s);
        CapturePage(View, Server.Url(path), settleSeconds)->SaveToFile(file);
        LastFile = ReadFileBytes(file);
        return QImage::fromData(LastFile, "JPEG");
    }

    HttpTestServer Server;
    std::unique_ptr<QWidget> Window;
    QWebEngineView* View = nullptr;
    QByteArray LastFile;
};

} // namespace

TEST_F(PageCaptureTest, TallPageIsSavedWholeAsBaselineJfifOf24BitColour)
{
    const TPageLook look{1024, 3000, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    Server.SetAnswer("/ranking", 200, pageHtml(look), "text/html");

    const QImage image = CaptureToFile("/ranking");

    const TJpegHeader header = ReadJpegHeader(LastFile);
    EXPECT_TRUE(header.Jfif);
    EXPECT_EQ(header.FrameMarker, 0xC0);
    EXPECT_EQ(header.Precision, 8);
    EXPECT_EQ(header.Components, 3);
    EXPECT_EQ(QSize(header.Width, header.Height), QSize(look.Width, look.Height));
    expectLooksLike(image, look);
}

// One view for all of them, as in the program: every picture must show its own page at its own
// size, never what an earlier capture left in the view.
TEST_F(PageCaptureTest, EachPageOfASeriesIsCapturedAtItsOwnSize)
{
    const TPageLook looks[] = {
        {1024, 20000, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)},
        {1024, 800, qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 255, 0)},
        {1024, 800, qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 0)},
        {1600, 1200, qRgb(0, 128, 0), qRgb(128, 0, 0), qRgb(0, 0, 128)},
        {1024, 3000, qRgb(255, 128, 0), qRgb(0, 128, 255), qRgb(128, 0, 255)},
    };
    int n = 0;
    for (const TPageLook& look : looks) {
        SCOPED_TRACE(testing::Message() << "page " << n << ": " << look.Width << " x " << look.Height);
        const std::string path = "/page" + std::to_string(n++);
        Server.SetAnswer(path, 200, pageHtml(look), "text/html");
        expectLooksLike(CaptureToFile(path), look);
    }
}

TEST_F(PageCaptureTest, PageWhoseImageNeverArrivesIsStoppedAtTheTimeOut)
{
    const TPageLook look{1024, 800, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    Server.SetAnswer("/hanging", 200, pageHtml(look, "</style><img src=\"/stall.png\"><style>"), "text/html");
    Server.SetStall("/stall.png");

    try {
        CapturePage(View, Server.Url("/hanging"), 0, 1500);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), ConnectFailed);
    }

    // The view was stopped and serves the next page.
    Server.SetAnswer("/next", 200, pageHtml(look), "text/html");
    expectLooksLike(CaptureToFile("/next"), look);
}

TEST_F(PageCaptureTest, PageThatCannotBeLoadedGivesTheConnectMessage)
{
    auto closed = std::make_unique<HttpTestServer>();
    const QString refused = closed->Url("/ranking");
    closed.reset();
    Server.SetAnswer("/missing", 404, "<html><body><h1>Not Found</h1></body></html>", "text/html");

    for (const QString& url : {refused, Server.Url("/missing")}) {
        SCOPED_TRACE(url.toStdString());
        try {
            CapturePage(View, url, 0, 10000);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), ConnectFailed);
        }
    }
}

TEST_F(PageCaptureTest, DocumentWithoutBodyIsAnError)
{
    Server.SetAnswer("/picture.svg", 200,
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                     "<rect width=\"100\" height=\"100\" fill=\"red\"/></svg>",
                     "image/svg+xml");
    EXPECT_THROW(CapturePage(View, Server.Url("/picture.svg"), 0), Exception);
}

TEST_F(PageCaptureTest, DialogsOfThePageDoNotStopTheCapture)
{
    const TPageLook look{1024, 800, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    Server.SetAnswer("/dialogs", 200,
                     pageHtml(look, "<script>alert('a'); confirm('b'); prompt('c'); "
                                    "console.log('d'); undefinedFunction();</script>"),
                     "text/html");
    expectLooksLike(CaptureToFile("/dialogs"), look);
}

TEST_F(PageCaptureTest, SettleTimeLetsThePageFinishDrawing)
{
    const TPageLook before{1024, 800, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    TPageLook after = before;
    after.Top = qRgb(255, 255, 0);
    Server.SetAnswer("/late", 200,
                     pageHtml(before, "<script>setTimeout(function() {"
                                      "document.getElementById('top').style.background = '#ffff00';"
                                      "}, 300);</script>"),
                     "text/html");
    expectLooksLike(CaptureToFile("/late", 1), after);
}

TEST_F(PageCaptureTest, PageTallerThanAPictureMayBeIsCutAtTheLimit)
{
    const TPageLook look{1024, 40000, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    Server.SetAnswer("/endless", 200, pageHtml(look), "text/html");

    const QImage image = CaptureToFile("/endless");

    ASSERT_EQ(image.size(), QSize(1024, 32767));
    EXPECT_TRUE(colourNear(image, 100, 100, look.Top));
    EXPECT_TRUE(colourNear(image, 512, 20000, look.Middle));
    EXPECT_TRUE(colourNear(image, 1024 - 100, 32767 - 100, qRgb(255, 255, 255)));
}

namespace {

// Where the capture is when it is interrupted, and how.
enum class TPhase { Load, Settle };
enum class THow { ViewDestroyed, Stopped, ApplicationQuits };

struct TInterrupt
{
    const char* Name;
    TPhase Phase;
    THow How;
    const char* Message; // part of the EAbort's message
};

void PrintTo(const TInterrupt& interrupt, std::ostream* os)
{
    *os << interrupt.Name;
}

class PageCaptureInterruptTest : public PageCaptureTest, public ::testing::WithParamInterface<TInterrupt>
{
protected:
    // A page whose picture never finishes loading, and one that loads and then reports it.
    void ServePages()
    {
        Server.SetAnswer("/loading", 200, pageHtml(Look, "</style><img src=\"/stall.png\"><style>"),
                         "text/html");
        Server.SetStall("/stall.png");
        Server.SetAnswer("/settling", 200,
                         pageHtml(Look, "</style><script>window.addEventListener('load', function() {"
                                        "fetch('/loaded'); });</script><style>"),
                         "text/html");
        Server.SetAnswer("/next", 200, pageHtml(Look), "text/html");
    }
    // True once the capture has reached the phase: waiting for the stalled picture, or well into
    // its settle time (a minute) after the page reported it had loaded.
    bool Reached(TPhase phase)
    {
        if (phase == TPhase::Load)
            return Server.RequestCount("/stall.png") > 0;
        if (Server.RequestCount("/loaded") == 0)
            return false;
        if (!SinceLoaded.isValid())
            SinceLoaded.start();
        return SinceLoaded.elapsed() >= 500;
    }

    const TPageLook Look{1024, 800, qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    QElapsedTimer SinceLoaded;
};

} // namespace

// Every wait of the capture ends at once, leaving nothing running behind it.
TEST_P(PageCaptureInterruptTest, CaptureEndsAtOnceWithoutGrowingMemory)
{
    const TInterrupt& interrupt = GetParam();
    ServePages();
    const QString url = Server.Url(interrupt.Phase == TPhase::Load ? "/loading" : "/settling");

    bool stop = false;
    std::optional<TWatchdog> watchdog;
    qint64 memoryBefore = 0;
    QTimer trigger;
    trigger.setInterval(20);
    QObject::connect(&trigger, &QTimer::timeout, [&] {
        if (!Reached(interrupt.Phase))
            return;
        trigger.stop();
        memoryBefore = ResidentBytes();
        watchdog.emplace(std::chrono::seconds(5), std::string("the capture ") + interrupt.Name);
        switch (interrupt.How) {
        case THow::ViewDestroyed:
            delete View;
            View = nullptr;
            break;
        case THow::Stopped:
            stop = true;
            break;
        case THow::ApplicationQuits:
            QCoreApplication::quit();
            break;
        }
    });
    trigger.start();

    QString message;
    const auto capture = [&] {
        try {
            CapturePage(View, url, 60, CaptureLoadTimeoutMs, [&stop] { return stop; });
            ADD_FAILURE() << "the capture was not interrupted";
        } catch (const EAbort& e) {
            message = e.Message();
        }
    };
    if (interrupt.How == THow::ApplicationQuits) {
        QTimer::singleShot(0, capture);
        QApplication::exec();
    } else {
        capture();
    }
    ASSERT_TRUE(watchdog.has_value()) << "the capture ended before it was interrupted";
    watchdog.reset();

    EXPECT_TRUE(message.contains(QString::fromUtf8(interrupt.Message))) << message.toStdString();
    EXPECT_LT(ResidentBytes() - memoryBefore, FlatMemoryBytes);
    // The view that is left serves the next capture.
    if (View) {
        Window->show();
        expectLooksLike(CaptureToFile("/next"), Look);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, PageCaptureInterruptTest,
    ::testing::Values(
        TInterrupt{"ViewDestroyedWhileLoading", TPhase::Load, THow::ViewDestroyed, "ブラウザーが閉じられた"},
        TInterrupt{"ViewDestroyedWhileSettling", TPhase::Settle, THow::ViewDestroyed,
                   "ブラウザーが閉じられた"},
        TInterrupt{"StoppedWhileLoading", TPhase::Load, THow::Stopped, "キャプチャを中止しました。"},
        TInterrupt{"StoppedWhileSettling", TPhase::Settle, THow::Stopped, "キャプチャを中止しました。"},
        TInterrupt{"ApplicationQuitsWhileLoading", TPhase::Load, THow::ApplicationQuits,
                   "プログラムが終了する"},
        TInterrupt{"ApplicationQuitsWhileSettling", TPhase::Settle, THow::ApplicationQuits,
                   "プログラムが終了する"}),
    [](const ::testing::TestParamInfo<TInterrupt>& info) { return std::string(info.param.Name); });
