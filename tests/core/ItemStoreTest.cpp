/*
 * Tests the store that writes ranking feed pages into the GENRE and ITEM tables. Each test builds
 * a feed with item() and feed(), passes it to TRakuenRankingRssRepository::Store on a database the
 * fixture creates at version 6, and reads the rows back with Rows, whose fields come back joined
 * by '|'. The tests cover five areas: guids that are already stored and are compared exactly, when
 * a page is committed, how over-long texts are cut in UTF-16 code units without splitting a
 * surrogate pair, items whose guid does not fit, and pruning each shop's older items.
 */
#include "Exceptions.h"
#include "RankingDbTestSupport.h"
#include "RankingRssRepository.h"

#include <gtest/gtest.h>
#include <tuple>

namespace {

// Builds one feed item. The price is 1000 plus the rank, so rank 3 gives 1003. The title mixes
// kanji and symbols so the test can check that they come back unchanged. The 4096-character
// description fills the DESCRIPTION column exactly, as the column table further down shows.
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

// Texts at, one over and far over a column of Length UTF-16 code units, in letters that take
// one, three and four bytes in UTF-8, with how much of each the column keeps.
struct TextCase
{
    // Only used to build the guids and trace labels, such as "TITLE-emoji-odd".
    const char* Name;
    // Length of the test text, counted in UTF-16 code units.
    QString Text;
    // How many code units the column keeps. The text expected back is Text.left(Stored).
    qsizetype Stored;
};

// The emoji is one surrogate pair, so length/2 copies fill the column exactly. The "over" case
// adds one more pair, and the cut at length still falls between two pairs. In emoji-odd the
// leading x shifts the pairs by one. With length 100 the text is 1 + 50×2 = 101 units, and a cut
// at 100 would leave a lone high surrogate, so 99 units are kept.
std::vector<TextCase> TextCases(qsizetype length)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Each flag is four code units, so the far case is 4×length units.
    const QString flag = QString::fromUcs4(U"\U0001F1EF\U0001F1F5"); // two characters beyond the BMP
    return {
        {"ascii-at", QString(length, u'a'), length},
        {"ascii-over", QString(length + 1, u'a'), length},
        {"ascii-far", QString(length * 5, u'a'), length},
        {"japanese-at", QString(length, u'あ'), length},
        {"japanese-over", QString(length + 1, u'あ'), length},
        {"japanese-far", QString(length * 5, u'髙'), length},
        {"emoji-at", emoji.repeated(length / 2), length},
        {"emoji-over", emoji.repeated(length / 2 + 1), length},
        {"emoji-far", flag.repeated(length), length},
        // A cut right at the limit would split the last pair.
        {"emoji-odd", u'x' + emoji.repeated(length / 2), length - 1},
    };
}

// Head, U+0000, tail.
QString Nul(const char* head, const char* tail)
{
    // The NUL is appended as a QChar because QString::fromUtf8 on a plain C string stops at the
    // first NUL.
    return QString::fromUtf8(head) + QChar(u'\0') + QString::fromUtf8(tail);
}

// Only the build date and the items vary between calls. Genre and calculation period stay fixed,
// so repeated calls in the tests below return the same GENRE row.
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
        // The ITEM, GENRE and SHOPS tables the tests read and write come from this schema.
        CreateAtVersion6();
    }
    QStringList Stored()
    {
        // Sorted by genre and rank, so the comparison does not depend on insertion order.
        return Rows(QStringLiteral("select GENRE_ID, GUID, RANK from ITEM order by GENRE_ID, RANK"));
    }
    // The two builds are an hour apart, and the GENRE row keeps hour 7 of the first one.
    const TDateTime Build1 = EncodeDateTime(2015, 2, 7, 7, 0, 0, 0);
    const TDateTime Build2 = EncodeDateTime(2015, 2, 7, 8, 0, 0, 0);
};

} // namespace

