#include "UnitFormMaintenanceDefrag.h"

#include "MessageDlg.h"
#include "UnitDataModule.h"
#include "UtilityVclUtils.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString CompactQuestion = u"未使用の領域を開放し、データベースのファイルサイズを縮小します。\r\n"
                                u"処理には時間がかかることがあります。\r\nよろしいですか？"_s;
const QString CompactDoneMessage = u"正常に終了しました。"_s;

constexpr int ClientWidth = 353;
constexpr int ClientHeight = 92;
constexpr int Margin = 8;

} // namespace

TFormMaintenanceDefrag::TFormMaintenanceDefrag(QWidget* Owner, TBatchBusy BatchBusy)
    : QDialog(Owner),
      Label1(new QLabel(u"未使用の領域を開放し、データベースのファイルサイズを縮小します。"_s, this)),
      JvFooter1(new QWidget(this)), JvFooterBtn1(new QPushButton(u"実行"_s, JvFooter1)),
      JvFooterBtn2(new QPushButton(u"閉じる"_s, JvFooter1)), FBatchBusy(std::move(BatchBusy))
{
    setObjectName(u"FormMaintenanceDefrag"_s);
    setWindowTitle(u"デフラグ"_s);
    JvFooter1->setObjectName(u"JvFooter1"_s);
    setFixedSize(ClientWidth, ClientHeight);
    const int footerHeight = PlaceFooterBar(this, JvFooter1, {}, {JvFooterBtn1, JvFooterBtn2});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setGeometry(Margin, 0, ClientWidth - 2 * Margin, ClientHeight - footerHeight);

    JvFooterBtn1->setDefault(true);
    connect(JvFooterBtn1, &QPushButton::clicked, this, &TFormMaintenanceDefrag::JvFooterBtn1Click);
    connect(JvFooterBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TFormMaintenanceDefrag::~TFormMaintenanceDefrag() = default;

void TFormMaintenanceDefrag::JvFooterBtn1Click()
{
    if (!ConfirmYes(this, CompactQuestion)) {
        accept();
        return;
    }
    // The question pumped messages: a batch may have started meanwhile.
    if (RefuseWhileBatchRuns(this, FBatchBusy))
        return;
    try {
        {
            const auto hourglass = Utility::VclUtils::CreateCursorHourGlass();
            DataModule1->Compact();
        }
        ShowInformation(this, CompactDoneMessage);
    } catch (...) {
        ShowMaintenanceFailure(this);
    }
    accept();
}
