// The batch end to end in one process: feeds and ranking pages from a real HTTP server, a real
// database, the real browser view, and a real FTP server.
#include "DialogTestSupport.h"
#include "Exceptions.h"
#include "FtpTestServer.h"
#include "HttpTestServer.h"
#include "Query.h"
#include "ShutdownTestSupport.h"
#include "TApplication.h"
#include "TConfig.h"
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
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

struct TestItem
{
    QString Guid;
    QString Shop;
    int Rank;
    QString Name;
};

QString ItemXml(const TestItem& item)
{
    return uR"(<item><title>%1</title><itemname>%1</itemname><link>http://item.example/%2/</link>
<rank>%3</rank><preranks><rank>9</rank></preranks><price>1980</price>
<image64url>http://img.example/64.jpg</image64url><image128url>http://img.example/128.jpg</image128url>
<shopname>店</shopname><shopurl>http://www.rakuten.co.jp/%4/</shopurl><reviewurl>http://review.example/</reviewurl>
<description>説明</description><guid isPermaLink="false">%2</guid><reviewnum>12</reviewnum>
<reviewave>4.50</reviewave><asurakuflg>0</asurakuflg><mobileurl>http://m.example/</mobileurl>
<genreid>0</genreid><servicetype>0</servicetype></item>
)"_s.arg(item.Name, item.Guid, QString::number(item.Rank), item.Shop);
}

// A ranking feed as the site sends it, in EUC-JP or UTF-8 as its declaration says.
std::string FeedBytes(const QString& genre, const QString& buildDate, const std::vector<TestItem>& items,
                      bool eucJp = false)
{
    QString xml =
        u"<?xml version=\"1.0\" encoding=\"%1\"?>\n<rss version=\"2.0\"><channel>\n"
        "<title>ランキング</title><link>http://ranking.example/</link>\n"
        "<lastBuildDate>%2</lastBuildDate>\n"
        "<calcStartDate>2015/02/07</calcStartDate><calcEndDate>2015/02/07</calcEndDate>\n"
        "<genre><title>%3</title></genre>\n"_s.arg(eucJp ? u"EUC-JP"_s : u"UTF-8"_s, buildDate, genre);
    for (const TestItem& item : items)
        xml += ItemXml(item);
    xml += u"</channel></rss>\n"_s;
    const QByteArray bytes =
        eucJp ? Utility::Common::TStringUtils::UnicodeToAnsi(xml, 20932).Bytes : xml.toUtf8();
    return bytes.toStdString();
}

// A ranking web page wider and taller than the view's first size.
const std::string RankingPageHtml =
    "<html><head><style>body{margin:0} div{width:1200px;height:1500px;background:#c03030}</style></head>"
    "<body><div>ranking</div></body></html>";

// The feed's build date carries its zone; the picture's name shows it in local time.
QString LocalStamp(const QString& isoDate)
{
    return QDateTime::fromString(isoDate, Qt::ISODate).toLocalTime().toString(u"yyyyMMddHHmmss"_s);
}
const QString BuildDate = u"Sun, 08 Feb 2015 07:00:00 +0900"_s;
const QString BuildStamp = LocalStamp(u"2015-02-08T07:00:00+09:00"_s);

struct JpegInfo
{
    bool Baseline = false;
    int Width = 0;
    int Height = 0;
};