TEST_F(ItemStoreTest, StoresNewItemsOnceAndCommitsOnlyWhenItInserted)
{
    const auto rss = feed(Build1, {item("g1", "shop", 1), item("g2", "shop", 2)});
    const int genre = TRakuenRankingRssRepository::Store(Conn(), rss);
    // Store commits only when it has inserted something, so no transaction is left open after the
    // first page.
    EXPECT_FALSE(Conn().InTransaction()) << "the inserts were committed";
    EXPECT_EQ(Stored(),
              (QStringList{QStringLiteral("%1|g1|1").arg(genre), QStringLiteral("%1|g2|2").arg(genre)}));
    EXPECT_EQ(Rows(QStringLiteral("select GENRE, extract(hour from LASTBUILDDATE), WEBURL from GENRE")),
              QStringList{"総合|7|http://ranking.example/daily/"});
    EXPECT_EQ(
        Rows(QStringLiteral("select TITLE, char_length(DESCRIPTION), REVIEWAVE from ITEM where GUID='g1'")),
        QStringList{"【1位】髙﨑 ① 〜|4096|420"});
    // The commit here means the transaction check below reflects only the second Store.
    Conn().Commit();

    // The same feed again: nothing new, nothing written, no commit, but a generator value drawn
    // only when the genre row is not found (here it is found).
    EXPECT_EQ(TRakuenRankingRssRepository::Store(Conn(), rss), genre);
    // Nothing new was inserted, so Store leaves its transaction open rather than committing.
    EXPECT_TRUE(Conn().InTransaction());
    EXPECT_EQ(Stored().size(), 2);
}

// The item g1 keeps rank 1 from the first build; a later build does not rewrite stored rows. Store
// is called twice with the same feed to show that the repeat inserts nothing.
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

// A guid containing a single quote must still be found. The guid "abc" is not matched by the
// stored "AbC", because guids are compared exactly.
TEST_F(ItemStoreTest, GuidsCompareExactlyAndAQuoteInAGuidIsFound)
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
    // An empty guid list gives an empty result.
    EXPECT_TRUE(TRakuenRankingRssRepository::ExistGuid(Conn(), rss, {}).isEmpty());
}

