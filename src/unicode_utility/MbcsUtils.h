#pragma once
// Conversions between code pages, UTF-16, UTF-8 and UCS-4 arrays, the small code-page helpers the
// rest of the library leans on, and the character-mapping fixes that keep JIS and Windows forms
// of the same Japanese characters apart.
//
// Nothing here throws: a code page we cannot convert gives an empty result (or false), bytes that
// cannot be decoded become U+FFFD, and characters a code page cannot hold become "?".
#include "RawByteString.h"

#include <QByteArray>
#include <QString>
#include <bitset>
#include <vector>

// Japanese Windows conventions, fixed: see RawByteString.h.
inline constexpr quint32 DefaultAnsiCodePage = DefaultSystemCodePage;
inline constexpr quint32 DefaultOEMCodePage = 932;
inline constexpr quint32 DefaultLCID = 1041;

// 32-bit code points; a non-empty array made here ends with one 0 that is not part of the text.
using UCS4String = std::vector<quint32>;
using TBytes = QByteArray;
// Bytes that begin a two-byte character of a code page.
using TLeadBytes = std::bitset<256>;

using UTF8Char = char;
using PUTF8Char = UTF8Char*;
using UnicodeChar = char16_t;
using PUnicodeChar = UnicodeChar*;

// Windows' numbers of the normalisation forms.
enum class TNORM_FORM : quint8 {
    NormalizationOther = 0,
    NormalizationC = 1,
    NormalizationD = 2,
    NormalizationKC = 5,
    NormalizationKD = 6,
};

// Code page 0 means: the tag of S for the decoding functions, DefaultAnsiCodePage for the encoding
// ones. Encoded results are tagged with the code page they were written in.
QString AnsiToUTF16(const RawByteString& S, quint32 CodePage = 0);
UCS4String AnsiToUTF32(const RawByteString& S, quint32 CodePage = 0);
RawByteString AnsiToUTF8(const RawByteString& S, quint32 CodePage = 0);
// Which encoding fix UTF16ToAnsi applies on its way (see the mapping fixes below).
enum class TMappingFixOut : quint8 { None, CP932, JISX0208 };

// The text ends at its first U+0000, as a zero-terminated string would.
RawByteString UTF16ToAnsi(const QString& S, quint32 CodePage = 0);
// The bytes of UTF16ToAnsi(MbcsMappingFix_UnicodeToCP932(S) or MbcsMappingFix_UnicodeToJISX0208(S),
// CodePage), made in one walk over S.
RawByteString UTF16ToAnsi(const QString& S, quint32 CodePage, TMappingFixOut Fix);
RawByteString UTF16ToUTF8(const QString& S);
UCS4String UTF16ToUTF32(const QString& S);
RawByteString UTF8ToAnsi(const RawByteString& S, quint32 CodePage = 0);
QString UTF8ToUTF16(const RawByteString& S);
UCS4String UTF8ToUTF32(const RawByteString& S);
RawByteString UTF32ToAnsi(const UCS4String& U, quint32 CodePage = 0);
QString UTF32ToUTF16(const UCS4String& U);
RawByteString UTF32ToUTF8(const UCS4String& U);
QString CodePointToUTF16(quint32 C);
RawByteString CodePointToUTF8(quint32 C);
// Byte-to-byte and whole-buffer conversions; false (and an empty destination) when a code page
// cannot be converted.
bool ConvertString(quint32 FromCodePage, quint32 ToCodePage, const RawByteString& Src, RawByteString& Dst);
bool ConvertUnicodeToMultiByte(quint32 CodePage, const QString& Src, RawByteString& Dst);
bool ConvertMultiByteToUnicode(quint32 CodePage, const RawByteString& Src, QString& Dst);

