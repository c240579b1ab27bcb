#include "PageCapture.h"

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
