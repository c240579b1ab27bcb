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
