#include "Exceptions.h"
#include "MbcsUtils.h"
#include "StringUtility.h"
#include "TestEnv.h"
#include "UnicodeTestSupport.h"
#include "UtilityWindows.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace UnicodeTest;
using StringUtility::TUtility;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TUtilityFiles : public TempTmpDirTest
{
};

// Each group of forwarders reaches the unit that does the work.
TEST_F(TUtilityFiles, TemporaryFilesAndFoldersComeFromTheirUnit)
{
    QString fileName;
    {
        const auto file = TUtility::CreateTempFile(QStringLiteral(".csv"));
        fileName = file->GetFileName();
        EXPECT_TRUE(fileName.endsWith(u".csv"));
        EXPECT_TRUE(QFileInfo::exists(fileName));
    }
    EXPECT_FALSE(QFileInfo::exists(fileName));
    const QString source = TempPath(QStringLiteral("source.txt"));
    TUtility::SaveToFile(source, RawByteString("abc"));
    {
        const auto copy = TUtility::CreateTempFile(source, TempPath(QStringLiteral("copy.txt")));
        EXPECT_EQ(ReadAll(copy->GetFileName()), QByteArray("abc"));
    }
    EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("copy.txt"))));
    const auto folder = TUtility::CreateTempDirectory(TempDir(), false);
    EXPECT_TRUE(QFileInfo(folder->GetPath()).isDir());
    EXPECT_TRUE(QFileInfo(TUtility::CreateTempDirectory(false)->GetPath()).isDir());
}

TEST_F(TUtilityFiles, LoadAndSave)
{
    const QString path = TempPath(QStringLiteral("text.txt"));
    TUtility::SaveToFile(path, Text(u"日本"), 932);
    EXPECT_EQ(ReadAll(path), Hex("93 fa 96 7b"));
    EXPECT_EQ(TUtility::LoadFromFile(path, 932), Text(u"日本"));
    EXPECT_EQ(TUtility::LoadFromFile(path).Bytes, Hex("93 fa 96 7b"));

    // Exactly the bytes, no byte-order mark; an existing file is replaced whole.
    TUtility::SaveToFile(path, RawByteString(QByteArray("\xEF\xBB\xBFz\0y", 6)));
    EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBFz\0y", 6));
    TUtility::SaveToFile(path, RawByteString());
    EXPECT_EQ(ReadAll(path), QByteArray());
    EXPECT_THROW(TUtility::SaveToFile(TempPath(QStringLiteral("missing/x.txt")), RawByteString("a")),
                 EInOutError);
    EXPECT_THROW(TUtility::SaveToFile(QString(), RawByteString("a")), EArgumentException);
    // A name cut at a NUL would name another file: it is refused and that file kept.
    EXPECT_THROW(TUtility::SaveToFile(path + QChar(0) + u'x', RawByteString("a")), EArgumentException);
    EXPECT_EQ(ReadAll(path), QByteArray());
}

TEST_F(TUtilityFiles, LoadArrayFromFileSplitsAtLineFeeds)
{
    struct Case
    {
        QByteArray Content;
        std::vector<QByteArray> Lines;
    };
    const Case cases[] = {
        {QByteArray("a\r\nb\n"), {"a", "b", ""}},
        {QByteArray(), {""}},
        {QByteArray("a\rb"), {"ab"}},
        {QByteArray("\n\n"), {"", "", ""}},
        {QByteArray("\x82\xa0\r\n\x82\xa2"), {"\x82\xa0", "\x82\xa2"}},
    };
    const QString path = TempPath(QStringLiteral("lines.txt"));
    for (const Case& c : cases) {
        TUtility::SaveToFile(path, RawByteString(c.Content));
        for (qint32 bufferSize : {1, 64}) {
            const TRawByteStringDynArray lines = TUtility::LoadArrayFromFile(path, bufferSize);
            ASSERT_EQ(lines.size(), c.Lines.size()) << c.Content.toHex().toStdString();
            for (std::size_t i = 0; i < lines.size(); ++i)
                EXPECT_EQ(lines[i].Bytes, c.Lines[i]);
        }
    }
    EXPECT_THROW(TUtility::LoadArrayFromFile(TempPath(QStringLiteral("none.txt")), 4), EFOpenError);
}

