#pragma once
// Short constructors for byte strings and UTF-16 units.
#include "RawByteString.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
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

} // namespace UnicodeTest
