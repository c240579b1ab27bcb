#include "THtmlMaker.h"

#include "HtmlSanitizer.h"
#include "HtmlTokenizer.h"
#include "Model.h"
#include "TRankingDb.h"
#include "UtilityCommon.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;
using Utility::Common::TStringUtils;

namespace {

const QString CrLf = u"\r\n"_s;

int YearOf(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return year;
}

int MonthOf(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return month;
}

int DayOf(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return day;
}

// Hundredths as a number with two decimals ("%1.2f" of value * 0.01), done on integers so that no
// binary fraction can round the last digit.
QString Hundredths(int value)
{
    const std::int64_t v = value;
    const std::int64_t magnitude = std::llabs(v);
    return u"%1%2.%3"_s.arg(v < 0 ? u"-"_s : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QChar(u'0'));
}

// The value of the tag's "param" parameter when the tag is a p tag; a null string otherwise.
QString ParamOfPTag(const QString& tagString, const TTagParams& tagParams)
{
    if (tagString.toUpper() != u"P"_s)
        return {};
    return tagParams.Values(u"param");
}

using ItemValue = QString (*)(const TItem&);

// How a value is made safe: as markup text, or as an address inside a quoted attribute.
enum class ValueKind { Text, Address };

struct ItemTag
{
    const char16_t* Param;
    ItemValue Value;
    ValueKind Kind = ValueKind::Text;
};

// Lower-case param values of the item template and what each stands for.
const ItemTag ItemTags[] = {
    {u"genre",
     [](const TItem& i) {
         return i.Genre;
     }},
    {u"deliverydate_year",
     [](const TItem& i) {
         return QString::number(YearOf(i.LastBuildDate));
     }},
    {u"deliverydate_month",
     [](const TItem& i) {
         return QString::number(MonthOf(i.LastBuildDate));
     }},
    {u"deliverydate_day",
     [](const TItem& i) {
         return QString::number(DayOf(i.LastBuildDate));
     }},
    {u"calcstartdate_year",
     [](const TItem& i) {
         return QString::number(YearOf(i.CalcStartDate));
     }},
    {u"calcstartdate_month",
     [](const TItem& i) {
         return QString::number(MonthOf(i.CalcStartDate));
     }},
    {u"calcstartdate_day",
     [](const TItem& i) {
         return QString::number(DayOf(i.CalcStartDate));
     }},
    {u"calcenddate_year",
     [](const TItem& i) {
         return QString::number(YearOf(i.CalcEndDate));
     }},
    {u"calcenddate_month",
     [](const TItem& i) {
         return QString::number(MonthOf(i.CalcEndDate));
     }},
    {u"calcenddate_day",
     [](const TItem& i) {
         return QString::number(DayOf(i.CalcEndDate));
     }},
    {u"weburl", [](const TItem& i) { return i.WebUrl; }, ValueKind::Address},
    {u"guid",
     [](const TItem& i) {
         return i.Guid;
     }},
    {u"title",
     [](const TItem& i) {
         return i.Title;
     }},
    {u"itemname",
     [](const TItem& i) {
         return i.ItemName;
     }},
    {u"link", [](const TItem& i) { return i.Link; }, ValueKind::Address},
    {u"rank",
     [](const TItem& i) {
         return QString::number(i.Rank);
     }},
    {u"price",
     [](const TItem& i) {
         return QString::number(i.Price);
     }},
    {u"image64url", [](const TItem& i) { return i.Image64Url; }, ValueKind::Address},
    {u"image128url", [](const TItem& i) { return i.Image128Url; }, ValueKind::Address},
    {u"shopname",
     [](const TItem& i) {
         return i.ShopName;
     }},
    {u"shopurl",
     [](const TItem& i) {
         return i.ShopUrl;
     }},
    {u"reviewurl", [](const TItem& i) { return i.ReviewUrl; }, ValueKind::Address},
    {u"description",
     [](const TItem& i) {
         return i.Description;
     }},
    {u"reviewnum",
     [](const TItem& i) {
         return QString::number(i.ReviewNum);
     }},
    // The count scaled like the average: 123 reviews read 1.23.
    {u"reviewnum_i",
     [](const TItem& i) {
         return Hundredths(i.ReviewNum);
     }},
    {u"reviewave",
     [](const TItem& i) {
         return QString::number(i.ReviewAve);
     }},
    {u"reviewave_i",
     [](const TItem& i) {
         return Hundredths(i.ReviewAve);
     }},
    {u"mobileurl", [](const TItem& i) { return i.MobileUrl; }, ValueKind::Address},
};

qsizetype AsciiCount(QByteArrayView bytes)
{
    return std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

qsizetype AsciiCount(QStringView text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// What one character becomes in the written page, as far as markup goes: itself, or the ASCII
// characters written in its place. Known characters are looked up, as a page holds thousands.
QString CarriedCharacter(QStringView character)
{
    thread_local QHash<QString, QString> known;
    const QString key = character.toString();
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    const QByteArray bytes = TStringUtils::UnicodeToAnsi(key, THtmlMaker::PageCodePage).Bytes;
    QString carried = key;
    if (bytes.isEmpty() || AsciiCount(bytes) > 0) {
        carried.clear();
        for (const char c : bytes)
            carried += static_cast<uchar>(c) < 0x80 ? QChar(c) : QChar(QChar::ReplacementCharacter);
    }
    known.insert(key, carried);
    return carried;
}

// Text as a browser reads it from the written page. A character EUC-JP lacks is written "?", a
// dash "-", the yen sign "\", a lone surrogate not at all: "<" before an emoji opens a bogus
// comment, and "\u2013->" ends a comment.
QString AsCarried(const QString& text)
{
    const qsizetype ascii = AsciiCount(text);
    if (ascii == text.size())
        return text;
    if (text.isValidUtf16() &&
        AsciiCount(TStringUtils::UnicodeToAnsi(text, THtmlMaker::PageCodePage).Bytes) == ascii)
        return text;
    QString carried;
    carried.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() < 0x80) {
            carried += text[i];
            continue;
        }
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        carried += CarriedCharacter(QStringView(text).mid(i, length));
        i += length - 1;
    }
    return carried;
}

// What each of Positions (ascending) stands in, as the template alone gives it: an attribute the
// browser runs as script, or a document of its own (srcdoc); Text otherwise.
std::vector<THtmlMaker::TValuePlace> PlacesInAttributes(QStringView html,
                                                        const std::vector<qsizetype>& positions)
{
    using Place = THtmlMaker::TValuePlace;
    std::vector<Place> places(positions.size(), Place::Text);
    const Html::Tokens tokens = Html::Tokenize(html, Html::Content::Html);
    std::size_t next = 0;
    for (const Html::Tag& tag : tokens.Tags) {
        for (const Html::Attribute& attribute : tag.Attributes) {
            while (next < positions.size() && positions[next] <= attribute.Begin)
                ++next;
            if (next == positions.size())
                return places;
            if (positions[next] > attribute.End)
                continue;
            const QStringView value =
                attribute.ValueBegin < 0
                    ? QStringView()
                    : html.mid(attribute.ValueBegin, attribute.ValueEnd - attribute.ValueBegin);
            const Place place = attribute.Name == u"srcdoc"                ? Place::Document
                                : IsScriptAttribute(attribute.Name, value) ? Place::Script
                                                                           : Place::Text;
            for (; next < positions.size() && positions[next] <= attribute.End; ++next)
                places[next] = place;
        }
    }
    return places;
}

QString JoinLines(std::initializer_list<const char16_t*> lines)
{
    QStringList list;
    for (const char16_t* line : lines)
        list << QString::fromUtf16(line);
    return list.join(CrLf);
}

} // namespace

