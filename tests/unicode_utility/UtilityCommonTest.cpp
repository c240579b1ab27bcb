#include "UtilityCommon.h"
#include "Exceptions.h"
#include "MbcsUtils.h"
#include "TestEnv.h"
#include "UnicodeTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using Utility::Common::TFileUtils;
using Utility::Common::TStringUtils;

using namespace UnicodeTest;

namespace {

const QString Extensions = Text(u"①㈱髙﨑");

// A device whose size promises more than it delivers, as a download whose announced length
// exceeds its body does.
class ShortReadDevice : public QIODevice
{
public:
    ShortReadDevice(QByteArray content, qint64 claimedSize)
        : FContent(std::move(content)), FClaimedSize(claimedSize)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return FClaimedSize; }
    bool seek(qint64 pos) override
    {
        FOffset = pos;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::clamp<qint64>(FContent.size() - FOffset, 0, maxSize);
        std::memcpy(data, FContent.constData() + FOffset, size_t(count));
        FOffset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FContent;
    qint64 FClaimedSize;
    qint64 FOffset = 0;
};

struct DecodeCase
{
    const char* Bytes;
    quint16 CodePage;
    const char16_t* Expected;
    friend std::ostream& operator<<(std::ostream& os, const DecodeCase& c)
    {
        return os << "cp " << c.CodePage << " [" << c.Bytes << "]";
    }
};

class DecodeByCodePage : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(DecodeByCodePage, DropsOnlyTheCodePagesOwnMarkAndAppliesItsFix)
{
    const DecodeCase c = GetParam();
    EXPECT_EQ(TStringUtils::ToUnicode(RawByteString(Hex(c.Bytes)), c.CodePage), Text(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Decoding, DecodeByCodePage,
    ::testing::Values(DecodeCase{"ef bb bf e3 81 82", 65001, u"あ"}, DecodeCase{"e3 81 82", 65001, u"あ"},
                      DecodeCase{"ff fe 41 00", 1200, u"A"}, DecodeCase{"41 00", 1200, u"A"},
                      DecodeCase{"fe ff 00 41", 1201, u"A"}, DecodeCase{"fe ff 41 00", 1200, u"\uFFFEA"},
                      DecodeCase{"ff fe 1c 30", 1200, u"\uFF5E"}, DecodeCase{"e3 80 9c", 65001, u"\uFF5E"},
                      DecodeCase{"a1 c1 a1 dd", 20932, u"\uFF5E\uFF0D"},
                      DecodeCase{"a1 c1", 51932, u"\uFF5E"}, DecodeCase{"81 60 87 40", 932, u"\uFF5E①"},
                      DecodeCase{"1b 24 42 21 41 1b 28 42", 50220, u"\uFF5E"},
                      DecodeCase{"ff fe 00 00 41 00 00 00", 12000, u"\uFEFFA"},
                      DecodeCase{"41 82 a0 ff", 65535, u"A\u0082\u00A0\u00FF"},
                      DecodeCase{"ef bb bf", 65001, u""}, DecodeCase{"", 932, u""},
                      DecodeCase{"", 65535, u""}));

TEST(TStringUtilsDecode, MarkOfAnotherCodePageGoesToTheConverter)
{
    const RawByteString bytes(Hex("ef bb bf a4 a2"));
    EXPECT_EQ(TStringUtils::ToUnicode(bytes, 20932), AnsiToUTF16(bytes, 20932));
    EXPECT_NE(TStringUtils::ToUnicode(bytes, 20932), Text(u"あ"));
}

TEST(TStringUtilsDecode, DetectionPicksTheCodePage)
{
    // ISO-2022-JP has no IBM extensions: ① and ㈱ only.
    const QString text = Text(u"楽天ランキング～①㈱");
    for (quint16 cp : {932, 20932, 50220, 65001}) {
        const RawByteString bytes = TStringUtils::UnicodeToAnsi(text, cp);
        EXPECT_EQ(TStringUtils::CheckCharset(bytes, TStringUtils::DetectionWindow), cp);
        EXPECT_EQ(TStringUtils::ToUnicode(RawByteString(bytes.Bytes, 0)), text) << cp;
    }
    EXPECT_TRUE(TStringUtils::ToUnicode(RawByteString()).isEmpty());
}

TEST(TStringUtilsDecode, UndetectedBytesAreWidenedOneByOne)
{
    EXPECT_EQ(TStringUtils::ToUnicode(RawByteString("Hello")), QStringLiteral("Hello"));
    // UTF-7 is never guessed: "a+b" stays as it is.
    EXPECT_EQ(TStringUtils::CheckCharset(RawByteString("a+b"), TStringUtils::DetectionWindow), 65535);
    EXPECT_EQ(TStringUtils::ToUnicode(RawByteString("a+b")), QStringLiteral("a+b"));
    // Detection looks at the first 102,400 bytes only; everything is then widened.
    const QByteArray bytes = QByteArray(102400, 'a') + Hex("e3 81 82");
    EXPECT_EQ(TStringUtils::ToUnicode(RawByteString(bytes)), MbcsStretchElement(RawByteString(bytes)));
    EXPECT_EQ(TStringUtils::CheckCharset(RawByteString(bytes), 102403), 65001);
}

TEST(TStringUtilsDecode, StreamIsDetectedAndReadFromItsStart)
{
    QByteArray euc = TStringUtils::UnicodeToAnsi(Extensions + Text(u"です"), 20932).Bytes;
    QBuffer buffer(&euc);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(3);
    EXPECT_EQ(TStringUtils::ToUnicode(buffer), Extensions + Text(u"です"));
    QByteArray ascii("plain");
    QBuffer plain(&ascii);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(TStringUtils::ToUnicode(plain), QStringLiteral("plain"));
    EXPECT_EQ(TStringUtils::CheckCharset(plain, 0), 65535);
}

TEST(TStringUtilsDecode, SequentialDeviceIsDecodedWhole)
{
    // Longer than the detection window: the bytes detection looks at must not go missing, since
    // a pipe cannot go back to its start.
    const QString text = (Extensions + Text(u"楽天ランキング～です。\n")).repeated(6000);
    for (quint16 cp : {20932, 65001}) {
        const QByteArray bytes = TStringUtils::UnicodeToAnsi(text, cp).Bytes;
        ASSERT_GT(bytes.size(), TStringUtils::DetectionWindow) << cp;
        PipeDevice pipe(bytes);
        EXPECT_EQ(TStringUtils::ToUnicode(pipe), text) << cp;
        EXPECT_TRUE(pipe.atEnd()) << cp;
    }
    // What detection leaves unrecognised is widened, all of it.
    const QByteArray ascii = QByteArray(150000, 'a') + Hex("e3 81 82");
    PipeDevice plain(ascii);
    EXPECT_EQ(TStringUtils::ToUnicode(plain), MbcsStretchElement(RawByteString(ascii)));
}

TEST(TStringUtilsDecode, EncodingToCodePage)
{
    const std::pair<int, quint16> cases[] = {{0, 932},    {1, 20932},  {2, 50220}, {3, 1200},  {4, 1201},
                                             {5, 65001},  {6, 65001},  {7, 12000}, {8, 12001}, {9, 65000},
                                             {-1, 65535}, {10, 65535}, {-7, 65535}};
    for (const auto& [code, codePage] : cases)
        EXPECT_EQ(TStringUtils::EncodingToCodePage(code), codePage) << code;
}

TEST(TStringUtilsDecode, MappingFixesFollowTheCodePage)
{
    const QString windows = Units({0xFF5E, 0x2212});
    const QString jis = Units({0x301C, 0x2212});
    for (quint16 cp : {20932, 50220, 50221, 50222, 51932}) {
        EXPECT_EQ(TStringUtils::MappingFixIn(jis, cp), Units({0xFF5E, 0xFF0D})) << cp;
        EXPECT_EQ(TStringUtils::MappingFixOut(windows, cp), jis) << cp;
    }
    for (quint16 cp : {1200, 1201, 65001}) {
        EXPECT_EQ(TStringUtils::MappingFixIn(jis, cp), Units({0xFF5E, 0xFF0D})) << cp;
        EXPECT_EQ(TStringUtils::MappingFixOut(windows, cp), windows) << cp;
    }
    EXPECT_EQ(TStringUtils::MappingFixIn(jis, 932), jis);
    EXPECT_EQ(TStringUtils::MappingFixOut(windows, 932), Units({0xFF5E, 0xFF0D}));
    EXPECT_EQ(TStringUtils::MappingFixIn(jis, 0), jis);
    EXPECT_EQ(TStringUtils::MappingFixOut(windows, 0), windows);
    // The decoding fix changes a string of its own in place, never the caller's.
    EXPECT_EQ(jis, Units({0x301C, 0x2212}));
}

TEST(TStringUtilsEncode, JisFixMakesBothFormsTheSameBytes)
{
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Units({0xFF5E}), 20932),
              TStringUtils::UnicodeToAnsi(Units({0x301C}), 20932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Units({0xFF5E}), 20932), Raw("a1 c1", 20932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Extensions, 51932), TStringUtils::UnicodeToAnsi(Extensions, 20932));
    EXPECT_EQ(TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(Extensions, 20932), 20932), Extensions);
    EXPECT_EQ(TStringUtils::ToUnicode(TStringUtils::UnicodeToAnsi(Extensions, 932), 932), Extensions);
}

