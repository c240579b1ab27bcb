#include "RegexUtility.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using Utility::Common::TRegExOption;
using Utility::Common::TRegExOptions;
using Utility::Common::TRegexUtility;

namespace {

struct RegexCase
{
    const char* Name;
    QString S;
    QString Regex;
    TRegExOptions Options;
    QString Expected;
};

} // namespace

TEST(RegexUtility, GetRegexTextGivesGroupOneOfTheFirstMatch)
{
    const RegexCase cases[] = {
        {"shop code",
         QStringLiteral("http://www.rakuten.co.jp/shop-a/"),
         QStringLiteral("^http://www\\.rakuten\\.co\\.jp/([^/]+)/?"),
         {},
         QStringLiteral("shop-a")},
        {"page title",
         QStringLiteral("【楽天市場】ランキング：𠮷野家の牛丼 - 楽天"),
         QStringLiteral("ランキング：(.+?) - "),
         {},
         QStringLiteral("𠮷野家の牛丼")},
        {"first match only",
         QStringLiteral("a1 b2 c3"),
         QStringLiteral("([a-z])\\d"),
         {},
         QStringLiteral("a")},
        {"no group", QStringLiteral("abc"), QStringLiteral("b"), {}, QString()},
        {"no match", QStringLiteral("abc"), QStringLiteral("(x)"), {}, QString()},
        {"group 1 took no part", QStringLiteral("y"), QStringLiteral("(x)?y"), {}, QString()},
        {"empty text", QString(), QStringLiteral("(a*)"), {}, QString()},
        {"empty expression", QStringLiteral("abc"), QString(), {}, QString()},
        {"ignore case", QStringLiteral("ABC"), QStringLiteral("(b)"), TRegExOption::roIgnoreCase,
         QStringLiteral("B")},
        {"case matters by default", QStringLiteral("ABC"), QStringLiteral("(b)"), {}, QString()},
        {"single line lets dot take a line break", QStringLiteral("a\nb"), QStringLiteral("(a.b)"),
         TRegExOption::roSingleLine, QStringLiteral("a\nb")},
        {"multi line anchors", QStringLiteral("x\nfeed=1"), QStringLiteral("^feed=(\\d)"),
         TRegExOption::roMultiLine, QStringLiteral("1")},
        {"embedded NUL is text",
         QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
         QStringLiteral("\\x00(b)"),
         {},
         QStringLiteral("b")},
        {"lone surrogate before the match",
         QString(QChar(0xD800)) + QStringLiteral("abc"),
         QStringLiteral("(b)"),
         {},
         QStringLiteral("b")},
        {"a character outside the BMP is one character",
         QStringLiteral("𠮷x"),
         QStringLiteral("^(.)x"),
         {},
         QStringLiteral("𠮷")},
    };
    for (const RegexCase& c : cases)
        EXPECT_EQ(TRegexUtility::GetRegexText(c.S, c.Regex, c.Options), c.Expected) << c.Name;
}

// Walking from an offset visits every match once, in order, and always moves on.
TEST(RegexUtility, GetRegexTextFromWalksEveryMatchOnce)
{
    const struct
    {
        QString S;
        QString Regex;
        QStringList Expected;
    } cases[] = {
        {QStringLiteral("a1b22\nc333"),
         QStringLiteral("(\\d+)"),
         {QStringLiteral("1"), QStringLiteral("22"), QStringLiteral("333")}},
        {QStringLiteral("𠮷1𠮷2"), QStringLiteral("(.\\d)"), {QStringLiteral("𠮷1"), QStringLiteral("𠮷2")}},
        {QStringLiteral("abc"), QStringLiteral("(\\d)"), {}},
        {QString(), QStringLiteral("(a)"), {}},
    };
    for (const auto& c : cases) {
        QStringList found;
        qsizetype from = 0;
        for (int guard = 0; guard < 100 && from < c.S.size(); ++guard) {
            const qsizetype before = from;
            const QString text = TRegexUtility::GetRegexTextFrom(c.S, c.Regex, from);
            EXPECT_GT(from, before);
            if (!text.isEmpty())
                found << text;
        }
        EXPECT_EQ(from, c.S.size());
        EXPECT_EQ(found, c.Expected) << c.S.toStdString();
    }
    qsizetype from = 2;
    EXPECT_EQ(TRegexUtility::GetRegexTextFrom(QStringLiteral("a1b2"), QStringLiteral("([a-z]\\d)"), from),
              QStringLiteral("b2"));
    EXPECT_EQ(from, 4);
    // An empty match still moves the walk on by one.
    from = 0;
    EXPECT_EQ(TRegexUtility::GetRegexTextFrom(QStringLiteral("ab"), QStringLiteral("(x*)"), from), QString());
    EXPECT_EQ(from, 1);
}

TEST(RegexUtility, ExpressionThatDoesNotCompileRaisesEveryTime)
{
    EXPECT_THROW(TRegexUtility::GetRegexText(QStringLiteral("abc"), QStringLiteral("(a")),
                 ERegularExpressionError);
    EXPECT_THROW(TRegexUtility::GetRegexText(QStringLiteral("abc"), QStringLiteral("(a")),
                 ERegularExpressionError);
    EXPECT_THROW(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QStringLiteral("[")),
                 ERegularExpressionError);
    // Nothing is compiled for an empty text.
    EXPECT_EQ(TRegexUtility::GetRegexText(QString(), QStringLiteral("(a")), QString());
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QString(), QStringLiteral("(a")).empty());
}

TEST(RegexUtility, GetRegexTextListGivesEveryGroupOfTheFirstMatch)
{
    EXPECT_EQ(TRegexUtility::GetRegexTextList(QStringLiteral("2015/02/08 and 2016/03/09"),
                                              QStringLiteral("(\\d+)/(\\d+)/(\\d+)")),
              (TStringDynArray{QStringLiteral("2015"), QStringLiteral("02"), QStringLiteral("08")}));
    EXPECT_EQ(TRegexUtility::GetRegexTextList(QStringLiteral("ac"), QStringLiteral("(a)(b)?(c)")),
              (TStringDynArray{QStringLiteral("a"), QString(), QStringLiteral("c")}));
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QStringLiteral("(x)")).empty());
    EXPECT_TRUE(TRegexUtility::GetRegexTextList(QStringLiteral("abc"), QStringLiteral("b")).empty());
}

TEST(RegexUtility, ReusedExpressionsKeepTheirOwnOptionsAndResults)
{
    // More expressions than are kept compiled, each asked twice with and without an option.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 80; ++i) {
            const QString text = QStringLiteral("KEY%1=Value%1").arg(i);
            const QString regex = QStringLiteral("key%1=(\\w+)").arg(i);
            EXPECT_EQ(TRegexUtility::GetRegexText(text, regex), QString());
            EXPECT_EQ(TRegexUtility::GetRegexText(text, regex, TRegExOption::roIgnoreCase),
                      QStringLiteral("Value%1").arg(i));
        }
    }
}

TEST(RegexUtility, ThreadsMatchSideBySide)
{
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 500; ++i) {
                const QString shop = QStringLiteral("shop%1x%2").arg(t).arg(i);
                const QString url = QStringLiteral("http://www.rakuten.co.jp/") + shop + u'/';
                if (TRegexUtility::GetRegexText(url, QStringLiteral("jp/([^/]+)/")) != shop)
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
