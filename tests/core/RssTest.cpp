#include "Exceptions.h"
#include "RankingDbTestSupport.h"
#include "TRss.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

void ExpectSameSchedule(const TTimerSchedule& actual, const TTimerSchedule& expected)
{
    EXPECT_EQ(actual.ScheduleTypeId, expected.ScheduleTypeId);
    EXPECT_EQ(actual.DateNameId, expected.DateNameId);
    EXPECT_EQ(actual.TimerHour, expected.TimerHour);
    EXPECT_EQ(actual.TimerMinute, expected.TimerMinute);
    EXPECT_TRUE(SameDateTime(actual.UpdatedAt, expected.UpdatedAt))
        << DateTimeToStr(actual.UpdatedAt).toStdString() << " vs "
        << DateTimeToStr(expected.UpdatedAt).toStdString();
}

void ExpectSameRss(const TRss& actual, const TRss& expected)
{
    EXPECT_EQ(actual.ID, expected.ID);
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.WebUrl, expected.WebUrl);
    EXPECT_EQ(actual.RssUrl, expected.RssUrl);
    ExpectSameSchedule(actual.Schedule, expected.Schedule);
}

class RssTest : public RankingDbTest
{
protected:
    void SetUp() override
    {
        RankingDbTest::SetUp();
        CreateAtVersion6();
    }
    int RssCount() { return Rows(u"select count(*) from RSS"_s).value(0).toInt(); }
};

} // namespace

TEST_F(RssTest, NewDatabaseGetsTheFoldersAndSixPagesInOrder)
{
    InitializeNewDatabase(Conn(), 6);
    EXPECT_FALSE(Conn().InTransaction());

    const QString docs = TempDir() + u"/home/Documents/Ravelstone/"_s;
    EXPECT_EQ(Rows(u"select CAPTUREDIR, WEBPAGEDIR from CONFIG"_s),
              QStringList{docs + u"capture/|"_s + docs + u"html/"_s});

    const TDateTime never = At(2000, 1, 1);
    const TTimerSchedule daily(2, 0, 7, 0, never);
    const TTimerSchedule wednesday(3, 3, 7, 0, never);
    const QString host = u"http://ranking.rakuten.co.jp"_s;
    const TRss expected[] = {
        {0, u"【楽天市場】総合 | デイリー売れ筋人気ランキング(1位～20位) - ランキング市場"_s,
         host + u"/daily/"_s, host + u"/rss/daily/"_s, daily},
        {0, u"【楽天市場】男性 総合 | デイリー売れ筋人気ランキング(1位～20位) - ランキング市場"_s,
         host + u"/daily/gender=male/"_s, host + u"/rss/daily/gender=male/"_s, daily},
        {0, u"【楽天市場】女性 総合 | デイリー売れ筋人気ランキング(1位～30位) - ランキング市場"_s,
         host + u"/daily/gender=female/"_s, host + u"/rss/daily/gender=female/"_s, daily},
        {0, u"【楽天市場】総合 | 週間売れ筋人気ランキング(1位～20位) - ランキング市場"_s,
         host + u"/weekly/"_s, host + u"/rss/weekly/"_s, wednesday},
        {0, u"【楽天市場】総合 | 月間売れ筋人気ランキング(1位～20位) - ランキング市場"_s,
         host + u"/monthly/"_s, host + u"/rss/monthly/"_s, wednesday},
        {0, u"【楽天市場】総合 | リアルタイム売れ筋人気ランキング(1位～10位) - ランキング市場"_s,
         host + u"/realtime/"_s, host + u"/rss/realtime/"_s, TTimerSchedule(0, 0, 0, 5, never)},
    };
    const std::vector<TRss> pages = GetRssList(Conn());
    ASSERT_EQ(pages.size(), std::size(expected));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        TRss want = expected[i];
        want.ID = pages[0].ID + static_cast<int>(i); // consecutive values of RSS_SEQ
        ExpectSameRss(pages[i], want);
    }
}

TEST_F(RssTest, DefaultPagesFollowTheGivenHost)
{
    InitializeNewDatabase(Conn(), 6, u"http://127.0.0.1:8080"_s);
    const std::vector<TRss> pages = GetRssList(Conn());
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[1].WebUrl, u"http://127.0.0.1:8080/daily/gender=male/"_s);
    EXPECT_EQ(pages[5].RssUrl, u"http://127.0.0.1:8080/rss/realtime/"_s);
}

