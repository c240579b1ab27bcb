#include "DialogTestSupport.h"
#include "Exceptions.h"
#include "MaintenanceSupport.h"
#include "TApplication.h"
#include "TConfig.h"
#include "TRss.h"
#include "TShop.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"
#include "UnitFormMain.h"
#include "UnitFormStartupDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString UpgradeQuestion = u"データベースを新しいバージョンに更新します。\nよろしいですか？"_s;

class FormMainTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        ReloadSettings();
    }

    // The settings as a new run of the program reads them.
    static void ReloadSettings()
    {
        TConfig::GetInstance() = TConfig();
        TConfig::GetInstance().Load();
    }
    static void StoreSettings(const QString& path)
    {
        TConfig config;
        config.ProjectFileName = path;
        config.Save();
        ReloadSettings();
    }
    // The connection as a new data module has it: nothing open, no parameters.
    void ForgetConnection()
    {
        Conn().Close();
        Conn().Params().Clear();
    }

    // A database file with the default pages and the given shops, closed again.
    QString MakeDatabase(const QString& name, int version = 6, const QStringList& shops = {u"shop-a"_s})
    {
        const QString path = TempPath(name);
        CreateDatabaseAt(path, version);
        InitializeNewDatabase(Conn(), version);
        for (const QString& shop : shops)
            AddShop(shop);
        ForgetConnection();
        return path;
    }

    // The program's start: the window shows and its first idle moment comes from the event loop.
    std::unique_ptr<TFormMain> Start()
    {
        auto window = std::make_unique<TFormMain>();
        EXPECT_TRUE(window->FirstIdlePending());
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (window->FirstIdlePending() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(window->FirstIdlePending());
        return window;
    }
    // The window closes, the program ends, and starts again.
    std::unique_ptr<TFormMain> Restart(std::unique_ptr<TFormMain> window)
    {
        window->close();
        window.reset();
        ForgetConnection();
        ReloadSettings();
        return Start();
    }

    static QStringList ShopItems(const TFormMain& w)
    {
        QStringList items;
        for (int i = 0; i < w.ComboBoxShopUrl->count(); ++i)
            items << w.ComboBoxShopUrl->itemText(i);
        return items;
    }
    static QString Cell(const TFormMain& w, int row, int column)
    {
        const QAbstractItemModel* model = w.ListViewUrl->model();
        return model->data(model->index(row, column)).toString();
    }
    static void CancelStartupDialog(ModalScript& script)
    {
        script.ExpectWindow<TFormStartupDialog>([](TFormStartupDialog* d) { QueueClick(d->BitBtn2); });
    }
    static void OpenInStartupDialog(ModalScript& script, const QString& path)
    {
        script.ExpectWindow<TFormStartupDialog>([path](TFormStartupDialog* d) {
            d->RadioButtonOpen->setChecked(true);
            d->EditDatabaseOpen->setText(path);
            QueueClick(d->BitBtnOk);
        });
    }
    QString DatabaseName() const { return Module.GetDatabaseName(); }
};

TEST_F(FormMainTest, FirstRunCreatesTheDatabaseAndTheNextRunOpensItWithoutAsking)
{
    const QString proposed = TFormStartupDialog::DefaultDatabasePath();
    std::unique_ptr<TFormMain> w;
    {
        ModalScript script;
        script.ExpectWindow<TFormStartupDialog>([proposed](TFormStartupDialog* d) {
            EXPECT_EQ(d->EditDatabaseCreate->text(), proposed);
            QueueClick(d->BitBtnOk);
        });
        script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
            shop->EditShopUrl->setText(u"my-shop"_s);
            QueueClick(shop->BitBtnOk);
        });
        w = Start();
    }
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), u"Ravelstone - ランキングデータ.RVDB"_s);
    EXPECT_EQ(w->FRankingPages.size(), 6u);
    EXPECT_EQ(w->ListViewUrl->model()->rowCount(), 6);
    EXPECT_EQ(w->ListViewUrlItemIndex(), 0);
    EXPECT_EQ(ShopItems(*w), QStringList{u"my-shop"_s});
    EXPECT_EQ(w->ComboBoxShopUrl->currentText(), u"my-shop"_s);
    EXPECT_TRUE(w->FDQueryRankingData);
    EXPECT_EQ(w->PageControl1->currentIndex(), 0);

    {
        ModalScript none;
        w = Restart(std::move(w));
    }
    EXPECT_EQ(TConfig::GetInstance().ProjectFileName, proposed);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(DatabaseName(), proposed);
    EXPECT_EQ(w->windowTitle(), u"Ravelstone - ランキングデータ.RVDB"_s);
    EXPECT_EQ(w->ListViewUrl->model()->rowCount(), 6);
    EXPECT_EQ(ShopItems(*w), QStringList{u"my-shop"_s});
}

