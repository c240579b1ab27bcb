/*
 * Tests the shop list dialog, which shows every shop's URL and upload rank in a table and offers
 * insert, update and delete. Each test adds shops to the database, opens the list, and drives it
 * by buttons, selection or mouse clicks. Insert and update open the shop settings dialog modally,
 * answered through ModalScript. After each change the list is checked against its table model and
 * the database, including the selected row and which commands are enabled.
 */
#include "DialogTestSupport.h"
#include "TShop.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ConfigShopsTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"shops.RVDB"_s), 6);
    }

    // The dialog is shown so that selection and mouse clicks behave as they do in use; the caller
    // owns it.
    std::unique_ptr<TFormConfigShops> OpenList()
    {
        auto list = std::make_unique<TFormConfigShops>();
        list->show();
        return list;
    }
    // Reads a cell as text from the table's model rather than from FShops.
    static QString Cell(const TFormConfigShops& list, int row, int column)
    {
        return list.ListViewShops->model()->index(row, column).data().toString();
    }
    static int Rows(const TFormConfigShops& list) { return list.ListViewShops->model()->rowCount(); }
    std::vector<TShop> Shops() { return GetShopList(Conn()); }
};

TEST_F(ConfigShopsTest, ListsTheShopsWithTheirRankAndSelectsTheFirst)
{
    AddShop(u"alpha"_s, 3);
    AddShop(u"beta"_s, 10);
    auto list = OpenList();
    EXPECT_EQ(list->windowTitle(), u"店舗一覧"_s);
    auto* model = list->ListViewShops->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), u"店舗URL"_s);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), u"アップロード"_s);
    EXPECT_EQ(list->ListViewShops->columnWidth(0), 200);
    EXPECT_EQ(list->ListViewShops->columnWidth(1), 80);
    EXPECT_TRUE(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    ASSERT_EQ(Rows(*list), 2);
    EXPECT_EQ(Cell(*list, 0, 0), u"alpha"_s);
    // Column 1 shows the rank given to AddShop, right-aligned.
    EXPECT_EQ(Cell(*list, 0, 1), u"3"_s);
    EXPECT_EQ(Cell(*list, 1, 0), u"beta"_s);
    EXPECT_EQ(Cell(*list, 1, 1), u"10"_s);
    // The first row is selected on opening.
    EXPECT_EQ(list->SelectedIndex(), 0);
    EXPECT_EQ(list->ActionInsert->text(), u"追加"_s);
    EXPECT_EQ(list->ActionUpdate->text(), u"修正"_s);
    EXPECT_EQ(list->ActionDelete->text(), u"削除"_s);
    EXPECT_EQ(list->BtnInsert->text(), u"追加"_s);
}

TEST_F(ConfigShopsTest, TheLastShopCannotBeDeleted)
{
    AddShop(u"only"_s);
    auto list = OpenList();
    EXPECT_TRUE(list->ActionInsert->isEnabled());
    EXPECT_TRUE(list->ActionUpdate->isEnabled());
    // With only one shop, delete is disabled both as an action and as a button.
    EXPECT_FALSE(list->ActionDelete->isEnabled());
    EXPECT_FALSE(list->BtnDelete->isEnabled());
    list->ActionDeleteExecute(); // even when run directly
    EXPECT_EQ(Shops().size(), 1u);

    // Clearing the selection disables update, while insert does not depend on the selection.
    list->ListViewShops->clearSelection();
    EXPECT_FALSE(list->ActionUpdate->isEnabled());
    EXPECT_TRUE(list->ActionInsert->isEnabled());
}

TEST_F(ConfigShopsTest, DeletesTheSelectedShopOnlyOnYes)
{
    AddShop(u"alpha"_s);
    const int beta = AddShop(u"beta"_s);
    auto list = OpenList();
    list->ListViewShops->selectRow(1);
    EXPECT_TRUE(list->ActionDelete->isEnabled());
    // Both No and Cancel leave the shops as they were.
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        ModalScript script;
        script.ExpectBox(answer);
        list->BtnDelete->click();
        EXPECT_EQ(script.Messages, QStringList{u"選択されている店舗情報を削除します。\nよろしいですか？"_s});
        EXPECT_EQ(Shops().size(), 2u);
    }
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    list->BtnDelete->click();
    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 1u);
    // The selected second row, beta, is the one that was removed.
    EXPECT_NE(shops[0].ID, beta);
    ASSERT_EQ(Rows(*list), 1);
    EXPECT_EQ(Cell(*list, 0, 0), u"alpha"_s);
    // After a delete the list reloads and selects the first row; with one shop left, delete is
    // disabled again.
    EXPECT_EQ(list->SelectedIndex(), 0);
    EXPECT_FALSE(list->ActionDelete->isEnabled());
}

