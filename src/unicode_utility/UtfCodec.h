#pragma once
// Our own codecs for the Unicode encoding forms, so that UTF-8, UTF-16 and UTF-32 never depend on
// a converter library's tables or on a locale. The UTF-8 and UTF-32 decoders replace every
// ill-formed sequence with U+FFFD; the UTF-16 decoder keeps unpaired surrogates as they are, like
// the platform's UTF-16 strings. The UTF-8 and UTF-32 encoders write U+FFFD for an unpaired
// surrogate; the UTF-16 encoder writes every unit as it is, unpaired surrogates included. No
// byte-order mark is read or written.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace UtfCodec {

enum class ByteOrder { LittleEndian, BigEndian };

// Strict UTF-8: overlong forms, surrogates and values above U+10FFFF are ill-formed; each maximal
// ill-formed subpart becomes one U+FFFD.
QString DecodeUtf8(QByteArrayView bytes);
QByteArray EncodeUtf8(QStringView text);

// Unpaired surrogates stay; a trailing odd byte becomes U+FFFD.
QString DecodeUtf16(QByteArrayView bytes, ByteOrder order);
QByteArray EncodeUtf16(QStringView text, ByteOrder order);

// Surrogate values, values above U+10FFFF and a trailing partial unit become U+FFFD.
QString DecodeUtf32(QByteArrayView bytes, ByteOrder order);
QByteArray EncodeUtf32(QStringView text, ByteOrder order);

} // namespace UtfCodec