TEST(TUtility, EncodingForwardersReachTheirUnits)
{
    EXPECT_EQ(TUtility::UnicodeToUTF16LE(Text(u"A")).Bytes, Hex("41 00"));
    EXPECT_EQ(TUtility::UnicodeToUTF16BE(Text(u"A")).Bytes, Hex("00 41"));
    EXPECT_EQ(TUtility::UnicodeToAnsi(Text(u"\u3042"), 20932).Bytes, Hex("a4 a2"));
    EXPECT_EQ(TUtility::ToUnicode(Raw("a4 a2", 20932), 20932), Text(u"\u3042"));
    EXPECT_EQ(TUtility::ToUnicode(RawByteString(Text(u"日本語のテキストです").toUtf8())),
              Text(u"日本語のテキストです"));
    EXPECT_EQ(TUtility::BytesToRawByteString(Hex("41 42")).Bytes, Hex("41 42"));
    EXPECT_EQ(TUtility::RawByteStringToBytes(RawByteString("abc"), 2), QByteArray("ab"));
    EXPECT_EQ(TUtility::MappingFixIn(Text(u"\u301C"), 20932), Text(u"\uFF5E")); // 〜 becomes ～
    EXPECT_EQ(TUtility::MappingFixOut(Text(u"\uFF5E"), 20932), Text(u"\u301C"));
    EXPECT_EQ(TUtility::GetPreamble(QStringConverter::Utf8).Bytes, Hex("ef bb bf"));
    EXPECT_TRUE(TUtility::HasUtf8Bom(Hex("ef bb bf 41")));
    EXPECT_TRUE(TUtility::HasUtf8Bom(RawByteString(Hex("ef bb bf"))));
    EXPECT_TRUE(TUtility::HasUtf16LEBom(Hex("ff fe")));
    EXPECT_TRUE(TUtility::HasUtf16LEBom(RawByteString(Hex("ff fe"))));
    EXPECT_TRUE(TUtility::HasUtf16BEBom(Hex("fe ff")));
    EXPECT_TRUE(TUtility::HasUtf16BEBom(RawByteString(Hex("fe ff"))));
    EXPECT_EQ(TUtility::EncodingToCodePage(1), 20932);
    EXPECT_EQ(TUtility::CheckCharset(RawByteString(Text(u"日本語のテキストです").toUtf8()), 1024), 65001);
    QBuffer buffer;
    buffer.setData(Text(u"日本語のテキストです").toUtf8());
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(TUtility::CheckCharset(buffer, 1024), 65001);
    EXPECT_EQ(TUtility::ToUnicode(buffer), Text(u"日本語のテキストです"));
    EXPECT_EQ(TUtility::ReadByteFromStream(buffer).Bytes, Text(u"日本語のテキストです").toUtf8());
    EXPECT_EQ(TUtility::StreamToRawByteString(buffer).Bytes, Text(u"日本語のテキストです").toUtf8());
    EXPECT_EQ(TUtility::UrlDecode(Text(u"%E3%81%82+a"), 65001).Bytes, Hex("e3 81 82 20 61"));
    EXPECT_EQ(TUtility::UrlDecode(RawByteString("%41")).Bytes, QByteArray("A"));
    EXPECT_EQ(TUtility::HtmlEscape(Text(u"<&>")), Text(u"&lt;&amp;&gt;"));
    EXPECT_EQ(TUtility::HTMLUnescape(Text(u"&lt;&#x41;")), Text(u"<A"));
    EXPECT_EQ(TUtility::ToIEConv(Raw("82 a0", 932), 932, 65001).Bytes, Hex("e3 81 82"));
    EXPECT_EQ(TUtility::Convert(Text(u"\uFF76\uFF9E"), Utility::Windows::LCMAP_FULLWIDTH), Text(u"\u30AC"));
    EXPECT_EQ(MbcsStrConv(Text(u"abc"), Utility::Windows::LCMAP_UPPERCASE), Text(u"ABC"));
    EXPECT_EQ(MbcsStrConv(Raw("b6 de", 932), Utility::Windows::LCMAP_FULLWIDTH), Raw("83 4b", 932));
    EXPECT_EQ(MbcsStrConv(Text(u"abc"), 0x7FFFFFFF), Text(u"abc")); // flags that cannot be applied
    EXPECT_NO_THROW(TUtility::OpenWebSite(QStringLiteral("nosuchscheme://nowhere"))); // a failure is silent
}

