#include "Exceptions.h"
#include "UtilityVclUtils.h"
#include "Watchdog.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace Utility::VclUtils;

namespace {

TFont MakeFont(const QString& name, int size, int style, int charset, const QColor& colour)
{
    TFont font;
    font.Name = name;
    font.Size = size;
    font.Style = TFontStyles::fromInt(style);
    font.Charset = charset;
    font.Color = colour;
    return font;
}

std::string Describe(const TFont& font)
{
    return TFontUtility::FontToStr(&font).toStdString();
}

TEST(FontText, EveryFontOfTheTableReadsBackAsItWasWritten)
{
    struct Face
    {
        QString name;
        int size;
        int charset;
        QColor colour;
    };
    const Face faces[] = {
        {u"ＭＳ Ｐゴシック"_s, 9, SHIFTJIS_CHARSET, QColor(0, 0, 0)},
        {u"IPAゴシック"_s, 12, SHIFTJIS_CHARSET, QColor(0x12, 0x34, 0x56)},
        {u"Noto Sans CJK JP"_s, 72, DEFAULT_CHARSET, QColor(u"red"_s)},
        {u"メイリオ"_s, 1, ANSI_CHARSET, QColor(0, 0, 0, 0)},
        {u"Font, \"quoted\" name"_s, 10, OEM_CHARSET, QColor(0x10, 0x20, 0x30, 0x80)},
        {u"Symbol"_s, -11, 2, QColor(0x00, 0xff, 0xff)},
    };
    for (const Face& face : faces) {
        for (int style = 0; style <= 15; ++style) {
            const TFont font = MakeFont(face.name, face.size, style, face.charset, face.colour);
            const std::unique_ptr<TFont> read = TFontUtility::StrToFont(TFontUtility::FontToStr(&font));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(*read, font) << Describe(font) << " read as " << Describe(*read);
        }
    }
}

TEST(FontText, WordsInOrderWithANameThatHoldsBlanksQuotedWhole)
{
    const TFont font =
        MakeFont(u"IPA P ゴシック"_s, 12, fsBold | fsUnderline, SHIFTJIS_CHARSET, QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(TFontUtility::FontToStr(&font),
              u"-charset:128,-color:#123456,\"-name:IPA P ゴシック\",-size:12,-style:5"_s);
    const TFont named = MakeFont(u"Sans"_s, 9, 0, 0, QColor(0, 0, 255));
    EXPECT_EQ(TFontUtility::FontToStr(&named), u"-charset:0,-color:blue,-name:Sans,-size:9,-style:0"_s);
}

TEST(FontText, NoFontGivesAnEmptyTextAndAnEmptyTextGivesTheDefaults)
{
    EXPECT_EQ(TFontUtility::FontToStr(nullptr), QString());
    const std::unique_ptr<TFont> font = TFontUtility::StrToFont(QString());
    EXPECT_EQ(*font, TFont());
    EXPECT_EQ(font->Charset, DEFAULT_CHARSET);
    EXPECT_EQ(font->Style, TFontStyles());
    EXPECT_FALSE(font->Name.isEmpty());
}

TEST(FontText, MissingWordsKeepTheirDefaultsAndAnUnquotedNameEndsAtItsFirstBlank)
{
    const TFont defaults;
    struct Case
    {
        QString text;
        QString name;
        int size;
        int style;
    };
    const Case cases[] = {
        {u"-size:14"_s, defaults.Name, 14, 0},
        {u"-name:MS Gothic,-size:10"_s, u"MS"_s, 10, 0},
        {u"\"-name:MS Gothic\" -style:3"_s, u"MS Gothic"_s, defaults.Size, 3},
        {u"-size:,-name:,-style:"_s, defaults.Name, defaults.Size, 0},
        {u"hello,world,-unknown:5"_s, defaults.Name, defaults.Size, 0},
        {u"/SIZE:20,-size:30"_s, defaults.Name, 20, 0},
        {u"\"-name:unterminated"_s, u"unterminated"_s, defaults.Size, 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<TFont> font = TFontUtility::StrToFont(c.text);
        EXPECT_EQ(font->Name, c.name) << c.text.toStdString();
        EXPECT_EQ(font->Size, c.size) << c.text.toStdString();
        EXPECT_EQ(font->Style.toInt(), c.style) << c.text.toStdString();
        EXPECT_EQ(font->Charset, DEFAULT_CHARSET) << c.text.toStdString();
        EXPECT_EQ(font->Color, defaults.Color) << c.text.toStdString();
    }
}

TEST(FontText, ANulIsPartOfTheWordItStandsIn)
{
    const TWatchdog watchdog(std::chrono::seconds(20), "reading font texts that hold NUL");
    const QChar nul(0);
    for (const QString& name : {QString(nul), u"ab"_s + nul + u"cd"_s, u"a "_s + nul, nul + u"\"x\""_s}) {
        const TFont font = MakeFont(name, 10, fsItalic, SHIFTJIS_CHARSET, QColor(1, 2, 3));
        const std::unique_ptr<TFont> read = TFontUtility::StrToFont(TFontUtility::FontToStr(&font));
        EXPECT_EQ(*read, font) << Describe(font);
    }
    const std::unique_ptr<TFont> typed = TFontUtility::StrToFont(u"-name:a"_s + nul + u"b -size:11,"_s + nul);
    EXPECT_EQ(typed->Name, u"a"_s + nul + u"b"_s);
    EXPECT_EQ(typed->Size, 11);
}

TEST(FontText, NumbersAndColoursThatCannotBeReadRaiseConvertErrors)
{
    for (const QString& text : {u"-size:abc"_s, u"-size:12pt"_s, u"-charset:SHIFTJIS"_s, u"-charset:256"_s,
                                u"-charset:-1"_s, u"-style:bold"_s, u"-style:16"_s, u"-style:-1"_s,
                                u"-color:nosuchcolour"_s, u"-color:#12345"_s, u"-size:99999999999"_s}) {
        EXPECT_THROW(TFontUtility::StrToFont(text), EConvertError) << text.toStdString();
    }
}

TEST(FontStyleNames, AreTheJapaneseNamesInTheirOrder)
{
    EXPECT_EQ(TFontUtility::GetStyleText(fsBold), u"太字"_s);
    EXPECT_EQ(TFontUtility::GetStyleText(fsItalic), u"斜体"_s);
    EXPECT_EQ(TFontUtility::GetStyleText(fsUnderline), u"下線"_s);
    EXPECT_EQ(TFontUtility::GetStyleText(fsStrikeOut), u"打ち消し線"_s);
    EXPECT_EQ(TFontUtility::GetStylesText(fsBold | fsUnderline), u"太字,下線"_s);
    EXPECT_EQ(TFontUtility::GetStylesText(fsStrikeOut | fsItalic | fsBold | fsUnderline),
              u"太字,斜体,下線,打ち消し線"_s);
    EXPECT_EQ(TFontUtility::GetStylesText({}), QString());
    try {
        TFontUtility::GetStyleText(static_cast<TFontStyle>(16));
        FAIL() << "no exception";
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), u"不明なフォントのスタイル特性です"_s);
    }
}

TEST(FontCharsetNames, InstalledScriptsByNameOthersByIdentifier)
{
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty()) << "no Japanese font installed";
    EXPECT_EQ(TFontUtility::GetCharsetText(SHIFTJIS_CHARSET), u"日本語"_s);
    ASSERT_FALSE(QFontDatabase::families(QFontDatabase::Latin).isEmpty());
    EXPECT_EQ(TFontUtility::GetCharsetText(ANSI_CHARSET), u"欧文"_s);
    EXPECT_EQ(TFontUtility::GetCharsetText(OEM_CHARSET), u"OEM_CHARSET"_s);
    EXPECT_EQ(TFontUtility::GetCharsetText(77), u"MAC_CHARSET"_s);
    EXPECT_EQ(TFontUtility::GetCharsetText(3), QString());
    EXPECT_FALSE(TFontUtility::GetCharsetText(DEFAULT_CHARSET).isEmpty());

    // One object asked twice names each character set by itself.
    TFontCharsetUtility utility;
    EXPECT_TRUE(utility.Name.isEmpty());
    EXPECT_EQ(utility.GetName(SHIFTJIS_CHARSET), u"日本語"_s);
    EXPECT_EQ(utility.GetName(3), QString());
    EXPECT_EQ(utility.Name, QString());
}

} // namespace
