#include "CodePage.h"

#include "Exceptions.h"
#include "IcuCodePage.h"

#include <QByteArray>
#include <QHash>

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <optional>

namespace Utility::Common {

namespace {

// Charset names are ASCII; upper-casing anything else could make a foreign letter match an alias.
QString AsciiUpper(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return result;
}

QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return result;
}

bool LessIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(AsciiUpper(a), AsciiUpper(b), Qt::CaseSensitive) < 0;
}

struct TAliasSeed
{
    TCodePage::Code codePage;
    std::vector<const char*> aliases;
};

const std::array<TAliasSeed, 7> AliasSeeds = {{
    {932,
     {"MS_KANJI", "CSSHIFTJIS", "CSWINDOWS31J", "SHIFT-JIS", "X-MS-CP932", "X-SJIS", "SJIS", "WINDOWS-31J",
      "SHIFT_JIS"}},
    {20127, {"ASCII", "US", "US-ASCII", "CODE"}},
    {50220, {"CSISO2022JP", "JIS", "ISO2022JP", "JIS_ENCODING", "CSJISENCODING", "ISO-2022-JP"}},
    {50221, {"_ISO-2022-JP"}},
    {20932,
     {"EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", "CSEUCPKDFMTJAPANESE", "X-EUC", "X-EUC-JP", "EUCJIS",
      "EUC_JP", "EUCJP", "X-EUCJP", "EUC-JP"}},
    {65000, {"CSUNICODE11UTF7", "UNICODE-1-1-UTF-7", "X-UNICODE-2-0-UTF-7", "UTF7", "UTF-7"}},
    {65001, {"UNICODE-1-1-UTF-8", "UNICODE-2-0-UTF-8", "X-UNICODE-2-0-UTF-8", "UTF8", "UTF-8"}},
}};

// The answers of the Windows charset database for the names the program meets; they come
// before ICU's aliases, which would, for one, take csISO2022JP for plain ISO-2022-JP.
const QHash<QString, TCodePage::Code>& BuiltInCharsets()
{
    static const QHash<QString, TCodePage::Code> table = {
        {QStringLiteral("shift_jis"), 932},     {QStringLiteral("ms_kanji"), 932},
        {QStringLiteral("csshiftjis"), 932},    {QStringLiteral("cswindows31j"), 932},
        {QStringLiteral("shift-jis"), 932},     {QStringLiteral("x-ms-cp932"), 932},
        {QStringLiteral("x-sjis"), 932},        {QStringLiteral("x-mac-japanese"), 10001},
        {QStringLiteral("us-ascii"), 20127},    {QStringLiteral("iso-2022-jp"), 50220},
        {QStringLiteral("csiso2022jp"), 50221}, {QStringLiteral("euc-jp"), 51932},
        {QStringLiteral("utf-7"), 65000},       {QStringLiteral("utf-8"), 65001},
    };
    return table;
}

const QHash<TCodePage::Code, QString>& BuiltInNames()
{
    static const QHash<TCodePage::Code, QString> table = {
        {0, QStringLiteral("shift_jis")},          {932, QStringLiteral("shift_jis")},
        {10001, QStringLiteral("x-mac-japanese")}, {20127, QStringLiteral("us-ascii")},
        {20932, QStringLiteral("euc-jp")},         {50220, QStringLiteral("iso-2022-jp")},
        {50221, QStringLiteral("csISO2022JP")},    {50222, QStringLiteral("iso-2022-jp")},
        {51932, QStringLiteral("euc-jp")},         {65000, QStringLiteral("utf-7")},
        {65001, QStringLiteral("utf-8")},
    };
    return table;
}

// ICU converters that carry no "windows-NNN" alias, with the Windows number of their encoding;
// the first converter of a number is the one its name is read from.
struct TConverterCodePage
{
    const char* converter;
    TCodePage::Code codePage;
};
constexpr std::array<TConverterCodePage, 7> IcuConverterCodePages = {{
    {"euc-jp-2007", 51932},
    {"UTF-16", 1200},
    {"UTF-32LE", 12000},
    {"UTF-32", 12000},
    {"UTF-32BE", 12001},
    {"ISO-8859-1", 28591},
    {"ibm-1383_P110-1999", 936},
}};

// ICU knows an alias (in any of its standards) by its converter's name.
std::optional<QByteArray> IcuConverterOf(const QByteArray& alias)
{
    UErrorCode err = U_ZERO_ERROR;
    const char* name = ucnv_getAlias(alias.constData(), 0, &err);
    if (U_FAILURE(err) || !name || !*name)
        return std::nullopt;
    return QByteArray(name);
}

std::optional<TCodePage::Code> WindowsNumberOf(const QByteArray& alias)
{
    for (const char* prefix : {"windows-", "x-windows-"}) {
        if (!alias.startsWith(prefix))
            continue;
        bool ok = false;
        const uint number = alias.mid(qstrlen(prefix)).toUInt(&ok);
        if (ok && number > 0 && number < TCodePage::NotFound)
            return TCodePage::Code(number);
    }
    return std::nullopt;
}

