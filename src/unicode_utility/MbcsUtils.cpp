#include "MbcsUtils.h"

#include "CodePage.h"
#include "IcuCodePage.h"
#include "UnitMap.h"
#include "UtfCodec.h"
#include "UtilityWindows.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace {

// The system's own code-page names for "the ANSI code page", "the OEM code page" and "the
// thread's code page".
quint32 resolveSystemCodePage(quint32 codePage)
{
    switch (codePage) {
    case 0:
    case 1:
    case 3:
        return DefaultAnsiCodePage;
    default:
        return codePage;
    }
}

// The converter every conversion between bytes and UTF-16 goes through: the Unicode encoding
// forms are ours, the table-driven code pages ICU's. nullopt for a code page we cannot convert.
std::optional<QString> platformDecode(quint32 codePage, QByteArrayView bytes)
{
    using namespace UtfCodec;
    switch (resolveSystemCodePage(codePage)) {
    case 65001:
        return DecodeUtf8(bytes);
    case 1200:
        return DecodeUtf16(bytes, ByteOrder::LittleEndian);
    case 1201:
        return DecodeUtf16(bytes, ByteOrder::BigEndian);
    case 12000:
        return DecodeUtf32(bytes, ByteOrder::LittleEndian);
    case 12001:
        return DecodeUtf32(bytes, ByteOrder::BigEndian);
    default:
        return IcuCodePage::Decode(resolveSystemCodePage(codePage), bytes);
    }
}

std::optional<QByteArray> platformEncode(quint32 codePage, QStringView text)
{
    using namespace UtfCodec;
    switch (resolveSystemCodePage(codePage)) {
    case 65001:
        return EncodeUtf8(text);
    case 1200:
        return EncodeUtf16(text, ByteOrder::LittleEndian);
    case 1201:
        return EncodeUtf16(text, ByteOrder::BigEndian);
    case 12000:
        return EncodeUtf32(text, ByteOrder::LittleEndian);
    case 12001:
        return EncodeUtf32(text, ByteOrder::BigEndian);
    default:
        return IcuCodePage::Encode(resolveSystemCodePage(codePage), text);
    }
}

quint16 tagOf(quint32 codePage)
{
    return quint16(resolveSystemCodePage(codePage));
}

bool isCombiningMark(char16_t c)
{
    // Kanji and the kana after U+309A carry no marks: most Japanese text skips the lookup.
    if (c < 0x300 || (c > 0x309A && c < 0xA000) || QChar::isSurrogate(c))
        return false;
    return u_getCombiningClass(c) != 0;
}

// Windows composes a base letter and a following combining mark before writing code page 932
// (か + U+3099 becomes が, which 932 holds); the pair would otherwise end up as "か?".
// nullopt when the text holds no such pair.
std::optional<QString> composeCombiningMarks(QStringView text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isCombiningMark(c.unicode()); }))
        return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err))
        return std::nullopt;
    QString out = text.toString();
    qsizetype w = 0;
    for (qsizetype r = 0; r < out.size(); ++r) {
        const char16_t c = out[r].unicode();
        if (w > 0 && isCombiningMark(c) && !QChar::isSurrogate(out[w - 1].unicode())) {
            const UChar32 composed = unorm2_composePair(nfc, out[w - 1].unicode(), c);
            if (composed >= 0 && composed < 0x10000) {
                out[w - 1] = QChar(char16_t(composed));
                continue;
            }
        }
        out[w++] = QChar(c);
    }
    out.truncate(w);
    return out;
}

// The slow way for Shift-JIS text that holds combining marks: cut at U+0000, compose, encode.
std::optional<QByteArray> encodeComposed(const QString& S, quint32 codePage)
{
    QStringView text(S);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.left(nul);
    const std::optional<QString> composed = composeCombiningMarks(text);
    return IcuCodePage::Encode(codePage, composed ? QStringView(*composed) : text);
}

struct CodePair
{
    quint32 From;
    quint32 To;
};

// A replacement table with a bitmap of the BMP values it replaces, so that the common case (a
// character the table does not hold) costs one well-predicted test whatever the script.
template <std::size_t N> class FixTable
{
public:
    constexpr explicit FixTable(const CodePair (&pairs)[N])
    {
        for (std::size_t i = 0; i < N; ++i) {
            FPairs[i] = pairs[i];
            if (pairs[i].From < 0x10000)
                FBits[pairs[i].From >> 6] |= quint64(1) << (pairs[i].From & 63);
        }
    }
    quint32 operator()(quint32 c) const
    {
        if (c < 0x10000 && ((FBits[c >> 6] >> (c & 63)) & 1) == 0)
            return c;
        for (const CodePair& pair : FPairs)
            if (pair.From == c)
                return pair.To;
        return c;
    }

private:
    std::array<quint64, 1024> FBits{};
    std::array<CodePair, N> FPairs{};
};

constexpr CodePair JisX0208ToUnicodePairs[] = {
    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015},
    {0x2016, 0x2225}, {0x203E, 0xFFE3}, {0x2212, 0xFF0D}, {0x301C, 0xFF5E},
};
constexpr CodePair UnicodeToJisX0208Pairs[] = {
    {0x2011, 0x002D}, {0x2012, 0x002D}, {0x2013, 0x002D}, {0x2014, 0x2015}, {0x203E, 0xFFE3},
    {0x2225, 0x2016}, {0xFE58, 0x2212}, {0xFE63, 0x2212}, {0xFF0D, 0x2212}, {0xFF5E, 0x301C},
    {0xFFE0, 0x00A2}, {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC},
};
constexpr CodePair UnicodeToCp932Pairs[] = {
    {0x2011, 0x002D}, {0x2012, 0x002D}, {0x2013, 0x002D}, {0x2014, 0x2015},
    {0x203E, 0xFFE3}, {0x2212, 0xFF0D}, {0xFE58, 0xFF0D}, {0xFE63, 0xFF0D},
};
// The four ideographs with one code point in JIS X 0213 and another in JIS X 0208.
constexpr CodePair JisX0213ToJisX0208Pairs[] = {
    {0x525D, 0x5265},
    {0x5861, 0x586B},
    {0x9830, 0x982C},
    {0x20B9F, 0x53F1},
};
constexpr CodePair JisX0208ToJisX0213Pairs[] = {
    {0x5265, 0x525D},
    {0x586B, 0x5861},
    {0x982C, 0x9830},
    {0x53F1, 0x20B9F},
};

constexpr FixTable UnicodeToJisX0208(UnicodeToJisX0208Pairs);
constexpr FixTable UnicodeToCp932(UnicodeToCp932Pairs);
constexpr FixTable JisX0213ToJisX0208(JisX0213ToJisX0208Pairs);
constexpr FixTable JisX0208ToJisX0213(JisX0208ToJisX0213Pairs);

// Copies S only when one of its units changes and S shares its data; a string of its own is
// changed in place.
template <typename Map> QString mapUnits(QString S, const Map& map)
{
    const auto* s = reinterpret_cast<const char16_t*>(S.utf16());
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n && map(s[i]) == s[i])
        ++i;
    if (i == n)
        return S;
    auto* p = reinterpret_cast<char16_t*>(S.data());
    for (; i < n; ++i)
        p[i] = char16_t(map(p[i]));
    return S;
}

// True when the trip over UCS-4 below would change S.
template <typename Map> bool changesCodePoints(const QString& S, const Map& map)
{
    const auto* s = reinterpret_cast<const char16_t*>(S.utf16());
    const qsizetype n = S.size();
    if (n > 0 && s[0] == 0)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (!QChar::isSurrogate(c)) {
            if (map(c) != c)
                return true;
            continue;
        }
        if (!QChar::isHighSurrogate(c) || i + 1 >= n || !QChar::isLowSurrogate(s[i + 1]))
            return true;
        const quint32 cp = QChar::surrogateToUcs4(c, s[i + 1]);
        if (map(cp) != cp)
            return true;
        ++i;
    }
    return false;
}

// Maps code points through a trip over UCS-4, with that trip's outcome: unpaired surrogates are
// dropped, and a text whose first code point is U+0000 comes back empty. Most texts hold none
// of this and are handed back without a copy.
template <typename Map> QString mapCodePoints(const QString& S, const Map& map)
{
    if (!changesCodePoints(S, map))
        return S;
    UCS4String points = UTF16ToUTF32(S);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        points[i] = map(points[i]);
    return UTF32ToUTF16(points);
}

template <std::size_t N> void setReplacements(TUnitMap& map, const CodePair (&pairs)[N])
{
    for (const CodePair& pair : pairs)
        map.SetReplacement(char16_t(pair.From), char16_t(pair.To));
}

// The decoding fix as a unit map: the fix walks the decoder's output at table speed.
const TUnitMap& jisX0208ToUnicodeMap()
{
    static const TUnitMap map = [] {
        TUnitMap m;
        setReplacements(m, JisX0208ToUnicodePairs);
        m.UseRangeFilter();
        return m;
    }();
    return map;
}

// Everything UTF16ToAnsi does to the text before the converter sees it, as one table: the end at
// U+0000, the encoding fix (its unit table, then the JIS X 0213 ideographs, with unpaired
// surrogates dropped as the fix drops them), the converter's corrections, and for Shift-JIS the
// combining marks that must be composed first.
class EncodePlan
{
public:
    EncodePlan(quint32 codePage, TMappingFixOut fix) : FFix(fix)
    {
        std::vector<char16_t> touched;
        const auto collect = [&touched](const auto& pairs) {
            for (const CodePair& pair : pairs) {
                if (pair.From < 0x10000)
                    touched.push_back(char16_t(pair.From));
            }
        };
        if (fix != TMappingFixOut::None) {
            collect(fix == TMappingFixOut::CP932 ? std::span<const CodePair>(UnicodeToCp932Pairs)
                                                 : std::span<const CodePair>(UnicodeToJisX0208Pairs));
            collect(JisX0213ToJisX0208Pairs);
        }
        const auto corrections = IcuCodePage::EncodeCorrections(codePage);
        for (const auto& pair : corrections)
            touched.push_back(pair.first);
        for (char16_t c : touched)
            FUnits.SetReplacement(c, correct(corrections, char16_t(MapCodePoint(fixUnit(c)))));
        if (codePage == 932) {
            for (char32_t c = 0x300; c < 0x10000; ++c) {
                if (isCombiningMark(char16_t(c)))
                    FUnits.Set(char16_t(c), TUnitMap::CombiningMark);
            }
        }
        if (fix != TMappingFixOut::None) {
            for (char16_t c = 0xD800; c <= 0xDFFF; ++c)
                FUnits.Set(c, TUnitMap::Surrogate);
        }
        FUnits.Set(0, TUnitMap::End);
    }

