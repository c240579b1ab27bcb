#include "Base64.h"

#include "Exceptions.h"
#include "MbcsUtils.h"
#include "UtilityCommon.h"

#include <array>
#include <cstring>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qsizetype LineChars = 76;
constexpr qsizetype LineBytes = LineChars / 4 * 3; // 57

// The two characters of every 12 bits, so that a group of three bytes takes two look-ups.
struct PairTable
{
    std::array<std::array<char, 2>, 4096> Pairs{};
    constexpr PairTable()
    {
        for (int i = 0; i < 4096; ++i)
            Pairs[i] = {Alphabet[i >> 6], Alphabet[i & 63]};
    }
};
constexpr PairTable Pairs;

constexpr quint8 PadValue = 64;
constexpr quint8 SkipValue = 0xFF;

struct DecodeTable
{
    std::array<quint8, 256> Values{};
    constexpr DecodeTable()
    {
        for (auto& v : Values)
            v = SkipValue;
        for (int i = 0; i < 64; ++i)
            Values[static_cast<unsigned char>(Alphabet[i])] = quint8(i);
        Values['='] = PadValue;
    }
};
constexpr DecodeTable Decoding;

qsizetype encodedLength(qsizetype bytes)
{
    return (bytes + 2) / 3 * 4;
}

// Encodes n bytes into out (encodedLength(n) characters); returns the end of what was written.
char* encodeRun(const quint8* in, qsizetype n, char* out)
{
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        std::memcpy(out, Pairs.Pairs[v >> 12].data(), 2);
        std::memcpy(out + 2, Pairs.Pairs[v & 0xFFF].data(), 2);
        out += 4;
    }
    const qsizetype rest = n - i;
    if (rest == 0)
        return out;
    const quint32 v = quint32(in[i]) << 16 | (rest == 2 ? quint32(in[i + 1]) << 8 : 0u);
    out[0] = Alphabet[v >> 18];
    out[1] = Alphabet[(v >> 12) & 63];
    out[2] = rest == 2 ? Alphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
    return out + 4;
}

QByteArray encodeLine(const QByteArray& bytes)
{
    QByteArray result(encodedLength(bytes.size()), Qt::Uninitialized);
    encodeRun(reinterpret_cast<const quint8*>(bytes.constData()), bytes.size(), result.data());
    return result;
}

QByteArray encodeWrapped(const QByteArray& bytes)
{
    const qsizetype chars = encodedLength(bytes.size());
    QByteArray result(chars + chars / LineChars * 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(bytes.constData());
    char* out = result.data();
    for (qsizetype i = 0; i < bytes.size(); i += LineBytes) {
        const qsizetype n = std::min(LineBytes, bytes.size() - i);
        char* lineStart = out;
        out = encodeRun(in + i, n, out);
        if (out - lineStart == LineChars) { // also when the last group is short

            *out++ = '\r';
            *out++ = '\n';
        }
    }
    return result;
}

// One group of significant characters (values 0..64, 64 being "="), count 2 to 4.
char* decodeGroup(const quint8* g, int count, char* out)
{
    const quint32 v = quint32(g[0] & 63) << 18 | quint32(g[1] & 63) << 12 |
                      quint32(count > 2 ? g[2] & 63 : 0) << 6 | quint32(count > 3 ? g[3] & 63 : 0);
    *out++ = char(v >> 16);
    if (count < 3 || g[2] == PadValue)
        return out;
    *out++ = char(v >> 8);
    if (count < 4 || g[3] == PadValue)
        return out;
    *out++ = char(v);
    return out;
}

QByteArray decodeBytes(const QByteArray& text)
{
    const auto* in = reinterpret_cast<const quint8*>(text.constData());
    const qsizetype n = text.size();
    QByteArray result(n / 4 * 3 + 3, Qt::Uninitialized);
    char* out = result.data();
    const quint8* values = Decoding.Values.data();
    quint8 group[4];
    int count = 0;
    qsizetype i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters, the bulk of any Base64 text.
        while (count == 0 && i + 4 <= n) {
            const quint32 a = values[in[i]], b = values[in[i + 1]], c = values[in[i + 2]],
                          d = values[in[i + 3]];
            if ((a | b | c | d) >= PadValue)
                break;
            const quint32 v = a << 18 | b << 12 | c << 6 | d;
            out[0] = char(v >> 16);
            out[1] = char(v >> 8);
            out[2] = char(v);
            out += 3;
            i += 4;
        }
        if (i >= n)
            break;
        const quint8 value = values[in[i++]];
        if (value == SkipValue)
            continue;
        group[count++] = value;
        if (count == 4) {
            out = decodeGroup(group, 4, out);
            count = 0;
        }
    }
    if (count >= 2)
        out = decodeGroup(group, count, out);
    result.resize(out - result.constData());
    return result;
}

