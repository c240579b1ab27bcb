#include "FtpClient.h"

#include "CurlEasy.h"
#include "Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace Net {

namespace {

FtpListItem::TItemType UnixItemType(QChar Kind)
{
    if (Kind == u'd')
        return FtpListItem::TItemType::Directory;
    if (Kind == u'-')
        return FtpListItem::TItemType::File;
    return FtpListItem::TItemType::Other;
}

bool ParseUnixLine(const QString& Line, FtpListItem& Item)
{
    // Mode, links, owner (and group), size, month, day, time or year, then the name as it is.
    static const QRegularExpression unix(QStringLiteral(
        R"(^([-dlbcps])[-rwxsStTl]{9}\S*\s+\d+\s+(?:\S+\s+){1,2}\d+\s+\S{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    const QRegularExpressionMatch match = unix.match(Line);
    if (!match.hasMatch())
        return false;
    Item.ItemType = UnixItemType(match.captured(1).at(0));
    Item.Name = match.captured(2);
    if (Item.ItemType == FtpListItem::TItemType::Other && match.captured(1) == u"l") {
        const qsizetype arrow = Item.Name.indexOf(QStringLiteral(" -> "));
        if (arrow >= 0)
            Item.Name.truncate(arrow);
    }
    return true;
}

bool ParseDosLine(const QString& Line, FtpListItem& Item)
{
    static const QRegularExpression dos(
        QStringLiteral(R"(^\d{2}-\d{2}-\d{2,4}\s+\d{1,2}:\d{2}(?:[AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch match = dos.match(Line);
    if (!match.hasMatch())
        return false;
    Item.ItemType =
        match.captured(1) == u"<DIR>" ? FtpListItem::TItemType::Directory : FtpListItem::TItemType::File;
    Item.Name = match.captured(2);
    return true;
}

QString EncodedSegment(const QString& Name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(Name));
}

// Clears a pointer option when the object it points to goes.
class PointerOptionReset
{
public:
    PointerOptionReset(CURL* Handle, CURLoption Option) : FHandle(Handle), FOption(Option) {}
    ~PointerOptionReset() { curl_easy_setopt(FHandle, FOption, static_cast<void*>(nullptr)); }
    PointerOptionReset(const PointerOptionReset&) = delete;
    PointerOptionReset& operator=(const PointerOptionReset&) = delete;

private:
    CURL* FHandle;
    CURLoption FOption;
};

size_t ReadFromDevice(char* Buffer, size_t Size, size_t Count, void* UserData)
{
    auto* device = static_cast<QIODevice*>(UserData);
    const qint64 read = device->read(Buffer, static_cast<qint64>(Size * Count));
    if (read < 0)
        return CURL_READFUNC_ABORT;
    return static_cast<size_t>(read);
}

// Short and fixed: it fits wherever the page's name fits, and one left behind by a broken run is
// overwritten by the next upload instead of piling up.
constexpr QStringView UploadTemporaryName = u"ravelstone-upload.tmp";

// A command ends at a line break: a name holding one would smuggle in a command of its own.
QByteArray Command(const char* Verb, const QString& Name)
{
    if (Name.contains(u'\r') || Name.contains(u'\n') || Name.contains(QChar(u'\0')))
        throw ENetworkError(
            QStringLiteral("The name \"%1\" cannot be sent to the FTP server: it holds a line break.")
                .arg(Name));
    return QByteArray(Verb) + ' ' + Name.toUtf8();
}

// What goes on the wire, readable from the start as often as needed. In ASCII type libcurl turns
// every LF into CR LF; CR LF in the file would go out as CR CR LF, so line ends are handed over as
// bare LF.
class TUploadSource
{
public:
    TUploadSource(const QString& FileName, bool Ascii) : FFileName(FileName), FFile(FileName), FAscii(Ascii)
    {
        if (!FFile.open(QIODevice::ReadOnly))
            throw EFOpenError(
                QStringLiteral("The file \"%1\" cannot be opened: %2").arg(FileName, FFile.errorString()));
        if (!FAscii)
            return;
        FText = FFile.readAll();
        if (FFile.error() != QFileDevice::NoError)
            throw ReadError();
        FText.replace("\r\n", "\n");
        FBuffer.setBuffer(&FText);
        FBuffer.open(QIODevice::ReadOnly);
    }

    QIODevice& Rewound()
    {
        QIODevice& device = FAscii ? static_cast<QIODevice&>(FBuffer) : FFile;
        if (!device.seek(0))
            throw ReadError();
        return device;
    }
    // Unknown in ASCII type: the line ends grow on the wire.
    qint64 Size() const { return FAscii ? -1 : FFile.size(); }

private:
    EInOutError ReadError() const
    {
        return EInOutError(
            QStringLiteral("The file \"%1\" cannot be read: %2").arg(FFileName, FFile.errorString()));
    }

    QString FFileName;
    QFile FFile;
    bool FAscii;
    QByteArray FText;
    QBuffer FBuffer;
};

} // namespace

std::vector<FtpListItem> ParseFtpListing(const QByteArray& Listing)
{
    std::vector<FtpListItem> items;
    for (QByteArray line : Listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        FtpListItem item;
        const QString text = ProtocolText(line);
        if (!ParseUnixLine(text, item) && !ParseDosLine(text, item))
            continue;
        if (item.Name == u"." || item.Name == u"..")
            continue;
        items.push_back(std::move(item));
    }
    return items;
}

FtpClient::FtpClient()
{
    Limits.TotalTime = UploadTimeLimit;
}

FtpClient::~FtpClient()
{
    Disconnect();
}

CurlEasy& FtpClient::Easy()
{
    if (!FEasy)
        throw ENetworkError(QStringLiteral("Not connected to the FTP server %1.").arg(Host));
    return *FEasy;
}

QString FtpClient::FolderUrl(const QStringList& Dirs) const
{
    QString url = QStringLiteral("ftp://%1:%2/").arg(Host, QString::number(Port));
    for (const QString& dir : Dirs)
        url += EncodedSegment(dir) + u'/';
    return url;
}

QString FtpClient::FileUrl(const QString& Name) const
{
    return FolderUrl(FDirs) + EncodedSegment(Name);
}

void FtpClient::Prepare(const QString& Url)
{
    CurlEasy& easy = Easy();
    easy.SetUrl(Url);
    easy.SetOption(CURLOPT_NOBODY, 0L);
    easy.SetOption(CURLOPT_UPLOAD, 0L);
    easy.SetOption(CURLOPT_TRANSFERTEXT, 0L);
    easy.SetOption(CURLOPT_POSTQUOTE, static_cast<curl_slist*>(nullptr));
    easy.SetOption(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    easy.SetOption(CURLOPT_READDATA, static_cast<void*>(nullptr));
}

void FtpClient::Connect()
{
    Disconnect();
    FEasy = std::make_unique<CurlEasy>();
    FDirs.clear();
    try {
        CurlEasy& easy = *FEasy;
        easy.SetLimits(Limits);
        easy.SetOption(CURLOPT_PROTOCOLS_STR, "ftp");
        easy.SetOption(CURLOPT_PROXY, "");
        easy.SetOption(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
        const QByteArray user = Username.toUtf8();
        const QByteArray password = Password.toUtf8();
        easy.SetOption(CURLOPT_USERNAME, user.constData());
        easy.SetOption(CURLOPT_PASSWORD, password.constData());
        if (Passive) {
            easy.SetOption(CURLOPT_FTPPORT, static_cast<const char*>(nullptr));
            // Plain PASV, which every server knows.
            easy.SetOption(CURLOPT_FTP_USE_EPSV, 0L);
        } else {
            easy.SetOption(CURLOPT_FTPPORT, "-");
            easy.SetOption(CURLOPT_FTP_USE_EPRT, 0L);
        }
        // One folder per CWD, as a server that knows no paths in CWD expects.
        easy.SetOption(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
        easy.ReceiveInto(FReply);
        Prepare(FolderUrl({}));
        // Logging in is all: no folder change, no transfer.
        easy.SetOption(CURLOPT_NOBODY, 1L);
        easy.Perform();
    } catch (...) {
        Disconnect();
        throw;
    }
}

bool FtpClient::Connected() const
{
    return FEasy != nullptr;
}

void FtpClient::Disconnect()
{
    // libcurl sends QUIT on a connection that is still up when the handle goes; a server slow to
    // answer it would hold a stop or the program's end.
    if (FEasy)
        FEasy->StopReadingReplies();
    FEasy.reset();
    FDirs.clear();
}

std::vector<FtpListItem> FtpClient::List()
{
    Prepare(FolderUrl(FDirs));
    FReply.clear();
    Easy().Perform();
    std::vector<FtpListItem> items = ParseFtpListing(FReply);
    FReply.clear();
    return items;
}

void FtpClient::RunCommands(const QList<QByteArray>& Commands)
{
    Prepare(FolderUrl(FDirs));
    CurlEasy& easy = Easy();
    // After the change into the current folder, so that the names are taken there.
    CurlStringList list;
    for (const QByteArray& command : Commands)
        list.Append(command);
    easy.SetOption(CURLOPT_NOBODY, 1L);
    easy.SetOption(CURLOPT_POSTQUOTE, list.get());
    const PointerOptionReset reset(easy.Handle(), CURLOPT_POSTQUOTE);
    easy.Perform();
}

void FtpClient::MakeDir(const QString& Name)
{
    const QByteArray command = Command("MKD", Name);
    try {
        RunCommands({command});
    } catch (const ENetworkError& e) {
        throw ENetworkError(QStringLiteral("The folder \"%1\" could not be made: %2").arg(Name, e.Message()));
    }
}

void FtpClient::ChangeDir(const QString& Name)
{
    QStringList dirs = FDirs;
    dirs.append(Name);
    Prepare(FolderUrl(dirs));
    CurlEasy& easy = Easy();
    easy.SetOption(CURLOPT_NOBODY, 1L);
    try {
        easy.Perform();
    } catch (const ENetworkError& e) {
        throw ENetworkError(
            QStringLiteral("Changing into the folder \"%1\" failed: %2").arg(Name, e.Message()));
    }
    FDirs = std::move(dirs);
}

void FtpClient::Store(QIODevice& Source, qint64 Size, const QString& RemoteName)
{
    Prepare(FileUrl(RemoteName));
    CurlEasy& easy = Easy();
    easy.SetOption(CURLOPT_UPLOAD, 1L);
    easy.SetOption(CURLOPT_TRANSFERTEXT, TransferAscii ? 1L : 0L);
    easy.SetOption(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(Size));
    easy.SetOption(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(&ReadFromDevice));
    easy.SetOption(CURLOPT_READDATA, static_cast<void*>(&Source));
    const PointerOptionReset reset(easy.Handle(), CURLOPT_READDATA);
    easy.Perform();
}

bool FtpClient::Rename(const QString& From, const QString& To)
{
    const QList<QByteArray> commands{Command("RNFR", From), Command("RNTO", To)};
    try {
        RunCommands(commands);
        return true;
    } catch (const ENetworkError&) {
        // The server answered, with a refusal; anything else is a failed connection.
        if (Easy().LastResult() == CURLE_QUOTE_ERROR)
            return false;
        throw;
    }
}

void FtpClient::DeleteQuietly(const QString& Name) noexcept
{
    try {
        // On a connection that broke, this logs in again first.
        RunCommands({Command("DELE", Name)});
    } catch (...) {
        // Nothing to add to the failure that brought us here.
    }
}

FtpClient::TPutMethod FtpClient::Put(const QString& LocalFile, const QString& RemoteName)
{
    TUploadSource source(LocalFile, TransferAscii);
    const QString temporary = UploadTemporaryName.toString();
    try {
        Store(source.Rewound(), source.Size(), temporary);
        if (Rename(temporary, RemoteName))
            return TPutMethod::Renamed;
    } catch (...) {
        DeleteQuietly(temporary);
        throw;
    }
    // Deleting the old page first and renaming then would leave none at all when the server
    // refuses renames altogether; the same bytes just went through whole, so store them again.
    DeleteQuietly(temporary);
    Store(source.Rewound(), source.Size(), RemoteName);
    return TPutMethod::StoredDirectly;
}

} // namespace Net