    const TUnitMap& Units() const { return FUnits; }

    // The JIS X 0213 fix for a code point (the fix's second step); the code point itself when
    // no fix applies.
    quint32 MapCodePoint(quint32 c) const { return FFix == TMappingFixOut::None ? c : JisX0213ToJisX0208(c); }

private:
    quint32 fixUnit(char16_t c) const
    {
        switch (FFix) {
        case TMappingFixOut::CP932:
            return UnicodeToCp932(c);
        case TMappingFixOut::JISX0208:
            return UnicodeToJisX0208(c);
        default:
            return c;
        }
    }

    static char16_t correct(const std::vector<std::pair<char16_t, char16_t>>& corrections, char16_t c)
    {
        for (const auto& pair : corrections) {
            if (pair.first == c)
                return pair.second;
        }
        return c;
    }

    TMappingFixOut FFix;
    TUnitMap FUnits;
};

template <quint32 CodePage, TMappingFixOut Fix> const EncodePlan& encodePlanOf()
{
    static const EncodePlan plan(CodePage, Fix);
    return plan;
}

// Code pages with the same corrections share a plan.
template <TMappingFixOut Fix> const EncodePlan& encodePlanFor(quint32 codePage)
{
    switch (codePage) {
    case 932:
        return encodePlanOf<932, Fix>();
    case 437:
    case 850:
    case 852:
    case 866:
        return encodePlanOf<437, Fix>();
    case 50220:
    case 50221:
    case 50222:
        return encodePlanOf<50220, Fix>();
    default:
        return encodePlanOf<0, Fix>();
    }
}

const EncodePlan& encodePlanFor(quint32 codePage, TMappingFixOut fix)
{
    switch (fix) {
    case TMappingFixOut::CP932:
        return encodePlanFor<TMappingFixOut::CP932>(codePage);
    case TMappingFixOut::JISX0208:
        return encodePlanFor<TMappingFixOut::JISX0208>(codePage);
    default:
        return encodePlanFor<TMappingFixOut::None>(codePage);
    }
}

struct FusedResult
{
    std::optional<QByteArray> Bytes;
    bool NeedsComposition = false;
};

// UTF16ToAnsi's walk for the code pages ICU converts. The text is read once: clean runs are
// copied into a buffer that stays in the cache, replaced units are written there, and the
// converter takes the buffer a few thousand units at a time (every call costs some setup, so
// handing it each run on its own would cost more than the copy).
FusedResult encodeFused(QStringView text, quint32 codePage, const EncodePlan& plan)
{
    FusedResult result;
    IcuCodePage::Writer writer(codePage, text.size());
    if (!writer.IsValid())
        return result;
    const TUnitMap& units = plan.Units();
    const char16_t* s = text.utf16();
    qsizetype n = text.size();
    std::array<char16_t, 4096> buffer;
    const qsizetype capacity = qsizetype(buffer.size());
    qsizetype used = 0;
    const auto flush = [&] {
        writer.Write(QStringView(buffer.data(), used));
        used = 0;
    };
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype marked = units.FindMarked(s, pos, n);
        const qsizetype run = marked - pos;
        if (run >= capacity) { // too long for the buffer: straight from the text
            flush();
            writer.Write(QStringView(s + pos, run));
        } else if (run > 0) {
            if (used + run > capacity)
                flush();
            std::copy(s + pos, s + marked, buffer.data() + used);
            used += run;
        }
        pos = marked;
        if (pos == n)
            break;
        if (used + 2 > capacity)
            flush();
        const char16_t c = s[pos];
        switch (units.At(c)) {
        case TUnitMap::Replace:
            buffer[used++] = units.Replaced(c);
            ++pos;
            break;
        case TUnitMap::Surrogate:
            if (QChar::isHighSurrogate(c) && pos + 1 < n && QChar::isLowSurrogate(s[pos + 1])) {
                const quint32 mapped = plan.MapCodePoint(QChar::surrogateToUcs4(c, s[pos + 1]));
                if (mapped < 0x10000) {
                    buffer[used++] = units.At(char16_t(mapped)) == TUnitMap::Replace
                                         ? units.Replaced(char16_t(mapped))
                                         : char16_t(mapped);
                } else {
                    buffer[used++] = c;
                    buffer[used++] = s[pos + 1];
                }
                pos += 2;
            } else {
                ++pos; // unpaired: dropped, as the fix's trip over UCS-4 drops it
            }
            break;
        case TUnitMap::CombiningMark:
            result.NeedsComposition = true;
            return result;
        default: // U+0000 ends the text
            n = pos;
            break;
        }
    }
    flush();
    result.Bytes = writer.Finish();
    return result;
}

QString applyFixOut(const QString& S, TMappingFixOut fix)
{
    switch (fix) {
    case TMappingFixOut::CP932:
        return MbcsMappingFix_UnicodeToCP932(S);
    case TMappingFixOut::JISX0208:
        return MbcsMappingFix_UnicodeToJISX0208(S);
    default:
        return S;
    }
}

const UNormalizer2* normalizerFor(TNORM_FORM form, UErrorCode* err)
{
    switch (form) {
    case TNORM_FORM::NormalizationC:
        return unorm2_getNFCInstance(err);
    case TNORM_FORM::NormalizationD:
        return unorm2_getNFDInstance(err);
    case TNORM_FORM::NormalizationKC:
        return unorm2_getNFKCInstance(err);
    case TNORM_FORM::NormalizationKD:
        return unorm2_getNFKDInstance(err);
    default:
        return nullptr;
    }
}

struct CharsetCodePage
{
    quint8 Charset;
    quint32 CodePage;
};
// Font charsets and the ANSI code pages that go with them.
constexpr CharsetCodePage CharsetCodePages[] = {
    {0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257},
    {163, 1258}, {222, 874},  {128, 932},  {134, 936},  {129, 949},  {136, 950},  {130, 1361},
};
constexpr quint8 DEFAULT_CHARSET = 1;

} // namespace

QString AnsiToUTF16(const RawByteString& S, quint32 CodePage)
{
    const quint32 codePage = CodePage == 0 ? MbcsGetCodePage(S) : CodePage;
    if (S.isEmpty())
        return QString();
    return platformDecode(codePage, S.Bytes).value_or(QString());
}

UCS4String AnsiToUTF32(const RawByteString& S, quint32 CodePage)
{
    return UTF16ToUTF32(AnsiToUTF16(S, CodePage));
}

RawByteString AnsiToUTF8(const RawByteString& S, quint32 CodePage)
{
    if (CodePage == 65001)
        return S;
    return UTF16ToAnsi(AnsiToUTF16(S, CodePage), 65001);
}

RawByteString UTF16ToAnsi(const QString& S, quint32 CodePage)
{
    return UTF16ToAnsi(S, CodePage, TMappingFixOut::None);
}

RawByteString UTF16ToAnsi(const QString& S, quint32 CodePage, TMappingFixOut Fix)
{
    // Tagged with the code page written, not the process default: a later decode of the result
    // must read it back in that code page.
    const quint32 codePage = CodePage == 0 ? DefaultAnsiCodePage : CodePage;
    const quint32 resolved = resolveSystemCodePage(codePage);
    if (S.isEmpty())
        return RawByteString();
    std::optional<QByteArray> bytes;
    if (IcuCodePage::IsSupported(resolved)) {
        FusedResult fused = encodeFused(S, resolved, encodePlanFor(resolved, Fix));
        if (fused.NeedsComposition)
            bytes = encodeComposed(applyFixOut(S, Fix), resolved);
        else
            bytes = std::move(fused.Bytes);
    } else {
        const QString fixed = applyFixOut(S, Fix);
        QStringView text(fixed);
        const qsizetype nul = text.indexOf(QChar(0));
        bytes = platformEncode(codePage, nul >= 0 ? text.left(nul) : text);
    }
    if (!bytes || bytes->isEmpty())
        return RawByteString();
    return RawByteString(std::move(*bytes), tagOf(codePage));
}

RawByteString UTF16ToUTF8(const QString& S)
{
    return UTF16ToAnsi(S, 65001);
}

UCS4String UTF16ToUTF32(const QString& S)
{
    UCS4String result;
    if (S.isEmpty())
        return result;
    result.reserve(S.size() + 1);
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = S[i].unicode();
        if (!QChar::isSurrogate(c)) {
            result.push_back(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(S[i + 1].unicode())) {
            result.push_back(((c & 0x3FFu) << 10) + (S[i + 1].unicode() & 0x3FFu) + 0x10000u);
            ++i;
        }
        // An unpaired surrogate is dropped.
    }
    result.push_back(0);
    return result;
}

RawByteString UTF8ToAnsi(const RawByteString& S, quint32 CodePage)
{
    if (CodePage == 65001)
        return S;
    return UTF16ToAnsi(AnsiToUTF16(S, 65001), CodePage);
}

QString UTF8ToUTF16(const RawByteString& S)
{
    return AnsiToUTF16(S, 65001);
}

UCS4String UTF8ToUTF32(const RawByteString& S)
{
    UCS4String result;
    if (S.isEmpty())
        return result;
    const auto* p = reinterpret_cast<const uchar*>(S.constData());
    const qsizetype n = S.size();
    result.reserve(n + 1);
    qsizetype i = 0;
    while (i < n) {
        const uchar b = p[i];
        if (b < 0x80) {
            result.push_back(b);
            ++i;
            continue;
        }
        if (b < 0xC0) { // a continuation byte where a character should begin
            ++i;
            continue;
        }
        if (b >= 0xFE) {
            result.push_back(b & 0x7Fu);
            ++i;
            continue;
        }
        const int length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
        if (i + length > n) { // cut off: skip the lead and go on
            ++i;
            continue;
        }
        quint32 value = b & ((1u << (7 - length)) - 1);
        for (int k = 1; k < length; ++k)
            value = (value << 6) | (p[i + k] & 0x3Fu);
        result.push_back(value);
        i += length;
    }
    result.push_back(0);
    return result;
}

RawByteString UTF32ToAnsi(const UCS4String& U, quint32 CodePage)
{
    return UTF16ToAnsi(UTF32ToUTF16(U), CodePage);
}

