#include "UnitFormMain.h"

#include "AppHelp.h"
#include "AppIcons.h"
#include "Connection.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "GetRankingDataThread.h"
#include "MaintenanceSupport.h"
#include "MessageDlg.h"
#include "Model.h"
#include "ProgramInfo.h"
#include "Query.h"
#include "TApplication.h"
#include "TConfig.h"
#include "TRankingBatch.h"
#include "TRankingDb.h"
#include "TShop.h"
#include "UnitDataModule.h"
#include "UnitFormAboutBox.h"
#include "UnitFormConfigGeneral.h"
#include "UnitFormConfigShops.h"
#include "UnitFormMaintenanceDefrag.h"
#include "UnitFormMaintenanceDeleteOldData.h"
#include "UnitFormStartupDialog.h"
#include "UnitFormUrl.h"
#include "UtilityVclUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <algorithm>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString UpgradeQuestion = u"データベースを新しいバージョンに更新します。\nよろしいですか？"_s;
const QString StoppingMessage = u"処理を中止しています。終了までしばらくお待ちください。"_s;
constexpr int TimerGetRssInterval = 60000;

// A caption without its access key, for tool tips: "開く(&Y)" -> "開く".
QString StripAccessKey(QString Caption)
{
    static const QRegularExpression accessKey(u"\\(&.\\)$"_s);
    Caption.remove(accessKey);
    return Caption.remove(u'&');
}

// A push button that shows an action and runs it; it follows the action's text and enabling.
QPushButton* CreateActionButton(QAction* Action, QWidget* Parent)
{
    auto* button = new QPushButton(Parent);
    const auto follow = [button, Action] {
        button->setText(Action->text());
        button->setStatusTip(Action->statusTip());
        button->setToolTip(Action->statusTip());
        button->setEnabled(Action->isEnabled());
        button->setVisible(Action->isVisible());
    };
    follow();
    QObject::connect(Action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, Action, &QAction::trigger);
    return button;
}

// A maintenance dialog over the window. Neither opens while a batch runs, and each run asks
// again, as a batch may start while the dialog is open.
template <class TDialog> void ShowMaintenanceDialog(TFormMain* Window)
{
    const TBatchBusy busy = [Window] {
        return Window->FBusy;
    };
    if (RefuseWhileBatchRuns(Window, busy))
        return;
    TDialog dialog(Window, busy);
    dialog.exec();
}

// Stops a running timer for its lifetime and starts it again afterwards, unless the program is
// quitting by then.
class TTimerHold
{
public:
    explicit TTimerHold(QTimer* Timer) : FTimer(Timer), FWasActive(Timer->isActive()) { FTimer->stop(); }
    ~TTimerHold()
    {
        if (FWasActive && !TApplication::QuitRequested())
            FTimer->start();
    }
    TTimerHold(const TTimerHold&) = delete;
    TTimerHold& operator=(const TTimerHold&) = delete;

private:
    QTimer* FTimer;
    bool FWasActive;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TOwnerDataListModel::TOwnerDataListModel(std::vector<TColumn> Columns, TRowTexts RowTexts, QObject* Parent)
    : QAbstractTableModel(Parent), FColumns(std::move(Columns)), FRowTexts(std::move(RowTexts))
{
}

int TOwnerDataListModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FItemCount;
}

int TOwnerDataListModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TOwnerDataListModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FItemCount || Index.column() >= columnCount())
        return {};
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(FColumns[Index.column()].Alignment | Qt::AlignVCenter);
    if (Role != Qt::DisplayRole)
        return {};
    // An error must not escape into the view's painting; the row then shows blank.
    try {
        const QStringList texts = FRowTexts(Index.row());
        return Index.column() < texts.size() ? texts[Index.column()] : QString();
    } catch (...) {
        return {};
    }
}

QVariant TOwnerDataListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= columnCount())
        return {};
    if (Role == Qt::DisplayRole)
        return FColumns[Section].Caption;
    if (Role == Qt::TextAlignmentRole)
        return QVariant::fromValue(FColumns[Section].Alignment | Qt::AlignVCenter);
    return {};
}

