#include "IcuCodePage.h"

#include "UnitMap.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace {

enum class Direction { ToUnicode, FromUnicode };

// ICU's plain "ibm-943" and "ibm-33722" (and glibc's SJIS/EUC-JP) lose ① ㈱ 髙 﨑 or decode
// 0x8191 and friends as ¢ £ ¬ where Windows gives ￠ ￡ ￢; these tables agree with Windows.
constexpr const char* ShiftJisName = "ibm-943_P15A-2003";
constexpr const char* EucJpName = "euc-jp-2007";
// Reading accepts half-width katakana both as ESC ( I and as SO/SI, whatever the code page;
// writing uses plain ISO-2022-JP, which turns half-width katakana into full-width ones.
constexpr const char* Iso2022JpReadName = "ISO_2022,locale=ja,version=3";
constexpr const char* Iso2022JpWriteName = "ISO_2022,locale=ja,version=0";

bool isIso2022Jp(quint32 codePage)
{
    return codePage == 50220 || codePage == 50221 || codePage == 50222;
}

bool isEucJp(quint32 codePage)
{
    return codePage == 20932 || codePage == 51932;
}

using UnitPairs = std::vector<std::pair<char16_t, char16_t>>;

// ICU's tables for Shift-JIS and the IBM PC code pages keep IBM's control layout: byte 1A is
// U+001C, 1C is U+007F and 7F is U+001A. Windows maps the three bytes to themselves. Decoding
// turns ICU's reading back ...
const UnitPairs IbmControlsIn = {{0x001C, 0x001A}, {0x007F, 0x001C}, {0x001A, 0x007F}};
// ... and encoding hands ICU the unit that it writes as the wanted byte.
const UnitPairs IbmControlsOut = {{0x001A, 0x001C}, {0x001C, 0x007F}, {0x007F, 0x001A}};

bool hasIbmControlLayout(quint32 codePage)
{
    switch (codePage) {
    case 932:
    case 437:
    case 850:
    case 852:
    case 866:
        return true;
    default:
        return false;
    }
}

// euc-jp-2007 reads 8E E0, 8E E1 and 8E E2 as ¢ £ ¬ through reverse fallbacks, which ICU always
// applies, yet EUC-JP has no character there. Nothing else in the table decodes to these three
// (A1F1, A1F2 and A2CC give ￠ ￡ ￢), so decoding makes each of them U+FFFD afterwards, one per
// pair like any other invalid pair.
const UnitPairs EucJpFallbackSignsIn = {{0x00A2, 0xFFFD}, {0x00A3, 0xFFFD}, {0x00AC, 0xFFFD}};

// Windows' best fit for the Latin-1 signs that the Japanese tables hold only in full width;
// ICU's tables have no fallback for them and would write "?".
const UnitPairs FullWidthSignsBestFit = {{0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}};

TUnitMap unitMapOf(const UnitPairs& pairs)
{
    TUnitMap map;
    for (const auto& [from, to] : pairs)
        map.SetReplacement(from, to);
    map.UseRangeFilter();
    return map;
}

// The map of EncodeCorrections; nullptr when the code page needs none.
const TUnitMap* encodeCorrectionMap(quint32 codePage)
{
    if (codePage == 932) {
        static const TUnitMap shiftJis = unitMapOf(IcuCodePage::EncodeCorrections(932));
        return &shiftJis;
    }
    if (hasIbmControlLayout(codePage)) {
        static const TUnitMap ibm = unitMapOf(IbmControlsOut);
        return &ibm;
    }
    if (isIso2022Jp(codePage)) {
        static const TUnitMap iso2022Jp = unitMapOf(IcuCodePage::EncodeCorrections(50220));
        return &iso2022Jp;
    }
    return nullptr;
}

// The map of the units Decode replaces after ICU; nullptr when the code page needs none.
const TUnitMap* decodeCorrectionMap(quint32 codePage)
{
    if (hasIbmControlLayout(codePage)) {
        static const TUnitMap controls = unitMapOf(IbmControlsIn);
        return &controls;
    }
    if (isEucJp(codePage)) {
        static const TUnitMap fallbackSigns = unitMapOf(EucJpFallbackSignsIn);
        return &fallbackSigns;
    }
    return nullptr;
}

