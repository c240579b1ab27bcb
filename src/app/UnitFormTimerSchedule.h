#pragma once
// The timer dialog of one ranking page: kind, weekday, hour and minute, with the schedule's text
// following every change. Its result always counts as never fetched.
#include "TTimerSchedule.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormTimerSchedule : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 2;

    TFormTimerSchedule(QWidget* Owner, const TTimerSchedule& Schedule);
    ~TFormTimerSchedule() override;

    QLabel* LabelScheduleTypeId;
    QComboBox* ComboBoxScheduleTypeId;
    QComboBox* ComboBoxDateNameId;
    QLineEdit* EditHour;
    QLabel* LabelHour;
    QLineEdit* EditMinute;
    QLabel* LabelMinute;
    QLabel* LabelCountPeriod;
    QWidget* JvFooter1;
    QPushButton* JvFooterBtn1; // help
    QPushButton* JvFooterBtn2; // OK
    QPushButton* JvFooterBtn3; // cancel

    // Shows the fields of the chosen kind where they belong, then refreshes the text.
    void ComboBoxScheduleTypeIdChange();
    // Refreshes the text; also runs when the hour or the minute changes.
    void ComboBoxDateNameIdChange();
    // The schedule the controls describe, hidden fields included, never fetched.
    TTimerSchedule GetSchedule() const;
    // Throws EArgumentException at the first value out of range.
    void Validate() const;
    void JvFooterBtn2Click();

private:
    void PlaceField(QWidget* Field, QLabel* Unit, int Left);
    void UpdateDescription();
};
