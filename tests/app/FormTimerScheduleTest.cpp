// The timer dialog: its layout by kind, the live text, the range checks and the result.
#include "DialogTestSupport.h"
#include "UnitFormTimerSchedule.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString HourMessage = u"時間が不正な値です。\n0以上23以下の値を入力してください。"_s;
const QString MinuteMessage = u"分が不正な値です。\n0以上59以下の値を入力してください。"_s;

TTimerSchedule Schedule(int kind, int weekday, int hour, int minute)
{
    return {kind, weekday, hour, minute, EncodeDateTime(2024, 3, 5, 7, 8, 9, 0)};
}

// Presses OK on a shown dialog; the warnings it shows are answered and returned.
QStringList PressOk(TFormTimerSchedule& dialog, int expectedBoxes)
{
    ModalScript script;
    for (int i = 0; i < expectedBoxes; ++i)
        script.ExpectBox(QMessageBox::Ok);
    dialog.JvFooterBtn2->click();
    EXPECT_TRUE(script.Done());
    return script.Messages;
}

bool Shown(const TFormTimerSchedule& dialog, const QWidget* field)
{
    return field->isVisibleTo(&dialog);
}

TEST(FormTimerScheduleTest, HasItsCaptionsAndTheSchedule)
{
    TFormTimerSchedule dialog(nullptr, Schedule(3, 5, 21, 45));
    EXPECT_EQ(dialog.windowTitle(), u"タイマー設定"_s);
    EXPECT_EQ(dialog.LabelScheduleTypeId->text(), u"種別"_s);
    EXPECT_EQ(dialog.LabelHour->text(), u"時"_s);
    EXPECT_EQ(dialog.LabelMinute->text(), u"分"_s);
    QStringList kinds;
    for (int i = 0; i < dialog.ComboBoxScheduleTypeId->count(); ++i)
        kinds << dialog.ComboBoxScheduleTypeId->itemText(i);
    EXPECT_EQ(kinds, (QStringList{u"分単位"_s, u"毎時"_s, u"毎日"_s, u"毎週"_s}));
    QStringList days;
    for (int i = 0; i < dialog.ComboBoxDateNameId->count(); ++i)
        days << dialog.ComboBoxDateNameId->itemText(i);
    EXPECT_EQ(days, (QStringList{u"月曜日"_s, u"火曜日"_s, u"水曜日"_s, u"木曜日"_s, u"金曜日"_s, u"土曜日"_s,
                                 u"日曜日"_s}));
    EXPECT_EQ(dialog.ComboBoxScheduleTypeId->currentIndex(), 3);
    EXPECT_EQ(dialog.ComboBoxDateNameId->currentIndex(), 4);
    EXPECT_EQ(dialog.EditHour->text(), u"21"_s);
    EXPECT_EQ(dialog.EditMinute->text(), u"45"_s);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週金曜日21時45分"_s);
    for (QLineEdit* edit : {dialog.EditHour, dialog.EditMinute}) {
        EXPECT_EQ(edit->maxLength(), 2);
        EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    EXPECT_EQ(dialog.JvFooterBtn1->text(), u"ヘルプ"_s);
    EXPECT_TRUE(dialog.JvFooterBtn1->isEnabled());
    EXPECT_EQ(TFormTimerSchedule::HelpContext, 2);
    EXPECT_TRUE(dialog.JvFooterBtn2->isDefault());
}

TEST(FormTimerScheduleTest, ShowsTheFieldsOfTheKindInTheirPlaces)
{
    struct Case
    {
        int kind;
        bool weekday, hour;
        int weekdayLeft, hourLeft, minuteLeft;
    };
    const Case cases[] = {
        {0, false, false, 0, 0, 168},
        {1, false, false, 0, 0, 168},
        {2, false, true, 0, 168, 256},
        {3, true, true, 168, 256, 328},
    };
    const auto check = [](const TFormTimerSchedule& dialog, const Case& c) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Shown(dialog, dialog.ComboBoxDateNameId), c.weekday);
        EXPECT_EQ(Shown(dialog, dialog.EditHour), c.hour);
        EXPECT_EQ(Shown(dialog, dialog.LabelHour), c.hour);
        EXPECT_TRUE(Shown(dialog, dialog.EditMinute));
        EXPECT_TRUE(Shown(dialog, dialog.LabelMinute));
        if (c.weekday) {
            EXPECT_EQ(dialog.ComboBoxDateNameId->x(), c.weekdayLeft);
        }
        if (c.hour) {
            EXPECT_EQ(dialog.EditHour->x(), c.hourLeft);
            EXPECT_GT(dialog.LabelHour->x(), dialog.EditHour->geometry().right());
            EXPECT_LT(dialog.LabelHour->geometry().right(), dialog.EditMinute->x());
        }
        EXPECT_EQ(dialog.EditMinute->x(), c.minuteLeft);
        EXPECT_GT(dialog.LabelMinute->x(), dialog.EditMinute->geometry().right());
        EXPECT_LE(dialog.LabelMinute->geometry().right(), dialog.width());
        // The fields stand in one row beside the kind.
        EXPECT_EQ(dialog.EditMinute->y(), dialog.ComboBoxScheduleTypeId->y());
        EXPECT_GT(dialog.LabelCountPeriod->y(), dialog.ComboBoxScheduleTypeId->geometry().bottom());
    };
    // As opened...
    for (const Case& c : cases) {
        TFormTimerSchedule dialog(nullptr, Schedule(c.kind, 2, 8, 15));
        dialog.show();
        check(dialog, c);
    }
    // ...and as chosen, in both directions.
    TFormTimerSchedule dialog(nullptr, Schedule(0, 0, 0, 5));
    dialog.show();
    for (int kind : {3, 1, 2, 0, 2, 3}) {
        dialog.ComboBoxScheduleTypeId->setCurrentIndex(kind);
        check(dialog, cases[kind]);
    }
}

