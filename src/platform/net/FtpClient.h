#pragma once
// An FTP client over libcurl in the shape the upload expects: connect (which logs in), list the
// current folder, make and change folders, store a file, disconnect. The control connection is
// kept between the calls; the current folder is remembered here and is relative to the login
// folder. Every failure throws ENetworkError (or EInOutError for the local file).
#include "TransferLimits.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace Net {

class CurlEasy;

struct FtpListItem
{
    enum class TItemType { File, Directory, Other };
    QString Name;
    TItemType ItemType = TItemType::File;
};

// One LIST answer, Unix style ("drwxr-xr-x 2 u g 4096 Jan 1 00:00 name") or DOS style
// ("01-01-20 00:00AM <DIR> name"); lines of neither kind, and "." and "..", are left out.
std::vector<FtpListItem> ParseFtpListing(const QByteArray& Listing);

class FtpClient
{
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    // Data connections from the client to the server (PASV); otherwise the server connects (PORT).
    bool Passive = true;
    // Files go with TYPE A (the server stores its own line ends), otherwise with TYPE I.
    bool TransferAscii = true;
    // TotalTime starts at UploadTimeLimit and bounds each call's exchange on its own.
    TransferLimits Limits;

    // Logs in; the current folder becomes the login folder.
    void Connect();
    bool Connected() const;
    // Closes the control connection (sends QUIT when it is still up, without waiting for the
    // answer). Never throws.
    void Disconnect();

    // The entries of the current folder.
    std::vector<FtpListItem> List();
    void MakeDir(const QString& Name);
    // Fails when there is no such folder.
    void ChangeDir(const QString& Name);
    enum class TPutMethod { Renamed, StoredDirectly };
    // Stores LocalFile as RemoteName in the current folder. The file goes up under a temporary name
    // in that folder and is renamed over RemoteName once complete, so a broken transfer leaves an
    // existing RemoteName as it was; the temporary file is then deleted (when the server still
    // answers). A server that refuses the rename gets the file stored under RemoteName itself, as
    // StoredDirectly says; a transfer broken then can leave RemoteName cut off.
    TPutMethod Put(const QString& LocalFile, const QString& RemoteName);

    // The current folder, relative to the login folder; empty for the login folder itself.
    QString CurrentDir() const { return FDirs.join(u'/'); }

private:
    CurlEasy& Easy();
    // The address of the current folder (with a trailing '/'), or of Name inside it.
    QString FolderUrl(const QStringList& Dirs) const;
    QString FileUrl(const QString& Name) const;
    // A request on the open control connection with the common options set.
    void Prepare(const QString& Url);
    // Sends Commands after changing into the current folder; no transfer.
    void RunCommands(const QList<QByteArray>& Commands);
    void Store(QIODevice& Source, qint64 Size, const QString& RemoteName);
    // False when the server refuses the rename; throws when the connection fails.
    bool Rename(const QString& From, const QString& To);
    // Best effort, never throws: what is left behind does no harm.
    void DeleteQuietly(const QString& Name) noexcept;

    std::unique_ptr<CurlEasy> FEasy;
    QStringList FDirs;
    QByteArray FReply;
};

} // namespace Net
