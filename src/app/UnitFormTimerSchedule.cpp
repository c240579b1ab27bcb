#include "UnitFormTimerSchedule.h"

#include "AppHelp.h"
#include "Exceptions.h"
#include "MessageDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed places of the row's fields, from the dialog's left edge.
constexpr int FirstFieldLeft = 168;
constexpr int SecondFieldLeft = 256;
constexpr int ThirdFieldLeft = 328;

constexpr int Margin = 16;
constexpr int RowTop = 16;
constexpr int KindLeft = 56;
constexpr int KindWidth = 104;
constexpr int WeekdayWidth = 80;
constexpr int NumberWidth = 40;
constexpr int UnitGap = 4;
constexpr int DialogWidth = 400;

const QString HourMessage = u"時間が不正な値です。\n0以上23以下の値を入力してください。"_s;
const QString MinuteMessage = u"分が不正な値です。\n0以上59以下の値を入力してください。"_s;

// The text as a decimal integer; false when it is none.
bool ReadDecimal(const QString& Text, int& Value)
{
    bool ok = false;
    Value = Text.toInt(&ok, 10);
    return ok;
}

int DecimalOrZero(const QString& Text)
{
    int value = 0;
    return ReadDecimal(Text, value) ? value : 0;
}

bool InRange(const QString& Text, int Low, int High)
{
    int value = 0;
    return ReadDecimal(Text, value) && value >= Low && value <= High;
}

QLineEdit* NumberEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), edit));
    edit->setMaxLength(2);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

} // namespace

