#include "TShop.h"

#include "Exceptions.h"
#include "PathDelimiter.h"
#include "THtmlMaker.h"
#include "TRankingDb.h"
#include "TRss.h"
#include "UtilityWindows.h"
#include "WriteTransaction.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString ShopColumns =
    u"SELECT ID,SHOPURL,FTPPASSWORD,OUTPUT_RANK,OUTPUT_SIZE,HTML_HEAD_FILE,HTML_HEAD,HTML_ITEM,HTML_TAIL_FILE,HTML_TAIL FROM SHOPS"_s;

void CheckShop(const QString& shopUrl, const QString& ftpPassword, int outputRank, int outputSize)
{
    if (shopUrl.isEmpty())
        throw EArgumentException(u"店舗URLが入力されていません。"_s);
    if (!ContainsOnlyChars(shopUrl, ShopAllowedChars))
        throw EArgumentException(u"店舗URLに使用できない文字が含まれています。"_s);
    if (!ftpPassword.isEmpty() && !ContainsOnlyChars(ftpPassword, ShopAllowedChars))
        throw EArgumentException(u"FTPパスワードに使用できない文字が含まれています。"_s);
    if (outputRank <= 0)
        throw EArgumentException(
            u"ランキングデータのアップロード条件の順位は1以上の整数を入力してください。"_s);
    if (outputSize <= 0)
        throw EArgumentException(
            u"ランキングデータのアップロード条件の出力件数は1以上の整数を入力してください。"_s);
}

void BindShop(Db::Query& query, const QString& shopUrl, const QString& ftpPassword, int outputRank,
              int outputSize, const QString& htmlHeadFile, const QString& htmlHead, const QString& htmlItem,
              const QString& htmlTailFile, const QString& htmlTail)
{
    query.ParamByName(u"SHOPURL"_s).SetAsString(shopUrl);
    query.ParamByName(u"FTPPASSWORD"_s).SetAsString(ftpPassword);
    query.ParamByName(u"OUTPUT_RANK"_s).SetAsInteger(outputRank);
    query.ParamByName(u"OUTPUT_SIZE"_s).SetAsInteger(outputSize);
    query.ParamByName(u"HTML_HEAD_FILE"_s).SetAsString(htmlHeadFile);
    query.ParamByName(u"HTML_HEAD"_s).SetAsString(htmlHead);
    query.ParamByName(u"HTML_ITEM"_s).SetAsString(htmlItem);
    query.ParamByName(u"HTML_TAIL_FILE"_s).SetAsString(htmlTailFile);
    query.ParamByName(u"HTML_TAIL"_s).SetAsString(htmlTail);
}

} // namespace

QString TShop::GetHtmlHeadText() const
{
    return LoadTemplateText(HtmlHeadFile, HtmlHead);
}

QString TShop::GetHtmlTailText() const
{
    return LoadTemplateText(HtmlTailFile, HtmlTail);
}

int SaveShop(Db::Connection& Connection, int ID, const QString& ShopUrl, const QString& FtpPassword,
             int OutputRank, int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead,
             const QString& HtmlItem, const QString& HtmlTailFile, const QString& HtmlTail)
{
    CheckShop(ShopUrl, FtpPassword, OutputRank, OutputSize);
    if (ID == -1)
        return InsertShop(Connection, ShopUrl, FtpPassword, OutputRank, OutputSize, HtmlHeadFile, HtmlHead,
                          HtmlItem, HtmlTailFile, HtmlTail);
    return UpdateShop(Connection, ID, ShopUrl, FtpPassword, OutputRank, OutputSize, HtmlHeadFile, HtmlHead,
                      HtmlItem, HtmlTailFile, HtmlTail);
}

int InsertShop(Db::Connection& Connection, const QString& ShopUrl, const QString& FtpPassword, int OutputRank,
               int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead, const QString& HtmlItem,
               const QString& HtmlTailFile, const QString& HtmlTail)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    return CommitOrRollback(Connection, [&] {
        query->SetSQL(
            u"INSERT INTO SHOPS(ID,SHOPURL,FTPPASSWORD,OUTPUT_RANK,OUTPUT_SIZE,HTML_HEAD_FILE, HTML_HEAD,HTML_ITEM,HTML_TAIL_FILE, HTML_TAIL)VALUES(GEN_ID(SHOPS_SEQ, 1),:SHOPURL,:FTPPASSWORD,:OUTPUT_RANK,:OUTPUT_SIZE,:HTML_HEAD_FILE,:HTML_HEAD,:HTML_ITEM,:HTML_TAIL_FILE,:HTML_TAIL) RETURNING ID"_s);
        BindShop(*query, ShopUrl, FtpPassword, OutputRank, OutputSize, HtmlHeadFile, HtmlHead, HtmlItem,
                 HtmlTailFile, HtmlTail);
        query->Open();
        const int id = query->Fields(0).AsInteger();
        query->Close();
        return id;
    });
}

