// Downloads from a real server on 127.0.0.1 and the code-page choice from the answer's head.
#include "DownloadText.h"
#include "HttpClient.h"
#include "HttpTestServer.h"

#include <QBuffer>

using namespace std::chrono_literals;

namespace {

constexpr quint16 EucJp = 20932;
constexpr quint16 Utf8 = 65001;

const QString JapaneseText = QStringLiteral("ランキング楽天");
// JapaneseText in EUC-JP.
const QByteArray JapaneseEucJp = QByteArray::fromHex("a5e9a5f3a5ada5f3a5b0b3dac5b7");
const QByteArray Utf8Bom = QByteArray::fromHex("efbbbf");

Net::TransferLimits ShortLimits()
{
    Net::TransferLimits limits;
    limits.ConnectTimeout = 2s;
    limits.StallTime = 1s;
    return limits;
}

// A feed whose Japanese text starts beyond the first 80 bytes.
QByteArray Feed(const QByteArray& declaration, const QByteArray& title)
{
    return declaration + "\n<rss version=\"2.0\"><channel><description>ranking feed</description><title>" +
           title + "</title></channel></rss>\n";
}

QString ExpectedFeedText(const QByteArray& declaration)
{
    return QString::fromLatin1(Feed(declaration, "@")).replace(QLatin1Char('@'), JapaneseText);
}

} // namespace

struct CodePageCase
{
    const char* Name;
    QByteArray Bytes;
    quint16 Expected;
};

