#include "ArgsParser.h"

#include <gtest/gtest.h>

using Utility::Common::TArgsParser;

TEST(ArgsParser, FindsSwitchesByPrefixInEitherForm)
{
    const struct
    {
        QStringList Words;
        QString Switch;
        bool Has;
        QString Value;
    } cases[] = {
        {{QStringLiteral("-size:12")}, QStringLiteral("size"), true, QStringLiteral("12")},
        {{QStringLiteral("/SIZE:12")}, QStringLiteral("size"), true, QStringLiteral("12")},
        {{QStringLiteral("-size12")}, QStringLiteral("Size"), true, QStringLiteral("12")},
        {{QStringLiteral("-abc")}, QStringLiteral("a"), true, QStringLiteral("bc")},
        {{QStringLiteral("-name:")}, QStringLiteral("name"), true, QString()},
        {{QStringLiteral("-name::x")}, QStringLiteral("name"), true, QStringLiteral(":x")},
        {{QStringLiteral("-name:ＭＳ ゴシック")},
         QStringLiteral("name"),
         true,
         QStringLiteral("ＭＳ ゴシック")},
        {{QStringLiteral("-size:1"), QStringLiteral("-size:2")},
         QStringLiteral("size"),
         true,
         QStringLiteral("1")},
        {{QStringLiteral("-x"), QStringLiteral("/size:2")},
         QStringLiteral("size"),
         true,
         QStringLiteral("2")},
        {{QStringLiteral("size:12")}, QStringLiteral("size"), false, QString()},
        {{QStringLiteral("-s")}, QStringLiteral("size"), false, QString()},
        {{QStringLiteral("-size:12")}, QString(), false, QString()},
        {{}, QStringLiteral("size"), false, QString()},
    };
    for (const auto& c : cases) {
        TArgsParser parser;
        for (const QString& word : c.Words)
            parser.Add(word);
        EXPECT_EQ(parser.Has(c.Switch), c.Has) << c.Words.join(u' ').toStdString();
        EXPECT_EQ(parser.Get(c.Switch), c.Value) << c.Words.join(u' ').toStdString();
    }
}