quint32 MbcsGetCodePage(const RawByteString& S);
TLeadBytes MbcsGetLeadBytes(quint32 CodePage);
// The bytes followed by one zero byte; the UTF-16 units as little-endian pairs followed by 00 00.
TBytes MbcsBytesOf(const RawByteString& S);
TBytes MbcsBytesOf(const QString& S);
TBytes MbcsAnsiBytesOf(const RawByteString& S);
TBytes MbcsWideBytesOf(const QString& S);
// Read up to the first zero byte (zero unit).
void MbcsStringOf(const TBytes& Bytes, RawByteString& S);
void MbcsStringOf(const TBytes& Bytes, QString& S);
RawByteString MbcsAnsiStringOf(const TBytes& Bytes);
QString MbcsWideStringOf(const TBytes& Bytes);
// One byte per unit (the low byte) and one unit per byte; no code page involved.
RawByteString MbcsShrinkElement(const QString& S);
QString MbcsStretchElement(const RawByteString& S);
void TrimNullTerm(QString& S);
void TrimNullTerm(UCS4String& S);
void TrimNullTerm(TBytes& S);

quint8 CodePageToFontCharset(quint32 CodePage);
quint32 FontCharsetToCodePage(quint8 Charset);
bool IsFarEastCharSet(quint8 Charset);
bool IsFarEastLCID(quint32 Locale);

// After decoding JIS-based bytes (EUC-JP, ISO-2022-JP, UTF-8, UTF-16): the Windows forms. Taken
// by value: a decoder's fresh result is fixed in place, without a copy.
QString MbcsMappingFix_JISX0208ToUnicode(QString S);
// After decoding code page 932: nothing to fix.
QString MbcsMappingFix_CP932ToUnicode(QString S);
// Before encoding EUC-JP or ISO-2022-JP, and before encoding code page 932.
QString MbcsMappingFix_UnicodeToJISX0208(const QString& S);
QString MbcsMappingFix_UnicodeToCP932(const QString& S);
// The four ideographs that JIS X 0213 and JIS X 0208 give different code points.
QString MbcsMappingFix_JISX0213ToJISX0208(const QString& S);
QString MbcsMappingFix_JISX0208ToJISX0213(const QString& S);
// The text up to its first U+0000, normalised. False (Dst empty) for a form other than C, D, KC
// and KD.
bool MbcsNormalize(const QString& Src, QString& Dst, TNORM_FORM Form);

// ---- Character properties, normalisation check, charset names and HTML entities ----
//
// The width and combining classes are those of Unicode 5.1 (UAX #11 and the general categories
// Mn, Mc and Me), fixed here rather than read from ICU: text laid out by the program must not
// change width when the system's Unicode data moves on.

enum class TEastAsianWidth : quint8 {
    eawNeutral,
    eawFullwidth,
    eawHalfwidth,
    eawWide,
    eawNarrow,
    eawAmbiguous,
};
enum class TCombiningType : quint8 { ctBase, ctCombining };

TEastAsianWidth MbcsEastAsianWidth(quint32 C);
TCombiningType MbcsCombiningType(quint32 C);
// True for an empty S; false for a form that is not C, D, KC or KD.
bool MbcsIsNormalized(const QString& S, TNORM_FORM Form);
// The web charset name of a code page; empty when none is known.
QString MbcsCodePageToCharset(quint16 CodePage);
// The code page of a charset name (case ignored); 0 when none is known.
quint16 MbcsCharsetToCodepage(const QString& Charset);
// Only " & < > and code points above the BMP (as "&#x1F600;") are written as entities.
QString MbcsHTMLEncode(const QString& S);
// Knows &amp; &lt; &gt; &quot; (any case) and numeric references; everything else stays as it is.
QString MbcsHTMLDecode(const QString& S);

// ---- Strings counted in characters ----
//
// Element indices are 1-based, the offsets of the zero-terminated forms 0-based. A character is a
// lead byte and the byte after it (double-byte code pages), a byte from C0h with the 80h-BFh bytes
// after it (UTF-8), or a high surrogate and the unit after it (UTF-16). Every walk ends at the
// first zero element. Code page 0 means the byte string's own code page; for the zero-terminated
// forms and single bytes it means DefaultAnsiCodePage. Nothing reads past the end of a string:
// indices outside the text give 0, copies give the empty string, deletes change nothing.