TEST(TStringUtilsEncode, LatinSignsReachEveryJapaneseCodePage)
{
    // The JIS fix turns ￠ ￡ ￢ into ¢ £ ¬, which ISO-2022-JP holds only in their full-width places.
    const QString signs = Units({0xFFE0, 0xFFE1, 0xFFE2, 0x00A2, 0x00A3, 0x00AC});
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(signs, 20932), Raw("a1 f1 a1 f2 a2 cc a1 f1 a1 f2 a2 cc", 20932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(signs, 932), Raw("81 91 81 92 81 ca 81 91 81 92 81 ca", 932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(signs, 50220),
              Raw("1b 24 42 21 71 21 72 22 4c 21 71 21 72 22 4c 1b 28 42", 50220));
}

// UnicodeToAnsi applies the fix on the encoder's way through the text; its bytes must be those
// of the fix applied first and the text encoded afterwards.
TEST(TStringUtilsEncode, FixOnTheWayEqualsFixFirst)
{
    const QString dense = Units({0xFF5E, 0x2212, 0xFF0D, 0xFFE0, 0x2014, 0x525D}).repeated(1500);
    const QString texts[] = {
        Text(u"楽天～ランキング−①㈱髙﨑 ‖ ￠￡￢ — ‾ 剝塡頰𠮟"),
        Units({u'a', 0xFF5E, 0, 0x2212, u'b'}), // ends at U+0000
        Units({0, u'a'}),
        Units({u'a', 0xD800, u'b', 0xDC00, 0xD842, 0xDF9F, 0xD83D, 0xDE00, 0xDBFF}), // unpaired halves
        Units({0x304B, 0x3099, 0xFF5E, 0x30CF, 0x309A}),                             // marks to compose
        Units({0x1A, 0x1C, 0x7F, u'x'}),
        dense,
        QString(4095, u'a') + Units({0xD842, 0xDF9F}) + QString(5000, u'b') + Units({0xFF5E}),
        (QString(70, u'a') + Text(u"～𠮟")).repeated(300),
    };
    for (quint16 cp : {932, 20932, 51932, 50220, 50221, 50222, 0, 65001}) {
        const quint16 effective = cp == 51932 ? 20932 : cp;
        for (const QString& text : texts) {
            SCOPED_TRACE(::testing::Message() << "cp " << cp << ", " << text.size() << " units");
            const RawByteString bytes = TStringUtils::UnicodeToAnsi(text, cp);
            const QString fixed = TStringUtils::MappingFixOut(text, cp);
            EXPECT_EQ(bytes, UTF16ToAnsi(fixed, effective));
            // The converter takes the text in pieces; the whole text in one call must agree.
            if (text.contains(QChar(0x3099)))
                continue;
            RawByteString whole;
            ASSERT_TRUE(ConvertUnicodeToMultiByte(effective, fixed.left(fixed.indexOf(QChar(0))), whole));
            EXPECT_EQ(bytes.Bytes, whole.Bytes);
        }
    }
}

TEST(TStringUtilsEncode, CodePageZeroGetsNoFix)
{
    // The en dash becomes a hyphen only through the code page 932 fix.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Units({0x2013}), 932), Raw("2d", 932));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Units({0x2013}), 0), Raw("3f", 932));
}

TEST(TStringUtilsEncode, Utf16WithoutByteOrderMark)
{
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(QStringLiteral("A"), 1200), Raw("41 00", 1200));
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(QStringLiteral("A"), 1201), Raw("00 41", 1201));
    // No fix and no stop at U+0000 on this path.
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(Units({0x301C, 0, u'B'}), 1200), Raw("1c 30 00 00 42 00", 1200));
    EXPECT_EQ(TStringUtils::UnicodeToUTF16LE(QString()), RawByteString());
    EXPECT_EQ(TStringUtils::UnicodeToAnsi(QStringLiteral("A"), 65001), Raw("41", 65001));
}