void TOwnerDataListModel::SetItemCount(int Count)
{
    beginResetModel();
    FItemCount = Count;
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

TFormMain::TFormMain(QWidget* Owner) : QMainWindow(Owner)
{
    setObjectName(u"FormMain"_s);
    setWindowTitle(TApplication::Title());
    CreateActions();
    CreateMenus();
    CreateToolBar();

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateProgressPanel());
    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->addTab(CreateRankingPageTab(), u"ランキングページ(&1)"_s);
    PageControl1->addTab(CreateRankingDataTab(), u"ランキングデータ"_s);
    layout->addWidget(PageControl1, 1);
    setCentralWidget(client);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    setStatusBar(StatusBar1);

    TimerGetRss = new QTimer(this);
    TimerGetRss->setObjectName(u"TimerGetRss"_s);
    TimerGetRss->setInterval(TimerGetRssInterval);
    ConnectBatchActions();

    // The page capture's view renders at full size inside a holder that shows nothing of it.
    FBrowserHolder = new QWidget(this);
    FBrowserHolder->setObjectName(u"BrowserHolder"_s);
    FBrowserHolder->setGeometry(0, 0, 0, 0);

    // Esc presses the cancel button while the progress panel shows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (PanelProgress->isVisible() && BtnCancel->isEnabled())
            BtnCancel->click();
    });

    TApplication::HelpFile = HelpTopicPath(HelpContentsContext);
    SetHelpContextHandler(OpenHelpTopic);
    PageControl1->setCurrentIndex(0);

    resize(547, 360 + menuBar()->sizeHint().height());
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormMain::~TFormMain()
{
    SetHelpContextHandler({});
    // The list's rows live in a member that goes before the child widgets do.
    FListViewUrlModel->SetItemCount(0);
    // The reload worker uses the grid's query; the query goes before its transaction.
    WaitRankingDataThread();
    FRankingDataModel->SetItemCount(0);
    FDQueryRankingData.reset();
    FDTransactionReadOnly.reset();
}

