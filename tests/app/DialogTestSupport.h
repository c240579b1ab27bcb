#pragma once
// Shared pieces of the dialog tests: a data module of the test's own with a database in the test's
// folder, and a script that answers the modal windows a dialog opens.
#include "TRankingDb.h"
#include "TestEnv.h"
#include "UnitDataModule.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

class QFileDialog;
class QWidget;

// Answers modal windows in order: each step waits for the next modal window of its kind and acts on
// it. A step that finds no window within a bounded number of polls, or a window no step expects,
// fails the test and the window is rejected, so that no test can hang.
class ModalScript : public QObject
{
    Q_OBJECT

public:
    using Matcher = std::function<bool(QWidget*)>;
    using Action = std::function<void(QWidget*)>;

    ModalScript();
    ~ModalScript() override;

    void Expect(Matcher matcher, Action action);
    // A message box: its text is recorded in Messages, then the button is clicked.
    void ExpectBox(QMessageBox::StandardButton button);
    // A window of class T.
    template <class T> void ExpectWindow(std::function<void(T*)> action)
    {
        Expect([](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
               [action](QWidget* w) { action(qobject_cast<T*>(w)); });
    }
    bool Done() const { return FSteps.empty(); }

    QStringList Messages;
    QStringList Titles;

private:
    void Poll();
    void Fail(const QString& why);

    struct Step
    {
        Matcher matcher;
        Action action;
    };
    std::deque<Step> FSteps;
    QPointer<QWidget> FLastHandled;
    QTimer FTimer;
    int FIdlePolls = 0;
};

// Clicks a button from the event loop, so that the modal windows it opens run under the script.
void QueueClick(QWidget* button);

// Types a file name into a shown file dialog and accepts it, as the user does.
void ChooseFile(QFileDialog* dialog, const QString& fileName);

class DialogDbTest : public TempHomeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Db::Connection& Conn() { return Module.FDConnection1; }
    // A new file at the given version (1..6), left open on the connection.
    void CreateDatabaseAt(const QString& path, int version);
    // Stores a shop with the defaults of the shop dialog; returns its id.
    int AddShop(const QString& shopUrl, int outputRank = 5);

    TDataModule1 Module;
};

// Another program that holds a database file open until Release (or destruction).
class DatabaseHolder
{
public:
    // False when the helper program is not there; the caller skips.
    bool Hold(const QString& path);
    void Release();
    ~DatabaseHolder() { Release(); }

private:
    QProcess FProcess;
};