TItem::TItem(QString Genre, TDateTime LastBuildDate, TDateTime CalcStartDate, TDateTime CalcEndDate,
             QString WebUrl, QString Guid, QString Title, QString ItemName, QString Link, int Rank, int Price,
             QString Image64Url, QString Image128Url, QString ShopName, QString ShopUrl, QString ReviewUrl,
             QString Description, int ReviewNum, int ReviewAve, QString MobileUrl)
    : Genre(std::move(Genre)), LastBuildDate(LastBuildDate), CalcStartDate(CalcStartDate),
      CalcEndDate(CalcEndDate), WebUrl(std::move(WebUrl)), Guid(std::move(Guid)), Title(std::move(Title)),
      ItemName(std::move(ItemName)), Link(std::move(Link)), Rank(Rank), Price(Price),
      Image64Url(std::move(Image64Url)), Image128Url(std::move(Image128Url)), ShopName(std::move(ShopName)),
      ShopUrl(std::move(ShopUrl)), ReviewUrl(std::move(ReviewUrl)), Description(std::move(Description)),
      ReviewNum(ReviewNum), ReviewAve(ReviewAve), MobileUrl(std::move(MobileUrl))
{
}

TItem ReadItem(Db::Query& DataSet)
{
    const auto text = [&](const QString& name) {
        return DataSet.FieldByName(name).AsString();
    };
    const auto date = [&](const QString& name) {
        return DataSet.FieldByName(name).AsDateTime();
    };
    const auto number = [&](const QString& name) {
        return DataSet.FieldByName(name).AsInteger();
    };
    return TItem(text(u"GENRE"_s), date(u"LASTBUILDDATE"_s), date(u"CALCSTARTDATE"_s), date(u"CALCENDDATE"_s),
                 text(u"WEBURL"_s), text(u"GUID"_s), text(u"TITLE"_s), text(u"ITEMNAME"_s), text(u"LINK"_s),
                 number(u"RANK"_s), number(u"PRICE"_s), text(u"IMAGE64URL"_s), text(u"IMAGE128URL"_s),
                 text(u"SHOPNAME"_s), text(u"SHOPURL"_s), text(u"REVIEWURL"_s), text(u"DESCRIPTION"_s),
                 number(u"REVIEWNUM"_s), number(u"REVIEWAVE"_s), text(u"MOBILEURL"_s));
}