QString UTF32ToUTF16(const UCS4String& U)
{
    if (U.empty() || U.front() == 0)
        return QString();
    const std::size_t count = U.back() == 0 ? U.size() - 1 : U.size();
    qsizetype units = 0;
    for (std::size_t i = 0; i < count; ++i)
        units += U[i] < 0x10000 ? 1 : 2;
    QString result(units, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(result.data());
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 e = U[i];
        if (e < 0x10000) {
            *d++ = char16_t(e);
            continue;
        }
        // Unchecked on purpose: values above U+10FFFF spill into the high unit's bits.
        *d++ = char16_t(0xD800u | ((e - 0x10000u) >> 10));
        *d++ = char16_t(0xDC00u | ((e - 0x10000u) & 0x3FFu));
    }
    return result;
}

RawByteString UTF32ToUTF8(const UCS4String& U)
{
    if (U.size() < 2)
        return RawByteString();
    // The last element is the terminator, whatever its value.
    const std::size_t count = U.size() - 1;
    auto lengthOf = [](quint32 e) {
        const qint32 v = qint32(e);
        return v < 0           ? 0
               : v < 0x80      ? 1
               : v < 0x800     ? 2
               : v < 0x10000   ? 3
               : v < 0x200000  ? 4
               : v < 0x4000000 ? 5
                               : 6;
    };
    qsizetype total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += lengthOf(U[i]);
    QByteArray bytes(total, Qt::Uninitialized);
    auto* d = reinterpret_cast<uchar*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i) {
        const quint32 e = U[i];
        const int k = lengthOf(e);
        if (k <= 1) {
            if (k == 1)
                *d++ = uchar(e);
            continue;
        }
        for (int j = k - 1; j >= 1; --j)
            d[j] = uchar(0x80u | ((e >> (6 * (k - 1 - j))) & 0x3Fu));
        d[0] = uchar((0xFEu << (7 - k)) | (e >> (6 * (k - 1))));
        d += k;
    }
    // Tagged as what it is; tagging it with the process default code page would have a later
    // decode read UTF-8 as Shift-JIS.
    return RawByteString(bytes, 65001);
}

QString CodePointToUTF16(quint32 C)
{
    return UTF32ToUTF16(UCS4String{C, 0});
}

RawByteString CodePointToUTF8(quint32 C)
{
    return UTF32ToUTF8(UCS4String{C, 0});
}

bool ConvertString(quint32 FromCodePage, quint32 ToCodePage, const RawByteString& Src, RawByteString& Dst)
{
    Dst = RawByteString();
    const std::optional<QString> text = platformDecode(FromCodePage, Src.Bytes);
    if (!text)
        return false;
    std::optional<QByteArray> bytes = platformEncode(ToCodePage, *text);
    if (!bytes)
        return false;
    Dst = RawByteString(std::move(*bytes), tagOf(ToCodePage));
    return true;
}

bool ConvertUnicodeToMultiByte(quint32 CodePage, const QString& Src, RawByteString& Dst)
{
    Dst = RawByteString();
    std::optional<QByteArray> bytes = platformEncode(CodePage, Src);
    if (!bytes)
        return false;
    Dst = RawByteString(std::move(*bytes), tagOf(CodePage));
    return true;
}

bool ConvertMultiByteToUnicode(quint32 CodePage, const RawByteString& Src, QString& Dst)
{
    Dst.clear();
    std::optional<QString> text = platformDecode(CodePage, Src.Bytes);
    if (!text)
        return false;
    Dst = std::move(*text);
    return true;
}

quint32 MbcsGetCodePage(const RawByteString& S)
{
    const quint32 codePage = S.EffectiveCodePage();
    return codePage == 0 ? DefaultAnsiCodePage : codePage;
}

TLeadBytes MbcsGetLeadBytes(quint32 CodePage)
{
    if (CodePage == 65001)
        return {};
    return IcuCodePage::LeadBytes(CodePage == 0 ? DefaultAnsiCodePage : CodePage);
}

TBytes MbcsBytesOf(const RawByteString& S)
{
    TBytes result = S.Bytes;
    result.append('\0');
    return result;
}

TBytes MbcsBytesOf(const QString& S)
{
    TBytes result = UtfCodec::EncodeUtf16(S, UtfCodec::ByteOrder::LittleEndian);
    result.append(2, '\0');
    return result;
}

TBytes MbcsAnsiBytesOf(const RawByteString& S)
{
    return MbcsBytesOf(S);
}

TBytes MbcsWideBytesOf(const QString& S)
{
    return MbcsBytesOf(S);
}

void MbcsStringOf(const TBytes& Bytes, RawByteString& S)
{
    const qsizetype nul = Bytes.indexOf('\0');
    S = RawByteString(nul >= 0 ? Bytes.left(nul) : Bytes);
}

void MbcsStringOf(const TBytes& Bytes, QString& S)
{
    const qsizetype wholeUnits = Bytes.size() / 2;
    qsizetype length = 0;
    while (length < wholeUnits && qFromLittleEndian<quint16>(Bytes.constData() + length * 2) != 0)
        ++length;
    S = UtfCodec::DecodeUtf16(QByteArrayView(Bytes).first(length * 2), UtfCodec::ByteOrder::LittleEndian);
}

RawByteString MbcsAnsiStringOf(const TBytes& Bytes)
{
    RawByteString result;
    MbcsStringOf(Bytes, result);
    return result;
}

QString MbcsWideStringOf(const TBytes& Bytes)
{
    QString result;
    MbcsStringOf(Bytes, result);
    return result;
}

RawByteString MbcsShrinkElement(const QString& S)
{
    QByteArray bytes(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i)
        bytes[i] = char(S[i].unicode() & 0xFF);
    return RawByteString(bytes);
}

QString MbcsStretchElement(const RawByteString& S)
{
    // Latin-1 is exactly "byte n becomes U+00nn".
    return QString::fromLatin1(S.Bytes);
}

void TrimNullTerm(QString& S)
{
    qsizetype n = S.size();
    while (n > 0 && S[n - 1].unicode() == 0)
        --n;
    S.truncate(n);
}

void TrimNullTerm(UCS4String& S)
{
    while (!S.empty() && S.back() == 0)
        S.pop_back();
}

void TrimNullTerm(TBytes& S)
{
    qsizetype n = S.size();
    while (n > 0 && S[n - 1] == '\0')
        --n;
    S.truncate(n);
}

quint8 CodePageToFontCharset(quint32 CodePage)
{
    for (const CharsetCodePage& entry : CharsetCodePages)
        if (entry.CodePage == CodePage)
            return entry.Charset;
    return DEFAULT_CHARSET;
}

quint32 FontCharsetToCodePage(quint8 Charset)
{
    for (const CharsetCodePage& entry : CharsetCodePages)
        if (entry.Charset == Charset)
            return entry.CodePage;
    return DefaultAnsiCodePage;
}

bool IsFarEastCharSet(quint8 Charset)
{
    switch (Charset) {
    case 128: // Shift-JIS
    case 129: // Hangul
    case 130: // Johab
    case 134: // GB 2312
    case 136: // Big5
        return true;
    default:
        return false;
    }
}

bool IsFarEastLCID(quint32 Locale)
{
    switch (Locale) {
    case 0x0404:
    case 0x0411:
    case 0x0412:
    case 0x0804:
    case 0x0C04:
    case 0x1004:
        return true;
    default:
        return false;
    }
}

QString MbcsMappingFix_JISX0208ToUnicode(QString S)
{
    const TUnitMap& map = jisX0208ToUnicodeMap();
    const auto* s = reinterpret_cast<const char16_t*>(S.utf16());
    const qsizetype n = S.size();
    qsizetype i = map.FindMarked(s, 0, n);
    if (i == n)
        return S;
    // Detaches only when S shares its data with another string.
    auto* p = reinterpret_cast<char16_t*>(S.data());
    for (; i < n; i = map.FindMarked(p, i + 1, n))
        p[i] = map.Replaced(p[i]);
    return S;
}

QString MbcsMappingFix_CP932ToUnicode(QString S)
{
    return S;
}

QString MbcsMappingFix_UnicodeToJISX0208(const QString& S)
{
    return MbcsMappingFix_JISX0213ToJISX0208(mapUnits(S, UnicodeToJisX0208));
}

QString MbcsMappingFix_UnicodeToCP932(const QString& S)
{
    return MbcsMappingFix_JISX0213ToJISX0208(mapUnits(S, UnicodeToCp932));
}

QString MbcsMappingFix_JISX0213ToJISX0208(const QString& S)
{
    return mapCodePoints(S, JisX0213ToJisX0208);
}

QString MbcsMappingFix_JISX0208ToJISX0213(const QString& S)
{
    return mapCodePoints(S, JisX0208ToJisX0213);
}

bool MbcsNormalize(const QString& Src, QString& Dst, TNORM_FORM Form)
{
    Dst.clear();
    if (Src.isEmpty())
        return true;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* normalizer = normalizerFor(Form, &err);
    if (!normalizer || U_FAILURE(err))
        return false;
    // The result ends at the first U+0000. A NUL neither composes nor reorders with its
    // neighbours, so normalising only what stands before it gives the same text.
    QStringView source(Src);
    if (const qsizetype nul = source.indexOf(QChar(0)); nul >= 0)
        source = source.first(nul);
    if (source.isEmpty())
        return true;
    const auto* src = reinterpret_cast<const UChar*>(source.utf16());
    const int32_t length = unorm2_normalize(normalizer, src, int32_t(source.size()), nullptr, 0, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err))
        return false;
    QString out(length, Qt::Uninitialized);
    err = U_ZERO_ERROR;
    unorm2_normalize(normalizer, src, int32_t(source.size()), reinterpret_cast<UChar*>(out.data()), length,
                     &err);
    if (U_FAILURE(err))
        return false;
    Dst = std::move(out);
    return true;
}

// ---- Character properties, normalisation check, charset names and HTML entities ----

