#include "MessageDlg.h"

#include "AppHelp.h"

#include <QMessageBox>

namespace {

void ShowOkBox(QWidget* Parent, QMessageBox::Icon Icon, const QString& Title, const QString& Message)
{
    QMessageBox box(Icon, Title, Message, QMessageBox::Ok, Parent);
    box.exec();
}

} // namespace

void ShowWarning(QWidget* Parent, const QString& Message)
{
    ShowOkBox(Parent, QMessageBox::Warning, QStringLiteral("警告"), Message);
}

void ShowError(QWidget* Parent, const QString& Message)
{
    ShowOkBox(Parent, QMessageBox::Critical, QStringLiteral("エラー"), Message);
}

void ShowInformation(QWidget* Parent, const QString& Message)
{
    ShowOkBox(Parent, QMessageBox::Information, QStringLiteral("情報"), Message);
}

bool ConfirmYes(QWidget* Parent, const QString& Message)
{
    return ConfirmYes(Parent, Message, 0);
}

bool ConfirmYes(QWidget* Parent, const QString& Message, int HelpContext)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), Message,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    if (HelpContext != 0)
        InstallHelpKey(&box, HelpContext);
    return box.exec() == QMessageBox::Yes;
}