TEST(TStringUtilsEncode, AnsiToAnsi)
{
    const RawByteString euc = Raw("a4 a2 ad a1", 20932);
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 20932, 51932), euc);
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 20932, 932), Raw("82 a0 87 40", 932));
    EXPECT_EQ(TStringUtils::AnsiToAnsi(Raw("82 a0 87 40", 932), 932, 20932), Raw("a4 a2 ad a1", 51932));
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 20932, 50220), Raw("1b 24 42 24 22 2d 21 1b 28 42", 50220));
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 20932, 65001), Raw("e3 81 82 e2 91 a0", 65001));
    // A conversion that cannot be made returns the input, or the Shift-JIS step.
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 932, 12345), euc);
    EXPECT_EQ(TStringUtils::AnsiToAnsi(euc, 20932, 12345), Raw("82 a0 87 40", 932));
}

TEST(TStringUtilsEncode, UrlDecode)
{
    EXPECT_EQ(TStringUtils::UrlDecode(Raw("61 2b 62 25 34 31 25 25", 932)), Raw("61 20 62 41 25", 932));
    EXPECT_EQ(TStringUtils::UrlDecode(RawByteString("%e3%81%82%2B")), RawByteString(Hex("e3 81 82 2b")));
    EXPECT_EQ(TStringUtils::UrlDecode(RawByteString(QByteArray("a%41\0%zz", 8))), RawByteString("aA"));
    EXPECT_EQ(TStringUtils::UrlDecode(Text(u"あ%41"), 20932), Raw("a4 a2 41", 20932));
    EXPECT_TRUE(TStringUtils::UrlDecode(QString(), 932).isEmpty());
    EXPECT_TRUE(TStringUtils::UrlDecode(RawByteString()).isEmpty());
}