namespace {

struct WidthRange
{
    quint32 First;
    quint32 Last;
    TEastAsianWidth Width;
};

constexpr TEastAsianWidth A = TEastAsianWidth::eawAmbiguous;
constexpr TEastAsianWidth F = TEastAsianWidth::eawFullwidth;
constexpr TEastAsianWidth H = TEastAsianWidth::eawHalfwidth;
constexpr TEastAsianWidth Na = TEastAsianWidth::eawNarrow;
constexpr TEastAsianWidth W = TEastAsianWidth::eawWide;

// Unicode 5.1's EastAsianWidth.txt without its neutral ranges, and without the ambiguous private
// use planes 15 and 16, which the program counts neutral.
constexpr WidthRange WidthRanges[] = {
    {0x0020, 0x007E, Na},  {0x00A1, 0x00A1, A},  {0x00A2, 0x00A3, Na},  {0x00A4, 0x00A4, A},
    {0x00A5, 0x00A6, Na},  {0x00A7, 0x00A8, A},  {0x00AA, 0x00AA, A},   {0x00AC, 0x00AC, Na},
    {0x00AD, 0x00AE, A},   {0x00AF, 0x00AF, Na}, {0x00B0, 0x00B4, A},   {0x00B6, 0x00BA, A},
    {0x00BC, 0x00BF, A},   {0x00C6, 0x00C6, A},  {0x00D0, 0x00D0, A},   {0x00D7, 0x00D8, A},
    {0x00DE, 0x00E1, A},   {0x00E6, 0x00E6, A},  {0x00E8, 0x00EA, A},   {0x00EC, 0x00ED, A},
    {0x00F0, 0x00F0, A},   {0x00F2, 0x00F3, A},  {0x00F7, 0x00FA, A},   {0x00FC, 0x00FC, A},
    {0x00FE, 0x00FE, A},   {0x0101, 0x0101, A},  {0x0111, 0x0111, A},   {0x0113, 0x0113, A},
    {0x011B, 0x011B, A},   {0x0126, 0x0127, A},  {0x012B, 0x012B, A},   {0x0131, 0x0133, A},
    {0x0138, 0x0138, A},   {0x013F, 0x0142, A},  {0x0144, 0x0144, A},   {0x0148, 0x014B, A},
    {0x014D, 0x014D, A},   {0x0152, 0x0153, A},  {0x0166, 0x0167, A},   {0x016B, 0x016B, A},
    {0x01CE, 0x01CE, A},   {0x01D0, 0x01D0, A},  {0x01D2, 0x01D2, A},   {0x01D4, 0x01D4, A},
    {0x01D6, 0x01D6, A},   {0x01D8, 0x01D8, A},  {0x01DA, 0x01DA, A},   {0x01DC, 0x01DC, A},
    {0x0251, 0x0251, A},   {0x0261, 0x0261, A},  {0x02C4, 0x02C4, A},   {0x02C7, 0x02C7, A},
    {0x02C9, 0x02CB, A},   {0x02CD, 0x02CD, A},  {0x02D0, 0x02D0, A},   {0x02D8, 0x02DB, A},
    {0x02DD, 0x02DD, A},   {0x02DF, 0x02DF, A},  {0x0300, 0x036F, A},   {0x0391, 0x03A1, A},
    {0x03A3, 0x03A9, A},   {0x03B1, 0x03C1, A},  {0x03C3, 0x03C9, A},   {0x0401, 0x0401, A},
    {0x0410, 0x044F, A},   {0x0451, 0x0451, A},  {0x1100, 0x1159, W},   {0x115F, 0x115F, W},
    {0x2010, 0x2010, A},   {0x2013, 0x2016, A},  {0x2018, 0x2019, A},   {0x201C, 0x201D, A},
    {0x2020, 0x2022, A},   {0x2024, 0x2027, A},  {0x2030, 0x2030, A},   {0x2032, 0x2033, A},
    {0x2035, 0x2035, A},   {0x203B, 0x203B, A},  {0x203E, 0x203E, A},   {0x2074, 0x2074, A},
    {0x207F, 0x207F, A},   {0x2081, 0x2084, A},  {0x20A9, 0x20A9, H},   {0x20AC, 0x20AC, A},
    {0x2103, 0x2103, A},   {0x2105, 0x2105, A},  {0x2109, 0x2109, A},   {0x2113, 0x2113, A},
    {0x2116, 0x2116, A},   {0x2121, 0x2122, A},  {0x2126, 0x2126, A},   {0x212B, 0x212B, A},
    {0x2153, 0x2154, A},   {0x215B, 0x215E, A},  {0x2160, 0x216B, A},   {0x2170, 0x2179, A},
    {0x2190, 0x2199, A},   {0x21B8, 0x21B9, A},  {0x21D2, 0x21D2, A},   {0x21D4, 0x21D4, A},
    {0x21E7, 0x21E7, A},   {0x2200, 0x2200, A},  {0x2202, 0x2203, A},   {0x2207, 0x2208, A},
    {0x220B, 0x220B, A},   {0x220F, 0x220F, A},  {0x2211, 0x2211, A},   {0x2215, 0x2215, A},
    {0x221A, 0x221A, A},   {0x221D, 0x2220, A},  {0x2223, 0x2223, A},   {0x2225, 0x2225, A},
    {0x2227, 0x222C, A},   {0x222E, 0x222E, A},  {0x2234, 0x2237, A},   {0x223C, 0x223D, A},
    {0x2248, 0x2248, A},   {0x224C, 0x224C, A},  {0x2252, 0x2252, A},   {0x2260, 0x2261, A},
    {0x2264, 0x2267, A},   {0x226A, 0x226B, A},  {0x226E, 0x226F, A},   {0x2282, 0x2283, A},
    {0x2286, 0x2287, A},   {0x2295, 0x2295, A},  {0x2299, 0x2299, A},   {0x22A5, 0x22A5, A},
    {0x22BF, 0x22BF, A},   {0x2312, 0x2312, A},  {0x2329, 0x232A, W},   {0x2460, 0x24E9, A},
    {0x24EB, 0x254B, A},   {0x2550, 0x2573, A},  {0x2580, 0x258F, A},   {0x2592, 0x2595, A},
    {0x25A0, 0x25A1, A},   {0x25A3, 0x25A9, A},  {0x25B2, 0x25B3, A},   {0x25B6, 0x25B7, A},
    {0x25BC, 0x25BD, A},   {0x25C0, 0x25C1, A},  {0x25C6, 0x25C8, A},   {0x25CB, 0x25CB, A},
    {0x25CE, 0x25D1, A},   {0x25E2, 0x25E5, A},  {0x25EF, 0x25EF, A},   {0x2605, 0x2606, A},
    {0x2609, 0x2609, A},   {0x260E, 0x260F, A},  {0x2614, 0x2615, A},   {0x261C, 0x261C, A},
    {0x261E, 0x261E, A},   {0x2640, 0x2640, A},  {0x2642, 0x2642, A},   {0x2660, 0x2661, A},
    {0x2663, 0x2665, A},   {0x2667, 0x266A, A},  {0x266C, 0x266D, A},   {0x266F, 0x266F, A},
    {0x273D, 0x273D, A},   {0x2776, 0x277F, A},  {0x27E6, 0x27ED, Na},  {0x2985, 0x2986, Na},
    {0x2E80, 0x2E99, W},   {0x2E9B, 0x2EF3, W},  {0x2F00, 0x2FD5, W},   {0x2FF0, 0x2FFB, W},
    {0x3000, 0x3000, F},   {0x3001, 0x303E, W},  {0x3041, 0x3096, W},   {0x3099, 0x30FF, W},
    {0x3105, 0x312D, W},   {0x3131, 0x318E, W},  {0x3190, 0x31B7, W},   {0x31C0, 0x31E3, W},
    {0x31F0, 0x321E, W},   {0x3220, 0x3243, W},  {0x3250, 0x32FE, W},   {0x3300, 0x4DB5, W},
    {0x4E00, 0x9FC3, W},   {0xA000, 0xA48C, W},  {0xA490, 0xA4C6, W},   {0xAC00, 0xD7A3, W},
    {0xE000, 0xF8FF, A},   {0xF900, 0xFA2D, W},  {0xFA30, 0xFA6A, W},   {0xFA70, 0xFAD9, W},
    {0xFE00, 0xFE0F, A},   {0xFE10, 0xFE19, W},  {0xFE30, 0xFE52, W},   {0xFE54, 0xFE66, W},
    {0xFE68, 0xFE6B, W},   {0xFF01, 0xFF60, F},  {0xFF61, 0xFFBE, H},   {0xFFC2, 0xFFC7, H},
    {0xFFCA, 0xFFCF, H},   {0xFFD2, 0xFFD7, H},  {0xFFDA, 0xFFDC, H},   {0xFFE0, 0xFFE6, F},
    {0xFFE8, 0xFFEE, H},   {0xFFFD, 0xFFFD, A},  {0x20000, 0x2FFFD, W}, {0x30000, 0x3FFFD, W},
    {0xE0100, 0xE01EF, A},
};

struct CodeRange
{
    quint32 First;
    quint32 Last;
};

// General categories Mn, Mc and Me of Unicode 5.1.
constexpr CodeRange CombiningRanges[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065E},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0901, 0x0903},   {0x093C, 0x093C},
    {0x093E, 0x094D},   {0x0951, 0x0954},   {0x0962, 0x0963},   {0x0981, 0x0983},   {0x09BC, 0x09BC},
    {0x09BE, 0x09C4},   {0x09C7, 0x09C8},   {0x09CB, 0x09CD},   {0x09D7, 0x09D7},   {0x09E2, 0x09E3},
    {0x0A01, 0x0A03},   {0x0A3C, 0x0A3C},   {0x0A3E, 0x0A42},   {0x0A47, 0x0A48},   {0x0A4B, 0x0A4D},
    {0x0A51, 0x0A51},   {0x0A70, 0x0A71},   {0x0A75, 0x0A75},   {0x0A81, 0x0A83},   {0x0ABC, 0x0ABC},
    {0x0ABE, 0x0AC5},   {0x0AC7, 0x0AC9},   {0x0ACB, 0x0ACD},   {0x0AE2, 0x0AE3},   {0x0B01, 0x0B03},
    {0x0B3C, 0x0B3C},   {0x0B3E, 0x0B44},   {0x0B47, 0x0B48},   {0x0B4B, 0x0B4D},   {0x0B56, 0x0B57},
    {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BBE, 0x0BC2},   {0x0BC6, 0x0BC8},   {0x0BCA, 0x0BCD},
    {0x0BD7, 0x0BD7},   {0x0C01, 0x0C03},   {0x0C3E, 0x0C44},   {0x0C46, 0x0C48},   {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56},   {0x0C62, 0x0C63},   {0x0C82, 0x0C83},   {0x0CBC, 0x0CBC},   {0x0CBE, 0x0CC4},
    {0x0CC6, 0x0CC8},   {0x0CCA, 0x0CCD},   {0x0CD5, 0x0CD6},   {0x0CE2, 0x0CE3},   {0x0D02, 0x0D03},
    {0x0D3E, 0x0D44},   {0x0D46, 0x0D48},   {0x0D4A, 0x0D4D},   {0x0D57, 0x0D57},   {0x0D62, 0x0D63},
    {0x0D82, 0x0D83},   {0x0DCA, 0x0DCA},   {0x0DCF, 0x0DD4},   {0x0DD6, 0x0DD6},   {0x0DD8, 0x0DDF},
    {0x0DF2, 0x0DF3},   {0x0E31, 0x0E31},   {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9},   {0x0EBB, 0x0EBC},   {0x0EC8, 0x0ECD},   {0x0F18, 0x0F19},   {0x0F35, 0x0F35},
    {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F3E, 0x0F3F},   {0x0F71, 0x0F84},   {0x0F86, 0x0F87},
    {0x0F90, 0x0F97},   {0x0F99, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102B, 0x103E},   {0x1056, 0x1059},
    {0x105E, 0x1060},   {0x1062, 0x1064},   {0x1067, 0x106D},   {0x1071, 0x1074},   {0x1082, 0x108D},
    {0x108F, 0x108F},   {0x135F, 0x135F},   {0x1712, 0x1714},   {0x1732, 0x1734},   {0x1752, 0x1753},
    {0x1772, 0x1773},   {0x17B4, 0x17D3},   {0x17DD, 0x17DD},   {0x180B, 0x180D},   {0x1885, 0x1886},
    {0x18A9, 0x18A9},   {0x1920, 0x192B},   {0x1930, 0x193B},   {0x19B0, 0x19C0},   {0x19C8, 0x19C9},
    {0x1A17, 0x1A1B},   {0x1B00, 0x1B04},   {0x1B34, 0x1B44},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B82},
    {0x1BA1, 0x1BAA},   {0x1C24, 0x1C37},   {0x1DC0, 0x1DE6},   {0x1DFE, 0x1DFF},   {0x20D0, 0x20F0},
    {0x2DE0, 0x2DFF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA66F, 0xA672},   {0xA67C, 0xA67D},
    {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},   {0xA823, 0xA827},   {0xA880, 0xA881},
    {0xA8B4, 0xA8C4},   {0xA926, 0xA92D},   {0xA947, 0xA953},   {0xAA29, 0xAA36},   {0xAA43, 0xAA43},
    {0xAA4C, 0xAA4D},   {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE26},   {0x101FD, 0x101FD},
    {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F}, {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F},
    {0x1D165, 0x1D169}, {0x1D16D, 0x1D172}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1D242, 0x1D244}, {0xE0100, 0xE01EF},
};

