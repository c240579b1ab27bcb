#pragma once
// The application object: its title and help file, and the one place where an error that no
// handler caught is shown to the user instead of ending the program.
#include <QApplication>
#include <QString>
#include <exception>
#include <memory>

class TJapaneseQtTexts;

class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Qt's own texts are in Japanese from here on, whatever the desktop's language.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Every event goes through here, so an exception leaving a handler ends in the error box
    // and the event loop goes on.
    bool notify(QObject* Receiver, QEvent* Event) override;

    // Asks the application to quit; safe from any thread (the termination signals arrive in one of
    // their own). The flag is raised at once, so that work pumping the event queue stops at its
    // next poll, and so does every network transfer (they ask the flag while they block); the quit
    // itself follows through the queue. Qt offers no query of its own for this.
    static void RequestQuit();
    // A quit was asked for, by RequestQuit or by any QCoreApplication::quit that reaches this
    // application object, and the application's event loop has not ended since.
    static bool QuitRequested();

    // The application title: first half of the window title and the documents sub-folder.
    static QString Title();
    static void SetTitle(const QString& Title);

    // The help file; the main window sets it.
    static QString HelpFile;

    // The message an error box shows: the text of our own exceptions, nothing for anything else.
    static QString ExceptionMessage(const std::exception_ptr& Error);
    // The application's error box over the active window.
    static void ShowException(const QString& Message);
    // Shows the error being handled (call from inside a catch block).
    static void HandleException();

    // The browser engine refuses to start its sandbox as root; this lets it run without one there.
    // Call before the first browser view is made.
    static void AllowBrowserAsRoot();

protected:
    bool event(QEvent* Event) override;

private:
    std::unique_ptr<TJapaneseQtTexts> FJapaneseQtTexts;
};
