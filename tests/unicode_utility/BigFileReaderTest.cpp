#include "BigFileReader.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using StringUtility::TBigFileReader;
using StringUtility::TRawByteStringsEnumerator;

namespace {

class BigFileReaderTest : public TempHomeTest
{
};

QByteArray pattern(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        bytes[i] = char(i * 7 + i / 256);
    return bytes;
}

// Counts its own destruction, to see that the reader frees what it was handed.
class CountedBuffer : public QBuffer
{
public:
    CountedBuffer(QByteArray bytes, int& destroyed) : FDestroyed(destroyed)
    {
        setData(bytes);
        open(QIODevice::ReadOnly);
    }
    ~CountedBuffer() override { ++FDestroyed; }

private:
    int& FDestroyed;
};

} // namespace

TEST_F(BigFileReaderTest, WalksAFileThroughRefillsOfTheBuffer)
{
    const QString path = TempPath(QStringLiteral("data.bin"));
    const QByteArray bytes = pattern(2500);
    WriteFileBytes(path, bytes);
    TBigFileReader reader(path, 1);
    QByteArray seen;
    quint8 c = 0;
    while (reader.Read(c))
        seen += char(c);
    EXPECT_EQ(seen, bytes);
    c = 0x5A;
    EXPECT_FALSE(reader.Read(c));
    EXPECT_EQ(c, 0x5A);

    // Appended after the end: the next refill finds it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("!");
    file.close();
    EXPECT_TRUE(reader.Read(c));
    EXPECT_EQ(c, '!');
}

TEST_F(BigFileReaderTest, BlockReadsLeaveTheByteWalkWhereItWas)
{
    const QString path = TempPath(QStringLiteral("data.bin"));
    const QByteArray bytes = pattern(3000);
    WriteFileBytes(path, bytes);
    TBigFileReader reader(path, 1);
    quint8 c = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(reader.Read(c));
    RawByteString block;
    reader.Read(0, 4, block);
    EXPECT_EQ(block.Bytes, bytes.left(4));
    // The rest of the first buffer, then the refill from where the block read stopped.
    QByteArray next;
    for (int i = 10; i < 1024 + 2; ++i) {
        ASSERT_TRUE(reader.Read(c));
        next += char(c);
    }
    EXPECT_EQ(next, bytes.mid(10, 1014) + bytes.mid(4, 2));

    reader.Read(2990, 10, block);
    EXPECT_EQ(block.Bytes, bytes.right(10));
    reader.Read(3000, 0, block);
    EXPECT_TRUE(block.isEmpty());
    EXPECT_THROW(reader.Read(2995, 10, block), EStreamError);
    EXPECT_THROW(reader.Read(-1, 1, block), EStreamError);
    EXPECT_THROW(reader.Read(0, -1, block), EStreamError);
    EXPECT_THROW(reader.Read(0, 2147483647, block), EStreamError);
}

// Only a shortfall raises: nothing asked is never short, wherever it starts.
TEST_F(BigFileReaderTest, ReadingNothingNeverRaises)
{
    const QString path = TempPath(QStringLiteral("data.bin"));
    WriteFileBytes(path, pattern(100));
    TBigFileReader reader(path, 1);
    RawByteString block;
    for (const qint64 start :
         {qint64(0), qint64(99), qint64(100), qint64(101), qint64(5000), qint64(1) << 40, qint64(-1)}) {
        block = RawByteString(QByteArray("stale"));
        EXPECT_NO_THROW(reader.Read(start, 0, block)) << start;
        EXPECT_TRUE(block.isEmpty()) << start;
    }
    EXPECT_THROW(reader.Read(100, 1, block), EStreamError);
    EXPECT_THROW(reader.Read(101, 1, block), EStreamError);
    reader.Read(99, 1, block);
    EXPECT_EQ(block.Bytes, pattern(100).right(1));

    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(pattern(10));
    TBigFileReader fromBuffer(std::move(buffer), 1);
    EXPECT_NO_THROW(fromBuffer.Read(10, 0, block));
    EXPECT_TRUE(block.isEmpty());
    EXPECT_THROW(fromBuffer.Read(10, 1, block), EStreamError);
}