TEST(TStringUtilsEncode, UrlDecodeReportsBadEscapesWithTheirPosition)
{
    try {
        TStringUtils::UrlDecode(RawByteString("%4"));
        FAIL() << "no exception";
    } catch (const EConvertError&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            Text(u"URL 形式 (%XX) でエンコードされた文字列 (位置 1) をデコードする際にエラーが発生しました"));
    }
    try {
        TStringUtils::UrlDecode(RawByteString("x%G1"));
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), Text(u"位置 2 にある URL エンコードされた文字 (%G1) は無効です"));
    }
    EXPECT_THROW(TStringUtils::UrlDecode(RawByteString("ab%")), Exception);
}

TEST(TStringUtilsBytes, ByteOrderMarks)
{
    EXPECT_TRUE(TStringUtils::HasUtf8Bom(Hex("ef bb bf")));
    EXPECT_FALSE(TStringUtils::HasUtf8Bom(Hex("ef bb")));
    EXPECT_TRUE(TStringUtils::HasUtf16LEBom(Raw("ff fe 00 00", 932)));
    EXPECT_FALSE(TStringUtils::HasUtf16LEBom(Hex("ff")));
    EXPECT_TRUE(TStringUtils::HasUtf16BEBom(Raw("fe ff 00 41", 932)));
    EXPECT_FALSE(TStringUtils::HasUtf16BEBom(Hex("ff fe")));
    EXPECT_EQ(TStringUtils::GetPreamble(QStringConverter::Utf8).Bytes, Hex("ef bb bf"));
    EXPECT_EQ(TStringUtils::GetPreamble(QStringConverter::Utf16LE).Bytes, Hex("ff fe"));
    EXPECT_EQ(TStringUtils::GetPreamble(QStringConverter::Utf16BE).Bytes, Hex("fe ff"));
    EXPECT_TRUE(TStringUtils::GetPreamble(QStringConverter::Latin1).isEmpty());
}

TEST(TStringUtilsBytes, ByteArrays)
{
    EXPECT_EQ(TStringUtils::BytesToRawByteString(Hex("00 41")), RawByteString(Hex("00 41")));
    EXPECT_EQ(TStringUtils::RawByteStringToBytes(Raw("41 42 43", 932), 2), Hex("41 42"));
    EXPECT_EQ(TStringUtils::RawByteStringToBytes(Raw("41 42 43", 932), 9), Hex("41 42 43"));
    EXPECT_EQ(TStringUtils::RawByteStringToBytes(Raw("41 42 43", 932), -1), QByteArray());
}

