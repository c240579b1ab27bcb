#include "UtilityWindows.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using Utility::Windows::TShell;

class ShellFoldersTest : public TempHomeTest
{
};

TEST_F(ShellFoldersTest, SpecialFoldersFollowTheUsersFoldersWithoutTrailingDelimiter)
{
    const QString home = TempPath(QStringLiteral("home"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(26, 0), home + QStringLiteral("/.config"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(5, 0), home + QStringLiteral("/Documents"));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Docs/")));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(5, 0), home + QStringLiteral("/Docs"));
    EXPECT_EQ(TShell::GetSpecialFolderLocation(12345, 0), QString());
}

TEST_F(ShellFoldersTest, OpeningAnAddressNothingCanOpenIsSilentAndSaysSo)
{
    bool opened = true;
    EXPECT_NO_THROW(opened = TShell::OpenWebSite(QStringLiteral("nosuchscheme://nowhere"), 0));
    EXPECT_FALSE(opened);
}

// ---------------------------------------------------------------------------------------------
// Starting a program and waiting for it

namespace {

using Utility::Windows::TCreateProcess;
constexpr quint32 AllBits = 0xFFFFFFFF;

class ExecAndWaitTest : public TempHomeTest
{
};

TEST_F(ExecAndWaitTest, ResultIsTheExitCodeOrAllBitsWhenNothingStarts)
{
    const struct
    {
        QString commandLine;
        quint32 expected;
    } cases[] = {
        {QStringLiteral("/bin/true"), 0},
        {QStringLiteral("/bin/false"), 1},
        {QStringLiteral("sh -c \"exit 3\""), 3},
        {QStringLiteral("sh -c \"exit 255\""), 255},
        {QStringLiteral("/no/such/program"), AllBits},
        {QStringLiteral(""), AllBits},
        {QStringLiteral("   "), AllBits},
        // A killed child has no exit code.
        {QStringLiteral("sh -c \"kill -9 $$\""), AllBits},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCreateProcess::ExecAndWait(c.commandLine, 1), c.expected) << c.commandLine.toStdString();
}

TEST_F(ExecAndWaitTest, TheCommandLineIsNeverGivenToAShell)
{
    const QString marker = TempPath(QStringLiteral("pwned"));
    EXPECT_EQ(TCreateProcess::ExecAndWait(QStringLiteral("/bin/true; touch ") + marker, 1), AllBits);
    EXPECT_EQ(TCreateProcess::ExecAndWait(
                  QStringLiteral("/bin/echo \"$(touch ") + marker + QStringLiteral(")\""), 1),
              0u);
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Quoted words reach the child whole: a name with a space, a quote and Japanese text.
    const QString file = TempPath(QStringLiteral("it's a 名前.txt"));
    WriteFileBytes(file, "x");
    EXPECT_EQ(TCreateProcess::ExecAndWait(QStringLiteral("test -f \"") + file + QStringLiteral("\""), 1), 0u);
}

// The system reads each word only up to a NUL: the command line would start something else than
// it says, so it is refused before anything starts.
TEST_F(ExecAndWaitTest, ACommandLineHoldingNulIsRefused)
{
    const QString marker = TempPath(QStringLiteral("touched"));
    const QString lines[] = {
        QStringLiteral("touch ") + marker + QChar(0) + QStringLiteral("-not-this"),
        QStringLiteral("touch") + QChar(0) + QStringLiteral("-not-this ") + marker,
        QStringLiteral("touch ") + marker + QStringLiteral(" ") + QChar(0),
    };
    for (const QString& line : lines) {
        EXPECT_THROW(TCreateProcess::ExecAndWait(line, 1), EArgumentException);
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

TEST_F(ExecAndWaitTest, AChildWritingALotDoesNotBlock)
{
    EXPECT_EQ(TCreateProcess::ExecAndWait(QStringLiteral("sh -c \"head -c 20000000 /dev/zero; "
                                                         "head -c 20000000 /dev/zero >&2; exit 7\""),
                                          1),
              7u);
}

TEST_F(ExecAndWaitTest, EventsAreHandledWhileTheChildRuns)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    EXPECT_EQ(TCreateProcess::ExecAndWait(QStringLiteral("sleep 2"), 1), 0u);
    // Pumped every 100 ms for two seconds: far more than a handful of ticks.
    EXPECT_GE(ticks, 10);
}

TEST_F(ExecAndWaitTest, TheWaitEndsWhenTheApplicationQuits)
{
    const QString marker = TempPath(QStringLiteral("still-running"));
    QTimer::singleShot(
        300, [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); });
    EXPECT_EQ(TCreateProcess::ExecAndWait(
                  QStringLiteral("sh -c \"sleep 3; touch '") + marker + QStringLiteral("'\""), 1),
              AllBits);
    QThread::sleep(4);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the child outlived the program";
}

// ---------------------------------------------------------------------------------------------
// Locale mapping and byte conversion

namespace W = Utility::Windows;

TEST(ConvertTest, MapsWidthKanaAndCase)
{
    const struct
    {
        QString text;
        quint32 flags;
        QString expected;
    } cases[] = {
        {QString(), W::LCMAP_FULLWIDTH, QString()},
        {QStringLiteral("Abc 123!~"), W::LCMAP_FULLWIDTH, QStringLiteral("Ａｂｃ　１２３！～")},
        {QStringLiteral("ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱｯｰ｡｢｣､･ﾞ"), W::LCMAP_FULLWIDTH,
         QStringLiteral("ガギパポヴアッー。「」、・゛")},
        {QStringLiteral("ｱﾟﾊﾟ"), W::LCMAP_FULLWIDTH, QStringLiteral("ア゜パ")},
        {QStringLiteral("Ａｂｃ　１２３！～"), W::LCMAP_HALFWIDTH, QStringLiteral("Abc 123!~")},
        {QStringLiteral("ガギパポヴアッー。「」、・゛ヵ漢字"), W::LCMAP_HALFWIDTH,
         QStringLiteral("ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱｯｰ｡｢｣､･ﾞヵ漢字")},
        {QStringLiteral("がぎゔゝゞぁゖ"), W::LCMAP_KATAKANA, QStringLiteral("ガギヴヽヾァヶ")},
        {QStringLiteral("ガギヴヽヾァヶヷｶ"), W::LCMAP_HIRAGANA, QStringLiteral("がぎゔゝゞぁゖヷｶ")},
        {QStringLiteral("ｶﾞｷﾞ"), W::LCMAP_FULLWIDTH | W::LCMAP_HIRAGANA, QStringLiteral("がぎ")},
        {QStringLiteral("がぎabc"), W::LCMAP_HALFWIDTH | W::LCMAP_KATAKANA | W::LCMAP_UPPERCASE,
         QStringLiteral("ｶﾞｷﾞABC")},
        {QStringLiteral("AbcＡｂｃ"), W::LCMAP_LOWERCASE, QStringLiteral("abcａｂｃ")},
        {QStringLiteral("AbcＡｂｃ"), W::LCMAP_UPPERCASE, QStringLiteral("ABCＡＢＣ")},
        // Flags that contradict each other, or that are not mappings of text, change nothing.
        {QStringLiteral("Abc"), W::LCMAP_UPPERCASE | W::LCMAP_LOWERCASE, QStringLiteral("Abc")},
        {QStringLiteral("あ"), W::LCMAP_HIRAGANA | W::LCMAP_KATAKANA, QStringLiteral("あ")},
        {QStringLiteral("A"), W::LCMAP_HALFWIDTH | W::LCMAP_FULLWIDTH, QStringLiteral("A")},
        {QStringLiteral("Abc"), 0x00000400, QStringLiteral("Abc")},
        {QStringLiteral("Abc"), 0, QStringLiteral("Abc")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W::TStringUtils::Convert(c.text, c.flags), c.expected)
            << c.text.toStdString() << " flags " << std::hex << c.flags;
}

TEST(ToIEConvTest, ConvertsBytesBetweenCodePages)
{
    const QByteArray sjis("\x93\xfa\x96\x7b\x8c\xea"); // 日本語
    const QByteArray euc("\xc6\xfc\xcb\xdc\xb8\xec");
    const QByteArray utf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    EXPECT_EQ(W::TStringUtils::ToIEConv(RawByteString(sjis, 932), 932, 20932).Bytes, euc);
    EXPECT_EQ(W::TStringUtils::ToIEConv(RawByteString(euc, 20932), 51932, 932).Bytes, sjis);
    EXPECT_EQ(W::TStringUtils::ToIEConv(RawByteString("\xef\xbb\xbf" + utf8, 65001), 65001, 932).Bytes, sjis);
    EXPECT_EQ(W::TStringUtils::ToIEConv(RawByteString(sjis, 932), 932, 65001).Bytes, utf8);

    // The same code page on both sides: the bytes unchanged, even ones that are no text.
    const RawByteString odd(QByteArray("\xff\xfe\x81", 3), 932);
    EXPECT_EQ(W::TStringUtils::ToIEConv(odd, 932, 932), odd);
    EXPECT_EQ(W::TStringUtils::ToIEConv(RawByteString(), 932, 932), RawByteString());
}

TEST(ToIEConvTest, FailuresRaiseTheirMessages)
{
    const auto messageOf = [](const RawByteString& s, quint16 from, quint16 to) {
        try {
            W::TStringUtils::ToIEConv(s, from, to);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(messageOf(RawByteString("abc"), 932, 12345),
              QStringLiteral("IEコンポーネントの初期化に失敗しました。(2)"));
    EXPECT_EQ(messageOf(RawByteString("abc"), 54321, 932),
              QStringLiteral("IEコンポーネントの初期化に失敗しました。(2)"));
    EXPECT_EQ(messageOf(RawByteString(), 932, 65001),
              QStringLiteral("IEコンポーネントによる変換に失敗しました。"));
    EXPECT_EQ(messageOf(RawByteString("\xef\xbb\xbf", 65001), 65001, 932),
              QStringLiteral("IEコンポーネントによる変換に失敗しました。"));
}

} // namespace