void writeAll(QIODevice& stream, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (auto* pointer = dynamic_cast<TPointerStream*>(&stream)) {
        pointer->Write(bytes.constData(), qint32(bytes.size()));
        return;
    }
    if (stream.write(bytes) != bytes.size())
        throw EStreamError(QStringLiteral("ストリームの書き込みエラー: ") + stream.errorString());
}

const QString BlockFullMessage =
    QStringLiteral("メモリーストリームを拡張しているときにメモリーが不足しました");

} // namespace

TPointerStream::TPointerStream(void* P, qint32 Size)
    : FMemory(static_cast<char*>(P)), FSize(P && Size > 0 ? Size : 0)
{
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool TPointerStream::seek(qint64 pos)
{
    if (pos > FSize)
        return false;
    return QIODevice::seek(pos);
}

qint32 TPointerStream::Write(const void* Buffer, qint32 Count)
{
    if (Count <= 0 || pos() < 0)
        return 0;
    if (pos() + Count > FSize)
        throw EStreamError(BlockFullMessage);
    return qint32(write(static_cast<const char*>(Buffer), Count));
}

qint64 TPointerStream::readData(char* data, qint64 maxSize)
{
    const qint64 n = std::min(maxSize, FSize - pos());
    if (n <= 0)
        return 0;
    std::memcpy(data, FMemory + pos(), std::size_t(n));
    return n;
}

qint64 TPointerStream::writeData(const char* data, qint64 maxSize)
{
    if (pos() + maxSize > FSize) {
        setErrorString(BlockFullMessage);
        return -1;
    }
    std::memcpy(FMemory + pos(), data, std::size_t(maxSize));
    return maxSize;
}

RawByteString TBase64::Encode(const RawByteString& S, bool Format)
{
    return RawByteString(Format ? encodeWrapped(S.Bytes) : encodeLine(S.Bytes));
}

RawByteString TBase64::Encode(QIODevice& Stream)
{
    return RawByteString(encodeLine(Utility::Common::TStringUtils::ReadByteFromStream(Stream).Bytes));
}

RawByteString TBase64::Decode(const RawByteString& S)
{
    return RawByteString(decodeBytes(S.Bytes));
}

RawByteString TBase64::Decode(const QString& S)
{
    return Decode(Utility::Common::TStringUtils::UnicodeToAnsi(S, 0));
}

void TBase64::Decode(QIODevice& Stream, const RawByteString& S)
{
    writeAll(Stream, decodeBytes(S.Bytes));
}

bool TBase64::IsKanji(const SJISString& S, qint32 Index)
{
    if (Index < 1 || Index > S.size())
        return false;
    const TLeadBytes lead = MbcsGetLeadBytes(DefaultAnsiCodePage);
    // Walk from the start: only there is it certain which bytes begin a character.
    qsizetype i = 0;
    const qsizetype target = Index - 1;
    while (i < target) {
        const bool isLead = lead.test(static_cast<quint8>(S.Bytes[i]));
        i += isLead && i + 1 < S.size() ? 2 : 1;
    }
    if (i > target)
        return true; // the trail byte of the character that began at i - 2
    return lead.test(static_cast<quint8>(S.Bytes[i])) && i + 1 < S.size();
}
