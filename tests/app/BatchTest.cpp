// The batch end to end in one process: feeds and ranking pages from a real HTTP server, a real
// database, the real browser view, and a real FTP server.
#include "BatchFixtures.h"
#include "DialogTestSupport.h"
#include "Exceptions.h"
#include "FtpTestServer.h"
#include "HttpTestServer.h"
#include "Query.h"
#include "ShutdownTestSupport.h"
#include "TApplication.h"
#include "TConfig.h"
#include "TRankingBatch.h"
#include "TRankingDb.h"
#include "TRss.h"
#include "TShop.h"
#include "UnitFormMain.h"
#include "UtilityCommon.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace BatchFixtures;

class BatchTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        Http = std::make_unique<HttpTestServer>();
        Ftp = std::make_unique<FtpTestServer>(TempPath(u"ftp"_s));
        Ftp->AddUser(u"shop-a"_s, u"pass-a"_s);
        Ftp->AddUser(u"shop-b"_s, u"pass-b"_s);
        Ftp->Start();

        DbPath = TempPath(u"batch.RVDB"_s);
        CreateDatabaseAt(DbPath, 6);
        CaptureDir = TempPath(u"out/capture"_s);
        HtmlDir = TempPath(u"out/html"_s);
        SaveDbConfig(Conn(), TDBConfig(CaptureDir, HtmlDir));
        AddShopWith(Conn(), u"shop-a"_s, u"pass-a"_s);
        AddShopWith(Conn(), u"shop-b"_s, u"pass-b"_s);
        AddShopWith(Conn(), u"shop-c"_s, QString());
    }
    void TearDown() override
    {
        Window.reset();
        Ftp.reset();
        Http.reset();
        DialogDbTest::TearDown();
    }

    // A page whose feed and web page lie on the test server under /rss/<key> and /page/<key>.
    int AddPage(const QString& name, const QString& key, TTimerSchedule schedule = {})
    {
        return SaveRssFields(Conn(), -1, name, Http->Url("/page/" + key.toStdString()),
                             Http->Url("/rss/" + key.toStdString()), schedule);
    }
    void ServeFeed(const QString& key, const std::string& bytes)
    {
        Http->SetAnswer("/rss/" + key.toStdString(), 200, bytes, "application/xml");
    }
    void ServePage(const QString& key)
    {
        Http->SetAnswer("/page/" + key.toStdString(), 200, RankingPageHtml, "text/html");
    }
    int Requests(const std::string& path) const { return Http->RequestCount(path); }

    // The program's start on the test's database, pointed at the test servers.
    TFormMain& Open()
    {
        Conn().Close();
        Conn().Params().Clear();
        TConfig::GetInstance() = TConfig();
        TConfig::GetInstance().ProjectFileName = DbPath;
        Window = std::make_unique<TFormMain>();
        Window->show();
        QElapsedTimer waited;
        waited.start();
        while (Window->FirstIdlePending() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(Window->FirstIdlePending());
        Window->Batch().FtpHost = Ftp->Host();
        Window->Batch().FtpPort = Ftp->Port();
        Window->CaptureSettleSeconds = 0;
        Window->Batch().FeedLimits.ConnectTimeout = std::chrono::seconds(5);
        Window->Batch().FeedLimits.StallTime = std::chrono::seconds(1);
        QObject::connect(Window->StatusBar1, &QStatusBar::messageChanged, Window.get(),
                         [this](const QString& text) {
                             if (!text.isEmpty())
                                 Status << text;
                             if (OnStatus)
                                 OnStatus(text);
                         });
        return *Window;
    }

    TDateTime StampOf(int id) { return GetRss(Conn(), id).Schedule.UpdatedAt; }
    QStringList Captures() const
    {
        return QDir(CaptureDir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString Uploaded(const QString& shop) const
    {
        return Ftp->HomeOf(shop) + u"/ravelstone/"_s + shop + u".html"_s;
    }
    bool StatusContains(const QString& text) const
    {
        return std::any_of(Status.begin(), Status.end(), [&](const QString& s) { return s.contains(text); });
    }

    std::unique_ptr<HttpTestServer> Http;
    std::unique_ptr<FtpTestServer> Ftp;
    std::unique_ptr<TFormMain> Window;
    QString DbPath;
    QString CaptureDir;
    QString HtmlDir;
    QStringList Status;
    std::function<void(const QString&)> OnStatus;
};

// The chain from the window's command, with the real browser taking the pictures; what the steps
// store, write and upload is shown by the batch's own tests.
TEST_F(BatchTest, TheChainFromTheWindowRefusesOtherCommandsAndTakesRealPictures)
{
    const int total = AddPage(u"総合: デイリー"_s, u"total"_s);
    AddPage(u"女性"_s, u"female"_s);
    ServeFeed(u"total"_s,
              FeedBytes(u"総合"_s, BuildDate,
                        {{u"g-a1"_s, u"shop-a"_s, 1, u"商品A"_s}, {u"g-x4"_s, u"other"_s, 4, u"他"_s}},
                        true));
    ServeFeed(u"female"_s, FeedBytes(u"女性"_s, u"Sun, 08 Feb 2015 08:00:00 +0900"_s,
                                     {{u"g-b1"_s, u"shop-b"_s, 2, u"商品D"_s}}));
    ServePage(u"total"_s);
    ServePage(u"female"_s);

    TFormMain& w = Open();
    // Every entry point is refused while the run pumps messages.
    OnStatus = [&w](const QString&) {
        w.ActionRssStartExecute();
        w.ActionRssMakeHtmlExecute();
        w.ActionRssUploadExecute();
        w.ActionRssAllExecute();
        w.TimerGetRssTimer();
    };
    const TDateTime before = Now();
    w.ActionRssAll->trigger();
    OnStatus = nullptr;
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(w.PanelProgress->isVisible());

    EXPECT_EQ(StoredItems(Conn()), (QStringList{u"shop-a g-a1"_s, u"shop-b g-b1"_s}));
    EXPECT_EQ(Requests("/rss/total"), 1);
    EXPECT_EQ(Requests("/rss/female"), 1);
    EXPECT_GE(StampOf(total).Value(), before.Value() - 1.0 / 86400);
    // The page list shows the new stamps.
    EXPECT_GE(w.FRankingPages.at(0).Schedule.UpdatedAt.Value(), before.Value() - 1.0 / 86400);

    const QStringList captures = Captures();
    ASSERT_EQ(captures.size(), 2) << captures.join(u", "_s).toStdString();
    for (const QString& name : captures) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray jpeg = ReadFileBytes(CaptureDir + u'/' + name);
        const JpegInfo info = ReadJpegInfo(jpeg);
        EXPECT_TRUE(info.Baseline);
        EXPECT_GE(info.Width, 1200);
        EXPECT_GE(info.Height, 1500);
        const QImage image = QImage::fromData(jpeg, "JPEG");
        ASSERT_FALSE(image.isNull());
        const QColor pixel = image.pixelColor(600, 750);
        EXPECT_GT(pixel.red(), 150);
        EXPECT_LT(pixel.green(), 100);
    }
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    EXPECT_TRUE(StatusContains(u"アップロード：shop-b"_s));
}

// The keys of the shown window: F5 runs the chain, Esc during a run presses the cancel button.
TEST_F(BatchTest, F5RunsTheChainAndEscCancelsIt)
{
    AddPage(u"一"_s, u"one"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    TFormMain& w = Open();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, 10000));

    OnStatus = [&w](const QString& text) {
        if (text == u"キャプチャ画像を取得します。"_s)
            QTimer::singleShot(0, &w, [&w] { QTest::keyClick(&w, Qt::Key_Escape); });
    };
    QTest::keyClick(&w, Qt::Key_F5);
    OnStatus = nullptr;
    EXPECT_TRUE(w.FCancel);
    EXPECT_FALSE(w.FBusy);
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-a g-1"_s});
    EXPECT_FALSE(QFileInfo::exists(HtmlDir)) << "the chain ends with the cancelled fetch";

    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_FALSE(w.FCancel);
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
}

