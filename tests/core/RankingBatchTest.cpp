// The batch without a window: feeds and ranking pages from a real HTTP server, a real database and
// a real FTP server; the picture is taken by a capture that fetches the page and writes a small JPEG.
#include "BatchFixtures.h"
#include "DownloadText.h"
#include "Exceptions.h"
#include "FtpTestServer.h"
#include "HttpTestServer.h"
#include "Jpeg.h"
#include "Query.h"
#include "RankingDbTestSupport.h"
#include "TRankingBatch.h"
#include "TRss.h"
#include "TShop.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace BatchFixtures;

// Fixture for the whole batch. Every test gets a fresh HTTP server, an FTP server with two users,
// a database with three shops and the two output folders saved in its config. It also gets a batch
// whose signals are recorded into Status, Warnings and the progress fields.
class RankingBatchTest : public RankingDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, before anything below touches the database through Conn().
        RankingDbTest::SetUp();
        Http = std::make_unique<HttpTestServer>();
        Ftp = std::make_unique<FtpTestServer>(TempPath(u"ftp"_s));
        // Only shop-a and shop-b get FTP accounts. shop-c is saved below with an empty password,
        // and the tests expect no home folder to appear for it.
        Ftp->AddUser(u"shop-a"_s, u"pass-a"_s);
        Ftp->AddUser(u"shop-b"_s, u"pass-b"_s);
        Ftp->Start();

        CreateAtVersion6();
        CaptureDir = TempPath(u"out/capture"_s);
        HtmlDir = TempPath(u"out/html"_s);
        // These two folders are where Captures() and the HTML checks look. A test that saves
        // another config (FoldersThatCannotBeMade…) changes what the batch uses without touching
        // these members.
        SaveDbConfig(Conn(), TDBConfig(CaptureDir, HtmlDir));
        AddShopWith(Conn(), u"shop-a"_s, u"pass-a"_s);
        AddShopWith(Conn(), u"shop-b"_s, u"pass-b"_s);
        AddShopWith(Conn(), u"shop-c"_s, QString());
        // The batch is built last, after the shops and folders are in place.
        MakeBatch();
    }
    // Teardown runs in reverse order of creation: the batch first, then the FTP and HTTP servers,
    // then the base fixture.
    void TearDown() override
    {
        Batch.reset();
        Ftp.reset();
        Http.reset();
        RankingDbTest::TearDown();
    }

    // The cancel callback reads the Cancel member on every call. A test can set it from inside a
    // hook (OnCapture, the stop timer) and the running batch sees it at its next check.
    void MakeBatch()
    {
        Batch = std::make_unique<TRankingBatch>(
            Conn(), [this] { return Cancel; },
            [this](const QString& url, const QString& file) { Capture(url, file); });
        Batch->FtpHost = Ftp->Host();
        Batch->FtpPort = Ftp->Port();
        // The feed limits are kept short so the stalling and dripping feeds fail within seconds. A
        // 1 s stall ends the "stalls" case, and the 3 s total ends a feed that keeps trickling
        // bytes and so never stalls.
        Batch->FeedLimits.ConnectTimeout = std::chrono::seconds(5);
        Batch->FeedLimits.StallTime = std::chrono::seconds(1);
        // Past the time a stall before the answer takes to be noticed.
        Batch->FeedLimits.TotalTime = std::chrono::seconds(3);
        // Each status line is kept and then handed to OnStatus. This lets a test look at state at
        // the exact moment a status appears, for example whether a transaction is open when page
        // two starts.
        QObject::connect(Batch.get(), &TRankingBatch::StatusChanged, [this](const QString& text) {
            Status << text;
            if (OnStatus)
                OnStatus(text);
        });
        QObject::connect(Batch.get(), &TRankingBatch::Warning,
                         [this](const QString& text) { Warnings << text; });
        // ProgressStarted resets the count, so after a run ProgressValue counts the advances of
        // the last step only. With three shops both values are expected to be 3.
        QObject::connect(Batch.get(), &TRankingBatch::ProgressStarted, [this](int count) {
            ProgressMax = count;
            ProgressValue = 0;
        });
        QObject::connect(Batch.get(), &TRankingBatch::ProgressAdvanced, [this] { ++ProgressValue; });
    }

    // Fetches the page as the browser would and keeps a small picture in its place.
    void Capture(const QString& url, const QString& file)
    {
        // The hook runs before the page is fetched. A cancel set here is therefore seen while the
        // first page's picture is being taken.
        if (OnCapture)
            OnCapture(url);
        Net::TransferLimits limits;
        limits.ConnectTimeout = std::chrono::seconds(5);
        // The page is really requested, so Requests("/page/…") tells which pages were captured.
        // When the fetch fails, no JPEG is written: AFailingPageDoesNotStopTheOthers expects no
        // captures for an unreachable page.
        DownloadText(url, limits);
        // A tiny solid image keeps the file small. The first test still checks that every stored
        // capture reads as a baseline JPEG.
        QImage image(16, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        TJPEGImage jpeg;
        jpeg.Assign(image);
        jpeg.SaveToFile(file);
    }

    // The chain as the window runs it: each step only when the one before it completed, the
    // cancel flag cleared where the fetch and the upload begin.
    bool RunChain()
    {
        // Cancel is cleared before the fetch and again before the upload, but not before
        // MakeHtmlFiles. A fetch that was cancelled returns false, so the later steps never run.
        Cancel = false;
        bool r = Batch->FetchRankingDataCore(GetRssList(Conn()));
        if (r)
            r = Batch->MakeHtmlFiles();
        if (r) {
            Cancel = false;
            r = Batch->UploadHtmlFilesCore();
        }
        return r;
    }
    // Runs the fetch step alone, with Cancel cleared, for tests that do not need HTML or upload.
    bool Fetch()
    {
        Cancel = false;
        return Batch->FetchRankingDataCore(GetRssList(Conn()));
    }

    int AddPage(const QString& name, const QString& key)
    {
        // Passing -1 saves a new page, and the returned ID is what StampOf and the "~<id>" capture
        // mark use. The page and feed URLs point at /page/<key> and /rss/<key> on the test server.
        return SaveRssFields(Conn(), -1, name, Http->Url("/page/" + key.toStdString()),
                             Http->Url("/rss/" + key.toStdString()), {});
    }
    void ServeFeed(const QString& key, const std::string& bytes)
    {
        Http->SetAnswer("/rss/" + key.toStdString(), 200, bytes, "application/xml");
    }
    void ServePage(const QString& key)
    {
        Http->SetAnswer("/page/" + key.toStdString(), 200, RankingPageHtml, "text/html");
    }
    // Number of requests the HTTP server received for exactly this path.
    int Requests(const std::string& path) const { return Http->RequestCount(path); }

    // A page whose feed download never succeeded keeps TTimerSchedule::NeverFetched() here.
    TDateTime StampOf(int id) { return GetRss(Conn(), id).Schedule.UpdatedAt; }
    QStringList Captures() const
    {
        // The list is sorted by name and includes hidden files. Comparisons are therefore
        // order-stable, and a stray hidden file left in the folder would make them fail.
        return QDir(CaptureDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString Uploaded(const QString& shop) const
    {
        // Path of a shop's uploaded page inside that shop's FTP home, in the lower-case folder.
        return Ftp->HomeOf(shop) + u"/ravelstone/"_s + shop + u".html"_s;
    }
    bool StatusContains(const QString& text) const
    {
        // Substring match against any status line recorded so far.
        return std::any_of(Status.begin(), Status.end(), [&](const QString& s) { return s.contains(text); });
    }
    std::string StatusText() const { return Status.join(u" | "_s).toStdString(); }

    std::unique_ptr<HttpTestServer> Http;
    std::unique_ptr<FtpTestServer> Ftp;
    std::unique_ptr<TRankingBatch> Batch;
    // Read by the batch through the cancel callback; RunChain and Fetch reset it to false.
    bool Cancel = false;
    QString CaptureDir;
    QString HtmlDir;
    QStringList Status;
    QStringList Warnings;
    // Stays -1 until ProgressStarted is emitted, so a step that never started its progress shows
    // up as -1.
    int ProgressMax = -1;
    int ProgressValue = 0;
    std::function<void(const QString&)> OnStatus;
    std::function<void(const QString&)> OnCapture;
};

TEST_F(RankingBatchTest, OneRunStoresCapturesWritesAndUploadsAndASecondRunAddsNothing)
{
    // Three pages: one feed with items for both FTP shops, one with a shop-b item and a dated
    // build, and one with no item of any user shop.
    const int total = AddPage(u"総合: デイリー"_s, u"total"_s);
    const int female = AddPage(u"女性"_s, u"female"_s);
    const int others = AddPage(u"他店のみ"_s, u"others"_s);
    // "other" is no saved shop and "Shop-A" differs from shop-a only in case. The stored list
    // below shows that neither g-x4 nor g-A5 is kept.
    ServeFeed(u"total"_s, FeedBytes(u"総合"_s, BuildDate,
                                    {{u"g-a1"_s, u"shop-a"_s, 1, u"商品A"_s},
                                     {u"g-b2"_s, u"shop-b"_s, 2, u"商品B"_s},
                                     {u"g-a3"_s, u"shop-a"_s, 3, u"商品C"_s},
                                     {u"g-x4"_s, u"other"_s, 4, u"他"_s},
                                     {u"g-A5"_s, u"Shop-A"_s, 5, u"大文字"_s}},
                                    true));
    ServeFeed(u"female"_s,
              FeedBytes(u"女性"_s, u"Sun, 08 Feb 2015 08:00:00 +0900"_s,
                        {{u"g-x1"_s, u"other"_s, 1, u"他"_s}, {u"g-b1"_s, u"shop-b"_s, 2, u"商品D"_s}}));
    ServeFeed(u"others"_s, FeedBytes(u"男性"_s, BuildDate, {{u"g-y1"_s, u"other"_s, 1, u"他"_s}}));
    for (const QString& key : {u"total"_s, u"female"_s, u"others"_s})
        ServePage(key);
    // shop-a's folder exists in lower case and shop-b's with a capital letter. The upload must
    // work when a folder is already there.
    QDir().mkpath(Ftp->HomeOf(u"shop-a"_s) + u"/ravelstone"_s);
    QDir().mkpath(Ftp->HomeOf(u"shop-b"_s) + u"/Ravelstone"_s);

    // Taken before the run, so every stamp can be checked to be no older than the run's start,
    // minus a slack of 1/86400 of a Value unit.
    const TDateTime before = Now();
    EXPECT_TRUE(RunChain());
    EXPECT_FALSE(Conn().InTransaction()) << "every step ends the work it began";
    EXPECT_TRUE(Warnings.isEmpty());

    // Four items are kept: g-a1 and g-a3 for shop-a, and g-b2 from the first feed plus g-b1 from
    // the female feed for shop-b.
    EXPECT_EQ(StoredItems(Conn()),
              (QStringList{u"shop-a g-a1"_s, u"shop-a g-a3"_s, u"shop-b g-b1"_s, u"shop-b g-b2"_s}));
    for (const char* path : {"/rss/total", "/rss/female", "/rss/others"})
        EXPECT_EQ(Requests(path), 1) << path;
    for (const int id : {total, female, others})
        EXPECT_GE(StampOf(id).Value(), before.Value() - 1.0 / 86400);

    // One picture per page with items of the user's shops; the colon is replaced in the name.
    const QStringList captures = Captures();
    // Two pictures: the total and female pages have items of user shops, and the "others" page has
    // none.
    ASSERT_EQ(captures.size(), 2) << captures.join(u", "_s).toStdString();
    // The total page's name contains a colon, which is replaced, so only its date suffix is
    // matched here.
    EXPECT_EQ(captures.filter(u"_"_s + BuildStamp + u".jpg"_s).size(), 1);
    // The female feed's build date carries a +09:00 offset, and the file name uses that moment in
    // local time, as LocalStamp gives it.
    EXPECT_TRUE(captures.contains(u"女性_"_s + LocalStamp(u"2015-02-08T08:00:00+09:00"_s) + u".jpg"_s));
    for (const QString& name : captures)
        EXPECT_TRUE(ReadJpegInfo(ReadFileBytes(CaptureDir + u'/' + name)).Baseline) << name.toStdString();

    // Expected bytes of every shop page: the template's head and tail, each followed by CRLF line
    // ends.
    const QByteArray head = "<html>\xA5\xE9\xA5\xF3\xA5\xAD\xA5\xF3\xA5\xB0\r\n\r\n";
    const QByteArray tail = "</html>\r\n\r\n";
    const QByteArray pageA = ReadFileBytes(HtmlDir + u"/shop-a.html"_s);
    // shop-a lists its rank 1 item and then its rank 3 item, each as one block, then an empty line
    // before the tail.
    EXPECT_EQ(pageA, head +
                         "1\xB0\xCC \xBE\xA6\xC9\xCA"
                         "A\r\n\r\n"
                         "3\xB0\xCC \xBE\xA6\xC9\xCA"
                         "C\r\n\r\n\r\n" +
                         tail);
    // shop-b gets both of its items, and both are rank 2: the female feed's item D comes before
    // the total feed's item B.
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-b.html"_s), head +
                                                              "2\xB0\xCC \xBE\xA6\xC9\xCA"
                                                              "D\r\n\r\n"
                                                              "2\xB0\xCC \xBE\xA6\xC9\xCA"
                                                              "B\r\n\r\n\r\n" +
                                                              tail);
    // shop-c has no items, so its page is the head, one empty line and the tail.
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-c.html"_s), head + "\r\n" + tail);
    EXPECT_TRUE(StatusContains(u"HTMLファイルを作成しました。"_s));

    QByteArray expectedA = pageA;
    // The uploaded copy equals the local file with every CRLF turned into LF.
    EXPECT_EQ(ReadFileBytes(Uploaded(u"shop-a"_s)), expectedA.replace("\r\n", "\n"));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    EXPECT_TRUE(QFileInfo(Ftp->HomeOf(u"shop-b"_s) + u"/Ravelstone"_s).isDir());
    // shop-c has no FTP password and no account, so nothing is sent for it and its home is never
    // created.
    EXPECT_FALSE(QFileInfo::exists(Ftp->HomeOf(u"shop-c"_s)));
    EXPECT_FALSE(StatusContains(u"アップロードエラー:"_s)) << StatusText();
    EXPECT_TRUE(StatusContains(u"アップロード：shop-b"_s));
    // Upload progress covers all three shops, including shop-c, which is not uploaded.
    EXPECT_EQ(ProgressMax, 3);
    EXPECT_EQ(ProgressValue, 3);

    // The same feeds again: the pages are stamped again, nothing is stored and no picture taken.
    const QDateTime captured = QFileInfo(CaptureDir + u'/' + captures[0]).lastModified();
    const TDateTime second = Now();
    EXPECT_TRUE(RunChain());
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(StoredItems(Conn()).size(), 4);
    // Same build dates and the same items, so no new file appears and no existing one is touched.
    EXPECT_EQ(Captures(), captures);
    EXPECT_EQ(QFileInfo(CaptureDir + u'/' + captures[0]).lastModified(), captured);
    // Page counts stay at 1, so no page is fetched for a picture again, while the feed itself is
    // fetched a second time.
    EXPECT_EQ(Requests("/page/total"), 1);
    EXPECT_EQ(Requests("/page/female"), 1);
    EXPECT_EQ(Requests("/page/others"), 0);
    EXPECT_EQ(Requests("/rss/total"), 2);
    EXPECT_GE(StampOf(total).Value(), second.Value() - 1.0 / 86400);
}

// Cancelling during the first page's capture ends the chain. The first page's items and stamp
// stay, the second feed is never requested, and the next RunChain starts clean.
TEST_F(RankingBatchTest, CancelDuringTheFetchEndsTheChainAndIsForgottenByTheNextRun)
{
    const int first = AddPage(u"一"_s, u"one"_s);
    const int second = AddPage(u"二"_s, u"two"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"two"_s, FeedBytes(u"女性"_s, BuildDate, {{u"g-2"_s, u"shop-b"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    ServePage(u"two"_s);

    // The user cancels while the first page's picture is taken.
    OnCapture = [this](const QString&) {
        Cancel = true;
    };
    EXPECT_FALSE(RunChain());
    // The hook is cleared so the second run is not cancelled again.
    OnCapture = nullptr;
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-a g-1"_s});
    EXPECT_EQ(StampOf(second), TTimerSchedule::NeverFetched());
    EXPECT_NE(StampOf(first), TTimerSchedule::NeverFetched());
    EXPECT_EQ(Requests("/rss/two"), 0);
    // The HTML folder was never made, which shows MakeHtmlFiles did not run after the cancelled
    // fetch.
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));

    EXPECT_TRUE(RunChain());
    EXPECT_EQ(StoredItems(Conn()), (QStringList{u"shop-a g-1"_s, u"shop-b g-2"_s}));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
}

// Each page's work is committed or rolled back where it is done: a page whose items the database
// refuses keeps none of them, leaves no transaction open for the next page, and the next page's
// items are stored.
TEST_F(RankingBatchTest, APageThatFailsWhileStoringKeepsNothingAndTheNextPageIsStored)
{
    AddPage(u"一"_s, u"one"_s);
    AddPage(u"二"_s, u"two"_s);
    ServeFeed(u"one"_s,
              FeedBytes(u"総合"_s, BuildDate,
                        {{u"g-1a"_s, u"shop-a"_s, 1, u"商品"_s}, {u"g-1b"_s, u"shop-a"_s, 2, u"商品"_s}}));
    ServeFeed(u"two"_s, FeedBytes(u"女性"_s, BuildDate, {{u"g-2"_s, u"shop-b"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    ServePage(u"two"_s);
    // Makes the database refuse g-1b, so page one's store fails after g-1a was written, and g-1a
    // must be rolled back with it.
    RefuseItem(Conn(), u"g-1b"_s);
    // Starts true so the test also fails if page two's status never appears.
    bool openAtNextPage = true;
    OnStatus = [&](const QString& text) {
        // This status is sent when page two starts, which is where a transaction left open by page
        // one would still be open.
        if (text == u"ランキング情報の取得します。(二)"_s)
            openAtNextPage = Conn().InTransaction();
    };

    EXPECT_TRUE(Fetch());
    EXPECT_FALSE(openAtNextPage);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_TRUE(StatusContains(u"refused by the test"_s)) << StatusText();
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-b g-2"_s});
    // Only page two gets a picture; page one keeps no items.
    EXPECT_EQ(Captures(), QStringList{u"二_"_s + BuildStamp + u".jpg"_s});
}

TEST_F(RankingBatchTest, AFailingPageDoesNotStopTheOthers)
{
    struct Case
    {
        QString Key;
        bool Stamped;   // the download succeeded
        QString Status; // part of the text the page leaves
    };
    // One case per way a feed can fail. Only "notxml" downloads, so only it is stamped. Its body
    // is no feed, so it stores nothing.
    const Case cases[] = {
        {u"missing"_s, false, u"404"_s},
        {u"stalls"_s, false, u"stalled"_s},
        {u"dead"_s, false, u"127.0.0.1:1"_s},
        {u"notxml"_s, true, QString()},
        // Sent just fast enough never to stall, chunked or with a length; the next page follows.
        {u"drips"_s, false, u"/rss/drips took longer than 3 s and was stopped."_s},
        {u"drips-sized"_s, false, u"/rss/drips-sized took longer than 3 s and was stopped."_s},
    };
    std::vector<int> ids;
    for (const Case& c : cases)
        ids.push_back(AddPage(c.Key, c.Key));
    const int good = AddPage(u"良"_s, u"good"_s);
    // "stalls" never answers and is ended by the 1 s stall limit.
    Http->SetStall("/rss/stalls");
    // The drip sends 1000 bytes spaced out by 100 ms, chunked here and with a length announced
    // below. It never stalls, so only the 3 s total limit ends it.
    Http->SetDrip("/rss/drips", std::string(1000, 'x'), std::chrono::milliseconds(100),
                  HttpTestServer::TLength::Chunked);
    Http->SetDrip("/rss/drips-sized", std::string(1000, 'x'), std::chrono::milliseconds(100),
                  HttpTestServer::TLength::Announced);
    ServeFeed(u"notxml"_s, "<html><body>maintenance</body></html>");
    ServeFeed(u"good"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    // The ranking page itself cannot be reached: the items stay, the picture comes next time.
    SaveRssFields(Conn(), good, u"良"_s, u"http://127.0.0.1:1/"_s, Http->Url("/rss/good"), {});
    {
        auto query = TRankingDatabase::GetQuery(Conn());
        // The "dead" case gets a feed address nothing answers on; its expected status names that
        // address.
        query->SetSQL(u"update RSS set RSSURL='http://127.0.0.1:1/feed' where ID=:ID"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ids[2]);
        query->ExecSQL();
        // Committed so the change is in place, and no transaction is left open, before the run
        // starts.
        Conn().Commit();
    }

    EXPECT_TRUE(RunChain());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].Key.toStdString());
        // A page is stamped exactly when its download succeeded.
        EXPECT_EQ(StampOf(ids[i]) != TTimerSchedule::NeverFetched(), cases[i].Stamped);
        if (!cases[i].Status.isEmpty()) {
            EXPECT_TRUE(StatusContains(cases[i].Status)) << StatusText();
        }
    }
    EXPECT_TRUE(StatusContains(u"キャプチャ画像の取得に失敗しました。"_s));
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-a g-1"_s});
    EXPECT_TRUE(Captures().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));

    // Same build date, items all stored before, the page reachable now: the picture is taken.
    SaveRssFields(Conn(), good, u"良"_s, Http->Url("/page/good"), Http->Url("/rss/good"), {});
    ServePage(u"good"_s);
    EXPECT_TRUE(Fetch());
    EXPECT_EQ(Captures(), QStringList{u"良_"_s + BuildStamp + u".jpg"_s});
}

// Names too long for a file name are cut; two pages that differ only past the cut still keep a
// picture each, in the same run and with the same build date.
TEST_F(RankingBatchTest, TwoLongPageNamesAlikeUpToTheCutBothGetTheirPicture)
{
    // 78 of these characters plus the date fill the longest file name kept whole, so both names
    // are cut at the same place.
    const QString common(78, u'総');
    const int daily = AddPage(common + u"デイリー"_s, u"daily"_s);
    const int weekly = AddPage(common + u"週間"_s, u"weekly"_s);
    ServeFeed(u"daily"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"weekly"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-2"_s, u"shop-b"_s, 1, u"商品"_s}}));
    ServePage(u"daily"_s);
    ServePage(u"weekly"_s);

    EXPECT_TRUE(Fetch());
    EXPECT_EQ(Requests("/page/daily"), 1);
    EXPECT_EQ(Requests("/page/weekly"), 1);
    // The page IDs here are short enough that 78 characters are kept, as with "~7". The "~<id>"
    // mark is what makes the two names differ.
    QStringList expected{common + u"_"_s + BuildStamp + u"~%1.jpg"_s.arg(daily),
                         common + u"_"_s + BuildStamp + u"~%1.jpg"_s.arg(weekly)};
    expected.sort();
    EXPECT_EQ(Captures(), expected) << StatusText();
}

TEST_F(RankingBatchTest, AWrongFtpPasswordIsReportedAndTheOtherShopsAreUploaded)
{
    {
        auto query = TRankingDatabase::GetQuery(Conn());
        // Direct SQL gives shop-a a password the FTP server rejects; committed before the steps
        // run.
        query->SetSQL(u"update SHOPS set FTPPASSWORD='wrong' where SHOPURL='shop-a'"_s);
        query->ExecSQL();
        Conn().Commit();
    }
    EXPECT_TRUE(Batch->MakeHtmlFiles());
    EXPECT_TRUE(StatusContains(u"HTMLファイルを作成しました。"_s));
    EXPECT_TRUE(Batch->UploadHtmlFilesCore());
    EXPECT_TRUE(StatusContains(u"アップロードエラー:"_s)) << StatusText();
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    // Progress still reaches 3: the failing shop is counted and the other shops go on.
    EXPECT_EQ(ProgressMax, 3);
    EXPECT_EQ(ProgressValue, 3);
}

TEST_F(RankingBatchTest, AServerThatRefusesRenamingGetsThePagesStoredDirectlyAndSaysSo)
{
    // Replaces the fixture's FTP server with one that refuses renames. The batch is pointed at its
    // new port below.
    Ftp = std::make_unique<FtpTestServer>(TempPath(u"ftp"_s));
    Ftp->AddUser(u"shop-a"_s, u"pass-a"_s);
    Ftp->AddUser(u"shop-b"_s, u"pass-b"_s);
    Ftp->SetRename(FtpTestServer::TRename::Refused);
    Ftp->Start();
    Batch->FtpHost = Ftp->Host();
    Batch->FtpPort = Ftp->Port();
    EXPECT_TRUE(Batch->MakeHtmlFiles());
    EXPECT_TRUE(Batch->UploadHtmlFilesCore());
    EXPECT_FALSE(StatusContains(u"アップロードエラー:"_s)) << StatusText();
    for (const QString& shop : {u"shop-a"_s, u"shop-b"_s}) {
        EXPECT_TRUE(
            StatusContains(u"アップロード："_s + shop + u"（サーバーが名前の変更を受け付けないため"_s));
        // Each shop's folder holds only its page. Nothing else is left beside it after storing
        // directly.
        EXPECT_EQ(QDir(Ftp->HomeOf(shop) + u"/ravelstone"_s).entryList(QDir::Files | QDir::Hidden),
                  QStringList{shop + u".html"_s});
    }
}

TEST_F(RankingBatchTest, FoldersThatCannotBeMadeEndTheChainWithAWarning)
{
    // A plain file named "file", so any folder path under it cannot be created.
    WriteFileBytes(TempPath(u"file"_s), "x");
    struct Case
    {
        const char* Name;
        TDBConfig Folders;
        QString Warning;
    };
    // Capture folder blocked, HTML folder blocked, and HTML folder not set. Each case must end the
    // chain with exactly its one warning; the HTML warning carries the folder path with a trailing
    // slash.
    const Case cases[] = {
        {"capture", TDBConfig(TempPath(u"file/capture"_s), TempPath(u"html"_s)),
         u"キャプチャ画像の保存フォルダの作成に失敗しました。\n"_s + TempPath(u"file/capture"_s)},
        {"html", TDBConfig(TempPath(u"capture"_s), TempPath(u"file/html"_s)),
         u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s + TempPath(u"file/html/"_s)},
        {"html not set", TDBConfig(TempPath(u"capture"_s), QString()),
         u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s},
    };
    const int page = AddPage(u"一"_s, u"one"_s);
    // The only item belongs to a shop that is not saved, so no picture is ever needed.
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"other"_s, 1, u"商品"_s}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SaveDbConfig(Conn(), c.Folders);
        Warnings.clear();
        EXPECT_FALSE(RunChain());
        EXPECT_EQ(Warnings, QStringList{c.Warning});
        EXPECT_FALSE(Conn().InTransaction());
    }
    // Only two of the three runs reach the feed download, and the page is still stamped by one of
    // them.
    EXPECT_EQ(Requests("/rss/one"), 2);
    EXPECT_NE(StampOf(page), TTimerSchedule::NeverFetched());
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
}

TEST_F(RankingBatchTest, AnHtmlPageThatCannotBeWrittenEndsTheStepAndKeepsTheOthersWhole)
{
    // A first successful run writes all three pages, so shop-a.html has content to compare
    // against.
    ASSERT_TRUE(Batch->MakeHtmlFiles());
    const QByteArray previous = ReadFileBytes(HtmlDir + u"/shop-a.html"_s);
    ASSERT_FALSE(previous.isEmpty());
    QFile::remove(HtmlDir + u"/shop-b.html"_s);
    // shop-b.html becomes a folder, so writing that page fails; shop-c.html is removed to see
    // whether it gets written.
    ASSERT_TRUE(QDir().mkpath(HtmlDir + u"/shop-b.html/x"_s));
    QFile::remove(HtmlDir + u"/shop-c.html"_s);
    // The write error comes out as EInOutError. shop-a keeps its earlier bytes, shop-c is not
    // created, and no other regular file is left in the folder.
    EXPECT_THROW(Batch->MakeHtmlFiles(), EInOutError);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-a.html"_s), previous);
    EXPECT_FALSE(QFileInfo::exists(HtmlDir + u"/shop-c.html"_s));
    EXPECT_EQ(QDir(HtmlDir).entryList(QDir::Files | QDir::Hidden), QStringList{u"shop-a.html"_s});
}

// The program is quitting, as the application's quit request says to every transfer and batch run.
std::atomic<bool> Quitting{false};
// Handed to SetQuitCheck so the transfer code can ask whether the program is quitting.
bool QuitRequested()
{
    return Quitting;
}

// The two ways a running fetch can be stopped: the batch's cancel flag or the quit request.
enum class TStopBy { Cancelling, Quitting };

class RankingBatchStopTest : public RankingBatchTest, public ::testing::WithParamInterface<TStopBy>
{
protected:
    // The quit check and flag are cleared so no later test runs as if the program were quitting.
    void TearDown() override
    {
        SetQuitCheck(nullptr);
        Quitting = false;
        RankingBatchTest::TearDown();
    }
};

// A feed whose server never answers holds the download for its limits; a stop ends it at once and
// the run with it: the first page stays stored, the hanging one is not stamped, the third not visited.
TEST_P(RankingBatchStopTest, AStopEndsAHangingDownloadAndKeepsWhatWasStored)
{
    AddPage(u"一"_s, u"one"_s);
    const int two = AddPage(u"二"_s, u"two"_s);
    const int three = AddPage(u"三"_s, u"three"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    Http->SetStall("/rss/two");
    ServeFeed(u"three"_s, FeedBytes(u"男性"_s, BuildDate, {{u"g-3"_s, u"shop-a"_s, 1, u"商品"_s}}));
    // Default limits, so the hanging feed is not ended by the short limits before the stop
    // arrives.
    Batch->FeedLimits = Net::TransferLimits();
    SetQuitCheck(&QuitRequested);

    // Set only when the stop is triggered. Its presence afterwards shows the run was still in
    // progress when it was stopped.
    std::optional<TWatchdog> watchdog;
    QTimer trigger;
    // A QTimer fires only while the event loop runs, so the trigger depends on the loop running
    // during the fetch.
    trigger.setInterval(20);
    QObject::connect(&trigger, &QTimer::timeout, [&] {
        // Waits until the hanging feed has been requested, so the stop falls inside that download.
        if (Requests("/rss/two") == 0)
            return;
        trigger.stop();
        // The stopped download and run must end within 10 s of the stop.
        watchdog.emplace(std::chrono::seconds(10), "the hanging download");
        if (GetParam() == TStopBy::Cancelling)
            Cancel = true;
        else
            Quitting = true;
    });
    trigger.start();
    EXPECT_FALSE(Batch->FetchRankingDataCore(GetRssList(Conn())));
    ASSERT_TRUE(watchdog.has_value()) << "the run ended before it was stopped";
    watchdog.reset();
    // Cleared here as well as in TearDown, so the checks below run without the quit request.
    Quitting = false;

    EXPECT_TRUE(StatusContains(u"was stopped"_s)) << StatusText();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Requests("/rss/three"), 0);
    EXPECT_EQ(StoredItems(Conn()), QStringList{u"shop-a g-1"_s});
    EXPECT_EQ(StampOf(two), TTimerSchedule::NeverFetched());
    EXPECT_EQ(StampOf(three), TTimerSchedule::NeverFetched());
}

INSTANTIATE_TEST_SUITE_P(Stops, RankingBatchStopTest,
                         ::testing::Values(TStopBy::Cancelling, TStopBy::Quitting),
                         [](const ::testing::TestParamInfo<TStopBy>& info) {
                             // Names the two instances Cancelling and Quitting.
                             return std::string(info.param == TStopBy::Cancelling ? "Cancelling"
                                                                                  : "Quitting");
                         });

} // namespace

TEST_F(RankingBatchTest, AnItemWhoseGuidDoesNotFitIsSkippedAndTheStatusBarSaysSo)
{
    AddPage(u"総合"_s, u"total"_s);
    // A GUID of 122 characters, which the database cannot store. That one item is skipped while
    // the rest of the page is kept.
    const QString longGuid = u"g-"_s + QString(120, u'x');
    ServeFeed(u"total"_s, FeedBytes(u"総合"_s, BuildDate,
                                    {{u"g-a1"_s, u"shop-a"_s, 1, u"商品A"_s},
                                     {longGuid, u"shop-a"_s, 2, u"長い"_s},
                                     {u"g-b3"_s, u"shop-b"_s, 3, u"商品B"_s}}));
    ServePage(u"total"_s);

    EXPECT_TRUE(Fetch());
    EXPECT_EQ(StoredItems(Conn()), (QStringList{u"shop-a g-a1"_s, u"shop-b g-b3"_s}));
    // The page still gets its picture because it has stored items.
    EXPECT_EQ(Captures().size(), 1) << "the page keeps its picture";
    // The status names the page and the count of skipped items.
    EXPECT_TRUE(StatusContains(u"GUIDが長すぎるため保存できない商品がありました。(総合 1件)"_s))
        << StatusText();
}

// A page whose values would bring script in is still written, made safe, and the status bar says so.
TEST_F(RankingBatchTest, APageWhoseValuesWouldRunScriptIsWrittenWithoutAndTheStatusBarSaysSo)
{
    // Users' templates that put the item name where an address or an attribute goes.
    SaveShop(Conn(), -1, u"shop-d"_s, QString(), 5, 20, QString(), u"<html>"_s,
             u"<a href=\"<#p param=\"ITEMNAME\">\">リンク</a>"_s, QString(), u"</html>"_s);
    // shop-e puts the item name where an attribute goes, so no escaping would make the value
    // harmless there.
    SaveShop(Conn(), -1, u"shop-e"_s, QString(), 5, 20, QString(), u"<html>"_s,
             u"<div <#p param=\"ITEMNAME\">>商品</div>"_s, QString(), u"</html>"_s);
    AddPage(u"総合"_s, u"total"_s);
    // The XML entity unescapes once, to a numeric character reference, so the value still spells a
    // script address in shop-d's href.
    ServeFeed(u"total"_s, FeedBytes(u"総合"_s, BuildDate,
                                    {{u"g-d1"_s, u"shop-d"_s, 1, u"&amp;#106;avascript:alert(1)"_s},
                                     {u"g-e2"_s, u"shop-e"_s, 2, u"onclick"_s},
                                     {u"g-a3"_s, u"shop-a"_s, 3, u"商品A"_s}}));
    ServePage(u"total"_s);
    ASSERT_TRUE(Fetch());

    ASSERT_TRUE(Batch->MakeHtmlFiles());
    // Every value on shop-d's page is written with special characters as numeric references. That
    // includes &, #, ;, : and the brackets.
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-d.html"_s),
              QByteArray("<html>\r\n\r\n<a "
                         "href=\"&#38;&#35;106&#59;avascript&#58;alert&#40;1&#41;\">\xA5\xEA\xA5\xF3\xA5\xAF"
                         "</a>\r\n\r\n\r\n</html>\r\n\r\n"));
    // shop-e's value is left out entirely, and only the template around it remains.
    EXPECT_TRUE(ReadFileBytes(HtmlDir + u"/shop-e.html"_s).contains("\r\n<div >"));
    EXPECT_TRUE(StatusContains(
        u"危険な値を含むため、すべての値をエスケープしてHTMLファイルを作成しました。(shop-d)"_s))
        << StatusText();
    EXPECT_TRUE(StatusContains(u"危険な値を含むため、値を入れずにHTMLファイルを作成しました。(shop-e)"_s))
        << StatusText();
    EXPECT_FALSE(StatusContains(u"(shop-a)"_s)) << StatusText();
    // The step's closing text does not hide them.
    EXPECT_TRUE(Status.last().startsWith(u"危険な値を含むため"_s)) << StatusText();
    EXPECT_TRUE(ReadFileBytes(HtmlDir + u"/shop-a.html"_s).contains("3\xB0\xCC"));
}
