#pragma once
// The program's kinds of message box: a warning, an error and an information box with one OK
// button, and a confirmation with Yes, No and Cancel of which only Yes goes on.
#include <QString>

class QWidget;

void ShowWarning(QWidget* Parent, const QString& Message);
void ShowError(QWidget* Parent, const QString& Message);
void ShowInformation(QWidget* Parent, const QString& Message);
// True only when the user answered Yes.
bool ConfirmYes(QWidget* Parent, const QString& Message);
// As above; F1 in the box opens the help topic of that context.
bool ConfirmYes(QWidget* Parent, const QString& Message, int HelpContext);
