#include "Exceptions.h"
#include "TApplication.h"
#include "UnitDataModule.h"
#include "UnitFormMain.h"

#include <csignal>
#include <exception>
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
            if (sigwait(&set, &signal) == 0)
                TApplication::RequestQuit();
        }
    }).detach();
}

// Closing the connection keeps the work left open, as a disconnect commits it. Every write of the
// program commits at once, so what is still open on the way out is a read, or the writes of a page
// cut off half-way: that is rolled back first.
class TRollbackOnExit
{
public:
    explicit TRollbackOnExit(const std::unique_ptr<TDataModule1>& Module) : FModule(Module) {}
    ~TRollbackOnExit()
    {
        try {
            if (FModule && FModule->FDConnection1.InTransaction())
                FModule->FDConnection1.Rollback();
        } catch (...) {
            // The engine drops what it cannot roll back when the connection closes.
        }
    }
    TRollbackOnExit(const TRollbackOnExit&) = delete;
    TRollbackOnExit& operator=(const TRollbackOnExit&) = delete;

private:
    const std::unique_ptr<TDataModule1>& FModule;
};

void run()
{
    // The window is made first, but goes first too: its grid query lives on the module's connection.
    std::unique_ptr<TDataModule1> dataModule;
    const TRollbackOnExit rollback(dataModule);
    auto window = std::make_unique<TFormMain>();
    dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    window->show();
    QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    routeTerminationSignals();
    TApplication::AllowBrowserAsRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The page capture draws ranking pages far taller than a GPU texture may be; the software
    // renderer has no such limit.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    TApplication app(argc, argv);
    TApplication::SetTitle(QStringLiteral("Ravelstone"));
    QCoreApplication::setOrganizationName(QStringLiteral("Colvermoor.co.ltd"));
    try {
        run();
    } catch (...) {
        TApplication::HandleException();
    }
    DataModule1 = nullptr;
    return 0;
}
