#include "EngineText.h"

#include "UtfCodec.h"

#include <cstring>

namespace Db::Detail {

namespace {

// Position of the first surrogate without its partner, or -1.
qsizetype firstLoneSurrogate(const QString& text, qsizetype from = 0)
{
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

void replaceLoneSurrogates(QString& text)
{
    for (qsizetype i = firstLoneSurrogate(text); i >= 0; i = firstLoneSurrogate(text, i + 1))
        text[i] = QChar::ReplacementCharacter;
}

// A surrogate code unit written on its own as three bytes (ED A0..BF 80..BF).
bool surrogateAt(const unsigned char* p, qsizetype i, qsizetype length)
{
    return i + 2 < length && p[i] == 0xED && (p[i + 1] & 0xE0) == 0xA0 && (p[i + 2] & 0xC0) == 0x80;
}

qsizetype nextSurrogate(const unsigned char* p, qsizetype from, qsizetype length)
{
    // 0xED never continues a sequence, so a plain byte search finds only lead bytes.
    for (qsizetype i = from; i < length;) {
        const void* hit = std::memchr(p + i, 0xED, static_cast<std::size_t>(length - i));
        if (!hit)
            return -1;
        i = static_cast<const unsigned char*>(hit) - p;
        if (surrogateAt(p, i, length))
            return i;
        ++i;
    }
    return -1;
}

} // namespace

QByteArray ToEngineText(const QString& text)
{
    // Qt's encoder is the fast one; ours writes U+FFFD for a surrogate without its partner.
    if (firstLoneSurrogate(text) < 0)
        return text.toUtf8();
    return UtfCodec::EncodeUtf8(text);
}

QString FromEngineText(const char* data, qsizetype length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype at = nextSurrogate(p, 0, length);
    if (at < 0)
        return QString::fromUtf8(data, length);
    QString text;
    text.reserve(length);
    qsizetype start = 0;
    for (; at >= 0; at = nextSurrogate(p, start, length)) {
        text += QString::fromUtf8(data + start, at - start);
        text += QChar(
            static_cast<char16_t>(((p[at] & 0x0F) << 12) | ((p[at + 1] & 0x3F) << 6) | (p[at + 2] & 0x3F)));
        start = at + 3;
    }
    text += QString::fromUtf8(data + start, length - start);
    replaceLoneSurrogates(text);
    return text;
}

} // namespace Db::Detail