// The frame header of a JPEG file: SOF0 is baseline, SOF2 progressive.
JpegInfo ReadJpegInfo(const QByteArray& bytes)
{
    JpegInfo info;
    if (!bytes.startsWith("\xFF\xD8"))
        return info;
    qsizetype at = 2;
    while (at + 9 < bytes.size() && static_cast<uchar>(bytes[at]) == 0xFF) {
        const uchar marker = static_cast<uchar>(bytes[at + 1]);
        const int length = (static_cast<uchar>(bytes[at + 2]) << 8) | static_cast<uchar>(bytes[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            info.Baseline = marker == 0xC0;
            info.Height = (static_cast<uchar>(bytes[at + 5]) << 8) | static_cast<uchar>(bytes[at + 6]);
            info.Width = (static_cast<uchar>(bytes[at + 7]) << 8) | static_cast<uchar>(bytes[at + 8]);
            return info;
        }
        at += 2 + length;
    }
    return info;
}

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
        AddShopWith(u"shop-a"_s, u"pass-a"_s);
        AddShopWith(u"shop-b"_s, u"pass-b"_s);
        AddShopWith(u"shop-c"_s, QString());
    }
    void TearDown() override
    {
        Window.reset();
        Ftp.reset();
        Http.reset();
        DialogDbTest::TearDown();
    }

    void AddShopWith(const QString& code, const QString& password)
    {
        SaveShop(Conn(), -1, code, password, 5, 20, QString(), u"<html>ランキング"_s,
                 u"<#p param=\"RANK\">位 <#p param=\"ITEMNAME\">"_s, QString(), u"</html>"_s);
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
        Window->FtpHost = Ftp->Host();
        Window->FtpPort = Ftp->Port();
        Window->CaptureSettleSeconds = 0;
        Window->FeedLimits.ConnectTimeout = std::chrono::seconds(5);
        Window->FeedLimits.StallTime = std::chrono::seconds(1);
        QObject::connect(Window->StatusBar1, &QStatusBar::messageChanged, Window.get(),
                         [this](const QString& text) {
                             if (!text.isEmpty())
                                 Status << text;
                             if (OnStatus)
                                 OnStatus(text);
                         });
        return *Window;
    }

    QStringList StoredItems()
    {
        auto query = TRankingDatabase::GetQuery(Conn());
        query->SetSQL(u"select SHOPURL, GUID from ITEM order by GUID"_s);
        query->Open();
        QStringList items;
        for (; !query->Eof(); query->Next())
            items << query->FieldByName(u"SHOPURL"_s).AsString() + u' ' +
                         query->FieldByName(u"GUID"_s).AsString();
        return items;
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

TEST_F(BatchTest, OneRunStoresCapturesWritesAndUploadsAndASecondRunAddsNothing)
{
    const int total = AddPage(u"総合: デイリー"_s, u"total"_s);
    const int female = AddPage(u"女性"_s, u"female"_s);
    const int others = AddPage(u"他店のみ"_s, u"others"_s);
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
    // A folder of that name exists already for shop-a; shop-b has one in other letter case.
    QDir().mkpath(Ftp->HomeOf(u"shop-a"_s) + u"/ravelstone"_s);
    QDir().mkpath(Ftp->HomeOf(u"shop-b"_s) + u"/Ravelstone"_s);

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

    EXPECT_EQ(StoredItems(),
              (QStringList{u"shop-a g-a1"_s, u"shop-a g-a3"_s, u"shop-b g-b1"_s, u"shop-b g-b2"_s}));
    for (const char* path : {"/rss/total", "/rss/female", "/rss/others"})
        EXPECT_EQ(Requests(path), 1) << path;
    for (const int id : {total, female, others})
        EXPECT_GE(StampOf(id).Value(), before.Value() - 1.0 / 86400);
    // The page list shows the new stamps.
    EXPECT_GE(w.FRankingPages.at(0).Schedule.UpdatedAt.Value(), before.Value() - 1.0 / 86400);

    // One picture per page with items of the user's shops; the colon is replaced in the name.
    const QStringList captures = Captures();
    ASSERT_EQ(captures.size(), 2) << captures.join(u", "_s).toStdString();
    EXPECT_EQ(captures.filter(u"_"_s + BuildStamp + u".jpg"_s).size(), 1);
    EXPECT_TRUE(captures.contains(u"女性_"_s + LocalStamp(u"2015-02-08T08:00:00+09:00"_s) + u".jpg"_s));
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

    // Each shop's page in EUC-JP without byte-order mark; shop-c has no items but a page. Every
    // expanded template ends in a line break of its own.
    const QByteArray head = "<html>\xA5\xE9\xA5\xF3\xA5\xAD\xA5\xF3\xA5\xB0\r\n\r\n";
    const QByteArray tail = "</html>\r\n\r\n";
    const QByteArray pageA = ReadFileBytes(HtmlDir + u"/shop-a.html"_s);
    EXPECT_EQ(pageA, head +
                         "1\xB0\xCC \xBE\xA6\xC9\xCA"
                         "A\r\n\r\n"
                         "3\xB0\xCC \xBE\xA6\xC9\xCA"
                         "C\r\n\r\n\r\n" +
                         tail);
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-b.html"_s), head +
                                                              "2\xB0\xCC \xBE\xA6\xC9\xCA"
                                                              "D\r\n\r\n"
                                                              "2\xB0\xCC \xBE\xA6\xC9\xCA"
                                                              "B\r\n\r\n\r\n" +
                                                              tail);
    EXPECT_EQ(ReadFileBytes(HtmlDir + u"/shop-c.html"_s), head + "\r\n" + tail);

    // Uploaded in ASCII type (the server keeps its own line ends); shop-c has no password.
    QByteArray expectedA = pageA;
    EXPECT_EQ(ReadFileBytes(Uploaded(u"shop-a"_s)), expectedA.replace("\r\n", "\n"));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    EXPECT_TRUE(QFileInfo(Ftp->HomeOf(u"shop-b"_s) + u"/Ravelstone"_s).isDir());
    EXPECT_FALSE(QFileInfo::exists(Ftp->HomeOf(u"shop-c"_s)));
    EXPECT_FALSE(StatusContains(u"アップロードエラー:"_s)) << Status.join(u" | "_s).toStdString();
    EXPECT_TRUE(StatusContains(u"アップロード：shop-b"_s));

    // The same feeds again: the pages are stamped again, nothing is stored and no picture taken.
    const QDateTime captured = QFileInfo(CaptureDir + u'/' + captures[0]).lastModified();
    const TDateTime second = Now();
    w.ActionRssAllExecute();
    EXPECT_EQ(StoredItems().size(), 4);
    EXPECT_EQ(Captures(), captures);
    EXPECT_EQ(QFileInfo(CaptureDir + u'/' + captures[0]).lastModified(), captured);
    EXPECT_EQ(Requests("/page/total"), 1);
    EXPECT_EQ(Requests("/page/female"), 1);
    EXPECT_EQ(Requests("/page/others"), 0);
    EXPECT_EQ(Requests("/rss/total"), 2);
    EXPECT_GE(StampOf(total).Value(), second.Value() - 1.0 / 86400);
}