TEST_F(FormMainTest, GivingUpAtTheFirstRunEndsWithoutSettings)
{
    ModalScript script;
    CancelStartupDialog(script);
    auto w = Start();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(QFileInfo::exists(TConfig::GetDefaultIniFileName()));
}

TEST_F(FormMainTest, AStoredFileThatCannotBeOpenedLeadsToTheStartupDialog)
{
    struct Case
    {
        const char* name;
        QByteArray content; // empty: no file at all
        int warnings;
    };
    const Case cases[] = {{"deleted file", {}, 0}, {"not a database", QByteArray(40000, 'x'), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = TempPath(QString::fromLatin1(c.name) + u".RVDB"_s);
        if (!c.content.isEmpty())
            WriteFileBytes(path, c.content);
        StoreSettings(path);
        ModalScript script;
        for (int i = 0; i < c.warnings; ++i)
            script.ExpectBox(QMessageBox::Ok);
        CancelStartupDialog(script);
        auto w = Start();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(script.Messages.size(), c.warnings);
        EXPECT_TRUE(script.Done());
        w.reset();
        ForgetConnection();
    }
}

TEST_F(FormMainTest, AVersion3FileIsUpgradedOnlyOnYes)
{
    const QString path = MakeDatabase(u"old.RVDB"_s, 3, {});
    StoreSettings(path);
    {
        // No: the dialog comes instead, and giving up there leaves the file as it was.
        ModalScript script;
        script.ExpectBox(QMessageBox::No);
        CancelStartupDialog(script);
        auto w = Start();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(script.Messages, QStringList{UpgradeQuestion});
        EXPECT_EQ(GetDatabaseVersion(Conn()), 3);
        EXPECT_EQ(TConfig::GetInstance().ProjectFileName, path);
    }
    ForgetConnection();
    ReloadSettings();
    {
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        auto w = Start();
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(script.Messages, QStringList{UpgradeQuestion});
        EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
        EXPECT_EQ(w->windowTitle(), u"Ravelstone - old.RVDB"_s);
        EXPECT_EQ(w->ListViewUrl->model()->rowCount(), 6);
        EXPECT_EQ(w->ComboBoxShopUrl->count(), 0);
        EXPECT_EQ(w->ComboBoxShopUrl->currentIndex(), -1);
    }
}

TEST_F(FormMainTest, FileOpenSwitchesToTheChosenFile)
{
    const QString a = MakeDatabase(u"a.RVDB"_s, 6, {u"shop-a"_s});
    const QString b = MakeDatabase(u"b.RVDB"_s, 6, {u"shop-b"_s, u"shop-c"_s});
    StoreSettings(a);
    auto w = Start();
    ASSERT_EQ(w->windowTitle(), u"Ravelstone - a.RVDB"_s);
    {
        ModalScript script;
        OpenInStartupDialog(script, b);
        w->ActionFileOpen->trigger();
    }
    EXPECT_EQ(DatabaseName(), b);
    EXPECT_EQ(w->windowTitle(), u"Ravelstone - b.RVDB"_s);
    EXPECT_EQ(ShopItems(*w), (QStringList{u"shop-b"_s, u"shop-c"_s}));
    EXPECT_EQ(w->ComboBoxShopUrl->currentText(), u"shop-b"_s);
    EXPECT_EQ(w->ListViewUrl->model()->rowCount(), 6);

    w->close();
    ReloadSettings();
    EXPECT_EQ(TConfig::GetInstance().ProjectFileName, b);
}

TEST_F(FormMainTest, FileOpenGivenUpReturnsToTheFileCreatedEarlierInTheRun)
{
    const QString proposed = TFormStartupDialog::DefaultDatabasePath();
    std::unique_ptr<TFormMain> w;
    {
        ModalScript script;
        script.ExpectWindow<TFormStartupDialog>([](TFormStartupDialog* d) { QueueClick(d->BitBtnOk); });
        script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
            shop->EditShopUrl->setText(u"my-shop"_s);
            QueueClick(shop->BitBtnOk);
        });
        w = Start();
    }
    ASSERT_EQ(DatabaseName(), proposed);

    // Another new file is begun, its shop dialog cancelled (the file goes), then the dialog too.
    const QString other = TempPath(u"other.RVDB"_s);
    {
        ModalScript script;
        script.ExpectWindow<TFormStartupDialog>([other](TFormStartupDialog* d) {
            d->EditDatabaseCreate->setText(other);
            QueueClick(d->BitBtnOk);
        });
        script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) { QueueClick(shop->BitBtnCancel); });
        CancelStartupDialog(script);
        EXPECT_FALSE(w->SelectOtherDatabase());
    }
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(DatabaseName(), proposed);
    EXPECT_EQ(w->windowTitle(), u"Ravelstone - ランキングデータ.RVDB"_s);
    EXPECT_EQ(w->ListViewUrl->model()->rowCount(), 6);
    EXPECT_EQ(w->ListViewUrlItemIndex(), 0);
    EXPECT_EQ(ShopItems(*w), QStringList{u"my-shop"_s});
    // The connection opened itself again on the previous file.
    EXPECT_TRUE(Conn().Connected());
    EXPECT_EQ(GetShopUrlSet(Conn()).size(), 1u);
}

