#include "MaintenanceSupport.h"

#include "Exceptions.h"
#include "MessageDlg.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

bool RefuseWhileBatchRuns(QWidget* Parent, const TBatchBusy& Busy)
{
    if (!Busy || !Busy())
        return false;
    ShowWarning(Parent, BatchBusyMessage);
    return true;
}

void ShowMaintenanceFailure(QWidget* Parent)
{
    ShowError(Parent,
              QStringLiteral("エラーが発生しました。\r\n") + ExceptionMessage(std::current_exception()));
}

int PlaceFooterBar(QWidget* Dialog, QWidget* Bar, std::initializer_list<QPushButton*> Left,
                   std::initializer_list<QPushButton*> Right)
{
    auto* layout = new QVBoxLayout(Bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* line = new QFrame(Bar);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->setSpacing(6);
    for (QPushButton* button : Left)
        buttons->addWidget(button);
    buttons->addStretch(1);
    for (QPushButton* button : Right)
        buttons->addWidget(button);
    layout->addLayout(buttons);
    const int height = Bar->sizeHint().height();
    Bar->setGeometry(0, Dialog->height() - height, Dialog->width(), height);
    return height;
}
