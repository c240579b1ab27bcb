#pragma once
// The program's two kinds of message box: a warning with one OK button, and a confirmation with
// Yes, No and Cancel of which only Yes goes on.
#include <QString>

class QWidget;

void ShowWarning(QWidget* Parent, const QString& Message);
// True only when the user answered Yes.
bool ConfirmYes(QWidget* Parent, const QString& Message);
