#include "Exceptions.h"
#include "RankingDbTestSupport.h"
#include "RankingRssRepository.h"

#include <gtest/gtest.h>

namespace {

TRakuenRankingRss::TItem item(const QString& guid, const QString& shop, int rank)
{
    TRakuenRankingRss::TItem i;
    i.guid = guid;
    i.shopurl = shop;
    i.rank = rank;
    i.price = 1000 + rank;
    i.title = QStringLiteral("【%1位】髙﨑 ① 〜").arg(rank);
    i.description = QString(4096, u'説');
    i.reviewave = 420;
    return i;
}

TRakuenRankingRss feed(TDateTime build, std::vector<TRakuenRankingRss::TItem> items)
{
    TRakuenRankingRss rss;
    rss.lastBuildDate = build;
    rss.calcStartDate = EncodeDate(2015, 2, 6);
    rss.calcEndDate = EncodeDate(2015, 2, 6);
    rss.genre = QStringLiteral("総合");
    rss.WebUrl = QStringLiteral("http://ranking.example/daily/");
    rss.Item = std::move(items);
    return rss;
}

class ItemStoreTest : public RankingDbTest
{
protected:
    void SetUp() override
    {
        RankingDbTest::SetUp();
        CreateAtVersion6();
    }
    QStringList Stored()
    {
        return Rows(QStringLiteral("select GENRE_ID, GUID, RANK from ITEM order by GENRE_ID, RANK"));
    }
    const TDateTime Build1 = EncodeDateTime(2015, 2, 7, 7, 0, 0, 0);
    const TDateTime Build2 = EncodeDateTime(2015, 2, 7, 8, 0, 0, 0);
};

} // namespace

TEST_F(ItemStoreTest, StoresNewItemsOnceAndCommitsOnlyWhenItInserted)
{
    const auto rss = feed(Build1, {item("g1", "shop", 1), item("g2", "shop", 2)});
    const int genre = TRakuenRankingRssRepository::Store(Conn(), rss);
    EXPECT_FALSE(Conn().InTransaction()) << "the inserts were committed";
    EXPECT_EQ(Stored(),
              (QStringList{QStringLiteral("%1|g1|1").arg(genre), QStringLiteral("%1|g2|2").arg(genre)}));
    EXPECT_EQ(Rows(QStringLiteral("select GENRE, extract(hour from LASTBUILDDATE), WEBURL from GENRE")),
              QStringList{"総合|7|http://ranking.example/daily/"});
    EXPECT_EQ(
        Rows(QStringLiteral("select TITLE, char_length(DESCRIPTION), REVIEWAVE from ITEM where GUID='g1'")),
        QStringList{"【1位】髙﨑 ① 〜|4096|420"});
    Conn().Commit();

    // The same feed again: nothing new, nothing written, no commit, but a generator value drawn
    // only when the genre row is not found (here it is found).
    EXPECT_EQ(TRakuenRankingRssRepository::Store(Conn(), rss), genre);
    EXPECT_TRUE(Conn().InTransaction());
    EXPECT_EQ(Stored().size(), 2);
}

