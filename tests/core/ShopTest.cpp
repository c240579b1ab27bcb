#include "Exceptions.h"
#include "RankingDbTestSupport.h"
#include "TShop.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void ExpectSameShop(const TShop& a, const TShop& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.ShopUrl, b.ShopUrl);
    EXPECT_EQ(a.FtpPassword, b.FtpPassword);
    EXPECT_EQ(a.OutputRank, b.OutputRank);
    EXPECT_EQ(a.OutputSize, b.OutputSize);
    EXPECT_EQ(a.HtmlHeadFile, b.HtmlHeadFile);
    EXPECT_EQ(a.HtmlHead, b.HtmlHead);
    EXPECT_EQ(a.HtmlItem, b.HtmlItem);
    EXPECT_EQ(a.HtmlTailFile, b.HtmlTailFile);
    EXPECT_EQ(a.HtmlTail, b.HtmlTail);
}

int Save(Db::Connection& c, const TShop& s)
{
    return SaveShop(c, s.ID, s.ShopUrl, s.FtpPassword, s.OutputRank, s.OutputSize, s.HtmlHeadFile, s.HtmlHead,
                    s.HtmlItem, s.HtmlTailFile, s.HtmlTail);
}

TShop Shop(const QString& code, const QString& password = QString(), int rank = 10, int size = 20)
{
    return TShop(-1, code, password, rank, size, QString(), u"<head>"_s, u"<item>"_s, QString(), u"<tail>"_s);
}

class ShopTest : public RankingDbTest
{
protected:
    void SetUp() override
    {
        RankingDbTest::SetUp();
        CreateAtVersion6();
    }
    int ShopCount() { return Rows(u"select count(*) from SHOPS"_s).value(0).toInt(); }
};

} // namespace

TEST_F(ShopTest, ChecksRunInOrderAndStopEveryWrite)
{
    const QString shopCode = u"店舗URLが入力されていません。"_s;
    const QString shopChars = u"店舗URLに使用できない文字が含まれています。"_s;
    const QString password = u"FTPパスワードに使用できない文字が含まれています。"_s;
    const QString rank = u"ランキングデータのアップロード条件の順位は1以上の整数を入力してください。"_s;
    const QString size = u"ランキングデータのアップロード条件の出力件数は1以上の整数を入力してください。"_s;
    const struct
    {
        TShop shop;
        QString message; // empty: accepted
    } cases[] = {
        {Shop(u""_s, u""_s, 0, 0), shopCode},
        {Shop(u"my shop"_s), shopChars},
        {Shop(u"ｓｈｏｐ"_s), shopChars},
        {Shop(u"shop/x"_s), shopChars},
        {Shop(u"shop"_s, u"pässword"_s), password},
        {Shop(u"shop"_s, u"pass word"_s), password},
        {Shop(u"shop"_s, u"pw"_s, 0, 0), rank},
        {Shop(u"shop"_s, u"pw"_s, -3, 20), rank},
        {Shop(u"shop"_s, u"pw"_s, 1, 0), size},
        {Shop(u"my-Shop_01"_s), QString()},
        {Shop(u"a.b!c~d*e'f(g)h%i"_s, u"%~'"_s, 1, 1), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shop.ShopUrl.toStdString() + " / " + c.shop.FtpPassword.toStdString());
        const int before = ShopCount();
        try {
            EXPECT_GT(Save(Conn(), c.shop), 0);
            EXPECT_TRUE(c.message.isEmpty());
            EXPECT_EQ(ShopCount(), before + 1);
        } catch (const EArgumentException& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(ShopCount(), before);
        }
    }
}

TEST_F(ShopTest, SaveReadUpdateAndDelete)
{
    TShop shop(-1, u"shop-a"_s, u"secret"_s, 3, 7, u"/tmp/head.html"_s, u"<html>\r\n頭"_s,
               u"<#p param=\"RANK\">"_s, u""_s, u"</html>"_s);
    const int id = Save(Conn(), shop);
    EXPECT_FALSE(Conn().InTransaction()); // committed
    shop.ID = id;
    ExpectSameShop(GetShop(Conn(), id), shop);

    const int second = Save(Conn(), Shop(u"shop-b"_s));
    EXPECT_EQ(second, id + 1);

    shop.ShopUrl = u"shop-A"_s;
    shop.FtpPassword.clear();
    shop.OutputRank = 1;
    shop.OutputSize = 1;
    shop.HtmlHeadFile.clear();
    shop.HtmlTailFile = u"/tmp/tail.html"_s;
    EXPECT_EQ(Save(Conn(), shop), id);
    EXPECT_FALSE(Conn().InTransaction());
    ExpectSameShop(GetShop(Conn(), id), shop);

    const std::vector<TShop> list = GetShopList(Conn());
    ASSERT_EQ(list.size(), 2u);
    ExpectSameShop(list[0], shop);
    EXPECT_EQ(list[1].ID, second);

    // An ID without a row changes nothing and still comes back.
    EXPECT_EQ(UpdateShop(Conn(), 999, u"x"_s, u""_s, 1, 1, u""_s, u""_s, u""_s, u""_s, u""_s), 999);
    EXPECT_EQ(ShopCount(), 2);

    DeleteShop(Conn(), id);
    EXPECT_FALSE(Conn().InTransaction());
    ASSERT_EQ(GetShopList(Conn()).size(), 1u);
    EXPECT_EQ(GetShopList(Conn())[0].ID, second);
}

