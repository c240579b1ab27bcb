#include "UnitFormUrl.h"

#include "AppHelp.h"
#include "Exceptions.h"
#include "MessageDlg.h"
#include "RankingPageScraper.h"
#include "TRss.h"
#include "UnitDataModule.h"
#include "UnitFormTimerSchedule.h"
#include "UtilityVclUtils.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString GetPageInfoFailed = u"ランキングページの情報の取得に失敗しました。"_s;
constexpr int ScheduleButtonGap = 8;
constexpr int WeekPeriod = 3;

// Blanks and control characters off both ends; other white space stays.
QString TrimText(const QString& Text)
{
    qsizetype first = 0;
    qsizetype last = Text.size();
    while (first < last && Text[first] <= u' ')
        ++first;
    while (last > first && Text[last - 1] <= u' ')
        --last;
    return Text.mid(first, last - first);
}

QLabel* BuddyLabel(const QString& Text, QWidget* Buddy)
{
    auto* label = new QLabel(Text);
    label->setBuddy(Buddy);
    return label;
}

Db::Connection& Connection()
{
    Q_ASSERT(DataModule1);
    return DataModule1->FDConnection1;
}

} // namespace

TFormUrl::TFormUrl(QWidget* Owner, int PageId)
    : QDialog(Owner), FPageId(PageId),
      FSchedule(TTimerSchedule::Weekly, 3, 7, 0, TTimerSchedule::NeverFetched()), EditUrl(new QLineEdit),
      ActionGetPageInfo(new QAction(u"取得"_s, this)), BtnGetPageInfo(new QPushButton),
      EditName(new QLineEdit), EditRssUrl(new QLineEdit), ComboBoxCountPeriod(new QComboBox),
      LabelCountPeriod(new QLabel), BtnEditSchedule(new QPushButton(u"編集"_s)),
      BtnHelp(new QPushButton(u"ヘルプ"_s)), BtnOk(new QPushButton(u"OK"_s)),
      BtnCancel(new QPushButton(u"キャンセル"_s)), StatusBar1(new QStatusBar)
{
    setObjectName(u"FormUrl"_s);
    setWindowTitle(u"URL編集"_s);
    EditUrl->setObjectName(u"EditUrl"_s);
    EditName->setObjectName(u"EditName"_s);
    EditRssUrl->setObjectName(u"EditRssUrl"_s);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);

    const QString hint = u"日・週・月のランキングページからランキング名とRSSのURLを取得します"_s;
    ActionGetPageInfo->setObjectName(u"ActionGetPageInfo"_s);
    ActionGetPageInfo->setToolTip(hint);
    ActionGetPageInfo->setStatusTip(hint);
    BtnGetPageInfo->setObjectName(u"BtnGetPageInfo"_s);
    BtnGetPageInfo->setText(ActionGetPageInfo->text());
    BtnGetPageInfo->setToolTip(hint);
    BtnGetPageInfo->setStatusTip(hint);
    BtnGetPageInfo->setAutoDefault(false);
    connect(BtnGetPageInfo, &QPushButton::clicked, ActionGetPageInfo, &QAction::trigger);
    connect(ActionGetPageInfo, &QAction::triggered, this, &TFormUrl::ActionGetPageInfoExecute);

    auto* fields = new QGridLayout;
    fields->addWidget(BuddyLabel(u"ランキングページのURL"_s, EditUrl), 0, 0);
    fields->addWidget(EditUrl, 0, 1);
    fields->addWidget(BtnGetPageInfo, 0, 2);
    fields->addWidget(BuddyLabel(u"ランキング名"_s, EditName), 1, 0);
    fields->addWidget(EditName, 1, 1, 1, 2);
    fields->addWidget(BuddyLabel(u"RSSのURL"_s, EditRssUrl), 2, 0);
    fields->addWidget(EditRssUrl, 2, 1, 1, 2);
    fields->addWidget(BuddyLabel(u"集計期間"_s, ComboBoxCountPeriod), 3, 0);
    fields->addWidget(CreatePeriodRow(), 3, 1, 1, 2);
    fields->setColumnStretch(1, 1);

    BtnOk->setDefault(true);
    auto* footer = new QHBoxLayout;
    footer->addWidget(BtnHelp);
    footer->addStretch(1);
    footer->addWidget(BtnOk);
    footer->addWidget(BtnCancel);

    // Nested layouts would take the outer layout's zero spacing.
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    footer->setSpacing(6);
    auto* body = new QVBoxLayout;
    body->setSpacing(6);
    body->addLayout(fields);
    body->addSpacing(8);
    body->addLayout(footer);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body);
    body->setContentsMargins(12, 12, 12, 8);
    layout->addWidget(StatusBar1);
    resize(560, sizeHint().height());

    connect(BtnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    InstallHelpKey(this, HelpContext);
    connect(BtnOk, &QPushButton::clicked, this, &TFormUrl::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnEditSchedule, &QPushButton::clicked, this, &TFormUrl::BtnEditScheduleClick);

    if (FPageId == -1) {
        StartNewPage();
    } else {
        const TRss page = GetRss(Connection(), FPageId);
        if (page.ID != FPageId) {
            // The page is gone: what the user types now becomes a new page instead of being lost.
            FPageId = -1;
            StartNewPage();
        } else {
            EditUrl->setText(page.WebUrl);
            EditName->setText(page.Name);
            EditRssUrl->setText(page.RssUrl);
            SetSchedule(page.Schedule);
            // Long addresses show from their start.
            for (QLineEdit* edit : {EditUrl, EditName, EditRssUrl})
                edit->setCursorPosition(0);
        }
    }
    connect(ComboBoxCountPeriod, &QComboBox::currentIndexChanged, this, &TFormUrl::ComboBoxCountPeriodChange);
}

