#include "EncodeDetect.h"

#include "Exceptions.h"

#include <QByteArray>
#include <QIODevice>

#include <array>
#include <limits>

namespace EncodeDetect {

namespace {

// Scores are 32-bit; a huge input must not wrap them round.
void AddScore(qint32& score, qint32 points)
{
    score = score > std::numeric_limits<qint32>::max() - points ? std::numeric_limits<qint32>::max()
                                                                : score + points;
}

quint8 ByteAt(QByteArrayView data, qsizetype i)
{
    return quint8(data[i]);
}

bool InRange(quint8 b, quint8 low, quint8 high)
{
    return b >= low && b <= high;
}

// How a scorer sees the byte where a character begins.
struct TLead
{
    enum Kind : quint8 { Single, Sequence, Invalid } kind = Invalid;
    quint8 trailCount = 0; // following bytes of a sequence
};

// The shared walk of the multi-byte scorers. A sequence cut off by the end of the data is
// checked as far as it goes and then counts as valid without score.
template <typename LeadOf, typename TrailOk>
bool ScoreWalk(QByteArrayView data, qint32& score, LeadOf leadOf, TrailOk trailOk)
{
    const qsizetype size = data.size();
    qsizetype i = 0;
    while (i < size) {
        const quint8 first = ByteAt(data, i);
        const TLead lead = leadOf(first);
        if (lead.kind == TLead::Invalid)
            return false;
        if (lead.kind == TLead::Single) {
            ++i;
            continue;
        }
        const qsizetype length = 1 + lead.trailCount;
        for (qsizetype k = 1; k < length && i + k < size; ++k) {
            if (!trailOk(first, int(k), ByteAt(data, i + k)))
                return false;
        }
        if (i + length > size)
            return true;
        AddScore(score, qint32(length));
        i += length;
    }
    return true;
}

TLead SjisLead(quint8 b)
{
    if (b <= 0x7F || InRange(b, 0xA1, 0xDF))
        return {TLead::Single, 0};
    if (InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC))
        return {TLead::Sequence, 1};
    return {}; // 80h, A0h, FDh-FFh
}

bool SjisTrail(quint8, int, quint8 b)
{
    return InRange(b, 0x40, 0x7E) || InRange(b, 0x80, 0xFC);
}

TLead EucLead(quint8 b)
{
    if (b <= 0x7F)
        return {TLead::Single, 0};
    if (InRange(b, 0xA1, 0xFE) || b == 0x8E)
        return {TLead::Sequence, 1};
    if (b == 0x8F)
        return {TLead::Sequence, 2};
    return {}; // 80h-8Dh, 90h-A0h, FFh
}

// After 8Eh comes a half-width katakana (A1h-DFh); every other trail byte is A1h-FEh.
bool EucTrail(quint8 first, int, quint8 b)
{
    return first == 0x8E ? InRange(b, 0xA1, 0xDF) : InRange(b, 0xA1, 0xFE);
}

TLead Utf8Lead(quint8 b)
{
    if (b <= 0x7F)
        return {TLead::Single, 0};
    if (InRange(b, 0xC0, 0xDF))
        return {TLead::Sequence, 1};
    if (InRange(b, 0xE0, 0xEF))
        return {TLead::Sequence, 2};
    if (InRange(b, 0xF0, 0xF7))
        return {TLead::Sequence, 3};
    return {}; // 80h-BFh, F8h-FFh
}

bool Utf8Trail(quint8, int, quint8 b)
{
    return InRange(b, 0x80, 0xBF);
}

// Bytes that cannot appear in UTF-7 text at all.
constexpr std::array<bool, 128> MakeUtf7Forbidden()
{
    std::array<bool, 128> table{};
    for (int b = 0x21; b <= 0x26; ++b)
        table[b] = true;
    table[0x2A] = true;
    for (int b = 0x3B; b <= 0x3E; ++b)
        table[b] = true;
    table[0x40] = true;
    for (int b = 0x5B; b <= 0x60; ++b)
        table[b] = true;
    for (int b = 0x7B; b <= 0x7E; ++b)
        table[b] = true;
    return table;
}
constexpr std::array<bool, 128> Utf7Forbidden = MakeUtf7Forbidden();

bool IsBase64Char(quint8 b)
{
    return InRange(b, 'A', 'Z') || InRange(b, 'a', 'z') || InRange(b, '0', '9') || b == '+' || b == '/';
}

struct TEscape
{
    std::array<quint8, 6> bytes;
    qsizetype length;
};

constexpr std::array<TEscape, 7> JisEscapes = {{
    {{0x1B, 0x28, 0x42}, 3},                   // ESC ( B
    {{0x1B, 0x28, 0x4A}, 3},                   // ESC ( J
    {{0x1B, 0x28, 0x49}, 3},                   // ESC ( I
    {{0x1B, 0x24, 0x40}, 3},                   // ESC $ @
    {{0x1B, 0x24, 0x42}, 3},                   // ESC $ B
    {{0x1B, 0x24, 0x28, 0x44}, 4},             // ESC $ ( D
    {{0x1B, 0x26, 0x40, 0x1B, 0x24, 0x42}, 6}, // ESC & @ ESC $ B
}};

bool EscapeAt(QByteArrayView data, qsizetype i)
{
    for (const TEscape& escape : JisEscapes) {
        if (i + escape.length > data.size())
            continue;
        bool match = true;
        for (qsizetype k = 0; k < escape.length && match; ++k)
            match = ByteAt(data, i + k) == escape.bytes[size_t(k)];
        if (match)
            return true;
    }
    return false;
}

bool HasPrefix(QByteArrayView data, std::initializer_list<quint8> prefix)
{
    if (data.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (quint8 b : prefix) {
        if (ByteAt(data, i++) != b)
            return false;
    }
    return true;
}

// Count bytes, or fewer when the device runs dry; a device may hand them out in pieces.
QByteArray readUpTo(QIODevice& stream, qint64 count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 total = 0;
    while (total < count) {
        const qint64 got = stream.read(bytes.data() + total, count - total);
        if (got <= 0)
            break;
        total += got;
    }
    bytes.truncate(total);
    return bytes;
}

} // namespace

TBOMType BOMCheck(QByteArrayView Data, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieBOM))
        return btNone;
    // UTF-32 first: FF FE 00 00 is never UTF-16 followed by U+0000.
    if (HasPrefix(Data, {0xFF, 0xFE, 0x00, 0x00}))
        return bt32LE;
    if (HasPrefix(Data, {0x00, 0x00, 0xFE, 0xFF}))
        return bt32BE;
    if (HasPrefix(Data, {0xFF, 0xFE}))
        return bt16LE;
    if (HasPrefix(Data, {0xFE, 0xFF}))
        return bt16BE;
    if (HasPrefix(Data, {0xEF, 0xBB, 0xBF}))
        return btUTF8;
    return btNone;
}

