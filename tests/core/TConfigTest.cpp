#include "TConfig.h"
#include "Exceptions.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ConfigTest : public TempHomeTest
{
protected:
    QString ConfigHome() const { return TempDir() + u"/home/.config"_s; }
    QString DefaultFile() const { return ConfigHome() + u"/Colvermoor.co.ltd/Ravelstone/Ravelstone.ini"_s; }
};

const QByteArray SjisRanking = QByteArray::fromHex("83898393834c8393834f"); // ランキング

} // namespace

TEST_F(ConfigTest, FirstSaveCreatesTheFoldersAndTheFile)
{
    EXPECT_EQ(TConfig::GetDefaultIniFileName(), DefaultFile());
    EXPECT_FALSE(QFileInfo::exists(ConfigHome() + u"/Colvermoor.co.ltd"_s));

    TConfig config;
    EXPECT_EQ(config.ProjectFileName, QString());
    config.ProjectFileName = u"/home/u/ランキング.fdb"_s;
    config.Save();
    EXPECT_EQ(ReadFileBytes(DefaultFile()),
              "[Project]\r\nProejctFileName=/home/u/" + SjisRanking + ".fdb\r\n");

    TConfig reread;
    reread.Load();
    EXPECT_EQ(reread.ProjectFileName, u"/home/u/ランキング.fdb"_s);
}

TEST_F(ConfigTest, LoadKeepsThePathWithoutFileAndEmptiesItWithoutKey)
{
    TConfig config;
    config.ProjectFileName = u"/kept.fdb"_s;
    config.Load();
    EXPECT_EQ(config.ProjectFileName, u"/kept.fdb"_s);

    const QString misspelt = TempPath(u"other.ini"_s);
    WriteFileBytes(misspelt, "[Project]\r\nProjectFileName=/right/spelling.fdb\r\n");
    config.Load(misspelt);
    EXPECT_EQ(config.ProjectFileName, QString());
}

TEST_F(ConfigTest, SaveKeepsOtherSectionsAndTheFilesEncoding)
{
    const QString sjis = TempPath(u"sjis.ini"_s);
    WriteFileBytes(sjis, "[Window]\r\nLeft=10\r\n\r\n[Project]\r\nProejctFileName=/old.fdb\r\nRecent=1\r\n");
    TConfig config;
    config.Load(sjis);
    EXPECT_EQ(config.ProjectFileName, u"/old.fdb"_s);
    config.ProjectFileName = u"/ランキング.fdb"_s;
    config.Save(sjis);
    EXPECT_EQ(ReadFileBytes(sjis), "[Window]\r\nLeft=10\r\n\r\n[Project]\r\nProejctFileName=/" + SjisRanking +
                                       ".fdb\r\nRecent=1\r\n");

    const QString utf8 = TempPath(u"utf8.ini"_s);
    WriteFileBytes(utf8, "\xEF\xBB\xBF[Window]\r\nTitle=\xE5\x80\xA4\r\n");
    config.Save(utf8);
    EXPECT_EQ(ReadFileBytes(utf8),
              "\xEF\xBB\xBF[Window]\r\nTitle=\xE5\x80\xA4\r\n\r\n[Project]\r\n"
              "ProejctFileName=/\xE3\x83\xA9\xE3\x83\xB3\xE3\x82\xAD\xE3\x83\xB3\xE3\x82\xB0.fdb\r\n");
}

TEST_F(ConfigTest, UnwritableFileRaisesTheCreationError)
{
    // A plain file where the settings folder should be: the folder cannot be made.
    WriteFileBytes(ConfigHome() + u"/Colvermoor.co.ltd"_s, "x");
    TConfig config;
    config.ProjectFileName = u"/x.fdb"_s;
    EXPECT_THROW(config.Save(), EFCreateError);
}

// The only test that touches the instance: it is loaded once per process.
TEST_F(ConfigTest, InstanceIsLoadedFromTheDefaultFileOnFirstUse)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DefaultFile()).absolutePath()));
    WriteFileBytes(DefaultFile(), "[Project]\r\nProejctFileName=/instance.fdb\r\n");
    TConfig& first = TConfig::GetInstance();
    EXPECT_EQ(first.ProjectFileName, u"/instance.fdb"_s);
    first.ProjectFileName = u"/changed.fdb"_s;
    EXPECT_EQ(&TConfig::GetInstance(), &first);
    EXPECT_EQ(TConfig::GetInstance().ProjectFileName, u"/changed.fdb"_s);
}