std::vector<TItem> GetShopItems(Db::Connection& Connection, const QString& ShopUrl, int Rank, int Rows)
{
    auto query = TRankingDatabase::GetQuery(Connection);
    query->SetSQL(u"select * from "_s + RankingItemTable::GenreJoin +
                  u" where SHOPURL=:SHOPURL and RANK<=:RANK "_s + RankingItemTable::NewestFirst +
                  u" rows :ROWS "_s);
    query->ParamByName(u"SHOPURL"_s).SetAsString(ShopUrl);
    query->ParamByName(u"RANK"_s).SetAsInteger(Rank);
    query->ParamByName(u"ROWS"_s).SetAsInteger(Rows);
    query->Open();
    std::vector<TItem> items;
    for (; !query->Eof(); query->Next())
        items.push_back(ReadItem(*query));
    query->Close();
    return items;
}

QString LoadTemplateText(const QString& FileName, const QString& Text)
{
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return Text;
    // Read errors name the file, so the HTML step's message says which template failed.
    const RawByteString bytes = TStringUtils::LoadFromFile(FileName);
    if (TStringUtils::HasUtf8Bom(bytes))
        return TStringUtils::ToUnicode(bytes, 65001);
    if (TStringUtils::HasUtf16LEBom(bytes))
        return TStringUtils::ToUnicode(bytes, 1200);
    if (TStringUtils::HasUtf16BEBom(bytes))
        return TStringUtils::ToUnicode(bytes, 1201);
    return TStringUtils::ToUnicode(bytes, DefaultSystemCodePage);
}

QString DefaultHtmlHead()
{
    return JoinLines({
        u"<html><head>",
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-euc-jp\">",
        u"<meta http-equiv=\"Content-Language\" content=\"ja\">",
        u"<title>Ravelstone</title>",
        u"<style type=\"text/css\">",
        u"img.item { border:none; float:left; margin-right:10px; padding-bottom:20px; }",
        u"p.genre { font-size: 80% }",
        u"div { clear:both; border-bottom:dotted 1px #CCC; }",
        u"</style>",
        u"</head>",
        u"<body>",
        u"<p><#p param=\"UPDATE_MONTH\">月<#p param=\"UPDATE_DAY\">日更新</p>",
    });
}

