#pragma once
// The batch over the open database: the fetch step (feeds, items, pictures), the HTML step (one page
// per shop) and the upload step (FTP). It pumps the message queue at its poll points and reports
// its progress and status as signals; the picture of a ranking page is taken by the capture it is
// handed, as that needs the window's browser view.
#include "Model.h"
#include "TRss.h"
#include "TShop.h"
#include "TransferLimits.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace Db {
class Connection;
} // namespace Db

namespace Net {
class FtpClient;
} // namespace Net

enum class TPageValues;

// The marketplace's web-hosting FTP service (Rakuten GOLD).
inline const QString DefaultFtpHost = QStringLiteral("ftp.rakuten.ne.jp");
inline constexpr int DefaultFtpPort = 16910;

// Every batch run and every network transfer ends at its next poll once Check returns true: the
// program is quitting. A plain function, so that any thread may ask it.
void SetQuitCheck(bool (*Check)()) noexcept;

class TRankingBatch : public QObject
{
    Q_OBJECT

public:
    // True when the running step is to stop (the user cancelled); asked at every poll point.
    using TStopCheck = std::function<bool()>;
    // Takes the picture of the web page at Url and saves it as FileName (replaced whole or not at
    // all); every error is thrown.
    using TCapturePage = std::function<void(const QString& Url, const QString& FileName)>;

    TRankingBatch(Db::Connection& Connection, TStopCheck StopCheck, TCapturePage CapturePage,
                  QObject* Parent = nullptr);
    ~TRankingBatch() override;

    // The web-hosting FTP server the shops' pages go to.
    QString FtpHost = DefaultFtpHost;
    int FtpPort = DefaultFtpPort;
    // Time-outs of the feed downloads.
    Net::TransferLimits FeedLimits;

    // The stop check said so, or the program is quitting.
    bool StopRequested() const;

    // The fetch step over Pages. False when the capture folder cannot be made (a warning is
    // reported) or the run was stopped. Each page's work is committed or rolled back where it is
    // done, so nothing is left open on the connection; errors before the first page are thrown.
    bool FetchRankingDataCore(const std::vector<TRss>& Pages);
    // Sets the stored page's last fetch to now, unless the page is gone.
    void StampUpdatedAt(const TRss& Page);
    // Writes every shop's page into the HTML folder. False when the folder cannot be made (a
    // warning is reported); any other error is thrown, the pages written before it stay.
    bool MakeHtmlFiles();
    // Sends every shop's page that has a password to its FTP space. False when stopped; a shop's
    // error is reported as status and the next shop goes on.
    bool UploadHtmlFilesCore();

    // True when the folder exists or could be made with its parents; false for an empty name.
    static bool ForceFolder(const QString& Dir);

signals:
    void StatusChanged(const QString& Text);
    // A step's progress: Count steps to come, then one advance per step.
    void ProgressStarted(int Count);
    void ProgressAdvanced();
    // A problem the user must see before the run ends.
    void Warning(const QString& Text);

private:
    // The folders and the user's shop codes, read as a transaction of their own. False when the
    // capture folder cannot be made.
    bool LoadFetchSettings();
    // One page of the fetch step; false when the run was stopped.
    bool FetchPage(const TRss& Page, const Net::TransferLimits& Limits, const std::function<bool()>& Stopped);
    // The feed's new items of the user's shops, stored and committed, or rolled back on an error.
    // Returns the guids that could not be stored.
    QStringList StoreNewItems(TRakuenRankingRss& Feed, const TRakuenRankingRss::TItemDynArray& OwnItems);
    void CapturePicture(const TRss& Page, const TRakuenRankingRss& Feed);
    // The status text for a shop's page written with its values escaped or left out.
    static QString PageValuesText(const TShop& Shop, TPageValues Values);
    // False when the run was stopped once the server was reached.
    bool UploadShop(const TShop& Shop, const QString& File);
    QString DatabaseName() const;

    Db::Connection& FConnection;
    TStopCheck FStopCheck;
    TCapturePage FCapturePage;
    // What the running step reads at its start.
    TDBConfig FFolders;
    std::set<QString> FShopUrls;
    std::unique_ptr<Net::FtpClient> IdFTP1;
};