void TFormMain::CreateActions()
{
    const auto make = [this](const char* Name, const QString& Caption, const QString& Hint,
                             const QKeySequence& Key = {}, bool Enabled = false) {
        auto* action = new QAction(Caption, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setStatusTip(Hint);
        action->setToolTip(Hint.isEmpty() ? StripAccessKey(Caption) : Hint);
        action->setShortcut(Key);
        action->setEnabled(Enabled);
        return action;
    };
    constexpr bool On = true;

    ActionFileOpen = make("ActionFileOpen", u"開く(&Y)"_s, u"データベースファイルを開きます。"_s,
                          QKeySequence(Qt::CTRL | Qt::Key_O), On);
    ActionFileOpen->setIcon(ToolIcon(TToolIcon::Open));
    connect(ActionFileOpen, &QAction::triggered, this, &TFormMain::ActionFileOpenExecute);

    ActionRssStart = make("ActionRssStart", u"データの取得開始(&Z)"_s, u"ランキングデータを取得します"_s);
    ActionRssStart->setIcon(ToolIcon(TToolIcon::Fetch));
    ActionRssMakeHtml = make("ActionRssMakeHtml", u"HTMLファイル作成(&H)"_s,
                             u"取得したランキングデータからHTMLファイルを作成します"_s);
    ActionRssMakeHtml->setIcon(ToolIcon(TToolIcon::MakeHtml));
    ActionRssUpload =
        make("ActionRssUpload", u"アップロード(&X)"_s, u"作成したHTMLファイルをアップロードします。"_s);
    ActionRssUpload->setIcon(ToolIcon(TToolIcon::Upload));
    ActionRssAll = make("ActionRssAll", u"一括処理(&W)"_s,
                        u"データの取得→HTMLファイル作成→アップロードの処理を一括して行います。"_s,
                        QKeySequence(Qt::Key_F5));
    ActionRssAll->setIcon(ToolIcon(TToolIcon::ProcessAll));
    ActionTimer = make("ActionTimer", u"タイマー(&Y)"_s, u"タイマーの有効・無効を切り替えます"_s);
    ActionTimer->setIcon(ToolIcon(TToolIcon::Timer));
    ActionTimer->setCheckable(true);

    ActionFolderOpenCapture = make("ActionFolderOpenCapture", u"キャプチャ画像の保存フォルダ(&Z)"_s,
                                   u"キャプチャ画像の保存フォルダを開きます"_s, {}, On);
    connect(ActionFolderOpenCapture, &QAction::triggered, this, &TFormMain::ActionFolderOpenCaptureExecute);
    ActionFolderOpenHtml = make("ActionFolderOpenHtml", u"HTMLファイルの保存フォルダ(&H)"_s,
                                u"HTMLファイルの保存フォルダを開きます"_s, {}, On);
    connect(ActionFolderOpenHtml, &QAction::triggered, this, &TFormMain::ActionFolderOpenHtmlExecute);

    ActionFileConfig = make("ActionFileConfig", u"設定(&Z)"_s, QString(), {}, On);
    connect(ActionFileConfig, &QAction::triggered, this, &TFormMain::ActionFileConfigExecute);
    ActionConfigShop = make("ActionConfigShop", u"店舗(&Y)"_s, u"店舗情報を設定します"_s, {}, On);
    connect(ActionConfigShop, &QAction::triggered, this, &TFormMain::ActionConfigShopExecute);

    ActionMaintenanceDeleteOld = make(
        "ActionMaintenanceDeleteOld", u"古いランキングデータを削除する(&Z)"_s,
        u"古いランキングデータを削除します。アプリケーションの動作が遅くなったと感じたら実行してください。"_s,
        {}, On);
    connect(ActionMaintenanceDeleteOld, &QAction::triggered, this,
            &TFormMain::ActionMaintenanceDeleteOldExecute);
    // No menu shows the compaction; it runs when triggered.
    ActionMaintenanceDefrag =
        make("ActionMaintenanceDefrag", u"データベースのデフラグ"_s,
             u"未使用の領域を開放し、データベースのファイルサイズを縮小します。"_s, {}, On);
    ActionMaintenanceDefrag->setVisible(false);
    connect(ActionMaintenanceDefrag, &QAction::triggered, this, &TFormMain::ActionMaintenanceDefragExecute);

    ActionHelpShow = make("ActionHelpShow", u"ヘルプ(&Z)"_s, u"ヘルプを表示します"_s, {}, On);
    connect(ActionHelpShow, &QAction::triggered, this, &TFormMain::ActionHelpShowExecute);
    ActionHelpVersion = make("ActionHelpVersion", u"バージョン情報(&Y)"_s, QString(), {}, On);
    connect(ActionHelpVersion, &QAction::triggered, this, &TFormMain::ActionHelpVersionExecute);
    ActionHelpWebSite =
        make("ActionHelpWebSite", u"製品ページ(&T)"_s, u"WEB上の製品案内ページを表示します。"_s, {}, On);
    connect(ActionHelpWebSite, &QAction::triggered, this, &TFormMain::ActionHelpWebSiteExecute);
    ActionHelpShowVersionupMailmagazine =
        make("ActionHelpShowVersionupMailmagazine", u"バージョンアップお知らせメールマガジン(&S)"_s,
             QString(), {}, On);
    connect(ActionHelpShowVersionupMailmagazine, &QAction::triggered, this,
            &TFormMain::ActionHelpShowVersionupMailmagazineExecute);

    ActionUrlInsert = make("ActionUrlInsert", u"追加"_s, u"ランキングページのURLを追加します"_s, {}, On);
    connect(ActionUrlInsert, &QAction::triggered, this, &TFormMain::ActionUrlInsertExecute);
    ActionUrlUpdate =
        make("ActionUrlUpdate", u"修正"_s, u"選択されているランキングページのURLを修正します"_s, {}, On);
    connect(ActionUrlUpdate, &QAction::triggered, this, &TFormMain::ActionUrlUpdateExecute);
    ActionUrlDelete =
        make("ActionUrlDelete", u"削除"_s, u"選択されているランキングページを削除します"_s, {}, On);
    connect(ActionUrlDelete, &QAction::triggered, this, &TFormMain::ActionUrlDeleteExecute);

    ActionRankingDataReload =
        make("ActionRankingDataReload", u"更新"_s, u"ランキングデータの表示を更新します"_s);
    ActionRankingDataSaveToCsv = make("ActionRankingDataSaveToCsv", u"保存"_s,
                                      u"表示しているランキングデータをCSVファイルに保存します"_s);
}

void TFormMain::CreateMenus()
{
    QMenuBar* bar = menuBar();
    const auto addMenu = [bar](const char* Name, const QString& Caption) {
        QMenu* menu = bar->addMenu(Caption);
        menu->setObjectName(QString::fromLatin1(Name));
        return menu;
    };

    MenuFile = addMenu("MenuFile", u"ファイル(&F)"_s);
    MenuFile->addAction(ActionFileOpen);

    MenuRankingData = addMenu("MenuRankingData", u"ランキングデータ(&R)"_s);
    MenuRankingData->addAction(ActionRssStart);
    MenuRankingData->addAction(ActionRssMakeHtml);
    MenuRankingData->addAction(ActionRssUpload);
    MenuRankingData->addSeparator();
    MenuRankingData->addAction(ActionRssAll);
    MenuRankingData->addSeparator();
    MenuRankingData->addAction(ActionTimer);

    MenuFolder = addMenu("MenuFolder", u"フォルダー(&Y)"_s);
    MenuFolder->addAction(ActionFolderOpenCapture);
    MenuFolder->addAction(ActionFolderOpenHtml);

    MenuConfig = addMenu("MenuConfig", u"設定(&Z)"_s);
    MenuConfig->addAction(ActionFileConfig);
    MenuConfig->addAction(ActionConfigShop);

    MenuMaintenance = addMenu("MenuMaintenance", u"メンテナンス(&W)"_s);
    MenuMaintenance->addAction(ActionMaintenanceDeleteOld);
    MenuMaintenance->addAction(ActionMaintenanceDefrag);

    MenuHelp = addMenu("MenuHelp", u"ヘルプ(&X)"_s);
    MenuHelp->addAction(ActionHelpShow);
    MenuHelp->addAction(ActionHelpVersion);
    MenuHelp->addSeparator();
    MenuHelp->addAction(ActionHelpWebSite);
    MenuHelp->addAction(ActionHelpShowVersionupMailmagazine);
}

void TFormMain::CreateToolBar()
{
    ToolBar1 = addToolBar(u"ToolBar1"_s);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    ToolBar1->addAction(ActionFileOpen);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionRssStart);
    ToolBar1->addAction(ActionRssMakeHtml);
    ToolBar1->addAction(ActionRssUpload);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionRssAll);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionTimer);
}

