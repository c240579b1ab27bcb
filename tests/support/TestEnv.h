#pragma once
// Every test that touches files works in a folder of its own: the fixture points the home,
// configuration, data and documents folders there, and puts them back afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

class TempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the test's own folder.
    QString TempPath(const QString& name) const;
    const QString& TempDir() const { return FDirPath; }

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FDirPath;
    std::map<QByteArray, QByteArray> FSaved;
};

// As TempHomeTest, and the temporary folder (TMPDIR) is the test's own too: TmpDir().
class TempTmpDirTest : public TempHomeTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    const QString& TmpDir() const { return FTmp; }

private:
    QString FTmp;
    QByteArray FOldTmp;
};

// Writes bytes to a file; fails the test when it cannot.
void WriteFileBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadFileBytes(const QString& path);
