#pragma once
// The page dialog: name, ranking-page address and feed address of one ranking page (id -1: a new
// one) and its timer schedule, set from a preset or in the timer dialog; stored on OK.
#include "TTimerSchedule.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

class TFormUrl : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 2;

    TFormUrl(QWidget* Owner, int PageId);
    ~TFormUrl() override;

    // -1 for a new page; after a save, the id the page was stored under.
    int FPageId;
    // Keeps the stored last-fetch time until a preset or the timer dialog replaces it.
    TTimerSchedule FSchedule;

    QLineEdit* EditUrl;
    QAction* ActionGetPageInfo;
    QPushButton* BtnGetPageInfo;
    QLineEdit* EditName;
    QLineEdit* EditRssUrl;
    QComboBox* ComboBoxCountPeriod;
    QLabel* LabelCountPeriod;
    QPushButton* BtnEditSchedule;
    QPushButton* BtnHelp;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QStatusBar* StatusBar1;

    void BtnOkClick();
    // Applies the preset of the chosen aggregation period; the empty entry keeps the schedule.
    void ComboBoxCountPeriodChange();
    void BtnEditScheduleClick();
    // Fills the three edits from the ranking page that EditUrl names.
    void ActionGetPageInfoExecute();
    void SetSchedule(const TTimerSchedule& Schedule);
    // Shows the schedule's text with the edit button right after it.
    void ShowSchedule();

private:
    QWidget* CreatePeriodRow();
    // Empties the edits and applies the weekly preset.
    void StartNewPage();

    int FPeriodRowHeight = 0;
};
