#include "Jpeg.h"

#include "Exceptions.h"
#include "JpegMarkers.h"
#include "TestEnv.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Left half red, right half blue.
QImage twoColourImage(QImage::Format format = QImage::Format_RGB32)
{
    QImage image(300, 200, format);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, 150, 200, Qt::red);
    return image;
}

::testing::AssertionResult colourNear(const QImage& image, int x, int y, QRgb expected)
{
    const QRgb got = image.pixel(x, y);
    const int distance = std::abs(qRed(got) - qRed(expected)) + std::abs(qGreen(got) - qGreen(expected)) +
                         std::abs(qBlue(got) - qBlue(expected));
    if (distance <= 30)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << got;
}

class JpegFileTest : public TempHomeTest
{
protected:
    QStringList FolderEntries() const
    {
        return QDir(TempDir()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// Puts the file size limit and the signal it raises back however the test ends.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FSaved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
};

} // namespace

TEST(JpegTest, EncodesBaselineJfifOf24BitColour)
{
    TJPEGImage jpeg;
    jpeg.Assign(twoColourImage());
    jpeg.Compress();

    EXPECT_EQ(jpeg.Width(), 300);
    EXPECT_EQ(jpeg.Height(), 200);
    const TJpegHeader header = ReadJpegHeader(jpeg.Data());
    EXPECT_TRUE(header.Jfif);
    EXPECT_EQ(header.FrameMarker, 0xC0);
    EXPECT_EQ(header.Precision, 8);
    EXPECT_EQ(header.Components, 3);
    EXPECT_EQ(QSize(header.Width, header.Height), QSize(300, 200));

    const QImage decoded = QImage::fromData(jpeg.Data(), "JPEG");
    ASSERT_EQ(decoded.size(), QSize(300, 200));
    EXPECT_TRUE(colourNear(decoded, 70, 100, qRgb(255, 0, 0)));
    EXPECT_TRUE(colourNear(decoded, 230, 100, qRgb(0, 0, 255)));
}

// The standard luminance table starts with 16, scaled by the quality setting.
TEST(JpegTest, QualityScalesTheQuantisationTables)
{
    const struct
    {
        int Quality;
        int DcStep;
    } cases[] = {{90, 3}, {50, 16}, {100, 1}, {25, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Quality);
        TJPEGImage jpeg;
        EXPECT_EQ(jpeg.CompressionQuality, 90);
        jpeg.CompressionQuality = c.Quality;
        jpeg.Assign(twoColourImage());
        EXPECT_EQ(ReadJpegHeader(jpeg.Data()).LuminanceDcStep, c.DcStep);
    }
}

TEST(JpegTest, TransparentPartsBecomeWhite)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(0, 0, 50, 100, Qt::red);

    const QImage decoded = QImage::fromData(Jpeg::Encode(image, 90), "JPEG");

    EXPECT_TRUE(colourNear(decoded, 20, 50, qRgb(255, 0, 0)));
    EXPECT_TRUE(colourNear(decoded, 80, 50, qRgb(255, 255, 255)));
}

TEST(JpegTest, LibjpegRefusalBecomesAnErrorWithItsReason)
{
    // JPEG stops at 65500 pixels a side; libjpeg's own error path must not take the process down.
    QImage tooWide(70000, 8, QImage::Format_RGB32);
    tooWide.fill(Qt::white);
    try {
        Jpeg::Encode(tooWide, 90);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(u"65500"_s)) << e.Message().toStdString();
    }
    // Still usable afterwards.
    EXPECT_FALSE(Jpeg::Encode(twoColourImage(), 90).isEmpty());
}

TEST_F(JpegFileTest, SaveReplacesTheFileThroughATemporaryOne)
{
    const QString file = TempPath(u"総合_20150208070000.jpg"_s);
    WriteFileBytes(file, "old content");
    TJPEGImage jpeg;
    jpeg.Assign(twoColourImage());

    jpeg.SaveToFile(file);

    EXPECT_EQ(ReadFileBytes(file), jpeg.Data());
    EXPECT_EQ(FolderEntries(), QStringList{u"総合_20150208070000.jpg"_s});
}

// A capture's name is the page's name and the build date; the temporary file must fit wherever
// that name fits (255 bytes on the usual file systems).
TEST_F(JpegFileTest, NamesThatJustFitTheFolderAreWrittenAndReplaced)
{
    const QString date = u"_20150208070000.jpg"_s;
    const QString names[] = {
        QString(75, QChar(u'総')) + date,                     // 244 bytes
        QString(55, QChar(u'総')) + QString(65, u'a') + date, // a 120-character page name
        QString(78, QChar(u'総')) + u"ab"_s + date,           // 255 bytes
    };
    TJPEGImage jpeg;
    jpeg.Assign(twoColourImage());
    for (const QString& name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        const QString file = TempPath(name);
        jpeg.SaveToFile(file);
        WriteFileBytes(file, "old content");
        jpeg.SaveToFile(file);
        EXPECT_EQ(ReadFileBytes(file), jpeg.Data());
        EXPECT_EQ(FolderEntries(), QStringList{name});
        QFile::remove(file);
    }
    // Nor does a folder whose name looks like a placeholder confuse the temporary name.
    ASSERT_TRUE(QDir().mkpath(TempPath(u"50%2引き%1"_s)));
    const QString file = TempPath(u"50%2引き%1/総合_20150208070000.jpg"_s);
    jpeg.SaveToFile(file);
    EXPECT_EQ(ReadFileBytes(file), jpeg.Data());
}

TEST_F(JpegFileTest, NothingToSaveIsAnErrorAndWritesNothing)
{
    TJPEGImage jpeg;
    EXPECT_THROW(jpeg.SaveToFile(TempPath(u"empty.jpg"_s)), EInOutError);
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(JpegFileTest, MissingFolderNamesTheFileAndTheReason)
{
    const QString file = TempPath(u"no-such-folder/capture.jpg"_s);
    TJPEGImage jpeg;
    jpeg.Assign(twoColourImage());
    try {
        jpeg.SaveToFile(file);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(FolderEntries().isEmpty());
}

// A file size limit fails the write the way a full disk does.
TEST_F(JpegFileTest, FailedWriteKeepsTheOldFileAndLeavesNoPieces)
{
    const QString file = TempPath(u"capture.jpg"_s);
    WriteFileBytes(file, "old content");
    TJPEGImage jpeg;
    jpeg.Assign(twoColourImage());
    ASSERT_GT(jpeg.Data().size(), 100);

    try {
        FileSizeLimit limit(100);
        jpeg.SaveToFile(file);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, EFBIG);
        EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << e.Message().toStdString();
    }
    EXPECT_EQ(ReadFileBytes(file), QByteArray("old content"));
    EXPECT_EQ(FolderEntries(), QStringList{u"capture.jpg"_s});
}
