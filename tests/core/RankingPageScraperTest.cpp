// The address check and the page scraper against a real server on 127.0.0.1.
#include "RankingPageScraper.h"
#include "HttpClient.h"
#include "HttpTestServer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Short limits make the stalled and slowly dripping answers fail within seconds instead of waiting
// for normal timeouts.
Net::TransferLimits ShortLimits()
{
    Net::TransferLimits limits;
    limits.ConnectTimeout = 2s;
    limits.StallTime = 1s;
    // Past the time a stall before the answer takes to be noticed.
    limits.TotalTime = 3s;
    return limits;
}

// "ランキング楽天" in EUC-JP.
const QByteArray JapaneseEucJp = QByteArray::fromHex("a5e9a5f3a5ada5f3a5b0b3dac5b7");

const QString Site = u"http://ranking.example"_s;

// Builds the page as raw bytes with an EUC-JP meta tag, so the title only reads correctly if the
// page is decoded by its declared charset.
std::string RankingPage(const QByteArray& title, const QByteArray& linkBlock)
{
    const QByteArray page =
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\n"
        "<title>" +
        title + "</title>\n</head>\n<body>\n" + linkBlock + "\n</body>\n</html>\n";
    return page.toStdString();
}

class CheckUrlTest : public HttpServerTest
{
protected:
    // The final address, or "(failed)" when the check failed; a failed check must leave it empty.
    QString Check(const QString& address)
    {
        // The "stale" preset shows whether a failed check really empties the output.
        QString final = u"stale"_s;
        const bool ok = CheckUrl(address, final, ShortLimits());
        if (ok)
            return final;
        EXPECT_TRUE(final.isEmpty()) << final.toStdString();
        return u"(failed)"_s;
    }
};

TEST_F(CheckUrlTest, AnAnsweringPageGivesItsOwnAddress)
{
    Server().SetAnswer("/daily/", 200, "<html></html>", "text/html");
    EXPECT_EQ(Check(Server().Url("/daily/")), Server().Url("/daily/"));
    EXPECT_EQ(Server().RequestCount("/daily/"), 1);
}