bool IsJIS(QByteArrayView Data, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieJIS))
        return false;
    for (qsizetype i = 0; i < Data.size(); ++i) {
        if (!IsASCII(ByteAt(Data, i)))
            return false;
        if (ByteAt(Data, i) == 0x1B && EscapeAt(Data, i))
            return true;
    }
    return false;
}

bool IsSJIS(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieSJIS))
        return false;
    return ScoreWalk(Data, Score, SjisLead, SjisTrail);
}

bool IsEUC(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieEUC))
        return false;
    return ScoreWalk(Data, Score, EucLead, EucTrail);
}

bool IsUTF8(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieUTF8))
        return false;
    return ScoreWalk(Data, Score, Utf8Lead, Utf8Trail);
}

bool IsUTF7(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore)
{
    if (Ignore.Contains(ieUTF7))
        return false;
    bool inRun = false;
    for (qsizetype i = 0; i < Data.size(); ++i) {
        const quint8 b = ByteAt(Data, i);
        if (!IsASCII(b) || Utf7Forbidden[b])
            return false;
        if (!inRun) {
            if (b != '+')
                continue;
            inRun = true;
        } else if (b == '-') {
            inRun = false;
            continue;
        }
        if (!IsBase64Char(b))
            return false;
        AddScore(Score, 2);
    }
    return true;
}

int CheckEncoding(QByteArrayView Data, TIgnoreEncodes Ignore)
{
    if (Data.isEmpty())
        return edNone;
    switch (BOMCheck(Data, Ignore)) {
    case btUTF8:
        return edUTF8BOM;
    case bt16LE:
        return edUTF16LE;
    case bt16BE:
        return edUTF16BE;
    case bt32LE:
        return edUTF32LE;
    case bt32BE:
        return edUTF32BE;
    case btNone:
        break;
    }
    if (IsJIS(Data, Ignore))
        return edJIS;

    struct TCandidate
    {
        int code;
        bool valid;
        qint32 score;
    };
    qint32 sjis = 0, euc = 0, utf8 = 0, utf7 = 0;
    const bool sjisOk = IsSJIS(Data, sjis, Ignore);
    const bool eucOk = IsEUC(Data, euc, Ignore);
    const bool utf8Ok = IsUTF8(Data, utf8, Ignore);
    const bool utf7Ok = IsUTF7(Data, utf7, Ignore);
    const std::array<TCandidate, 4> candidates = {{
        {edEUC, eucOk, euc},
        {edSJIS, sjisOk, sjis},
        {edUTF8, utf8Ok, utf8},
        {edUTF7, utf7Ok, utf7},
    }};
    // A valid scorer wins only with a score strictly above every other one, valid or not.
    for (const TCandidate& candidate : candidates) {
        if (!candidate.valid)
            continue;
        bool highest = true;
        for (const TCandidate& other : candidates) {
            if (&other != &candidate && other.score >= candidate.score)
                highest = false;
        }
        if (highest)
            return candidate.code;
    }
    return edNone;
}

int CheckEncoding(QIODevice& Stream, qint32 Count, TIgnoreEncodes Ignore)
{
    const qint64 size = Stream.size();
    if (size <= 0)
        return edNone;
    const qint64 count =
        (Count > 0 && Count <= size) ? Count : qMin<qint64>(size, std::numeric_limits<qint32>::max());
    // A sequential device cannot go back: it is looked at where it stands, inside a read
    // transaction whose rollback leaves its bytes for the reader that comes after detection.
    const bool sequential = Stream.isSequential();
    const bool ownTransaction = sequential && !Stream.isTransactionStarted();
    if (ownTransaction)
        Stream.startTransaction();
    if (!sequential)
        Stream.seek(0);
    const QByteArray bytes = readUpTo(Stream, count);
    if (ownTransaction)
        Stream.rollbackTransaction();
    if (bytes.size() != count)
        throw EStreamError(QStringLiteral("ストリームの読み込みエラー"));
    return CheckEncoding(QByteArrayView(bytes), Ignore);
}

} // namespace EncodeDetect