TEST(TStringUtilsBytes, ReadByteFromStreamReadsFromTheStart)
{
    QByteArray data("abcdef");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(4);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(buffer), RawByteString("abcdef"));
    EXPECT_EQ(buffer.pos(), 6);
    EXPECT_EQ(TStringUtils::StreamToRawByteString(buffer), RawByteString("abcdef"));
}

TEST(TStringUtilsBytes, ReadByteFromStreamKeepsOnlyTheBytesDelivered)
{
    // Padding the shortfall with zeros would hand a decoder bytes that were never sent.
    ShortReadDevice device("abc", 8);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(device), RawByteString("abc"));
}

TEST(TStringUtilsText, Join)
{
    EXPECT_EQ(TStringUtils::Join(TStringDynArray{"a", "", "b"}, ","), QStringLiteral("a,,b"));
    EXPECT_EQ(TStringUtils::Join(TStringDynArray{"a"}, ","), QStringLiteral("a"));
    EXPECT_EQ(TStringUtils::Join(TStringDynArray{}, ","), QString());
    EXPECT_EQ(TStringUtils::Join(QStringList{"'x'", "'y'"}, ", "), QStringLiteral("'x', 'y'"));
}

TEST(TStringUtilsText, TrimTakesSpacesAndIdeographicSpacesOnly)
{
    const QString text = Text(u" \u3000a b\t ");
    EXPECT_EQ(TStringUtils::Trim(text), Text(u"a b\t"));
    EXPECT_EQ(TStringUtils::TrimLeft(text), Text(u"a b\t "));
    EXPECT_EQ(TStringUtils::TrimRight(text), Text(u" \u3000a b\t"));
    EXPECT_EQ(TStringUtils::Trim(Text(u"\u3000 ")), QString());
    EXPECT_EQ(TStringUtils::TrimNullText(Units({u'a', 0, u'b', 0})), QStringLiteral("ab"));
}

TEST(TStringUtilsText, RightPos)
{
    EXPECT_EQ(TStringUtils::RightPos("ab", "xabyab"), 5);
    EXPECT_EQ(TStringUtils::RPos("xabyab", "ab"), 5);
    EXPECT_EQ(TStringUtils::RightPos("aa", "aaa"), 2);
    EXPECT_EQ(TStringUtils::RightPos("zz", "aaa"), 0);
    EXPECT_EQ(TStringUtils::RightPos("", "aaa"), 0);
}

TEST(TStringUtilsText, ListsKeepTheirOrder)
{
    const QStringList list{"b", "a", "c"};
    const TStringDynArray array = TStringUtils::StringsToStringDynArray(list);
    EXPECT_EQ(array, (TStringDynArray{"b", "a", "c"}));
    EXPECT_EQ(TStringUtils::ListToArray(list), array);
    EXPECT_EQ(TStringUtils::StringDynArrayToStrings(array), list);
    QStringList target{"z"};
    TStringUtils::AddStringsFromStringDynArray(target, array);
    EXPECT_EQ(target, (QStringList{"z", "b", "a", "c"}));
    const TRawByteStringDynArray raw =
        TStringUtils::ListToArray(QList<RawByteString>{Raw("41", 932), Raw("42", 20932)});
    EXPECT_EQ(raw, (TRawByteStringDynArray{Raw("41", 932), Raw("42", 20932)}));
}

class TFileUtilsTest : public TempHomeTest
{
};

TEST_F(TFileUtilsTest, SaveToFileWritesExactlyTheEncodedBytes)
{
    const QString path = TempPath("page.html");
    WriteFileBytes(path, QByteArray(100, 'x'));
    TFileUtils::SaveToFile(path, QString(), 20932);
    EXPECT_EQ(ReadFileBytes(path), QByteArray());
    EXPECT_TRUE(QFile::exists(path));

    TFileUtils::SaveToFile(path, Text(u"～") + Extensions, 20932);
    EXPECT_EQ(ReadFileBytes(path), Hex("a1 c1 ad a1 ad ea fc e2 f9 f5"));
    TFileUtils::SaveToFile(path, Text(u"あ"), 65001);
    EXPECT_EQ(ReadFileBytes(path), Hex("e3 81 82"));
    TFileUtils::SaveToFile(path, QStringLiteral("A"), 1200);
    EXPECT_EQ(ReadFileBytes(path), Hex("41 00"));
    EXPECT_EQ(TStringUtils::LoadFromFile(path, 1200), QStringLiteral("A"));
}

