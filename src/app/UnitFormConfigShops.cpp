#include "UnitFormConfigShops.h"

#include "AppHelp.h"
#include "Exceptions.h"
#include "MessageDlg.h"
#include "UnitDataModule.h"
#include "UnitFormConfigShop.h"
#include "UtilityVclUtils.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton* ActionButton(QAction* action)
{
    auto* button = new QPushButton(action->text());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    return button;
}

} // namespace

TShopListModel::TShopListModel(const std::vector<TShop>& Shops, QObject* Parent)
    : QAbstractTableModel(Parent), FShops(Shops)
{
}

int TShopListModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FShops.size());
}

int TShopListModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : 2;
}

QVariant TShopListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= rowCount())
        return {};
    const TShop& shop = FShops[static_cast<size_t>(Index.row())];
    if (Role == Qt::DisplayRole)
        return Index.column() == 0 ? shop.ShopUrl : QString::number(shop.OutputRank);
    if (Role == Qt::TextAlignmentRole && Index.column() == 1)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TShopListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal)
        return {};
    if (Role == Qt::DisplayRole)
        return Section == 0 ? u"店舗URL"_s : u"アップロード"_s;
    if (Role == Qt::TextAlignmentRole && Section == 1)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void TShopListModel::Reload()
{
    beginResetModel();
    endResetModel();
}

TFormConfigShops::TFormConfigShops(QWidget* Owner)
    : QDialog(Owner), ListViewShops(new QTableView), ActionInsert(new QAction(u"追加"_s, this)),
      ActionUpdate(new QAction(u"修正"_s, this)), ActionDelete(new QAction(u"削除"_s, this)),
      BtnInsert(nullptr), BtnUpdate(nullptr), BtnDelete(nullptr), FModel(new TShopListModel(FShops, this))
{
    setWindowTitle(u"店舗一覧"_s);

    ListViewShops->setModel(FModel);
    ListViewShops->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewShops->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewShops->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewShops->setShowGrid(false);
    ListViewShops->setWordWrap(false);
    ListViewShops->verticalHeader()->hide();
    ListViewShops->horizontalHeader()->setHighlightSections(false);
    ListViewShops->setColumnWidth(0, 200);
    ListViewShops->setColumnWidth(1, 80);

    BtnInsert = ActionButton(ActionInsert);
    BtnUpdate = ActionButton(ActionUpdate);
    BtnDelete = ActionButton(ActionDelete);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BtnInsert);
    buttons->addWidget(BtnUpdate);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ListViewShops, 1);
    layout->addLayout(buttons);
    resize(420, 260);

    connect(ActionInsert, &QAction::triggered, this, &TFormConfigShops::ActionInsertExecute);
    connect(ActionUpdate, &QAction::triggered, this, &TFormConfigShops::ActionUpdateExecute);
    connect(ActionDelete, &QAction::triggered, this, &TFormConfigShops::ActionDeleteExecute);
    connect(ListViewShops, &QTableView::doubleClicked, ActionUpdate, &QAction::trigger);
    connect(ListViewShops->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormConfigShops::UpdateActions);
    InstallHelpKey(this, HelpContext);

    LoadShops();
}

TFormConfigShops::~TFormConfigShops()
{
    // The model reads FShops, which goes before the child widgets do.
    ListViewShops->setModel(nullptr);
}

void TFormConfigShops::LoadShops()
{
    FShops = GetShopList(DataModule1->FDConnection1);
    FModel->Reload();
    if (!FShops.empty())
        ListViewShops->selectRow(0);
    UpdateActions();
}

int TFormConfigShops::SelectedIndex() const
{
    const QModelIndexList rows = ListViewShops->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int row = rows.constFirst().row();
    return row < static_cast<int>(FShops.size()) ? row : -1;
}

void TFormConfigShops::UpdateActions()
{
    ActionUpdate->setEnabled(false);
    ActionDelete->setEnabled(false);
    if (SelectedIndex() < 0)
        return;
    ActionUpdate->setEnabled(true);
    ActionDelete->setEnabled(FShops.size() >= 2);
}

void TFormConfigShops::ShowShopDialog(int ShopId)
{
    TFormConfigShop dialog(this, ShopId);
    if (dialog.exec() == QDialog::Accepted)
        LoadShops();
}

void TFormConfigShops::ActionInsertExecute()
{
    ShowShopDialog(-1);
}

void TFormConfigShops::ActionUpdateExecute()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    ShowShopDialog(FShops[static_cast<size_t>(index)].ID);
}

void TFormConfigShops::ActionDeleteExecute()
{
    const int index = SelectedIndex();
    if (index < 0 || FShops.size() < 2)
        return;
    if (!ConfirmYes(this, u"選択されている店舗情報を削除します。\nよろしいですか？"_s))
        return;
    try {
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        DeleteShop(DataModule1->FDConnection1, FShops[static_cast<size_t>(index)].ID);
        LoadShops();
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
    }
}