TEST_F(RssTest, SaveReadUpdateAndDelete)
{
    const TTimerSchedule weekly(3, 5, 23, 59, At(2015, 2, 9, 7, 0, 30, 123));
    const int id = SaveRss(Conn(), TRss(-1, u"日"_s, u"http://w/1"_s, u"http://r/1"_s, weekly));
    EXPECT_GT(id, 0);
    EXPECT_FALSE(Conn().InTransaction()); // committed
    ExpectSameRss(GetRss(Conn(), id), TRss(id, u"日"_s, u"http://w/1"_s, u"http://r/1"_s, weekly));

    const int second =
        InsertRss(Conn(), u"週"_s, QString(), u"http://r/2"_s, TTimerSchedule(0, 0, 0, 0, At(2000, 1, 1)));
    EXPECT_EQ(second, id + 1);

    const TTimerSchedule hourly(1, 0, 0, 30, At(2016, 2, 29, 12, 34, 56, 789));
    EXPECT_EQ(SaveRssFields(Conn(), id, u"変更"_s, u"http://w/x"_s, u"http://r/x"_s, hourly), id);
    EXPECT_FALSE(Conn().InTransaction());
    ExpectSameRss(GetRss(Conn(), id), TRss(id, u"変更"_s, u"http://w/x"_s, u"http://r/x"_s, hourly));

    const std::vector<TRss> list = GetRssList(Conn());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ID, id);
    EXPECT_EQ(list[1].ID, second);
    EXPECT_EQ(list[1].WebUrl, QString());

    // An ID without a row updates nothing and still comes back.
    EXPECT_EQ(UpdateRss(Conn(), 12345, u"x"_s, u"y"_s, u"z"_s, hourly), 12345);
    EXPECT_EQ(RssCount(), 2);
    EXPECT_EQ(GetRss(Conn(), id).Name, u"変更"_s);

    DeleteRss(Conn(), id);
    EXPECT_FALSE(Conn().InTransaction());
    ASSERT_EQ(GetRssList(Conn()).size(), 1u);
    EXPECT_EQ(GetRssList(Conn())[0].ID, second);
}

TEST_F(RssTest, MissingPageReadsAsEmptyFields)
{
    ExpectSameRss(GetRss(Conn(), 42),
                  TRss(0, QString(), QString(), QString(), TTimerSchedule(0, 0, 0, 0, TDateTime())));
}

TEST_F(RssTest, EmptyNameOrFeedAddressIsRefusedBeforeAnyWrite)
{
    const TTimerSchedule schedule = TTimerSchedule::GetPreset(2);
    const struct
    {
        const char16_t* name;
        const char16_t* rssUrl;
        const char16_t* message; // nullptr: accepted
    } cases[] = {
        {u"", u"http://r", u"ランキングページの名称が入力されていません。"},
        {u"", u"", u"ランキングページの名称が入力されていません。"},
        {u"n", u"", u"RSSのURLが入力されていません。"},
        {u"   ", u"http://r", nullptr}, // only emptiness counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.message ? c.message : u"accepted").toStdString());
        const int before = RssCount();
        try {
            SaveRssFields(Conn(), -1, QString::fromUtf16(c.name), QString(), QString::fromUtf16(c.rssUrl),
                          schedule);
            EXPECT_EQ(c.message, nullptr);
            EXPECT_EQ(RssCount(), before + 1);
        } catch (const EArgumentException& e) {
            ASSERT_NE(c.message, nullptr);
            EXPECT_EQ(e.Message(), QString::fromUtf16(c.message));
            EXPECT_EQ(RssCount(), before);
        }
    }
}

TEST_F(RssTest, EngineErrorsRollBackAndReachTheCaller)
{
    const int id = InsertRss(Conn(), u"a"_s, u"w"_s, u"r"_s, TTimerSchedule::GetPreset(3));
    // An unknown schedule kind breaks the foreign key.
    const TTimerSchedule broken(9, 0, 0, 0, At(2000, 1, 1));
    EXPECT_THROW(InsertRss(Conn(), u"b"_s, u"w"_s, u"r2"_s, broken), EDatabaseError);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_THROW(UpdateRss(Conn(), id, u"changed"_s, u"w"_s, u"r"_s, broken), EDatabaseError);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(RssCount(), 1);
    EXPECT_EQ(GetRss(Conn(), id).Name, u"a"_s);
}

TEST_F(RssTest, DuplicateFeedAddressIgnoresThePageItself)
{
    const int id = InsertRss(Conn(), u"a"_s, u"w"_s, u"http://r/daily/"_s, TTimerSchedule::GetPreset(2));
    EXPECT_TRUE(RssUrlExists(Conn(), u"http://r/daily/"_s, -1));
    EXPECT_FALSE(RssUrlExists(Conn(), u"http://r/daily/"_s, id));
    EXPECT_FALSE(RssUrlExists(Conn(), u"http://R/daily/"_s, -1)); // exact comparison
    EXPECT_FALSE(RssUrlExists(Conn(), u"http://r/daily"_s, -1));
}

TEST(ContainsOnlyCharsTest, EveryUnitMustBeAllowed)
{
    const struct
    {
        const char16_t* text;
        const char16_t* allowed;
        bool result;
    } cases[] = {
        {u"", u"", true},          {u"", u"abc", true},
        {u"abcabc", u"abc", true}, {u"abd", u"abc", false},
        {u"A", u"abc", false}, // case-sensitive
        {u"楽天", u"天楽", true},  {u"\U0001F600", u"\U0001F600", true},
        {u"a b", u"ab", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsOnlyChars(QString::fromUtf16(c.text), QString::fromUtf16(c.allowed)), c.result)
            << QString::fromUtf16(c.text).toStdString();
}