// The Windows code page of a charset name, as ICU's alias data know it.
std::optional<TCodePage::Code> IcuCharsetToCodePage(const QString& charSet)
{
    // ICU matches names loosely (it skips what is not a letter or digit); a charset name is
    // printable ASCII, so anything else must not reach it.
    const bool printableAscii = std::all_of(charSet.cbegin(), charSet.cend(),
                                            [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
    if (charSet.isEmpty() || !printableAscii)
        return std::nullopt;
    const QByteArray alias = charSet.toLatin1();
    const std::optional<QByteArray> converter = IcuConverterOf(alias);
    if (!converter)
        return std::nullopt;
    for (const TConverterCodePage& known : IcuConverterCodePages) {
        if (*converter == known.converter)
            return known.codePage;
    }
    UErrorCode err = U_ZERO_ERROR;
    const uint16_t count = ucnv_countAliases(converter->constData(), &err);
    for (uint16_t i = 0; i < count && U_SUCCESS(err); ++i) {
        const char* name = ucnv_getAlias(converter->constData(), i, &err);
        if (U_FAILURE(err) || !name)
            break;
        if (auto number = WindowsNumberOf(QByteArray(name)))
            return number;
    }
    return std::nullopt;
}

// The web charset name of a Windows code page, as ICU's alias data know it: the converter's
// MIME name, else its IANA or Windows name, in lower case as web pages write them.
std::optional<QString> IcuCodePageToCharset(TCodePage::Code codePage)
{
    std::optional<QByteArray> converter = IcuConverterOf("windows-" + QByteArray::number(codePage));
    if (!converter)
        converter = IcuConverterOf("x-windows-" + QByteArray::number(codePage));
    for (const TConverterCodePage& known : IcuConverterCodePages) {
        if (!converter && known.codePage == codePage)
            converter = QByteArray(known.converter);
    }
    if (!converter)
        return std::nullopt;
    for (const char* standard : {"MIME", "IANA", "WINDOWS"}) {
        UErrorCode err = U_ZERO_ERROR;
        const char* name = ucnv_getStandardName(converter->constData(), standard, &err);
        if (U_SUCCESS(err) && name && *name)
            return AsciiLower(QString::fromLatin1(name));
    }
    return std::nullopt;
}

bool HasConverter(TCodePage::Code codePage)
{
    switch (codePage) {
    case 0: // the ANSI code page
    case 1200:
    case 1201:
    case 65001:
        return true;
    default:
        return IcuCodePage::IsSupported(codePage);
    }
}

} // namespace

TCodePage& TCodePage::GetInstance()
{
    static TCodePage instance;
    return instance;
}

TCodePage::TCodePage()
{
    for (const TAliasSeed& seed : AliasSeeds) {
        QStringList aliases;
        for (const char* alias : seed.aliases)
            aliases.append(QString::fromLatin1(alias));
        std::sort(aliases.begin(), aliases.end(), LessIgnoringCase);
        FCodePages.emplace_back(QString::number(seed.codePage), std::move(aliases));
    }
    // Sorted as text, as the look-ups have always visited them: 20127 ... 65001, then 932.
    std::sort(FCodePages.begin(), FCodePages.end(),
              [](const TAliasList& a, const TAliasList& b) { return LessIgnoringCase(a.first, b.first); });
}

TCodePage::~TCodePage() = default;

TCodePage::Code TCodePage::GetCodePage(const QString& CodeName) const
{
    const QString name = AsciiUpper(CodeName);
    for (const TAliasList& entry : FCodePages) {
        if (std::binary_search(entry.second.cbegin(), entry.second.cend(), name, LessIgnoringCase))
            return Code(entry.first.toUInt());
    }
    return CharsetToCodePage(CodeName);
}

TCodePage::Code TCodePage::GetCodePageFromString(const QString& Text)
{
    // An alias counts wherever it occurs in the text. The longest one wins, so that SHIFT_JIS is
    // not read as the JIS at its end (nor UNICODE-1-1-UTF-8 as its CODE).
    const QString text = AsciiUpper(Text);
    Code result = NotFound;
    qsizetype longest = 0;
    for (const TAliasList& entry : GetInstance().FCodePages) {
        for (const QString& alias : entry.second) {
            if (alias.size() > longest && text.contains(alias)) {
                longest = alias.size();
                result = Code(entry.first.toUInt());
            }
        }
    }
    return result;
}

TCodePage::Code TCodePage::CharsetToCodePage(const QString& CharSet)
{
    const QString name = AsciiLower(CharSet);
    if (name == u"pdc")
        return 50220;
    if (auto found = BuiltInCharsets().constFind(name); found != BuiltInCharsets().cend())
        return *found;
    return IcuCharsetToCodePage(CharSet).value_or(NotFound);
}

QString TCodePage::CodePageToCharset(Code CodePage)
{
    if (auto found = BuiltInNames().constFind(CodePage); found != BuiltInNames().cend())
        return *found;
    return IcuCodePageToCharset(CodePage).value_or(QString());
}

RawByteString TCodePage::GetPreamble(Code CodePage)
{
    if (!HasConverter(CodePage))
        throw EEncodingError(QStringLiteral("コード ページが無効です"));
    switch (CodePage) {
    case 65001:
        return {QByteArray("\xEF\xBB\xBF", 3), CP_RAWBYTES};
    case 1200:
        return {QByteArray("\xFF\xFE", 2), CP_RAWBYTES};
    case 1201:
        return {QByteArray("\xFE\xFF", 2), CP_RAWBYTES};
    default:
        return {QByteArray(), CP_RAWBYTES};
    }
}

} // namespace Utility::Common
