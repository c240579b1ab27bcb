#include "StringUtility.h"
#include "UnicodeTestSupport.h"

#include <gtest/gtest.h>

using namespace UnicodeTest;
using StringUtility::TReturnCode;
using StringUtility::TUtility;

namespace {

TStringDynArray Strings(std::initializer_list<const char16_t*> items)
{
    TStringDynArray result;
    for (const char16_t* item : items)
        result.push_back(Text(item));
    return result;
}

TRawByteStringDynArray Bytes(std::initializer_list<const char*> items)
{
    TRawByteStringDynArray result;
    for (const char* item : items)
        result.emplace_back(QByteArray(item), 932);
    return result;
}

struct SplitCase
{
    const char16_t* Text;
    std::vector<const char16_t*> Seps;
    bool Ret;
    std::vector<const char16_t*> Pieces;
};

TEST(TUtilityLines, SplitTable)
{
    const SplitCase cases[] = {
        {u"a,b,", {u","}, false, {u"a", u"b", u""}},
        {u"a,,b", {u","}, false, {u"a", u"", u"b"}},
        {u"a,,b", {u","}, true, {u"a,", u",", u"b"}},
        {u"", {u","}, false, {u""}},
        {u"a,b", {u""}, false, {u"a,b"}},
        {u"a<>b<>", {u"<>"}, true, {u"a<>", u"b<>", u""}},
        {u"a;b,c;", {u",", u";"}, false, {u"a", u"b", u"c"}},
        {u"a;b,c;", {u",", u";"}, true, {u"a;", u"b,", u"c;"}},
        {u"", {u",", u";"}, false, {}},
        {u"a,b", {}, false, {u"a,b"}},
        {u"", {}, false, {}},
        // On the same position the earlier listed separator wins.
        {u"a\r\nb", {u"\r\n", u"\r"}, true, {u"a\r\n", u"b"}},
        {u"a\r\nb", {u"\r", u"\r\n"}, true, {u"a\r", u"\nb"}},
        {u"a,b", {u"", u","}, false, {u"a", u"b"}},
        {u"日本,語", {u",", u"本"}, false, {u"日", u"", u"語"}},
    };
    for (const SplitCase& c : cases) {
        TStringDynArray seps;
        for (const char16_t* sep : c.Seps)
            seps.push_back(Text(sep));
        TStringDynArray expected;
        for (const char16_t* piece : c.Pieces)
            expected.push_back(Text(piece));
        const TStringDynArray got = seps.size() == 1 && c.Seps.size() == 1
                                        ? TUtility::Split(Text(c.Text), seps.front(), c.Ret)
                                        : TUtility::Split(Text(c.Text), seps, c.Ret);
        EXPECT_EQ(got, expected) << QString::fromUtf16(c.Text).toStdString();
        // The byte-string forms answer alike.
        TRawByteStringDynArray byteSeps;
        for (const QString& sep : seps)
            byteSeps.emplace_back(sep.toUtf8(), 65001);
        TRawByteStringDynArray byteExpected;
        for (const QString& piece : expected)
            byteExpected.emplace_back(piece.toUtf8(), 65001);
        const RawByteString bytes(Text(c.Text).toUtf8(), 65001);
        const TRawByteStringDynArray byteGot = byteSeps.size() == 1
                                                   ? TUtility::Split(bytes, byteSeps.front(), c.Ret)
                                                   : TUtility::Split(bytes, byteSeps, c.Ret);
        EXPECT_EQ(byteGot, byteExpected) << QString::fromUtf16(c.Text).toStdString();
    }
}

TEST(TUtilityLines, SplitLineTakesCrLfAsOneBreak)
{
    EXPECT_EQ(TUtility::SplitLine(Text(u"one\r\ntwo\nthree\r")), Strings({u"one", u"two", u"three"}));
    EXPECT_EQ(TUtility::SplitLine(Text(u"\r\n\r\n")), Strings({u"", u""}));
    EXPECT_EQ(TUtility::SplitLine(Text(u"a\n\nb")), Strings({u"a", u"", u"b"}));
    EXPECT_EQ(TUtility::SplitLine(Text(u"no breaks")), Strings({u"no breaks"}));
    EXPECT_EQ(TUtility::SplitLine(QString()), TStringDynArray());
    EXPECT_EQ(TUtility::SplitLine(RawByteString("one\r\ntwo\n\x82\xa0\r", 932)),
              Bytes({"one", "two", "\x82\xa0"}));
}

TEST(TUtilityLines, JoinAllForms)
{
    EXPECT_EQ(TUtility::Join(TRawByteStringDynArray(), RawByteString(",")), RawByteString());
    EXPECT_EQ(TUtility::Join(Bytes({"a"}), RawByteString(",")), RawByteString("a", 932));
    EXPECT_EQ(TUtility::Join(Bytes({"a", "", "b"}), RawByteString(", ")), RawByteString("a, , b", 932));

    const QStringList list{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    QStringListIterator all(list);
    EXPECT_EQ(TUtility::Join(all, QStringLiteral("-")), QStringLiteral("x-y-z"));
    QStringListIterator rest(list);
    rest.next();
    EXPECT_EQ(TUtility::Join(rest, QStringLiteral("-")), QStringLiteral("y-z"));
    QStringListIterator none(list);
    none.toBack();
    EXPECT_EQ(TUtility::Join(none, QStringLiteral("-")), QString());

    StringUtility::TRawByteStringsEnumerator items(Bytes({"a", "b"}));
    EXPECT_EQ(TUtility::Join(items, RawByteString("+")), RawByteString("a+b", 932));
    StringUtility::TRawByteStringsEnumerator empty{TRawByteStringDynArray()};
    EXPECT_EQ(TUtility::Join(empty, RawByteString("+")), RawByteString());
}

TEST(TUtilityLines, CountAndCheckReturn)
{
    EXPECT_EQ(TUtility::CountString(Text(u"ababab"), Text(u"aba")), 1);
    EXPECT_EQ(TUtility::CountString(Text(u"aaaa"), Text(u"aa")), 2);
    EXPECT_EQ(TUtility::CountString(Text(u"abc"), QString()), 0);
    EXPECT_EQ(TUtility::CountString(RawByteString("aaaa"), RawByteString("aa")), 2);

    struct Case
    {
        const char16_t* Text;
        TReturnCode Code;
    };
    for (const Case& c :
         {Case{u"a\r\nb\r\nc\nd", TReturnCode::IS_RETURN_CRLF},
          Case{u"a\r\nb\nc\nd", TReturnCode::IS_RETURN_LF}, Case{u"a\r\nb\nc", TReturnCode::IS_RETURN_LF},
          Case{u"a\rb\nc", TReturnCode::IS_RETURN_CRLF}, Case{u"a\rb\rc\nd", TReturnCode::IS_RETURN_CR},
          Case{u"abc", TReturnCode::IS_RETURN_CRLF}, Case{u"", TReturnCode::IS_RETURN_CRLF},
          Case{u"\n", TReturnCode::IS_RETURN_LF}}) {
        EXPECT_EQ(TUtility::CheckReturn(Text(c.Text)), c.Code) << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(TUtility::CheckReturn(RawByteString(Text(c.Text).toUtf8())), c.Code);
    }
}

TEST(TUtilityLines, LineBreakRemovalAndConversion)
{
    EXPECT_EQ(TUtility::DeleteReturn(Text(u"a\r\nb\rc\nd")), Text(u"abcd"));
    EXPECT_EQ(TUtility::DeleteLastReturn(Text(u"a\r\nb\n\r\n\r")), Text(u"a\r\nb"));
    EXPECT_EQ(TUtility::DeleteLastReturn(Text(u"\r\n")), QString());
    EXPECT_EQ(TUtility::DeleteLastReturn(Text(u"a \t")), Text(u"a \t"));
    EXPECT_EQ(TUtility::Crlf2Br(Text(u"a\r\nb\n\rc")), Text(u"a<br />b<br /><br />c"));

    struct Case
    {
        const char16_t* In;
        const char16_t* Out;
    };
    for (const Case& c :
         {Case{u"a\n\n\nb", u"a\nb"}, Case{u"a\r\r\rb", u"a\r\r\rb"}, Case{u"a\r\n\r\n\nb", u"a\r\nb"},
          Case{u"a\n\r\nb", u"a\nb"}, Case{u"a\n \nb", u"a\n \nb"}, Case{u"\n\n", u"\n"},
          Case{u"a\r\n\rb", u"a\r\n\rb"}, Case{u"", u""}}) {
        EXPECT_EQ(TUtility::DeleteBlankLine(Text(c.In)), Text(c.Out))
            << QString::fromUtf16(c.In).toStdString();
    }
}

TEST(TUtilityLines, TrimMultiLineKeepsBreaksAsTheyWere)
{
    EXPECT_EQ(TUtility::TrimMultiLine(Text(u"  a  \r\n\u3000b\u3000\r c \n  ")), Text(u"a\r\nb\rc\n"));
    EXPECT_EQ(TUtility::TrimMultiLine(Text(u"\tx\t")), Text(u"\tx\t")); // only blanks are trimmed
    EXPECT_EQ(TUtility::TrimMultiLine(QString()), QString());
}

TEST(TUtilityLines, WordRapBreaksBeforeTheCharacterThatOverflows)
{
    const QString crlf = QStringLiteral("\r\n");
    struct Case
    {
        const char16_t* In;
        qint32 Length;
        const char16_t* Out;
    };
    const Case cases[] = {
        {u"abcdefgh", 4, u"abcd\r\nefgh"},
        {u"\u3042\u3044\u3046", 4, u"\u3042\u3044\r\n\u3046"},
        {u"ab\tcd", 4, u"ab\tcd"},           // TAB adds no width
        {u"abcd\tx", 4, u"abcd\r\n\tx"},     // but breaks at a full line
        {u"ab\r\ncdef", 4, u"ab\r\ncdef"},   // a break restarts the count
        {u"abc\u3042", 4, u"abc\r\n\u3042"}, // a wide character does not fit in one cell
        {u"\uFF76\uFF9E\uFF76\uFF9E\uFF76", 4, u"\uFF76\uFF9E\uFF76\uFF9E\r\n\uFF76"}, // half-width kana
        {u"\uFF5E\u301C\uFF5E", 4, u"\uFF5E\u301C\r\n\uFF5E"},
        {u"\u00A7\u00A7\u00A7", 4, u"\u00A7\u00A7\r\n\u00A7"}, // ambiguous counts two here
        {u"abcd\U0001F600", 4, u"abcd\r\n\U0001F600"},         // a pair is never split
        {u"abc", 0, u"abc"},
        {u"", 4, u""},
        {u"\u3042\u3044", 1, u"\r\n\u3042\r\n\u3044"},
        {u"abc", -1, u"abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TUtility::WordRapSingleLine(Text(c.In), c.Length, crlf), Text(c.Out))
            << QString::fromUtf16(c.In).toStdString();
        EXPECT_EQ(TUtility::WordRap(Text(c.In), c.Length, crlf), Text(c.Out));
    }
}

TEST(TUtilityLines, SetByteLengthCutsByDisplayWidth)
{
    struct Case
    {
        const char16_t* In;
        qint32 Count;
        const char16_t* Out;
    };
    for (const Case& c :
         {Case{u"\u3042\u3044\u3046", 5, u"\u3042\u3044"}, Case{u"\u3042\u3044\u3046", 0, u""},
          Case{u"abc", 10, u"abc"}, Case{u"\u3042", 1, u""}, Case{u"a\u3042", 2, u"a"},
          Case{u"\uFF76\uFF9E\uFF76", 2, u"\uFF76\uFF9E"}, Case{u"\uFF5E\u301C", 3, u"\uFF5E"},
          Case{u"\u00A7a", 1, u""}, Case{u"abc", -1, u""}, Case{u"", 3, u""},
          // A pair is one character: kept whole or dropped whole.
          Case{u"\U0001F600b", 1, u"\U0001F600"}, Case{u"a\U00020B9F", 2, u"a"},
          Case{u"a\U00020B9Fc", 3, u"a\U00020B9F"}}) {
        EXPECT_EQ(TUtility::SetByteLength(Text(c.In), c.Count), Text(c.Out))
            << QString::fromUtf16(c.In).toStdString();
    }
    EXPECT_EQ(TUtility::SetByteLength(Units({u'a', 0xD800}), 1), Text(u"a"));
}

TEST(TUtilityLines, OtherShaping)
{
    EXPECT_EQ(TUtility::DequotedStr(Text(u"\"\"x\""), u'"'), Text(u"x"));
    EXPECT_EQ(TUtility::DequotedStr(Text(u"\"a\"\"b\""), u'"'), Text(u"a\"\"b"));
    EXPECT_EQ(TUtility::DequotedStr(Text(u"\"\"\""), u'"'), QString());
    EXPECT_EQ(TUtility::ToCommaText(Text(u"1000")), Text(u"1,000"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"999")), Text(u"999"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"abc12345")), Text(u"abc12,345"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"1234567")), Text(u"1,234,567"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"-1234")), Text(u"-1,234"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"12345.6789")), Text(u"12,345.6,789"));
    EXPECT_EQ(TUtility::ToCommaText(Text(u"\uFF11\uFF12\uFF13\uFF14 1234 \u00A51000")),
              Text(u"\uFF11\uFF12\uFF13\uFF14 1,234 \u00A51,000"));
    EXPECT_EQ(TUtility::ToCommaText(QString()), QString());
    EXPECT_EQ(TUtility::Capitalize(Text(u"hELLO wORLD")), Text(u"Hello world"));
    EXPECT_EQ(TUtility::Capitalize(Text(u"1abc")), Text(u"1abc"));
    EXPECT_EQ(TUtility::Capitalize(Text(u"\u00C9T\u00C9")), Text(u"\u00C9t\u00C9"));
    EXPECT_EQ(TUtility::Capitalize(QString()), QString());
    EXPECT_EQ(TUtility::GetRangeText(Text(u"name=[value]"), Text(u"["), Text(u"]")), Text(u"value"));
    EXPECT_EQ(TUtility::GetRangeText(Text(u"name=[value]"), Text(u"{"), Text(u"]")), Text(u"name=[value"));
    EXPECT_EQ(TUtility::GetRangeText(Text(u"name=[value]"), QString(), QString()), Text(u"name=[value]"));
    EXPECT_EQ(TUtility::GetRangeText(Text(u"a]b[c]"), Text(u"["), Text(u"]")), Text(u"c"));
    EXPECT_EQ(TUtility::RemoveHtmlTag(Text(u"a<b>x</b>y")), Text(u"axy"));
    EXPECT_EQ(TUtility::RemoveHtmlTag(Text(u"<p class=\"x\">\u65E5\u672C</p>")), Text(u"\u65E5\u672C"));
    // Unbalanced brackets end the removal instead of looping.
    EXPECT_EQ(TUtility::RemoveHtmlTag(Text(u"a<b")), Text(u"a<b"));
    EXPECT_EQ(TUtility::RemoveHtmlTag(Text(u"a>b<c>d<e")), Text(u"a>bd<e"));
}

} // namespace
