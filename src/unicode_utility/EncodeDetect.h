#pragma once
// Guesses which encoding a run of bytes holds Japanese text in: byte-order mark first, then the
// ISO-2022-JP escapes, then four scorers that validate the bytes and count the multi-byte text
// they recognise. Nothing here throws on content; every byte sequence gives a result code.
#include <QByteArrayView>
#include <QtGlobal>
#include <initializer_list>

class QIODevice;

namespace EncodeDetect {

// Result codes of CheckEncoding.
inline constexpr int edNone = -1;
inline constexpr int edSJIS = 0;
inline constexpr int edEUC = 1;
inline constexpr int edJIS = 2;
inline constexpr int edUTF16LE = 3;
inline constexpr int edUTF16BE = 4;
inline constexpr int edUTF8 = 5;
inline constexpr int edUTF8BOM = 6;
inline constexpr int edUTF32LE = 7;
inline constexpr int edUTF32BE = 8;
inline constexpr int edUTF7 = 9;

enum TBOMType : quint8 { btNone, btUTF8, bt16LE, bt16BE, bt32LE, bt32BE };

// The detectors a caller can switch off.
enum TIgnoreEncode : quint8 { ieSJIS, ieEUC, ieUTF8, ieJIS, ieBOM, ieUTF7 };

// A set of TIgnoreEncode held in one byte, bit n standing for the value n.
class TIgnoreEncodes
{
public:
    constexpr TIgnoreEncodes() = default;
    constexpr TIgnoreEncodes(std::initializer_list<TIgnoreEncode> items)
    {
        for (TIgnoreEncode item : items)
            FBits |= Bit(item);
    }
    static constexpr TIgnoreEncodes FromBits(quint8 bits)
    {
        TIgnoreEncodes result;
        result.FBits = bits & AllBits;
        return result;
    }

    constexpr quint8 Bits() const { return FBits; }
    constexpr bool Contains(TIgnoreEncode item) const { return (FBits & Bit(item)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr TIgnoreEncodes& operator+=(TIgnoreEncode item)
    {
        FBits |= Bit(item);
        return *this;
    }
    constexpr TIgnoreEncodes& operator-=(TIgnoreEncode item)
    {
        FBits &= quint8(~Bit(item));
        return *this;
    }
    friend constexpr bool operator==(TIgnoreEncodes a, TIgnoreEncodes b) { return a.FBits == b.FBits; }

private:
    static constexpr quint8 AllBits = 0x3F;
    static constexpr quint8 Bit(TIgnoreEncode item) { return quint8(1u << item); }
    quint8 FBits = 0;
};

// The result code (edNone .. edUTF7) of the bytes; edNone for empty data and plain ASCII.
int CheckEncoding(QByteArrayView Data, TIgnoreEncodes Ignore = {});
// Reads from the start of Stream Count bytes (the whole stream when Count is 0 or less, or larger
// than the stream) and detects them; the stream is left after the bytes read. A sequential device
// is looked at from where it stands and keeps its bytes (a rolled-back read transaction). An empty
// stream gives edNone without reading. Throws EStreamError when the stream yields fewer bytes
// than its size promised.
int CheckEncoding(QIODevice& Stream, qint32 Count, TIgnoreEncodes Ignore = {});

TBOMType BOMCheck(QByteArrayView Data, TIgnoreEncodes Ignore = {});
// True when an ISO-2022-JP escape sequence appears before any byte of 80h or above.
bool IsJIS(QByteArrayView Data, TIgnoreEncodes Ignore = {});
// True when Data are valid in that encoding; Score grows by the bytes of the multi-byte characters
// recognised (it is never reset, and keeps what was added before a failing byte).
bool IsSJIS(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore = {});
bool IsEUC(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore = {});
bool IsUTF8(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore = {});
bool IsUTF7(QByteArrayView Data, qint32& Score, TIgnoreEncodes Ignore = {});
constexpr bool IsASCII(quint8 B)
{
    return B <= 0x7F;
}

} // namespace EncodeDetect