TEST(TUtility, StringListAndTrimForwardersReachTheirUnits)
{
    EXPECT_EQ(TUtility::Trim(Text(u"\u3000 a \u3000")), Text(u"a"));
    EXPECT_EQ(TUtility::TrimLeft(Text(u" a ")), Text(u"a "));
    EXPECT_EQ(TUtility::TrimRight(Text(u" a ")), Text(u" a"));
    EXPECT_EQ(TUtility::TrimNullText(Units({u'a', 0, u'b'})), Text(u"ab"));
    EXPECT_EQ(TUtility::RightPos(Text(u"ab"), Text(u"abcab")), 4);
    EXPECT_EQ(TUtility::RPos(Text(u"abcab"), Text(u"ab")), TUtility::RightPos(Text(u"ab"), Text(u"abcab")));
    const QStringList list{QStringLiteral("a"), QStringLiteral("b")};
    const TStringDynArray array{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(TUtility::StringsToStringDynArray(list), array);
    EXPECT_EQ(TUtility::GetStringArrayFromStringList(list), array);
    EXPECT_EQ(TUtility::StringDynArrayToStrings(array), list);
    QStringList target{QStringLiteral("z")};
    TUtility::AddStringsFromStringDynArray(target, array);
    EXPECT_EQ(target, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(TUtility::ListToArray(QList<QString>(list)), array);
    EXPECT_EQ(TUtility::ListToArray(QList<RawByteString>{RawByteString("x")}).size(), 1u);
    EXPECT_EQ(TUtility::Join(array, QStringLiteral(",")), QStringLiteral("a,b"));
    EXPECT_EQ(TUtility::Join(list, QStringLiteral(",")), QStringLiteral("a,b"));
    QStringList swapped = list;
    TUtility::StringListSwap(swapped, 0, 1);
    EXPECT_EQ(swapped, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_THROW(TUtility::StringListSwap(swapped, 0, 2), EListError);
    EXPECT_THROW(TUtility::StringListSwap(swapped, -1, 0), EListError);
    EXPECT_TRUE(TUtility::Has({3, 5, 7}, 5));
    EXPECT_FALSE(TUtility::Has({}, 5));
}

TEST(TUtility, RegularExpressions)
{
    EXPECT_EQ(TUtility::GetRegexText(Text(u"id=42"), Text(u"id=(\\d+)")), Text(u"42"));
    EXPECT_EQ(TUtility::GetRegexTextList(Text(u"a-b"), Text(u"(\\w)-(\\w)")),
              (TStringDynArray{Text(u"a"), Text(u"b")}));
    EXPECT_TRUE(TUtility::ValidateRegexp(Text(u"^a+$")));
    EXPECT_FALSE(TUtility::ValidateRegexp(Text(u"(a")));
    EXPECT_TRUE(TUtility::IsMatchRegex(Text(u"xxabc"), Text(u"b")));
    EXPECT_FALSE(TUtility::IsMatchRegex(Text(u"xyz"), Text(u"a*"))); // an empty match does not count
    EXPECT_THROW(TUtility::IsMatchRegex(Text(u"x"), Text(u"(")), ERegularExpressionError);
    EXPECT_TRUE(TUtility::IsUrl(Text(u"https://example.com/a/b?x=1&y=%20#top")));
    EXPECT_TRUE(TUtility::IsUrl(Text(u"http://a")));
    EXPECT_FALSE(TUtility::IsUrl(Text(u"https://example.com/a b")));
    EXPECT_FALSE(TUtility::IsUrl(Text(u"https://example.com/\u65E5")));
    EXPECT_FALSE(TUtility::IsUrl(Text(u"ftp://example.com/")));
    EXPECT_FALSE(TUtility::IsUrl(Text(u"https://")));
}

TEST(TUtility, BytesAndPercentEncoding)
{
    EXPECT_EQ(TUtility::HTTPEncode(RawByteString("AZaz09-._")).Bytes, QByteArray("AZaz09-._"));
    EXPECT_EQ(TUtility::HTTPEncode(RawByteString("a b/c~")).Bytes, QByteArray("a%20b%2Fc%7E"));
    EXPECT_EQ(TUtility::HTTPEncode(RawByteString(QByteArray("a\0b", 3))).Bytes, QByteArray("a"));
    EXPECT_EQ(TUtility::HTTPEncode(Raw("e3", 65001)).Bytes, QByteArray("%E3"));
    EXPECT_EQ(TUtility::UrlEncode(QString(), 65001), QString());
    EXPECT_EQ(TUtility::UrlEncode(Text(u"\u3042 a"), 65001), Text(u"%E3%81%82%20a"));
    EXPECT_EQ(TUtility::UrlEncode(Text(u"\u3042 a"), 932), Text(u"%82%A0%20a"));
    EXPECT_EQ(TUtility::UrlEncode(Text(u"A"), 1201), Text(u"")); // UTF-16 bytes end at their first zero
    EXPECT_EQ(TUtility::UpperCase(Raw("61 7a 82 a0 e9", 932)), Raw("41 5a 82 a0 e9", 932));
    EXPECT_EQ(TUtility::LowerCase(Raw("41 5a 82 a0 c9", 932)), Raw("61 7a 82 a0 c9", 932));
    EXPECT_EQ(TUtility::PosEx(Text(u"b"), Text(u"abcb"), 3), 4);
    EXPECT_EQ(TUtility::PosEx(Text(u"b"), Text(u"abcb"), 5), 0);
    EXPECT_EQ(TUtility::PosEx(Text(u"b"), Text(u"abcb"), 0), 2);
    EXPECT_EQ(TUtility::PosEx(QString(), Text(u"abcb"), 1), 0);
    EXPECT_EQ(TUtility::PosEx(RawByteString("b"), RawByteString("abcb"), 3), 4);
    EXPECT_EQ(TUtility::UniToRaw(Text(u"A\u3042")).Bytes, Hex("41 42"));
    EXPECT_TRUE(TUtility::IsAsciiOnly(RawByteString()));
    EXPECT_TRUE(TUtility::IsAsciiOnly(RawByteString("abc~\x7f")));
    EXPECT_FALSE(TUtility::IsAsciiOnly(Raw("61 80", 932)));
    EXPECT_TRUE(TUtility::IsAsciiOnly(Text(u"abc")));
    EXPECT_FALSE(TUtility::IsAsciiOnly(Text(u"caf\u00E9")));
    EXPECT_EQ(TUtility::CheckFileBom(Raw("ef bb bf", 932)), 65001);
    EXPECT_EQ(TUtility::CheckFileBom(Raw("ef bb", 932)), 0);
    EXPECT_EQ(TUtility::CheckFileBom(Raw("ff fe 00 00", 932)), 1200);
    EXPECT_EQ(TUtility::CheckFileBom(Raw("fe ff 00 41", 932)), 1201);
    EXPECT_EQ(TUtility::CheckFileBom(RawByteString()), 0);
}

TEST(TUtility, CheckEncodingOfBytesAndStreams)
{
    const QByteArray euc = TUtility::UnicodeToAnsi(Text(u"日本語のテキストです。漢字とかな。"), 20932).Bytes;
    EXPECT_EQ(TUtility::CheckEncoding(RawByteString(euc), 1024), 20932);
    EXPECT_EQ(TUtility::CheckEncoding(RawByteString("+ZeVnLIqe-"), 1024), 65000); // UTF-7 only for bytes
    QBuffer utf7;
    utf7.setData("+ZeVnLIqe-");
    utf7.open(QIODevice::ReadOnly);
    utf7.seek(5);
    EXPECT_NE(TUtility::CheckEncoding(utf7, 1024), 65000);
    QBuffer stream;
    stream.setData(euc);
    stream.open(QIODevice::ReadOnly);
    stream.seek(3); // read from the start whatever the position
    EXPECT_EQ(TUtility::CheckEncoding(stream, 1 << 20), 20932);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_EQ(TUtility::CheckEncoding(empty, 100), TUtility::CheckEncoding(RawByteString(), 100));
}

TEST(TUtility, TextRulesOfTheFacade)
{
    struct Case
    {
        const char16_t* In;
        const char16_t* Out;
    };
    for (const Case& c :
         {Case{u"ｶﾞｷﾞ", u"ガギ"}, Case{u"ｶ ﾞ", u"カ ゛"}, Case{u"ﾊﾟﾝ", u"パン"}, Case{u"ABC", u"ABC"},
          Case{u"ｳﾞｧｲｵﾘﾝ", u"ヴァイオリン"}, Case{u"ﾎﾟﾟ", u"ポ゜"}, Case{u"ｱﾟ", u"ア゜"},
          Case{u"｡｢ｰ｣､･ｦ", u"。「ー」、・ヲ"}, Case{u"ガ漢字～〜", u"ガ漢字～〜"}, Case{u"", u""}}) {
        EXPECT_EQ(TUtility::ToZenkaku(Text(c.In)), Text(c.Out)) << QString::fromUtf16(c.In).toStdString();
    }
    EXPECT_EQ(TUtility::ConvertFileSystemName(Text(u"a/b")), Text(u"a\uFF0Fb"));
    EXPECT_EQ(TUtility::ConvertFileSystemName(Text(u"\\:*?\"<>|\t\r\n\x01")),
              Text(u"\uFFE5\uFF1A\uFF0A\uFF1F\u201D\uFF1C\uFF1E\uFF5C\x01"));
    EXPECT_TRUE(TUtility::IsInt(Text(u"123")));
    EXPECT_FALSE(TUtility::IsInt(Text(u"-1")));
    EXPECT_FALSE(TUtility::IsInt(Text(u"12a")));
    EXPECT_FALSE(TUtility::IsInt(QString()));
    EXPECT_FALSE(TUtility::IsInt(Text(u"\uFF11")));
    EXPECT_EQ(TUtility::ExtractQuoted(Text(u"\"a\"\"b\"c"), u'"'), Text(u"a\"b"));
    EXPECT_EQ(TUtility::ExtractQuoted(Text(u"'open"), u'\''), Text(u"open"));
    EXPECT_EQ(TUtility::ExtractQuoted(Text(u"x'a'"), u'\''), QString());
    EXPECT_EQ(TUtility::ExtractQuoted(QString(), u'\''), QString());
    EXPECT_EQ(TUtility::ExtractFileBaseName(Text(u"/dir/report.tar.gz")), Text(u"report.tar"));
    EXPECT_EQ(TUtility::ExtractFileBaseName(Text(u"/dir/name")), Text(u"name"));
    EXPECT_EQ(TUtility::ExtractFileBaseName(Text(u"/dir/.hidden")), QString());
    EXPECT_EQ(TUtility::ExtractFileBaseName(QString()), QString());
    EXPECT_TRUE(TUtility::IsSingleLengthChar(u'A'));
    EXPECT_TRUE(TUtility::IsSingleLengthChar(u'\uFF76'));
    EXPECT_TRUE(TUtility::IsSingleLengthChar(u'\u00A7')); // ambiguous counts single here
    EXPECT_FALSE(TUtility::IsSingleLengthChar(u'\u3042'));
    EXPECT_FALSE(TUtility::IsSingleLengthChar(u'\uFF5E'));
    EXPECT_FALSE(TUtility::IsWOW64());
}

TEST(TUtility, CommandLinesAndSystemMessages)
{
    EXPECT_EQ(TUtility::ParseCommandLine(QString()), TStringDynArray());
    EXPECT_EQ(TUtility::ParseCommandLine(Text(u"  a  \"b c\"\td ")),
              (TStringDynArray{Text(u"a"), Text(u"b c"), Text(u"d")}));
    EXPECT_EQ(TUtility::ParseCommandLine(Text(u"a\\\\\"b c\" \\\"x \\y \"\"")),
              (TStringDynArray{Text(u"a\\b c"), Text(u"\"x"), Text(u"\\y"), QString()}));
    EXPECT_EQ(TUtility::ParseCommandLine(Text(u"\"say \"\"hi\"\"\"")),
              (TStringDynArray{Text(u"say \"hi\"")}));
    EXPECT_EQ(TUtility::ParseCommandLine(Text(u"\"unclosed arg")), (TStringDynArray{Text(u"unclosed arg")}));
    EXPECT_FALSE(TUtility::GetErrorMessage(2).isEmpty()); // no such file or directory
    EXPECT_EQ(TUtility::GetErrorMessage(2), TUtility::Trim(TUtility::GetErrorMessage(2)));
    EXPECT_TRUE(TUtility::GetErrorMessage(999999).isEmpty());
    EXPECT_TRUE(TUtility::GetErrorMessage(0xFFFFFFFF).isEmpty());
    errno = 2;
    EXPECT_EQ(TUtility::GetLastErrorMessage(), TUtility::GetErrorMessage(2));
}

} // namespace