// The database keeps guids as they are written: one stored exactly is never stored again, while
// one that differs from it only in letter case is another item.
TEST_F(ItemStoreTest, AGuidStoredExactlyIsNeverStoredAgainWhateverItsCaseVariantsInTheFeed)
{
    // For each case, Stored is written first, Feed is then passed to GetNonSavedItem, and New is
    // what that call must return.
    const struct
    {
        const char* Name;
        QStringList Stored;
        QStringList Feed;
        QStringList New;
    } cases[] = {
        {"variant-first", {"KEEPONE"}, {"keepone", "KEEPONE"}, {"keepone"}},
        {"variant-last", {"KEEPONE"}, {"KEEPONE", "keepone"}, {"keepone"}},
        {"variants-around", {"KeepOne"}, {"keepone", "KeepOne", "KEEPONE"}, {"keepone", "KEEPONE"}},
        {"both-stored", {"KEEPONE", "keepone"}, {"keepone", "KeepOne", "KEEPONE"}, {"KeepOne"}},
        {"nothing-stored", {}, {"keepone", "KEEPONE"}, {"keepone", "KEEPONE"}},
        {"twice-new", {}, {"twice", "other", "twice"}, {"twice", "other"}},
        {"twice-stored", {"twice"}, {"twice", "TWICE", "twice"}, {"TWICE"}},
        {"quoted-variants", {"it's"}, {"IT'S", "it's"}, {"IT'S"}},
        // The database pads the shorter text with blanks when it compares; the store does not.
        {"trailing-blank-new", {"KEEP"}, {"KEEP ", "KEEP"}, {"KEEP "}},
        {"trailing-blank-stored", {"KEEP "}, {"KEEP", "KEEP "}, {"KEEP"}},
        {"nul-stored", {Nul("a", "b")}, {"a", Nul("a", "b"), Nul("A", "B")}, {"a", Nul("A", "B")}},
        {"nul-twice", {}, {Nul("x", ""), Nul("x", ""), "x"}, {Nul("x", ""), "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both tables are emptied so that each case starts without the previous case's rows.
        TRankingDatabase::ExecuteSQL(
            Conn(), {QStringLiteral("delete from ITEM"), QStringLiteral("delete from GENRE")});
        std::vector<TRakuenRankingRss::TItem> stored;
        for (const QString& g : c.Stored)
            stored.push_back(item(g, "shop", int(stored.size()) + 1));
        // The case gives ranks 1, 2 and so on in the order the guids are listed.
        if (!stored.empty())
            TRakuenRankingRssRepository::Store(Conn(), feed(Build1, stored));
        std::vector<TRakuenRankingRss::TItem> listed;
        for (const QString& g : c.Feed)
            listed.push_back(item(g, "shop", int(listed.size()) + 1));
        const auto rss = feed(Build1, listed);

        QStringList kept;
        for (const auto& i : TRakuenRankingRssRepository::GetNonSavedItem(Conn(), rss, rss.Item))
            kept << i.guid;
        EXPECT_EQ(kept, c.New);
        TRakuenRankingRssRepository::Store(Conn(), rss);
        QStringList expected;
        // After storing, the table must hold the stored guids plus the new ones. Both sides are
        // sorted because the select has no order.
        for (const QString& g : c.Stored + c.New)
            expected << g + u'|';
        expected.sort();
        // Marked at the end, so that trailing blanks show.
        QStringList rows = Rows(QStringLiteral("select GUID || '|' from ITEM"));
        rows.sort();
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(ItemStoreTest, ThousandsOfGuidsInOneFeed)
{
    std::vector<TRakuenRankingRss::TItem> items;
    // Each guid is "guid-N-" followed by 60 x's, so "guid-1999-..." is 70 code units. That makes
    // 2000 distinct guids in one page, and each must be found again at the end.
    for (int i = 0; i < 2000; ++i)
        items.push_back(item(QStringLiteral("guid-%1-").arg(i) + QString(60, u'x'), "shop", i + 1));
    const auto rss = feed(Build1, items);
    TRakuenRankingRssRepository::Store(Conn(), rss);
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")), QStringList{"2000"});
    EXPECT_TRUE(TRakuenRankingRssRepository::GetNonSavedItem(Conn(), rss, rss.Item).empty());
}

TEST_F(ItemStoreTest, TextsLongerThanTheirColumnsAreStoredCutAndTheRestOfThePageStays)
{
    const struct
    {
        const char* Column;
        // A member pointer lets one loop set each text field in turn.
        QString TRakuenRankingRss::TItem::*Field;
        // The column's length in UTF-16 code units.
        qsizetype Length;
    } columns[] = {
        {"TITLE", &TRakuenRankingRss::TItem::title, 1000},
        {"ITEMNAME", &TRakuenRankingRss::TItem::itemname, 1000},
        {"LINK", &TRakuenRankingRss::TItem::link, 1000},
        {"IMAGE64URL", &TRakuenRankingRss::TItem::image64url, 1000},
        {"IMAGE128URL", &TRakuenRankingRss::TItem::image128url, 1000},
        {"SHOPNAME", &TRakuenRankingRss::TItem::shopname, 1000},
        {"SHOPURL", &TRakuenRankingRss::TItem::shopurl, 256},
        {"REVIEWURL", &TRakuenRankingRss::TItem::reviewurl, 1000},
        {"DESCRIPTION", &TRakuenRankingRss::TItem::description, 4096},
        {"MOBILEURL", &TRakuenRankingRss::TItem::mobileurl, 1000},
    };
    // Plain items before and after the long ones show that the rest of the page is stored
    // untouched.
    std::vector<TRakuenRankingRss::TItem> items{item("plain-first", "shop", 1)};
    std::vector<std::tuple<QString, const char*, QString>> expected; // guid, column, stored text
    for (const auto& column : columns) {
        for (const TextCase& c : TextCases(column.Length)) {
            TRakuenRankingRss::TItem i = item(
                QStringLiteral("%1-%2").arg(QLatin1String(column.Column), QLatin1String(c.Name)), "shop", 2);
            // Only the field named by column.Field carries the test text; every other field keeps
            // the value item() gave it.
            i.*column.Field = c.Text;
            items.push_back(i);
            expected.emplace_back(i.guid, column.Column, c.Text.left(c.Stored));
        }
    }
    items.push_back(item("plain-last", "shop", 3));

    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, items));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")), QStringList{QString::number(items.size())});
    for (const auto& [guid, column, text] : expected) {
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(QStringLiteral("select %1 from ITEM where GUID=:GUID").arg(QLatin1String(column)));
        q->ParamByName(QStringLiteral("GUID")).SetAsString(guid);
        q->Open();
        ASSERT_FALSE(q->Eof()) << guid.toStdString();
        const QString stored = q->Fields(0).AsString();
        // The size is compared first so that a wrong cut shows as numbers. The texts are then
        // compared with == inside EXPECT_TRUE, so a failure reports the guid rather than thousands
        // of characters.
        EXPECT_EQ(stored.size(), text.size()) << guid.toStdString();
        EXPECT_TRUE(stored == text) << guid.toStdString();
    }
}

TEST_F(ItemStoreTest, AnItemWhoseGuidDoesNotFitIsTheOnlyOneLeftOut)
{
    std::vector<TRakuenRankingRss::TItem> items{item("first", "shop", 1)};
    QStringList fitting{"first"}, skipped;
    int rank = 2;
    // The guid column keeps 100 units. Only the three "-at" cases fit exactly; every "over" and
    // "far" case, and emoji-odd at 101 units, is reported as skipped.
    for (const TextCase& c : TextCases(100)) {
        items.push_back(item(c.Text, "shop", rank++));
        (c.Stored == c.Text.size() ? fitting : skipped) << c.Text;
    }
    // Longer than any text the database takes into a statement.
    items.push_back(item(QString(30000, u'髙'), "shop", rank++));
    // Skipped guids are reported in feed order.
    skipped << QString(30000, u'髙');
    items.push_back(item("last", "shop", rank));
    fitting << "last";

    QStringList reported;
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, items), &reported);
    EXPECT_EQ(reported, skipped);
    // The page is still committed even though some of its items were skipped.
    EXPECT_FALSE(Conn().InTransaction()) << "the page was committed";
    QStringList stored = Rows(QStringLiteral("select GUID from ITEM order by RANK"));
    // The page was stored as first, the three "-at" guids and last, in rank order.
    EXPECT_EQ(stored, fitting);

    // A page whose only new item has too long a guid writes nothing.
    QStringList again;
    // This page has one new item, and its guid is 101 units long, so it is only reported.
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item(QString(101, u'g'), "shop", 1)}), &again);
    EXPECT_EQ(again, QStringList{QString(101, u'g')});
    // The count is still the five rows from the first page.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")),
              QStringList{QString::number(fitting.size())});
}

