#include "DialogTestSupport.h"

#include "THtmlMaker.h"
#include "TShop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

constexpr int PollMilliseconds = 10;
// About ten seconds of polling without progress.
constexpr int MaxIdlePolls = 1000;

} // namespace

ModalScript::ModalScript()
{
    FTimer.setInterval(PollMilliseconds);
    connect(&FTimer, &QTimer::timeout, this, &ModalScript::Poll);
    FTimer.start();
}

ModalScript::~ModalScript()
{
    FTimer.stop();
    if (!FSteps.empty())
        ADD_FAILURE() << FSteps.size() << " expected modal window(s) never appeared";
}

void ModalScript::Expect(Matcher matcher, Action action)
{
    FSteps.push_back({std::move(matcher), std::move(action)});
}

void ModalScript::ExpectBox(QMessageBox::StandardButton button)
{
    Expect([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
           [this, button](QWidget* w) {
               auto* box = qobject_cast<QMessageBox*>(w);
               Messages << box->text();
               Titles << box->windowTitle();
               QAbstractButton* target = box->button(button);
               if (!target) {
                   ADD_FAILURE() << "the message box has no such button: " << box->text().toStdString();
                   box->reject();
                   return;
               }
               QueueClick(target);
           });
}

void ModalScript::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool fresh = modal && modal != FLastHandled.data() && modal->isVisible();
    if (fresh && !FSteps.empty() && FSteps.front().matcher(modal)) {
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        FLastHandled = modal;
        FIdlePolls = 0;
        // Acting from a fresh event keeps this timer free for the windows the action opens.
        QPointer<QWidget> target(modal);
        QTimer::singleShot(0, this, [target, action = std::move(step.action)] {
            if (target)
                action(target.data());
        });
        return;
    }
    if (++FIdlePolls < MaxIdlePolls)
        return;
    FIdlePolls = 0;
    if (modal)
        Fail(QStringLiteral("unexpected or unanswered modal window: ") + modal->metaObject()->className() +
             QStringLiteral(" ") + modal->windowTitle());
}

void ModalScript::Fail(const QString& why)
{
    ADD_FAILURE() << why.toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
    else if (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

void QueueClick(QWidget* button)
{
    QPointer<QAbstractButton> target(qobject_cast<QAbstractButton*>(button));
    QTimer::singleShot(0, [target] {
        if (target)
            target->click();
    });
}

void ChooseFile(QFileDialog* dialog, const QString& fileName)
{
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) {
        ADD_FAILURE() << "the file dialog has no file-name edit";
        dialog->reject();
        return;
    }
    edit->setText(fileName);
    static_cast<QDialog*>(dialog)->accept();
}

void DialogDbTest::SetUp()
{
    TempHomeTest::SetUp();
    DataModule1 = &Module;
}

void DialogDbTest::TearDown()
{
    Conn().Close();
    DataModule1 = nullptr;
    TempHomeTest::TearDown();
}

void DialogDbTest::CreateDatabaseAt(const QString& path, int version)
{
    CreateRankingDatabase(Conn(), path, -1);
    UpgradeDatabase(Conn(), GetDatabaseVersion(Conn()), version);
}

int DialogDbTest::AddShop(const QString& shopUrl, int outputRank)
{
    return SaveShop(Conn(), -1, shopUrl, QString(), outputRank, 20, QString(), DefaultHtmlHead(),
                    DefaultHtmlItem(), QString(), DefaultHtmlTail());
}

bool DatabaseHolder::Hold(const QString& path)
{
#ifdef RAVEL_DB_HOLDER
    const QString program = QStringLiteral(RAVEL_DB_HOLDER);
#else
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ravel_db_holder");
#endif
    if (!QFileInfo(program).isExecutable())
        return false;
    FProcess.start(program, {path});
    if (!FProcess.waitForStarted() || !FProcess.waitForReadyRead(30000))
        return false;
    return FProcess.readLine().trimmed() == QByteArray("ready");
}

void DatabaseHolder::Release()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(30000))
        FProcess.kill();
}
