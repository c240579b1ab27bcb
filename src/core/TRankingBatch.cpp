#include "TRankingBatch.h"

#include "Connection.h"
#include "DateTime.h"
#include "DownloadText.h"
#include "Exceptions.h"
#include "FtpClient.h"
#include "PageCapture.h"
#include "PathDelimiter.h"
#include "RankingRssRepository.h"
#include "SafeFile.h"
#include "THtmlMaker.h"
#include "UtilityCommon.h"
#include "WriteTransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString RemoteFolder = u"ravelstone"_s;
// The number of items a shop's page shows, whatever the shop's own output size says.
constexpr int HtmlItemRows = 20;

void PumpMessages()
{
    QCoreApplication::processEvents();
}

void RollbackOpenTransaction(Db::Connection& Connection)
{
    if (Connection.InTransaction())
        Connection.Rollback();
}

// A read of the step as a transaction of its own, ended once the rows are in hand, so that no
// transaction stays open while the step pumps messages or waits on the network.
template <typename Work> auto ReadAlone(Db::Connection& Connection, Work&& work) -> decltype(work())
{
    return RollbackOnError(Connection, [&] {
        auto result = work();
        RollbackOpenTransaction(Connection);
        return result;
    });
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

// Written beside its final name and renamed over that, so a failed write (a full disk) leaves the
// previous page whole instead of a cut-off one that the upload would send.
void SaveHtmlFile(const QString& FileName, const QString& Text)
{
    SafeFile::Write(FileName,
                    Utility::Common::TStringUtils::UnicodeToAnsi(Text, THtmlMaker::PageCodePage).Bytes);
}

} // namespace

void SetQuitCheck(bool (*Check)()) noexcept
{
    Net::SetProcessAbortCheck(Check);
}

TRankingBatch::TRankingBatch(Db::Connection& Connection, TStopCheck StopCheck, TCapturePage CapturePage,
                             QObject* Parent)
    : QObject(Parent), FConnection(Connection), FStopCheck(std::move(StopCheck)),
      FCapturePage(std::move(CapturePage)), IdFTP1(std::make_unique<Net::FtpClient>())
{
}

TRankingBatch::~TRankingBatch() = default;

bool TRankingBatch::StopRequested() const
{
    return Net::ProcessAbortRequested() || (FStopCheck && FStopCheck());
}

bool TRankingBatch::ForceFolder(const QString& Dir)
{
    if (Dir.isEmpty())
        return false;
    if (QFileInfo(Dir).isDir())
        return true;
    return QDir().mkpath(Dir);
}

QString TRankingBatch::DatabaseName() const
{
    return FConnection.Params().Value(u"Database"_s);
}

// ---------------------------------------------------------------------------------------------
// Fetch step

bool TRankingBatch::FetchRankingDataCore(const std::vector<TRss>& Pages)
{
    if (!LoadFetchSettings())
        return false;

    // Another database opened while the step pumps messages holds other pages under the same ids:
    // the run ends there rather than stamp or store into it.
    const QString database = DatabaseName();
    const auto stopped = [this, &database] {
        return StopRequested() || DatabaseName() != database;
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
            emit ProgressAdvanced();
            emit StatusChanged(u"ランキング情報の取得します。("_s + page.Name + u")"_s);
            PumpMessages();
            if (stopped())
                return false;
            if (!FetchPage(page, limits, stopped))
                return false;
        } catch (...) {
            // The page's work was rolled back where it failed; the next page goes on.
            emit StatusChanged(ExceptionMessage(std::current_exception()));
        }
    }
    // A stop during the last page ends the chain as well.
    return !stopped();
}

bool TRankingBatch::LoadFetchSettings()
{
    FFolders = ReadAlone(FConnection, [this] { return LoadDbConfig(FConnection); });
    if (!ForceFolder(FFolders.CaptureDir)) {
        emit Warning(u"キャプチャ画像の保存フォルダの作成に失敗しました。\n"_s + FFolders.CaptureDir);
        return false;
    }
    FShopUrls = ReadAlone(FConnection, [this] { return GetShopUrlSet(FConnection); });
    return true;
}

bool TRankingBatch::FetchPage(const TRss& Page, const Net::TransferLimits& Limits,
                              const std::function<bool()>& Stopped)
{
    const QString text = DownloadText(Page.RssUrl, Limits);
    // Before reading: a feed that cannot be read waits for its next due time.
    StampUpdatedAt(Page);
    TRakuenRankingRss feed = ParseRankingRss(text);

    TRakuenRankingRss::TItemDynArray ownItems;
    for (const TRakuenRankingRss::TItem& item : feed.Item) {
        PumpMessages();
        if (Stopped())
            return false;
        if (FShopUrls.count(item.shopurl) > 0)
            ownItems.push_back(item);
    }
    if (ownItems.empty())
        return true;
    const QStringList tooLongGuids = StoreNewItems(feed, ownItems);
    CapturePicture(Page, feed);
    // Said last, so that the picture's texts do not hide it.
    if (!tooLongGuids.isEmpty())
        emit StatusChanged(u"GUIDが長すぎるため保存できない商品がありました。("_s + Page.Name + u" "_s +
                           QString::number(tooLongGuids.size()) + u"件)"_s);
    return true;
}

void TRankingBatch::StampUpdatedAt(const TRss& Page)
{
    // The page as it is stored now: the user may have edited or deleted it while the step pumped
    // messages, and saving the copy from the start of the run would undo that edit.
    CommitOrRollback(FConnection, [&] {
        TRss current = GetRss(FConnection, Page.ID);
        if (current.ID != Page.ID)
            return;
        current.Schedule.UpdatedAt = Now();
        SaveRss(FConnection, current);
    });
}