enum class TElementType : quint8 { etSingle, etLead, etTrail };

struct TIndexCount
{
    qint32 StartIndex = 0;
    qint32 EndIndex = 0;
    qint32 Count = 0;
    friend bool operator==(const TIndexCount&, const TIndexCount&) = default;
};

qint32 MbcsLength(const RawByteString& S, quint32 CodePage = 0);
qint32 MbcsLength(const QString& S);
qint32 MbcsCharToElementIndex(const RawByteString& S, qint32 Index, quint32 CodePage = 0);
qint32 MbcsCharToElementIndex(const QString& S, qint32 Index);
qint32 MbcsElementToCharIndex(const RawByteString& S, qint32 Index, quint32 CodePage = 0);
qint32 MbcsElementToCharIndex(const QString& S, qint32 Index);
qint32 MbcsCharToElementLen(const RawByteString& S, qint32 Len, quint32 CodePage = 0);
qint32 MbcsCharToElementLen(const QString& S, qint32 Len);
qint32 MbcsElementToCharLen(const RawByteString& S, qint32 Len, quint32 CodePage = 0);
qint32 MbcsElementToCharLen(const QString& S, qint32 Len);
qint32 MbcsNextCharIndex(const RawByteString& S, qint32 Index, quint32 CodePage = 0);
qint32 MbcsNextCharIndex(const QString& S, qint32 Index);
TIndexCount MbcsCharToElementIndexCount(const RawByteString& S, qint32 Index, qint32 Count,
                                        quint32 CodePage = 0);
TIndexCount MbcsCharToElementIndexCount(const QString& S, qint32 Index, qint32 Count);
// Byte strings: of the Index-th character; UTF-16: of the character at element Index.
qint32 MbcsCharLength(const RawByteString& S, qint32 Index, quint32 CodePage = 0);
qint32 MbcsCharLength(const QString& S, qint32 Index);

RawByteString MbcsCopy(const RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage = 0);
QString MbcsCopy(const QString& S, qint32 Index, qint32 Count);
RawByteString MbcsMidStr(const RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage = 0);
QString MbcsMidStr(const QString& S, qint32 Index, qint32 Count);
RawByteString MbcsLeftStr(const RawByteString& S, qint32 Count, quint32 CodePage = 0);
QString MbcsLeftStr(const QString& S, qint32 Count);
RawByteString MbcsRightStr(const RawByteString& S, qint32 Count, quint32 CodePage = 0);
QString MbcsRightStr(const QString& S, qint32 Count);
void MbcsDelete(RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage = 0);
void MbcsDelete(QString& S, qint32 Index, qint32 Count);
// Before the Index-th character; appended when there is none.
void MbcsInsert(const RawByteString& Source, RawByteString& S, qint32 Index, quint32 CodePage = 0);
void MbcsInsert(const QString& Source, QString& S, qint32 Index);
RawByteString MbcsReverseString(const RawByteString& S, quint32 CodePage = 0);
QString MbcsReverseString(const QString& S);

TElementType MbcsElementType(const RawByteString& S, qint32 Index, quint32 CodePage = 0);
TElementType MbcsElementType(const QString& S, qint32 Index);
TElementType MbcsStrElementType(const char* Str, qint32 Offset, quint32 CodePage = 0);
TElementType MbcsStrElementType(const char16_t* Str, qint32 Offset);
qint32 MbcsStrLen(const char* Str, quint32 CodePage = 0);
qint32 MbcsStrLen(const char16_t* Str);
qint32 MbcsStrCharLength(const char* Str, quint32 CodePage = 0);
qint32 MbcsStrCharLength(const char16_t* Str);
const char* MbcsStrNextChar(const char* Str, quint32 CodePage = 0);
const char16_t* MbcsStrNextChar(const char16_t* Str);
bool MbcsIsLeadElement(quint8 C, quint32 CodePage = 0);
bool MbcsIsLeadElement(char16_t C);
bool MbcsIsTrailElement(quint8 C, quint32 CodePage = 0);
bool MbcsIsTrailElement(char16_t C);
bool MbcsIsMECElement(quint8 C, quint32 CodePage = 0);
bool MbcsIsMECElement(char16_t C);