template <typename Range, std::size_t N> const Range* findRange(const Range (&ranges)[N], quint32 c)
{
    const Range* end = ranges + N;
    const Range* found =
        std::upper_bound(ranges, end, c, [](quint32 value, const Range& r) { return value < r.First; });
    if (found == ranges || c > (found - 1)->Last)
        return nullptr;
    return found - 1;
}

bool isAsciiLetterPrefix(const UCS4String& points, std::size_t at, std::u16string_view entity)
{
    if (points.size() - 1 - at < entity.size())
        return false;
    for (std::size_t k = 0; k < entity.size(); ++k) {
        quint32 c = points[at + k];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != entity[k])
            return false;
    }
    return true;
}

std::optional<quint32> hexValue(std::u32string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    quint64 value = 0;
    for (char32_t c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = int(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = int(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = int(c - 'A' + 10);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + quint64(d);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

// The number of a character reference as a 32-bit integer would read it: blanks, one sign, then
// decimal digits or hexadecimal ones after $, x or 0x.
std::optional<quint32> referenceValue(std::u32string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::u32string_view rest = text.substr(i);
    std::optional<quint32> value;
    if (rest.starts_with(U"0x") || rest.starts_with(U"0X")) {
        value = hexValue(rest.substr(2));
    } else if (rest.starts_with(U"$") || rest.starts_with(U"x") || rest.starts_with(U"X")) {
        value = hexValue(rest.substr(1));
    } else {
        if (rest.empty())
            return std::nullopt;
        quint64 decimal = 0;
        for (char32_t c : rest) {
            if (c < '0' || c > '9')
                return std::nullopt;
            decimal = decimal * 10 + (c - '0');
            if (decimal > (negative ? 0x80000000ull : 0x7FFFFFFFull))
                return std::nullopt;
        }
        value = quint32(decimal);
    }
    if (!value)
        return std::nullopt;
    return negative ? quint32(0u - *value) : *value;
}

// Numbers outside Unicode (a negative one included) would make surrogate garbage: they stand
// for the replacement character, as browsers read them.
QString referencedCharacter(quint32 value)
{
    return CodePointToUTF16(value > 0x10FFFF ? 0xFFFD : value);
}

} // namespace

TEastAsianWidth MbcsEastAsianWidth(quint32 C)
{
    const WidthRange* range = findRange(WidthRanges, C);
    return range ? range->Width : TEastAsianWidth::eawNeutral;
}

TCombiningType MbcsCombiningType(quint32 C)
{
    return findRange(CombiningRanges, C) ? TCombiningType::ctCombining : TCombiningType::ctBase;
}

bool MbcsIsNormalized(const QString& S, TNORM_FORM Form)
{
    if (S.isEmpty())
        return true;
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* normalizer = normalizerFor(Form, &err);
    if (!normalizer || U_FAILURE(err))
        return false;
    const UBool normalized =
        unorm2_isNormalized(normalizer, reinterpret_cast<const UChar*>(S.utf16()), int32_t(S.size()), &err);
    return U_SUCCESS(err) && normalized;
}

QString MbcsCodePageToCharset(quint16 CodePage)
{
    return Utility::Common::TCodePage::CodePageToCharset(CodePage);
}

quint16 MbcsCharsetToCodepage(const QString& Charset)
{
    if (Charset.isEmpty())
        return 0;
    const quint16 codePage = Utility::Common::TCodePage::CharsetToCodePage(Charset);
    return codePage == Utility::Common::TCodePage::NotFound ? 0 : codePage;
}

QString MbcsHTMLEncode(const QString& S)
{
    QString result;
    if (S.isEmpty())
        return result;
    result.reserve(S.size());
    const UCS4String points = UTF16ToUTF32(S);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const quint32 c = points[i];
        switch (c) {
        case '"':
            result += u"&quot;";
            break;
        case '&':
            result += u"&amp;";
            break;
        case '<':
            result += u"&lt;";
            break;
        case '>':
            result += u"&gt;";
            break;
        default:
            if (c >= 0x10000)
                result += QStringLiteral("&#x") + QString::number(c, 16).toUpper() + QChar(u';');
            else
                result += QChar(char16_t(c));
        }
    }
    return result;
}

QString MbcsHTMLDecode(const QString& S)
{
    QString result;
    if (S.isEmpty())
        return result;
    result.reserve(S.size());
    const UCS4String points = UTF16ToUTF32(S);
    const std::size_t count = points.size() - 1;
    static constexpr std::pair<std::u16string_view, char16_t> Named[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}};
    std::size_t i = 0;
    while (i < count) {
        const quint32 c = points[i];
        if (c != '&') {
            // Appended as it is: CodePointToUTF16 would lose U+0000.
            result += c == 0 ? QString(QChar(u'\0')) : CodePointToUTF16(c);
            ++i;
            continue;
        }
        const auto named = std::find_if(std::begin(Named), std::end(Named), [&](const auto& entry) {
            return isAsciiLetterPrefix(points, i, entry.first);
        });
        if (named != std::end(Named)) {
            result += QChar(named->second);
            i += named->first.size();
            continue;
        }
        if (i + 1 < count && points[i + 1] == '#') {
            std::size_t end = i + 2;
            while (end < count && points[end] != ';')
                ++end;
            const std::u32string_view number(reinterpret_cast<const char32_t*>(points.data()) + i + 2,
                                             end - i - 2);
            if (const std::optional<quint32> value = referenceValue(number)) {
                result += referencedCharacter(*value);
                i = end + 1;
                continue;
            }
        }
        result += QChar(u'&');
        ++i;
    }
    return result;
}

// ---- Strings counted in characters ----

namespace {

qint32 clampToInt(qint64 value)
{
    return qint32(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

TIndexCount presetRange(qint32 index, qint32 count)
{
    return {index, clampToInt(qint64(index) + count - 1), count};
}

// Lead bytes as a flat table, kept per thread for the code page asked last: the walks below look
// one up for every character.
using LeadTable = std::array<bool, 256>;

const LeadTable& leadTableOf(quint32 codePage)
{
    thread_local quint32 cachedCodePage = 0;
    thread_local LeadTable cached{};
    if (codePage != cachedCodePage) {
        const TLeadBytes lead = MbcsGetLeadBytes(codePage);
        for (int b = 0; b < 256; ++b)
            cached[b] = lead[b];
        cachedCodePage = codePage;
    }
    return cached;
}

enum class ByteKind : quint8 { Single, Double, Utf8 };

// UTF-8 lengths a first byte declares; 0 for FEh and FFh, 1 for a byte that is no first byte.
int declaredUtf8Length(uchar b)
{
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    if (b < 0xFE)
        return 6;
    return 0;
}

// Skips characters from the character start pos while passed is below target; answers where it
// stopped (a character start, or the end of the text). Each element is visited once in order and
// only a one-bit state links them, so the walk runs at the speed of a plain scan.
template <typename Element, typename IsLead>
qsizetype skipPairedChars(const Element* p, qsizetype size, qsizetype pos, qint64& passed, qint64 target,
                          IsLead isLead)
{
    bool trail = false;
    qsizetype i = pos;
    for (; i < size; ++i) {
        const Element c = p[i];
        if (c == 0)
            break;
        const bool start = !trail;
        if (start & (passed >= target))
            break;
        passed += start;
        trail = start & isLead(c);
    }
    return i;
}

// A byte string seen as characters, up to its first zero byte, by the rule of its code page.
class ByteText
{
public:
    ByteText(const char* data, qsizetype size, quint32 codePage)
        : FData(reinterpret_cast<const uchar*>(data)), FSize(size)
    {
        if (codePage == 65001) {
            FKind = ByteKind::Utf8;
            return;
        }
        FLead = &leadTableOf(codePage);
        FKind = std::any_of(FLead->begin(), FLead->end(), [](bool b) { return b; }) ? ByteKind::Double
                                                                                    : ByteKind::Single;
    }
    ByteText(const RawByteString& S, quint32 codePage)
        : ByteText(S.Bytes.constData(), S.Bytes.size(), codePage == 0 ? MbcsGetCodePage(S) : codePage)
    {
    }

    ByteKind Kind() const { return FKind; }
    // Elements up to the first zero, and in the whole string.
    qsizetype Length() const
    {
        const void* nul = FSize > 0 ? std::memchr(FData, 0, std::size_t(FSize)) : nullptr;
        return nul ? static_cast<const uchar*>(nul) - FData : FSize;
    }
    qsizetype Size() const { return FSize; }
    bool Ends(qsizetype i) const { return i >= FSize || FData[i] == 0; }
    uchar At(qsizetype i) const { return FData[i]; }
    bool IsLead(uchar b) const { return FLead && (*FLead)[b]; }

    // Elements of the character that begins at offset i (the text not ended there).
    qsizetype CharLength(qsizetype i) const
    {
        switch (FKind) {
        case ByteKind::Double:
            return (*FLead)[FData[i]] && !Ends(i + 1) ? 2 : 1;
        case ByteKind::Utf8: {
            qsizetype j = i + 1;
            while (!Ends(j) && (FData[j] & 0xC0) == 0x80)
                ++j;
            return j - i;
        }
        default:
            return 1;
        }
    }
    // 1-based element index of the last element of the character at offset i; UTF-8 takes the
    // length its first byte declares (0 when it declares none).
    qint32 LastElement(qsizetype i) const
    {
        if (FKind == ByteKind::Utf8) {
            const int declared = declaredUtf8Length(FData[i]);
            return declared == 0 ? 0 : clampToInt(i + declared);
        }
        return clampToInt(i + CharLength(i));
    }
    qsizetype Skip(qsizetype pos, qint64& passed, qint64 target) const
    {
        switch (FKind) {
        case ByteKind::Double:
            return skipPairedChars(FData, FSize, pos, passed, target,
                                   [this](uchar b) { return (*FLead)[b]; });
        case ByteKind::Utf8: {
            qsizetype i = pos;
            for (; i < FSize; ++i) {
                const uchar b = FData[i];
                if (b == 0)
                    break;
                const bool start = (i == pos) | ((b & 0xC0) != 0x80);
                if (start & (passed >= target))
                    break;
                passed += start;
            }
            return i;
        }
        default: {
            const qsizetype end = std::min<qsizetype>(Length(), pos + std::max<qint64>(target - passed, 0));
            passed += std::max<qsizetype>(end - pos, 0);
            return std::max(end, pos);
        }
        }
    }

private:
    const uchar* FData;
    qsizetype FSize;
    ByteKind FKind = ByteKind::Single;
    const LeadTable* FLead = nullptr;
};

// UTF-16 text seen as characters: a high surrogate takes the unit after it.
class WideText
{
public:
    WideText(const char16_t* data, qsizetype size) : FData(data), FSize(size) {}
    explicit WideText(const QString& S) : WideText(reinterpret_cast<const char16_t*>(S.utf16()), S.size()) {}

    qsizetype Length() const { return std::find(FData, FData + FSize, u'\0') - FData; }
    qsizetype Size() const { return FSize; }
    bool Ends(qsizetype i) const { return i >= FSize || FData[i] == 0; }
    char16_t At(qsizetype i) const { return FData[i]; }
    qsizetype CharLength(qsizetype i) const
    {
        return QChar::isHighSurrogate(FData[i]) && !Ends(i + 1) ? 2 : 1;
    }
    qint32 LastElement(qsizetype i) const { return clampToInt(i + CharLength(i)); }
    qsizetype Skip(qsizetype pos, qint64& passed, qint64 target) const
    {
        return skipPairedChars(FData, FSize, pos, passed, target,
                               [](char16_t c) { return QChar::isHighSurrogate(c); });
    }

private:
    const char16_t* FData;
    qsizetype FSize;
};

template <typename Text> TIndexCount walkIndexCount(const Text& t, qint32 index, qint32 count)
{
    TIndexCount result;
    const qint64 last = qint64(index) + count - 1;
    qint64 passed = 0;
    qsizetype pos = 0;
    while (!t.Ends(pos) && result.EndIndex == 0 && passed - index < count) {
        // The characters before the range's first and between its first and last change nothing.
        const qint64 quiet = passed < index ? std::min<qint64>(index, last) - 1 : last - 1;
        if (passed < quiet) {
            pos = t.Skip(pos, passed, quiet);
            continue;
        }
        ++passed;
        if (passed == index)
            result.StartIndex = clampToInt(pos + 1);
        if (passed == last)
            result.EndIndex = t.LastElement(pos);
        pos += t.CharLength(pos);
    }
    if (result.EndIndex == 0 && passed - index < count)
        result.EndIndex = clampToInt(t.Size());
    result.Count = clampToInt(qint64(result.EndIndex) - result.StartIndex + 1);
    return result;
}

// Offset of the index-th character's first element; -1 when there is none.
template <typename Text> qsizetype charOffset(const Text& t, qint64 index)
{
    if (index < 1)
        return -1;
    qint64 passed = 0;
    const qsizetype pos = t.Skip(0, passed, index - 1);
    return t.Ends(pos) ? -1 : pos;
}

// Index of the character that holds the element at 1-based index; 0 when it lies beyond.
template <typename Text> qint32 charIndexOf(const Text& t, qint64 element)
{
    if (element < 1)
        return 0;
    qint32 passed = 0;
    for (qsizetype pos = 0; !t.Ends(pos);) {
        ++passed;
        pos += t.CharLength(pos);
        if (pos >= element)
            return passed;
    }
    return 0;
}

template <typename Text> qint32 charCount(const Text& t)
{
    qint64 passed = 0;
    t.Skip(0, passed, std::numeric_limits<qint64>::max());
    return clampToInt(passed);
}

// Copy(S, Index, Count) of the platform: clamped to the string, empty for a start before it.
template <typename Str> Str plainCopy(const Str& s, qint64 index, qint64 count)
{
    if (index < 1 || index > s.size() || count < 1)
        return {};
    return s.mid(index - 1, std::min<qint64>(count, s.size() - index + 1));
}

template <typename Str> void plainDelete(Str& s, qint64 index, qint64 count)
{
    if (index < 1 || index > s.size() || count < 1)
        return;
    s.remove(index - 1, std::min<qint64>(count, s.size() - index + 1));
}

template <typename Str> void insertBefore(const Str& source, Str& s, qint64 element)
{
    if (element < 1 || element > s.size())
        s.append(source);
    else
        s.insert(element - 1, source);
}

RawByteString sameTag(const RawByteString& S, QByteArray bytes)
{
    return RawByteString(std::move(bytes), S.CodePage);
}

} // namespace

qint32 MbcsLength(const RawByteString& S, quint32 CodePage)
{
    const ByteText t(S, CodePage);
    return t.Kind() == ByteKind::Single ? clampToInt(S.size()) : charCount(t);
}

qint32 MbcsLength(const QString& S)
{
    // Low surrogates do not count, so a lone one counts nothing.
    const auto* p = reinterpret_cast<const char16_t*>(S.utf16());
    qint64 count = 0;
    for (qsizetype i = 0; i < S.size() && p[i] != 0; ++i)
        count += !QChar::isLowSurrogate(p[i]);
    return clampToInt(count);
}

qint32 MbcsCharToElementIndex(const RawByteString& S, qint32 Index, quint32 CodePage)
{
    if (S.isEmpty())
        return 0;
    const ByteText t(S, CodePage);
    if (t.Kind() == ByteKind::Single)
        return Index;
    return clampToInt(charOffset(t, Index) + 1);
}

qint32 MbcsCharToElementIndex(const QString& S, qint32 Index)
{
    return clampToInt(charOffset(WideText(S), Index) + 1);
}

qint32 MbcsElementToCharIndex(const RawByteString& S, qint32 Index, quint32 CodePage)
{
    if (S.isEmpty())
        return 0;
    const ByteText t(S, CodePage);
    return t.Kind() == ByteKind::Single ? Index : charIndexOf(t, Index);
}

qint32 MbcsElementToCharIndex(const QString& S, qint32 Index)
{
    return charIndexOf(WideText(S), Index);
}

qint32 MbcsCharToElementLen(const RawByteString& S, qint32 Len, quint32 CodePage)
{
    const ByteText t(S, CodePage);
    if (t.Kind() == ByteKind::Single)
        return Len;
    if (Len < 1)
        return 0;
    const qsizetype pos = charOffset(t, Len);
    if (pos < 0)
        return clampToInt(S.size());
    const qint32 last = t.LastElement(pos);
    return last > 0 ? last : clampToInt(pos + t.CharLength(pos));
}

qint32 MbcsCharToElementLen(const QString& S, qint32 Len)
{
    const qint32 next = MbcsCharToElementIndex(S, clampToInt(qint64(Len) + 1)) - 1;
    return next < Len ? clampToInt(S.size()) : next;
}

qint32 MbcsElementToCharLen(const RawByteString& S, qint32 Len, quint32 CodePage)
{
    const qint32 index = MbcsElementToCharIndex(S, Len, CodePage);
    return index == 0 ? MbcsLength(S, CodePage) : index;
}

qint32 MbcsElementToCharLen(const QString& S, qint32 Len)
{
    const qint32 index = MbcsElementToCharIndex(S, Len);
    return index == 0 ? MbcsLength(S) : index;
}

qint32 MbcsNextCharIndex(const RawByteString& S, qint32 Index, quint32 CodePage)
{
    return clampToInt(qint64(MbcsCharToElementLen(S, MbcsElementToCharIndex(S, Index, CodePage), CodePage)) +
                      1);
}

qint32 MbcsNextCharIndex(const QString& S, qint32 Index)
{
    return clampToInt(qint64(MbcsCharToElementLen(S, MbcsElementToCharIndex(S, Index))) + 1);
}

TIndexCount MbcsCharToElementIndexCount(const RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage)
{
    if (S.isEmpty())
        return presetRange(Index, Count);
    const ByteText t(S, CodePage);
    if (t.Kind() == ByteKind::Single)
        return presetRange(Index, Count);
    return walkIndexCount(t, Index, Count);
}

TIndexCount MbcsCharToElementIndexCount(const QString& S, qint32 Index, qint32 Count)
{
    if (S.isEmpty())
        return presetRange(Index, Count);
    return walkIndexCount(WideText(S), Index, Count);
}

qint32 MbcsCharLength(const RawByteString& S, qint32 Index, quint32 CodePage)
{
    const ByteText t(S, CodePage);
    const qsizetype pos = t.Kind() == ByteKind::Single ? -1 : charOffset(t, Index);
    if (pos < 0)
        return 1;
    const uchar b = t.At(pos);
    if (t.Kind() == ByteKind::Utf8)
        return b >= 0xC0 && b <= 0xFD ? declaredUtf8Length(b) : 1;
    return t.IsLead(b) ? 2 : 1;
}

qint32 MbcsCharLength(const QString& S, qint32 Index)
{
    return Index >= 1 && Index <= S.size() && S[Index - 1].isHighSurrogate() ? 2 : 1;
}

RawByteString MbcsCopy(const RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage)
{
    const TIndexCount range = MbcsCharToElementIndexCount(S, Index, Count, CodePage);
    if (range.StartIndex <= 0)
        return RawByteString();
    return sameTag(S, plainCopy(S.Bytes, range.StartIndex, range.Count));
}

QString MbcsCopy(const QString& S, qint32 Index, qint32 Count)
{
    const TIndexCount range = MbcsCharToElementIndexCount(S, Index, Count);
    if (range.StartIndex <= 0)
        return QString();
    return plainCopy(S, range.StartIndex, range.Count);
}

RawByteString MbcsMidStr(const RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage)
{
    return MbcsCopy(S, Index, Count, CodePage);
}

QString MbcsMidStr(const QString& S, qint32 Index, qint32 Count)
{
    return MbcsCopy(S, Index, Count);
}

RawByteString MbcsLeftStr(const RawByteString& S, qint32 Count, quint32 CodePage)
{
    return MbcsCopy(S, 1, Count, CodePage);
}

QString MbcsLeftStr(const QString& S, qint32 Count)
{
    return MbcsCopy(S, 1, Count);
}

RawByteString MbcsRightStr(const RawByteString& S, qint32 Count, quint32 CodePage)
{
    const qint32 length = MbcsLength(S, CodePage);
    if (Count > length)
        return S;
    return MbcsCopy(S, clampToInt(qint64(length) - Count + 1), Count, CodePage);
}

QString MbcsRightStr(const QString& S, qint32 Count)
{
    const qint32 length = MbcsLength(S);
    if (Count > length)
        return S;
    return MbcsCopy(S, clampToInt(qint64(length) - Count + 1), Count);
}

void MbcsDelete(RawByteString& S, qint32 Index, qint32 Count, quint32 CodePage)
{
    const TIndexCount range = MbcsCharToElementIndexCount(S, Index, Count, CodePage);
    if (range.StartIndex > 0)
        plainDelete(S.Bytes, range.StartIndex, range.Count);
}

void MbcsDelete(QString& S, qint32 Index, qint32 Count)
{
    const TIndexCount range = MbcsCharToElementIndexCount(S, Index, Count);
    if (range.StartIndex > 0)
        plainDelete(S, range.StartIndex, range.Count);
}

void MbcsInsert(const RawByteString& Source, RawByteString& S, qint32 Index, quint32 CodePage)
{
    const quint16 tag = S.EffectiveCodePage();
    insertBefore(Source.Bytes, S.Bytes, MbcsCharToElementIndex(S, Index, CodePage));
    S.CodePage = tag;
}

void MbcsInsert(const QString& Source, QString& S, qint32 Index)
{
    insertBefore(Source, S, MbcsCharToElementIndex(S, Index));
}

RawByteString MbcsReverseString(const RawByteString& S, quint32 CodePage)
{
    // One walk; each character taken as MbcsCopy(S, i, 1) would take it.
    const qint32 length = MbcsLength(S, CodePage);
    const ByteText t(S, CodePage);
    QByteArray result;
    result.reserve(S.size());
    if (t.Kind() == ByteKind::Single) {
        result = S.Bytes;
        std::reverse(result.begin(), result.end());
        return sameTag(S, result);
    }
    std::vector<QByteArray> pieces;
    pieces.reserve(std::size_t(length));
    const qsizetype n = t.Length();
    for (qsizetype pos = 0; pos < n; pos += t.CharLength(pos)) {
        const qsizetype next = pos + t.CharLength(pos);
        qint32 last = t.LastElement(pos);
        if (last == 0) // a first byte that declares no length reaches the end only as the last character
            last = next >= n ? clampToInt(S.size()) : clampToInt(pos);
        pieces.push_back(plainCopy(S.Bytes, pos + 1, qint64(last) - pos));
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        result += *it;
    return sameTag(S, result);
}

QString MbcsReverseString(const QString& S)
{
    // A low surrogate goes with the high one held back before it; a lone one goes alone, and a
    // high surrogate that nothing pairs with is dropped.
    const WideText t(S);
    const qsizetype n = t.Length();
    QString result(n, Qt::Uninitialized);
    qsizetype front = n;
    char16_t heldLead = 0; // 0: none held
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t.At(i);
        if (QChar::isHighSurrogate(c)) {
            heldLead = c;
            continue;
        }
        result[--front] = QChar(c);
        if (QChar::isLowSurrogate(c) && heldLead != 0)
            result[--front] = QChar(heldLead);
        heldLead = 0;
    }
    return result.mid(front);
}

namespace {

quint32 resolveByteCodePage(quint32 codePage)
{
    return codePage == 0 ? DefaultAnsiCodePage : codePage;
}

qsizetype zeroTerminatedLength(const char* s)
{
    return s ? qsizetype(std::strlen(s)) : 0;
}

qsizetype zeroTerminatedLength(const char16_t* s)
{
    return s ? qsizetype(std::char_traits<char16_t>::length(s)) : 0;
}

// length: of the text up to its first zero, as the caller knows it.
TElementType byteElementType(const ByteText& t, qint64 offset, qsizetype length)
{
    if (offset < 0 || offset >= length)
        return TElementType::etSingle;
    const uchar b = t.At(offset);
    if (t.Kind() == ByteKind::Utf8)
        return b < 0x80 ? TElementType::etSingle : b >= 0xC0 ? TElementType::etLead : TElementType::etTrail;
    if (t.Kind() == ByteKind::Single)
        return TElementType::etSingle;
    // A byte after an odd run of lead bytes is the second half of a character.
    qsizetype run = 0;
    for (qsizetype i = offset - 1; i >= 0 && t.IsLead(t.At(i)); --i)
        ++run;
    if (run % 2 == 1)
        return TElementType::etTrail;
    return t.IsLead(b) ? TElementType::etLead : TElementType::etSingle;
}

TElementType wideElementType(const WideText& t, qint64 offset)
{
    if (offset < 0 || offset >= t.Length())
        return TElementType::etSingle;
    const char16_t c = t.At(offset);
    return QChar::isHighSurrogate(c)  ? TElementType::etLead
           : QChar::isLowSurrogate(c) ? TElementType::etTrail
                                      : TElementType::etSingle;
}

// Offset of the first occurrence of sub in s (zero-terminated lengths) that does not begin on a
// trail byte; -1 when none.
qsizetype findOutsideCharacters(const ByteText& t, const char* s, const char* sub, qsizetype subLength)
{
    const qsizetype length = t.Length();
    const std::string_view text(s, std::size_t(length));
    const std::string_view needle(sub, std::size_t(subLength));
    for (std::size_t from = 0;;) {
        const std::size_t found = text.find(needle, from);
        if (found == std::string_view::npos)
            return -1;
        if (t.Kind() == ByteKind::Utf8 ||
            byteElementType(t, qsizetype(found), length) != TElementType::etTrail)
            return qsizetype(found);
        from = found + 1;
    }
}

// The code points of S up to its first U+0000, unpaired surrogates dropped, without a terminator.
UCS4String codePointsOf(const QString& S)
{
    const WideText t(S);
    UCS4String points = UTF16ToUTF32(QString::fromRawData(S.constData(), t.Length()));
    if (!points.empty())
        points.pop_back();
    return points;
}

qint32 wideWidth(quint32 c, bool ambiguousIsFull)
{
    return MbcsIsFullWidth(c, ambiguousIsFull) ? 2 : 1;
}

bool isBase(quint32 c)
{
    return MbcsCombiningType(c) == TCombiningType::ctBase;
}

} // namespace

TElementType MbcsElementType(const RawByteString& S, qint32 Index, quint32 CodePage)
{
    const ByteText t(S, CodePage);
    return byteElementType(t, qint64(Index) - 1, t.Length());
}

TElementType MbcsElementType(const QString& S, qint32 Index)
{
    return wideElementType(WideText(S), qint64(Index) - 1);
}

TElementType MbcsStrElementType(const char* Str, qint32 Offset, quint32 CodePage)
{
    const qsizetype length = zeroTerminatedLength(Str);
    return byteElementType(ByteText(Str, length, resolveByteCodePage(CodePage)), Offset, length);
}

TElementType MbcsStrElementType(const char16_t* Str, qint32 Offset)
{
    return wideElementType(WideText(Str, zeroTerminatedLength(Str)), Offset);
}

qint32 MbcsStrLen(const char* Str, quint32 CodePage)
{
    const ByteText t(Str, zeroTerminatedLength(Str), resolveByteCodePage(CodePage));
    return t.Kind() == ByteKind::Single ? clampToInt(t.Length()) : charCount(t);
}

qint32 MbcsStrLen(const char16_t* Str)
{
    const qsizetype length = zeroTerminatedLength(Str);
    return clampToInt(length -
                      std::count_if(Str, Str + length, [](char16_t c) { return QChar::isLowSurrogate(c); }));
}

qint32 MbcsStrCharLength(const char* Str, quint32 CodePage)
{
    if (zeroTerminatedLength(Str) == 0)
        return 0;
    const uchar b = uchar(*Str);
    if (resolveByteCodePage(CodePage) == 65001)
        return b >= 0xC0 && b <= 0xFD ? declaredUtf8Length(b) : 1;
    return leadTableOf(resolveByteCodePage(CodePage))[b] ? 2 : 1;
}

qint32 MbcsStrCharLength(const char16_t* Str)
{
    if (zeroTerminatedLength(Str) == 0)
        return 0;
    return QChar::isHighSurrogate(*Str) ? 2 : 1;
}

const char* MbcsStrNextChar(const char* Str, quint32 CodePage)
{
    // A character cut by the terminator stops there.
    return Str + std::min<qsizetype>(MbcsStrCharLength(Str, CodePage), zeroTerminatedLength(Str));
}

const char16_t* MbcsStrNextChar(const char16_t* Str)
{
    return Str + std::min<qsizetype>(MbcsStrCharLength(Str), zeroTerminatedLength(Str));
}

bool MbcsIsLeadElement(quint8 C, quint32 CodePage)
{
    if (C == 0)
        return false;
    const quint32 codePage = resolveByteCodePage(CodePage);
    return codePage == 65001 ? C >= 0xC0 : leadTableOf(codePage)[C];
}

bool MbcsIsLeadElement(char16_t C)
{
    return QChar::isHighSurrogate(C);
}

bool MbcsIsTrailElement(quint8 C, quint32 CodePage)
{
    const char one[2] = {char(C), 0};
    return MbcsStrElementType(one, 0, CodePage) == TElementType::etTrail;
}

bool MbcsIsTrailElement(char16_t C)
{
    return QChar::isLowSurrogate(C);
}

bool MbcsIsMECElement(quint8 C, quint32 CodePage)
{
    const char one[2] = {char(C), 0};
    return MbcsStrElementType(one, 0, CodePage) != TElementType::etSingle;
}

bool MbcsIsMECElement(char16_t C)
{
    return QChar::isSurrogate(C);
}

qint32 MbcsAnsiPos(const RawByteString& SubStr, const RawByteString& S, quint32 CodePage)
{
    return MbcsAnsiPosEx(SubStr, S, 1, CodePage);
}

qint32 MbcsAnsiPos(const QString& SubStr, const QString& S)
{
    return MbcsAnsiPosEx(SubStr, S, 1);
}

qint32 MbcsAnsiPosEx(const RawByteString& SubStr, const RawByteString& S, qint32 Offset, quint32 CodePage)
{
    if (Offset < 1 || Offset > S.size())
        return 0;
    const quint32 codePage = CodePage == 0 ? MbcsGetCodePage(SubStr) : CodePage;
    const char* from = S.Bytes.constData() + (Offset - 1);
    const char* found = MbcsAnsiStrPos(from, SubStr.Bytes.constData(), codePage);
    return found ? clampToInt(found - S.Bytes.constData() + 1) : 0;
}

qint32 MbcsAnsiPosEx(const QString& SubStr, const QString& S, qint32 Offset)
{
    if (Offset < 1 || Offset > S.size())
        return 0;
    const auto* s = reinterpret_cast<const char16_t*>(S.utf16());
    const char16_t* found =
        MbcsAnsiStrPos(s + (Offset - 1), reinterpret_cast<const char16_t*>(SubStr.utf16()));
    return found ? clampToInt(found - s + 1) : 0;
}

const char* MbcsAnsiStrPos(const char* Str, const char* SubStr, quint32 CodePage)
{
    const qsizetype length = zeroTerminatedLength(Str);
    const qsizetype subLength = zeroTerminatedLength(SubStr);
    if (length == 0 || subLength == 0)
        return nullptr;
    const ByteText t(Str, length, resolveByteCodePage(CodePage));
    const qsizetype found = findOutsideCharacters(t, Str, SubStr, subLength);
    return found < 0 ? nullptr : Str + found;
}

const char16_t* MbcsAnsiStrPos(const char16_t* Str, const char16_t* SubStr)
{
    const qsizetype length = zeroTerminatedLength(Str);
    const qsizetype subLength = zeroTerminatedLength(SubStr);
    if (length == 0 || subLength == 0)
        return nullptr;
    const std::u16string_view text(Str, std::size_t(length));
    const std::size_t found = text.find(std::u16string_view(SubStr, std::size_t(subLength)));
    return found == std::u16string_view::npos ? nullptr : Str + found;
}

bool MbcsIsFullWidth(quint32 C, bool AmbiguousIsFull)
{
    switch (MbcsEastAsianWidth(C)) {
    case TEastAsianWidth::eawFullwidth:
    case TEastAsianWidth::eawWide:
        return true;
    case TEastAsianWidth::eawAmbiguous:
        return AmbiguousIsFull;
    default:
        return false;
    }
}

bool MbcsIsFullWidth(const QString& S, qint32 Index, bool AmbiguousIsFull)
{
    if (Index < 1)
        return false;
    const WideText t(S);
    qint32 passed = 0;
    const qsizetype n = t.Length();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = t.At(i);
        quint32 point = c;
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || i + 1 >= n || !QChar::isLowSurrogate(t.At(i + 1)))
                continue; // unpaired: not a code point
            point = QChar::surrogateToUcs4(c, t.At(i + 1));
            ++i;
        }
        if (++passed == Index)
            return MbcsIsFullWidth(point, AmbiguousIsFull);
    }
    return false;
}

