#include "BigFileReader.h"

#include "Exceptions.h"

#include <QFile>

namespace StringUtility {

namespace {

// The largest buffer whose size in bytes a 32-bit count holds.
constexpr qint32 MaxBufSize = 2 * 1024 * 1024 - 1;

[[noreturn]] void raiseReadError()
{
    throw EStreamError(QStringLiteral("ストリームの読み込みエラー"));
}

} // namespace

TBigFileReader::TBigFileReader(const QString& FileName, qint32 BufSize)
{
    auto file = std::make_unique<QFile>(FileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("ファイル \"%1\" を開けません。%2").arg(FileName, file->errorString()));
    FStream = std::move(file);
    Init(BufSize);
}

TBigFileReader::TBigFileReader(std::unique_ptr<QIODevice> Stream, qint32 BufSize) : FStream(std::move(Stream))
{
    if (!FStream)
        throw EArgumentException(QStringLiteral("ストリームが指定されていません。"));
    if (!FStream->isOpen() && !FStream->open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("ストリームを開けません。%1").arg(FStream->errorString()));
    Init(BufSize);
}

void TBigFileReader::Init(qint32 BufSize)
{
    if (BufSize < 1 || BufSize > MaxBufSize)
        throw EArgumentOutOfRangeException(
            QStringLiteral("バッファーの大きさ %1 KiB は範囲外です。").arg(BufSize));
    FBuffer.resize(std::size_t(BufSize) * 1024);
    FStream->seek(0);
}

bool TBigFileReader::Read(quint8& C)
{
    if (FPos >= FReadSize) {
        const qint64 got = FStream->read(FBuffer.data(), qint64(FBuffer.size()));
        FReadSize = got > 0 ? qint32(got) : 0;
        if (FReadSize == 0)
            return false;
        FPos = 0;
    }
    C = quint8(FBuffer[std::size_t(FPos++)]);
    return true;
}

void TBigFileReader::Read(qint64 Start, qint32 Count, RawByteString& Buffer)
{
    if (Count < 0)
        raiseReadError();
    // Nothing asked is never too much, wherever it starts.
    if (Count == 0) {
        if (Start >= 0)
            FStream->seek(Start);
        Buffer = RawByteString();
        return;
    }
    if (Start < 0 || !FStream->seek(Start))
        raiseReadError();
    // Known to be short before the block is taken: a wild count must not allocate gigabytes.
    if (!FStream->isSequential() && Count > FStream->size() - Start)
        raiseReadError();
    QByteArray block(Count, Qt::Uninitialized);
    qint64 total = 0;
    while (total < Count) {
        const qint64 got = FStream->read(block.data() + total, Count - total);
        if (got <= 0)
            raiseReadError();
        total += got;
    }
    Buffer = RawByteString(std::move(block));
}

RawByteString TRawByteStringsEnumerator::GetCurrent() const
{
    if (FIndex < 0 || FIndex >= qint32(FStrings.size()))
        return RawByteString();
    return FStrings[std::size_t(FIndex)];
}

bool TRawByteStringsEnumerator::MoveNext()
{
    if (FIndex >= qint32(FStrings.size()) - 1)
        return false;
    ++FIndex;
    return true;
}

} // namespace StringUtility
