#include "MbcsUtils.h"
#include "StringUtility.h"
#include "UnicodeTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace UnicodeTest;

namespace {

using W = TEastAsianWidth;

struct WidthCase
{
    quint32 CodePoint;
    TEastAsianWidth Width;
    friend std::ostream& operator<<(std::ostream& os, const WidthCase& c)
    {
        return os << std::hex << "U+" << c.CodePoint << " class " << std::dec << int(c.Width);
    }
};

class EastAsianWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(EastAsianWidth, FollowsUnicode51)
{
    EXPECT_EQ(MbcsEastAsianWidth(GetParam().CodePoint), GetParam().Width);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EastAsianWidth,
    ::testing::Values(
        WidthCase{0x0041, W::eawNarrow}, WidthCase{0x3042, W::eawWide}, WidthCase{0xFF21, W::eawFullwidth},
        WidthCase{0xFF76, W::eawHalfwidth}, WidthCase{0xFF9E, W::eawHalfwidth},
        WidthCase{0x00A7, W::eawAmbiguous}, WidthCase{0x00E9, W::eawAmbiguous},
        WidthCase{0x0100, W::eawNeutral}, WidthCase{0x20B9F, W::eawWide},
        // Wave dash and full-width tilde: one wide, the other full width; both count two cells.
        WidthCase{0x301C, W::eawWide}, WidthCase{0xFF5E, W::eawFullwidth},
        // Range ends of the table.
        WidthCase{0x0000, W::eawNeutral}, WidthCase{0x001F, W::eawNeutral}, WidthCase{0x0020, W::eawNarrow},
        WidthCase{0x007E, W::eawNarrow}, WidthCase{0x007F, W::eawNeutral}, WidthCase{0x00A0, W::eawNeutral},
        WidthCase{0x3000, W::eawFullwidth}, WidthCase{0x20A9, W::eawHalfwidth},
        WidthCase{0xFFFD, W::eawAmbiguous}, WidthCase{0xE000, W::eawAmbiguous},
        WidthCase{0xF8FF, W::eawAmbiguous}, WidthCase{0x0300, W::eawAmbiguous},
        WidthCase{0xE0100, W::eawAmbiguous}, WidthCase{0xE01EF, W::eawAmbiguous},
        WidthCase{0x2FFFD, W::eawWide}, WidthCase{0x3FFFD, W::eawWide}, WidthCase{0x110000, W::eawNeutral},
        WidthCase{0xFFFFFFFF, W::eawNeutral},
        // Where today's data differ from Unicode 5.1: emoji and later additions are neutral,
        // code points that were unassigned then are neutral, and the plane-15 private use area
        // counts neutral here.
        WidthCase{0x1F600, W::eawNeutral}, WidthCase{0x1F004, W::eawNeutral},
        WidthCase{0x231A, W::eawNeutral}, WidthCase{0x2614, W::eawAmbiguous},
        WidthCase{0x2615, W::eawAmbiguous}, WidthCase{0x26A1, W::eawNeutral},
        WidthCase{0x115A, W::eawNeutral}, WidthCase{0x115E, W::eawNeutral}, WidthCase{0x303F, W::eawNeutral},
        WidthCase{0x3040, W::eawNeutral}, WidthCase{0x4DB6, W::eawNeutral}, WidthCase{0x4DC0, W::eawNeutral},
        WidthCase{0x9FC4, W::eawNeutral}, WidthCase{0x9FFF, W::eawNeutral}, WidthCase{0xA960, W::eawNeutral},
        WidthCase{0xD7A4, W::eawNeutral}, WidthCase{0x3248, W::eawNeutral}, WidthCase{0x31BA, W::eawNeutral},
        WidthCase{0x1B000, W::eawNeutral}, WidthCase{0x3FFFE, W::eawNeutral},
        WidthCase{0xF0000, W::eawNeutral}, WidthCase{0x10FFFD, W::eawNeutral}));

TEST(CombiningType, MarksOfUnicode51AreCombining)
{
    for (quint32 c : {0x0301u, 0x3099u, 0x309Au, 0x0488u, 0x0903u, 0x20DDu, 0x1DE6u, 0xFE0Fu, 0x101FDu,
                      0x1D165u, 0xE0100u, 0xE01EFu, 0x302Fu, 0x19B0u, 0x19C9u})
        EXPECT_EQ(MbcsCombiningType(c), TCombiningType::ctCombining) << std::hex << c;
    // Bases include controls, unassigned code points and marks added after 5.1.
    for (quint32 c : {0x0041u, 0x0000u, 0x3042u, 0x309Bu, 0x1DE7u, 0xFE27u, 0x1F3FBu, 0x19C1u, 0x110000u})
        EXPECT_EQ(MbcsCombiningType(c), TCombiningType::ctBase) << std::hex << c;
}

TEST(IsNormalized, AnswersPerFormAndEmptyTextIsAlwaysNormalized)
{
    const QString composed = Text(u"\u304C");         // が
    const QString decomposed = Text(u"\u304B\u3099"); // か + voiced mark
    const QString fullWidthA = Text(u"\uFF21");
    for (TNORM_FORM form :
         {TNORM_FORM::NormalizationC, TNORM_FORM::NormalizationD, TNORM_FORM::NormalizationKC,
          TNORM_FORM::NormalizationKD, TNORM_FORM::NormalizationOther})
        EXPECT_TRUE(MbcsIsNormalized(QString(), form));
    EXPECT_TRUE(MbcsIsNormalized(composed, TNORM_FORM::NormalizationC));
    EXPECT_FALSE(MbcsIsNormalized(composed, TNORM_FORM::NormalizationD));
    EXPECT_TRUE(MbcsIsNormalized(decomposed, TNORM_FORM::NormalizationD));
    EXPECT_FALSE(MbcsIsNormalized(decomposed, TNORM_FORM::NormalizationC));
    EXPECT_TRUE(MbcsIsNormalized(fullWidthA, TNORM_FORM::NormalizationC));
    EXPECT_FALSE(MbcsIsNormalized(fullWidthA, TNORM_FORM::NormalizationKC));
    EXPECT_FALSE(MbcsIsNormalized(composed, TNORM_FORM::NormalizationOther));
    // An unpaired surrogate is not an error of the check.
    EXPECT_TRUE(MbcsIsNormalized(Units({u'a', 0xD800}), TNORM_FORM::NormalizationC));
}

TEST(CharsetLookup, AgreesWithTheCodePageTable)
{
    EXPECT_EQ(MbcsCharsetToCodepage(QString()), 0);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("Shift_JIS")), 932);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("EUC-JP")), 51932);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("iso-2022-jp")), 50220);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("utf-8")), 65001);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("windows-1252")), 1252);
    EXPECT_EQ(MbcsCharsetToCodepage(QStringLiteral("no-such-charset")), 0);
    EXPECT_EQ(MbcsCharsetToCodepage(Text(u"日本語")), 0);
    EXPECT_EQ(MbcsCodePageToCharset(932), QStringLiteral("shift_jis"));
    EXPECT_EQ(MbcsCodePageToCharset(20932), QStringLiteral("euc-jp"));
    EXPECT_EQ(MbcsCodePageToCharset(65001), QStringLiteral("utf-8"));
    EXPECT_EQ(MbcsCodePageToCharset(1252), QStringLiteral("windows-1252"));
    EXPECT_TRUE(MbcsCodePageToCharset(12345).isEmpty());
}