TEST_F(BatchTest, EditingPagesWhileTheFetchPumpsKeepsTheEdits)
{
    AddPage(u"一"_s, u"one"_s);
    const int two = AddPage(u"二"_s, u"two"_s);
    const int three = AddPage(u"三"_s, u"three"_s);
    for (const QString& key : {u"one"_s, u"two"_s, u"three"_s})
        ServeFeed(key, FeedBytes(key, BuildDate, {{key, u"other"_s, 1, u"商品"_s}}));
    TFormMain& w = Open();
    // While the first page is fetched the user renames the second page with a new schedule and
    // deletes the third, as the page commands do.
    const TTimerSchedule hourly(TTimerSchedule::Hourly, 0, 0, 30, TTimerSchedule::NeverFetched());
    OnStatus = [&](const QString& text) {
        if (text != u"ランキング情報の取得します。(一)"_s)
            return;
        SaveRssFields(Conn(), two, u"二改"_s, Http->Url("/page/two"), Http->Url("/rss/two"), hourly);
        DeleteRss(Conn(), three);
        w.LoadRankingPages(-1);
    };
    const TDateTime before = Now();
    w.ActionRssStartExecute();
    OnStatus = nullptr;

    const std::vector<TRss> pages = GetRssList(Conn());
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].Name, u"二改"_s);
    EXPECT_EQ(pages[1].Schedule.ScheduleTypeId, TTimerSchedule::Hourly);
    EXPECT_EQ(pages[1].Schedule.TimerMinute, 30);
    EXPECT_GE(pages[1].Schedule.UpdatedAt.Value(), before.Value() - 1.0 / 86400);
    EXPECT_EQ(w.FRankingPages.size(), 2u);
}