TEST(FormTimerScheduleTest, TheTextFollowsEveryChange)
{
    TFormTimerSchedule dialog(nullptr, Schedule(2, 0, 7, 0));
    dialog.show();
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎日7時0分"_s);
    dialog.EditHour->clear();
    QTest::keyClicks(dialog.EditHour, u"9"_s);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎日9時0分"_s);
    QTest::keyClicks(dialog.EditMinute, u"5"_s);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎日9時5分"_s);
    // An empty minute reads as 0 in the text; OK refuses it.
    dialog.EditMinute->clear();
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎日9時0分"_s);

    // The daily schedule had no weekday: switching to weekly shows none selected.
    dialog.ComboBoxScheduleTypeId->setCurrentIndex(3);
    EXPECT_EQ(dialog.ComboBoxDateNameId->currentIndex(), -1);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週9時0分"_s);
    dialog.ComboBoxDateNameId->setCurrentIndex(6);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週日曜日9時0分"_s);
    dialog.ComboBoxScheduleTypeId->setCurrentIndex(0);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"0分ごと"_s);
}

TEST(FormTimerScheduleTest, TheNumberFieldsTakeTwoDigits)
{
    TFormTimerSchedule dialog(nullptr, Schedule(3, 1, 7, 0));
    dialog.show();
    dialog.EditHour->clear();
    QTest::keyClicks(dialog.EditHour, u"a1-b23"_s);
    EXPECT_EQ(dialog.EditHour->text(), u"12"_s);
}

TEST(FormTimerScheduleTest, ValuesOutOfRangeAreRefusedWithTheirMessage)
{
    struct Case
    {
        int kind;
        QString hour, minute, message;
    };
    const Case cases[] = {
        {2, u"24"_s, u"0"_s, HourMessage},
        // The hourly kind tests the hour although its field is hidden.
        {1, u"24"_s, u"0"_s, HourMessage},
        {3, u""_s, u"0"_s, HourMessage},
        {2, u"x"_s, u"0"_s, HourMessage},
        {3, u"23"_s, u"60"_s, MinuteMessage},
        {0, u"0"_s, u"60"_s, MinuteMessage},
        {2, u"7"_s, u""_s, MinuteMessage},
        {1, u"7"_s, u"5m"_s, MinuteMessage},
        {2, u"24"_s, u"60"_s, HourMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.hour.toStdString() + ":" + c.minute.toStdString());
        TFormTimerSchedule dialog(nullptr, Schedule(c.kind, 1, 7, 0));
        dialog.show();
        dialog.EditHour->setText(c.hour);
        dialog.EditMinute->setText(c.minute);
        EXPECT_EQ(PressOk(dialog, 1), QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.EditHour->text(), c.hour);
        EXPECT_EQ(dialog.EditMinute->text(), c.minute);
    }
}

