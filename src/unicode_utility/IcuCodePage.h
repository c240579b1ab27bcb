#pragma once
// Code pages that need a converter table (Shift-JIS, EUC-JP, ISO-2022-JP, the single-byte
// Windows code pages, UTF-7), converted by ICU. Converters are opened once per thread and kept.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <bitset>
#include <optional>

class IcuCodePage
{
public:
    // True when ICU converts this Windows code page for us.
    static bool IsSupported(quint32 CodePage);
    // Bytes the code page cannot decode become U+FFFD (never ICU's U+001A: it would break XML).
    // nullopt when the code page is not supported.
    static std::optional<QString> Decode(quint32 CodePage, QByteArrayView Bytes);
    // A character the code page cannot hold becomes one "?" byte, also when it lies outside the
    // BMP (its surrogate pair gives one "?"). nullopt when the code page is not supported.
    static std::optional<QByteArray> Encode(quint32 CodePage, QStringView Text);
    // The bytes that begin a multi-byte character; empty for stateful and single-byte code pages.
    static std::bitset<256> LeadBytes(quint32 CodePage);
};