TEST(HtmlEntities, EncodeWritesOnlyTheFourNamesAndAstralReferences)
{
    EXPECT_EQ(MbcsHTMLEncode(QString()), QString());
    EXPECT_EQ(MbcsHTMLEncode(Text(u"a<b")), Text(u"a&lt;b"));
    EXPECT_EQ(MbcsHTMLEncode(Text(u"\"&<>'")), Text(u"&quot;&amp;&lt;&gt;'"));
    EXPECT_EQ(MbcsHTMLEncode(Text(u"\U0001F600")), Text(u"&#x1F600;"));
    EXPECT_EQ(MbcsHTMLEncode(Text(u"\U00020B9F")), Text(u"&#x20B9F;"));
    EXPECT_EQ(MbcsHTMLEncode(Text(u"日本\u00A0\uFFFD")), Text(u"日本\u00A0\uFFFD"));
    // Unpaired surrogates do not survive the trip through code points.
    EXPECT_EQ(MbcsHTMLEncode(Units({u'a', 0xD800, u'b', 0xDC00})), Text(u"ab"));
}

TEST(HtmlEntities, EveryNamedEntityRoundTrips)
{
    struct Named
    {
        const char16_t* Character;
        const char16_t* Entity;
    };
    for (const Named& n :
         {Named{u"\"", u"&quot;"}, Named{u"&", u"&amp;"}, Named{u"<", u"&lt;"}, Named{u">", u"&gt;"}}) {
        EXPECT_EQ(MbcsHTMLEncode(Text(n.Character)), Text(n.Entity));
        EXPECT_EQ(MbcsHTMLDecode(Text(n.Entity)), Text(n.Character));
        EXPECT_EQ(MbcsHTMLDecode(Text(n.Entity).toUpper()), Text(n.Character));
        const QString text = Text(u"x") + Text(n.Character) + Text(u"日\U0001F600") + Text(n.Character);
        EXPECT_EQ(MbcsHTMLDecode(MbcsHTMLEncode(text)), text);
    }
    // An entity-looking text is encoded so that it decodes back to itself.
    const QString literal = Text(u"&amp; &lt;&#65;&nbsp;&#x1F600;");
    EXPECT_EQ(MbcsHTMLDecode(MbcsHTMLEncode(literal)), literal);
}

