// The main window's batch: the fetch, HTML and upload steps, their progress panel, and the
// commands and the timer that start them.
#include "UnitFormMain.h"

#include "TApplication.h"

#include "Connection.h"
#include "DateTime.h"
#include "DownloadText.h"
#include "Exceptions.h"
#include "MessageDlg.h"
#include "Model.h"
#include "PageCapture.h"
#include "Query.h"
#include "RankingRssRepository.h"
#include "SafeFile.h"
#include "THtmlMaker.h"
#include "TShop.h"
#include "UnitDataModule.h"
#include "UtilityCommon.h"
#include "UtilityVclUtils.h"
#include "WriteTransaction.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iterator>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString RemoteFolder = u"ravelstone"_s;
// The number of items a shop's page shows, whatever the shop's own output size says.
constexpr int HtmlItemRows = 20;
constexpr quint16 EucJpCodePage = 20932;

// Holds the busy flag for the lifetime of one entry point, also when an exception leaves it.
class TBusyGuard
{
public:
    explicit TBusyGuard(TFormMain& Form) : FForm(Form) { FForm.FBusy = true; }
    ~TBusyGuard() { FForm.BatchEnded(); }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    TFormMain& FForm;
};

void PumpMessages()
{
    QCoreApplication::processEvents();
}

QString IncludeTrailingPathDelimiter(const QString& Dir)
{
    return Dir.endsWith(u'/') ? Dir : Dir + u'/';
}

// The HTML folder with its delimiter; empty when none is set, so no page lands in the root.
QString HtmlFolder(Db::Connection& Connection)
{
    const QString dir = LoadDbConfig(Connection).WebPageDir;
    return dir.isEmpty() ? QString() : IncludeTrailingPathDelimiter(dir);
}

QString HtmlFileName(const QString& Dir, const QString& ShopUrl)
{
    return Dir.isEmpty() ? QString() : Dir + ShopUrl + u".html"_s;
}

void RollbackOpenTransaction(Db::Connection& Connection)
{
    if (Connection.InTransaction())
        Connection.Rollback();
}

// Written beside its final name and renamed over that, so a failed write (a full disk) leaves the
// previous page whole instead of a cut-off one that the upload would send.
void SaveHtmlFile(const QString& FileName, const QString& Text)
{
    SafeFile::Write(FileName, Utility::Common::TStringUtils::UnicodeToAnsi(Text, EucJpCodePage).Bytes);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

void TFormMain::ConnectBatchActions()
{
    const auto wire = [this](QAction* Action, void (TFormMain::*Handler)()) {
        connect(Action, &QAction::triggered, this, Handler);
        Action->setEnabled(true);
    };
    wire(ActionRssStart, &TFormMain::ActionRssStartExecute);
    wire(ActionRssMakeHtml, &TFormMain::ActionRssMakeHtmlExecute);
    wire(ActionRssUpload, &TFormMain::ActionRssUploadExecute);
    wire(ActionRssAll, &TFormMain::ActionRssAllExecute);
    wire(ActionTimer, &TFormMain::ActionTimerExecute);
    connect(TimerGetRss, &QTimer::timeout, this, &TFormMain::TimerGetRssTimer);
}

void TFormMain::ActionRssStartExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    FetchRankingData(FRankingPages);
}

void TFormMain::ActionRssMakeHtmlExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    MakeHtmlFiles();
}

void TFormMain::ActionRssUploadExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    UploadHtmlFiles();
}

void TFormMain::ActionRssAllExecute()
{
    if (FBusy)
        return;
    const TBusyGuard busy(*this);
    ProcessAll(FRankingPages);
}

