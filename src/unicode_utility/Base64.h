#pragma once
// Base64 with the standard alphabet and "=" padding, in one line or in mail lines of 76 characters
// ended by CR LF, and a stream over a block of memory that its caller owns.
#include "RawByteString.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>

// Reads and writes a caller's block in place; the block never grows and must outlive the stream.
// Opened for reading and writing at position 0.
class TPointerStream : public QIODevice
{
public:
    // A null block or a negative size gives a stream of no bytes.
    TPointerStream(void* P, qint32 Size);

    // Count bytes at the position. Writes nothing and returns 0 for a Count of 0 or less; throws
    // EStreamError, writing nothing, when the bytes would pass the end of the block.
    qint32 Write(const void* Buffer, qint32 Count);

    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    // Refuses (-1, nothing written) what would pass the end of the block.
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    char* FMemory;
    qint64 FSize;
};

struct TBase64
{
    TBase64() = delete;

    // With Format, lines of 76 characters each ended by CR LF; the last line has a CR LF only
    // when it is full (76 characters, padding included).
    static RawByteString Encode(const RawByteString& S, bool Format = false);
    // The whole stream from its start, in one line.
    static RawByteString Encode(QIODevice& Stream);

    // Bytes outside the alphabet and "=" are skipped wherever they stand, and "=" does not end
    // decoding. A group's bytes end at its first "=" in the third or fourth place; a last group of
    // two or three characters gives one or two bytes, a last lone character nothing.
    static RawByteString Decode(const RawByteString& S);
    // The text in the ANSI code page, decoded as above.
    static RawByteString Decode(const QString& S);
    // Writes the decoded bytes at the stream's position; throws EStreamError when the stream
    // takes fewer bytes than it is given.
    static void Decode(QIODevice& Stream, const RawByteString& S);

    // Whether the byte at the 1-based Index is either byte of a Shift-JIS double-byte character;
    // false outside S.
    static bool IsKanji(const SJISString& S, qint32 Index);
};
