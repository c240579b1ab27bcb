#pragma once
// The compaction dialog: rebuilds the open database file so that it gives back unused space.
#include "MaintenanceSupport.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TFormMaintenanceDefrag : public QDialog
{
    Q_OBJECT

public:
    // BatchBusy tells whether a batch is running; the run refuses then.
    explicit TFormMaintenanceDefrag(QWidget* Owner, TBatchBusy BatchBusy = {});
    ~TFormMaintenanceDefrag() override;

    QLabel* Label1;
    QWidget* JvFooter1;
    QPushButton* JvFooterBtn1; // 実行
    QPushButton* JvFooterBtn2; // close

    // The compaction run of the 実行 button.
    void JvFooterBtn1Click();

private:
    TBatchBusy FBatchBusy;
};