TFormTimerSchedule::TFormTimerSchedule(QWidget* Owner, const TTimerSchedule& Schedule)
    : QDialog(Owner), LabelScheduleTypeId(new QLabel(u"種別"_s, this)),
      ComboBoxScheduleTypeId(new QComboBox(this)), ComboBoxDateNameId(new QComboBox(this)),
      EditHour(NumberEdit(this, "EditHour")), LabelHour(new QLabel(u"時"_s, this)),
      EditMinute(NumberEdit(this, "EditMinute")), LabelMinute(new QLabel(u"分"_s, this)),
      LabelCountPeriod(new QLabel(this)), JvFooter1(new QWidget(this)),
      JvFooterBtn1(new QPushButton(u"ヘルプ"_s, JvFooter1)),
      JvFooterBtn2(new QPushButton(u"OK"_s, JvFooter1)),
      JvFooterBtn3(new QPushButton(u"キャンセル"_s, JvFooter1))
{
    setObjectName(u"FormTimerSchedule"_s);
    setWindowTitle(u"タイマー設定"_s);
    ComboBoxScheduleTypeId->setObjectName(u"ComboBoxScheduleTypeId"_s);
    ComboBoxDateNameId->setObjectName(u"ComboBoxDateNameId"_s);
    LabelCountPeriod->setObjectName(u"LabelCountPeriod"_s);
    ComboBoxScheduleTypeId->addItems({u"分単位"_s, u"毎時"_s, u"毎日"_s, u"毎週"_s});
    for (int day = 1; day <= 7; ++day)
        ComboBoxDateNameId->addItem(GetDateName(day));
    LabelScheduleTypeId->setBuddy(ComboBoxScheduleTypeId);

    const int rowHeight = std::max({ComboBoxScheduleTypeId->sizeHint().height(),
                                    EditHour->sizeHint().height(), LabelHour->sizeHint().height()});
    LabelScheduleTypeId->setGeometry(Margin, RowTop, KindLeft - Margin, rowHeight);
    ComboBoxScheduleTypeId->setGeometry(KindLeft, RowTop, KindWidth, rowHeight);
    ComboBoxDateNameId->setGeometry(FirstFieldLeft, RowTop, WeekdayWidth, rowHeight);
    for (QWidget* field : {static_cast<QWidget*>(EditHour), static_cast<QWidget*>(LabelHour),
                           static_cast<QWidget*>(EditMinute), static_cast<QWidget*>(LabelMinute)})
        field->resize(field == EditHour || field == EditMinute ? NumberWidth : field->sizeHint().width(),
                      rowHeight);
    const int labelTop = RowTop + rowHeight + 12;
    const int labelHeight = LabelCountPeriod->sizeHint().height();
    LabelCountPeriod->setGeometry(KindLeft, labelTop, DialogWidth - KindLeft - Margin, labelHeight);

    auto* footer = new QHBoxLayout(JvFooter1);
    footer->addWidget(JvFooterBtn1);
    footer->addStretch(1);
    footer->addWidget(JvFooterBtn2);
    footer->addWidget(JvFooterBtn3);
    const int footerTop = labelTop + labelHeight + 8;
    const int footerHeight = JvFooter1->sizeHint().height();
    JvFooter1->setGeometry(0, footerTop, DialogWidth, footerHeight);
    setFixedSize(DialogWidth, footerTop + footerHeight);

    JvFooterBtn2->setDefault(true);
    connect(JvFooterBtn1, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    InstallHelpKey(this, HelpContext);
    connect(JvFooterBtn2, &QPushButton::clicked, this, &TFormTimerSchedule::JvFooterBtn2Click);
    connect(JvFooterBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // Where the fields stand while no kind is chosen.
    PlaceField(ComboBoxDateNameId, nullptr, FirstFieldLeft);
    PlaceField(EditHour, LabelHour, SecondFieldLeft);
    PlaceField(EditMinute, LabelMinute, ThirdFieldLeft);

    ComboBoxScheduleTypeId->setCurrentIndex(Schedule.ScheduleTypeId);
    ComboBoxDateNameId->setCurrentIndex(Schedule.DateNameId - 1);
    EditHour->setText(QString::number(Schedule.TimerHour));
    EditMinute->setText(QString::number(Schedule.TimerMinute));
    ComboBoxScheduleTypeIdChange();

    connect(ComboBoxScheduleTypeId, &QComboBox::currentIndexChanged, this,
            &TFormTimerSchedule::ComboBoxScheduleTypeIdChange);
    connect(ComboBoxDateNameId, &QComboBox::currentIndexChanged, this,
            &TFormTimerSchedule::ComboBoxDateNameIdChange);
    connect(EditHour, &QLineEdit::textChanged, this, &TFormTimerSchedule::ComboBoxDateNameIdChange);
    connect(EditMinute, &QLineEdit::textChanged, this, &TFormTimerSchedule::ComboBoxDateNameIdChange);
}

TFormTimerSchedule::~TFormTimerSchedule() = default;

void TFormTimerSchedule::PlaceField(QWidget* Field, QLabel* Unit, int Left)
{
    Field->move(Left, RowTop);
    Field->setVisible(true);
    if (Unit) {
        Unit->move(Left + Field->width() + UnitGap, RowTop);
        Unit->setVisible(true);
    }
}

void TFormTimerSchedule::ComboBoxScheduleTypeIdChange()
{
    switch (ComboBoxScheduleTypeId->currentIndex()) {
    case TTimerSchedule::EveryMinutes:
    case TTimerSchedule::Hourly:
        ComboBoxDateNameId->setVisible(false);
        EditHour->setVisible(false);
        LabelHour->setVisible(false);
        PlaceField(EditMinute, LabelMinute, FirstFieldLeft);
        break;
    case TTimerSchedule::Daily:
        ComboBoxDateNameId->setVisible(false);
        PlaceField(EditHour, LabelHour, FirstFieldLeft);
        PlaceField(EditMinute, LabelMinute, SecondFieldLeft);
        break;
    case TTimerSchedule::Weekly:
        PlaceField(ComboBoxDateNameId, nullptr, FirstFieldLeft);
        PlaceField(EditHour, LabelHour, SecondFieldLeft);
        PlaceField(EditMinute, LabelMinute, ThirdFieldLeft);
        break;
    default:
        break;
    }
    UpdateDescription();
}

void TFormTimerSchedule::ComboBoxDateNameIdChange()
{
    UpdateDescription();
}

void TFormTimerSchedule::UpdateDescription()
{
    // Without a kind there is nothing to describe.
    if (ComboBoxScheduleTypeId->currentIndex() < 0) {
        LabelCountPeriod->clear();
        return;
    }
    LabelCountPeriod->setText(GetSchedule().GetDescription());
}

TTimerSchedule TFormTimerSchedule::GetSchedule() const
{
    return TTimerSchedule(ComboBoxScheduleTypeId->currentIndex(), ComboBoxDateNameId->currentIndex() + 1,
                          DecimalOrZero(EditHour->text()), DecimalOrZero(EditMinute->text()),
                          TTimerSchedule::NeverFetched());
}

void TFormTimerSchedule::Validate() const
{
    const int kind = ComboBoxScheduleTypeId->currentIndex();
    if (kind < TTimerSchedule::EveryMinutes || kind > TTimerSchedule::Weekly)
        return;
    if (kind != TTimerSchedule::EveryMinutes && !InRange(EditHour->text(), 0, 23))
        throw EArgumentException(HourMessage);
    if (!InRange(EditMinute->text(), 0, 59))
        throw EArgumentException(MinuteMessage);
}

void TFormTimerSchedule::JvFooterBtn2Click()
{
    setResult(QDialog::Rejected);
    try {
        Validate();
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        return;
    }
    accept();
}