void TFormMain::TimerGetRssTimer()
{
    if (FBusy)
        return;
    std::exception_ptr failure;
    {
        const TBusyGuard busy(*this);
        try {
            const TDateTime now = Now();
            std::vector<TRss> due;
            std::copy_if(FRankingPages.begin(), FRankingPages.end(), std::back_inserter(due),
                         [now](const TRss& Page) { return Page.Schedule.IsDue(now); });
            ProcessAll(std::move(due));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!failure)
        return;
    // The timer waits while the error is shown: a lasting fault must not open one more box
    // inside the last on every tick of an unattended run.
    TimerGetRss->stop();
    TApplication::ShowException(TApplication::ExceptionMessage(failure));
    if (ActionTimer->isChecked())
        TimerGetRss->start();
}

void TFormMain::ActionTimerExecute()
{
    // The check mark mirrors the timer; a click has already flipped the mark itself.
    const bool on = !TimerGetRss->isActive();
    ActionTimer->setChecked(on);
    if (on)
        TimerGetRss->start();
    else
        TimerGetRss->stop();
}

bool TFormMain::ProcessAll(std::vector<TRss> Pages)
{
    bool r = FetchRankingData(std::move(Pages));
    if (r)
        r = MakeHtmlFiles();
    if (r)
        r = UploadHtmlFiles();
    return r;
}

bool TFormMain::FetchRankingData(std::vector<TRss> Pages)
{
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    BeginProgress(static_cast<int>(Pages.size()));
    bool r = false;
    try {
        // A page cut off by an error or a stop keeps nothing half-stored, whatever closes the
        // connection next (closing commits).
        r = RollbackOnError(Connection(), [&] { return FetchRankingDataCore(Pages); });
        if (!r)
            RollbackOpenTransaction(Connection());
    } catch (...) {
        // The step's own error is the one to report.
        try {
            EndProgress();
        } catch (...) {
        }
        throw;
    }
    EndProgress();
    return r;
}

bool TFormMain::UploadHtmlFiles()
{
    // A close waiting for the batch still stops it.
    FCancel = FCloseWhenIdle;
    bool r = false;
    try {
        r = UploadHtmlFilesCore();
    } catch (...) {
        PanelProgress->hide();
        throw;
    }
    PanelProgress->hide();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Progress

void TFormMain::BeginProgress(int Count)
{
    CloseRankingData();
    FCancel = false;
    ProgressBarRss->setValue(0);
    ProgressBarRss->setRange(0, Count);
    PanelProgress->show();
}

void TFormMain::EndProgress()
{
    PanelProgress->hide();
    LoadRankingPages(-1);
}

bool TFormMain::ForceFolder(const QString& Dir)
{
    if (Dir.isEmpty())
        return false;
    if (QFileInfo(Dir).isDir())
        return true;
    return QDir().mkpath(Dir);
}

// ---------------------------------------------------------------------------------------------
// Fetch step

bool TFormMain::FetchRankingDataCore(const std::vector<TRss>& Pages)
{
    Db::Connection& connection = Connection();
    const TDBConfig config = LoadDbConfig(connection);
    if (!ForceFolder(config.CaptureDir)) {
        ShowWarning(this, u"キャプチャ画像の保存フォルダの作成に失敗しました。\n"_s + config.CaptureDir);
        return false;
    }
    const std::set<QString> shops = GetShopUrlSet(connection);
    RollbackOpenTransaction(connection);

    // Another database opened while the step pumps messages holds other pages under the same ids:
    // the run ends there rather than stamp or store into it.
    const QString database = DataModule1->GetDatabaseName();
    const auto stopped = [this, &database] {
        return StopRequested() || DataModule1->GetDatabaseName() != database;
    };
    // The download holds the thread: the window's messages go on through its polls, so that a
    // stop reaches it.
    Net::TransferLimits limits = FeedLimits;
    limits.Cancelled = [&stopped] {
        PumpMessages();
        return stopped();
    };

    for (const TRss& page : Pages) {
        try {
            ProgressBarRss->setValue(ProgressBarRss->value() + 1);
            StatusBar1->showMessage(u"ランキング情報の取得します。("_s + page.Name + u")"_s);
            PumpMessages();
            if (stopped())
                return false;
            const QString text = DownloadText(page.RssUrl, limits);
            // Before reading: a feed that cannot be read waits for its next due time.
            StampUpdatedAt(page);
            TRakuenRankingRss feed = ParseRankingRss(text);

            TRakuenRankingRss::TItemDynArray ownItems;
            for (const TRakuenRankingRss::TItem& item : feed.Item) {
                PumpMessages();
                if (stopped())
                    return false;
                if (shops.count(item.shopurl) > 0)
                    ownItems.push_back(item);
            }
            if (ownItems.empty())
                continue;
            feed.Item = TRakuenRankingRssRepository::GetNonSavedItem(connection, feed, ownItems);
            QStringList tooLongGuids;
            TRakuenRankingRssRepository::Store(connection, feed, &tooLongGuids);

            try {
                const QString file = MakeCaptureFileName(config.CaptureDir, page.Name, feed.lastBuildDate);
                if (!QFileInfo::exists(file)) {
                    StatusBar1->showMessage(u"キャプチャ画像を取得します。"_s);
                    PumpMessages();
                    CaptureRankingPage(page.WebUrl, file);
                }
            } catch (...) {
                StatusBar1->showMessage(u"キャプチャ画像の取得に失敗しました。"_s +
                                        ExceptionMessage(std::current_exception()));
                PumpMessages();
            }
            // Said last, so that the picture's texts do not hide it.
            if (!tooLongGuids.isEmpty())
                StatusBar1->showMessage(u"GUIDが長すぎるため保存できない商品がありました。("_s + page.Name +
                                        u" "_s + QString::number(tooLongGuids.size()) + u"件)"_s);
        } catch (...) {
            const QString message = ExceptionMessage(std::current_exception());
            try {
                RollbackOpenTransaction(connection);
            } catch (...) {
                // A connection that cannot even roll back fails the next page on its own.
            }
            StatusBar1->showMessage(message);
        }
    }
    // A stop during the last page ends the chain as well.
    return !stopped();
}

void TFormMain::StampUpdatedAt(TRss Page)
{
    // The page as it is stored now: the user may have edited or deleted it while the step pumped
    // messages, and saving the copy from the start of the run would undo that edit.
    TRss current = GetRss(Connection(), Page.ID);
    if (current.ID != Page.ID)
        return;
    current.Schedule.UpdatedAt = Now();
    SaveRss(Connection(), current);
}

void TFormMain::CaptureRankingPage(const QString& Url, const QString& FileName)
{
    const std::unique_ptr<TJPEGImage> image = CapturePage(
        GetWebBrowser(), Url, CaptureSettleSeconds, CaptureLoadTimeoutMs, [this] { return StopRequested(); });
    image->SaveToFile(FileName);
}

// ---------------------------------------------------------------------------------------------
// HTML step

bool TFormMain::MakeHtmlFiles()
{
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    const QString dir = HtmlFolder(Connection());
    if (!ForceFolder(dir)) {
        ShowWarning(this, u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s + dir);
        return false;
    }
    THtmlMaker maker;
    const std::vector<TShop> shops = GetShopList(Connection());
    for (const TShop& shop : shops) {
        StatusBar1->showMessage(shop.ShopUrl + u" のHTMLファイルを作成します。"_s);
        PumpMessages();
        const std::vector<TItem> items =
            GetShopItems(Connection(), shop.ShopUrl, shop.OutputRank, HtmlItemRows);
        const QString tail = shop.GetHtmlTailText();
        const QString head = shop.GetHtmlHeadText();
        const QStringList lines = maker.Make(head, shop.HtmlItem, tail, items);
        SaveHtmlFile(HtmlFileName(dir, shop.ShopUrl), StringListText(lines));
    }
    StatusBar1->showMessage(u"HTMLファイルを作成しました。"_s);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Upload step

bool TFormMain::UploadHtmlFilesCore()
{
    const QString dir = HtmlFolder(Connection());
    const std::vector<TShop> shops = GetShopList(Connection());
    ProgressBarRss->setValue(0);
    ProgressBarRss->setRange(0, static_cast<int>(shops.size()));
    PanelProgress->show();
    PumpMessages();

    for (const TShop& shop : shops) {
        ProgressBarRss->setValue(ProgressBarRss->value() + 1);
        PumpMessages();
        if (StopRequested())
            return false;
        if (shop.FtpPassword.isEmpty())
            continue;
        const QString file = HtmlFileName(dir, shop.ShopUrl);
        if (!QFileInfo(file).isFile())
            continue;
        StatusBar1->showMessage(u"アップロード："_s + shop.ShopUrl);
        PumpMessages();

        IdFTP1.Host = FtpHost;
        IdFTP1.Username = shop.ShopUrl;
        IdFTP1.Password = shop.FtpPassword;
        IdFTP1.Port = FtpPort;
        IdFTP1.Passive = true;
        IdFTP1.Limits.Cancelled = [this] {
            PumpMessages();
            return StopRequested();
        };
        try {
            IdFTP1.Connect();
            PumpMessages();
            if (StopRequested()) {
                IdFTP1.Disconnect();
                return false;
            }
            const std::vector<Net::FtpListItem> listing = IdFTP1.List();
            const bool folderExists =
                std::any_of(listing.begin(), listing.end(), [](const Net::FtpListItem& Item) {
                    return Item.ItemType == Net::FtpListItem::TItemType::Directory &&
                           Item.Name == RemoteFolder;
                });
            if (!folderExists)
                IdFTP1.MakeDir(RemoteFolder);
            IdFTP1.ChangeDir(RemoteFolder);
            if (IdFTP1.Put(file, QFileInfo(file).fileName()) == Net::FtpClient::TPutMethod::StoredDirectly) {
                StatusBar1->showMessage(u"アップロード："_s + shop.ShopUrl +
                                        u"（サーバーが名前の変更を受け付けないため、直接上書きしました）"_s);
                PumpMessages();
            }
            IdFTP1.Disconnect();
        } catch (...) {
            StatusBar1->showMessage(u"アップロードエラー:"_s + ExceptionMessage(std::current_exception()));
            PumpMessages();
            if (IdFTP1.Connected())
                IdFTP1.Disconnect();
        }
    }
    return true;
}
