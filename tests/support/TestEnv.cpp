#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
const char* const RedirectedVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR",
                                           "XDG_CACHE_HOME"};
}

void TempHomeTest::SetUp()
{
    FDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FDir->isValid());
    FDirPath = FDir->path();
    for (const char* name : RedirectedVariables)
        FSaved[name] = qgetenv(name);
    const QString home = FDirPath + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(home + QStringLiteral("/Documents")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    QStandardPaths::setTestModeEnabled(false);
}

void TempHomeTest::TearDown()
{
    for (const auto& [name, value] : FSaved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    FSaved.clear();
    FDir.reset();
}

void TempTmpDirTest::SetUp()
{
    TempHomeTest::SetUp();
    FOldTmp = qgetenv("TMPDIR");
    FTmp = TempPath(QStringLiteral("tmp"));
    QDir().mkpath(FTmp);
    qputenv("TMPDIR", QFile::encodeName(FTmp));
}

void TempTmpDirTest::TearDown()
{
    if (FOldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", FOldTmp);
    TempHomeTest::TearDown();
}

QString TempHomeTest::TempPath(const QString& name) const
{
    return FDirPath + u'/' + name;
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
