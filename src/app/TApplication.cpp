#include "TApplication.h"

#include "Exceptions.h"

#include <QMessageBox>
#include <unistd.h>

QString TApplication::HelpFile;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