TEST_F(TFileUtilsTest, LoadFromFileGivesTheBytesOrTheText)
{
    const QString path = TempPath("feed.xml");
    WriteFileBytes(path, Hex("ef bb bf e3 80 9c"));
    EXPECT_EQ(TStringUtils::LoadFromFile(path), RawByteString(Hex("ef bb bf e3 80 9c")));
    EXPECT_EQ(TStringUtils::LoadFromFile(path, 65001), Units({0xFF5E}));
    EXPECT_THROW(TStringUtils::LoadFromFile(TempPath("missing")), EFOpenError);
    EXPECT_THROW(TStringUtils::LoadFromFile(QString()), EArgumentException);
}

TEST_F(TFileUtilsTest, ReadByteFromStreamReadsAFile)
{
    const QString path = TempPath("data.bin");
    WriteFileBytes(path, Hex("00 01 02 ff"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(2);
    EXPECT_EQ(TStringUtils::ReadByteFromStream(file).Bytes, Hex("00 01 02 ff"));
}

TEST_F(TFileUtilsTest, SaveToFileReportsFailures)
{
    for (const char* missing : {"no-such-folder/page.html", "page.html/inner.html"}) {
        WriteFileBytes(TempPath("page.html"), "old");
        try {
            TFileUtils::SaveToFile(TempPath(missing), QStringLiteral("x"), 20932);
            ADD_FAILURE() << missing << ": no exception";
        } catch (const EDirectoryNotFoundException& e) {
            EXPECT_TRUE(e.ErrorCode == ENOENT || e.ErrorCode == ENOTDIR) << missing;
            EXPECT_TRUE(e.Message().contains(QFileInfo(TempPath(missing)).absolutePath())) << missing;
        }
    }
    EXPECT_FALSE(QFile::exists(TempPath("no-such-folder")));
    EXPECT_EQ(ReadFileBytes(TempPath("page.html")), QByteArray("old"));
    EXPECT_THROW(TFileUtils::SaveToFile(QString(), QStringLiteral("x"), 20932), EArgumentException);
    // A folder in the file's place is no missing folder.
    try {
        TFileUtils::SaveToFile(TempDir(), QStringLiteral("x"), 20932);
        ADD_FAILURE() << "no exception";
    } catch (const EDirectoryNotFoundException&) {
        ADD_FAILURE() << "reported as a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, EISDIR);
    }
}

// The system reads a name up to its first NUL: each function must refuse the name rather than
// act on the file that the part before the NUL names.
TEST_F(TFileUtilsTest, NamesHoldingNulAreRefused)
{
    const struct
    {
        const char* Function;
        std::function<void(const QString&)> Call;
    } cases[] = {
        {"SaveToFile",
         [](const QString& name) {
             TFileUtils::SaveToFile(name, QStringLiteral("new"), 20932);
         }},
        {"RemoveFile",
         [](const QString& name) {
             TFileUtils::RemoveFile({name});
         }},
        {"LoadFromFile",
         [](const QString& name) {
             TStringUtils::LoadFromFile(name);
         }},
        {"LoadFromFile with code page",
         [](const QString& name) {
             TStringUtils::LoadFromFile(name, 20932);
         }},
    };
    const QString victim = TempPath("victim");
    for (const auto& c : cases) {
        for (const QString& name : {victim + QChar(0) + u'x', victim + QChar(0)}) {
            WriteFileBytes(victim, "keep");
            EXPECT_THROW(c.Call(name), EArgumentException) << c.Function;
            EXPECT_EQ(ReadFileBytes(victim), QByteArray("keep")) << c.Function;
        }
    }
}

TEST_F(TFileUtilsTest, RemoveFileStopsAtTheFirstFailure)
{
    const QString first = TempPath("1.txt");
    const QString third = TempPath("3.txt");
    WriteFileBytes(first, "1");
    WriteFileBytes(third, "3");
    EXPECT_THROW(TFileUtils::RemoveFile({first, TempPath("2.txt"), third}), EInOutError);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(third));
    TFileUtils::RemoveFile({third});
    EXPECT_FALSE(QFile::exists(third));
}

} // namespace