// Element index of the first occurrence that does not begin inside a double-byte character; 0
// when none. The code page is that of SubStr.
qint32 MbcsAnsiPos(const RawByteString& SubStr, const RawByteString& S, quint32 CodePage = 0);
qint32 MbcsAnsiPos(const QString& SubStr, const QString& S);
qint32 MbcsAnsiPosEx(const RawByteString& SubStr, const RawByteString& S, qint32 Offset,
                     quint32 CodePage = 0);
qint32 MbcsAnsiPosEx(const QString& SubStr, const QString& S, qint32 Offset);
const char* MbcsAnsiStrPos(const char* Str, const char* SubStr, quint32 CodePage = 0);
const char16_t* MbcsAnsiStrPos(const char16_t* Str, const char16_t* SubStr);

// Whether ambiguous characters count as full width where the caller does not say: the program's
// system locale is Japanese.
inline constexpr bool DefaultAmbiguousIsFullWidth = true;
bool MbcsIsFullWidth(quint32 C, bool AmbiguousIsFull = DefaultAmbiguousIsFullWidth);
// Index counts code points (UTF-16) or characters (byte strings other than UTF-8).
bool MbcsIsFullWidth(const QString& S, qint32 Index, bool AmbiguousIsFull = DefaultAmbiguousIsFullWidth);
bool MbcsIsFullWidth(const RawByteString& S, qint32 Index, bool AmbiguousIsFull, quint32 CodePage);
bool MbcsIsFullWidth(const RawByteString& S, qint32 Index);
// Display width in half-width cells.
qint32 MbcsStringWidth(const QString& S, bool AmbiguousIsFull = DefaultAmbiguousIsFullWidth);
// The text mapped by LCMAP_ flags (Utility::Windows::TStringUtils::Convert); S unchanged for flags
// that cannot be applied. Byte strings are mapped as text in their code page. Locale 0 is
// DefaultLCID; the Japanese mappings are the same for every locale.
RawByteString MbcsStrConv(const RawByteString& S, quint32 MapFlags, quint32 Locale = 0);
QString MbcsStrConv(const QString& S, quint32 MapFlags, quint32 Locale = 0);

// The same, counted in combining character sequences (a base character and the marks after it).
qint32 MbcsLengthC(const QString& S);
qint32 MbcsCCSToElementIndex(const QString& S, qint32 Index);
qint32 MbcsElementToCCSIndex(const QString& S, qint32 Index);
qint32 MbcsCCSToElementLen(const QString& S, qint32 Len);
qint32 MbcsElementToCCSLen(const QString& S, qint32 Len);
qint32 MbcsNextCCSIndex(const QString& S, qint32 Index);
TIndexCount MbcsCCSToElementIndexCount(const QString& S, qint32 Index, qint32 Count);
qint32 MbcsCCSLength(const QString& S, qint32 Index);
QString MbcsCopyC(const QString& S, qint32 Index, qint32 Count);
QString MbcsMidStrC(const QString& S, qint32 Index, qint32 Count);
QString MbcsLeftStrC(const QString& S, qint32 Count);
QString MbcsRightStrC(const QString& S, qint32 Count);
void MbcsDeleteC(QString& S, qint32 Index, qint32 Count);
void MbcsInsertC(const QString& Source, QString& S, qint32 Index);
QString MbcsReverseStringC(const QString& S);
qint32 MbcsStrCCSLength(const char16_t* Str);
qint32 MbcsStrLenC(const char16_t* Str);
const char16_t* MbcsStrNextCCS(const char16_t* Str);