QString DefaultHtmlItem()
{
    return JoinLines({
        u"<div>",
        u"<p><img src=\"rank_<#p param=\"RANK\">.gif\" alt=\"<#p param=\"RANK\">位\" class=\"rank\"><br>",
        u"<a href=\"<#p param=\"LINK\">\" target=\"_blank\"><img src=\"<#p param=\"IMAGE64URL\">\" "
        u"border=\"0\" "
        u"alt=\"<#p param=\"ITEMNAME\">\" class=\"item\"></a>",
        u"<a href=\"<#p param=\"LINK\">\" target=\"_blank\"><#p param=\"TITLE\"></a></p>",
        u"<p align=\"right\" class=\"genre\">ジャンル：<a href=\"<#p param=\"WEBURL\">\" "
        u"target=\"_blank\"><#p "
        u"param=\"GENRE\"></a>(<#p param=\"CALCSTARTDATE_YEAR\">年<#p param=\"CALCSTARTDATE_MONTH\">月<#p "
        u"param=\"CALCSTARTDATE_DAY\">日～<#p param=\"CALCENDDATE_YEAR\">年<#p "
        u"param=\"CALCENDDATE_MONTH\">月<#p "
        u"param=\"CALCENDDATE_DAY\">日)</p>",
        u"</div>",
    });
}

QString DefaultHtmlTail()
{
    return JoinLines({u"</body>", u"</html>"});
}

QString StringListText(const QStringList& Strings)
{
    QString text;
    for (const QString& entry : Strings)
        text += entry + CrLf;
    return text;
}

THtmlMaker::THtmlMaker() : FProducer(std::make_unique<TPageProducer>()) {}

THtmlMaker::~THtmlMaker() = default;

QString THtmlMaker::MakeHead(const QString& Html)
{
    FProducer->SetHTMLDoc(Html);
    FProducer->OnHTMLTag = [this](const QString& tag, const TTagParams& params) {
        return HeadTailHtmlTag(tag, params);
    };
    return FProducer->Content();
}

QString THtmlMaker::MakeItems(const QString& Html, const std::vector<TItem>& Items)
{
    UseItemTemplate(Html);
    FindValuePlaces(Items);
    return ExpandItems(Items, TValueMode::Sanitised);
}

void THtmlMaker::UseItemTemplate(const QString& Html)
{
    FProducer->SetHTMLDoc(Html);
    FProducer->OnHTMLTag = [this](const QString& tag, const TTagParams& params) {
        return ItemHtmlTag(tag, params);
    };
}

QString THtmlMaker::ExpandItems(const std::vector<TItem>& Items, TValueMode Mode)
{
    FValueMode = Mode;
    FNextValue = 0;
    QStringList expansions;
    for (const TItem& item : Items)
        expansions << MakeItem(item);
    FValueMode = TValueMode::Sanitised;
    return StringListText(expansions);
}

// The items made with a mark for each value: the page read up to a mark tells where that value
// will stand. Without the marks they are the items as the template alone makes them.
void THtmlMaker::FindValuePlaces(const std::vector<TItem>& Items)
{
    const QString& html = FProducer->HTMLDoc();
    FMark = QChar(0xFDD0); // a noncharacter: no text holds it, unless a template does
    while (html.contains(FMark) && FMark.unicode() < 0xFDEF)
        FMark = QChar(FMark.unicode() + 1);
    const QString marked = ExpandItems(Items, TValueMode::Marked);
    QString bare = FItemsPrefix;
    std::vector<qsizetype> marks;
    for (const QChar c : marked) {
        if (c == FMark)
            marks.push_back(bare.size());
        else
            bare += c;
    }
    FValuePlaces.clear();
    const std::vector<TValuePlace> inAttributes = PlacesInAttributes(bare, marks);
    std::size_t next = 0;
    for (const Html::State state : Html::StatesAt(bare, marks)) {
        if (const TValuePlace place = inAttributes[next++]; place != TValuePlace::Text) {
            FValuePlaces.push_back(place);
            continue;
        }
        switch (state) {
        case Html::State::Data:
            FValuePlaces.push_back(TValuePlace::Text);
            break;
        case Html::State::AttributeValueDoubleQuoted:
            FValuePlaces.push_back(TValuePlace::DoubleQuoted);
            break;
        case Html::State::AttributeValueSingleQuoted:
            FValuePlaces.push_back(TValuePlace::SingleQuoted);
            break;
        // Inside SVG a script's references are decoded: escaped for script either way.
        case Html::State::ScriptData:
        case Html::State::ScriptDataEscaped:
        case Html::State::ScriptDataDoubleEscaped:
            FValuePlaces.push_back(TValuePlace::Script);
            break;
        default:
            FValuePlaces.push_back(TValuePlace::Elsewhere);
        }
    }
    FItemsWithoutValues = bare.mid(FItemsPrefix.size());
}

