#include "MbcsUtils.h"
#include "UnicodeTestSupport.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace UnicodeTest;

// Found by argument lookup, so beside the type in the global namespace.
std::ostream& operator<<(std::ostream& os, const TIndexCount& r);
std::ostream& operator<<(std::ostream& os, const TIndexCount& r)
{
    return os << '(' << r.StartIndex << ", " << r.EndIndex << ", " << r.Count << ')';
}

namespace {

TIndexCount Range(qint32 start, qint32 end, qint32 count)
{
    return TIndexCount{start, end, count};
}

// A character-indexed operation on a byte string, with its expected answer.
struct ByteCase
{
    const char* Name;
    quint16 CodePage;
    const char* Bytes;
    qint32 Length;
    // MbcsCopy(S, CopyIndex, CopyCount) and its element range.
    qint32 CopyIndex;
    qint32 CopyCount;
    const char* Copied;
    TIndexCount CopyRange;
    friend std::ostream& operator<<(std::ostream& os, const ByteCase& c) { return os << c.Name; }
};

class ByteStringWalk : public ::testing::TestWithParam<ByteCase>
{
};

TEST_P(ByteStringWalk, LengthAndCopyCountCharacters)
{
    const ByteCase& c = GetParam();
    const RawByteString s = Raw(c.Bytes, c.CodePage);
    EXPECT_EQ(MbcsLength(s), c.Length);
    EXPECT_EQ(MbcsCharToElementIndexCount(s, c.CopyIndex, c.CopyCount), c.CopyRange);
    EXPECT_EQ(MbcsCopy(s, c.CopyIndex, c.CopyCount).Bytes, Hex(c.Copied));
    // The code page given outright answers as the tag does.
    EXPECT_EQ(MbcsLength(RawByteString(s.Bytes, CP_RAWBYTES), c.CodePage), c.Length);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ByteStringWalk,
    ::testing::Values(
        ByteCase{"sjis_second", 932, "82 a0 41", 2, 2, 1, "41", Range(3, 3, 1)},
        ByteCase{"sjis_past_end", 932, "82 a0 41", 2, 1, 5, "82 a0 41", Range(1, 3, 3)},
        ByteCase{"sjis_begins_past_end", 932, "82 a0 41", 2, 3, 1, "", Range(0, 3, 4)},
        ByteCase{"sjis_index_zero", 932, "82 a0 41", 2, 0, 2, "", Range(0, 2, 3)},
        ByteCase{"sjis_negative_count", 932, "82 a0 41", 2, 1, -1, "", Range(0, 0, 1)},
        ByteCase{"sjis_negative_index", 932, "82 a0 41", 2, -3, 2, "", Range(0, 0, 1)},
        ByteCase{"sjis_cut_lead", 932, "41 82", 2, 2, 1, "82", Range(2, 2, 1)},
        ByteCase{"sjis_trail_like_byte", 932, "82 40 40", 2, 2, 1, "40", Range(3, 3, 1)},
        // ｶ (B6) is one byte; ～ (81 60) two.
        ByteCase{"sjis_halfwidth_kana", 932, "b6 de 81 60", 3, 3, 1, "81 60", Range(3, 4, 2)},
        ByteCase{"sjis_embedded_nul", 932, "82 a0 00 41", 1, 1, 5, "82 a0 00 41", Range(1, 4, 4)},
        ByteCase{"eucjp", 20932, "a4 a2 41 8e b6", 3, 3, 1, "8e b6", Range(4, 5, 2)},
        ByteCase{"cp1252_preset", 1252, "61 62 63", 3, 2, 3, "62 63", Range(2, 4, 3)},
        ByteCase{"cp1252_index_past_end", 1252, "61", 1, 7, 1, "", Range(7, 7, 1)},
        ByteCase{"empty", 932, "", 0, 1, 2, "", Range(1, 2, 2)},
        ByteCase{"utf8_kana", 65001, "61 e3 81 82 f0 9f 98 80", 3, 2, 1, "e3 81 82", Range(2, 4, 3)},
        ByteCase{"utf8_emoji", 65001, "61 e3 81 82 f0 9f 98 80", 3, 3, 1, "f0 9f 98 80", Range(5, 8, 4)},
        // A cut character still declares its length; the copy ends with the string.
        ByteCase{"utf8_cut", 65001, "e3 81", 1, 1, 1, "e3 81", Range(1, 3, 3)},
        ByteCase{"utf8_lone_trail_first", 65001, "81 41", 2, 2, 1, "41", Range(2, 2, 1)},
        ByteCase{"utf8_no_declared_length", 65001, "fe 41", 2, 1, 1, "", Range(1, 0, 0)},
        ByteCase{"utf8_no_length_at_end", 65001, "41 ff", 2, 2, 1, "ff", Range(2, 2, 1)}));

TEST(MbcsIndex, ShiftJisIndexFunctions)
{
    const RawByteString s = Raw("82 a0 41", 932);
    EXPECT_EQ(MbcsCharToElementIndex(s, 1), 1);
    EXPECT_EQ(MbcsCharToElementIndex(s, 2), 3);
    EXPECT_EQ(MbcsCharToElementIndex(s, 3), 0);
    EXPECT_EQ(MbcsCharToElementIndex(s, 0), 0);
    EXPECT_EQ(MbcsCharToElementIndex(s, -1), 0);
    EXPECT_EQ(MbcsElementToCharIndex(s, 1), 1);
    EXPECT_EQ(MbcsElementToCharIndex(s, 2), 1);
    EXPECT_EQ(MbcsElementToCharIndex(s, 3), 2);
    EXPECT_EQ(MbcsElementToCharIndex(s, 4), 0);
    EXPECT_EQ(MbcsElementToCharIndex(s, 0), 0);
    EXPECT_EQ(MbcsCharToElementLen(s, 1), 2);
    EXPECT_EQ(MbcsCharToElementLen(s, 2), 3);
    EXPECT_EQ(MbcsCharToElementLen(s, 9), 3);
    EXPECT_EQ(MbcsElementToCharLen(s, 2), 1);
    EXPECT_EQ(MbcsElementToCharLen(s, 9), 2);
    EXPECT_EQ(MbcsNextCharIndex(s, 1), 3);
    EXPECT_EQ(MbcsNextCharIndex(s, 2), 3);
    EXPECT_EQ(MbcsNextCharIndex(s, 3), 4);
    EXPECT_EQ(MbcsCharLength(s, 1), 2);
    EXPECT_EQ(MbcsCharLength(s, 2), 1);
    EXPECT_EQ(MbcsCharLength(s, 3), 1);
    EXPECT_EQ(MbcsCharLength(Raw("41 82", 932), 2), 2); // a lead byte declares two
    EXPECT_EQ(MbcsLeftStr(s, 1).Bytes, Hex("82 a0"));
    EXPECT_EQ(MbcsRightStr(s, 1).Bytes, Hex("41"));
    EXPECT_EQ(MbcsRightStr(s, 10), s);
    EXPECT_EQ(MbcsReverseString(s), Raw("41 82 a0", 932));
    EXPECT_EQ(MbcsCopy(s, 1, 1).CodePage, 932);
    // A code page with no lead bytes answers the index it was asked.
    EXPECT_EQ(MbcsCharToElementIndex(Raw("61 62", 1252), 7), 7);
    EXPECT_EQ(MbcsCharToElementIndex(Raw("", 1252), 7), 0);
    EXPECT_EQ(MbcsElementToCharIndex(Raw("61", 1252), 9), 9);
}

TEST(MbcsIndex, UtfEightDeclaredLengths)
{
    const RawByteString s = Raw("61 e3 81 82 f0 9f 98 80", 65001);
    EXPECT_EQ(MbcsCharToElementIndex(s, 3), 5);
    EXPECT_EQ(MbcsElementToCharIndex(s, 4), 2);
    EXPECT_EQ(MbcsCharToElementLen(s, 2), 4);
    EXPECT_EQ(MbcsCharToElementLen(Raw("e3 81", 65001), 1), 3);
    EXPECT_EQ(MbcsCharLength(s, 3), 4);
    EXPECT_EQ(MbcsCharLength(Raw("81", 65001), 1), 1);
    EXPECT_EQ(MbcsNextCharIndex(s, 3), 5);
    EXPECT_EQ(MbcsReverseString(s), Raw("f0 9f 98 80 e3 81 82 61", 65001));
}

TEST(MbcsIndex, ReverseTakesEachCharacterAsCopyDoes)
{
    for (const RawByteString& s : {Raw("fe 41 e3 81 c3 81 81 ff", 65001), Raw("82 a0 41 82", 932),
                                   Raw("61 62 63", 1252), Raw("", 932)}) {
        QByteArray expected;
        for (qint32 i = 1; i <= MbcsLength(s); ++i)
            expected.prepend(MbcsCopy(s, i, 1).Bytes);
        EXPECT_EQ(MbcsReverseString(s).Bytes, expected) << s;
    }
}

TEST(MbcsIndex, DeleteAndInsertByCharacter)
{
    RawByteString s = Raw("82 a0 41 82 a2", 932);
    MbcsDelete(s, 2, 1);
    EXPECT_EQ(s, Raw("82 a0 82 a2", 932));
    MbcsDelete(s, 5, 1); // beyond: nothing
    MbcsDelete(s, 0, 3);
    MbcsDelete(s, 1, -2);
    EXPECT_EQ(s, Raw("82 a0 82 a2", 932));
    MbcsInsert(Raw("41", 932), s, 2);
    EXPECT_EQ(s, Raw("82 a0 41 82 a2", 932));
    MbcsInsert(Raw("42", 932), s, 9);
    EXPECT_EQ(s, Raw("82 a0 41 82 a2 42", 932));

    QString w = Text(u"A\U0001F600B");
    MbcsInsert(Text(u"x"), w, 3);
    EXPECT_EQ(w, Text(u"A\U0001F600xB"));
    MbcsDelete(w, 2, 1);
    EXPECT_EQ(w, Text(u"AxB"));
    MbcsDelete(w, -1, 5);
    MbcsDelete(w, 4, 1);
    EXPECT_EQ(w, Text(u"AxB"));
    MbcsInsert(Text(u"y"), w, 0);
    EXPECT_EQ(w, Text(u"AxBy"));
}

TEST(MbcsIndex, Utf16PairsAndUnpairedSurrogates)
{
    const QString s = Text(u"A\U0001F600B");
    EXPECT_EQ(MbcsLength(s), 3);
    EXPECT_EQ(MbcsCharToElementIndex(s, 3), 4);
    EXPECT_EQ(MbcsElementToCharIndex(s, 3), 2);
    EXPECT_EQ(MbcsCharToElementLen(s, 2), 3);
    EXPECT_EQ(MbcsCharToElementLen(s, 9), 4);
    EXPECT_EQ(MbcsNextCharIndex(s, 2), 4);
    EXPECT_EQ(MbcsCharLength(s, 2), 2);
    EXPECT_EQ(MbcsCharLength(s, 3), 1);
    EXPECT_EQ(MbcsCharLength(s, 5), 1);
    EXPECT_EQ(MbcsCharToElementIndexCount(s, 2, 1), Range(2, 3, 2));
    EXPECT_EQ(MbcsCopy(s, 2, 1), Text(u"\U0001F600"));
    EXPECT_EQ(MbcsLeftStr(s, 2), Text(u"A\U0001F600"));
    EXPECT_EQ(MbcsRightStr(s, 2), Text(u"\U0001F600B"));
    EXPECT_EQ(MbcsRightStr(s, 10), s);
    EXPECT_EQ(MbcsReverseString(s), Text(u"B\U0001F600A"));
    EXPECT_EQ(MbcsCopy(s, 0, 2), QString());
    EXPECT_EQ(MbcsCopy(s, 4, 1), QString());
    EXPECT_EQ(MbcsCopy(QString(), 1, 1), QString());

    // A lone low surrogate is not counted but is walked as a character of its own.
    const QString loneLow = Units({0xDC00, u'A'});
    EXPECT_EQ(MbcsLength(loneLow), 1);
    EXPECT_EQ(MbcsCopy(loneLow, 1, 1), Units({0xDC00}));
    // A high surrogate takes the unit after it, whatever that is, but never the end.
    const QString loneHigh = Units({u'A', 0xD800});
    EXPECT_EQ(MbcsLength(loneHigh), 2);
    EXPECT_EQ(MbcsCopy(loneHigh, 2, 5), Units({0xD800}));
    EXPECT_EQ(MbcsCopy(Units({0xD800, u'A', u'B'}), 1, 1), Units({0xD800, u'A'}));
    EXPECT_EQ(MbcsReverseString(loneHigh), Text(u"A"));
    // A lone low surrogate goes alone; the unit before it is not doubled.
    EXPECT_EQ(MbcsReverseString(Units({u'A', 0xDC00, u'B'})), Units({u'B', 0xDC00, u'A'}));
    // The text ends at its first U+0000.
    EXPECT_EQ(MbcsLength(Units({u'A', 0, u'B'})), 1);
    EXPECT_EQ(MbcsReverseString(Units({u'A', u'B', 0, u'C'})), Text(u"BA"));
}

TEST(MbcsIndex, ElementTypes)
{
    const RawByteString sjis = Raw("82 a0 41", 932);
    EXPECT_EQ(MbcsElementType(sjis, 1), TElementType::etLead);
    EXPECT_EQ(MbcsElementType(sjis, 2), TElementType::etTrail);
    EXPECT_EQ(MbcsElementType(sjis, 3), TElementType::etSingle);
    EXPECT_EQ(MbcsElementType(sjis, 0), TElementType::etSingle);
    EXPECT_EQ(MbcsElementType(sjis, 4), TElementType::etSingle);
    // After an odd run of lead bytes a byte is a trail, after an even run it is what it is.
    const RawByteString run = Raw("82 82 82 41", 932);
    EXPECT_EQ(MbcsElementType(run, 3), TElementType::etLead);
    EXPECT_EQ(MbcsElementType(run, 4), TElementType::etTrail);
    EXPECT_EQ(MbcsElementType(Raw("e3 81 82 41", 65001), 1), TElementType::etLead);
    EXPECT_EQ(MbcsElementType(Raw("e3 81 82 41", 65001), 3), TElementType::etTrail);
    EXPECT_EQ(MbcsElementType(Raw("82 a0", 1252), 1), TElementType::etSingle);
    EXPECT_EQ(MbcsElementType(Text(u"\U0001F600"), 1), TElementType::etLead);
    EXPECT_EQ(MbcsElementType(Text(u"\U0001F600"), 2), TElementType::etTrail);
    EXPECT_EQ(MbcsElementType(Text(u"\U0001F600"), 3), TElementType::etSingle);
    EXPECT_EQ(MbcsElementType(QString(), 1), TElementType::etSingle);

    EXPECT_EQ(MbcsStrElementType("\x82\xa0", 1, 932), TElementType::etTrail);
    EXPECT_EQ(MbcsStrElementType("\x82\xa0", 2, 932), TElementType::etSingle);
    EXPECT_EQ(MbcsStrElementType("\x82\xa0", 1), TElementType::etTrail); // 0: the ANSI code page
    EXPECT_EQ(MbcsStrElementType(static_cast<const char*>(nullptr), 0, 932), TElementType::etSingle);
    EXPECT_EQ(MbcsStrElementType(u"\xD83D\xDE00", 1), TElementType::etTrail);
    EXPECT_EQ(MbcsStrElementType(u"\xD83D\xDE00", -1), TElementType::etSingle);

    EXPECT_FALSE(MbcsIsMECElement(char16_t(0xFF01)));
    EXPECT_TRUE(MbcsIsMECElement(char16_t(0xDC00)));
    EXPECT_TRUE(MbcsIsLeadElement(char16_t(0xD800)));
    EXPECT_FALSE(MbcsIsLeadElement(char16_t(0xDC00)));
    EXPECT_TRUE(MbcsIsTrailElement(char16_t(0xDFFF)));
    EXPECT_TRUE(MbcsIsLeadElement(quint8(0x82), 932));
    EXPECT_FALSE(MbcsIsLeadElement(quint8(0xB6), 932)); // half-width katakana
    EXPECT_FALSE(MbcsIsLeadElement(quint8(0), 932));
    EXPECT_FALSE(MbcsIsLeadElement(quint8(0x82), 1252));
    EXPECT_FALSE(MbcsIsTrailElement(quint8(0x40), 932));
    EXPECT_TRUE(MbcsIsMECElement(quint8(0x82), 932));
    EXPECT_TRUE(MbcsIsLeadElement(quint8(0xC0), 65001));
    EXPECT_TRUE(MbcsIsTrailElement(quint8(0x80), 65001));
    EXPECT_TRUE(MbcsIsMECElement(quint8(0xBF), 65001));
    EXPECT_FALSE(MbcsIsMECElement(quint8(0x7F), 65001));
}

TEST(MbcsIndex, ZeroTerminatedForms)
{
    EXPECT_EQ(MbcsStrLen("\x82\xa0\x41", 932), 2);
    EXPECT_EQ(MbcsStrLen("\xe3\x81\x82\x41", 65001), 2);
    EXPECT_EQ(MbcsStrLen("abc", 1252), 3);
    EXPECT_EQ(MbcsStrLen(static_cast<const char*>(nullptr), 932), 0);
    EXPECT_EQ(MbcsStrLen(u"A\xD83D\xDE00\xDC00"), 2);
    EXPECT_EQ(MbcsStrCharLength("", 932), 0);
    EXPECT_EQ(MbcsStrCharLength("\x82\xa0", 932), 2);
    EXPECT_EQ(MbcsStrCharLength("\xf0\x9f\x98\x80", 65001), 4);
    EXPECT_EQ(MbcsStrCharLength(u"\xD83D\xDE00"), 2);
    const char* sjis = "\x82\xa0\x41";
    EXPECT_EQ(MbcsStrNextChar(sjis, 932), sjis + 2);
    // A character cut by the terminator: the next one is the terminator, never beyond it.
    const char* cut = "\x82";
    EXPECT_EQ(MbcsStrNextChar(cut, 932), cut + 1);
    const char* cutUtf8 = "\xe3\x81";
    EXPECT_EQ(MbcsStrNextChar(cutUtf8, 65001), cutUtf8 + 2);
    const char16_t* high = u"\xD800";
    EXPECT_EQ(MbcsStrNextChar(high), high + 1);
    const char16_t* empty = u"";
    EXPECT_EQ(MbcsStrNextChar(empty), empty);
}

TEST(MbcsIndex, SearchNeverStartsInsideACharacter)
{
    const RawByteString s = Raw("82 a0 41", 932);
    EXPECT_EQ(MbcsAnsiPos(Raw("a0 41", 932), s), 0);
    EXPECT_EQ(MbcsAnsiPos(Raw("41", 932), s), 3);
    EXPECT_EQ(MbcsAnsiPos(Raw("82 a0", 932), s), 1);
    // ソ (83 5C) holds the byte of a backslash.
    EXPECT_EQ(MbcsAnsiPos(Raw("5c", 932), Raw("83 5c 5c", 932)), 3);
    EXPECT_EQ(MbcsAnsiPos(Raw("5c", 1252), Raw("83 5c 5c", 932)), 2); // the code page of what is sought
    EXPECT_EQ(MbcsAnsiPos(Raw("81", 65001), Raw("e3 81 82", 65001)), 2);
    EXPECT_EQ(MbcsAnsiPos(Raw("", 932), s), 0);
    EXPECT_EQ(MbcsAnsiPosEx(Raw("41", 932), s, 3), 3);
    EXPECT_EQ(MbcsAnsiPosEx(Raw("41", 932), s, 4), 0);
    EXPECT_EQ(MbcsAnsiPosEx(Raw("41", 932), s, 0), 0);
    EXPECT_EQ(MbcsAnsiPosEx(Raw("41", 932), Raw("41 00 41", 932), 2), 0);
    EXPECT_EQ(MbcsAnsiPos(Text(u"B"), Text(u"A\U0001F600B")), 4);
    EXPECT_EQ(MbcsAnsiPosEx(Text(u"A"), Text(u"ABA"), 2), 3);
    EXPECT_EQ(MbcsAnsiPosEx(Text(u"A"), Text(u"ABA"), -4), 0);
    EXPECT_EQ(MbcsAnsiPos(QString(), Text(u"ABA")), 0);
    const char* text = "\x82\xa0\x41";
    EXPECT_EQ(MbcsAnsiStrPos(text, "A", 932), text + 2);
    EXPECT_EQ(MbcsAnsiStrPos(text, "\xa0", 932), nullptr);
}

TEST(MbcsIndex, WidthsAndFullWidthCharacters)
{
    EXPECT_EQ(MbcsStringWidth(Text(u"A\u3042")), 3);
    EXPECT_EQ(MbcsStringWidth(Text(u"\u00A7"), true), 2);
    EXPECT_EQ(MbcsStringWidth(Text(u"\u00A7"), false), 1);
    EXPECT_EQ(MbcsStringWidth(Text(u"\uFF76\uFF9E")), 2); // ｶﾞ: two half-width cells
    EXPECT_EQ(MbcsStringWidth(Text(u"\uFF5E\u301C")), 4); // ～ and 〜
    EXPECT_EQ(MbcsStringWidth(Text(u"\U0001F600")), 1);   // neutral in Unicode 5.1
    EXPECT_EQ(MbcsStringWidth(Text(u"\U00020B9F")), 2);
    EXPECT_EQ(MbcsStringWidth(QString()), 0);
    EXPECT_EQ(MbcsStringWidth(Units({0xDC00, u'A'})), 1);

    const QString s = Text(u"A\U0001F600\u3042");
    EXPECT_FALSE(MbcsIsFullWidth(s, 1));
    EXPECT_FALSE(MbcsIsFullWidth(s, 2));
    EXPECT_TRUE(MbcsIsFullWidth(s, 3));
    EXPECT_FALSE(MbcsIsFullWidth(s, 0));
    EXPECT_FALSE(MbcsIsFullWidth(s, 4));
    EXPECT_TRUE(MbcsIsFullWidth(Units({0xD800, 0x3042}), 1)); // unpaired surrogates are no code points
    EXPECT_TRUE(MbcsIsFullWidth(0xFF5Eu));
    EXPECT_FALSE(MbcsIsFullWidth(0xFF76u));
    EXPECT_FALSE(MbcsIsFullWidth(0x00A7u, false));

    const RawByteString sjis = Raw("41 82 a0 b6", 932);
    EXPECT_FALSE(MbcsIsFullWidth(sjis, 1));
    EXPECT_TRUE(MbcsIsFullWidth(sjis, 2));
    EXPECT_FALSE(MbcsIsFullWidth(sjis, 3));
    EXPECT_FALSE(MbcsIsFullWidth(sjis, 4));
    EXPECT_FALSE(MbcsIsFullWidth(sjis, -1));
    EXPECT_TRUE(MbcsIsFullWidth(Raw("41 c2 a7", 65001), 2, true, 0));
    EXPECT_FALSE(MbcsIsFullWidth(Raw("41 c2 a7", 65001), 2, false, 0));
    EXPECT_FALSE(MbcsIsFullWidth(Raw("61 62", 1252), 1));
}

TEST(MbcsIndex, CombiningSequences)
{
    const QString s = Text(u"e\u0301f");
    EXPECT_EQ(MbcsLengthC(s), 2);
    EXPECT_EQ(MbcsCopyC(s, 1, 1), Text(u"e\u0301"));
    EXPECT_EQ(MbcsCopyC(s, 2, 5), Text(u"f"));
    EXPECT_EQ(MbcsCopyC(s, 3, 1), QString());
    EXPECT_EQ(MbcsReverseStringC(s), Text(u"fe\u0301"));
    EXPECT_EQ(MbcsCCSToElementIndex(s, 2), 3);
    EXPECT_EQ(MbcsCCSToElementIndex(s, 3), 0);
    EXPECT_EQ(MbcsElementToCCSIndex(s, 2), 1);
    EXPECT_EQ(MbcsElementToCCSIndex(s, 4), 0);
    EXPECT_EQ(MbcsCCSToElementLen(s, 1), 2);
    EXPECT_EQ(MbcsCCSToElementLen(s, 2), 3);
    EXPECT_EQ(MbcsElementToCCSLen(s, 9), 2);
    EXPECT_EQ(MbcsNextCCSIndex(s, 1), 3);
    EXPECT_EQ(MbcsCCSToElementIndexCount(s, 1, 1), Range(1, 2, 2));
    EXPECT_EQ(MbcsCCSLength(s, 1), 2);
    EXPECT_EQ(MbcsCCSLength(s, 7), 1);
    EXPECT_EQ(MbcsLeftStrC(s, 1), Text(u"e\u0301"));
    EXPECT_EQ(MbcsRightStrC(s, 1), Text(u"f"));
    EXPECT_EQ(MbcsRightStrC(s, 5), s);
    QString d = s;
    MbcsDeleteC(d, 1, 1);
    EXPECT_EQ(d, Text(u"f"));
    QString i = s;
    MbcsInsertC(Text(u"x"), i, 2);
    EXPECT_EQ(i, Text(u"e\u0301xf"));
    MbcsInsertC(Text(u"y"), i, 9);
    EXPECT_EQ(i, Text(u"e\u0301xfy"));

    // か + voiced mark is one sequence; half-width ｶﾞ is two (U+FF9E is a letter, not a mark).
    EXPECT_EQ(MbcsLengthC(Text(u"\u304B\u3099")), 1);
    EXPECT_EQ(MbcsLengthC(Text(u"\uFF76\uFF9E")), 2);
    // Marks before the first base belong to no sequence.
    EXPECT_EQ(MbcsLengthC(Text(u"\u0301a")), 1);
    EXPECT_EQ(MbcsCopyC(Text(u"\u0301a"), 1, 1), Text(u"a"));
    // A pair and the marks after it.
    EXPECT_EQ(MbcsCopyC(Text(u"\U0001F600\u20DDz"), 1, 1), Text(u"\U0001F600\u20DD"));
    EXPECT_EQ(MbcsLengthC(QString()), 0);
    EXPECT_EQ(MbcsCCSToElementIndexCount(QString(), 2, 3), Range(2, 4, 3));

    EXPECT_EQ(MbcsStrLenC(u"e\u0301f"), 2);
    EXPECT_EQ(MbcsStrCCSLength(u"e\u0301f"), 2);
    const char16_t* text = u"e\u0301f";
    EXPECT_EQ(MbcsStrNextCCS(text), text + 2);
    const char16_t* empty = u"";
    EXPECT_EQ(MbcsStrNextCCS(empty), empty);
}

} // namespace