// A batch works on the pages and the transaction of the file it began on: another file must not
// come in under it, neither from File > Open during its pumping nor from a timer tick that would
// start one inside the switch (the start-up dialog and the upgrade question pump messages).
TEST_F(FormMainTest, FileOpenRefusesUnderABatchAndHoldsTheTimerWhileItSwitches)
{
    const QString a = MakeDatabase(u"a.RVDB"_s, 6, {u"shop-a"_s});
    const QString b = MakeDatabase(u"b.RVDB"_s, 6, {u"shop-b"_s});
    StoreSettings(a);
    auto w = Start();
    {
        w->FBusy = true;
        ModalScript script;
        script.ExpectBox(QMessageBox::Ok);
        w->ActionFileOpen->trigger();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{BatchBusyMessage});
        EXPECT_EQ(DatabaseName(), a);
        w->FBusy = false;
    }
    w->TimerGetRss->start();
    for (const bool chooseOther : {false, true}) {
        bool tickedInside = true;
        ModalScript script;
        script.ExpectWindow<TFormStartupDialog>([&](TFormStartupDialog* d) {
            tickedInside = w->TimerGetRss->isActive();
            if (!chooseOther) {
                QueueClick(d->BitBtn2);
                return;
            }
            d->RadioButtonOpen->setChecked(true);
            d->EditDatabaseOpen->setText(b);
            QueueClick(d->BitBtnOk);
        });
        EXPECT_EQ(w->SelectOtherDatabase(), chooseOther);
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(tickedInside) << chooseOther;
        EXPECT_TRUE(w->TimerGetRss->isActive()) << "the timer goes on afterwards";
    }
    EXPECT_EQ(DatabaseName(), b);
    w->TimerGetRss->stop();
}

TEST_F(FormMainTest, AFailedUpgradeAfterFileOpenLeavesThePreviousFileInUse)
{
    const QString a = MakeDatabase(u"a.RVDB"_s);
    // A version 3 file whose next upgrade step fails: a column it adds is already there.
    const QString broken = TempPath(u"broken.RVDB"_s);
    CreateDatabaseAt(broken, 3);
    TRankingDatabase::ExecuteSQL(Conn(), {u"alter table SHOPS add HTML_TAIL_FILE integer"_s});
    ForgetConnection();
    StoreSettings(a);
    auto w = Start();

    {
        ModalScript script;
        OpenInStartupDialog(script, broken);
        script.ExpectBox(QMessageBox::Yes);
        EXPECT_THROW(w->SelectOtherDatabase(), EDatabaseError);
        EXPECT_EQ(script.Messages, QStringList{UpgradeQuestion});
    }
    EXPECT_EQ(DatabaseName(), a);
    EXPECT_EQ(w->windowTitle(), u"Ravelstone - a.RVDB"_s);
    EXPECT_EQ(ShopItems(*w), QStringList{u"shop-a"_s});
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
}

