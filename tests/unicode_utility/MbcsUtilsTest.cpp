#include "MbcsUtils.h"
#include "UnicodeTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <thread>
#include <vector>

using namespace UnicodeTest;

namespace {

// ① ㈱ 髙 﨑: NEC specials and IBM extensions that lesser Japanese tables lose.
const QString Extensions = Text(u"①㈱髙﨑");

struct CodePageCase
{
    quint32 CodePage;
    const char* Bytes;
    friend std::ostream& operator<<(std::ostream& os, const CodePageCase& c)
    {
        return os << "cp " << c.CodePage;
    }
};

class ExtensionRoundTrip : public ::testing::TestWithParam<CodePageCase>
{
};

TEST_P(ExtensionRoundTrip, KeepsNecAndIbmCharacters)
{
    const CodePageCase c = GetParam();
    const RawByteString encoded = UTF16ToAnsi(Extensions, c.CodePage);
    EXPECT_EQ(encoded, Raw(c.Bytes, quint16(c.CodePage)));
    EXPECT_EQ(AnsiToUTF16(encoded, c.CodePage), Extensions);
}

INSTANTIATE_TEST_SUITE_P(Japanese, ExtensionRoundTrip,
                         ::testing::Values(CodePageCase{932, "87 40 87 8a fb fc fa b1"},
                                           CodePageCase{20932, "ad a1 ad ea fc e2 f9 f5"},
                                           CodePageCase{51932, "ad a1 ad ea fc e2 f9 f5"}));

TEST(MbcsConversion, EmptyInputGivesEmptyResultForEveryCodePage)
{
    for (quint32 cp : {0u, 932u, 20932u, 50220u, 65000u, 65001u, 1200u, 1201u, 12345u}) {
        EXPECT_TRUE(AnsiToUTF16(RawByteString(), cp).isEmpty()) << cp;
        EXPECT_TRUE(UTF16ToAnsi(QString(), cp).isEmpty()) << cp;
    }
}

TEST(MbcsConversion, ZeroBytesAreDecodedButEncodingStopsAtTheFirstNul)
{
    EXPECT_EQ(AnsiToUTF16(Raw("41 00 42", 932), 932), Units({u'A', 0, u'B'}));
    EXPECT_EQ(UTF16ToAnsi(Units({u'A', 0, u'B'}), 932), Raw("41", 932));
}

TEST(MbcsConversion, ResultIsTaggedWithTheTargetCodePage)
{
    // Tagging with the process default would make a later decode read EUC-JP as Shift-JIS.
    const QString text = Text(u"日本");
    EXPECT_EQ(UTF16ToAnsi(text, 20932).CodePage, 20932);
    EXPECT_EQ(UTF16ToAnsi(text, 65001).CodePage, 65001);
    EXPECT_EQ(UTF16ToAnsi(text, 50220).CodePage, 50220);
    EXPECT_EQ(UTF16ToAnsi(text, 0).CodePage, 932);
    EXPECT_EQ(AnsiToUTF16(UTF16ToAnsi(text, 20932)), text);
    EXPECT_EQ(UTF32ToUTF8(UTF16ToUTF32(text)).CodePage, 65001);
    EXPECT_EQ(AnsiToUTF16(UTF32ToUTF8(UTF16ToUTF32(text))), text);
}

TEST(MbcsConversion, CodePageZeroMeansTheTagWhenDecodingAndShiftJisWhenEncoding)
{
    EXPECT_EQ(AnsiToUTF16(Raw("a4 a2", 20932)), Text(u"あ"));
    EXPECT_EQ(AnsiToUTF16(Raw("82 a0", 932)), Text(u"あ"));
    EXPECT_EQ(AnsiToUTF16(RawByteString(Hex("82 a0"))), Text(u"あ"));
    EXPECT_EQ(UTF16ToAnsi(Text(u"あ")), Raw("82 a0", 932));
    EXPECT_EQ(MbcsGetCodePage(RawByteString()), 932u);
    EXPECT_EQ(MbcsGetCodePage(Raw("41", 0)), 932u);
    EXPECT_EQ(MbcsGetCodePage(Raw("41", 65001)), 65001u);
}

struct UndecodableCase
{
    quint32 CodePage;
    const char* Bytes;
    const char16_t* Expected;
    friend std::ostream& operator<<(std::ostream& os, const UndecodableCase& c)
    {
        return os << "cp " << c.CodePage << " [" << c.Bytes << "]";
    }
};

class UndecodableBytes : public ::testing::TestWithParam<UndecodableCase>
{
};

TEST_P(UndecodableBytes, BecomeReplacementCharactersNeverSub)
{
    const UndecodableCase c = GetParam();
    const QString decoded = AnsiToUTF16(RawByteString(Hex(c.Bytes)), c.CodePage);
    EXPECT_EQ(decoded, Text(c.Expected));
    EXPECT_FALSE(decoded.contains(QChar(0x1A)));
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, UndecodableBytes,
    ::testing::Values(UndecodableCase{932, "41 80 42", u"A\uFFFDB"},
                      UndecodableCase{932, "41 82", u"A\uFFFD"}, UndecodableCase{932, "82 20", u"\uFFFD "},
                      UndecodableCase{932, "ff", u"\uFFFD"}, UndecodableCase{20932, "41 ff 42", u"A\uFFFDB"},
                      UndecodableCase{20932, "a4", u"\uFFFD"},
                      // ICU's table reads these three as ¢ £ ¬; EUC-JP has nothing there.
                      UndecodableCase{20932, "8e e0 8e e1 41 8e e2", u"\uFFFD\uFFFDA\uFFFD"},
                      UndecodableCase{51932, "8e e0 a4 a2 a1 8e e1", u"\uFFFDあ\uFFFD\uFFFD"},
                      UndecodableCase{20932, "8e 8e e2 8e df a1 f1", u"\uFFFD\uFFFDﾟ\uFFE0"},
                      UndecodableCase{50220, "1b 24 42 30 21 7a", u"亜\uFFFD"},
                      UndecodableCase{65001, "41 c0 80 42", u"A\uFFFD\uFFFDB"},
                      UndecodableCase{65001, "ed a0 80", u"\uFFFD\uFFFD\uFFFD"},
                      UndecodableCase{65001, "e3 81", u"\uFFFD"},
                      UndecodableCase{65001, "e3 81 41 c2 42", u"\uFFFDA\uFFFDB"},
                      UndecodableCase{65001, "e0 80 80 e0 a0 80", u"\uFFFD\uFFFD\uFFFD\u0800"},
                      UndecodableCase{65001, "f4 90 80 80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      UndecodableCase{1200, "41 00 42", u"A\uFFFD"}));

// The bytes are searched in blocks; a pair is found at every offset, across a block's end too.
TEST(MbcsConversion, EucJpFallbackPairIsInvalidWhereverItStands)
{
    for (quint32 cp : {20932u, 51932u}) {
        for (int offset = 0; offset < 40; ++offset) {
            const QByteArray bytes = QByteArray(offset, 'a') + Hex("8e e1 8e b1");
            EXPECT_EQ(AnsiToUTF16(RawByteString(bytes), cp), QString(offset, u'a') + Text(u"\uFFFDｱ"))
                << cp << " at " << offset;
        }
    }
}

TEST(MbcsConversion, UnrepresentableCharacterBecomesOneQuestionMark)
{
    // U+1F600 is a surrogate pair: still one "?".
    const QString text = Text(u"a\U0001F600b\u00E9c");
    EXPECT_EQ(UTF16ToAnsi(text, 932), Raw("61 3f 62 3f 63", 932));
    EXPECT_EQ(UTF16ToAnsi(text, 20932).Bytes, Hex("61 3f 62 8f ab b1 63"));
    EXPECT_EQ(UTF16ToAnsi(Units({u'a', 0xD800, u'b'}), 932), Raw("61 3f 62", 932));
    EXPECT_EQ(UTF16ToAnsi(text, 50220).Bytes, Hex("61 3f 62 3f 63"));
}

// ICU's own substitution drops the default-ignorable characters without a trace.
TEST(MbcsConversion, DefaultIgnorableCharactersBecomeQuestionMarksToo)
{
    const QString ignorables[] = {Units({0x200B}), Units({0xFEFF}), Units({0xFE00}),    Units({0xFE0F}),
                                  Units({0x2060}), Units({0x00AD}), Text(u"\U000E0100")};
    for (const QString& ignorable : ignorables) {
        const QString text = u'a' + ignorable + u'b';
        for (quint32 cp : {932u, 20932u, 51932u, 50220u, 50221u, 50222u})
            EXPECT_EQ(UTF16ToAnsi(text, cp).Bytes, Hex("61 3f 62"))
                << cp << " U+" << std::hex << ignorable.toUcs4().first();
    }
    // Inside Japanese text ISO-2022-JP leaves its double-byte mode for the "?".
    EXPECT_EQ(UTF16ToAnsi(Text(u"あ\u200Bい"), 50220).Bytes,
              Hex("1b 24 42 24 22 1b 28 42 3f 1b 24 42 24 24 1b 28 42"));
    EXPECT_EQ(UTF16ToAnsi(Text(u"あ\uFEFFい"), 932).Bytes, Hex("82 a0 3f 82 a2"));
}

TEST(MbcsConversion, JisAndWindowsFormsEncodeToTheSameBytes)
{
    // The encoding fixes hand the encoder the JIS forms (wave dash, minus sign, cent sign...); ¢ £ ¬
    // have no place of their own in Shift-JIS and ISO-2022-JP, and take their full-width one, as
    // Windows' best fit does.
    struct Case
    {
        char16_t Jis, Windows;
        const char *Euc, *Sjis, *Iso2022;
    } cases[] = {{0x301C, 0xFF5E, "a1 c1", "81 60", "1b 24 42 21 41 1b 28 42"},
                 {0x2212, 0xFF0D, "a1 dd", "81 7c", "1b 24 42 21 5d 1b 28 42"},
                 {0x2016, 0x2225, "a1 c2", "81 61", "1b 24 42 21 42 1b 28 42"},
                 {0x00A2, 0xFFE0, "a1 f1", "81 91", "1b 24 42 21 71 1b 28 42"},
                 {0x00A3, 0xFFE1, "a1 f2", "81 92", "1b 24 42 21 72 1b 28 42"},
                 {0x00AC, 0xFFE2, "a2 cc", "81 ca", "1b 24 42 22 4c 1b 28 42"}};
    for (const Case& c : cases) {
        for (char16_t unit : {c.Jis, c.Windows}) {
            SCOPED_TRACE(int(unit));
            EXPECT_EQ(UTF16ToAnsi(Units({unit}), 20932).Bytes, Hex(c.Euc));
            EXPECT_EQ(UTF16ToAnsi(Units({unit}), 932).Bytes, Hex(c.Sjis));
            EXPECT_EQ(UTF16ToAnsi(Units({unit}), 50220).Bytes, Hex(c.Iso2022));
            // The byte-to-byte conversions take the same way through the converter.
            RawByteString bytes;
            ASSERT_TRUE(ConvertUnicodeToMultiByte(932, Units({unit}), bytes));
            EXPECT_EQ(bytes.Bytes, Hex(c.Sjis));
        }
        // Decoding gives the Windows forms.
        EXPECT_EQ(AnsiToUTF16(Raw(c.Euc, 20932)), Units({c.Windows}));
        EXPECT_EQ(AnsiToUTF16(Raw(c.Sjis, 932)), Units({c.Windows}));
    }
}

TEST(MbcsConversion, ControlBytesStandForThemselves)
{
    // ICU's tables for Shift-JIS and the IBM PC code pages keep IBM's layout (1A is U+001C, 1C is
    // U+007F, 7F is U+001A); in Windows' code pages each byte is its own control.
    const struct
    {
        const char* Bytes;
        std::initializer_list<char16_t> Text;
    } cases[] = {
        {"1a", {0x1A}},
        {"1c", {0x1C}},
        {"7f", {0x7F}},
        {"41 1a 42 1c 43 7f 1b 1d", {u'A', 0x1A, u'B', 0x1C, u'C', 0x7F, 0x1B, 0x1D}},
    };
    for (quint32 cp : {932u, 20932u, 51932u, 50220u, 50221u, 50222u, 437u, 850u, 852u, 866u, 1252u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "cp " << cp << " [" << c.Bytes << "]");
            const QString text = Units(c.Text);
            // ISO-2022-JP cannot carry ESC as text.
            const bool iso2022 = cp >= 50220 && cp <= 50222;
            if (iso2022 && text.contains(QChar(0x1B)))
                continue;
            EXPECT_EQ(AnsiToUTF16(Raw(c.Bytes, quint16(cp))), text);
            EXPECT_EQ(UTF16ToAnsi(text, cp).Bytes, Hex(c.Bytes));
            RawByteString bytes;
            ASSERT_TRUE(ConvertUnicodeToMultiByte(cp, text, bytes));
            EXPECT_EQ(bytes.Bytes, Hex(c.Bytes));
        }
    }
    // Byte to byte, both ways.
    RawByteString out;
    ASSERT_TRUE(ConvertString(932, 20932, Raw("1a 1c 7f 82 a0", 932), out));
    EXPECT_EQ(out.Bytes, Hex("1a 1c 7f a4 a2"));
    ASSERT_TRUE(ConvertString(20932, 932, Raw("1a 1c 7f a4 a2", 20932), out));
    EXPECT_EQ(out.Bytes, Hex("1a 1c 7f 82 a0"));
}

TEST(MbcsConversion, Iso2022JpWritesFullWidthKatakanaAndReadsBothHalfWidthForms)
{
    const QString text = Text(u"A漢ｱ");
    EXPECT_EQ(UTF16ToAnsi(text, 50220), Raw("41 1b 24 42 34 41 25 22 1b 28 42", 50220));
    EXPECT_EQ(UTF16ToAnsi(text, 50222).Bytes, UTF16ToAnsi(text, 50220).Bytes);
    for (quint32 cp : {50220u, 50221u, 50222u}) {
        EXPECT_EQ(AnsiToUTF16(Raw("1b 28 49 31 1b 28 42 41", 0), cp), Text(u"ｱA")) << cp;
        EXPECT_EQ(AnsiToUTF16(Raw("0e 31 0f 41", 0), cp), Text(u"ｱA")) << cp;
        EXPECT_EQ(AnsiToUTF16(UTF16ToAnsi(Extensions.left(2), cp)), Extensions.left(2)) << cp;
    }
}

TEST(MbcsConversion, ShiftJisComposesCombiningMarks)
{
    EXPECT_EQ(UTF16ToAnsi(Units({0x304B, 0x3099, u'a', 0x30CF, 0x309A}), 932).Bytes, Hex("82 aa 61 83 70"));
    // A mark without a precomposed form is written on its own ("?": 932 has no U+0301).
    EXPECT_EQ(UTF16ToAnsi(Units({u'x', 0x0301}), 932).Bytes, Hex("78 3f"));
}

TEST(MbcsConversion, UnicodeEncodingFormsAreConvertedByCodePage)
{
    const QString text = Units({u'A', 0x3042, 0xD83D, 0xDE00});
    EXPECT_EQ(UTF16ToAnsi(text, 65001).Bytes, Hex("41 e3 81 82 f0 9f 98 80"));
    EXPECT_EQ(UTF16ToAnsi(text, 1200).Bytes, Hex("41 00 42 30 3d d8 00 de"));
    EXPECT_EQ(UTF16ToAnsi(text, 1201).Bytes, Hex("00 41 30 42 d8 3d de 00"));
    EXPECT_EQ(UTF16ToAnsi(text, 12000).Bytes, Hex("41 00 00 00 42 30 00 00 00 f6 01 00"));
    EXPECT_EQ(UTF16ToAnsi(text, 12001).Bytes, Hex("00 00 00 41 00 00 30 42 00 01 f6 00"));
    for (quint32 cp : {65000u, 65001u, 1200u, 1201u, 12000u, 12001u})
        EXPECT_EQ(AnsiToUTF16(UTF16ToAnsi(text, cp)), text) << cp;
    // A byte-order mark is text here; removing it is the caller's business.
    EXPECT_EQ(AnsiToUTF16(Raw("ef bb bf 41", 65001)), Units({0xFEFF, u'A'}));
    // An unpaired surrogate is written as U+FFFD in UTF-8 and UTF-32, and as it is in UTF-16.
    EXPECT_EQ(UTF16ToUTF8(Units({u'a', 0xDC00})).Bytes, Hex("61 ef bf bd"));
    EXPECT_EQ(UTF16ToAnsi(Units({u'a', 0xDC00}), 12000).Bytes, Hex("61 00 00 00 fd ff 00 00"));
    EXPECT_EQ(UTF16ToAnsi(Units({u'a', 0xDC00}), 1200).Bytes, Hex("61 00 00 dc"));
}

TEST(MbcsConversion, UnknownCodePageGivesEmptyResults)
{
    EXPECT_TRUE(AnsiToUTF16(Raw("41", 0), 12345).isEmpty());
    EXPECT_TRUE(UTF16ToAnsi(QStringLiteral("A"), 12345).isEmpty());
    EXPECT_TRUE(AnsiToUTF16(MakeByteString(Hex("41"))).isEmpty());
    RawByteString bytes = Raw("41", 932);
    QString text = QStringLiteral("x");
    EXPECT_FALSE(ConvertString(932, 12345, Raw("41", 932), bytes));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_FALSE(ConvertUnicodeToMultiByte(12345, QStringLiteral("A"), bytes));
    EXPECT_FALSE(ConvertMultiByteToUnicode(12345, Raw("41", 932), text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(MbcsConversion, ByteToByteConversionsGoThroughUnicode)
{
    RawByteString out;
    ASSERT_TRUE(ConvertString(932, 20932, Raw("82 a0 87 40 fb fc", 932), out));
    EXPECT_EQ(out, Raw("a4 a2 ad a1 fc e2", 20932));
    ASSERT_TRUE(ConvertString(20932, 50220, Raw("a4 a2", 20932), out));
    EXPECT_EQ(out, Raw("1b 24 42 24 22 1b 28 42", 50220));
    EXPECT_EQ(AnsiToUTF8(Raw("a4 a2", 20932), 20932), Raw("e3 81 82", 65001));
    EXPECT_EQ(UTF8ToAnsi(Raw("e3 81 82", 65001), 932), Raw("82 a0", 932));
    // UTF-8 on both sides: the same string back.
    EXPECT_EQ(AnsiToUTF8(Raw("ff", 1234), 65001), Raw("ff", 1234));
    EXPECT_EQ(UTF8ToAnsi(Raw("ff", 1234), 65001), Raw("ff", 1234));
    QString text;
    ASSERT_TRUE(ConvertMultiByteToUnicode(932, Raw("82 a0", 932), text));
    EXPECT_EQ(text, Text(u"あ"));
    ASSERT_TRUE(ConvertUnicodeToMultiByte(20932, text, out));
    EXPECT_EQ(out, Raw("a4 a2", 20932));
}

TEST(MbcsConversion, LongTextsSurviveBufferSizing)
{
    // Alternating scripts make ISO-2022-JP longer than two bytes per character; 200 KB of EUC-JP
    // is a large ranking feed.
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += Text(u"a漢①ｶ");
    for (quint32 cp : {932u, 20932u, 50220u, 65000u, 65001u}) {
        const QString expected = cp == 50220 ? QString(text).replace(QChar(0xFF76), QChar(0x30AB)) : text;
        EXPECT_EQ(AnsiToUTF16(UTF16ToAnsi(text, cp)), expected) << cp;
    }
}

TEST(MbcsConversion, ThreadsConvertIndependently)
{
    const QString text = Text(u"日本語のテキスト①髙").repeated(2000);
    const RawByteString euc = UTF16ToAnsi(text, 20932);
    const RawByteString sjis = UTF16ToAnsi(text, 932);
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const RawByteString& bytes = t % 2 ? euc : sjis;
                if (AnsiToUTF16(bytes) != text || UTF16ToAnsi(text, bytes.CodePage) != bytes)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(Ucs4Conversion, Utf16ToUtf32PairsSurrogatesAndDropsUnpairedOnes)
{
    EXPECT_EQ(UTF16ToUTF32(Units({0xD83D, 0xDE00})), (UCS4String{0x1F600, 0}));
    EXPECT_EQ(UTF16ToUTF32(Units({0xD800, u'A'})), (UCS4String{0x41, 0}));
    EXPECT_EQ(UTF16ToUTF32(Units({u'A', 0xDC00, 0, 0xD800})), (UCS4String{0x41, 0, 0}));
    EXPECT_TRUE(UTF16ToUTF32(QString()).empty());
}

TEST(Ucs4Conversion, Utf32ToUtf16TreatsATrailingZeroAsTerminator)
{
    EXPECT_EQ(UTF32ToUTF16({0x1F600, 0}), Units({0xD83D, 0xDE00}));
    EXPECT_EQ(UTF32ToUTF16({0, 0x41}), QString());
    EXPECT_EQ(UTF32ToUTF16({0x41}), QStringLiteral("A"));
    EXPECT_EQ(UTF32ToUTF16({0x41, 0, 0x42, 0}), Units({u'A', 0, u'B'}));
    EXPECT_EQ(UTF32ToUTF16({0xD800, 0}), Units({0xD800}));
    EXPECT_EQ(UTF32ToUTF16({}), QString());
}

TEST(Ucs4Conversion, Utf32ToUtf8EncodesEveryNonNegativeValue)
{
    EXPECT_TRUE(UTF32ToUTF8({0x41}).isEmpty());
    EXPECT_EQ(UTF32ToUTF8({0x20AC, 0}).Bytes, Hex("e2 82 ac"));
    EXPECT_EQ(UTF32ToUTF8({0x7FFFFFFF, 0}).Bytes, Hex("fd bf bf bf bf bf"));
    EXPECT_EQ(UTF32ToUTF8({0x41, 0x3A9, 0x1F600, 0x200000, 0xFFFFFFFF, 0}).Bytes,
              Hex("41 ce a9 f0 9f 98 80 f8 88 80 80 80"));
    EXPECT_EQ(UTF32ToUTF8({0xD800, 0x110000, 0}).Bytes, Hex("ed a0 80 f4 90 80 80"));
}

TEST(Ucs4Conversion, Utf8ToUtf32SkipsStrayAndCutOffBytes)
{
    EXPECT_EQ(UTF8ToUTF32(Raw("e2 82", 65001)), (UCS4String{0}));
    EXPECT_EQ(UTF8ToUTF32(Raw("c1 81", 65001)), (UCS4String{0x41, 0}));
    EXPECT_EQ(UTF8ToUTF32(Raw("fe", 65001)), (UCS4String{0x7E, 0}));
    EXPECT_EQ(UTF8ToUTF32(Raw("80 41 e2 82 ac fd bf bf bf bf bf", 65001)),
              (UCS4String{0x41, 0x20AC, 0x7FFFFFFF, 0}));
    EXPECT_TRUE(UTF8ToUTF32(RawByteString()).empty());
    EXPECT_EQ(AnsiToUTF32(Raw("82 a0", 932)), (UCS4String{0x3042, 0}));
    EXPECT_EQ(UTF32ToAnsi({0x3042, 0}, 20932), Raw("a4 a2", 20932));
}

TEST(Ucs4Conversion, SingleCodePoints)
{
    EXPECT_EQ(CodePointToUTF16(0), QString());
    EXPECT_EQ(CodePointToUTF8(0).Bytes, Hex("00"));
    EXPECT_EQ(CodePointToUTF16(0x20B9F), Units({0xD842, 0xDF9F}));
    EXPECT_EQ(CodePointToUTF8(0x3042), Raw("e3 81 82", 65001));
}

TEST(MbcsBytes, ZeroTerminatedArrays)
{
    EXPECT_EQ(MbcsBytesOf(Raw("41 42", 932)), Hex("41 42 00"));
    EXPECT_EQ(MbcsBytesOf(QStringLiteral("AB")), Hex("41 00 42 00 00 00"));
    EXPECT_EQ(MbcsAnsiBytesOf(RawByteString()), Hex("00"));
    EXPECT_EQ(MbcsWideBytesOf(QString()), Hex("00 00"));
    EXPECT_EQ(MbcsAnsiStringOf(Hex("41 42 00 43")), Raw("41 42", 932));
    EXPECT_EQ(MbcsAnsiStringOf(Hex("41 42")), Raw("41 42", 932));
    EXPECT_TRUE(MbcsAnsiStringOf(TBytes()).isEmpty());
    EXPECT_EQ(MbcsWideStringOf(Hex("41 00 42 30 00 00 43 00")), Text(u"Aあ"));
    EXPECT_EQ(MbcsWideStringOf(Hex("41 00 42")), QStringLiteral("A"));
    QString wide;
    MbcsStringOf(MbcsBytesOf(Extensions), wide);
    EXPECT_EQ(wide, Extensions);
}

TEST(MbcsBytes, ShrinkAndStretchWorkByteForUnit)
{
    EXPECT_EQ(MbcsShrinkElement(Units({0x41, 0x3042, 0x00FF, 0})), Raw("41 42 ff 00", 932));
    EXPECT_EQ(MbcsStretchElement(Raw("41 00 82 ff", 932)), Units({0x41, 0, 0x82, 0xFF}));
}

TEST(MbcsBytes, TrimNullTermRemovesOnlyTrailingZeros)
{
    QString text = Units({0, u'A', 0, 0});
    TrimNullTerm(text);
    EXPECT_EQ(text, Units({0, u'A'}));
    UCS4String points{0x41, 0, 0};
    TrimNullTerm(points);
    EXPECT_EQ(points, (UCS4String{0x41}));
    TBytes bytes = Hex("00 41 42");
    TrimNullTerm(bytes);
    EXPECT_EQ(bytes, Hex("00 41 42"));
}

TEST(MbcsCodePageInfo, LeadBytes)
{
    TLeadBytes expected;
    for (int b = 0x81; b <= 0x9F; ++b)
        expected.set(b);
    for (int b = 0xE0; b <= 0xFC; ++b)
        expected.set(b);
    EXPECT_EQ(MbcsGetLeadBytes(932), expected);
    EXPECT_EQ(MbcsGetLeadBytes(0), expected);
    EXPECT_TRUE(MbcsGetLeadBytes(20932).test(0xA4));
    EXPECT_FALSE(MbcsGetLeadBytes(20932).test(0x41));
    EXPECT_TRUE(MbcsGetLeadBytes(65001).none());
    EXPECT_TRUE(MbcsGetLeadBytes(50220).none());
    EXPECT_TRUE(MbcsGetLeadBytes(12345).none());
}

TEST(MbcsCodePageInfo, CharsetsAndLocales)
{
    EXPECT_EQ(CodePageToFontCharset(932), 128);
    EXPECT_EQ(CodePageToFontCharset(20932), 1);
    EXPECT_EQ(FontCharsetToCodePage(128), 932u);
    EXPECT_EQ(FontCharsetToCodePage(77), DefaultAnsiCodePage);
    EXPECT_TRUE(IsFarEastCharSet(128));
    EXPECT_FALSE(IsFarEastCharSet(161));
    EXPECT_TRUE(IsFarEastLCID(1041));
    EXPECT_FALSE(IsFarEastLCID(1033));
}

TEST(MbcsMappingFix, DecodingFixGivesWindowsForms)
{
    const QString jis = Units({0x00A2, 0x00A3, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C, u'a'});
    EXPECT_EQ(MbcsMappingFix_JISX0208ToUnicode(jis),
              Units({0xFFE0, 0xFFE1, 0xFFE2, 0x2015, 0x2225, 0xFFE3, 0xFF0D, 0xFF5E, u'a'}));
    EXPECT_EQ(MbcsMappingFix_JISX0208ToUnicode(Units({0xFF5E, 0xD800, 0})), Units({0xFF5E, 0xD800, 0}));
    EXPECT_EQ(MbcsMappingFix_CP932ToUnicode(jis), jis);
    // Units near the fixed ones (… ‡ and CJK punctuation) stay, however they fall among the others.
    const QString around = Units({0x2026, 0x2021, 0x3001}) + QString(13, u'a');
    EXPECT_EQ(
        MbcsMappingFix_JISX0208ToUnicode(around.repeated(3) + Units({0x301C}) + around + Units({0x2212})),
        around.repeated(3) + Units({0xFF5E}) + around + Units({0xFF0D}));
    // The fix works in place on a string of its own, never on the caller's.
    const QString kept = jis;
    MbcsMappingFix_JISX0208ToUnicode(kept);
    EXPECT_EQ(kept, Units({0x00A2, 0x00A3, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C, u'a'}));
}

TEST(MbcsMappingFix, EncodingFixesGiveTheFormsTheEncoderExpects)
{
    EXPECT_EQ(MbcsMappingFix_UnicodeToJISX0208(Units({0xFF5E, 0xFF0D, 0x2225})),
              Units({0x301C, 0x2212, 0x2016}));
    EXPECT_EQ(
        MbcsMappingFix_UnicodeToJISX0208(Units({0x2014, 0x2011, 0x2012, 0x2013, 0x203E, 0xFE58, 0xFE63})),
        Units({0x2015, u'-', u'-', u'-', 0xFFE3, 0x2212, 0x2212}));
    EXPECT_EQ(MbcsMappingFix_UnicodeToJISX0208(Units({0xFFE0, 0xFFE1, 0xFFE2})), Units({0xA2, 0xA3, 0xAC}));
    EXPECT_EQ(MbcsMappingFix_UnicodeToCP932(Units({0x2212, 0xFE58, 0xFE63, 0x2014})),
              Units({0xFF0D, 0xFF0D, 0xFF0D, 0x2015}));
    EXPECT_EQ(MbcsMappingFix_UnicodeToCP932(Units({0x2225, 0xFF5E})), Units({0x2225, 0xFF5E}));
}

TEST(MbcsMappingFix, JisX0213IdeographsWorkOnCodePoints)
{
    const QString x0213 = Units({0x525D, 0x5861, 0x9830, 0xD842, 0xDF9F, u'a'});
    const QString x0208 = Units({0x5265, 0x586B, 0x982C, 0x53F1, u'a'});
    EXPECT_EQ(MbcsMappingFix_JISX0213ToJISX0208(x0213), x0208);
    EXPECT_EQ(MbcsMappingFix_JISX0208ToJISX0213(x0208), x0213);
    EXPECT_EQ(MbcsMappingFix_UnicodeToJISX0208(x0213), x0208);
    EXPECT_EQ(MbcsMappingFix_UnicodeToCP932(x0213), x0208);
    EXPECT_EQ(MbcsMappingFix_JISX0213ToJISX0208(Extensions), Extensions);
}

TEST(MbcsMappingFix, CodePointFixesDropUnpairedSurrogatesAndEmptyALeadingNul)
{
    EXPECT_EQ(MbcsMappingFix_UnicodeToJISX0208(Units({u'a', 0xD800, u'b', 0xDC00})), QStringLiteral("ab"));
    EXPECT_EQ(MbcsMappingFix_UnicodeToCP932(Units({0, u'a'})), QString());
    EXPECT_EQ(MbcsMappingFix_JISX0208ToJISX0213(Units({u'a', 0, u'b'})), Units({u'a', 0, u'b'}));
    EXPECT_EQ(MbcsMappingFix_JISX0213ToJISX0208(Units({0xD800, 0, u'b'})), QString());
}

TEST(MbcsMappingFix, Normalize)
{
    QString out = QStringLiteral("stale");
    EXPECT_TRUE(MbcsNormalize(QString(), out, TNORM_FORM::NormalizationC));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(MbcsNormalize(Units({0x65, 0x301}), out, TNORM_FORM::NormalizationC));
    EXPECT_EQ(out, Units({0xE9}));
    EXPECT_TRUE(MbcsNormalize(Units({0xE9}), out, TNORM_FORM::NormalizationD));
    EXPECT_EQ(out, Units({0x65, 0x301}));
    EXPECT_TRUE(MbcsNormalize(Text(u"ｶﾞ①"), out, TNORM_FORM::NormalizationKC));
    EXPECT_EQ(out, Text(u"ガ1"));
    EXPECT_TRUE(MbcsNormalize(Text(u"ｶﾞ"), out, TNORM_FORM::NormalizationKD));
    EXPECT_EQ(out, Units({0x30AB, 0x3099}));
    EXPECT_FALSE(MbcsNormalize(QStringLiteral("a"), out, TNORM_FORM(3)));
    EXPECT_TRUE(out.isEmpty());
}

TEST(MbcsMappingFix, NormalizeEndsAtTheFirstNul)
{
    const struct
    {
        QString Source;
        QString Expected;
    } cases[] = {
        {Units({u'A', 0, u'B'}), QStringLiteral("A")},
        {Units({0x65, 0, 0x301}), QStringLiteral("e")},
        {Units({0x65, 0x301, 0, 0x65, 0x301}), Units({0xE9})},
        {Units({0, u'B'}), QString()},
    };
    for (const auto& c : cases) {
        for (TNORM_FORM form : {TNORM_FORM::NormalizationC, TNORM_FORM::NormalizationKC}) {
            QString out = QStringLiteral("stale");
            EXPECT_TRUE(MbcsNormalize(c.Source, out, form));
            EXPECT_EQ(out, c.Expected);
        }
    }
}

} // namespace