TEST_F(BigFileReaderTest, AFileThatShrinksWhileReadEndsAtItsNewEnd)
{
    // Larger than what the file layer reads ahead, so the cut lies beyond anything read so far.
    const QString path = TempPath(QStringLiteral("data.bin"));
    const QByteArray bytes = pattern(200000);
    WriteFileBytes(path, bytes);
    TBigFileReader reader(path, 1);
    quint8 c = 0;
    ASSERT_TRUE(reader.Read(c));
    ASSERT_TRUE(QFile::resize(path, 100000));

    QByteArray seen(1, char(c));
    while (reader.Read(c))
        seen += char(c);
    EXPECT_EQ(seen, bytes.left(100000));
    RawByteString block;
    reader.Read(99996, 4, block);
    EXPECT_EQ(block.Bytes, bytes.mid(99996, 4));
    EXPECT_THROW(reader.Read(99996, 5, block), EStreamError);
    EXPECT_THROW(reader.Read(199990, 10, block), EStreamError);

    ASSERT_TRUE(QFile::resize(path, 0));
    EXPECT_THROW(reader.Read(0, 1, block), EStreamError);
    EXPECT_FALSE(reader.Read(c));
}

TEST_F(BigFileReaderTest, EmptyMissingAndBadArguments)
{
    const QString empty = TempPath(QStringLiteral("empty.bin"));
    WriteFileBytes(empty, QByteArray());
    TBigFileReader reader(empty, 4);
    quint8 c = 0;
    EXPECT_FALSE(reader.Read(c));
    EXPECT_THROW(TBigFileReader(TempPath(QStringLiteral("missing.bin")), 4), EFOpenError);
    EXPECT_THROW(TBigFileReader(empty, 0), EArgumentOutOfRangeException);
    EXPECT_THROW(TBigFileReader(empty, 2 * 1024 * 1024), EArgumentOutOfRangeException);
}

TEST_F(BigFileReaderTest, OffsetsBeyondFourGibibytesInASparseFile)
{
    const QString path = TempPath(QStringLiteral("sparse.bin"));
    const qint64 FourGiB = qint64(4) << 30;
    const qint64 size = qint64(5) * 1000 * 1000 * 1000;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const auto put = [&file](qint64 at, char value) {
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(&value, 1), 1);
        };
        put(0, 'A');
        put(FourGiB - 1, 'B');
        put(FourGiB, 'C');
        put(size - 1, 'D');
    }
    ASSERT_EQ(QFileInfo(path).size(), size);
    TBigFileReader reader(path, 64);
    RawByteString block;
    const struct
    {
        qint64 At;
        char Value;
    } marks[] = {{0, 'A'}, {FourGiB - 1, 'B'}, {FourGiB, 'C'}, {size - 1, 'D'}};
    for (const auto& mark : marks) {
        reader.Read(mark.At, 1, block);
        EXPECT_EQ(block.Bytes, QByteArray(1, mark.Value)) << mark.At;
    }
    reader.Read(FourGiB - 2, 4, block);
    EXPECT_EQ(block.Bytes, QByteArray("\0BC\0", 4));
    EXPECT_THROW(reader.Read(size - 1, 2, block), EStreamError);

    // The byte walk goes on from the stream's position, here past 4 GiB.
    reader.Read(FourGiB - 1, 1, block);
    quint8 c = 0;
    ASSERT_TRUE(reader.Read(c));
    EXPECT_EQ(c, 'C');
}

TEST(BigFileReader, OwnsTheStreamItIsGiven)
{
    int destroyed = 0;
    {
        TBigFileReader reader(std::make_unique<CountedBuffer>(QByteArray("xyz"), destroyed), 1);
        quint8 c = 0;
        ASSERT_TRUE(reader.Read(c));
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RawByteStringsEnumerator, WalksItsOwnCopy)
{
    TRawByteStringsEnumerator none({});
    EXPECT_FALSE(none.MoveNext());
    EXPECT_TRUE(none.GetCurrent().isEmpty());

    TRawByteStringDynArray strings{RawByteString("one"), RawByteString("two")};
    std::shared_ptr<StringUtility::IRawByteStringsEnumerator> e =
        std::make_shared<TRawByteStringsEnumerator>(strings);
    strings[0] = RawByteString("changed");
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent(), RawByteString("one"));
    ASSERT_TRUE(e->MoveNext());
    EXPECT_FALSE(e->MoveNext());
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent(), RawByteString("two"));
}
