#pragma once
// A shop's published page: its newest stored items expanded through the head, item and tail
// templates. Templates hold <#p param="NAME"> tags.
#include "Connection.h"
#include "DateTime.h"
#include "PageProducer.h"
#include "Query.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// One stored ranking entry as the page reads it: the feed's GENRE row joined with its ITEM row.
struct TItem
{
    QString Genre;
    TDateTime LastBuildDate;
    TDateTime CalcStartDate;
    TDateTime CalcEndDate;
    QString WebUrl;
    QString Guid;
    QString Title;
    QString ItemName;
    QString Link;
    int Rank = 0;
    int Price = 0;
    QString Image64Url;
    QString Image128Url;
    QString ShopName;
    QString ShopUrl;
    QString ReviewUrl;
    QString Description;
    int ReviewNum = 0;
    int ReviewAve = 0; // in hundredths: 4.56 is 456
    QString MobileUrl;

    TItem() = default;
    TItem(QString Genre, TDateTime LastBuildDate, TDateTime CalcStartDate, TDateTime CalcEndDate,
          QString WebUrl, QString Guid, QString Title, QString ItemName, QString Link, int Rank, int Price,
          QString Image64Url, QString Image128Url, QString ShopName, QString ShopUrl, QString ReviewUrl,
          QString Description, int ReviewNum, int ReviewAve, QString MobileUrl);
};

// The current row of an open GENRE-ITEM join; null reads as empty text, 0 or the zero date.
TItem ReadItem(Db::Query& DataSet);
// The shop's items ranked Rank or better, newest feed first, at most Rows of them.
std::vector<TItem> GetShopItems(Db::Connection& Connection, const QString& ShopUrl, int Rank, int Rows);
// The whole text of FileName when it names an existing file (its byte-order mark chooses UTF-8 or
// UTF-16, else code page 932), otherwise Text. A file that exists but cannot be read raises
// EFOpenError naming it.
QString LoadTemplateText(const QString& FileName, const QString& Text);

// The templates a new shop starts with, lines joined by CR LF.
QString DefaultHtmlHead();
QString DefaultHtmlItem();
QString DefaultHtmlTail();

// A list's text as it is written: every entry followed by CR LF.
QString StringListText(const QStringList& Strings);

// How the values went into the last page that THtmlMaker::Make built.
enum class TPageValues {
    // Each value made safe for where it stands.
    Sanitised,
    // Every value written as plain text: with them the page held script that its templates do not.
    Escaped,
    // No values at all: even as plain text they made script (a template puts them inside a tag).
    LeftOut,
};

class THtmlMaker
{
public:
    // The code page pages are written in (EUC-JP); values are judged as this code page carries them.
    static constexpr quint16 PageCodePage = 20932;

    THtmlMaker();
    ~THtmlMaker();
    THtmlMaker(const THtmlMaker&) = delete;
    THtmlMaker& operator=(const THtmlMaker&) = delete;

    QString MakeHead(const QString& Html);
    // Each item's expansion followed by CR LF.
    QString MakeItems(const QString& Html, const std::vector<TItem>& Items);
    QString MakeTail(const QString& Html);
    // Head, items and tail, computed in this order. The page is StringListText of the result.
    // Should the values bring a script-capable construct into the page that the templates alone do
    // not hold, the items are made again with every value as plain text, or without values.
    QStringList Make(const QString& Head, const QString& Item, const QString& Tail,
                     const std::vector<TItem>& Items);
    TPageValues PageValues() const { return FPageValues; }

    // UPDATE_YEAR, UPDATE_MONTH, UPDATE_DAY of today.
    QString HeadTailHtmlTag(const QString& TagString, const TTagParams& TagParams);
    // The values of FItem, with anything that could run script taken out (see HtmlSanitizer.h), and
    // written for where they stand in the template: in text, in a quoted attribute, elsewhere.
    QString ItemHtmlTag(const QString& TagString, const TTagParams& TagParams);

    const TItem& Item() const { return FItem; }

    // Where a value stands, as a browser's tokenizer reaches it; Script: in script the template holds
    // (an event handler, a javascript: address, a script element); Document: in srcdoc.
    enum class TValuePlace { Text, DoubleQuoted, SingleQuoted, Elsewhere, Script, Document };

private:
    enum class TValueMode { Sanitised, Escaped, Marked };

    QString MakeItem(const TItem& Item);
    void UseItemTemplate(const QString& Html);
    QString ExpandItems(const std::vector<TItem>& Items, TValueMode Mode);
    void FindValuePlaces(const std::vector<TItem>& Items);
    QString WriteValue(const QString& Value, bool Address);

    std::unique_ptr<TPageProducer> FProducer;
    TItem FItem;
    TValueMode FValueMode = TValueMode::Sanitised;
    std::vector<TValuePlace> FValuePlaces; // of each value of the items in turn
    std::size_t FNextValue = 0;
    QChar FMark;
    QString FItemsPrefix;        // what precedes the items in the page
    QString FItemsWithoutValues; // the items as the template alone makes them
    TPageValues FPageValues = TPageValues::Sanitised;
};
