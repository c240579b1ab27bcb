#pragma once
// Short constructors for byte strings and UTF-16 units.
#include "RawByteString.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace UnicodeTest {

// The literal's units as they are (QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a
// byte-order mark).
inline QString Text(const char16_t* s)
{
    return QStringView(s).toString();
}

// Units as given, embedded zeros included.
inline QString Units(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

// Bytes from a hex text such as "82 a0".
inline QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

inline RawByteString Raw(const char* hex, quint16 codePage)
{
    return RawByteString(Hex(hex), codePage);
}

// A sequential device that hands its bytes out a piece at a time and cannot seek, as a pipe, a
// socket or a process does.
class PipeDevice : public QIODevice
{
public:
    explicit PipeDevice(QByteArray content, qint64 piece = 4096) : FContent(std::move(content)), FPiece(piece)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FContent.size() - FOffset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min({maxSize, FPiece, FContent.size() - FOffset});
        std::memcpy(data, FContent.constData() + FOffset, size_t(count));
        FOffset += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FContent;
    qint64 FPiece;
    qint64 FOffset = 0;
};

} // namespace UnicodeTest
