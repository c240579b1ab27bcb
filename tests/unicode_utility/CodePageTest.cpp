#include "CodePage.h"

#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

using Utility::Common::TCodePage;

namespace {

const TCodePage::Code NotFound = 65535;

struct AliasRow
{
    TCodePage::Code codePage;
    std::vector<const char*> aliases;
};

const std::vector<AliasRow> AliasTable = {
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
};

TEST(CodePage, InstanceIsCreatedOnce)
{
    EXPECT_EQ(&TCodePage::GetInstance(), &TCodePage::GetInstance());
}

TEST(CodePage, AliasTableIsVisitedInTextOrder)
{
    QStringList order;
    for (const auto& entry : TCodePage::GetInstance().CodePages()) {
        order << entry.first;
        // Each list is upper case and sorted.
        QStringList sorted = entry.second;
        sorted.sort();
        EXPECT_EQ(entry.second, sorted) << entry.first.toStdString();
        for (const QString& alias : entry.second)
            EXPECT_EQ(alias, alias.toUpper());
    }
    EXPECT_EQ(order, QStringList({"20127", "20932", "50220", "50221", "65000", "65001", "932"}));
}

TEST(CodePage, GetCodePageKnowsEveryAliasInAnyCase)
{
    const TCodePage& codePages = TCodePage::GetInstance();
    for (const AliasRow& row : AliasTable) {
        for (const char* alias : row.aliases) {
            const QString name = QString::fromLatin1(alias);
            EXPECT_EQ(codePages.GetCodePage(name), row.codePage) << alias;
            EXPECT_EQ(codePages.GetCodePage(name.toLower()), row.codePage) << alias;
        }
    }
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("Shift_JIS")), 932);
}

TEST(CodePage, GetCodePageFallsBackOnCharsetNames)
{
    const TCodePage& codePages = TCodePage::GetInstance();
    // The alias table answers 20932 where the charset table says 51932.
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("euc-jp")), 20932);
    EXPECT_EQ(TCodePage::CharsetToCodePage(QStringLiteral("euc-jp")), 51932);
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("x-mac-japanese")), 10001);
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("PDC")), 50220);
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("windows-1252")), 1252);
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("no-such-charset")), NotFound);
    EXPECT_EQ(codePages.GetCodePage(QString()), NotFound);
    // Only ASCII letters are folded: the long s must not turn "ſjis" into SJIS.
    EXPECT_EQ(codePages.GetCodePage(QStringLiteral("ſjis")), NotFound);
}

struct CharsetCase
{
    const char* name;
    TCodePage::Code codePage;
};

TEST(CodePage, CharsetToCodePage)
{
    const CharsetCase cases[] = {
        // the names the program meets, as the Windows charset database answers them
        {"pdc", 50220},
        {"PDC", 50220},
        {"shift_jis", 932},
        {"MS_Kanji", 932},
        {"csShiftJIS", 932},
        {"csWindows31J", 932},
        {"shift-jis", 932},
        {"x-ms-cp932", 932},
        {"x-sjis", 932},
        {"x-mac-japanese", 10001},
        {"us-ascii", 20127},
        {"iso-2022-jp", 50220},
        {"CSISO2022JP", 50221},
        {"euc-jp", 51932},
        {"EUC-JP", 51932},
        {"utf-7", 65000},
        {"UTF-8", 65001},
        // the rest from ICU's alias data
        {"ujis", 51932},
        {"windows-31j", 932},
        {"big5", 950},
        {"ks_c_5601-1987", 949},
        {"gb2312", 936},
        {"iso-8859-1", 28591},
        {"ISO-8859-2", 28592},
        {"koi8-r", 20866},
        {"windows-1252", 1252},
        {"utf-16le", 1200},
        {"utf-16be", 1201},
        {"utf-16", 1200},
        {"utf-32be", 12001},
        {"unicode-2-0-utf-8", 65001},
        // unknown
        {"no-such-charset", NotFound},
        {"", NotFound},
        {"日本語", NotFound},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(TCodePage::CharsetToCodePage(QString::fromUtf8(c.name)), c.codePage) << c.name;
}

TEST(CodePage, CodePageToCharset)
{
    const CharsetCase cases[] = {
        {"shift_jis", 0},
        {"shift_jis", 932},
        {"x-mac-japanese", 10001},
        {"us-ascii", 20127},
        {"euc-jp", 20932},
        {"euc-jp", 51932},
        {"iso-2022-jp", 50220},
        {"csISO2022JP", 50221},
        {"iso-2022-jp", 50222},
        {"utf-7", 65000},
        {"utf-8", 65001},
        // from ICU's alias data
        {"windows-1252", 1252},
        {"big5", 950},
        {"utf-16le", 1200},
        {"utf-16be", 1201},
        {"utf-32le", 12000},
        {"koi8-r", 20866},
        {"iso-8859-1", 28591},
        {"", 12345},
        {"", 65535},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(TCodePage::CodePageToCharset(c.codePage), QString::fromLatin1(c.name)) << c.codePage;
}

// Every name a code page gives must lead back to it, or the mail header round trip breaks.
TEST(CodePage, CharsetNamesLeadBack)
{
    for (TCodePage::Code cp : {932, 20127, 50220, 50221, 51932, 65000, 65001, 1252, 950, 1200, 1201, 28591}) {
        const QString name = TCodePage::CodePageToCharset(cp);
        ASSERT_FALSE(name.isEmpty()) << cp;
        EXPECT_EQ(TCodePage::CharsetToCodePage(name), cp) << cp << " " << name.toStdString();
    }
}

TEST(CodePage, GetCodePageFromString)
{
    const CharsetCase cases[] = {
        {"text/html; charset=euc-jp", 20932},
        {"Content-Type: text/plain; charset=\"ISO-2022-JP\"", 50220},
        {"<meta charset=utf-8>", 65001},
        {"encoding: UNICODE-1-1-UTF-8", 65001},
        // The longest alias wins over the short ones inside it.
        {"charset=Shift_JIS", 932},
        {"charset=x-euc-jp", 20932},
        {"charset=_iso-2022-jp$ESC", 50221},
        {"ISO-2022-JP-2", 50220},
        {"文字コードはSJISです", 932},
        {"plain US-ASCII text", 20127},
        // An alias counts inside longer words too: US in STATUS, CODE in DECODED, SJIS in XSJISX.
        {"STATUS: DECODED", 20127},
        {"charset=xsjisx", 932},
        {"charset=Shift_JIS2004", 932},
        {"no alias here", NotFound},
        {"", NotFound},
    };
    for (const CharsetCase& c : cases)
        EXPECT_EQ(TCodePage::GetCodePageFromString(QString::fromUtf8(c.name)), c.codePage) << c.name;
}

TEST(CodePage, GetPreamble)
{
    const struct
    {
        TCodePage::Code codePage;
        const char* hex;
    } cases[] = {
        {65001, "efbbbf"}, {1200, "fffe"}, {1201, "feff"}, {0, ""},     {932, ""},  {20932, ""},
        {51932, ""},       {50220, ""},    {65000, ""},    {20127, ""}, {1252, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCodePage::GetPreamble(c.codePage).Bytes, QByteArray::fromHex(c.hex)) << c.codePage;
}

TEST(CodePage, GetPreambleRejectsCodePagesWithoutConverter)
{
    for (TCodePage::Code cp : {12000, 12001, 12345, 65535}) {
        try {
            TCodePage::GetPreamble(cp);
            ADD_FAILURE() << cp << " gave a preamble";
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("コード ページが無効です"));
        }
    }
}

} // namespace
