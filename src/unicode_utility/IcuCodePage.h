#pragma once
// Code pages that need a converter table (Shift-JIS, EUC-JP, ISO-2022-JP, the single-byte
// Windows code pages, UTF-7), converted by ICU. Converters are opened once per thread and kept.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <bitset>
#include <optional>
#include <utility>
#include <vector>

struct UConverter;

class IcuCodePage
{
public:
    // True when ICU converts this Windows code page for us.
    static bool IsSupported(quint32 CodePage);
    // Bytes the code page cannot decode become U+FFFD (never ICU's U+001A: it would break XML).
    // nullopt when the code page is not supported.
    static std::optional<QString> Decode(quint32 CodePage, QByteArrayView Bytes);
    // A character the code page cannot hold becomes one "?" byte, also when it lies outside the
    // BMP (its surrogate pair gives one "?") and when it is default-ignorable (U+200B, U+FEFF, a
    // variation selector). nullopt when the code page is not supported.
    static std::optional<QByteArray> Encode(quint32 CodePage, QStringView Text);
    // The units Encode replaces before ICU sees them, so that the bytes agree with Windows.
    static std::vector<std::pair<char16_t, char16_t>> EncodeCorrections(quint32 CodePage);

    // Encodes text handed over piece by piece, for a caller that prepares the text on the way
    // and has applied EncodeCorrections itself. It uses the thread's converter for the code page:
    // one Writer per code page and thread at a time.
    class Writer
    {
    public:
        // MaxUnits: how many UTF-16 units all pieces together hold at most.
        Writer(quint32 CodePage, qsizetype MaxUnits);
        bool IsValid() const { return FConverter != nullptr; }
        void Write(QStringView Piece);
        // The bytes written; nullopt when the converter failed.
        std::optional<QByteArray> Finish();

    private:
        void Convert(const char16_t* Source, const char16_t* SourceEnd, bool Flush);

        UConverter* FConverter = nullptr;
        QByteArray FBytes;
        qsizetype FWritten = 0;
        bool FFailed = false;
    };

    // The bytes that begin a multi-byte character; empty for stateful and single-byte code pages.
    static std::bitset<256> LeadBytes(quint32 CodePage);
};
