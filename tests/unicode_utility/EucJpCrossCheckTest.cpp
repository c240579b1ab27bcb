// Every JIS X 0208 cell of EUC-JP, every single byte and every half-width katakana code, decoded
// through ToUnicode and compared with glibc's EUC-JP-MS table, an independent table that follows
// the Windows forms as our decoding does.
#include "UnicodeTestSupport.h"
#include "UtilityCommon.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <vector>

using Utility::Common::TStringUtils;
using namespace UnicodeTest;

namespace {

class GlibcDecoder
{
public:
    explicit GlibcDecoder(const char* encoding) : FHandle(iconv_open("UTF-16LE", encoding)) {}
    ~GlibcDecoder()
    {
        if (IsOpen())
            iconv_close(FHandle);
    }
    GlibcDecoder(const GlibcDecoder&) = delete;
    GlibcDecoder& operator=(const GlibcDecoder&) = delete;

    bool IsOpen() const { return FHandle != iconv_t(-1); }

    // What glibc makes of the bytes; nullopt when it rejects them (undefined or cut short).
    std::optional<QString> Decode(const QByteArray& bytes)
    {
        iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
        std::array<char, 64> out{};
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(FHandle, &in, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return std::nullopt;
        const auto units = qsizetype((out.size() - outLeft) / 2);
        return QString(reinterpret_cast<const QChar*>(out.data()), units);
    }

private:
    iconv_t FHandle;
};

// Every single byte, the half-width katakana lead 8E with each second byte, and rows A1-F4 of
// the two-byte cells. Rows F5-FE are left out: EUC-JP-MS gives them private-use characters
// throughout, whereas ICU reads F5-F8 and FD-FE (the user-defined area) as U+FFFD and most of
// F9-FC as IBM's extension characters (FC E2 is 髙, FC F1 is ⅰ); the two tables simply differ.
std::vector<QByteArray> cells()
{
    std::vector<QByteArray> result;
    for (int b = 0; b <= 0xFF; ++b)
        result.push_back(QByteArray(1, char(b)));
    for (int second = 0xA1; second <= 0xFE; ++second)
        result.push_back(QByteArray{"\x8E"} + char(second));
    for (int row = 0xA1; row <= 0xF4; ++row) {
        for (int column = 0xA1; column <= 0xFE; ++column)
            result.push_back(QByteArray(1, char(row)) + char(column));
    }
    return result;
}

std::string hexOf(const QString& text)
{
    QByteArray hex;
    for (QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0') + ' ';
    return hex.trimmed().toStdString();
}

// No cell is left out: in rows A1-F4 ICU's table already gives the Windows forms (A1C1 ～, A1DD
// －, A1F1 ￠, A2CC ￢ ...) as EUC-JP-MS does, so the decoding fix changes none of them.
TEST(EucJpCrossCheck, EveryCellAgreesWithGlibcEucJpMs)
{
    GlibcDecoder glibc("EUC-JP-MS");
    ASSERT_TRUE(glibc.IsOpen()) << "glibc has no EUC-JP-MS converter";
    int compared = 0;
    int mismatches = 0;
    for (const QByteArray& cell : cells()) {
        ++compared;
        const QString ours = TStringUtils::ToUnicode(RawByteString(cell, 20932), 20932);
        const std::optional<QString> theirs = glibc.Decode(cell);
        // A cell glibc rejects is undefined or cut short: ours must be replacement characters only.
        const bool agree =
            theirs ? ours == *theirs : !ours.isEmpty() && ours.count(QChar(0xFFFD)) == ours.size();
        if (!agree && ++mismatches <= 20)
            ADD_FAILURE() << cell.toHex(' ').constData() << ": ours " << hexOf(ours) << ", glibc "
                          << (theirs ? hexOf(*theirs) : std::string("rejects it"));
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(compared, 256 + 94 + 84 * 94);
}

// ICU's table reads 8E E0-E2 as ¢ £ ¬ (and the decoding fix would make them ￠ ￡ ￢); EUC-JP-MS
// has no character there, nor has EUC-JP, so each pair is one U+FFFD in both EUC-JP code pages.
TEST(EucJpCrossCheck, IbmSignsOfIcusTableAreNotCharacters)
{
    GlibcDecoder glibc("EUC-JP-MS");
    ASSERT_TRUE(glibc.IsOpen());
    for (const char* bytes : {"8e e0", "8e e1", "8e e2"}) {
        EXPECT_FALSE(glibc.Decode(Hex(bytes))) << bytes;
        for (quint16 cp : {20932, 51932})
            EXPECT_EQ(TStringUtils::ToUnicode(Raw(bytes, cp), cp), Units({0xFFFD})) << bytes << " cp " << cp;
    }
}

} // namespace