QStringList TRankingBatch::StoreNewItems(TRakuenRankingRss& Feed,
                                         const TRakuenRankingRss::TItemDynArray& OwnItems)
{
    // A page cut off by an error keeps nothing half-stored.
    QStringList tooLongGuids;
    CommitOrRollback(FConnection, [&] {
        Feed.Item = TRakuenRankingRssRepository::GetNonSavedItem(FConnection, Feed, OwnItems);
        TRakuenRankingRssRepository::Store(FConnection, Feed, &tooLongGuids);
    });
    return tooLongGuids;
}

void TRankingBatch::CapturePicture(const TRss& Page, const TRakuenRankingRss& Feed)
{
    try {
        const QString file = MakeCaptureFileName(FFolders.CaptureDir, Page.Name, Feed.lastBuildDate, Page.ID);
        if (QFileInfo::exists(file))
            return;
        emit StatusChanged(u"キャプチャ画像を取得します。"_s);
        PumpMessages();
        FCapturePage(Page.WebUrl, file);
    } catch (...) {
        emit StatusChanged(u"キャプチャ画像の取得に失敗しました。"_s +
                           ExceptionMessage(std::current_exception()));
        PumpMessages();
    }
}

// ---------------------------------------------------------------------------------------------
// HTML step

bool TRankingBatch::MakeHtmlFiles()
{
    const QString dir = ReadAlone(FConnection, [this] { return HtmlFolder(FConnection); });
    if (!ForceFolder(dir)) {
        emit Warning(u"HTMLファイルの保存フォルダの作成に失敗しました。\n"_s + dir);
        return false;
    }
    THtmlMaker maker;
    const std::vector<TShop> shops = ReadAlone(FConnection, [this] { return GetShopList(FConnection); });
    QStringList unsafePages;
    for (const TShop& shop : shops) {
        emit StatusChanged(shop.ShopUrl + u" のHTMLファイルを作成します。"_s);
        PumpMessages();
        const std::vector<TItem> items = ReadAlone(FConnection, [&] {
            return GetShopItems(FConnection, shop.ShopUrl, shop.OutputRank, HtmlItemRows);
        });
        const QString tail = shop.GetHtmlTailText();
        const QString head = shop.GetHtmlHeadText();
        const QStringList lines = maker.Make(head, shop.HtmlItem, tail, items);
        SaveHtmlFile(HtmlFileName(dir, shop.ShopUrl), StringListText(lines));
        if (maker.PageValues() != TPageValues::Sanitised)
            unsafePages << PageValuesText(shop, maker.PageValues());
    }
    emit StatusChanged(u"HTMLファイルを作成しました。"_s);
    // After the step's closing text, so that the status bar keeps showing what was left out.
    for (const QString& text : unsafePages) {
        emit StatusChanged(text);
        PumpMessages();
    }
    return true;
}

QString TRankingBatch::PageValuesText(const TShop& Shop, TPageValues Values)
{
    return (Values == TPageValues::Escaped
                ? u"危険な値を含むため、すべての値をエスケープしてHTMLファイルを作成しました。("_s
                : u"危険な値を含むため、値を入れずにHTMLファイルを作成しました。("_s) +
           Shop.ShopUrl + u")"_s;
}

// ---------------------------------------------------------------------------------------------
// Upload step

bool TRankingBatch::UploadHtmlFilesCore()
{
    const QString dir = ReadAlone(FConnection, [this] { return HtmlFolder(FConnection); });
    const std::vector<TShop> shops = ReadAlone(FConnection, [this] { return GetShopList(FConnection); });
    emit ProgressStarted(static_cast<int>(shops.size()));
    PumpMessages();

    for (const TShop& shop : shops) {
        emit ProgressAdvanced();
        PumpMessages();
        if (StopRequested())
            return false;
        if (shop.FtpPassword.isEmpty())
            continue;
        const QString file = HtmlFileName(dir, shop.ShopUrl);
        if (!QFileInfo(file).isFile())
            continue;
        emit StatusChanged(u"アップロード："_s + shop.ShopUrl);
        PumpMessages();
        if (!UploadShop(shop, file))
            return false;
    }
    return true;
}

bool TRankingBatch::UploadShop(const TShop& Shop, const QString& File)
{
    Net::FtpClient& ftp = *IdFTP1;
    ftp.Host = FtpHost;
    ftp.Username = Shop.ShopUrl;
    ftp.Password = Shop.FtpPassword;
    ftp.Port = FtpPort;
    ftp.Passive = true;
    ftp.Limits.Cancelled = [this] {
        PumpMessages();
        return StopRequested();
    };
    try {
        ftp.Connect();
        PumpMessages();
        if (StopRequested()) {
            ftp.Disconnect();
            return false;
        }
        const std::vector<Net::FtpListItem> listing = ftp.List();
        const bool folderExists =
            std::any_of(listing.begin(), listing.end(), [](const Net::FtpListItem& Item) {
                return Item.ItemType == Net::FtpListItem::TItemType::Directory && Item.Name == RemoteFolder;
            });
        if (!folderExists)
            ftp.MakeDir(RemoteFolder);
        ftp.ChangeDir(RemoteFolder);
        if (ftp.Put(File, QFileInfo(File).fileName()) == Net::FtpClient::TPutMethod::StoredDirectly) {
            emit StatusChanged(u"アップロード："_s + Shop.ShopUrl +
                               u"（サーバーが名前の変更を受け付けないため、直接上書きしました）"_s);
            PumpMessages();
        }
        ftp.Disconnect();
    } catch (...) {
        emit StatusChanged(u"アップロードエラー:"_s + ExceptionMessage(std::current_exception()));
        PumpMessages();
        if (ftp.Connected())
            ftp.Disconnect();
    }
    return true;
}