namespace {

// The range walk written out character by character, as a reference for the fast walk.
struct ReferenceWalk
{
    QByteArray Bytes;
    quint16 CodePage;

    qsizetype end() const
    {
        const qsizetype nul = Bytes.indexOf('\0');
        return nul < 0 ? Bytes.size() : nul;
    }
    qsizetype charLength(qsizetype i) const
    {
        const auto b = uchar(Bytes[i]);
        if (CodePage == 65001) {
            qsizetype j = i + 1;
            while (j < end() && (uchar(Bytes[j]) & 0xC0) == 0x80)
                ++j;
            return j - i;
        }
        return MbcsIsLeadElement(quint8(b), CodePage) && i + 1 < end() ? 2 : 1;
    }
    qint32 lastElement(qsizetype i) const
    {
        if (CodePage != 65001)
            return qint32(i + charLength(i));
        const auto b = uchar(Bytes[i]);
        const int declared = b < 0xC0   ? 1
                             : b < 0xE0 ? 2
                             : b < 0xF0 ? 3
                             : b < 0xF8 ? 4
                             : b < 0xFC ? 5
                             : b < 0xFE ? 6
                                        : 0;
        return declared == 0 ? 0 : qint32(i + declared);
    }
    TIndexCount range(qint32 index, qint32 count) const
    {
        TIndexCount r;
        qint64 passed = 0;
        for (qsizetype pos = 0; pos < end() && r.EndIndex == 0 && passed - index < count;
             pos += charLength(pos)) {
            ++passed;
            if (passed == index)
                r.StartIndex = qint32(pos + 1);
            if (passed == qint64(index) + count - 1)
                r.EndIndex = lastElement(pos);
        }
        if (r.EndIndex == 0 && passed - index < count)
            r.EndIndex = qint32(Bytes.size());
        r.Count = r.EndIndex - r.StartIndex + 1;
        return r;
    }
};

TEST(MbcsIndex, FastWalkAgreesWithTheCharacterByCharacterWalk)
{
    // Bytes drawn from the kinds that matter: ASCII, lead bytes, trail-only bytes, UTF-8 first
    // bytes of every length, FE/FF and zero.
    const uchar pool[] = {0x41, 0x5C, 0x82, 0x83, 0xA0, 0xB6, 0x40, 0xE3, 0x81, 0xC3, 0xF0, 0xFE, 0xFF, 0x00};
    quint32 seed = 12345;
    auto next = [&seed] {
        return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int length = int(next() % 12);
        for (int i = 0; i < length; ++i)
            bytes += char(pool[next() % std::size(pool)]);
        for (quint16 codePage : {quint16(932), quint16(65001)}) {
            const ReferenceWalk reference{bytes, codePage};
            const RawByteString s(bytes, codePage);
            for (qint32 index = -1; index <= length + 2; ++index) {
                for (qint32 count = -1; count <= length + 2; ++count) {
                    const TIndexCount expected = bytes.isEmpty() ? Range(index, index + count - 1, count)
                                                                 : reference.range(index, count);
                    ASSERT_EQ(MbcsCharToElementIndexCount(s, index, count), expected)
                        << s << " index " << index << " count " << count;
                }
            }
        }
    }
}

TEST(MbcsIndex, FastWalkAgreesWithTheCharacterByCharacterWalkOnUtf16)
{
    const char16_t pool[] = {u'A', 0xD83D, 0xDE00, 0xDC00, 0x3042, 0xFF76, 0};
    quint32 seed = 777;
    auto next = [&seed] {
        return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; ++round) {
        QString s;
        const int length = int(next() % 12);
        for (int i = 0; i < length; ++i)
            s += QChar(pool[next() % std::size(pool)]);
        const qsizetype end = s.indexOf(QChar(0)) < 0 ? s.size() : s.indexOf(QChar(0));
        auto charLength = [&](qsizetype i) {
            return s[i].isHighSurrogate() && i + 1 < end ? 2 : 1;
        };
        for (qint32 index = -1; index <= length + 2; ++index) {
            for (qint32 count = -1; count <= length + 2; ++count) {
                TIndexCount expected;
                qint64 passed = 0;
                for (qsizetype pos = 0; pos < end && expected.EndIndex == 0 && passed - index < count;
                     pos += charLength(pos)) {
                    ++passed;
                    if (passed == index)
                        expected.StartIndex = qint32(pos + 1);
                    if (passed == qint64(index) + count - 1)
                        expected.EndIndex = qint32(pos + charLength(pos));
                }
                if (expected.EndIndex == 0 && passed - index < count)
                    expected.EndIndex = qint32(s.size());
                expected.Count = expected.EndIndex - expected.StartIndex + 1;
                if (s.isEmpty())
                    expected = Range(index, index + count - 1, count);
                ASSERT_EQ(MbcsCharToElementIndexCount(s, index, count), expected)
                    << s.toStdString() << " index " << index << " count " << count;
            }
        }
    }
}

} // namespace