TEST_F(BatchTest, CancelDuringTheFetchEndsTheChainAndIsForgottenByTheNextRun)
{
    const int first = AddPage(u"一"_s, u"one"_s);
    const int second = AddPage(u"二"_s, u"two"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    ServeFeed(u"two"_s, FeedBytes(u"女性"_s, BuildDate, {{u"g-2"_s, u"shop-b"_s, 1, u"商品"_s}}));
    ServePage(u"one"_s);
    ServePage(u"two"_s);

    TFormMain& w = Open();
    // The user presses Esc while the first page's picture is taken.
    OnStatus = [&w](const QString& text) {
        if (text == u"キャプチャ画像を取得します。"_s)
            QTimer::singleShot(0, w.BtnCancel, [&w] { w.BtnCancel->click(); });
    };
    w.ActionRssAllExecute();
    OnStatus = nullptr;
    EXPECT_FALSE(w.FBusy);
    EXPECT_TRUE(w.FCancel);
    EXPECT_FALSE(w.PanelProgress->isVisible());
    EXPECT_EQ(StoredItems(), QStringList{u"shop-a g-1"_s});
    EXPECT_EQ(StampOf(second), TTimerSchedule::NeverFetched());
    EXPECT_NE(StampOf(first), TTimerSchedule::NeverFetched());
    EXPECT_EQ(Requests("/rss/two"), 0);
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_EQ(w.ListViewUrlItemIndex(), 0);

    w.ActionRssAllExecute();
    EXPECT_EQ(StoredItems(), (QStringList{u"shop-a g-1"_s, u"shop-b g-2"_s}));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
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
    EXPECT_TRUE(StoredItems().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(HtmlDir));
    EXPECT_EQ(Requests("/rss/one"), 0);
    EXPECT_EQ(Requests("/rss/two"), 0);
    DataModule1->SetDatabaseName(DbPath);
    EXPECT_EQ(StampOf(two), TTimerSchedule::NeverFetched());
}

TEST_F(BatchTest, AFailingPageDoesNotStopTheOthers)
{
    struct Case
    {
        QString Key;
        bool Stamped;   // the download succeeded
        QString Status; // part of the text the page leaves
    };
    const Case cases[] = {
        {u"missing"_s, false, u"404"_s},
        {u"stalls"_s, false, u"stalled"_s},
        {u"dead"_s, false, u"127.0.0.1:1"_s},
        {u"notxml"_s, true, QString()},
    };
    std::vector<int> ids;
    for (const Case& c : cases)
        ids.push_back(AddPage(c.Key, c.Key));
    const int good = AddPage(u"良"_s, u"good"_s);
    Http->SetStall("/rss/stalls");
    ServeFeed(u"notxml"_s, "<html><body>maintenance</body></html>");
    ServeFeed(u"good"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"shop-a"_s, 1, u"商品"_s}}));
    // The ranking page itself cannot be reached: the items stay, the picture comes next time.
    SaveRssFields(Conn(), good, u"良"_s, u"http://127.0.0.1:1/"_s, Http->Url("/rss/good"), {});
    {
        auto query = TRankingDatabase::GetQuery(Conn());
        query->SetSQL(u"update RSS set RSSURL='http://127.0.0.1:1/feed' where ID=:ID"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ids[2]);
        query->ExecSQL();
        Conn().Commit();
    }

    TFormMain& w = Open();
    w.ActionRssAllExecute();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(cases[i].Key.toStdString());
        EXPECT_EQ(StampOf(ids[i]) != TTimerSchedule::NeverFetched(), cases[i].Stamped);
        if (!cases[i].Status.isEmpty()) {
            EXPECT_TRUE(StatusContains(cases[i].Status)) << Status.join(u" | "_s).toStdString();
        }
    }
    EXPECT_TRUE(StatusContains(u"キャプチャ画像の取得に失敗しました。"_s));
    EXPECT_EQ(StoredItems(), QStringList{u"shop-a g-1"_s});
    EXPECT_TRUE(Captures().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-a"_s)));

    // Same build date, items all stored before, the page reachable now: the picture is taken.
    SaveRssFields(Conn(), good, u"良"_s, Http->Url("/page/good"), Http->Url("/rss/good"), {});
    ServePage(u"good"_s);
    w.LoadRankingPages(-1);
    w.ActionRssStartExecute();
    EXPECT_EQ(Captures(), QStringList{u"良_"_s + BuildStamp + u".jpg"_s});
}