QWidget* TFormMain::CreateProgressPanel()
{
    PanelProgress = new QWidget(this);
    PanelProgress->setObjectName(u"PanelProgress"_s);
    auto* layout = new QHBoxLayout(PanelProgress);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ProgressBarRss = new QProgressBar(PanelProgress);
    ProgressBarRss->setObjectName(u"ProgressBarRss"_s);
    ProgressBarRss->setRange(0, 0);
    ProgressBarRss->setTextVisible(false);
    BtnCancel = new QPushButton(u"キャンセル"_s, PanelProgress);
    BtnCancel->setObjectName(u"BtnCancel"_s);
    BtnCancel->setFixedWidth(75);
    BtnCancel->setAutoDefault(false);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormMain::BtnCancelClick);
    layout->addWidget(ProgressBarRss, 1);
    layout->addWidget(BtnCancel);
    PanelProgress->hide();
    return PanelProgress;
}

QWidget* TFormMain::CreateRankingPageTab()
{
    TabSheetRankingPage = new QWidget(this);
    TabSheetRankingPage->setObjectName(u"TabSheetRankingPage"_s);
    auto* layout = new QHBoxLayout(TabSheetRankingPage);

    ListViewUrl = new QTableView(TabSheetRankingPage);
    ListViewUrl->setObjectName(u"ListViewUrl"_s);
    FListViewUrlModel = new TOwnerDataListModel(
        {{u"名称"_s, 300, Qt::AlignLeft},
         {u"ランキングページURL"_s, 300, Qt::AlignLeft},
         {u"タイマー設定"_s, 120, Qt::AlignLeft},
         {u"最終巡回日時"_s, 120, Qt::AlignHCenter}},
        [this](int Index) { return ListViewUrlData(Index); }, ListViewUrl);
    ListViewUrl->setModel(FListViewUrlModel);
    ListViewUrl->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListViewUrl->setSelectionMode(QAbstractItemView::SingleSelection);
    ListViewUrl->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListViewUrl->setShowGrid(false);
    ListViewUrl->setWordWrap(false);
    ListViewUrl->setTabKeyNavigation(false);
    ListViewUrl->verticalHeader()->hide();
    ListViewUrl->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ListViewUrl->horizontalHeader()->setHighlightSections(false);
    ListViewUrl->horizontalHeader()->setStretchLastSection(false);
    const auto& columns = FListViewUrlModel->Columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        ListViewUrl->setColumnWidth(i, columns[i].Width);
    // The selection stays as visible as with focus when the list loses it.
    QPalette palette = ListViewUrl->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListViewUrl->setPalette(palette);
    connect(ListViewUrl, &QAbstractItemView::doubleClicked, ActionUrlUpdate, &QAction::trigger);
    layout->addWidget(ListViewUrl, 1);

    auto* buttons = new QVBoxLayout;
    BtnUrlInsert = CreateActionButton(ActionUrlInsert, TabSheetRankingPage);
    BtnUrlInsert->setObjectName(u"BtnUrlInsert"_s);
    BtnUrlUpdate = CreateActionButton(ActionUrlUpdate, TabSheetRankingPage);
    BtnUrlUpdate->setObjectName(u"BtnUrlUpdate"_s);
    BtnUrlDelete = CreateActionButton(ActionUrlDelete, TabSheetRankingPage);
    BtnUrlDelete->setObjectName(u"BtnUrlDelete"_s);
    buttons->addWidget(BtnUrlInsert);
    buttons->addWidget(BtnUrlUpdate);
    buttons->addWidget(BtnUrlDelete);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    return TabSheetRankingPage;
}

