#pragma once
// The pruning dialog: keeps the newest N stored items of each of the user's shops and deletes the
// rest, all in one transaction.
#include "MaintenanceSupport.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Db {
class Connection;
}

class TFormMaintenanceDeleteOldData : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10;

    // BatchBusy tells whether a batch is running; the run refuses then.
    explicit TFormMaintenanceDeleteOldData(QWidget* Owner, TBatchBusy BatchBusy = {});
    ~TFormMaintenanceDeleteOldData() override;

    QLabel* Label1;
    QLineEdit* EditMaxRecord;
    QLabel* Label2;
    QWidget* JvFooter1;
    QPushButton* JvFooterBtn1; // help
    QPushButton* JvFooterBtn2; // 実行
    QPushButton* JvFooterBtn3; // close

    // The pruning run of the 実行 button.
    void JvFooterBtn1Click();

    // The count the text gives: ASCII digits with an optional sign, from 1 to 9999; nothing for
    // anything else (empty text, letters, full-width digits, zero or below).
    static std::optional<int> ReadMaxRecord(const QString& Text);
    // Keeps the newest Count items of each shop, in a transaction of its own that is committed at
    // the end or rolled back whole.
    static void DeleteOldRankingData(Db::Connection& Connection, int Count);

private:
    TBatchBusy FBatchBusy;
};
