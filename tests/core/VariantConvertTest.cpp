// The locale conversions of text behind the feed's dates and numbers, under the Japanese
// conventions whatever the machine's locale.
#include "VariantConvert.h"

#include <QDate>
#include <gtest/gtest.h>

TEST(VariantConvert, DatesInTheJapaneseForms)
{
    const int thisYear = QDate::currentDate().year();
    const struct
    {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"2015/02/07", EncodeDate(2015, 2, 7)},
        {"2015/2/7", EncodeDate(2015, 2, 7)},
        {" 2015-02-07 ", EncodeDate(2015, 2, 7)},
        {"2015/02/07 7:00:00", EncodeDateTime(2015, 2, 7, 7, 0, 0, 0)},
        {"2015/02/07 07:05", EncodeDateTime(2015, 2, 7, 7, 5, 0, 0)},
        {"2015-02-07T23:59:59.5", EncodeDateTime(2015, 2, 7, 23, 59, 59, 500)},
        {"2015/02/07 午後 7:00:00", EncodeDateTime(2015, 2, 7, 19, 0, 0, 0)},
        {"2015/02/07 12:30 AM", EncodeDateTime(2015, 2, 7, 0, 30, 0, 0)},
        {"2015年2月7日", EncodeDate(2015, 2, 7)},
        {"2015年2月7日 7時30分", EncodeDateTime(2015, 2, 7, 7, 30, 0, 0)},
        {"15/02/07", EncodeDate(2015, 2, 7)},
        {"95/02/07", EncodeDate(1995, 2, 7)},
        {"2/7", EncodeDate(thisYear, 2, 7)},
        {"7:00", EncodeTime(7, 0, 0, 0)},
        {"2015.02.07", EncodeDate(2015, 2, 7)},
        {"42042.5", EncodeDateTime(2015, 2, 7, 12, 0, 0, 0)}, // days since 1899-12-30
        {"12.5", TDateTime(12.5)},                            // days, not December 5th
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarToDateTime(QString::fromUtf8(c.Text)).Value(), c.Expected.Value()) << c.Text;
}

TEST(VariantConvert, TextThatIsNoDateFails)
{
    for (const char* text : {"abc", "2015/13/01", "2015/02/30", "2015/02/07 25:00", "2015/02/07 7",
                             "02/07/2015", "2015/02/07 午後 13:00", "1e300", "10000/01/01", "0099/01/01",
                             "2015/02-07", "2015-02-07T", "平成27年2月7日"}) {
        try {
            VarToDateTime(QString::fromUtf8(text));
            ADD_FAILURE() << text << " was read as a date";
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("OleStr型から Date 型へのバリアント型変換はできません"))
                << text;
        }
    }
}

TEST(VariantConvert, IntegersFromTextAndNull)
{
    EXPECT_EQ(VarToInteger(QStringLiteral("0x10")), 16);
    EXPECT_EQ(VarToInteger(QStringLiteral("1e3")), 1000);
    EXPECT_EQ(VarToInteger(QStringLiteral("false")), 0);
    EXPECT_THROW(VarToInteger(std::nullopt), EVariantTypeCastError);
    EXPECT_THROW(VarToInteger(QStringLiteral("1,,2")), EVariantTypeCastError);
    EXPECT_THROW(VarToInteger(QStringLiteral("-")), EVariantTypeCastError);
    EXPECT_THROW(VarToInteger(QStringLiteral("1e10")), EVariantTypeCastError);
}
