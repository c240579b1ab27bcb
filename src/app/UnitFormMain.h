#pragma once
// The main window: one set of commands behind the menu bar and the tool bar, the list of ranking
// pages, the data grid's tab, the progress panel and the status bar; and the start-up that puts
// a database on the connection before anything else uses it.
#include "TRss.h"

#include <QAbstractTableModel>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QWebEngineView;
class TGetRankingDataThread;
class TRankingBatch;

namespace Db {
class Connection;
class Query;
class Transaction;
} // namespace Db

// A list whose rows the window keeps: the model only knows how many there are and asks for the
// texts of a row when the view draws it.
class TOwnerDataListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct TColumn
    {
        QString Caption;
        int Width;
        Qt::Alignment Alignment;
    };
    using TRowTexts = std::function<QStringList(int Index)>;

    TOwnerDataListModel(std::vector<TColumn> Columns, TRowTexts RowTexts, QObject* Parent);

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    const std::vector<TColumn>& Columns() const { return FColumns; }
    int ItemCount() const { return FItemCount; }
    // Every row is asked for again.
    void SetItemCount(int Count);

private:
    std::vector<TColumn> FColumns;
    TRowTexts FRowTexts;
    int FItemCount = 0;
};

class TFormMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMain(QWidget* Owner = nullptr);
    ~TFormMain() override;

    // The ranking pages of the list, in id order; the list shows them by position.
    std::vector<TRss> FRankingPages;
    // A batch command is running.
    bool FBusy = false;
    // The user asked the running step to stop.
    bool FCancel = false;
    // The window was closed while a batch ran: it closes once the batch has unwound.
    bool FCloseWhenIdle = false;
    // The data grid's query and its read-only transaction; they exist once a database is open.
    std::unique_ptr<Db::Transaction> FDTransactionReadOnly;
    std::unique_ptr<Db::Query> FDQueryRankingData;

    // Commands. Those whose handlers are not there yet stay disabled.
    QAction* ActionFileOpen;
    QAction* ActionRssStart;
    QAction* ActionRssMakeHtml;
    QAction* ActionRssUpload;
    QAction* ActionRssAll;
    QAction* ActionTimer;
    QAction* ActionFolderOpenCapture;
    QAction* ActionFolderOpenHtml;
    QAction* ActionFileConfig;
    QAction* ActionConfigShop;
    QAction* ActionMaintenanceDeleteOld;
    QAction* ActionMaintenanceDefrag;
    QAction* ActionHelpShow;
    QAction* ActionHelpVersion;
    QAction* ActionHelpWebSite;
    QAction* ActionHelpShowVersionupMailmagazine;
    QAction* ActionUrlInsert;
    QAction* ActionUrlUpdate;
    QAction* ActionUrlDelete;
    QAction* ActionRankingDataReload;
    QAction* ActionRankingDataSaveToCsv;

    QMenu* MenuFile;
    QMenu* MenuRankingData;
    QMenu* MenuFolder;
    QMenu* MenuConfig;
    QMenu* MenuMaintenance;
    QMenu* MenuHelp;
    QToolBar* ToolBar1;

    QWidget* PanelProgress;
    QProgressBar* ProgressBarRss;
    QPushButton* BtnCancel;

    QTabWidget* PageControl1;
    QWidget* TabSheetRankingPage;
    QTableView* ListViewUrl;
    QPushButton* BtnUrlInsert;
    QPushButton* BtnUrlUpdate;
    QPushButton* BtnUrlDelete;
    QWidget* TabSheetRankingData;
    QWidget* PanelRankingDataControl;
    QComboBox* ComboBoxShopUrl;
    QLabel* LabelRankingDataCount;
    QLineEdit* EditRankingDataCount;
    QPushButton* BtnRankingDataReload;
    QPushButton* BtnRankingDataSaveToCsv;
    QTableView* DBGridRankingData;
    QFileDialog* SaveDialogCsv;

    QStatusBar* StatusBar1;
    // The one-minute timer of the batch; off at start.
    QTimer* TimerGetRss;

    // Start-up, run once on the first idle moment after the window shows.
    void OnFirstIdle();
    // True while the first-idle start-up has not run yet.
    bool FirstIdlePending() const { return FFirstIdlePending; }
    bool OpenLastDatabase();
    bool OpenDatabase(const QString& Path);
    bool ShowStartupDialog();
    bool CheckDatabaseVersion();
    bool SelectOtherDatabase();
    void UpdateCaption();
    // Keeps the open database's path in the settings file.
    void FormClose();
    void ActionFileOpenExecute();
    void ActionConfigShopExecute();
    void ActionFileConfigExecute();
    // Open the output folder in the desktop's file manager, creating it when missing; a folder that
    // cannot be made is not opened.
    void ActionFolderOpenCaptureExecute();
    void ActionFolderOpenHtmlExecute();
    void OpenOutputFolder(const QString& Dir);
    void BtnCancelClick();
    // The running batch is to stop: cancelled, the window waits to close, or the program is quitting.
    bool StopRequested() const;
    // Clears the busy flag at the end of an entry point; a close that waited for it follows.
    void BatchEnded() noexcept;

    // Maintenance: pruning and the compaction behind its hidden entry. Both refuse while a batch
    // runs.
    void ActionMaintenanceDeleteOldExecute();
    void ActionMaintenanceDefragExecute();
    // Help: the contents, the version box, the product's page and its mail-magazine page.
    void ActionHelpShowExecute();
    void ActionHelpVersionExecute();
    void ActionHelpWebSiteExecute();
    void ActionHelpShowVersionupMailmagazineExecute();
    // The help topic of the upgrade question.
    static constexpr int UpgradeHelpContext = 8;

    // Ranking-page commands: add, edit (also the list's double-click), delete after a question.
    void ActionUrlInsertExecute();
    void ActionUrlUpdateExecute();
    void ActionUrlDeleteExecute();
    // The id of the selected page; -1 when no row is selected.
    int GetSelectedPageId() const;

    // Reloads the pages and selects the one with that id; -1 selects the first row.
    void LoadRankingPages(int Id);
    // The texts of one row of the page list.
    QStringList ListViewUrlData(int Index) const;
    // The selected row of the page list, -1 when none.
    int ListViewUrlItemIndex() const;
    void SetListViewUrlItemIndex(int Index);
    // Refills the shop selector, keeping the selected code when it is still there.
    void LoadShopUrls();

    // The data grid (bodies in UnitFormMainData.cpp). A reload opens the grid's query on a worker
    // thread; a close of the query waits for a running open.
    void ActionRankingDataReloadExecute();
    void ActionRankingDataSaveToCsvExecute();
    void FDQueryRankingDataBeforeOpen();
    void FDQueryRankingDataAfterClose();
    // True from a reload until its rows are shown.
    bool RankingDataLoading() const { return FRankingDataLoading; }
    // Waits for a running reload, then closes the grid's query.
    void CloseRankingData();

    // The hidden browser view the page capture renders in; made on first use.
    QWebEngineView* GetWebBrowser();

    // The batch: fetch the feeds, write the shops' HTML pages, upload them. The steps run in the
    // batch object; the window guards the commands against overlapping and shows the steps'
    // progress, status and warnings. The bodies are in UnitFormMainBatch.cpp.
    void ActionRssStartExecute();
    void ActionRssMakeHtmlExecute();
    void ActionRssUploadExecute();
    void ActionRssAllExecute();
    void TimerGetRssTimer();
    void ActionTimerExecute();
    // Each works on its own copy of the pages, so that a reload of the list cannot disturb it.
    bool ProcessAll(std::vector<TRss> Pages);
    bool FetchRankingData(std::vector<TRss> Pages);
    bool UploadHtmlFiles();
    // False when the capture folder cannot be made or the run was stopped.
    bool FetchRankingDataCore(const std::vector<TRss>& Pages);
    void CaptureRankingPage(const QString& Url, const QString& FileName);
    // False when the HTML folder cannot be made.
    bool MakeHtmlFiles();
    // False when the user cancelled.
    bool UploadHtmlFilesCore();
    void BeginProgress(int Count);
    void EndProgress();

    // The batch on the program's connection, with its FTP server and transfer limits; made on
    // first use, as the connection comes after the window.
    TRankingBatch& Batch();
    // How long a loaded ranking page may settle before its picture is taken.
    int CaptureSettleSeconds = 10;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateActions();
    void ConnectBatchActions();
    void CreateMenus();
    void CreateToolBar();
    QWidget* CreateProgressPanel();
    QWidget* CreateRankingPageTab();
    QWidget* CreateRankingDataTab();
    void BindRankingDataQuery();
    QTableView* CreateRankingDataGrid(QWidget* Parent);
    void RankingDataOpened(const std::vector<QStringList>& Rows);
    void WaitRankingDataThread();
    void RestoreDatabase(const QString& Path);
    static Db::Connection& Connection();

    TOwnerDataListModel* FListViewUrlModel;
    TOwnerDataListModel* FRankingDataModel = nullptr;
    std::vector<QStringList> FRankingDataRows;
    std::unique_ptr<TGetRankingDataThread> FGetRankingDataThread;
    bool FRankingDataLoading = false;
    QWidget* FBrowserHolder;
    QWebEngineView* CppWebBrowser1 = nullptr;
    TRankingBatch* FBatch = nullptr;
    bool FFirstIdlePending = true;
    bool FFirstIdleScheduled = false;
};