TEST_F(CheckUrlTest, ARedirectGivesItsTargetAsWrittenWithoutRequestingIt)
{
    struct Case
    {
        int status;
        std::string location;
        QString expected;
    };
    // The Location header comes back exactly as sent, whether absolute, root-relative or relative
    // with a query, and it is never resolved against the page address.
    const Case cases[] = {
        {302, Server().Url("/moved/").toStdString(), Server().Url("/moved/")},
        {301, "/moved/", u"/moved/"_s},
        {307, "moved/?a=1&b=2", u"moved/?a=1&b=2"_s},
        // The refused page is named in lower case only.
        {302, "/error/404.HTM", u"/error/404.HTM"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Server().SetRedirect("/daily/", c.status, c.location);
        EXPECT_EQ(Check(Server().Url("/daily/")), c.expected);
    }
    // Each of the four cases requests /daily/ once, and no redirect target is ever fetched.
    EXPECT_EQ(Server().RequestCount("/daily/"), 4);
    EXPECT_EQ(Server().RequestCount("/moved/"), 0);
    EXPECT_EQ(Server().RequestCount("/error/404.HTM"), 0);
}

TEST_F(CheckUrlTest, AnAnswerThatIsNoPageFails)
{
    // Every one of these fails: a redirect to a 404 page, absolute or relative, an empty Location,
    // a path the server has no answer for, a 500, an answer that never starts, and a body too slow
    // for the limits.
    Server().SetRedirect("/gone/", 302, Server().Url("/error/404.html").toStdString());
    Server().SetRedirect("/gone-relative/", 301, "/404.htm");
    Server().SetRedirect("/nowhere/", 302, "");
    Server().SetAnswer("/broken/", 500, "error");
    Server().SetStall("/stalled/");
    Server().SetDrip("/dripping/", std::string(1000, 'x'), 100ms, HttpTestServer::TLength::Chunked);
    for (const char* path :
         {"/gone/", "/gone-relative/", "/nowhere/", "/missing/", "/broken/", "/stalled/", "/dripping/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Check(Server().Url(path)), u"(failed)"_s);
    }
    EXPECT_EQ(Server().RequestCount("/error/404.html"), 0);
    // Text that is not an address fails without any request being sent.
    EXPECT_EQ(Check(u"not an address"_s), u"(failed)"_s);
}

TEST_F(CheckUrlTest, AServerThatIsGoneFails)
{
    const QString address = Server().Url("/daily/");
    Server().Stop();
    EXPECT_EQ(Check(address), u"(failed)"_s);
}

TEST(UrlCheckerTest, TheRedirectHandlerRefusesOnlyNotFoundPages)
{
    // The handler is called directly, so nothing ever connects to this unused port.
    TUrlChecker checker(u"http://127.0.0.1:1/"_s);
    bool handled = false;
    checker.HttpRedirect(u"http://host/next/"_s, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(checker.Location(), u"http://host/next/"_s);
    // A target whose name contains 404.htm is refused. The stored Location is cleared, and the
    // checker is not marked done.
    checker.HttpRedirect(u"http://host/x/404.htm?from=/daily/"_s, handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(checker.Location().isEmpty());
    EXPECT_FALSE(checker.Done());
}

TEST(ExtractPageTitleTest, TakesTheFirstTitleWithTextAsItStands)
{
    const struct
    {
        QString page;
        QString expected;
    } cases[] = {
        {u"<html><head><title>デイリーランキング</title></head>"_s, u"デイリーランキング"_s},
        {u"<title> a &amp; b \n</title>"_s, u" a &amp; b \n"_s},
        {u"<title></title><title>second</title>"_s, u"second"_s},
        {u"<title>one</title><title>two</title>"_s, u"one"_s},
        {u"<TITLE>upper</TITLE>"_s, QString()},
        {u"<Title>mixed</Title>"_s, QString()},
        {u"<title lang=\"ja\">attribute</title>"_s, QString()},
        {u"<title>a<b>c</b></title>"_s, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractPageTitle(c.page), c.expected) << c.page.toStdString();
}

TEST(ExtractRssUrlTest, NeedsTheLinkOnTheNextLineIndentedByOneTab)
{
    const struct
    {
        QString page;
        QString expected;
    } cases[] = {
        {u"<div align=\"right\">\n\t<a href=\"/rss/daily/\"><img src=\"rss.gif\"></a>"_s,
         Site + u"/rss/daily/"_s},
        {u"x<div align=\"right\">\n\t<a href=\"/rss/weekly/\">A</a></div>\n"
         u"<div align=\"right\">\n\t<a href=\"/rss/monthly/\">B</a>"_s,
         Site + u"/rss/weekly/"_s},
        {u"<div align=\"right\">\r\n\t<a href=\"/rss/daily/\">"_s, QString()},
        {u"<div align=\"right\">\n    <a href=\"/rss/daily/\">"_s, QString()},
        {u"<div align=\"right\">\\n\\t<a href=\"/rss/daily/\">"_s, QString()},
        {u"<DIV ALIGN=\"RIGHT\">\n\t<A HREF=\"/rss/daily/\">"_s, QString()},
        {u"<div align=\"right\">\n\t<a href=\"\">"_s, QString()},
        {u"<div align=\"right\"><a href=\"/rss/daily/\">"_s, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractRssUrl(c.page, Site), c.expected) << c.page.toStdString();
    EXPECT_EQ(ExtractRssUrl(u"<div align=\"right\">\n\t<a href=\"/rss/daily/\">"_s),
              DefaultRankingHost + u"/rss/daily/"_s);
    EXPECT_EQ(DefaultRankingHost, u"http://ranking.rakuten.co.jp"_s);
}

class MakeRssFromPageTest : public HttpServerTest
{
};

TEST_F(MakeRssFromPageTest, BuildsANewWeeklyPageFromTheDecodedText)
{
    Server().SetAnswer("/daily/", 200,
                       RankingPage(JapaneseEucJp, "<div align=\"right\">\n\t<a href=\"/rss/daily/\">RSS</a>"),
                       "text/html");
    const QString address = Server().Url("/daily/");
    // The ID is -1 and the schedule fields carry the same values as the RSS column defaults in the
    // database schema: weekly, day 3, 7:00, and never fetched.
    const TRss rss = MakeRssFromPage(address, Site, ShortLimits());
    EXPECT_EQ(rss.ID, -1);
    EXPECT_EQ(rss.Name, u"ランキング楽天"_s);
    EXPECT_EQ(rss.WebUrl, address);
    EXPECT_EQ(rss.RssUrl, Site + u"/rss/daily/"_s);
    EXPECT_EQ(rss.Schedule.ScheduleTypeId, TTimerSchedule::Weekly);
    EXPECT_EQ(rss.Schedule.DateNameId, 3);
    EXPECT_EQ(rss.Schedule.TimerHour, 7);
    EXPECT_EQ(rss.Schedule.TimerMinute, 0);
    EXPECT_TRUE(SameDateTime(rss.Schedule.UpdatedAt, TTimerSchedule::NeverFetched()));
}

TEST_F(MakeRssFromPageTest, AMissingTitleOrLinkLeavesItsFieldEmpty)
{
    Server().SetAnswer("/no-link/", 200,
                       RankingPage("Monthly", "<div align=\"right\">\r\n\t<a href=\"/rss/\">"), "text/html");
    Server().SetAnswer("/no-title/", 200, "<html><div align=\"right\">\n\t<a href=\"/rss/realtime/\">",
                       "text/html");
    const TRss noLink = MakeRssFromPage(Server().Url("/no-link/"), Site, ShortLimits());
    EXPECT_EQ(noLink.Name, u"Monthly"_s);
    EXPECT_TRUE(noLink.RssUrl.isEmpty());
    const TRss noTitle = MakeRssFromPage(Server().Url("/no-title/"), Site, ShortLimits());
    EXPECT_TRUE(noTitle.Name.isEmpty());
    EXPECT_EQ(noTitle.RssUrl, Site + u"/rss/realtime/"_s);
}

TEST_F(MakeRssFromPageTest, DownloadErrorsReachTheCaller)
{
    // A 404 and a redirect both throw EHttpProtocolError, so the redirect is not followed. A
    // relative address throws ENetworkError before any request is made.
    Server().SetRedirect("/moved/", 302, "/daily/");
    EXPECT_THROW(MakeRssFromPage(Server().Url("/missing/"), Site, ShortLimits()), Net::EHttpProtocolError);
    EXPECT_THROW(MakeRssFromPage(Server().Url("/moved/"), Site, ShortLimits()), Net::EHttpProtocolError);
    EXPECT_THROW(MakeRssFromPage(u"/daily/"_s, Site, ShortLimits()), ENetworkError);
    EXPECT_EQ(Server().RequestCount("/daily/"), 0);
}

} // namespace