TEST_F(FormMainTest, PageListShowsEveryPageAndSelectsById)
{
    const QString path = MakeDatabase(u"pages.RVDB"_s);
    OpenRankingDatabase(Conn(), path);
    std::vector<TRss> pages = GetRssList(Conn());
    ASSERT_EQ(pages.size(), 6u);
    TRss fetched = pages[1];
    fetched.Schedule.UpdatedAt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
    SaveRss(Conn(), fetched);
    ForgetConnection();
    StoreSettings(path);
    auto w = Start();

    const QAbstractItemModel* model = w->ListViewUrl->model();
    const QStringList captions{u"名称"_s, u"ランキングページURL"_s, u"タイマー設定"_s, u"最終巡回日時"_s};
    const int widths[] = {300, 300, 120, 120};
    ASSERT_EQ(model->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_EQ(w->ListViewUrl->columnWidth(c), widths[c]);
    }
    const auto alignment = [model](int column) {
        return model->data(model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    EXPECT_EQ(alignment(3), Qt::AlignHCenter);

    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Cell(*w, row, 0), pages[row].Name);
        EXPECT_EQ(Cell(*w, row, 1), pages[row].WebUrl);
        EXPECT_EQ(Cell(*w, row, 2), pages[row].Schedule.GetDescription());
    }
    EXPECT_EQ(Cell(*w, 0, 3), u"2000/01/01 00:00:00"_s);
    EXPECT_EQ(Cell(*w, 1, 3), u"2024/03/05 07:08:09"_s);

    w->LoadRankingPages(pages[4].ID);
    EXPECT_EQ(w->ListViewUrlItemIndex(), 4);
    w->LoadRankingPages(99999);
    EXPECT_EQ(w->ListViewUrlItemIndex(), -1);
    w->LoadRankingPages(-1);
    EXPECT_EQ(w->ListViewUrlItemIndex(), 0);

    for (const TRss& page : pages)
        DeleteRss(Conn(), page.ID);
    w->LoadRankingPages(-1);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(w->ListViewUrlItemIndex(), -1);
    EXPECT_TRUE(w->FRankingPages.empty());
}