TEST_F(ItemStoreTest, TheGenreNameAndPageAddressAreCutAndTheCutNameFindsItsRow)
{
    int stored = 0;
    for (const TextCase& c : TextCases(200)) {
        // The guid carries the case's letters too, so that it must be found again on the next visit.
        QString mark = c.Text.left(50);
        // For emoji-odd, the first 50 units are x, 24 pairs and a lone high surrogate. Chopping
        // that surrogate keeps the guid a whole string.
        if (mark.back().isHighSurrogate())
            mark.chop(1);
        const auto first = item(QStringLiteral("genre-%1-").arg(QLatin1String(c.Name)) + mark, "shop", 1);
        auto rss = feed(Build1, {first});
        rss.genre = c.Text;
        // The address is 23 + 2100 = 2123 units long, and the WEBURL column keeps 2000 of them.
        rss.WebUrl = QStringLiteral("http://ranking.example/") + QString(2100, u'p');
        const int genre = TRakuenRankingRssRepository::Store(Conn(), rss);
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(QStringLiteral("select GENRE, char_length(WEBURL) from GENRE where ID=:ID"));
        q->ParamByName(QStringLiteral("ID")).SetAsInteger(genre);
        q->Open();
        ASSERT_FALSE(q->Eof()) << c.Name;
        EXPECT_TRUE(q->Fields(0).AsString() == c.Text.left(c.Stored)) << c.Name;
        EXPECT_EQ(q->Fields(1).AsInteger(), 2000) << c.Name;
        q->Close();
        Conn().Commit();
        // Looking up the uncut name finds the row, so the lookup cuts the name the same way the
        // insert did.
        EXPECT_EQ(TGenreRepository::GetExistGenre(Conn(), rss.genre, rss.calcStartDate, rss.calcEndDate),
                  genre)
            << c.Name;
        // The next build of that genre and period goes under the same row, and the item already
        // there is not stored twice.
        rss.lastBuildDate = Build2;
        // The first item is listed again and must not be stored twice; only the second item is
        // new. That gives two rows per case.
        rss.Item = {first, item(QStringLiteral("genre-next-%1").arg(QLatin1String(c.Name)), "shop", 2)};
        EXPECT_EQ(TRakuenRankingRssRepository::Store(Conn(), rss), genre) << c.Name;
        stored += 2;
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from ITEM")), QStringList{QString::number(stored)})
            << c.Name;
    }
}