TEST_F(ShopTest, MissingShopGivesTheDefaults)
{
    ExpectSameShop(GetShop(Conn(), 77), TShop(-1, u""_s, u""_s, 5, 20, u""_s, u""_s, u""_s, u""_s, u""_s));
}

TEST_F(ShopTest, NullFileColumnsReadAsEmptyText)
{
    TRankingDatabase::ExecuteSQL(Conn(),
                                 {u"insert into SHOPS (ID, SHOPURL, FTPPASSWORD, OUTPUT_RANK, HTML_HEAD, "
                                  u"HTML_ITEM, HTML_TAIL) values (5, 's', '', 2, 'h', 'i', 't')"_s});
    const std::vector<TShop> list = GetShopList(Conn());
    ASSERT_EQ(list.size(), 1u);
    ExpectSameShop(list[0], TShop(5, u"s"_s, u""_s, 2, 20, u""_s, u"h"_s, u"i"_s, u""_s, u"t"_s));
}

TEST_F(ShopTest, EngineRefusalRollsBackAndReachesTheCaller)
{
    const int id = Save(Conn(), Shop(u"keep"_s));
    const QString tooLong(257, u'a'); // passes the checks, not the column
    EXPECT_THROW(Save(Conn(), Shop(tooLong)), EDatabaseError);
    EXPECT_FALSE(Conn().InTransaction());
    TShop changed = Shop(tooLong);
    changed.ID = id;
    EXPECT_THROW(Save(Conn(), changed), EDatabaseError);
    EXPECT_FALSE(Conn().InTransaction());
    ASSERT_EQ(GetShopList(Conn()).size(), 1u);
    EXPECT_EQ(GetShop(Conn(), id).ShopUrl, u"keep"_s);
}

TEST_F(ShopTest, ShopCodeSetIsOrderedByCodeUnitsWithoutRepeats)
{
    for (const QString& code : {u"b"_s, u"B"_s, u"a"_s, u"b"_s, u"_z"_s})
        Save(Conn(), Shop(code));
    const std::set<QString> codes = GetShopUrlSet(Conn());
    EXPECT_EQ(std::vector<QString>(codes.begin(), codes.end()),
              (std::vector<QString>{u"B"_s, u"_z"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(codes.count(u"A"_s), 0u);
}

TEST_F(ShopTest, FoldersDefaultStoreAndReload)
{
    const QString docs = TempDir() + u"/home/Documents/Ravelstone/"_s;
    const TDBConfig defaults;
    EXPECT_EQ(defaults.CaptureDir, docs + u"capture/"_s);
    EXPECT_EQ(defaults.WebPageDir, docs + u"html/"_s);

    // The version-6 row holds empty folders: they are read as they are.
    TDBConfig loaded = LoadDbConfig(Conn());
    EXPECT_EQ(loaded.CaptureDir, QString());
    EXPECT_EQ(loaded.WebPageDir, QString());

    SaveDbConfig(Conn(), TDBConfig(u"/data/キャプチャ/"_s, u"/data/html/"_s));
    EXPECT_FALSE(Conn().InTransaction());
    loaded = LoadDbConfig(Conn());
    EXPECT_EQ(loaded.CaptureDir, u"/data/キャプチャ/"_s);
    EXPECT_EQ(loaded.WebPageDir, u"/data/html/"_s);
}

TEST_F(RankingDbTest, FoldersOfADatabaseWithoutConfigRowAreTheDefaults)
{
    CreateRankingDatabase(Conn(), Path, -1);             // no CONFIG row yet
    SaveDbConfig(Conn(), TDBConfig(u"/x/"_s, u"/y/"_s)); // writes nothing, raises nothing
    EXPECT_TRUE(Rows(u"select * from CONFIG"_s).isEmpty());
    const TDBConfig loaded = LoadDbConfig(Conn());
    EXPECT_EQ(loaded.CaptureDir, TDBConfig().CaptureDir);
    EXPECT_EQ(loaded.WebPageDir, TDBConfig().WebPageDir);
}