TEST_F(BatchTest, OpeningAnotherDatabaseWhileTheFetchPumpsEndsTheRun)
{
    const QString otherPath = TempPath(u"other.RVDB"_s);
    Conn().Close();
    Conn().Params().Clear();
    CreateDatabaseAt(otherPath, 6);
    const int otherPage = AddPage(u"別"_s, u"other"_s);
    Conn().Close();
    Conn().Params().Clear();
    OpenRankingDatabase(Conn(), DbPath);
    const int one = AddPage(u"一"_s, u"one"_s);
    const int two = AddPage(u"二"_s, u"two"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"two"_s, FeedBytes(u"女性"_s, BuildDate, {{u"g-2"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ASSERT_EQ(one, otherPage);

    TFormMain& w = Open();
    OnStatus = [&](const QString& text) {
        if (text != u"ランキング情報の取得します。(一)"_s)
            return;
        DataModule1->SetDatabaseName(otherPath);
        w.LoadRankingPages(-1);
    };
    const ModalScript noWindows;
    w.ActionRssAllExecute();
    OnStatus = nullptr;
    EXPECT_FALSE(w.FBusy);
    // Nothing went into the other database, and the chain ended with the fetch.
    EXPECT_EQ(StampOf(otherPage), TTimerSchedule::NeverFetched());
    EXPECT_TRUE(StoredItems(Conn()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));
    EXPECT_EQ(Requests("/rss/one"), 0);
    EXPECT_EQ(Requests("/rss/two"), 0);
    DataModule1->SetDatabaseName(DbPath);
    EXPECT_EQ(StampOf(two), TTimerSchedule::NeverFetched());
}

// The batch's warning shows as a box over the window; every folder case is shown by the batch's own
// tests.
TEST_F(BatchTest, AFolderThatCannotBeMadeShowsItsWarningInABox)
{
    WriteFileBytes(TempPath(u"file"_s), "x");
    SaveDbConfig(Conn(), TDBConfig(TempPath(u"capture"_s), TempPath(u"file/html"_s)));
    TFormMain& w = Open();
    ModalScript script;
    script.ExpectBox(QMessageBox::Ok);
    w.ActionRssAllExecute();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Messages, QStringList{u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s +
                                           TempPath(u"file/html/"_s)});
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
}

TEST_F(BatchTest, AnHtmlPageThatCannotBeWrittenEndsTheChainAndKeepsTheBusyFlagClear)
{
    TFormMain& w = Open();
    w.ActionRssMakeHtmlExecute();
    const QByteArray previous = ReadFileBytes(HtmlDir + u"/shop-a.html"_s);
    ASSERT_FALSE(previous.isEmpty());
    // shop-b's page cannot replace what stands in its place.
    QFile::remove(HtmlDir + u"/shop-b.html"_s);
    ASSERT_TRUE(QDir().mkpath(HtmlDir + u"/shop-b.html/x"_s));
    QFile::remove(HtmlDir + u"/shop-c.html"_s);
    EXPECT_THROW(w.ActionRssAllExecute(), EInOutError);
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(w.PanelProgress->isVisible());
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-a.html"_s), previous);
    EXPECT_FALSE(QFileInfo::exists(HtmlDir + u"/shop-c.html"_s));
    // No temporary file is left beside the pages.
    EXPECT_EQ(QDir(HtmlDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"shop-a.html"_s});
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));

    // The next command runs.
    QDir(HtmlDir + u"/shop-b.html"_s).removeRecursively();
    w.ActionRssAllExecute();
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
}

TEST_F(BatchTest, ATimedRunsErrorIsShownOnceWhileTheTimerWaits)
{
    TFormMain& w = Open();
    w.ActionTimer->trigger();
    ASSERT_TRUE(w.TimerGetRss->isActive());
    // Every shop page's place is taken by a folder: the HTML step fails on each run.
    for (const QString& shop : {u"shop-a"_s, u"shop-b"_s, u"shop-c"_s}) {
        QFile::remove(HtmlDir + u"/"_s + shop + u".html"_s);
        ASSERT_TRUE(QDir().mkpath(HtmlDir + u"/"_s + shop + u".html/x"_s));
    }
    bool timerWasActive = true;
    bool busyDuringBox = true;
    ModalScript script;
    script.Expect([](QWidget* widget) { return qobject_cast<QMessageBox*>(widget) != nullptr; },
                  [&](QWidget* widget) {
                      timerWasActive = w.TimerGetRss->isActive();
                      busyDuringBox = w.FBusy;
                      qobject_cast<QMessageBox*>(widget)->accept();
                  });
    w.TimerGetRssTimer();
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(timerWasActive) << "no tick may open a second box inside the first";
    EXPECT_FALSE(busyDuringBox);
    EXPECT_TRUE(w.TimerGetRss->isActive()) << "the timer goes on once the box is closed";
}

TEST_F(BatchTest, TheTimerRunsOnlyDuePagesAndItsSwitchFollowsTheCheckMark)
{
    const TDateTime now = Now();
    AddPage(u"五分"_s, u"due"_s,
            TTimerSchedule(TTimerSchedule::EveryMinutes, 0, 0, 5, TTimerSchedule::NeverFetched()));
    AddPage(u"最新"_s, u"fresh"_s, TTimerSchedule(TTimerSchedule::EveryMinutes, 0, 0, 5, now));
    ServeFeed(u"due"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"other"_s, 1, u"商品"_s}}));
    ServeFeed(u"fresh"_s, FeedBytes(u"女性"_s, BuildDate, {{u"g-2"_s, u"other"_s, 1, u"商品"_s}}));
    TFormMain& w = Open();

    EXPECT_FALSE(w.TimerGetRss->isActive());
    EXPECT_FALSE(w.ActionTimer->isChecked());
    w.ActionTimer->trigger();
    EXPECT_TRUE(w.TimerGetRss->isActive());
    EXPECT_TRUE(w.ActionTimer->isChecked());
    EXPECT_EQ(w.TimerGetRss->interval(), 60000);

    // A tick while busy is lost.
    w.FBusy = true;
    w.TimerGetRssTimer();
    w.FBusy = false;
    EXPECT_EQ(Requests("/rss/due"), 0);

    w.TimerGetRssTimer();
    EXPECT_EQ(Requests("/rss/due"), 1);
    EXPECT_EQ(Requests("/rss/fresh"), 0);
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    // Nothing is due now; the chain still runs and builds and uploads every shop's page again.
    QFile::remove(Uploaded(u"shop-b"_s));
    w.TimerGetRssTimer();
    EXPECT_EQ(Requests("/rss/due"), 1);
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));

    w.ActionTimerExecute();
    EXPECT_FALSE(w.TimerGetRss->isActive());
    EXPECT_FALSE(w.ActionTimer->isChecked());
}