// The screen cursor: the busy cursor shows as the application's override cursor.
Qt::CursorShape ScreenCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// The window's database commands run under the busy cursor; the questions before them do not.
// The cursor is seen each time a command refills the page list.
TEST_F(FormMainTest, DatabaseCommandsShowTheBusyCursorButTheirQuestionsDoNot)
{
    const QString path = MakeDatabase(u"old.RVDB"_s, 3, {});
    StoreSettings(path);
    QList<Qt::CursorShape> atRefill;
    QList<Qt::CursorShape> atQuestion;
    const auto answerYes = [&atQuestion](ModalScript& script) {
        script.ExpectWindow<QMessageBox>([&atQuestion](QMessageBox* box) {
            atQuestion << ScreenCursor();
            QueueClick(box->button(QMessageBox::Yes));
        });
    };
    const QList<Qt::CursorShape> none{Qt::ArrowCursor};
    const QList<Qt::CursorShape> busy{Qt::WaitCursor, Qt::WaitCursor};

    // Opening the stored file and upgrading it.
    auto w = std::make_unique<TFormMain>();
    QObject::connect(w->ListViewUrl->model(), &QAbstractItemModel::modelReset, w.get(),
                     [&atRefill] { atRefill << ScreenCursor(); });
    {
        ModalScript script;
        answerYes(script);
        w->show();
        QElapsedTimer waited;
        waited.start();
        while (w->FirstIdlePending() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
    EXPECT_EQ(atQuestion, none);
    EXPECT_EQ(atRefill, busy);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);

    // Deleting a page.
    atQuestion.clear();
    atRefill.clear();
    {
        ModalScript script;
        answerYes(script);
        w->ActionUrlDelete->trigger();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(w->FRankingPages.size(), 5u);
    EXPECT_EQ(atQuestion, none);
    EXPECT_EQ(atRefill, busy);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
}

TEST_F(FormMainTest, ShopSelectorKeepsItsCodeAcrossRefills)
{
    const QString path = MakeDatabase(u"shops.RVDB"_s, 6, {u"beta"_s, u"alpha"_s, u"Alpha"_s});
    StoreSettings(path);
    auto w = Start();
    QComboBox& box = *w->ComboBoxShopUrl;
    // Code-unit order: upper case before lower case.
    EXPECT_EQ(ShopItems(*w), (QStringList{u"Alpha"_s, u"alpha"_s, u"beta"_s}));
    EXPECT_EQ(box.currentText(), u"Alpha"_s);

    // The exact code stays selected even where another differs from it only in case.
    box.setCurrentIndex(1);
    AddShop(u"Zed"_s);
    w->LoadShopUrls();
    EXPECT_EQ(ShopItems(*w), (QStringList{u"Alpha"_s, u"Zed"_s, u"alpha"_s, u"beta"_s}));
    EXPECT_EQ(box.currentText(), u"alpha"_s);

    // A code whose case changed is still the selected shop.
    box.setCurrentText(u"beta"_s);
    int betaId = -1;
    for (const TShop& shop : GetShopList(Conn()))
        if (shop.ShopUrl == u"beta"_s)
            betaId = shop.ID;
    SaveShop(Conn(), betaId, u"BETA"_s, QString(), 5, 20, QString(), u"h"_s, u"i"_s, QString(), u"t"_s);
    w->LoadShopUrls();
    EXPECT_EQ(box.currentText(), u"BETA"_s);

    // The selected code is gone: the first one is selected.
    DeleteShop(Conn(), betaId);
    w->LoadShopUrls();
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.currentText(), u"Alpha"_s);

    // The shop command refills the selector when its list closes.
    {
        ModalScript script;
        script.ExpectWindow<TFormConfigShops>([this](TFormConfigShops* shops) {
            AddShop(u"added"_s);
            shops->reject();
        });
        w->ActionConfigShop->trigger();
    }
    EXPECT_TRUE(ShopItems(*w).contains(u"added"_s));
    EXPECT_EQ(box.currentText(), u"Alpha"_s);

    for (const TShop& shop : GetShopList(Conn()))
        DeleteShop(Conn(), shop.ID);
    w->LoadShopUrls();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(FormMainTest, TheCommandsStandInMenusAndToolBarUntilTheirHandlersCome)
{
    TFormMain w;
    EXPECT_EQ(w.windowTitle(), u"Ravelstone"_s);
    QStringList menus;
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{u"ファイル(&F)"_s, u"ランキングデータ(&R)"_s, u"フォルダー(&Y)"_s,
                                  u"設定(&Z)"_s, u"メンテナンス(&W)"_s, u"ヘルプ(&X)"_s}));

    // Tool bar: the five batch commands after 開く, separators after 開く, アップロード and 一括処理.
    QStringList tools;
    for (QAction* a : w.ToolBar1->actions()) {
        tools << (a->isSeparator() ? u"|"_s : a->objectName());
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().pixmap(32, 32).isNull()) << a->objectName().toStdString();
        }
    }
    EXPECT_EQ(tools,
              (QStringList{u"ActionFileOpen"_s, u"|"_s, u"ActionRssStart"_s, u"ActionRssMakeHtml"_s,
                           u"ActionRssUpload"_s, u"|"_s, u"ActionRssAll"_s, u"|"_s, u"ActionTimer"_s}));
    EXPECT_EQ(w.ToolBar1->toolButtonStyle(), Qt::ToolButtonIconOnly);

    // The commands whose handlers exist are enabled; compaction stays hidden, which Qt reports as
    // disabled, yet it runs when triggered.
    QStringList enabled;
    for (QAction* a : w.findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (a->objectName().startsWith(u"Action"_s) && a->isEnabled())
            enabled << a->objectName();
    enabled.sort();
    EXPECT_EQ(enabled, (QStringList{u"ActionConfigShop"_s,
                                    u"ActionFileConfig"_s,
                                    u"ActionFileOpen"_s,
                                    u"ActionFolderOpenCapture"_s,
                                    u"ActionFolderOpenHtml"_s,
                                    u"ActionHelpShow"_s,
                                    u"ActionHelpShowVersionupMailmagazine"_s,
                                    u"ActionHelpVersion"_s,
                                    u"ActionHelpWebSite"_s,
                                    u"ActionMaintenanceDeleteOld"_s,
                                    u"ActionRankingDataReload"_s,
                                    u"ActionRankingDataSaveToCsv"_s,
                                    u"ActionRssAll"_s,
                                    u"ActionRssMakeHtml"_s,
                                    u"ActionRssStart"_s,
                                    u"ActionRssUpload"_s,
                                    u"ActionTimer"_s,
                                    u"ActionUrlDelete"_s,
                                    u"ActionUrlInsert"_s,
                                    u"ActionUrlUpdate"_s}));
    EXPECT_FALSE(w.ActionMaintenanceDefrag->isVisible());
    EXPECT_EQ(w.ActionFileOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(w.ActionRssAll->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(w.ActionTimer->isCheckable());
    EXPECT_FALSE(w.ActionTimer->isChecked());
    EXPECT_FALSE(w.TimerGetRss->isActive());
    EXPECT_EQ(w.TimerGetRss->interval(), 60000);

    // The buttons follow their commands; hints go to the status bar.
    EXPECT_EQ(w.BtnUrlUpdate->text(), u"修正"_s);
    EXPECT_TRUE(w.BtnUrlUpdate->isEnabled());
    w.ActionUrlUpdate->setEnabled(false);
    EXPECT_FALSE(w.BtnUrlUpdate->isEnabled());
    w.ActionUrlUpdate->setEnabled(true);
    EXPECT_TRUE(w.BtnUrlUpdate->isEnabled());
    w.ActionRssAll->showStatusText(&w);
    EXPECT_EQ(w.StatusBar1->currentMessage(),
              u"データの取得→HTMLファイル作成→アップロードの処理を一括して行います。"_s);

    EXPECT_TRUE(w.PanelProgress->isHidden());
    EXPECT_EQ(w.EditRankingDataCount->text(), u"10"_s);
    EXPECT_EQ(w.PageControl1->tabText(0), u"ランキングページ(&1)"_s);
    EXPECT_EQ(w.PageControl1->tabText(1), u"ランキングデータ"_s);
}

TEST_F(FormMainTest, TheBrowserViewIsMadeOnceInsideAHolderThatShowsNothing)
{
    TApplication::AllowBrowserAsRoot();
    TFormMain w;
    w.show();
    QWebEngineView* view = w.GetWebBrowser();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(w.GetWebBrowser(), view);
    const QWidget* holder = view->parentWidget();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->parentWidget(), &w);
    EXPECT_EQ(holder->size(), QSize(0, 0));
    // Visible, so that it renders; the holder clips every pixel of it.
    EXPECT_TRUE(view->isVisible());
}

TEST_F(FormMainTest, ErrorBoxShowsOurMessagesAndNothingForOthers)
{
    const auto message = [](auto error) {
        return TApplication::ExceptionMessage(std::make_exception_ptr(error));
    };
    EXPECT_EQ(message(EDatabaseError(u"壊れています"_s)), u"壊れています"_s);
    EXPECT_EQ(message(Exception(u"x"_s)), u"x"_s);
    EXPECT_EQ(message(std::runtime_error("engine detail")), QString());
    EXPECT_EQ(message(42), QString());
}

TEST_F(FormMainTest, Screenshot)
{
    const QString path = MakeDatabase(u"ランキングデータ.RVDB"_s, 6, {u"my-shop"_s, u"second-shop"_s});
    StoreSettings(path);
    auto w = Start();
    ASSERT_TRUE(w->isVisible());
    w->resize(900, 420);
    w->ActionRssStart->showStatusText(w.get());

    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The data tab's picture, with rows, comes from the grid's own tests.
    const QString pages = folder + u"main-window.png"_s;
    ASSERT_TRUE(w->grab().save(pages));
    const QImage image(pages);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), w->size() * w->devicePixelRatio());
}

} // namespace