int UpdateShop(Db::Connection& Connection, int ID, const QString& ShopUrl, const QString& FtpPassword,
               int OutputRank, int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead,
               const QString& HtmlItem, const QString& HtmlTailFile, const QString& HtmlTail)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    return CommitOrRollback(Connection, [&] {
        query->SetSQL(
            u"UPDATE SHOPS SET SHOPURL=:SHOPURL, FTPPASSWORD=:FTPPASSWORD, OUTPUT_RANK=:OUTPUT_RANK,OUTPUT_SIZE=:OUTPUT_SIZE,HTML_HEAD_FILE=:HTML_HEAD_FILE,HTML_HEAD=:HTML_HEAD,HTML_ITEM=:HTML_ITEM,HTML_TAIL_FILE=:HTML_TAIL_FILE,HTML_TAIL=:HTML_TAIL WHERE (ID=:ID)"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ID);
        BindShop(*query, ShopUrl, FtpPassword, OutputRank, OutputSize, HtmlHeadFile, HtmlHead, HtmlItem,
                 HtmlTailFile, HtmlTail);
        query->ExecSQL();
        query->Close();
        return ID;
    });
}

void DeleteShop(Db::Connection& Connection, int ID)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    CommitOrRollback(Connection, [&] {
        query->SetSQL(u"delete from SHOPS WHERE (ID=:ID)"_s);
        query->ParamByName(u"ID"_s).SetAsInteger(ID);
        query->ExecSQL();
        query->Close();
    });
}

TShop ReadShop(Db::Query& DataSet)
{
    const auto text = [&](const QString& name) {
        return DataSet.FieldByName(name).AsString();
    };
    const auto number = [&](const QString& name) {
        return DataSet.FieldByName(name).AsInteger();
    };
    return TShop(number(u"ID"_s), text(u"SHOPURL"_s), text(u"FTPPASSWORD"_s), number(u"OUTPUT_RANK"_s),
                 number(u"OUTPUT_SIZE"_s), text(u"HTML_HEAD_FILE"_s), text(u"HTML_HEAD"_s),
                 text(u"HTML_ITEM"_s), text(u"HTML_TAIL_FILE"_s), text(u"HTML_TAIL"_s));
}

std::vector<TShop> GetShopList(Db::Connection& Connection)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(ShopColumns + u" ORDER BY ID"_s);
    query->Open();
    std::vector<TShop> list;
    for (; !query->Eof(); query->Next())
        list.push_back(ReadShop(*query));
    query->Close();
    return list;
}

TShop GetShop(Db::Connection& Connection, int ID)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(ShopColumns + u" where ID=:ID ROWS 1"_s);
    query->ParamByName(u"ID"_s).SetAsInteger(ID);
    query->Open();
    TShop shop;
    if (!query->Eof())
        shop = ReadShop(*query);
    query->Close();
    return shop;
}

std::set<QString> GetShopUrlSet(Db::Connection& Connection)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(u"SELECT SHOPURL FROM SHOPS"_s);
    query->Open();
    std::set<QString> codes;
    for (; !query->Eof(); query->Next())
        codes.insert(query->FieldByName(u"SHOPURL"_s).AsString());
    query->Close();
    return codes;
}

TDBConfig::TDBConfig()
{
    const QString base = IncludeTrailingPathDelimiter(Utility::Windows::TShell::GetSpecialFolderLocation(
                             Utility::Windows::CSIDL_PERSONAL)) +
                         QCoreApplication::applicationName();
    CaptureDir = base + u"/capture/"_s;
    WebPageDir = base + u"/html/"_s;
}

TDBConfig LoadDbConfig(Db::Connection& Connection)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(u"select * from CONFIG ROWS 1"_s);
    query->Open();
    TDBConfig config;
    if (!query->Eof()) {
        config.CaptureDir = query->FieldByName(u"CAPTUREDIR"_s).AsString();
        config.WebPageDir = query->FieldByName(u"WEBPAGEDIR"_s).AsString();
    }
    query->Close();
    return config;
}

void SaveDbConfig(Db::Connection& Connection, const TDBConfig& Config)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    CommitOrRollback(Connection, [&] {
        query->SetSQL(u"update CONFIG set CAPTUREDIR=:CAPTUREDIR, WEBPAGEDIR=:WEBPAGEDIR"_s);
        query->ParamByName(u"CAPTUREDIR"_s).SetAsString(Config.CaptureDir);
        query->ParamByName(u"WEBPAGEDIR"_s).SetAsString(Config.WebPageDir);
        query->ExecSQL();
        query->Close();
    });
}