bool MbcsIsFullWidth(const RawByteString& S, qint32 Index, bool AmbiguousIsFull, quint32 CodePage)
{
    const quint32 codePage = CodePage == 0 ? MbcsGetCodePage(S) : CodePage;
    if (codePage == 65001)
        return MbcsIsFullWidth(UTF8ToUTF16(S), Index, AmbiguousIsFull);
    // A character beyond the text has no start and takes no bytes, whatever its range's count says.
    const TIndexCount range = MbcsCharToElementIndexCount(S, Index, 1, codePage);
    return range.StartIndex > 0 && range.Count > 1;
}

bool MbcsIsFullWidth(const RawByteString& S, qint32 Index)
{
    return MbcsIsFullWidth(S, Index, DefaultAmbiguousIsFullWidth, 0);
}

qint32 MbcsStringWidth(const QString& S, bool AmbiguousIsFull)
{
    // Characters are counted as MbcsLength counts them, each measured as the code point of the
    // same number.
    const UCS4String points = codePointsOf(S);
    const qint32 length = MbcsLength(S);
    qint64 width = 0;
    for (qint32 i = 0; i < length; ++i)
        width += std::size_t(i) < points.size() ? wideWidth(points[std::size_t(i)], AmbiguousIsFull) : 1;
    return clampToInt(width);
}