QWidget* TFormMain::CreateRankingDataTab()
{
    TabSheetRankingData = new QWidget(this);
    TabSheetRankingData->setObjectName(u"TabSheetRankingData"_s);
    auto* layout = new QVBoxLayout(TabSheetRankingData);

    PanelRankingDataControl = new QWidget(TabSheetRankingData);
    PanelRankingDataControl->setObjectName(u"PanelRankingDataControl"_s);
    auto* bar = new QHBoxLayout(PanelRankingDataControl);
    bar->setContentsMargins(0, 0, 0, 0);
    ComboBoxShopUrl = new QComboBox(PanelRankingDataControl);
    ComboBoxShopUrl->setObjectName(u"ComboBoxShopUrl"_s);
    ComboBoxShopUrl->setEditable(false);
    ComboBoxShopUrl->setMinimumContentsLength(16);
    ComboBoxShopUrl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    LabelRankingDataCount = new QLabel(u"表示データ数"_s, PanelRankingDataControl);
    EditRankingDataCount = new QLineEdit(u"10"_s, PanelRankingDataControl);
    EditRankingDataCount->setObjectName(u"EditRankingDataCount"_s);
    EditRankingDataCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EditRankingDataCount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), EditRankingDataCount));
    EditRankingDataCount->setFixedWidth(60);
    LabelRankingDataCount->setBuddy(EditRankingDataCount);
    BtnRankingDataReload = CreateActionButton(ActionRankingDataReload, PanelRankingDataControl);
    BtnRankingDataReload->setObjectName(u"BtnRankingDataReload"_s);
    BtnRankingDataSaveToCsv = CreateActionButton(ActionRankingDataSaveToCsv, PanelRankingDataControl);
    BtnRankingDataSaveToCsv->setObjectName(u"BtnRankingDataSaveToCsv"_s);
    bar->addWidget(ComboBoxShopUrl);
    bar->addSpacing(12);
    bar->addWidget(LabelRankingDataCount);
    bar->addWidget(EditRankingDataCount);
    bar->addWidget(BtnRankingDataReload);
    bar->addWidget(BtnRankingDataSaveToCsv);
    bar->addStretch(1);
    layout->addWidget(PanelRankingDataControl);

    layout->addWidget(CreateRankingDataGrid(TabSheetRankingData), 1);
    return TabSheetRankingData;
}