void PrintTo(const CodePageCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DetectCodePageTest : public ::testing::TestWithParam<CodePageCase>
{
};

TEST_P(DetectCodePageTest, ChoosesFromTheFirst80Bytes)
{
    QByteArray bytes = GetParam().Bytes;
    QBuffer stream(&bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    stream.seek(bytes.size());

    EXPECT_EQ(DetectCodePage(stream), GetParam().Expected);
    EXPECT_EQ(stream.pos(), std::min<qint64>(bytes.size(), 80));
}

INSTANTIATE_TEST_SUITE_P(
    Heads, DetectCodePageTest,
    ::testing::Values(
        CodePageCase{"Utf8LowerCase", R"(<?xml version="1.0" encoding="utf-8"?><rss/>)", Utf8},
        CodePageCase{"Utf8MixedCase", R"(<?xml version="1.0" encoding="Utf-8"?><rss/>)", Utf8},
        CodePageCase{"EucJpLowerCase", R"(<?xml version="1.0" encoding="euc-jp"?><rss/>)", EucJp},
        CodePageCase{"ShiftJisNamed", R"(<?xml version="1.0" encoding="Shift_JIS"?><rss/>)", EucJp},
        CodePageCase{"NoDeclaration", "<rss version=\"2.0\"><channel/></rss>", EucJp},
        CodePageCase{"BothUtf8First", R"(<?xml encoding="UTF-8"?><!-- euc-jp -->)", EucJp},
        CodePageCase{"BothEucJpFirst", R"(<?xml encoding="EUC-JP"?><!-- utf-8 -->)", EucJp},
        CodePageCase{"Utf8EndsAtByte80", QByteArray(75, ' ') + "UTF-8 and more after the head", Utf8},
        CodePageCase{"Utf8CutByByte80", QByteArray(76, ' ') + "UTF-8", EucJp},
        CodePageCase{"EucJpCutByByte80", QByteArray(70, ' ') + "UTF-8" + QByteArray(4, ' ') + "EUC-JP", Utf8},
        CodePageCase{"ZeroBytesInside", QByteArray("\0\0<?xml\0 UTF-8", 15), Utf8},
        CodePageCase{"ShortAnswer", "utf-8", Utf8}, CodePageCase{"Empty", "", EucJp},
        CodePageCase{"BomWithoutName", Utf8Bom + "<rss version=\"2.0\"/>", EucJp},
        CodePageCase{
            "HtmlDoctype",
            R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN" "http://www.w3.org/TR/html4/loose.dtd">
<html><head><meta charset="UTF-8">)",
            EucJp}),
    [](const auto& info) { return std::string(info.param.Name); });

struct DownloadCase
{
    const char* Name;
    QByteArray Answer;
    QString Expected;
};

void PrintTo(const DownloadCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DownloadTextTest : public HttpServerTest, public ::testing::WithParamInterface<DownloadCase>
{
};

TEST_P(DownloadTextTest, DecodesTheWholeAnswerInTheChosenCodePage)
{
    Server().SetAnswer("/rss/daily/", 200, GetParam().Answer.toStdString(), "application/rss+xml");

    EXPECT_EQ(DownloadText(Server().Url("/rss/daily/"), ShortLimits()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadTextTest,
    ::testing::Values(
        DownloadCase{"EucJpNamed", Feed(R"(<?xml version="1.0" encoding="EUC-JP"?>)", JapaneseEucJp),
                     ExpectedFeedText(R"(<?xml version="1.0" encoding="EUC-JP"?>)")},
        DownloadCase{"Utf8Named", Feed(R"(<?xml version="1.0" encoding="UTF-8"?>)", JapaneseText.toUtf8()),
                     ExpectedFeedText(R"(<?xml version="1.0" encoding="UTF-8"?>)")},
        DownloadCase{"Utf8NamedWithBom",
                     Utf8Bom + Feed(R"(<?xml version="1.0" encoding="utf-8"?>)", JapaneseText.toUtf8()),
                     ExpectedFeedText(R"(<?xml version="1.0" encoding="utf-8"?>)")},
        DownloadCase{"NeitherNamed", Feed(R"(<?xml version="1.0"?>)", JapaneseEucJp),
                     ExpectedFeedText(R"(<?xml version="1.0"?>)")},
        DownloadCase{"BothNamed",
                     Feed(R"(<?xml version="1.0" encoding="UTF-8"?><!-- EUC-JP -->)", JapaneseEucJp),
                     ExpectedFeedText(R"(<?xml version="1.0" encoding="UTF-8"?><!-- EUC-JP -->)")},
        DownloadCase{"Empty", "", QString()}),
    [](const auto& info) { return std::string(info.param.Name); });

class DownloadTextFailureTest : public HttpServerTest
{
};

TEST_F(DownloadTextFailureTest, RedirectFailsWithItsStatusLineAndIsNotFollowed)
{
    Server().SetAnswer("/target", 200, R"(<?xml version="1.0" encoding="UTF-8"?><rss/>)");
    Server().SetRedirect("/moved", 301, Server().Url("/target").toStdString());
    Server().SetRedirect("/found", 302, "/target");

    for (const auto& [path, statusLine] :
         {std::pair{"/moved", "HTTP/1.1 301 Moved Permanently"}, std::pair{"/found", "HTTP/1.1 302 Found"}}) {
        SCOPED_TRACE(path);
        try {
            DownloadText(Server().Url(path), ShortLimits());
            ADD_FAILURE() << "a redirect was read as the document";
        } catch (const Net::EHttpProtocolError& e) {
            EXPECT_EQ(e.Message(), QLatin1String(statusLine));
        }
        EXPECT_EQ(Server().RequestCount(path), 1);
    }
    EXPECT_EQ(Server().RequestCount("/target"), 0);
}

TEST_F(DownloadTextFailureTest, NotFoundFailsWithTheStatusLine)
{
    Server().SetAnswer("/rss/gone/", 404, R"(<?xml version="1.0" encoding="UTF-8"?><html>gone</html>)");

    try {
        DownloadText(Server().Url("/rss/gone/"), ShortLimits());
        ADD_FAILURE() << "no error";
    } catch (const Net::EHttpProtocolError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
        EXPECT_EQ(e.ErrorCode, 404);
    }
}

TEST_F(DownloadTextFailureTest, StallingServerFailsWithANetworkError)
{
    Server().SetStall("/rss/daily/");

    try {
        DownloadText(Server().Url("/rss/daily/"), ShortLimits());
        ADD_FAILURE() << "no error";
    } catch (const Net::EHttpProtocolError& e) {
        ADD_FAILURE() << "a status error: " << e.what();
    } catch (const ENetworkError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("stalled"))) << e.what();
    }
}