QString THtmlMaker::MakeItem(const TItem& Item)
{
    FItem = Item;
    return FProducer->Content();
}

QString THtmlMaker::MakeTail(const QString& Html)
{
    FProducer->SetHTMLDoc(Html);
    FProducer->OnHTMLTag = [this](const QString& tag, const TTagParams& params) {
        return HeadTailHtmlTag(tag, params);
    };
    return FProducer->Content();
}

QStringList THtmlMaker::Make(const QString& Head, const QString& Item, const QString& Tail,
                             const std::vector<TItem>& Items)
{
    FPageValues = TPageValues::Sanitised;
    const QString head = MakeHead(Head);
    FItemsPrefix = head + CrLf;
    QString items = MakeItems(Item, Items);
    FItemsPrefix.clear();
    const QString tail = MakeTail(Tail);
    // The last word on the values: the whole page holds no more script than the templates do.
    const QString templatesAlone = AsCarried(StringListText({head, FItemsWithoutValues, tail}));
    if (HoldsMoreScript(AsCarried(StringListText({head, items, tail})), templatesAlone)) {
        UseItemTemplate(Item);
        items = ExpandItems(Items, TValueMode::Escaped);
        FPageValues = TPageValues::Escaped;
        if (HoldsMoreScript(AsCarried(StringListText({head, items, tail})), templatesAlone)) {
            items = FItemsWithoutValues;
            FPageValues = TPageValues::LeftOut;
        }
    }
    return {head, items, tail};
}

QString THtmlMaker::HeadTailHtmlTag(const QString& TagString, const TTagParams& TagParams)
{
    const QString param = ParamOfPTag(TagString, TagParams).toUpper();
    if (param.isEmpty())
        return {};
    const TDateTime today = Today();
    if (param == u"UPDATE_YEAR"_s)
        return QString::number(YearOf(today));
    if (param == u"UPDATE_MONTH"_s)
        return QString::number(MonthOf(today));
    if (param == u"UPDATE_DAY"_s)
        return QString::number(DayOf(today));
    return {};
}

QString THtmlMaker::ItemHtmlTag(const QString& TagString, const TTagParams& TagParams)
{
    const QString param = ParamOfPTag(TagString, TagParams).toLower();
    if (param.isEmpty())
        return {};
    for (const ItemTag& tag : ItemTags) {
        if (param != QStringView(tag.Param))
            continue;
        return WriteValue(tag.Value(FItem), tag.Kind == ValueKind::Address);
    }
    return {};
}

// Feeds come over plain HTTP: nothing in them may bring script into the published page.
QString THtmlMaker::WriteValue(const QString& Value, bool Address)
{
    const TValuePlace place = FNextValue < FValuePlaces.size() ? FValuePlaces[FNextValue] : TValuePlace::Text;
    ++FNextValue;
    if (FValueMode == TValueMode::Marked)
        return QString(FMark);
    // Judged as the page will carry it; a value that reads the same either way is kept as it is.
    const QString carried = AsCarried(Value);
    const QString address = Address ? SanitizeHtmlAddress(carried) : carried;
    if (place == TValuePlace::Script)
        return EscapeScriptValue(address);
    // Read as markup twice: references are decoded for the attribute, then for its document.
    if (place == TValuePlace::Document)
        return EscapeHtmlValue(EscapeHtmlValue(address));
    // Elsewhere (in a tag, a comment, a script) only plain text is sure to stay what it is.
    if (FValueMode == TValueMode::Escaped || place == TValuePlace::Elsewhere)
        return EscapeHtmlValue(address);
    QString safe = Address ? address : SanitizeHtmlText(carried);
    if (safe == carried)
        safe = Value;
    if (place == TValuePlace::DoubleQuoted)
        return QString(safe).replace(u'"', u"&quot;"_s);
    if (place == TValuePlace::SingleQuoted)
        return QString(safe).replace(u'\'', u"&#39;"_s);
    return safe;
}