TEST_F(ItemStoreTest, AGuidListedTwiceInOneFeedIsStoredOnceAsFirstListed)
{
    const auto rss = feed(Build1, {item("dup", "shop", 1), item("other", "shop", 2), item("dup", "shop", 3)});
    const auto kept = TRakuenRankingRssRepository::GetNonSavedItem(Conn(), rss, rss.Item);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].rank, 1);
    TRakuenRankingRssRepository::Store(Conn(), rss);
    EXPECT_EQ(Rows(QStringLiteral("select GUID, RANK from ITEM order by RANK")),
              (QStringList{"dup|1", "other|2"}));
}

TEST_F(ItemStoreTest, PruneKeepsEachShopsNewestItems)
{
    // This page goes under the genre 総合 with the first build. The later page goes under 食品 with
    // the second build.
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item("a1", "a", 1), item("a2", "a", 2),
                                                             item("b1", "b", 3), item("gone", "old", 4)}));
    auto later = feed(Build2, {item("a3", "a", 5), item("b2", "b", 2)});
    later.genre = QStringLiteral("食品");
    TRakuenRankingRssRepository::Store(Conn(), later);
    // Both shops are registered, so the prune works on shops a and b. Shop "old" has no SHOPS row.
    TRankingDatabase::ExecuteSQL(
        Conn(),
        {QStringLiteral("insert into SHOPS (ID, SHOPURL, FTPPASSWORD, OUTPUT_RANK, HTML_HEAD, HTML_ITEM, "
                        "HTML_TAIL) values (1, 'a', '', 5, '', '', '')"),
         QStringLiteral("insert into SHOPS (ID, SHOPURL, FTPPASSWORD, OUTPUT_RANK, HTML_HEAD, HTML_ITEM, "
                        "HTML_TAIL) values (2, 'b', '', 5, '', '', '')")});

    // DeleteOldData runs inside the caller's transaction, and the caller commits it.
    Conn().StartTransaction();
    TRakuenRankingRssRepository::DeleteOldData(Conn(), 1, TShopsRepository::GetUrl(Conn()));
    Conn().Commit();
    // With a count of 1, each shop keeps only its item from the newest build. The 総合 row, left
    // with no items, is removed too.
    EXPECT_EQ(Rows(QStringLiteral("select GUID from ITEM order by GUID")), (QStringList{"a3", "b2"}));
    EXPECT_EQ(Rows(QStringLiteral("select GENRE from GENRE")), QStringList{"食品"});
    // The surviving item's description is still complete.
    EXPECT_EQ(Rows(QStringLiteral("select char_length(DESCRIPTION) from ITEM where GUID='a3'")),
              QStringList{"4096"});
}

TEST_F(ItemStoreTest, AFailedPruneRollsBackWhole)
{
    TRakuenRankingRssRepository::Store(Conn(), feed(Build1, {item("a1", "a", 1), item("a2", "a", 2)}));
    Conn().StartTransaction();
    // A count of -1 makes the delete fail with EDatabaseError.
    EXPECT_THROW(TRakuenRankingRssRepository::DeleteOldData(Conn(), -1, {"a"}), EDatabaseError);
    Conn().Rollback();
    // After the rollback both items are back, so the failed call left nothing deleted.
    EXPECT_EQ(Stored().size(), 2);
}

// The statements put together from the item table's one description read as they always have.
TEST(RankingItemTable, TheGridsStatementAndTheInsertsParametersReadAsBefore)
{
    // The grid's select text is pinned word for word, including the sort order and the row limit
    // parameter.
    EXPECT_EQ(
        TRakuenRankingRss::SQL_GET_DATA,
        QStringLiteral("select * from GENRE inner join ITEM on GENRE.ID=ITEM.GENRE_ID where SHOPURL=:SHOPURL "
                       "order by LASTBUILDDATE DESC,CALCSTARTDATE DESC,CALCENDDATE DESC,RANK rows :ROWS"));
    // The insert's parameters are listed in the item table's column order.
    EXPECT_EQ(RankingItemTable::ColumnParams(),
              QStringLiteral(
                  ":GUID,:TITLE,:ITEMNAME,:LINK,:RANK,:PRICE,:IMAGE64URL,:IMAGE128URL,:SHOPNAME,:SHOPURL,"
                  ":REVIEWURL,:DESCRIPTION,:REVIEWNUM,:REVIEWAVE,:MOBILEURL"));
}
