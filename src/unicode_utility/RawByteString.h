#pragma once
// Bytes that carry the code page they are written in.
#include <QByteArray>
#include <QtGlobal>
#include <ostream>
#include <utility>
#include <vector>

// The code page a byte string gets when nothing better is known. Fixed to Japanese Windows'
// ANSI code page: the program's files follow those conventions whatever the Linux locale is.
inline constexpr quint16 DefaultSystemCodePage = 932;

// Tag of bytes that are in no particular code page.
inline constexpr quint16 CP_RAWBYTES = 65535;

struct RawByteString
{
    QByteArray Bytes;
    // Meaningful only while Bytes is not empty: an empty byte string has no tag of its own.
    quint16 CodePage = DefaultSystemCodePage;

    RawByteString() = default;
    // Implicit on purpose: bytes from a file or a download are a byte string in the default code page.
    RawByteString(QByteArray bytes, quint16 codePage = DefaultSystemCodePage)
        : Bytes(std::move(bytes)), CodePage(codePage)
    {
    }

    bool isEmpty() const { return Bytes.isEmpty(); }
    qsizetype size() const { return Bytes.size(); }
    const char* constData() const { return Bytes.constData(); }
    // The tag as a reader sees it: the default code page for an empty string.
    quint16 EffectiveCodePage() const { return Bytes.isEmpty() ? DefaultSystemCodePage : CodePage; }

    // Equal bytes and, for non-empty strings, equal tags.
    friend bool operator==(const RawByteString& a, const RawByteString& b)
    {
        return a.Bytes == b.Bytes && (a.Bytes.isEmpty() || a.CodePage == b.CodePage);
    }
};

// Hex bytes and the tag, for logs and test failures.
inline std::ostream& operator<<(std::ostream& os, const RawByteString& s)
{
    return os << '[' << s.Bytes.toHex(' ').constData() << "] cp " << s.CodePage;
}

using TRawByteStringDynArray = std::vector<RawByteString>;

// Byte strings that by convention hold one code page; the tag says which.
using SJISString = RawByteString; // 932
using EUCString = RawByteString;  // 20932
using JISString = RawByteString;  // 50220
using UTF7String = RawByteString; // 65000
using ByteString = RawByteString; // CP_RAWBYTES
inline constexpr quint16 SJISCodePage = 932;
inline constexpr quint16 EUCCodePage = 20932;
inline constexpr quint16 JISCodePage = 50220;
inline constexpr quint16 UTF7CodePage = 65000;

inline RawByteString MakeSJISString(QByteArray bytes)
{
    return {std::move(bytes), SJISCodePage};
}
inline RawByteString MakeEUCString(QByteArray bytes)
{
    return {std::move(bytes), EUCCodePage};
}
inline RawByteString MakeJISString(QByteArray bytes)
{
    return {std::move(bytes), JISCodePage};
}
inline RawByteString MakeUTF7String(QByteArray bytes)
{
    return {std::move(bytes), UTF7CodePage};
}
inline RawByteString MakeByteString(QByteArray bytes)
{
    return {std::move(bytes), CP_RAWBYTES};
}
