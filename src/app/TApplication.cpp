#include "TApplication.h"

#include "AppTranslations.h"
#include "Exceptions.h"
#include "TRankingBatch.h"

#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <unistd.h>

QString TApplication::HelpFile;

namespace {

std::atomic<bool> QuitAsked{false};

// Network transfers block the thread that runs them; they ask the flag themselves.
void StopTransfersOnQuit()
{
    SetQuitCheck(&TApplication::QuitRequested);
}

// The flag lasts until the event loop has ended; a later loop in the same process starts without it.
void ClearQuitWhenLoopEnds(QCoreApplication* App)
{
    static std::once_flag connected;
    std::call_once(connected, [App] {
        QObject::connect(App, &QCoreApplication::aboutToQuit, App, [] { QuitAsked = false; });
    });
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), FJapaneseQtTexts(std::make_unique<TJapaneseQtTexts>())
{
    StopTransfersOnQuit();
    ClearQuitWhenLoopEnds(this);
}

TApplication::~TApplication() = default;

bool TApplication::event(QEvent* Event)
{
    if (Event->type() == QEvent::Quit)
        QuitAsked = true;
    return QApplication::event(Event);
}

void TApplication::RequestQuit()
{
    QuitAsked = true;
    StopTransfersOnQuit();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    ClearQuitWhenLoopEnds(app);
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TApplication::QuitRequested()
{
    return QuitAsked;
}

bool TApplication::notify(QObject* Receiver, QEvent* Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleException();
    }
    return false;
}

QString TApplication::Title()
{
    return QCoreApplication::applicationName();
}

void TApplication::SetTitle(const QString& Title)
{
    QCoreApplication::setApplicationName(Title);
}

QString TApplication::ExceptionMessage(const std::exception_ptr& Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (...) {
        return {};
    }
}

void TApplication::ShowException(const QString& Message)
{
    QMessageBox box(QMessageBox::Critical, Title(), Message, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void TApplication::HandleException()
{
    ShowException(ExceptionMessage(std::current_exception()));
}

void TApplication::AllowBrowserAsRoot()
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}
