#include "Base64.h"
#include "Exceptions.h"
#include "UnicodeTestSupport.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

using UnicodeTest::Hex;

namespace {

QByteArray randomBytes(QRandomGenerator& random, qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Qt's one-line form broken after every 76 characters, a CR LF after every full line.
QByteArray wrappedByQt(const QByteArray& bytes)
{
    const QByteArray line = bytes.toBase64();
    QByteArray result;
    for (qsizetype i = 0; i < line.size(); i += 76) {
        const QByteArray part = line.mid(i, 76);
        result += part;
        if (part.size() == 76)
            result += "\r\n";
    }
    return result;
}

QByteArray decoded(const char* text)
{
    return TBase64::Decode(RawByteString(QByteArray(text))).Bytes;
}

} // namespace

TEST(Base64, AgreesWithQtOnRandomDataOfEveryLengthUpTo1000)
{
    QRandomGenerator random(20150208);
    for (qsizetype n = 0; n <= 1000; ++n) {
        const QByteArray bytes = randomBytes(random, n);
        const QByteArray line = TBase64::Encode(RawByteString(bytes)).Bytes;
        ASSERT_EQ(line, bytes.toBase64()) << n;
        ASSERT_EQ(TBase64::Encode(RawByteString(bytes), true).Bytes, wrappedByQt(bytes)) << n;
        ASSERT_EQ(TBase64::Decode(RawByteString(line)).Bytes, bytes) << n;
        ASSERT_EQ(TBase64::Decode(RawByteString(wrappedByQt(bytes))).Bytes, bytes) << n;
        // What we decode, Qt decodes the same way, and the other way round.
        ASSERT_EQ(QByteArray::fromBase64(line), bytes) << n;
    }
}

TEST(Base64, LineLengthsAndPadding)
{
    EXPECT_EQ(TBase64::Encode(RawByteString("abc")).Bytes, "YWJj");
    EXPECT_EQ(TBase64::Encode(RawByteString("a")).Bytes, "YQ==");
    EXPECT_EQ(TBase64::Encode(RawByteString("ab")).Bytes, "YWI=");
    EXPECT_TRUE(TBase64::Encode(RawByteString(), true).isEmpty());

    const QByteArray bytes57(57, 'x');
    const QByteArray wrapped57 = TBase64::Encode(RawByteString(bytes57), true).Bytes;
    EXPECT_EQ(wrapped57.size(), 78);
    EXPECT_TRUE(wrapped57.endsWith("\r\n"));
    EXPECT_EQ(wrapped57.indexOf('\r'), 76);

    const QByteArray wrapped58 = TBase64::Encode(RawByteString(bytes57 + 'y'), true).Bytes;
    EXPECT_EQ(wrapped58.size(), 76 + 2 + 4);
    EXPECT_EQ(wrapped58.mid(76, 2), "\r\n");
    EXPECT_FALSE(wrapped58.endsWith("\r\n"));

    EXPECT_FALSE(TBase64::Encode(RawByteString(bytes57)).Bytes.contains('\r'));
    EXPECT_FALSE(TBase64::Encode(RawByteString(bytes57 + 'y')).Bytes.contains('\n'));
}

TEST(Base64, DecodingSkipsForeignBytesAndGoesOnAfterPadding)
{
    struct Case
    {
        const char* Text;
        QByteArray Expected;
    };
    const std::vector<Case> cases = {
        {"Y W\r\nJ\tj", "abc"}, {"", ""},
        {"YQ==YWJj", "aabc"},   {"YQ", "a"}, // padding missing
        {"YWI", "ab"},                       // padding missing
        {"YWJjY", "abc"},                    // one character left over: nothing for it
        {"*YW!Jj#", "abc"},                  // characters outside the alphabet
        {"YQ=A", "a"},                       // the third "=" ends the group
        {"\r\n\r\n", ""},       {"====", QByteArray(1, '\0')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(c.Text), c.Expected) << c.Text;
}

TEST(Base64, TextIsDecodedThroughTheAnsiCodePage)
{
    EXPECT_EQ(TBase64::Decode(QStringLiteral("YW\r\nJj")).Bytes, "abc");
    EXPECT_TRUE(TBase64::Decode(QString()).isEmpty());
}

TEST(Base64, StreamForms)
{
    QByteArray source("any carnal pleasure.");
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    in.seek(5);
    EXPECT_EQ(TBase64::Encode(in).Bytes, source.toBase64()); // from the start, whatever the position

    QByteArray target("xx");
    QBuffer out(&target);
    out.open(QIODevice::ReadWrite);
    out.seek(2);
    TBase64::Decode(out, RawByteString(QByteArray("YWJj")));
    EXPECT_EQ(target, "xxabc");
}

TEST(PointerStream, WritesInPlaceAndNeverPastItsBlock)
{
    // Guard bytes on both sides of the stream's eight bytes.
    QByteArray memory(16, '#');
    TPointerStream stream(memory.data() + 4, 8);
    EXPECT_EQ(stream.size(), 8);
    EXPECT_EQ(stream.Write("abcdef", 6), 6);
    EXPECT_EQ(stream.pos(), 6);
    EXPECT_EQ(stream.Write("", 0), 0);
    EXPECT_EQ(stream.Write("x", -1), 0);
    try {
        stream.Write("XYZ", 3);
        FAIL() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("メモリーストリームを拡張しているときにメモリーが不足しました"));
    }
    EXPECT_EQ(stream.pos(), 6);
    EXPECT_EQ(stream.write("XYZ", 3), -1); // the device interface refuses it too
    EXPECT_EQ(stream.Write("gh", 2), 2);
    EXPECT_EQ(memory, "####abcdefgh####");
    EXPECT_FALSE(stream.seek(9));

    ASSERT_TRUE(stream.seek(2));
    EXPECT_EQ(stream.read(100), "cdefgh");

    // Decoding into a block that is too small raises and leaves the memory around it alone.
    QByteArray small(6, '#');
    TPointerStream tooSmall(small.data() + 1, 4);
    EXPECT_THROW(TBase64::Decode(tooSmall, RawByteString(QByteArray("YWJjZGVm"))), EStreamError);
    EXPECT_EQ(small, "######");

    // A stream over no memory holds nothing and takes nothing.
    TPointerStream none(nullptr, 10);
    EXPECT_EQ(none.size(), 0);
    EXPECT_THROW(none.Write("a", 1), EStreamError);
}

TEST(Base64, IsKanjiTellsBothBytesOfADoubleByteCharacter)
{
    const SJISString s = MakeSJISString(Hex("41 82 a0 42 83"));
    EXPECT_FALSE(TBase64::IsKanji(s, 1));
    EXPECT_TRUE(TBase64::IsKanji(s, 2));
    EXPECT_TRUE(TBase64::IsKanji(s, 3));
    EXPECT_FALSE(TBase64::IsKanji(s, 4));
    EXPECT_FALSE(TBase64::IsKanji(s, 5)); // a lead byte with nothing after it
    EXPECT_FALSE(TBase64::IsKanji(s, 0));
    EXPECT_FALSE(TBase64::IsKanji(s, 6));
    // A trail byte in the ASCII range still belongs to its character.
    EXPECT_TRUE(TBase64::IsKanji(MakeSJISString(Hex("83 41")), 2));
}
