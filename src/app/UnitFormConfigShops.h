#pragma once
// The shop list: adds, edits and deletes the user's shops. The last shop cannot be deleted.
#include "TShop.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <vector>

class QAction;
class QPushButton;
class QTableView;

// The owner data of the list: one row per shop of the window's vector.
class TShopListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    TShopListModel(const std::vector<TShop>& Shops, QObject* Parent);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // Tells the views that the vector was replaced.
    void Reload();

private:
    const std::vector<TShop>& FShops;
};

class TFormConfigShops : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 5;

    explicit TFormConfigShops(QWidget* Owner = nullptr);
    ~TFormConfigShops() override;

    std::vector<TShop> FShops;

    QTableView* ListViewShops;
    QAction* ActionInsert;
    QAction* ActionUpdate;
    QAction* ActionDelete;
    QPushButton* BtnInsert;
    QPushButton* BtnUpdate;
    QPushButton* BtnDelete;

    void LoadShops();
    void UpdateActions();
    // The selected row, -1 when none.
    int SelectedIndex() const;
    void ActionInsertExecute();
    void ActionUpdateExecute();
    void ActionDeleteExecute();

private:
    TShopListModel* FModel;
    void ShowShopDialog(int ShopId);
};
