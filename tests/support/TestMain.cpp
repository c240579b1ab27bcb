// Test entry: one application object per process, and a lock folder of the process's own for
// the embedded database engine (it must be set before the first attach).
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef RAVEL_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir lockDir(QDir::tempPath() + QStringLiteral("/ravel-test-lock-XXXXXX"));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir.path()));
    // Tests never need a display; the browser view's sandbox refuses to start as root.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");

    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("Ravelstone"));
    TestApplication::setOrganizationName(QStringLiteral("Colvermoor.co.ltd"));
    return RUN_ALL_TESTS();
}