TEST_F(BatchTest, ClosingTheWindowDuringTheHtmlStepUploadsNothingAndClosesAfterTheRun)
{
    TFormMain& w = Open();
    bool closedEarly = true;
    OnStatus = [&w, &closedEarly](const QString& text) {
        if (text != u"shop-a のHTMLファイルを作成します。"_s)
            return;
        w.close();
        closedEarly = !w.isVisible();
    };
    w.ActionRssAllExecute();
    OnStatus = nullptr;
    EXPECT_FALSE(closedEarly) << "the window waits for the run";
    EXPECT_TRUE(QFileInfo::exists(HtmlDir + u"/shop-b.html"_s)) << "the HTML step is not stopped";
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    QElapsedTimer waited;
    waited.start();
    while (w.isVisible() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.FBusy);
}

// Where the run is when the user closes the window or the program is told to quit.
enum class TStopPhase { CaptureLoad, CaptureSettle };
enum class TStopBy { ClosingTheWindow, QuittingTheProgram };

struct TStopCase
{
    const char* Name;
    TStopPhase Phase;
    TStopBy By;
};

void PrintTo(const TStopCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BatchStopTest : public BatchTest, public ::testing::WithParamInterface<TStopCase>
{
protected:
    // The ranking page of the page "three": its picture never arrives, or it loads and reports that.
    void ServeInterruptedPage(TStopPhase phase)
    {
        const std::string page =
            phase == TStopPhase::CaptureLoad
                ? "<html><body><img src=\"/stall/three.png\">ranking</body></html>"
                : "<html><body>ranking<script>window.addEventListener('load', function() {"
                  "fetch('/loaded/three'); });</script></body></html>";
        Http->SetAnswer("/page/three", 200, page, "text/html");
        Http->SetStall("/stall/three.png");
    }
    // True once that page's capture has reached the phase; its settle time is a minute.
    bool Reached(TStopPhase phase)
    {
        if (phase == TStopPhase::CaptureLoad)
            return Requests("/stall/three.png") > 0;
        if (Requests("/loaded/three") == 0)
            return false;
        if (!SinceLoaded.isValid())
            SinceLoaded.start();
        return SinceLoaded.elapsed() >= 500;
    }

    QElapsedTimer SinceLoaded;
};

// The run stops inside the third page's capture and the window closes (and the program ends) once
// the run has unwound: the first page stays stored with its picture; none of the second, which
// failed half-way through its items; the third page's rows, stored before its picture was begun,
// stay and the picture leaves no file; the fourth page is not visited; the database opens again.
TEST_P(BatchStopTest, StopsAtOnceAndLeavesTheDatabaseWhole)
{
    const TStopCase& c = GetParam();
    AddPage(u"一"_s, u"one"_s);
    AddPage(u"二"_s, u"two"_s);
    AddPage(u"三"_s, u"three"_s);
    const int four = AddPage(u"四"_s, u"four"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"two"_s,
              FeedBytes(u"女性"_s, BuildDate,
                        {{u"g-2a"_s, u"shop-b"_s, 1, u"商品"_s}, {u"g-2b"_s, u"shop-b"_s, 2, u"商品"_s}}));
    ServeFeed(u"three"_s, FeedBytes(u"男性"_s, BuildDate, {{u"g-3"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"four"_s, FeedBytes(u"食品"_s, BuildDate, {{u"g-4"_s, u"shop-a"_s, 1, u"商品"_s}}));
    RefuseItem(Conn(), u"g-2b"_s);
    for (const QString& key : {u"one"_s, u"two"_s, u"four"_s})
        ServePage(key);
    ServeInterruptedPage(c.Phase);

    TFormMain& w = Open();
    OnStatus = [&w](const QString& text) {
        if (text == u"ランキング情報の取得します。(三)"_s)
            w.CaptureSettleSeconds = 60;
    };
    std::optional<TWatchdog> watchdog;
    qint64 memoryBefore = 0;
    QTimer trigger;
    trigger.setInterval(20);
    QObject::connect(&trigger, &QTimer::timeout, [&] {
        if (!Reached(c.Phase))
            return;
        trigger.stop();
        memoryBefore = ResidentBytes();
        watchdog.emplace(std::chrono::seconds(5), std::string("the run stopped by ") + c.Name);
        if (c.By == TStopBy::ClosingTheWindow) {
            w.close();
            EXPECT_TRUE(w.isVisible()) << "the window waits for the run";
            EXPECT_TRUE(w.FCancel);
        } else {
            // As main's thread of the termination signals does.
            std::thread([] { TApplication::RequestQuit(); }).join();
        }
    });
    trigger.start();

    if (c.By == TStopBy::ClosingTheWindow) {
        w.ActionRssAllExecute();
        while (w.isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } else {
        QTimer::singleShot(0, &w, [&w] { w.ActionRssAllExecute(); });
        QApplication::exec();
    }
    ASSERT_TRUE(watchdog.has_value()) << "the run ended before it was stopped";
    watchdog.reset();
    OnStatus = nullptr;

    EXPECT_LT(ResidentBytes() - memoryBefore, FlatMemoryBytes);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(TApplication::QuitRequested());
    EXPECT_TRUE(StatusContains(u"refused by the test"_s)) << Status.join(u" | "_s).toStdString();
    // The chain ended with the fetch.
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));
    EXPECT_EQ(Requests("/rss/four"), 0);
    EXPECT_EQ(QDir(CaptureDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"一_"_s + BuildStamp + u".jpg"_s});

    Window.reset();
    Conn().Close();
    Conn().Params().Clear();
    OpenRankingDatabase(Conn(), DbPath);
    EXPECT_EQ(StoredItems(Conn()), (QStringList{u"shop-a g-1"_s, u"shop-a g-3"_s}));
    EXPECT_EQ(StampOf(four), TTimerSchedule::NeverFetched());
}

INSTANTIATE_TEST_SUITE_P(
    Stops, BatchStopTest,
    ::testing::Values(
        TStopCase{"ClosingTheWindowWhileLoading", TStopPhase::CaptureLoad, TStopBy::ClosingTheWindow},
        TStopCase{"ClosingTheWindowWhileSettling", TStopPhase::CaptureSettle, TStopBy::ClosingTheWindow},
        TStopCase{"QuittingWhileLoading", TStopPhase::CaptureLoad, TStopBy::QuittingTheProgram},
        TStopCase{"QuittingWhileSettling", TStopPhase::CaptureSettle, TStopBy::QuittingTheProgram}),
    [](const ::testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.Name); });

// A feed whose server never answers holds the download for its limits (30 s to connect, a minute
// without data); closing the window or quitting ends it at once, and the run with it: the first page
// stays stored, the hanging one is not even stamped as visited, the third is not visited and the
// chain ends with the fetch.
void PrintTo(TStopBy by, std::ostream* os)
{
    *os << (by == TStopBy::ClosingTheWindow ? "ClosingTheWindow" : "QuittingTheProgram");
}

class BatchFeedStopTest : public BatchTest, public ::testing::WithParamInterface<TStopBy>
{
};

TEST_P(BatchFeedStopTest, EndsTheHangingDownloadAndKeepsWhatWasStored)
{
    const TStopBy by = GetParam();
    AddPage(u"一"_s, u"one"_s);
    const int two = AddPage(u"二"_s, u"two"_s);
    const int three = AddPage(u"三"_s, u"three"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    Http->SetStall("/rss/two");
    ServeFeed(u"three"_s, FeedBytes(u"男性"_s, BuildDate, {{u"g-3"_s, u"shop-a"_s, 1, u"商品"_s}}));

    TFormMain& w = Open();
    w.Batch().FeedLimits = Net::TransferLimits();
    std::optional<TWatchdog> watchdog;
    QTimer trigger;
    trigger.setInterval(20);
    QObject::connect(&trigger, &QTimer::timeout, [&] {
        if (Requests("/rss/two") == 0)
            return;
        trigger.stop();
        watchdog.emplace(std::chrono::seconds(10), "the hanging download");
        if (by == TStopBy::ClosingTheWindow)
            w.close();
        else
            std::thread([] { TApplication::RequestQuit(); }).join();
    });
    trigger.start();

    if (by == TStopBy::ClosingTheWindow) {
        w.ActionRssAllExecute();
        while (w.isVisible())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } else {
        QTimer::singleShot(0, &w, [&w] { w.ActionRssAllExecute(); });
        QApplication::exec();
    }
    ASSERT_TRUE(watchdog.has_value()) << "the run ended before it was stopped";
    watchdog.reset();

    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(TApplication::QuitRequested());
    EXPECT_TRUE(StatusContains(u"was stopped"_s)) << Status.join(u" | "_s).toStdString();
    EXPECT_EQ(Requests("/rss/three"), 0);
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));

    Window.reset();
    Conn().Close();
    Conn().Params().Clear();
    OpenRankingDatabase(Conn(), DbPath);
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-a g-1"_s});
    EXPECT_EQ(StampOf(two), TTimerSchedule::NeverFetched());
    EXPECT_EQ(StampOf(three), TTimerSchedule::NeverFetched());
}

INSTANTIATE_TEST_SUITE_P(Stops, BatchFeedStopTest,
                         ::testing::Values(TStopBy::ClosingTheWindow, TStopBy::QuittingTheProgram),
                         [](const ::testing::TestParamInfo<TStopBy>& info) {
                             return std::string(info.param == TStopBy::ClosingTheWindow
                                                    ? "ClosingTheWindow"
                                                    : "QuittingTheProgram");
                         });

} // namespace
