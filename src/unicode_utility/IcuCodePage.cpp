#include "IcuCodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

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
        return out;
    }
}

std::optional<QByteArray> IcuCodePage::Encode(quint32 CodePage, QStringView Text)
{
    UConverter* converter = converterFor(CodePage, Direction::FromUnicode);
    if (!converter || Text.size() > MaxIcuLength)
        return std::nullopt;
    if (Text.isEmpty())
        return QByteArray();
    QByteArray out(Text.size() * 2 + 16, Qt::Uninitialized);
    for (;;) {
        UErrorCode err = U_ZERO_ERROR;
        const int32_t length =
            ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                            reinterpret_cast<const UChar*>(Text.utf16()), int32_t(Text.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(length);
            continue;
        }
        if (U_FAILURE(err))
            return std::nullopt;
        out.resize(length);
        return out;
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
