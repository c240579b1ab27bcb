#include "UnitFormMaintenanceDeleteOldData.h"

#include "AppHelp.h"
#include "Connection.h"
#include "MessageDlg.h"
#include "TRankingDb.h"
#include "UnitDataModule.h"
#include "UtilityVclUtils.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString InvalidCountMessage =
    u"入力された件数に間違いがあります。\r\n1以上9999以下の数字を入力してください。"_s;
const QString PruneQuestion =
    u"古いランキングデータを削除します。\r\n処理には時間がかかることがあります。\r\nよろしいですか？"_s;
const QString PruneDoneMessage = u"古いデータを削除しました。"_s;

constexpr int ClientWidth = 275;
constexpr int ClientHeight = 93;
constexpr int Margin = 8;
constexpr int RowTop = 14;
constexpr int MaxCount = 9999;

} // namespace

TFormMaintenanceDeleteOldData::TFormMaintenanceDeleteOldData(QWidget* Owner, TBatchBusy BatchBusy)
    : QDialog(Owner), Label1(new QLabel(u"最新データ"_s, this)),
      EditMaxRecord(new QLineEdit(u"1000"_s, this)),
      Label2(new QLabel(u"件よりも古いデータを削除する"_s, this)), JvFooter1(new QWidget(this)),
      JvFooterBtn1(new QPushButton(u"ヘルプ"_s, JvFooter1)),
      JvFooterBtn2(new QPushButton(u"実行"_s, JvFooter1)),
      JvFooterBtn3(new QPushButton(u"閉じる"_s, JvFooter1)), FBatchBusy(std::move(BatchBusy))
{
    setObjectName(u"FormMaintenanceDeleteOldData"_s);
    setWindowTitle(u"ランキングデータ削除"_s);
    EditMaxRecord->setObjectName(u"EditMaxRecord"_s);
    EditMaxRecord->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditMaxRecord->setMaxLength(4);
    // Input method closed: the count is typed as plain digits.
    EditMaxRecord->setAttribute(Qt::WA_InputMethodEnabled, false);
    EditMaxRecord->setInputMethodHints(Qt::ImhDigitsOnly);
    Label1->setBuddy(EditMaxRecord);
    JvFooter1->setObjectName(u"JvFooter1"_s);

    // One line: label, edit, label; the dialog widens only when the captions need it.
    const int rowHeight = EditMaxRecord->sizeHint().height();
    // Room for four digits and the frame.
    const int editWidth = EditMaxRecord->fontMetrics().horizontalAdvance(u"99999"_s) + 12;
    const int label1Width = Label1->sizeHint().width();
    const int label2Width = Label2->sizeHint().width();
    const int width = std::max(ClientWidth, Margin + label1Width + 4 + editWidth + 4 + label2Width + Margin);
    setFixedSize(width, ClientHeight);
    Label1->setGeometry(Margin, RowTop, label1Width, rowHeight);
    EditMaxRecord->setGeometry(Margin + label1Width + 4, RowTop, editWidth, rowHeight);
    Label2->setGeometry(Margin + label1Width + 4 + editWidth + 4, RowTop, label2Width, rowHeight);
    PlaceFooterBar(this, JvFooter1, {JvFooterBtn1}, {JvFooterBtn2, JvFooterBtn3});

    JvFooterBtn2->setDefault(true);
    connect(JvFooterBtn1, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(JvFooterBtn2, &QPushButton::clicked, this, &TFormMaintenanceDeleteOldData::JvFooterBtn1Click);
    connect(JvFooterBtn3, &QPushButton::clicked, this, &QDialog::reject);
    InstallHelpKey(this, HelpContext);
}

TFormMaintenanceDeleteOldData::~TFormMaintenanceDeleteOldData() = default;

void TFormMaintenanceDeleteOldData::JvFooterBtn1Click()
{
    const std::optional<int> count = ReadMaxRecord(EditMaxRecord->text());
    if (!count) {
        ShowError(this, InvalidCountMessage);
        EditMaxRecord->setFocus();
        return;
    }
    if (!ConfirmYes(this, PruneQuestion)) {
        accept();
        return;
    }
    // The question pumped messages: a batch may have started meanwhile.
    if (RefuseWhileBatchRuns(this, FBatchBusy))
        return;
    try {
        DeleteOldRankingData(DataModule1->FDConnection1, *count);
        ShowInformation(this, PruneDoneMessage);
    } catch (...) {
        ShowMaintenanceFailure(this);
    }
    accept();
}

std::optional<int> TFormMaintenanceDeleteOldData::ReadMaxRecord(const QString& Text)
{
    qsizetype start = 0;
    if (Text.startsWith(u'+') || Text.startsWith(u'-'))
        start = 1;
    if (start == Text.size() || Text.size() - start > 9)
        return std::nullopt;
    for (qsizetype i = start; i < Text.size(); ++i)
        if (Text[i] < u'0' || Text[i] > u'9')
            return std::nullopt;
    const int value = Text.toInt();
    if (value < 1 || value > MaxCount)
        return std::nullopt;
    return value;
}

void TFormMaintenanceDeleteOldData::DeleteOldRankingData(Db::Connection& Connection, int Count)
{
    const auto hourglass = Utility::VclUtils::CreateCursorHourGlass();
    ::DeleteOldRankingData(Connection, Count);
}
