#include "UtfCodec.h"

#include <QtEndian>

namespace UtfCodec {

namespace {

constexpr char16_t ReplacementChar = 0xFFFD;

bool isScalarValue(quint32 value)
{
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

char16_t* appendCodePoint(char16_t* dest, char32_t cp)
{
    if (cp < 0x10000) {
        *dest++ = char16_t(cp);
        return dest;
    }
    *dest++ = QChar::highSurrogate(cp);
    *dest++ = QChar::lowSurrogate(cp);
    return dest;
}

// Walks the text by code point; an unpaired surrogate is handed on as U+FFFD.
template <typename Visit> void forEachCodePoint(QStringView text, Visit visit)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = ReplacementChar;
        }
        visit(c);
    }
}

bool isContinuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}

struct Utf8Lead
{
    int Trail = 0; // continuation bytes still to come; 0 marks an invalid lead
    char32_t Bits = 0;
    uchar Low = 0x80; // allowed range of the first continuation byte
    uchar High = 0xBF;
};

Utf8Lead classifyLead(uchar b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1, char32_t(b & 0x1F)};
    if (b >= 0xE0 && b <= 0xEF)
        return {2, char32_t(b & 0x0F), uchar(b == 0xE0 ? 0xA0 : 0x80), uchar(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return {3, char32_t(b & 0x07), uchar(b == 0xF0 ? 0x90 : 0x80), uchar(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

} // namespace

QString DecodeUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    // Never more UTF-16 units than bytes: allocate once and cut.
    QString out(n, Qt::Uninitialized);
    auto* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = start;
    qsizetype i = 0;
    while (i < n) {
        // Markup is mostly ASCII: take it eight bytes at a time.
        while (i + 8 <= n && (qFromUnaligned<quint64>(p + i) & 0x8080808080808080ull) == 0) {
            for (int k = 0; k < 8; ++k)
                d[k] = p[i + k];
            d += 8;
            i += 8;
        }
        if (i >= n)
            break;
        const uchar b = p[i];
        if (b < 0x80) {
            *d++ = b;
            ++i;
            continue;
        }
        // Well-formed two- and three-byte characters (kana and kanji) without the general walk.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && isContinuation(p[i + 1])) {
            *d++ = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < n && isContinuation(p[i + 1]) &&
            isContinuation(p[i + 2])) {
            *d++ = char16_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
            continue;
        }
        Utf8Lead lead = classifyLead(b);
        qsizetype j = i + 1;
        bool complete = lead.Trail > 0;
        for (int k = 0; complete && k < lead.Trail; ++k, ++j) {
            if (j >= n || p[j] < lead.Low || p[j] > lead.High) {
                complete = false;
                break;
            }
            lead.Bits = (lead.Bits << 6) | (p[j] & 0x3F);
            lead.Low = 0x80;
            lead.High = 0xBF;
        }
        // The bytes up to the offending one form one ill-formed subpart.
        if (complete)
            d = appendCodePoint(d, lead.Bits);
        else
            *d++ = ReplacementChar;
        i = j;
    }
    out.resize(d - start);
    return out;
}

QByteArray EncodeUtf8(QStringView text)
{
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    auto* const start = reinterpret_cast<uchar*>(out.data());
    uchar* d = start;
    forEachCodePoint(text, [&d](char32_t c) {
        if (c < 0x80) {
            *d++ = uchar(c);
        } else if (c < 0x800) {
            *d++ = uchar(0xC0 | (c >> 6));
            *d++ = uchar(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = uchar(0xE0 | (c >> 12));
            *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *d++ = uchar(0x80 | (c & 0x3F));
        } else {
            *d++ = uchar(0xF0 | (c >> 18));
            *d++ = uchar(0x80 | ((c >> 12) & 0x3F));
            *d++ = uchar(0x80 | ((c >> 6) & 0x3F));
            *d++ = uchar(0x80 | (c & 0x3F));
        }
    });
    out.resize(d - start);
    return out;
}

QString DecodeUtf16(QByteArrayView bytes, ByteOrder order)
{
    if (bytes.isEmpty())
        return QString();
    const qsizetype units = bytes.size() / 2;
    const bool oddByte = bytes.size() % 2 != 0;
    QString out(units + (oddByte ? 1 : 0), Qt::Uninitialized);
    if (order == ByteOrder::LittleEndian)
        qFromLittleEndian<char16_t>(bytes.data(), units, out.data());
    else
        qFromBigEndian<char16_t>(bytes.data(), units, out.data());
    if (oddByte)
        out[units] = QChar(ReplacementChar);
    return out;
}

QByteArray EncodeUtf16(QStringView text, ByteOrder order)
{
    if (text.isEmpty())
        return QByteArray();
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    if (order == ByteOrder::LittleEndian)
        qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data());
    else
        qToBigEndian<char16_t>(text.utf16(), text.size(), out.data());
    return out;
}

QString DecodeUtf32(QByteArrayView bytes, ByteOrder order)
{
    const qsizetype units = bytes.size() / 4;
    const bool partial = bytes.size() % 4 != 0;
    QString out(units * 2 + (partial ? 1 : 0), Qt::Uninitialized);
    auto* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = start;
    for (qsizetype i = 0; i < units; ++i) {
        const char* unit = bytes.data() + i * 4;
        const quint32 value = order == ByteOrder::LittleEndian ? qFromLittleEndian<quint32>(unit)
                                                               : qFromBigEndian<quint32>(unit);
        d = appendCodePoint(d, isScalarValue(value) ? char32_t(value) : char32_t(ReplacementChar));
    }
    if (partial)
        *d++ = ReplacementChar;
    out.resize(d - start);
    return out;
}

QByteArray EncodeUtf32(QStringView text, ByteOrder order)
{
    QByteArray out(text.size() * 4, Qt::Uninitialized);
    char* const start = out.data();
    char* d = start;
    forEachCodePoint(text, [&d, order](char32_t c) {
        if (order == ByteOrder::LittleEndian)
            qToLittleEndian<quint32>(c, d);
        else
            qToBigEndian<quint32>(c, d);
        d += 4;
    });
    out.resize(d - start);
    return out;
}

} // namespace UtfCodec
