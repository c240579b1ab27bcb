#include "MessageDlg.h"

#include <QMessageBox>

void ShowWarning(QWidget* Parent, const QString& Message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), Message, QMessageBox::Ok, Parent);
    box.exec();
}

bool ConfirmYes(QWidget* Parent, const QString& Message)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), Message,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}
