#pragma once
// Walking a file too large to load at once, byte by byte through a buffer of a chosen size, with
// block reads at any offset; and an enumerator over byte strings.
#include "RawByteString.h"

#include <QIODevice>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace StringUtility {

class TBigFileReader
{
public:
    // Opens the file for reading with a buffer of BufSize KiB. Throws EFOpenError when the file
    // cannot be opened and EArgumentOutOfRangeException for a BufSize below 1 or above 2 GiB.
    TBigFileReader(const QString& FileName, qint32 BufSize);
    // The same over a stream, which the reader takes over (it is opened for reading when closed).
    TBigFileReader(std::unique_ptr<QIODevice> Stream, qint32 BufSize);
    TBigFileReader(const TBigFileReader&) = delete;
    TBigFileReader& operator=(const TBigFileReader&) = delete;

    // The next byte; false (C unchanged) once the stream delivers nothing more.
    bool Read(quint8& C);
    // Count bytes from the absolute position Start. Moves the stream but not the byte walk's
    // buffer, so the walk's next refill goes on from where this read stopped. Throws EStreamError
    // when fewer bytes are there (or Count is negative); a Count of 0 gives nothing wherever it starts.
    void Read(qint64 Start, qint32 Count, RawByteString& Buffer);

private:
    void Init(qint32 BufSize);

    std::unique_ptr<QIODevice> FStream;
    std::vector<char> FBuffer;
    qint32 FReadSize = 0;
    qint32 FPos = 0;
};

class IRawByteStringsEnumerator
{
public:
    virtual ~IRawByteStringsEnumerator() = default;
    virtual RawByteString GetCurrent() const = 0;
    virtual bool MoveNext() = 0;
};

// Over its own copy of the strings; stays at the last element once it has reached it.
class TRawByteStringsEnumerator : public IRawByteStringsEnumerator
{
public:
    explicit TRawByteStringsEnumerator(const TRawByteStringDynArray& AStrings) : FStrings(AStrings) {}
    // Empty before the first MoveNext.
    RawByteString GetCurrent() const override;
    bool MoveNext() override;

private:
    qint32 FIndex = -1;
    TRawByteStringDynArray FStrings;
};

} // namespace StringUtility
