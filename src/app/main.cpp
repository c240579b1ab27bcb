#include "UnitDataModule.h"

#include <QApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <csignal>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

// The database engine installs its own SIGINT/SIGTERM handlers, and a signal that lands while it
// detaches can spin forever. Block both before anything starts a thread, so that every thread
// inherits the mask, and take them in one thread that asks the application to quit.
void routeTerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    }).detach();
}

} // namespace

int main(int argc, char** argv)
{
    routeTerminationSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelstone"));
    QApplication::setOrganizationName(QStringLiteral("Colvermoor.co.ltd"));

    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    auto dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    window.show();
    const int rc = app.exec();
    DataModule1 = nullptr;
    return rc;
}
