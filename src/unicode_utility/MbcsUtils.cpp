#include "MbcsUtils.h"

#include "IcuCodePage.h"
#include "UnitMap.h"
#include "UtfCodec.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <QtEndian>
#include <algorithm>
#include <array>
#include <optional>
#include <span>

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