Db::Connection& TFormMain::Connection()
{
    Q_ASSERT(DataModule1);
    return DataModule1->FDConnection1;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TFormMain::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    if (FFirstIdlePending && !FFirstIdleScheduled) {
        FFirstIdleScheduled = true;
        QTimer::singleShot(0, this, &TFormMain::OnFirstIdle);
    }
}

void TFormMain::OnFirstIdle()
{
    if (!FFirstIdlePending)
        return;
    FFirstIdlePending = false;
    if (!OpenLastDatabase()) {
        close();
        return;
    }
    BindRankingDataQuery();
    UpdateCaption();
    LoadShopUrls();
}

bool TFormMain::OpenLastDatabase()
{
    const QString path = TConfig::GetInstance().ProjectFileName;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return ShowStartupDialog();
    if (OpenDatabase(path))
        return true;
    return ShowStartupDialog();
}

bool TFormMain::OpenDatabase(const QString& Path)
{
    try {
        {
            const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
            OpenRankingDatabase(Connection(), Path);
        }
        if (!CheckDatabaseVersion())
            return false;
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        LoadRankingPages(-1);
        return true;
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
    } catch (const std::exception& e) {
        ShowWarning(this, QString::fromUtf8(e.what()));
    }
    return false;
}

bool TFormMain::ShowStartupDialog()
{
    TFormStartupDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || !CheckDatabaseVersion())
        return false;
    LoadRankingPages(-1);
    return true;
}

bool TFormMain::CheckDatabaseVersion()
{
    const int version = GetDatabaseVersion(Connection());
    if (version >= CurrentDatabaseVersion)
        return true;
    if (!ConfirmYes(this, UpgradeQuestion, UpgradeHelpContext))
        return false;
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    UpgradeDatabase(Connection(), version, CurrentDatabaseVersion);
    return true;
}

void TFormMain::BindRankingDataQuery()
{
    if (FDQueryRankingData)
        return;
    FDTransactionReadOnly = std::make_unique<Db::Transaction>(Connection(), true);
    FDQueryRankingData = std::make_unique<Db::Query>(Connection(), FDTransactionReadOnly.get());
    FDQueryRankingData->SetSQL(TRakuenRankingRss::SQL_GET_DATA);
    FDQueryRankingData->BeforeOpen = [this] {
        FDQueryRankingDataBeforeOpen();
    };
    FDQueryRankingData->AfterClose = [this] {
        FDQueryRankingDataAfterClose();
    };
}

void TFormMain::UpdateCaption()
{
    const QString name = DataModule1 ? DataModule1->GetDatabaseName() : QString();
    if (name.isEmpty()) {
        setWindowTitle(TApplication::Title());
        return;
    }
    setWindowTitle(u"%1 - %2"_s.arg(TApplication::Title(), QFileInfo(name).fileName()));
}

// ---------------------------------------------------------------------------------------------
// Commands

void TFormMain::ActionFileOpenExecute()
{
    SelectOtherDatabase();
}

