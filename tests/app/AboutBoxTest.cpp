#include "AppHelp.h"
#include "Exceptions.h"
#include "ProgramInfo.h"
#include "TApplication.h"
#include "TestEnv.h"
#include "UnitFormAboutBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NoVersionInfo = u"バージョン情報を取得できません"_s;

QString ThisProgram()
{
    return QCoreApplication::applicationFilePath();
}

class AboutBoxTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        SetUrlOpener([this](const QUrl& url) { Opened << url; });
    }
    void TearDown() override
    {
        SetUrlOpener({});
        TempHomeTest::TearDown();
    }

    // Files that carry no version block: another program of the build, a text, a cut-off copy of
    // this program, and nothing at all.
    QStringList FilesWithoutBlock()
    {
        const QString text = TempPath(u"notes.txt"_s);
        WriteFileBytes(text, "no version here");
        const QString cut = TempPath(u"cut-program"_s);
        QFile self(ThisProgram());
        EXPECT_TRUE(self.open(QIODevice::ReadOnly));
        WriteFileBytes(cut, self.read(4096));
        return {QStringLiteral(RAVEL_DB_HOLDER), text, cut, TempPath(u"missing"_s)};
    }

    QList<QUrl> Opened;
};

} // namespace

TEST_F(AboutBoxTest, EveryKindIsReadFromTheProgramsOwnBlock)
{
    const TProgramInfo info;
    EXPECT_EQ(info.Translation(), 0x04B00411u);
    const QString version = QStringLiteral(RAVEL_PROJECT_VERSION);
    const QString expected[] = {
        QString::fromUtf8(RAVEL_VERSION_COMMENTS),  // Comments
        u"Colvermoor.co.ltd"_s,                     // CompanyName
        u"Ravelstone"_s,                            // FileDescription
        version,                                    // FileVersion
        u"ravelstone"_s,                            // InternalName
        QString::fromUtf8(RAVEL_VERSION_COPYRIGHT), // LegalCopyright
        QString(),                                  // LegalTradeMarks: not in the block
        u"ravelstone"_s,                            // OriginalFilename
        QString(),                                  // PrivateBuild: not in the block
        u"Ravelstone"_s,                            // ProductName
        version,                                    // ProductVersion
    };
    for (int kind = 0; kind < 11; ++kind)
        EXPECT_EQ(info.GetValue(kind), expected[kind]) << TProgramInfo::KeyOf(kind).toStdString();
    EXPECT_FALSE(version.isEmpty());
    EXPECT_FALSE(info.GetValue(TProgramInfo::Comments).isEmpty());
    EXPECT_EQ(info.GetValue(-1), QString());
    EXPECT_EQ(info.GetValue(11), QString());
    EXPECT_EQ(TProgramInfo::KeyOf(TProgramInfo::LegalTradeMarks), u"LegalTradeMarks"_s);
}

TEST_F(AboutBoxTest, TheKeyPathPutsTheLanguageFirstInFourUpperCaseHexDigits)
{
    EXPECT_EQ(TProgramInfo::SubBlockPath(0x04B00411, u"FileVersion"_s),
              u"\\StringFileInfo\\041104B0\\FileVersion"_s);
    EXPECT_EQ(TProgramInfo::SubBlockPath(0x03A40411, u"Comments"_s),
              u"\\StringFileInfo\\041103A4\\Comments"_s);
    EXPECT_EQ(TProgramInfo::SubBlockPath(0x000A0009, QString()), u"\\StringFileInfo\\0009000A\\"_s);
    EXPECT_EQ(TProgramInfo::SubBlockPath(0xFFFFABCD, u"X"_s), u"\\StringFileInfo\\ABCDFFFF\\X"_s);
}

TEST_F(AboutBoxTest, AProgramWithoutABlockRaises)
{
    for (const QString& file : FilesWithoutBlock()) {
        try {
            TProgramInfo info(file);
            ADD_FAILURE() << "no exception for " << file.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), NoVersionInfo) << file.toStdString();
        }
        EXPECT_THROW(TFormAboutBox(nullptr, file), Exception) << file.toStdString();
    }
}

TEST_F(AboutBoxTest, TheBoxShowsTitleVersionCopyrightCommentsAndOpensTheProductPage)
{
    TApplication::SetTitle(u"Ravelstone"_s);
    TFormAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), u"バージョン情報"_s);
    EXPECT_EQ(box.size(), QSize(298, 213));
    EXPECT_EQ(box.ProductName->text(), u"Ravelstone"_s);
    EXPECT_EQ(box.Version->text(), u"バージョン "_s + QStringLiteral(RAVEL_PROJECT_VERSION));
    EXPECT_EQ(box.Copyright->text(), u"(C) "_s + QString::fromUtf8(RAVEL_VERSION_COPYRIGHT));
    EXPECT_EQ(box.Comments->text(), QString::fromUtf8(RAVEL_VERSION_COMMENTS));
    EXPECT_TRUE(box.Comments->wordWrap());
    EXPECT_EQ(box.LabelUrl->text(), TProgramInfo::ProductWebSite);
    EXPECT_EQ(box.LabelUrl->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_TRUE(box.OKButton->isDefault());

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 10000));
    QTest::mouseClick(box.LabelUrl, Qt::LeftButton);
    EXPECT_EQ(Opened, QList<QUrl>{QUrl(TProgramInfo::ProductWebSite)});
    EXPECT_TRUE(TProgramInfo::VersionupMailmagazineUrl().startsWith(TProgramInfo::ProductWebSite));
    EXPECT_TRUE(TProgramInfo::VersionupMailmagazineUrl().endsWith(u"/versionup_mailmagazine.html"_s));

    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(box.grab().toImage().save(folder + u"/about-box.png"_s, "PNG"));
    QTest::mouseClick(box.OKButton, Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}