// Decoding what was encoded gives back every text whose surrogates are paired: NULs, controls,
// entity-looking text and characters beyond the basic plane included.
TEST(HtmlEntities, EncodeThenDecodeGivesBackEveryText)
{
    const QString nul(QChar(0));
    const QString texts[] = {
        nul,
        nul + nul,
        Text(u"ab") + nul + Text(u"cd"),
        Text(u"&") + nul + Text(u"#65;"),
        Text(u"&#0;") + nul,
        Text(u"\u0001\t\r\n\u007F\u0080\uFEFF\uFFFF"),
        Text(u"&amp;&AMP;&#x41;&#65&lt"),
        Text(u"日本\U0001F600\U0010FFFF") + nul,
        Text(u"\"'<>&"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(MbcsHTMLDecode(MbcsHTMLEncode(text)), text) << text.toStdString();
        EXPECT_EQ(StringUtility::TUtility::HTMLUnescape(StringUtility::TUtility::HtmlEscape(text)), text)
            << text.toStdString();
    }
    // Every code point of the basic plane but the surrogates, and some beyond it, in one text.
    QString all;
    for (char32_t c = 0; c < 0x30000; c += c < 0x10000 ? 1 : 97) {
        if (c < 0xD800 || c > 0xDFFF)
            all += QString::fromUcs4(&c, 1);
    }
    EXPECT_EQ(MbcsHTMLDecode(MbcsHTMLEncode(all)), all);
    // A NUL stays where it is; a reference to 0 still adds nothing.
    EXPECT_EQ(MbcsHTMLDecode(Text(u"a") + nul + Text(u"&#0;b")), Text(u"a") + nul + Text(u"b"));
    EXPECT_EQ(StringUtility::TUtility::HTMLUnescape(nul + Text(u"&lt;")), nul + Text(u"<"));
}

TEST(HtmlEntities, DecodeTable)
{
    struct Case
    {
        const char16_t* In;
        const char16_t* Out;
    };
    const Case cases[] = {
        {u"&AMP;", u"&"},
        {u"&Lt;&gT;", u"<>"},
        {u"&#65;", u"A"},
        {u"&#x41;", u"A"},
        {u"&#X41;", u"A"},
        {u"&#0x41;", u"A"},
        {u"&#$41;", u"A"},
        {u"&# 65;", u"A"},
        {u"&#+65;", u"A"},
        {u"&#65", u"A"},
        {u"a&#65", u"aA"},
        {u"&#zz;", u"&#zz;"},
        {u"&#;", u"&#;"},
        {u"&#", u"&#"},
        {u"&", u"&"},
        {u"&amp", u"&amp"},
        {u"&nbsp;", u"&nbsp;"},
        {u"&apos;", u"&apos;"},
        {u"&#0;", u""},
        {u"a&#0;b", u"ab"},
        {u"&#128512;", u"\U0001F600"},
        {u"&#x1f600;", u"\U0001F600"},
        {u"&#65 ;", u"&#65 ;"},
        {u"&#4294967296;", u"&#4294967296;"},
        // Numbers outside Unicode stand for the replacement character.
        {u"&#x110000;", u"\uFFFD"},
        {u"&#-1;", u"\uFFFD"},
        {u"&#xFFFFFFFF;", u"\uFFFD"},
        {u"&amp;amp;", u"&amp;"},
        {u"日&lt;本", u"日<本"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MbcsHTMLDecode(Text(c.In)), Text(c.Out)) << QString::fromUtf16(c.In).toStdString();
    EXPECT_EQ(MbcsHTMLDecode(QString()), QString());
    EXPECT_EQ(MbcsHTMLDecode(Units({u'&', 0xD800, u'#'})), Text(u"&#"));
}

} // namespace