TEST_F(ConfigShopsTest, ADeleteThatFailsIsShownAndTheListStays)
{
    AddShop(u"alpha"_s);
    AddShop(u"beta"_s);
    auto list = OpenList();
    // Pointing the module at a database file that was never created makes the delete fail after
    // Yes; the second box carries the error.
    Module.SetDatabaseName(TempPath(u"gone.RVDB"_s));
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    list->BtnDelete->click();
    ASSERT_EQ(script.Messages.size(), 2);
    EXPECT_FALSE(script.Messages[1].isEmpty());
    EXPECT_EQ(Rows(*list), 2);
    // Both the table and FShops still hold two shops.
    EXPECT_EQ(list->FShops.size(), 2u);
}

TEST_F(ConfigShopsTest, AddingReloadsAndSelectsTheFirstRow)
{
    AddShop(u"alpha"_s);
    auto list = OpenList();
    {
        ModalScript cancelled;
        cancelled.ExpectWindow<TFormConfigShop>(
            [](TFormConfigShop* shop) { QueueClick(shop->BitBtnCancel); });
        list->BtnInsert->click();
    }
    EXPECT_EQ(Rows(*list), 1);

    ModalScript script;
    script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
        // Insert opens the dialog for a new shop.
        EXPECT_EQ(shop->FShopId, -1);
        shop->EditShopUrl->setText(u"zeta"_s);
        QueueClick(shop->BitBtnOk);
    });
    list->BtnInsert->click();
    ASSERT_EQ(Rows(*list), 2);
    // The new shop appears after alpha, yet the selection returns to row 0.
    EXPECT_EQ(Cell(*list, 1, 0), u"zeta"_s);
    EXPECT_EQ(list->SelectedIndex(), 0);
    EXPECT_TRUE(list->ActionDelete->isEnabled());
}

TEST_F(ConfigShopsTest, ADoubleClickEditsTheShopOfThatRow)
{
    AddShop(u"alpha"_s);
    const int beta = AddShop(u"beta"_s, 4);
    auto list = OpenList();
    ModalScript script;
    script.ExpectWindow<TFormConfigShop>([beta](TFormConfigShop* shop) {
        EXPECT_EQ(shop->FShopId, beta);
        EXPECT_EQ(shop->EditShopUrl->text(), u"beta"_s);
        shop->EditOutputRank->setText(u"8"_s);
        QueueClick(shop->BitBtnOk);
    });
    QTableView* view = list->ListViewShops;
    const QRect cell = view->visualRect(view->model()->index(1, 0));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(script.Done());
    // The rank changed in the dialog appears in the list once the dialog closes.
    EXPECT_EQ(Cell(*list, 1, 1), u"8"_s);
}

TEST_F(ConfigShopsTest, EditingAShopDeletedMeanwhileAddsANewOne)
{
    AddShop(u"alpha"_s);
    const int beta = AddShop(u"beta"_s);
    auto list = OpenList();
    list->ListViewShops->selectRow(1);
    // beta is deleted outside the list, so the selected row names a shop that no longer exists.
    DeleteShop(Conn(), beta);
    ModalScript script;
    script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
        EXPECT_EQ(shop->FShopId, -1);
        EXPECT_EQ(shop->EditShopUrl->text(), QString());
        shop->EditShopUrl->setText(u"gamma"_s);
        QueueClick(shop->BitBtnOk);
    });
    // Update on that stale row opens an empty new-shop dialog; OK adds gamma, and the reloaded
    // list shows alpha and gamma.
    list->BtnUpdate->click();
    ASSERT_EQ(Rows(*list), 2);
    EXPECT_EQ(Cell(*list, 1, 0), u"gamma"_s);
}

} // namespace