TEST_F(ItemStoreTest, AMovedBuildDateUnderTheSameGenreRowStoresNoGuidTwice)
{
    const int genre = TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item("g1", "shop", 1)}));
    // The next build of the same genre and period lists g1 again and a new g2.
    const auto next = feed(Build2, {item("g1", "shop", 2), item("g2", "shop", 1)});
    EXPECT_EQ(TRakuenRankingRssRepository::Store(Conn(), next), genre);
    EXPECT_EQ(TRakuenRankingRssRepository::Store(Conn(), next), genre);
    EXPECT_EQ(Stored(),
              (QStringList{QStringLiteral("%1|g1|1").arg(genre), QStringLiteral("%1|g2|1").arg(genre)}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from GENRE")), QStringList{"1"});
}

TEST_F(ItemStoreTest, GuidsCompareExactlyInTheDatabaseAndWithoutCaseInTheFeed)
{
    TRakuenRankingRssRepository::Store(Conn(),
                                       feed(Build1, {item("AbC", "shop", 1), item("it's", "shop", 2)}));
    const auto rss = feed(Build1, {item("abc", "shop", 1), item("it's", "shop", 2), item("new", "shop", 3),
                                   item("NEW", "shop", 4)});
    EXPECT_EQ(TRakuenRankingRssRepository::ExistGuid(Conn(), rss, {"abc", "it's", "AbC"}),
              (QStringList{"AbC", "it's"}));
    const auto kept = TRakuenRankingRssRepository::GetNonSavedItem(Conn(), rss, rss.Item);
    QStringList guids;
    for (const auto& i : kept)
        guids << i.guid;
    EXPECT_EQ(guids, (QStringList{"abc", "new", "NEW"}));
    EXPECT_TRUE(TRakuenRankingRssRepository::ExistGuid(Conn(), rss, {}).isEmpty());
}

TEST_F(ItemStoreTest, ThousandsOfGuidsInOneFeed)
{
    std::vector<TRakuenRankingRss::TItem> items;
    for (int i = 0; i < 2000; ++i)
        items.push_back(item(QStringLiteral("guid-%1-").arg(i) + QString(60, u'x'), "shop", i + 1));
    const auto rss = feed(Build1, items);
    TRakuenRankingRssRepository::Store(Conn(), rss);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")), QStringList{"2000"});
    EXPECT_TRUE(TRakuenRankingRssRepository::GetNonSavedItem(Conn(), rss, rss.Item).empty());
}

TEST_F(ItemStoreTest, TooLongAGuidFailsAndLeavesTheTransactionToTheCaller)
{
    const auto rss = feed(Build1, {item("ok", "shop", 1), item(QString(101, u'g'), "shop", 2)});
    EXPECT_THROW(TRakuenRankingRssRepository::Store(Conn(), rss), EDatabaseError);
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_TRUE(Stored().isEmpty());
}

TEST_F(ItemStoreTest, PruneKeepsEachShopsNewestItems)
{
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item("a1", "a", 1), item("a2", "a", 2),
                                                             item("b1", "b", 3), item("gone", "old", 4)}));
    auto later = feed(Build2, {item("a3", "a", 5), item("b2", "b", 2)});
    later.genre = QStringLiteral("食品");
    TRakuenRankingRssRepository::Store(Conn(), later);
    TRankingDatabase::ExecuteSQL(
        Conn(),
        {QStringLiteral("insert into SHOPS (ID, SHOPURL, FTPPASSWORD, OUTPUT_RANK, HTML_HEAD, HTML_ITEM, "
                        "HTML_TAIL) values (1, 'a', '', 5, '', '', '')"),
         QStringLiteral("insert into SHOPS (ID, SHOPURL, FTPPASSWORD, OUTPUT_RANK, HTML_HEAD, HTML_ITEM, "
                        "HTML_TAIL) values (2, 'b', '', 5, '', '', '')")});

    Conn().StartTransaction();
    TRakuenRankingRssRepository::DeleteOldData(Conn(), 1, TShopsRepository::GetUrl(Conn()));
    Conn().Commit();
    EXPECT_EQ(Rows(QStringLiteral("select GUID from ITEM order by GUID")), (QStringList{"a3", "b2"}));
    EXPECT_EQ(Rows(QStringLiteral("select GENRE from GENRE")), QStringList{"食品"});
    EXPECT_EQ(Rows(QStringLiteral("select char_length(DESCRIPTION) from ITEM where GUID='a3'")),
              QStringList{"4096"});
}

TEST_F(ItemStoreTest, AFailedPruneRollsBackWhole)
{
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item("a1", "a", 1), item("a2", "a", 2)}));
    Conn().StartTransaction();
    EXPECT_THROW(TRakuenRankingRssRepository::DeleteOldData(Conn(), -1, {"a"}), EDatabaseError);
    Conn().Rollback();
    EXPECT_EQ(Stored().size(), 2);
}
