#pragma once
// The user's shops (table SHOPS) and the two output folders (table CONFIG).
#include "Connection.h"
#include "Query.h"

#include <QString>
#include <set>
#include <utility>
#include <vector>

// The characters a shop code and a non-empty FTP password may hold.
inline const QString ShopAllowedChars =
    QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_.!~*'()%");

struct TShop
{
    int ID = -1;         // -1: not stored yet
    QString ShopUrl;     // the shop code: FTP user name and name of the shop's HTML file
    QString FtpPassword; // empty: the shop is not uploaded
    int OutputRank = 5;  // worst rank still published
    int OutputSize = 20; // stored and shown only
    QString HtmlHeadFile;
    QString HtmlHead;
    QString HtmlItem;
    QString HtmlTailFile;
    QString HtmlTail;

    TShop() = default;
    TShop(int ID, QString ShopUrl, QString FtpPassword, int OutputRank, int OutputSize, QString HtmlHeadFile,
          QString HtmlHead, QString HtmlItem, QString HtmlTailFile, QString HtmlTail)
        : ID(ID), ShopUrl(std::move(ShopUrl)), FtpPassword(std::move(FtpPassword)), OutputRank(OutputRank),
          OutputSize(OutputSize), HtmlHeadFile(std::move(HtmlHeadFile)), HtmlHead(std::move(HtmlHead)),
          HtmlItem(std::move(HtmlItem)), HtmlTailFile(std::move(HtmlTailFile)), HtmlTail(std::move(HtmlTail))
    {
    }

    // The head and tail templates to use: the named file's text when that file exists, else the
    // stored template.
    QString GetHtmlHeadText() const;
    QString GetHtmlTailText() const;
};

// Checks the values (EArgumentException with the first failure's message), then inserts (ID -1)
// or updates. Nothing is trimmed. Returns the new ID or the given one.
int SaveShop(Db::Connection& Connection, int ID, const QString& ShopUrl, const QString& FtpPassword,
             int OutputRank, int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead,
             const QString& HtmlItem, const QString& HtmlTailFile, const QString& HtmlTail);
int InsertShop(Db::Connection& Connection, const QString& ShopUrl, const QString& FtpPassword, int OutputRank,
               int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead, const QString& HtmlItem,
               const QString& HtmlTailFile, const QString& HtmlTail);
int UpdateShop(Db::Connection& Connection, int ID, const QString& ShopUrl, const QString& FtpPassword,
               int OutputRank, int OutputSize, const QString& HtmlHeadFile, const QString& HtmlHead,
               const QString& HtmlItem, const QString& HtmlTailFile, const QString& HtmlTail);
void DeleteShop(Db::Connection& Connection, int ID);
// The current row of an open query over the ten columns of SHOPS; null reads as empty text.
TShop ReadShop(Db::Query& DataSet);
// Every shop in ID order.
std::vector<TShop> GetShopList(Db::Connection& Connection);
// The shop with that ID, or a default TShop when there is none.
TShop GetShop(Db::Connection& Connection, int ID);
// Every shop code once, ordered by UTF-16 code units (case-sensitive).
std::set<QString> GetShopUrlSet(Db::Connection& Connection);

struct TDBConfig
{
    QString CaptureDir; // page captures
    QString WebPageDir; // generated HTML pages

    // <Documents>/<application name>/capture/ and .../html/, computed at each call.
    TDBConfig();
    TDBConfig(QString CaptureDir, QString WebPageDir)
        : CaptureDir(std::move(CaptureDir)), WebPageDir(std::move(WebPageDir))
    {
    }
};

// The stored folders (even when empty), or the defaults when CONFIG has no row.
TDBConfig LoadDbConfig(Db::Connection& Connection);
// Writes both folders into every CONFIG row (none: nothing happens) and commits.
void SaveDbConfig(Db::Connection& Connection, const TDBConfig& Config);
