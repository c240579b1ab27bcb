#include "EncodeDetect.h"

#include "Exceptions.h"
#include "UnicodeTestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

using namespace EncodeDetect;

namespace {

QByteArray HexBytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Fixtures are encoded by ICU itself, with the converters Windows' tables agree with.
QByteArray IcuEncode(const char* converterName, const QString& text)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterName, &err);
    EXPECT_TRUE(U_SUCCESS(err)) << converterName;
    QByteArray out(text.size() * 8 + 16, '\0');
    const int32_t length =
        ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &err);
    ucnv_close(converter);
    EXPECT_TRUE(U_SUCCESS(err)) << converterName << " " << u_errorName(err);
    out.resize(length);
    return out;
}

const QString JapaneseText =
    QStringLiteral("Ravelstone 日本語の文章です。カタカナ、ひらがな、漢字を含みます。"
                   "半角ｶﾀｶﾅもあります。\r\nSecond line 楽天市場のランキング");

using Scorer = bool (*)(QByteArrayView, qint32&, TIgnoreEncodes);

// --- CheckEncoding on literal bytes --------------------------------------------------------

struct DetectCase
{
    const char* name;
    const char* hex;
    TIgnoreEncodes ignore;
    int expected;
};

class CheckEncodingBytes : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(CheckEncodingBytes, GivesCode)
{
    const DetectCase& c = GetParam();
    EXPECT_EQ(CheckEncoding(HexBytes(c.hex), c.ignore), c.expected) << c.hex;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckEncodingBytes,
    ::testing::Values(DetectCase{"Empty", "", {}, edNone}, DetectCase{"Ascii", "48 65 6c 6c 6f", {}, edNone},
                      DetectCase{"Utf8Bom", "ef bb bf 41", {}, edUTF8BOM},
                      DetectCase{"Utf8BomAlone", "ef bb bf", {}, edUTF8BOM},
                      DetectCase{"Utf8BomIgnoringUtf8", "ef bb bf 82 a0", {ieUTF8}, edUTF8BOM},
                      // Without the mark check EF BB BF 82 A0 is valid Shift-JIS only (EF BB, BF, 82 A0).
                      DetectCase{"Utf8BomIgnoringBom", "ef bb bf 82 a0", {ieBOM}, edSJIS},
                      DetectCase{"Utf32LeBeatsUtf16Le", "ff fe 00 00", {}, edUTF32LE},
                      DetectCase{"Utf16Le", "ff fe 41 00", {}, edUTF16LE},
                      DetectCase{"Utf16LeMarkOnly", "ff fe", {}, edUTF16LE},
                      DetectCase{"Utf16Be", "fe ff 00 41", {}, edUTF16BE},
                      DetectCase{"Utf32Be", "00 00 fe ff", {}, edUTF32BE},
                      DetectCase{"Jis", "1b 24 42 30 21 1b 28 42", {}, edJIS},
                      // The high bytes end the escape scan before it reaches ESC $ B.
                      DetectCase{"JisAfterHighByte", "a4 a2 1b 24 42 30 21 1b 28 42", {}, edEUC},
                      DetectCase{"JisIgnored", "1b 24 42 30 21 1b 28 42", {ieJIS}, edNone},
                      DetectCase{"JisKanjiEscapeAtEnd", "41 1b 26 40 1b 24 42", {}, edJIS},
                      DetectCase{"JisEscapeCutOff", "41 1b 24", {}, edNone},
                      DetectCase{"SjisHiragana", "82 a0", {}, edSJIS},
                      DetectCase{"EucHiragana", "a4 a2", {}, edEUC},
                      DetectCase{"Utf8Hiragana", "e3 81 82", {}, edUTF8},
                      // Shift-JIS and EUC-JP both score 2.
                      DetectCase{"TieSjisEuc", "8e a1", {}, edNone},
                      // Both read E3 81 82 E3 81 82 with six points.
                      DetectCase{"TieSjisUtf8", "e3 81 82 e3 81 82", {}, edNone},
                      // Shift-JIS is valid with 2 points, but EUC-JP had 4 before it failed at 82h.
                      DetectCase{"FailedScorerOutscoresValid", "a4 a2 a4 a2 82 a0", {}, edNone},
                      DetectCase{"Utf7Run", "61 2b 62", {}, edUTF7},
                      DetectCase{"Utf7Ignored", "61 2b 62", {ieUTF7}, edNone},
                      DetectCase{"Utf7InvalidExclamation", "48 69 21", {}, edNone},
                      DetectCase{"SjisIgnoredLeavesNoWinner", "82 a0", {ieSJIS}, edNone}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// --- the scorers --------------------------------------------------------------------------

struct ScoreCase
{
    const char* name;
    Scorer scorer;
    const char* hex;
    bool valid;
    qint32 added;
};

class ScorerWalk : public ::testing::TestWithParam<ScoreCase>
{
};

// Scores start from a value of the caller's and are only ever added to.
TEST_P(ScorerWalk, ValidatesAndScores)
{
    const ScoreCase& c = GetParam();
    qint32 score = 100;
    EXPECT_EQ(c.scorer(HexBytes(c.hex), score, {}), c.valid) << c.hex;
    EXPECT_EQ(score, 100 + c.added) << c.hex;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScorerWalk,
    ::testing::Values(ScoreCase{"SjisKanaSingles", IsSJIS, "41 a1 df", true, 0},
                      ScoreCase{"SjisPairs", IsSJIS, "81 40 9f 7e e0 80 fc fc", true, 8},
                      ScoreCase{"SjisTrail7F", IsSJIS, "81 40 81 7f", false, 2},
                      ScoreCase{"SjisLead80", IsSJIS, "82 a0 80", false, 2},
                      ScoreCase{"SjisLeadA0", IsSJIS, "a0", false, 0},
                      ScoreCase{"SjisLeadFD", IsSJIS, "fd 40", false, 0},
                      ScoreCase{"SjisCutOffLead", IsSJIS, "82 a0 82", true, 2},
                      ScoreCase{"EucPairs", IsEUC, "a4 a2 fe fe", true, 4},
                      ScoreCase{"EucHalfKana", IsEUC, "8e a1 8e df", true, 4},
                      ScoreCase{"EucHalfKanaBadTrail", IsEUC, "8e e0", false, 0},
                      ScoreCase{"EucSupplementary", IsEUC, "8f a1 a1 41", true, 3},
                      ScoreCase{"EucSupplementaryCutOff", IsEUC, "a4 a2 8f a1", true, 2},
                      ScoreCase{"EucSupplementaryCutOffBad", IsEUC, "a4 a2 8f 41", false, 2},
                      ScoreCase{"EucLead8D", IsEUC, "8d a1", false, 0},
                      ScoreCase{"EucLeadFF", IsEUC, "a4 a2 ff", false, 2},
                      ScoreCase{"Utf8TwoThreeFour", IsUTF8, "c3 a9 e3 81 82 f0 9f 98 80", true, 9},
                      // Overlong forms and first bytes up to F7h are let through.
                      ScoreCase{"Utf8OverlongAccepted", IsUTF8, "c0 80 f7 bf bf bf", true, 6},
                      ScoreCase{"Utf8CutOff", IsUTF8, "e3 81 82 e3 81", true, 3},
                      ScoreCase{"Utf8CutOffBadTrail", IsUTF8, "e3 81 82 e3 41", false, 3},
                      ScoreCase{"Utf8LoneTrail", IsUTF8, "41 80", false, 0},
                      ScoreCase{"Utf8LeadF8", IsUTF8, "f8 80 80 80", false, 0},
                      ScoreCase{"Utf7PlainText", IsUTF7, "48 69 2c 20 28 6f 6b 29 2e", true, 0},
                      // "+" and the base64 bytes count, the closing "-" does not.
                      ScoreCase{"Utf7ClosedRun", IsUTF7, "2b 4d 4b 45 2d 20 61", true, 8},
                      ScoreCase{"Utf7OpenRunAtEnd", IsUTF7, "2b 4d 4b", true, 6},
                      ScoreCase{"Utf7SpaceInsideRun", IsUTF7, "2b 4d 20", false, 4},
                      ScoreCase{"Utf7Backslash", IsUTF7, "61 5c", false, 0},
                      ScoreCase{"Utf7HighByte", IsUTF7, "2b 41 82", false, 4}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

TEST(EncodeDetect, IgnoredDetectorAnswersNoAtOnce)
{
    const QByteArray sjis = HexBytes("82 a0 82 a2");
    const QByteArray euc = HexBytes("a4 a2 a4 a4");
    const QByteArray utf8 = HexBytes("e3 81 82");
    const QByteArray utf7 = HexBytes("2b 4d 4b 45 2d");
    const struct
    {
        Scorer scorer;
        const QByteArray& data;
        TIgnoreEncode member;
    } cases[] = {{IsSJIS, sjis, ieSJIS}, {IsEUC, euc, ieEUC}, {IsUTF8, utf8, ieUTF8}, {IsUTF7, utf7, ieUTF7}};
    for (const auto& c : cases) {
        qint32 score = 5;
        EXPECT_TRUE(c.scorer(c.data, score, {}));
        EXPECT_GT(score, 5);
        score = 5;
        EXPECT_FALSE(c.scorer(c.data, score, {c.member}));
        EXPECT_EQ(score, 5);
        // Another detector's member changes nothing.
        EXPECT_TRUE(c.scorer(c.data, score, {c.member == ieSJIS ? ieEUC : ieSJIS}));
    }
    EXPECT_EQ(BOMCheck(HexBytes("ef bb bf"), {ieBOM}), btNone);
    EXPECT_FALSE(IsJIS(HexBytes("1b 24 42"), {ieJIS}));
}

TEST(EncodeDetect, IgnoreSetBits)
{
    EXPECT_EQ(TIgnoreEncodes({ieSJIS}).Bits(), 0x01);
    EXPECT_EQ(TIgnoreEncodes({ieBOM, ieUTF7}).Bits(), 0x30);
    EXPECT_EQ(TIgnoreEncodes::FromBits(0x08), TIgnoreEncodes({ieJIS}));
    TIgnoreEncodes set{ieUTF8};
    set += ieEUC;
    set -= ieUTF8;
    EXPECT_TRUE(set.Contains(ieEUC));
    EXPECT_FALSE(set.Contains(ieUTF8));
}

TEST(EncodeDetect, BomCheck)
{
    EXPECT_EQ(BOMCheck(HexBytes("ff fe 00 00 41 00 00 00")), bt32LE);
    EXPECT_EQ(BOMCheck(HexBytes("ff fe 00")), bt16LE);
    EXPECT_EQ(BOMCheck(HexBytes("00 00 fe")), btNone);
    EXPECT_EQ(BOMCheck(HexBytes("fe ff")), bt16BE);
    EXPECT_EQ(BOMCheck(HexBytes("ef bb bf")), btUTF8);
    EXPECT_EQ(BOMCheck(HexBytes("ef bb")), btNone);
    EXPECT_EQ(BOMCheck(HexBytes("")), btNone);
}

TEST(EncodeDetect, JisEscapes)
{
    for (const char* escape :
         {"1b 28 42", "1b 28 4a", "1b 28 49", "1b 24 40", "1b 24 42", "1b 24 28 44", "1b 26 40 1b 24 42"}) {
        EXPECT_TRUE(IsJIS(HexBytes("41 42 ") + HexBytes(escape))) << escape;
        // Every sequence must lie completely inside the data.
        EXPECT_FALSE(IsJIS(HexBytes(escape).chopped(1))) << escape;
    }
    EXPECT_FALSE(IsJIS(HexBytes("1b 24 41 1b 28")));
    EXPECT_FALSE(IsJIS(HexBytes("1b 26 40 1b 24 41")));
}

// --- real Japanese text -------------------------------------------------------------------

TEST(EncodeDetect, DetectsJapaneseTextInEachEncoding)
{
    const QByteArray utf8 = IcuEncode("UTF-8", JapaneseText);
    const QByteArray utf16le = IcuEncode("UTF-16LE", JapaneseText);
    const QByteArray utf16be = IcuEncode("UTF-16BE", JapaneseText);
    const QByteArray utf32le = IcuEncode("UTF-32LE", JapaneseText);
    const QByteArray utf32be = IcuEncode("UTF-32BE", JapaneseText);
    const struct
    {
        const char* name;
        QByteArray bytes;
        int expected;
    } cases[] = {
        {"shift-jis", IcuEncode("ibm-943_P15A-2003", JapaneseText), edSJIS},
        {"euc-jp", IcuEncode("euc-jp-2007", JapaneseText), edEUC},
        {"iso-2022-jp", IcuEncode("ISO_2022,locale=ja,version=0", JapaneseText), edJIS},
        {"utf-8", utf8, edUTF8},
        {"utf-8 bom", HexBytes("ef bb bf") + utf8, edUTF8BOM},
        {"utf-16le bom", HexBytes("ff fe") + utf16le, edUTF16LE},
        {"utf-16be bom", HexBytes("fe ff") + utf16be, edUTF16BE},
        {"utf-32le bom", HexBytes("ff fe 00 00") + utf32le, edUTF32LE},
        {"utf-32be bom", HexBytes("00 00 fe ff") + utf32be, edUTF32BE},
        {"utf-7", IcuEncode("UTF-7", QStringLiteral("Ravelstone 日本語の文章です")), edUTF7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckEncoding(c.bytes), c.expected) << c.name << " " << c.bytes.toHex(' ').constData();
    EXPECT_EQ(CheckEncoding(IcuEncode("UTF-7", QStringLiteral("日本語")), {ieUTF7}), edNone);
}

// A text cut in the middle of a character (as the first 100 KiB of a file are) keeps its code.
TEST(EncodeDetect, TextCutInsideACharacter)
{
    const QString text = QStringLiteral("楽天市場のランキング");
    const QByteArray sjis = IcuEncode("ibm-943_P15A-2003", text);
    const QByteArray euc = IcuEncode("euc-jp-2007", text);
    const QByteArray utf8 = IcuEncode("UTF-8", text);
    EXPECT_EQ(CheckEncoding(sjis.chopped(1)), edSJIS);
    EXPECT_EQ(CheckEncoding(euc.chopped(1)), edEUC);
    EXPECT_EQ(CheckEncoding(euc + HexBytes("8f b0")), edEUC);
    EXPECT_EQ(CheckEncoding(utf8.chopped(1)), edUTF8);
    EXPECT_EQ(CheckEncoding(utf8.chopped(2)), edUTF8);
    // Alone, the cut-off UTF-8 sequence is worth nothing, while Shift-JIS reads one character.
    EXPECT_EQ(CheckEncoding(HexBytes("e3 81")), edSJIS);
}

TEST(EncodeDetect, MultiMegabyteInput)
{
    const QByteArray unit = IcuEncode("euc-jp-2007", JapaneseText);
    QByteArray big;
    while (big.size() < 6 * 1024 * 1024)
        big += unit;
    EXPECT_EQ(CheckEncoding(big.chopped(1)), edEUC);
    // A single stray byte at the very end still decides.
    EXPECT_EQ(CheckEncoding(big + HexBytes("ff")), edNone);
    const QByteArray ascii(8 * 1024 * 1024, 'a');
    EXPECT_EQ(CheckEncoding(ascii), edNone);
    EXPECT_EQ(CheckEncoding(ascii + HexBytes("1b 28 42")), edJIS);
}

// --- streams ------------------------------------------------------------------------------

TEST(EncodeDetectStream, ReadsFromTheStartAndStopsAfterCount)
{
    // ASCII first, then Shift-JIS: the count decides whether the kanji are seen.
    QByteArray bytes = QByteArray("plain ascii ") + IcuEncode("ibm-943_P15A-2003", QStringLiteral("日本語"));
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(5);
    EXPECT_EQ(CheckEncoding(buffer, 12, {}), edNone);
    EXPECT_EQ(buffer.pos(), 12);
    EXPECT_EQ(CheckEncoding(buffer, 0, {}), edSJIS);
    EXPECT_EQ(buffer.pos(), bytes.size());
    EXPECT_EQ(CheckEncoding(buffer, -3, {}), edSJIS);
    EXPECT_EQ(CheckEncoding(buffer, qint32(bytes.size() + 100), {}), edSJIS);
    EXPECT_EQ(buffer.pos(), bytes.size());
    EXPECT_EQ(CheckEncoding(buffer, 0, {ieSJIS}), edNone);
}

TEST(EncodeDetectStream, SequentialDeviceKeepsItsBytes)
{
    // A pipe cannot seek back: detection peeks, and the reader after it still gets every byte.
    const QByteArray bytes = QByteArray("plain ascii ") + IcuEncode("euc-jp-2007", JapaneseText);
    for (qint64 piece : {qint64(5), qint64(4096)}) {
        UnicodeTest::PipeDevice pipe(bytes, piece);
        EXPECT_EQ(CheckEncoding(pipe, 0, {}), edEUC) << piece;
        EXPECT_EQ(CheckEncoding(pipe, 12, {}), edNone) << piece;
        EXPECT_EQ(pipe.readAll(), bytes) << piece;
    }
}

TEST(EncodeDetectStream, EmptyStreamIsNotRead)
{
    QByteArray empty;
    QBuffer buffer(&empty);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(CheckEncoding(buffer, 0, {}), edNone);
    EXPECT_EQ(CheckEncoding(buffer, 10, {}), edNone);
}

// A device that promises more bytes than it gives, like a file cut short while it is read.
class ShortDevice : public QIODevice
{
public:
    qint64 size() const override { return 10; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, 4 - FGiven);
        for (qint64 i = 0; i < n; ++i)
            data[i] = 'a';
        FGiven += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FGiven = 0;
};

TEST(EncodeDetectStream, ShortReadRaises)
{
    ShortDevice device;
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_THROW(CheckEncoding(device, 0, {}), EStreamError);
}

} // namespace