bool TFormMain::SelectOtherDatabase()
{
    // A running batch holds the pages and the open work of the file it began on.
    if (RefuseWhileBatchRuns(this, [this] { return FBusy; }))
        return false;
    // The dialogs of the switch pump messages; a timer tick there would start a batch with this
    // file's pages on whichever file the connection holds by then.
    const TTimerHold timerHold(TimerGetRss);
    // The grid's rows and its transaction belong to the file being left.
    CloseRankingData();
    const QString previous = DataModule1->GetDatabaseName();
    bool opened = false;
    try {
        opened = ShowStartupDialog();
    } catch (...) {
        // A failed upgrade of the chosen file: work goes on in the previous one, then the error shows.
        try {
            RestoreDatabase(previous);
        } catch (...) {
        }
        throw;
    }
    if (!opened) {
        RestoreDatabase(previous);
        return false;
    }
    BindRankingDataQuery();
    UpdateCaption();
    LoadShopUrls();
    return true;
}

void TFormMain::RestoreDatabase(const QString& Path)
{
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    // The connection opens itself again on the restored file at its next use.
    DataModule1->SetDatabaseName(Path);
    UpdateCaption();
    if (Path.isEmpty()) {
        FRankingPages.clear();
        FListViewUrlModel->SetItemCount(0);
        ComboBoxShopUrl->clear();
        return;
    }
    LoadRankingPages(-1);
    LoadShopUrls();
}

void TFormMain::ActionConfigShopExecute()
{
    {
        TFormConfigShops dialog(this);
        dialog.exec();
    }
    LoadShopUrls();
}

void TFormMain::ActionFileConfigExecute()
{
    TFormConfigGeneral dialog(this);
    dialog.exec();
}

void TFormMain::ActionFolderOpenCaptureExecute()
{
    OpenOutputFolder(LoadDbConfig(Connection()).CaptureDir);
}

void TFormMain::ActionFolderOpenHtmlExecute()
{
    OpenOutputFolder(LoadDbConfig(Connection()).WebPageDir);
}

void TFormMain::OpenOutputFolder(const QString& Dir)
{
    if (!TRankingBatch::ForceFolder(Dir))
        return;
    OpenUrl(QUrl::fromLocalFile(QFileInfo(Dir).absoluteFilePath()));
}

void TFormMain::BtnCancelClick()
{
    FCancel = true;
}

void TFormMain::ActionMaintenanceDeleteOldExecute()
{
    ShowMaintenanceDialog<TFormMaintenanceDeleteOldData>(this);
}

void TFormMain::ActionMaintenanceDefragExecute()
{
    ShowMaintenanceDialog<TFormMaintenanceDefrag>(this);
}

void TFormMain::ActionHelpShowExecute()
{
    ShowHelpContext(HelpContentsContext);
}

void TFormMain::ActionHelpVersionExecute()
{
    TFormAboutBox dialog(this);
    dialog.exec();
}

void TFormMain::ActionHelpWebSiteExecute()
{
    OpenUrl(QUrl(TProgramInfo::ProductWebSite));
}

void TFormMain::ActionHelpShowVersionupMailmagazineExecute()
{
    OpenUrl(QUrl(TProgramInfo::VersionupMailmagazineUrl()));
}

void TFormMain::ActionUrlInsertExecute()
{
    TFormUrl dialog(this, -1);
    if (dialog.exec() == QDialog::Accepted)
        LoadRankingPages(dialog.FPageId);
}

void TFormMain::ActionUrlUpdateExecute()
{
    TFormUrl dialog(this, GetSelectedPageId());
    if (dialog.exec() == QDialog::Accepted)
        LoadRankingPages(dialog.FPageId);
}

void TFormMain::ActionUrlDeleteExecute()
{
    const int id = GetSelectedPageId();
    if (id == -1)
        return;
    if (!ConfirmYes(this, u"選択されているURLを削除します。\nよろしいですか？"_s))
        return;
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    DeleteRss(Connection(), id);
    LoadRankingPages(-1);
}

int TFormMain::GetSelectedPageId() const
{
    const int index = ListViewUrlItemIndex();
    if (index < 0 || index >= static_cast<int>(FRankingPages.size()))
        return -1;
    return FRankingPages[static_cast<std::size_t>(index)].ID;
}