RawByteString MbcsStrConv(const RawByteString& S, quint32 MapFlags, quint32 Locale)
{
    const quint32 codePage = MbcsGetCodePage(S);
    const QString text = AnsiToUTF16(S, codePage);
    const QString mapped = MbcsStrConv(text, MapFlags, Locale);
    if (mapped == text)
        return S;
    return UTF16ToAnsi(mapped, codePage);
}

QString MbcsStrConv(const QString& S, quint32 MapFlags, quint32 Locale)
{
    (void)Locale;
    return Utility::Windows::TStringUtils::Convert(S, MapFlags);
}

qint32 MbcsLengthC(const QString& S)
{
    const UCS4String points = codePointsOf(S);
    return clampToInt(std::count_if(points.begin(), points.end(), isBase));
}

qint32 MbcsCCSToElementIndex(const QString& S, qint32 Index)
{
    const UCS4String points = codePointsOf(S);
    qint32 bases = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (isBase(points[k]) && ++bases == Index)
            return MbcsCharToElementIndex(S, clampToInt(qint64(k) + 1));
    }
    return 0;
}

qint32 MbcsElementToCCSIndex(const QString& S, qint32 Index)
{
    const qint32 c = MbcsElementToCharIndex(S, Index);
    const UCS4String points = codePointsOf(S);
    if (c < 1 || std::size_t(c) > points.size())
        return 0;
    return clampToInt(std::count_if(points.begin(), points.begin() + c, isBase));
}