// Replaces in place what the map marks.
void replaceUnits(char16_t* s, qsizetype n, const TUnitMap& map)
{
    for (qsizetype i = map.FindMarked(s, 0, n); i < n; i = map.FindMarked(s, i + 1, n))
        s[i] = map.Replaced(s[i]);
}

QByteArray converterName(quint32 codePage, Direction direction)
{
    switch (codePage) {
    case 932:
        return ShiftJisName;
    case 20932:
    case 51932:
        return EucJpName;
    case 50220:
    case 50221:
    case 50222:
        return direction == Direction::ToUnicode ? Iso2022JpReadName : Iso2022JpWriteName;
    case 65000:
        return "UTF-7";
    case 20127:
        return "US-ASCII";
    case 874:
    case 936:
    case 949:
    case 950:
        return "windows-" + QByteArray::number(codePage);
    case 437:
    case 850:
    case 852:
    case 866:
        return "ibm-" + QByteArray::number(codePage);
    case 10000:
        return "macintosh";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 54936:
        return "GB18030";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    if (codePage >= 28591 && codePage <= 28599)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    return {};
}

void writeReplacementChar(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR) // reset, close, clone: nothing to write
        return;
    *err = U_ZERO_ERROR;
    const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

// ICU's own substitution skips the default-ignorable characters (U+200B, U+FEFF, the variation
// selectors ...) without a trace; Windows writes "?" for them as for any character the code page
// lacks, so every unmappable character gets the substitution here.
void writeSubstitution(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32,
                       UConverterCallbackReason reason, UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR) // reset, close, clone: nothing to write
        return;
    *err = U_ZERO_ERROR;
    ucnv_cbFromUWriteSub(args, 0, err);
}

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr openConverter(quint32 codePage, Direction direction)
{
    const QByteArray name = converterName(codePage, direction);
    if (name.isEmpty())
        return nullptr;
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name.constData(), &err));
    if (U_FAILURE(err))
        return nullptr;
    if (direction == Direction::ToUnicode) {
        ucnv_setToUCallBack(converter.get(), writeReplacementChar, nullptr, nullptr, nullptr, &err);
    } else {
        // Fallbacks let the JIS forms that the mapping fixes write (U+301C, U+2212, U+00A2, ...)
        // reach the same bytes as their Windows forms.
        ucnv_setFallback(converter.get(), true);
        ucnv_setSubstChars(converter.get(), "?", 1, &err);
        ucnv_setFromUCallBack(converter.get(), writeSubstitution, nullptr, nullptr, nullptr, &err);
    }
    return U_FAILURE(err) ? nullptr : std::move(converter);
}

// Converters are not thread-safe; each thread keeps its own, opened on first use.
UConverter* converterFor(quint32 codePage, Direction direction)
{
    thread_local std::unordered_map<quint64, ConverterPtr> cache;
    const quint64 key = (quint64(codePage) << 1) | (direction == Direction::FromUnicode ? 1 : 0);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.emplace(key, openConverter(codePage, direction)).first;
    return found->second.get();
}

constexpr qsizetype MaxIcuLength = std::numeric_limits<int32_t>::max() / 4;

} // namespace

bool IcuCodePage::IsSupported(quint32 CodePage)
{
    return converterFor(CodePage, Direction::ToUnicode) != nullptr;
}

std::optional<QString> IcuCodePage::Decode(quint32 CodePage, QByteArrayView Bytes)
{
    UConverter* converter = converterFor(CodePage, Direction::ToUnicode);
    if (!converter || Bytes.size() > MaxIcuLength)
        return std::nullopt;
    if (Bytes.isEmpty())
        return QString();
    // These code pages give at most one UTF-16 unit per byte, so one call nearly always does.
    QString out(Bytes.size(), Qt::Uninitialized);
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                             int32_t(out.size()), Bytes.data(), int32_t(Bytes.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(err))
            return std::nullopt;
        out.resize(length);
        if (const TUnitMap* corrections = decodeCorrectionMap(CodePage))
            replaceUnits(reinterpret_cast<char16_t*>(out.data()), out.size(), *corrections);
        return out;
    }
}