// ---------------------------------------------------------------------------------------------
// Stopping

void TFormMain::closeEvent(QCloseEvent* Event)
{
    // A batch still pumping stops at its next poll; the window closes once it has unwound, so that
    // nothing it still uses goes away under it.
    if (FBusy) {
        FCancel = true;
        FCloseWhenIdle = true;
        TimerGetRss->stop();
        ActionTimer->setChecked(false);
        BtnCancel->setEnabled(false);
        StatusBar1->showMessage(StoppingMessage);
        Event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(Event);
}

bool TFormMain::StopRequested() const
{
    // A close waiting for the batch stops every step, whatever a step's start does to FCancel.
    return FCancel || FCloseWhenIdle || TApplication::QuitRequested();
}

void TFormMain::BatchEnded() noexcept
{
    FBusy = false;
    if (!FCloseWhenIdle)
        return;
    // From the event loop: the command that ended is still on its way out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FCloseWhenIdle = false;
            BtnCancel->setEnabled(true);
            close();
            // A quit that waited for the batch goes on now.
            if (TApplication::QuitRequested())
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void TFormMain::FormClose()
{
    if (!DataModule1)
        return;
    const QString name = DataModule1->GetDatabaseName();
    if (name.isEmpty())
        return;
    TConfig& config = TConfig::GetInstance();
    config.ProjectFileName = name;
    config.Save();
}

// ---------------------------------------------------------------------------------------------
// Lists

void TFormMain::LoadRankingPages(int Id)
{
    FRankingPages = GetRssList(Connection());
    FListViewUrlModel->SetItemCount(0);
    FListViewUrlModel->SetItemCount(static_cast<int>(FRankingPages.size()));
    if (Id == -1) {
        SetListViewUrlItemIndex(FRankingPages.empty() ? -1 : 0);
        return;
    }
    const auto found = std::find_if(FRankingPages.begin(), FRankingPages.end(),
                                    [Id](const TRss& page) { return page.ID == Id; });
    SetListViewUrlItemIndex(found == FRankingPages.end() ? -1
                                                         : static_cast<int>(found - FRankingPages.begin()));
}

QStringList TFormMain::ListViewUrlData(int Index) const
{
    const TRss& page = FRankingPages.at(static_cast<std::size_t>(Index));
    return {page.Name, page.WebUrl, page.Schedule.GetDescription(),
            FormatDateTime(u"yyyy/mm/dd hh:nn:ss"_s, page.Schedule.UpdatedAt)};
}

int TFormMain::ListViewUrlItemIndex() const
{
    const QModelIndexList rows = ListViewUrl->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFormMain::SetListViewUrlItemIndex(int Index)
{
    QItemSelectionModel* selection = ListViewUrl->selectionModel();
    if (Index < 0 || Index >= FListViewUrlModel->ItemCount()) {
        selection->clearSelection();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = FListViewUrlModel->index(Index, 0);
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListViewUrl->scrollTo(index);
}

void TFormMain::LoadShopUrls()
{
    const std::set<QString> codes = GetShopUrlSet(Connection());
    const QString kept = ComboBoxShopUrl->currentText();
    const QSignalBlocker blocker(ComboBoxShopUrl);
    ComboBoxShopUrl->clear();
    for (const QString& code : codes)
        ComboBoxShopUrl->addItem(code);
    // The same code first: codes that differ only in case are different shops.
    int index = ComboBoxShopUrl->findText(kept, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0)
        index = ComboBoxShopUrl->findText(kept, Qt::MatchFixedString);
    if (index < 0 && ComboBoxShopUrl->count() > 0)
        index = 0;
    ComboBoxShopUrl->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------

QWebEngineView* TFormMain::GetWebBrowser()
{
    if (!CppWebBrowser1) {
        CppWebBrowser1 = new QWebEngineView(FBrowserHolder);
        CppWebBrowser1->setObjectName(u"CppWebBrowser1"_s);
        CppWebBrowser1->setGeometry(0, 0, 10, 10);
        CppWebBrowser1->show();
    }
    return CppWebBrowser1;
}