qint32 MbcsCCSToElementLen(const QString& S, qint32 Len)
{
    const qint32 next = MbcsCCSToElementIndex(S, clampToInt(qint64(Len) + 1)) - 1;
    return next < Len ? clampToInt(S.size()) : next;
}

qint32 MbcsElementToCCSLen(const QString& S, qint32 Len)
{
    const qint32 index = MbcsElementToCCSIndex(S, Len);
    return index == 0 ? MbcsLengthC(S) : index;
}

qint32 MbcsNextCCSIndex(const QString& S, qint32 Index)
{
    return clampToInt(qint64(MbcsCCSToElementLen(S, MbcsElementToCCSIndex(S, Index))) + 1);
}

TIndexCount MbcsCCSToElementIndexCount(const QString& S, qint32 Index, qint32 Count)
{
    if (S.isEmpty())
        return presetRange(Index, Count);
    TIndexCount result;
    const qint64 last = qint64(Index) + Count - 1;
    const UCS4String points = codePointsOf(S);
    qint64 bases = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (isBase(points[k]))
            ++bases;
        if (bases > last)
            break;
        const qint32 charIndex = clampToInt(qint64(k) + 1);
        if (bases == Index && result.StartIndex == 0)
            result.StartIndex = MbcsCharToElementIndex(S, charIndex);
        if (bases == last && result.StartIndex != 0)
            result.EndIndex = MbcsCharToElementLen(S, charIndex);
    }
    if (result.EndIndex == 0 && bases - Index < Count)
        result.EndIndex = clampToInt(S.size());
    result.Count = clampToInt(qint64(result.EndIndex) - result.StartIndex + 1);
    return result;
}

qint32 MbcsCCSLength(const QString& S, qint32 Index)
{
    const TIndexCount range = MbcsCCSToElementIndexCount(S, Index, 1);
    return range.StartIndex != 0 ? range.Count : 1;
}

QString MbcsCopyC(const QString& S, qint32 Index, qint32 Count)
{
    const TIndexCount range = MbcsCCSToElementIndexCount(S, Index, Count);
    if (range.StartIndex <= 0)
        return QString();
    return plainCopy(S, range.StartIndex, range.Count);
}

QString MbcsMidStrC(const QString& S, qint32 Index, qint32 Count)
{
    return MbcsCopyC(S, Index, Count);
}

QString MbcsLeftStrC(const QString& S, qint32 Count)
{
    return MbcsCopyC(S, 1, Count);
}

QString MbcsRightStrC(const QString& S, qint32 Count)
{
    const qint32 length = MbcsLengthC(S);
    if (Count > length)
        return S;
    return MbcsCopyC(S, clampToInt(qint64(length) - Count + 1), Count);
}

void MbcsDeleteC(QString& S, qint32 Index, qint32 Count)
{
    const TIndexCount range = MbcsCCSToElementIndexCount(S, Index, Count);
    if (range.StartIndex > 0)
        plainDelete(S, range.StartIndex, range.Count);
}

void MbcsInsertC(const QString& Source, QString& S, qint32 Index)
{
    insertBefore(Source, S, MbcsCCSToElementIndex(S, Index));
}

QString MbcsReverseStringC(const QString& S)
{
    QString result;
    const qint32 length = MbcsLengthC(S);
    for (qint32 i = 0; i < length; ++i)
        result += MbcsCopyC(S, length - i, 1);
    return result;
}

qint32 MbcsStrCCSLength(const char16_t* Str)
{
    return MbcsCCSLength(QString::fromRawData(reinterpret_cast<const QChar*>(Str), zeroTerminatedLength(Str)),
                         1);
}

qint32 MbcsStrLenC(const char16_t* Str)
{
    return MbcsLengthC(QString::fromRawData(reinterpret_cast<const QChar*>(Str), zeroTerminatedLength(Str)));
}

const char16_t* MbcsStrNextCCS(const char16_t* Str)
{
    return Str + std::min<qsizetype>(MbcsStrCCSLength(Str), zeroTerminatedLength(Str));
}