TEST_F(BatchTest, AWrongFtpPasswordIsReportedAndTheOtherShopsAreUploaded)
{
    {
        auto query = TRankingDatabase::GetQuery(Conn());
        query->SetSQL(u"update SHOPS set FTPPASSWORD='wrong' where SHOPURL='shop-a'"_s);
        query->ExecSQL();
        Conn().Commit();
    }
    TFormMain& w = Open();
    w.ActionRssMakeHtmlExecute();
    EXPECT_TRUE(StatusContains(u"HTMLファイルを作成しました。"_s));
    w.ActionRssUploadExecute();
    EXPECT_FALSE(w.FBusy);
    EXPECT_FALSE(w.PanelProgress->isVisible());
    EXPECT_TRUE(StatusContains(u"アップロードエラー:"_s)) << Status.join(u" | "_s).toStdString();
    EXPECT_FALSE(QFileInfo::exists(Uploaded(u"shop-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(Uploaded(u"shop-b"_s)));
    EXPECT_EQ(w.ProgressBarRss->maximum(), 3);
    EXPECT_EQ(w.ProgressBarRss->value(), 3);
}

TEST_F(BatchTest, AServerThatRefusesRenamingGetsThePagesStoredDirectlyAndSaysSo)
{
    Ftp = std::make_unique<FtpTestServer>(TempPath(u"ftp"_s));
    Ftp->AddUser(u"shop-a"_s, u"pass-a"_s);
    Ftp->AddUser(u"shop-b"_s, u"pass-b"_s);
    Ftp->SetRename(FtpTestServer::TRename::Refused);
    Ftp->Start();
    TFormMain& w = Open();
    w.ActionRssMakeHtmlExecute();
    w.ActionRssUploadExecute();
    EXPECT_FALSE(StatusContains(u"アップロードエラー:"_s)) << Status.join(u" | "_s).toStdString();
    for (const QString& shop : {u"shop-a"_s, u"shop-b"_s}) {
        EXPECT_TRUE(
            StatusContains(u"アップロード："_s + shop + u"（サーバーが名前の変更を受け付けないため"_s));
        EXPECT_EQ(QDir(Ftp->HomeOf(shop) + u"/ravelstone"_s).entryList(QDir::Files | QDir::Hidden),
                  QStringList{shop + u".html"_s});
    }
}

TEST_F(BatchTest, FoldersThatCannotBeMadeEndTheChainWithAWarning)
{
    WriteFileBytes(TempPath(u"file"_s), "x");
    struct Case
    {
        const char* Name;
        TDBConfig Folders;
        QString Warning;
    };
    const Case cases[] = {
        {"capture", TDBConfig(TempPath(u"file/capture"_s), TempPath(u"html"_s)),
         u"キャプチャ画像の保存フォルダの作成に失敗しました。\n"_s + TempPath(u"file/capture"_s)},
        {"html", TDBConfig(TempPath(u"capture"_s), TempPath(u"file/html"_s)),
         u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s + TempPath(u"file/html/"_s)},
        {"html not set", TDBConfig(TempPath(u"capture"_s), QString()),
         u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s},
    };
    const int page = AddPage(u"一"_s, u"one"_s);
    ServeFeed(u"one"_s, FeedBytes(u"総合"_s, BuildDate, {{u"g-1"_s, u"other"_s, 1, u"商品"_s}}));
    TFormMain& w = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SaveDbConfig(Conn(), c.Folders);
        ModalScript script;
        script.ExpectBox(QMessageBox::Ok);
        w.ActionRssAllExecute();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{c.Warning});
        EXPECT_FALSE(w.FBusy);
    }
    // The fetch ran only where its folder could be made; nothing reached the FTP server.
    EXPECT_EQ(Requests("/rss/one"), 2);
    EXPECT_NE(StampOf(page), TTimerSchedule::NeverFetched());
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
    // The database refuses one item, so that a page fails half-way through storing its items.
    void RefuseItem(const QString& guid)
    {
        Conn().ExecSQL(u"CREATE EXCEPTION E_TEST_REFUSED 'refused by the test'"_s);
        Conn().ExecSQL(u"CREATE TRIGGER T_TEST_REFUSE FOR ITEM BEFORE INSERT AS BEGIN "
                       "IF (NEW.GUID = '%1') THEN EXCEPTION E_TEST_REFUSED; END"_s.arg(guid));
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
    RefuseItem(u"g-2b"_s);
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
    EXPECT_EQ(StoredItems(), (QStringList{u"shop-a g-1"_s, u"shop-a g-3"_s}));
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
    w.FeedLimits = Net::TransferLimits();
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
    EXPECT_EQ(StoredItems(), QStringList{u"shop-a g-1"_s});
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
