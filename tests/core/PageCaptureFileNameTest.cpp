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
        const QString file = MakeCaptureFileName(c.Dir, c.Name, c.BuildDate);
        EXPECT_EQ(file, c.Expected);
        EXPECT_EQ(QFileInfo(file).path(), u"/cap"_s);
    }
}

TEST(MakeCaptureFileNameTest, LongPageNamesAreCutToAFileNameTheSystemHolds)
{
    const TDateTime date = EncodeDateTime(2015, 2, 8, 7, 0, 0, 0);
    const QString suffix = u"_20150208070000.jpg"_s;
    const struct
    {
        QString Name;
        qsizetype KeptUnits; // of the name, in UTF-16 units
    } cases[] = {
        {QString(75, u'総'), 75},  // 244 bytes: fits as it is
        {QString(78, u'総'), 78},  // 253 bytes
        {QString(79, u'総'), 78},  // 256 bytes: one character too many
        {QString(120, u'総'), 78}, // the long name a user can type
        {QString(300, u'a'), 236}, // one byte a character
        {u"a"_s + QString(60, u'総') + QString(u"😀"_s).repeated(20),
         1 + 60 + 2 * 13}, // a pair is never split
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.size());
        const QString file = MakeCaptureFileName(u"/cap"_s, c.Name, date);
        const QString name = QFileInfo(file).fileName();
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_EQ(name, c.Name.left(c.KeptUnits) + suffix);
        EXPECT_FALSE(name.toUtf8().contains("\xEF\xBF\xBD")) << "a surrogate pair was split";
    }
}
