#include "PageCapture.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MakeCaptureFileNameTest, FolderSafePageNameAndBuildDate)
{
    const struct
    {
        QString Dir;
        QString Name;
        TDateTime BuildDate;
        QString Expected;
    } cases[] = {
        {u"/cap"_s, u"総合"_s, EncodeDateTime(2015, 2, 8, 7, 0, 0, 0), u"/cap/総合_20150208070000.jpg"_s},
        {u"/cap/"_s, u"総合"_s, EncodeDateTime(2015, 2, 8, 7, 0, 0, 0), u"/cap/総合_20150208070000.jpg"_s},
        // 24-hour clock; minutes and seconds, not the month; milliseconds dropped.
        {u"/cap"_s, u"daily"_s, EncodeDateTime(2015, 12, 31, 23, 59, 58, 999),
         u"/cap/daily_20151231235958.jpg"_s},
        {u"/cap"_s, u"daily"_s, EncodeDateTime(2015, 1, 2, 3, 4, 5, 0), u"/cap/daily_20150102030405.jpg"_s},
        // Characters a file name cannot hold become look-alikes, so the file stays in the folder.
        {u"/cap"_s, u"a\\b:c/d*?"_s, EncodeDateTime(2015, 2, 8, 7, 0, 0, 0),
         u"/cap/a\uFFE5b\uFF1Ac\uFF0Fd\uFF0A\uFF1F_20150208070000.jpg"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dir.toStdString() + " + " + c.Name.toStdString());
        const QString file = MakeCaptureFileName(c.Dir, c.Name, c.BuildDate, 7);
        EXPECT_EQ(file, c.Expected);
        EXPECT_EQ(QFileInfo(file).path(), u"/cap"_s);
    }
}

// A cut name carries "~<page id>" after the date, so that two pages whose names differ only past
// the cut keep a picture each; a name that fits stays as it is.
TEST(MakeCaptureFileNameTest, LongPageNamesAreCutToAFileNameTheSystemHoldsAndMarkedWithThePage)
{
    const TDateTime date = EncodeDateTime(2015, 2, 8, 7, 0, 0, 0);
    const struct
    {
        QString Name;
        int PageId;
        qsizetype KeptUnits; // of the name, in UTF-16 units
        QString Mark;
    } cases[] = {
        {QString(75, u'総'), 7, 75, QString()},       // 244 bytes: fits as it is
        {QString(78, u'総'), 123456, 78, QString()},  // 253 bytes
        {QString(79, u'総'), 7, 78, u"~7"_s},         // 256 bytes: one character too many
        {QString(79, u'総'), 12345, 76, u"~12345"_s}, // a longer mark leaves less of the name
        {QString(120, u'総'), 7, 78, u"~7"_s},        // the long name a user can type
        {QString(300, u'a'), 7, 234, u"~7"_s},        // one byte a character
        {QString(236, u'a'), 7, 236, QString()},      // exactly 255 bytes with the date
        {QString(237, u'a'), 7, 234, u"~7"_s},
        {u"a"_s + QString(60, u'総') + QString(u"😀"_s).repeated(20), 7, 1 + 60 + 2 * 13,
         u"~7"_s}, // a pair is never split
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Name.size() << " units, page " << c.PageId);
        const QString file = MakeCaptureFileName(u"/cap"_s, c.Name, date, c.PageId);
        const QString name = QFileInfo(file).fileName();
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_EQ(name, c.Name.left(c.KeptUnits) + u"_20150208070000"_s + c.Mark + u".jpg"_s);
        EXPECT_FALSE(name.toUtf8().contains("\xEF\xBF\xBD")) << "a surrogate pair was split";
    }
}

TEST(MakeCaptureFileNameTest, LongNamesThatDifferOnlyPastTheCutGetNamesOfTheirOwn)
{
    const TDateTime date = EncodeDateTime(2015, 2, 8, 7, 0, 0, 0);
    const QString common(78, u'総');
    const QString first = MakeCaptureFileName(u"/cap"_s, common + u"デイリー"_s, date, 1);
    const QString second = MakeCaptureFileName(u"/cap"_s, common + u"週間"_s, date, 2);
    EXPECT_NE(first, second);
    // The same page keeps its name from run to run, so its picture is taken once.
    EXPECT_EQ(MakeCaptureFileName(u"/cap"_s, common + u"デイリー"_s, date, 1), first);
}

// A cut name is one no page name that fits can give, whatever the page, its ID and where the cut
// falls: otherwise a page named like another's cut name would find its picture already taken.
TEST(MakeCaptureFileNameTest, ACutNameIsNeverTheNameOfAPageWhoseNameFits)
{
    const TDateTime date = EncodeDateTime(2015, 2, 8, 7, 0, 0, 0);
    const QString suffix = u"_20150208070000.jpg"_s;
    const QString emoji = u"😀"_s;
    const QString names[] = {
        QString(300, u'a'),
        QString(120, u'総'),
        u"a"_s + QString(60, u'総') + emoji.repeated(20),
        u"ab"_s + QString(60, u'総') + emoji.repeated(20),
        QString(100, u'/') + QString(100, u'?'),
        QString(230, u'a') + u"~7"_s + QString(10, u'b'),
    };
    for (const QString& name : names) {
        for (const int id : {0, 7, 12345, 2147483647, -2147483647 - 1}) {
            SCOPED_TRACE(testing::Message() << name.size() << " units, page " << id);
            const QString cut = MakeCaptureFileName(u"/cap"_s, name, date, id);
            const QString file = QFileInfo(cut).fileName();
            EXPECT_LE(QFile::encodeName(file).size(), 255);
            EXPECT_TRUE(file.contains(QString::number(id)));
            // Every name that fits ends in the date; one that gives this file would be this.
            if (!file.endsWith(suffix))
                continue;
            const QString lookalike = file.chopped(suffix.size());
            EXPECT_NE(MakeCaptureFileName(u"/cap"_s, lookalike, date, 1), cut);
        }
    }
}