TFormUrl::~TFormUrl() = default;

QWidget* TFormUrl::CreatePeriodRow()
{
    // The edit button follows the schedule's text, so this row places its children itself.
    auto* row = new QWidget;
    row->setObjectName(u"PanelCountPeriod"_s);
    ComboBoxCountPeriod->setParent(row);
    LabelCountPeriod->setParent(row);
    BtnEditSchedule->setParent(row);
    ComboBoxCountPeriod->setObjectName(u"ComboBoxCountPeriod"_s);
    LabelCountPeriod->setObjectName(u"LabelCountPeriod"_s);
    BtnEditSchedule->setObjectName(u"BtnEditSchedule"_s);
    BtnEditSchedule->setAutoDefault(false);
    ComboBoxCountPeriod->addItems({QString(), u"リアルタイム"_s, u"日"_s, u"週"_s, u"月"_s});
    LabelCountPeriod->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    FPeriodRowHeight =
        std::max({ComboBoxCountPeriod->sizeHint().height(), BtnEditSchedule->sizeHint().height(),
                  LabelCountPeriod->sizeHint().height()});
    const int comboWidth = std::max(ComboBoxCountPeriod->sizeHint().width(), 120);
    ComboBoxCountPeriod->setGeometry(0, 0, comboWidth, FPeriodRowHeight);
    LabelCountPeriod->move(comboWidth + ScheduleButtonGap, 0);
    BtnEditSchedule->resize(BtnEditSchedule->sizeHint().width(), FPeriodRowHeight);
    // Room for the longest text a schedule can have.
    const int longest = LabelCountPeriod->fontMetrics().horizontalAdvance(u"毎週水曜日23時59分"_s);
    row->setMinimumSize(comboWidth + longest + BtnEditSchedule->width() + 3 * ScheduleButtonGap,
                        FPeriodRowHeight);
    return row;
}

void TFormUrl::StartNewPage()
{
    EditUrl->clear();
    EditName->clear();
    EditRssUrl->clear();
    const QSignalBlocker blocker(ComboBoxCountPeriod);
    ComboBoxCountPeriod->setCurrentIndex(WeekPeriod);
    ComboBoxCountPeriodChange();
}

void TFormUrl::SetSchedule(const TTimerSchedule& Schedule)
{
    FSchedule = Schedule;
    ShowSchedule();
}

void TFormUrl::ShowSchedule()
{
    LabelCountPeriod->setText(FSchedule.GetDescription());
    LabelCountPeriod->resize(LabelCountPeriod->sizeHint().width(), FPeriodRowHeight);
    BtnEditSchedule->move(LabelCountPeriod->x() + LabelCountPeriod->width() + ScheduleButtonGap,
                          BtnEditSchedule->y());
}

void TFormUrl::ComboBoxCountPeriodChange()
{
    const int period = ComboBoxCountPeriod->currentIndex();
    if (period < 1)
        return;
    SetSchedule(TTimerSchedule::GetPreset(period));
}

void TFormUrl::BtnEditScheduleClick()
{
    TFormTimerSchedule dialog(this, FSchedule);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ComboBoxCountPeriod->setCurrentIndex(-1);
    SetSchedule(dialog.GetSchedule());
}

void TFormUrl::BtnOkClick()
{
    setResult(QDialog::Rejected);
    const struct
    {
        QLineEdit* edit;
        QString message;
    } required[] = {
        {EditUrl, u"ランキングページのURLが入力されていません。"_s},
        {EditName, u"ランキング名が入力されていません。"_s},
        {EditRssUrl, u"RSSのURLが入力されていません。"_s},
    };
    for (const auto& field : required) {
        if (TrimText(field.edit->text()).isEmpty()) {
            ShowWarning(this, field.message);
            return;
        }
    }
    if (RssUrlExists(Connection(), TrimText(EditRssUrl->text()), FPageId)) {
        ShowWarning(this, u"入力されたRSSのURLはすでに登録されています。"_s);
        return;
    }

    try {
        StatusBar1->showMessage(u"ランキングページの情報を登録します。"_s);
        QCoreApplication::processEvents();
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        FPageId = SaveRssFields(Connection(), FPageId, EditName->text(), EditUrl->text(), EditRssUrl->text(),
                                FSchedule);
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        StatusBar1->showMessage(e.Message());
        return;
    }
    accept();
}

void TFormUrl::ActionGetPageInfoExecute()
{
    EditUrl->setText(TrimText(EditUrl->text()));
    const QString address = EditUrl->text();
    if (address.isEmpty()) {
        ShowWarning(this, u"ランキングページのURLを入力してください。"_s);
        return;
    }
    try {
        StatusBar1->showMessage(u"ランキングページの情報を取得します。"_s);
        QCoreApplication::processEvents();
        QString finalAddress;
        if (!CheckUrl(address, finalAddress))
            throw Exception(GetPageInfoFailed);
        const TRss page = MakeRssFromPage(finalAddress);
        if (page.RssUrl.isEmpty())
            throw Exception(GetPageInfoFailed);
        EditUrl->setText(finalAddress);
        EditName->setText(page.Name);
        EditRssUrl->setText(page.RssUrl);
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
    }
}