std::optional<QByteArray> IcuCodePage::Encode(quint32 CodePage, QStringView Text)
{
    Writer writer(CodePage, Text.size());
    if (!writer.IsValid())
        return std::nullopt;
    if (Text.isEmpty())
        return QByteArray();
    const TUnitMap* corrections = encodeCorrectionMap(CodePage);
    const auto* units = reinterpret_cast<const char16_t*>(Text.utf16());
    if (!corrections || corrections->FindMarked(units, 0, Text.size()) == Text.size()) {
        writer.Write(Text);
        return writer.Finish();
    }
    QString copy = Text.toString();
    replaceUnits(reinterpret_cast<char16_t*>(copy.data()), copy.size(), *corrections);
    writer.Write(copy);
    return writer.Finish();
}

std::vector<std::pair<char16_t, char16_t>> IcuCodePage::EncodeCorrections(quint32 CodePage)
{
    if (CodePage == 932) {
        UnitPairs pairs = IbmControlsOut;
        pairs.insert(pairs.end(), FullWidthSignsBestFit.begin(), FullWidthSignsBestFit.end());
        return pairs;
    }
    if (hasIbmControlLayout(CodePage))
        return IbmControlsOut;
    if (isIso2022Jp(CodePage))
        return FullWidthSignsBestFit;
    return {};
}

IcuCodePage::Writer::Writer(quint32 CodePage, qsizetype MaxUnits)
{
    UConverter* converter = converterFor(CodePage, Direction::FromUnicode);
    if (!converter || MaxUnits > MaxIcuLength)
        return;
    // Room for the worst case, so that ICU never runs out of it; the pages that stay unused are
    // never touched, and Finish gives the rest back.
    const qint64 capacity = qint64(MaxUnits + 10) * ucnv_getMaxCharSize(converter);
    if (capacity > std::numeric_limits<int32_t>::max())
        return;
    ucnv_resetFromUnicode(converter);
    FConverter = converter;
    FBytes = QByteArray(capacity, Qt::Uninitialized);
}

void IcuCodePage::Writer::Write(QStringView Piece)
{
    if (FConverter && !Piece.isEmpty())
        Convert(Piece.utf16(), Piece.utf16() + Piece.size(), false);
}

std::optional<QByteArray> IcuCodePage::Writer::Finish()
{
    if (!FConverter)
        return std::nullopt;
    const char16_t nothing = 0;
    Convert(&nothing, &nothing, true); // writes what the converter holds back (ISO-2022-JP's ESC ( B)
    FConverter = nullptr;
    if (FFailed)
        return std::nullopt;
    FBytes.truncate(FWritten);
    FBytes.squeeze();
    return std::move(FBytes);
}

void IcuCodePage::Writer::Convert(const char16_t* Source, const char16_t* SourceEnd, bool Flush)
{
    auto* source = reinterpret_cast<const UChar*>(Source);
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        char* target = FBytes.data() + FWritten;
        ucnv_fromUnicode(FConverter, &target, FBytes.data() + FBytes.size(), &source,
                         reinterpret_cast<const UChar*>(SourceEnd), nullptr, Flush, &err);
        FWritten = target - FBytes.data();
        if (err == U_BUFFER_OVERFLOW_ERROR) { // not expected with the worst case reserved
            FBytes.resize(FBytes.size() * 2);
            continue;
        }
        if (U_FAILURE(err))
            FFailed = true;
        return;
    }
}

std::bitset<256> IcuCodePage::LeadBytes(quint32 CodePage)
{
    std::bitset<256> result;
    UConverter* converter = converterFor(CodePage, Direction::ToUnicode);
    if (!converter)
        return result;
    const UConverterType type = ucnv_getType(converter);
    if (type != UCNV_MBCS && type != UCNV_DBCS)
        return result;
    UBool starters[256] = {};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_getStarters(converter, starters, &err);
    if (U_FAILURE(err))
        return result;
    for (int b = 0; b < 256; ++b)
        result[b] = starters[b] != 0;
    return result;
}