TEST(FormTimerScheduleTest, ValuesInRangeCloseWithTheScheduleNeverFetched)
{
    struct Case
    {
        int kind;
        QString hour, minute;
        QString text;
    };
    const Case cases[] = {
        // Every tick: an interval of 0 passes, and the hour is not tested for this kind.
        {0, u"24"_s, u"0"_s, u"0分ごと"_s},
        {1, u"23"_s, u"59"_s, u"毎時59分"_s},
        {2, u"0"_s, u"0"_s, u"毎日0時0分"_s},
        {3, u"07"_s, u"05"_s, u"毎週火曜日7時5分"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TFormTimerSchedule dialog(nullptr, Schedule(c.kind, 2, 1, 1));
        dialog.show();
        dialog.EditHour->setText(c.hour);
        dialog.EditMinute->setText(c.minute);
        EXPECT_TRUE(PressOk(dialog, 0).isEmpty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        const TTimerSchedule result = dialog.GetSchedule();
        EXPECT_EQ(result.ScheduleTypeId, c.kind);
        EXPECT_EQ(result.GetDescription(), c.text);
        EXPECT_TRUE(SameDateTime(result.UpdatedAt, TTimerSchedule::NeverFetched()));
    }
}

TEST(FormTimerScheduleTest, HiddenFieldsKeepTheirValuesAndGoIntoTheResult)
{
    TFormTimerSchedule dialog(nullptr, Schedule(3, 4, 18, 30));
    dialog.show();
    dialog.ComboBoxScheduleTypeId->setCurrentIndex(1);
    TTimerSchedule result = dialog.GetSchedule();
    EXPECT_EQ(result.ScheduleTypeId, 1);
    EXPECT_EQ(result.DateNameId, 4);
    EXPECT_EQ(result.TimerHour, 18);
    EXPECT_EQ(result.TimerMinute, 30);
    dialog.ComboBoxScheduleTypeId->setCurrentIndex(3);
    EXPECT_EQ(dialog.ComboBoxDateNameId->currentIndex(), 3);
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週木曜日18時30分"_s);

    // A daily schedule has no weekday: the weekly result then carries none.
    TFormTimerSchedule daily(nullptr, Schedule(2, 0, 7, 0));
    daily.show();
    daily.ComboBoxScheduleTypeId->setCurrentIndex(3);
    PressOk(daily, 0);
    result = daily.GetSchedule();
    EXPECT_EQ(result.DateNameId, 0);
    EXPECT_EQ(result.GetDescription(), u"毎週7時0分"_s);
}

TEST(FormTimerScheduleTest, CancelAndAnUnknownKind)
{
    TFormTimerSchedule dialog(nullptr, Schedule(3, 1, 7, 0));
    dialog.show();
    dialog.EditHour->setText(u"99"_s);
    dialog.JvFooterBtn3->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());

    // A stored kind the dialog does not know: no kind selected, no text, and nothing to test.
    TFormTimerSchedule unknown(nullptr, Schedule(7, 1, 99, 99));
    unknown.show();
    EXPECT_EQ(unknown.ComboBoxScheduleTypeId->currentIndex(), -1);
    EXPECT_TRUE(unknown.LabelCountPeriod->text().isEmpty());
    EXPECT_TRUE(PressOk(unknown, 0).isEmpty());
    EXPECT_EQ(unknown.result(), QDialog::Accepted);
}

TEST(FormTimerScheduleTest, Screenshot)
{
    TFormTimerSchedule dialog(nullptr, Schedule(3, 3, 7, 0));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(dialog.grab().save(folder + u"timer-schedule-dialog.png"_s));
    dialog.ComboBoxScheduleTypeId->setCurrentIndex(2);
    ASSERT_TRUE(dialog.grab().save(folder + u"timer-schedule-dialog-daily.png"_s));
}

} // namespace
