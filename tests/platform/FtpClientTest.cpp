/*
 * Tests the FTP client against a local test server that keeps its files in a temporary home. It
 * covers parsing listings, folder and store commands over one login, failures that throw, and
 * uploads that are cut, stalled, throttled or answered slowly. The fixture gives each test a fresh
 * server with one user and points the client at its host and port. It can restart the server with
 * other rename and upload behaviour while the files on disk stay. Checks read the server's folder
 * straight from disk, mostly after the client has disconnected.
 */
#include "FtpClient.h"
#include "Exceptions.h"
#include "FtpTestServer.h"
#include "TestEnv.h"
#include "TransferStop.h"
#include "Watchdog.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Net::FtpClient;
using Net::FtpListItem;
using TItemType = Net::FtpListItem::TItemType;

namespace {

TEST(FtpListingTest, ReadsUnixAndDosLinesAndSkipsTheRest)
{
    // The lines mix CRLF with one bare LF, and include a line without a group column, DOS dates
    // with two and four digit years, names with spaces and a symbolic link.
    const QByteArray listing = "total 12\r\n"
                               "drwxr-xr-x   2 owner    group        4096 Mar 01 12:00 ravelstone\r\n"
                               "-rw-r--r--   1 owner    group         120 Jan  5  2014 shop a.html\r\n"
                               "lrwxrwxrwx   1 owner    group           9 Mar 01 12:00 link -> ravelstone\r\n"
                               "drwxr-xr-x   2 owner              4096 Mar 01 12:00 Ravelstone\n"
                               "drwxr-xr-x   2 owner    group        4096 Mar 01 12:00 .\r\n"
                               "drwxr-xr-x   2 owner    group        4096 Mar 01 12:00 ..\r\n"
                               "02-08-15  07:00AM       <DIR>          dos dir\r\n"
                               "02-08-2015  07:00PM            1234 dos.html\r\n"
                               "something else\r\n";
    // Ten lines give six items: the total line, "." and "..", and the unknown last line are
    // dropped. The link's name stops before " -> ", and names that differ only in case are both
    // kept.
    const std::vector<FtpListItem> items = Net::ParseFtpListing(listing);
    const std::vector<std::pair<QString, TItemType>> expected = {
        {u"ravelstone"_s, TItemType::Directory}, {u"shop a.html"_s, TItemType::File},
        {u"link"_s, TItemType::Other},           {u"Ravelstone"_s, TItemType::Directory},
        {u"dos dir"_s, TItemType::Directory},    {u"dos.html"_s, TItemType::File}};
    // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Tags each failure with the index of the item that failed.
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].Name, expected[i].first);
        EXPECT_EQ(items[i].ItemType, expected[i].second);
    }
}

// A page the size of the one a dropped connection once cut off, with bare LF line ends so that
// both transfer types store it unchanged.
QByteArray LargePage()
{
    QByteArray page;
    // Rows are appended until the size reaches at least 1350880 bytes, so the last row may
    // overshoot. Every row carries non-ASCII bytes, so a change to them in transfer would show in
    // the byte comparisons.
    for (int line = 0; page.size() < 1350880; ++line)
        page += "<tr><td>" + QByteArray::number(line) + "</td><td>\xC6\xFC\xCB\xDC</td></tr>\n";
    return page;
}

// Each test gets its own server under the temporary home; the client is a plain member that is
// connected and disconnected inside the tests.
class FtpClientTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // Base setup runs first because StartServer builds the server's folder with TempPath.
        TempHomeTest::SetUp();
        StartServer();
        Client.Host = FServer->Host();
        Client.Username = u"shop-a"_s;
        Client.Password = u"secret"_s;
        // Ten-second limits make a hung exchange fail quickly. The stop and time-limit tests reset
        // Limits to the defaults instead.
        Client.Limits.ConnectTimeout = std::chrono::seconds(10);
        Client.Limits.StallTime = std::chrono::seconds(10);
    }
    void TearDown() override
    {
        // The client closes while its server still exists; only then is the server destroyed.
        Client.Disconnect();
        FServer.reset();
        TempHomeTest::TearDown();
    }
    // Replaces a running server; the files stay.
    void StartServer(FtpTestServer::TRename Rename = FtpTestServer::TRename::Allowed,
                     qint64 CutUploadsAfter = -1, qint64 StallUploadsAfter = -1, qint64 ThrottleUploads = -1)
    {
        // Any open connection belongs to the old server, whose port is replaced below, so it is
        // closed first.
        Client.Disconnect();
        FServer = std::make_unique<FtpTestServer>(TempPath(u"ftp"_s));
        FServer->AddUser(u"shop-a"_s, u"secret"_s);
        FServer->SetRename(Rename);
        FServer->SetCutUploadsAfter(CutUploadsAfter);
        FServer->SetStallUploadsAfter(StallUploadsAfter);
        FServer->SetThrottleUploads(ThrottleUploads);
        // DripReply is read only here, so a test must set it before calling StartServer.
        FServer->SetDripReply(DripReply);
        FServer->Start();
        // The client takes the new server's port; the host set in SetUp is kept.
        Client.Port = FServer->Port();
    }
    QString Home() const { return FServer->HomeOf(u"shop-a"_s); }
    QStringList RemoteFiles(const QString& dir) const
    {
        // Lists hidden entries too, without "." and "..", so a leftover temporary upload file
        // would appear in the result.
        return QDir(Home() + u'/' + dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString RemotePage() const { return Home() + u"/ravelstone/shop-a.html"_s; }
    // The shop's old page on the server and a large new one to send; returns the new one's file.
    QString PrepareLargeUpload()
    {
        // The local file has the same name as the remote page, so Put targets the page that holds
        // OldPage.
        QDir().mkpath(Home() + u"/ravelstone"_s);
        WriteFileBytes(RemotePage(), OldPage);
        const QString local = TempPath(u"shop-a.html"_s);
        WriteFileBytes(local, LargePage());
        return local;
    }
    static std::vector<QString> Names(const std::vector<FtpListItem>& items)
    {
        std::vector<QString> names;
        for (const FtpListItem& item : items)
            names.push_back(item.Name);
        return names;
    }

    FtpClient Client;
    // For the next StartServer: the verb whose reply the server drips for good.
    QString DripReply;
    // The page PrepareLargeUpload leaves on the server, compared after failed uploads.
    const QByteArray OldPage = "<html>old page</html>\n";

private:
    // Reached only through Home and StartServer, so tests never hold a pointer to a server that a
    // restart destroyed.
    std::unique_ptr<FtpTestServer> FServer;
};

// One login makes a folder in the login folder, enters it, and makes a folder and stores a file
// there; the results are then checked on disk.
TEST_F(FtpClientTest, MakesChangesIntoAndStoresInTheCurrentFolderOverOneLogin)
{
    const QString local = TempPath(u"shop-a.html"_s);
    WriteFileBytes(local, "<html>\r\n\xC6\xFC\xCB\xDC\r\n</html>\r\n");

    Client.Connect();
    ASSERT_TRUE(Client.Connected());
    // A fresh server home lists nothing.
    EXPECT_TRUE(Client.List().empty());
    Client.MakeDir(u"ravelstone"_s);
    const std::vector<FtpListItem> listed = Client.List();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].Name, u"ravelstone"_s);
    EXPECT_EQ(listed[0].ItemType, TItemType::Directory);

    Client.ChangeDir(u"ravelstone"_s);
    // CurrentDir is relative to the login folder and empty right after login.
    EXPECT_EQ(Client.CurrentDir(), u"ravelstone"_s);
    // A folder made now lands inside the current one, not in the login folder.
    Client.MakeDir(u"inner"_s);
    Client.Put(local, u"shop-a.html"_s);
    // List returns the folder before the file here.
    EXPECT_EQ(Names(Client.List()), (std::vector<QString>{u"inner"_s, u"shop-a.html"_s}));
    Client.Disconnect();
    EXPECT_FALSE(Client.Connected());

    EXPECT_TRUE(QFileInfo(Home() + u"/ravelstone/inner"_s).isDir());
    EXPECT_FALSE(QFileInfo::exists(Home() + u"/inner"_s));
    // ASCII type: the server stores its own line ends; the bytes of the text are unchanged.
    EXPECT_EQ(ReadFileBytes(Home() + u"/ravelstone/shop-a.html"_s), "<html>\n\xC6\xFC\xCB\xDC\n</html>\n");

    // A second store replaces the remote file.
    WriteFileBytes(local, "new\r\n");
    // A new login starts in the login folder again, so the folder is entered once more.
    Client.Connect();
    Client.ChangeDir(u"ravelstone"_s);
    Client.Put(local, u"shop-a.html"_s);
    Client.Disconnect();
    EXPECT_EQ(ReadFileBytes(Home() + u"/ravelstone/shop-a.html"_s), "new\n");
}

// Each failing call throws and leaves the connection and current folder usable.
TEST_F(FtpClientTest, FailuresThrowAndLeaveTheStateAsItWas)
{
    Client.Password = u"wrong"_s;
    // A refused login throws ENetworkError and leaves the client unconnected.
    EXPECT_THROW(Client.Connect(), ENetworkError);
    EXPECT_FALSE(Client.Connected());

    Client.Password = u"secret"_s;
    Client.Connect();
    EXPECT_THROW(Client.ChangeDir(u"missing"_s), ENetworkError);
    // The failed change keeps the empty current folder of a fresh login.
    EXPECT_EQ(Client.CurrentDir(), QString());
    QDir(Home()).mkdir(u"taken"_s);
    EXPECT_THROW(Client.MakeDir(u"taken"_s), ENetworkError);
    // A line break would end the command and start another one.
    EXPECT_THROW(Client.MakeDir(u"x\r\nRMD taken"_s), ENetworkError);
    // A missing local file throws EFOpenError, not a network error.
    EXPECT_THROW(Client.Put(TempPath(u"no-such-file.html"_s), u"x.html"_s), EFOpenError);
    // The connection still serves after the failures.
    EXPECT_EQ(Names(Client.List()), std::vector<QString>{u"taken"_s});
}

// The server cuts every upload after 64 KiB, so the large page never arrives whole.
TEST_F(FtpClientTest, AnUploadCutHalfWayLeavesTheOldPageAndNoTemporaryFile)
{
    StartServer(FtpTestServer::TRename::Allowed, 64 * 1024);
    QDir().mkpath(Home() + u"/ravelstone"_s);
    const QByteArray oldPage = "<html>old page</html>\n";
    WriteFileBytes(Home() + u"/ravelstone/shop-a.html"_s, oldPage);
    const QString local = TempPath(u"shop-a.html"_s);
    WriteFileBytes(local, LargePage());

    // Both transfer types must fail the same way; the client reconnects on each pass.
    for (const bool ascii : {true, false}) {
        SCOPED_TRACE(ascii ? "ASCII" : "binary");
        Client.TransferAscii = ascii;
        Client.Connect();
        Client.ChangeDir(u"ravelstone"_s);
        EXPECT_THROW(Client.Put(local, u"shop-a.html"_s), ENetworkError);
        // The old page is byte for byte as before, and the listing below shows no temporary file
        // was left.
        EXPECT_EQ(ReadFileBytes(Home() + u"/ravelstone/shop-a.html"_s), oldPage);
        EXPECT_EQ(RemoteFiles(u"ravelstone"_s), QStringList{u"shop-a.html"_s});
        // The client is still usable, in the same folder.
        EXPECT_EQ(Names(Client.List()), std::vector<QString>{u"shop-a.html"_s});
        Client.Disconnect();
    }
}

// Put reports how it stored the page. A server that refuses rename gets a direct store. One that
// refuses rename only over an existing file gets a direct store when an old page exists and a
// rename when none does.
TEST_F(FtpClientTest, AWholeUploadReplacesThePageAndServersWithoutRenameStillGetIt)
{
    using TRename = FtpTestServer::TRename;
    using TPutMethod = FtpClient::TPutMethod;
    const struct
    {
        TRename Rename;
        bool OldPage;
        TPutMethod Expected;
    } cases[] = {
        {TRename::Allowed, true, TPutMethod::Renamed},
        {TRename::Allowed, false, TPutMethod::Renamed},
        {TRename::Refused, true, TPutMethod::StoredDirectly},
        {TRename::Refused, false, TPutMethod::StoredDirectly},
        {TRename::NotOverExisting, true, TPutMethod::StoredDirectly},
        {TRename::NotOverExisting, false, TPutMethod::Renamed},
    };
    const QString local = TempPath(u"shop-a.html"_s);
    const QByteArray page = LargePage();
    WriteFileBytes(local, page);
    const QString remote = Home() + u"/ravelstone/shop-a.html"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rename " << static_cast<int>(c.Rename) << ", old page " << c.OldPage);
        StartServer(c.Rename);
        // Files survive StartServer, so the previous case's page is removed; otherwise it would
        // count as an old page.
        QDir(Home() + u"/ravelstone"_s).removeRecursively();
        QDir().mkpath(Home() + u"/ravelstone"_s);
        if (c.OldPage)
            WriteFileBytes(remote, "<html>old page</html>\n");
        Client.Connect();
        Client.ChangeDir(u"ravelstone"_s);
        EXPECT_EQ(Client.Put(local, u"shop-a.html"_s), c.Expected);
        Client.Disconnect();
        // The page has bare LF line ends, so the stored bytes equal the local ones exactly.
        EXPECT_EQ(ReadFileBytes(remote), page);
        EXPECT_EQ(RemoteFiles(u"ravelstone"_s), QStringList{u"shop-a.html"_s});
    }
}

// The program's own limits (60 s without data) would hold a stalled upload for a minute; a stop
// ends it at once, and the old page stays as it was.
TEST_F(FtpClientTest, AStalledUploadEndsAtOnceWhenStoppedAndLeavesTheOldPage)
{
    // The server stalls uploads after 64 KiB, so only a stop or the stall limit can end Put.
    StartServer(FtpTestServer::TRename::Allowed, -1, 64 * 1024);
    const QString local = PrepareLargeUpload();

    for (const TStopBy by : {TStopBy::Quitting, TStopBy::Cancelling}) {
        SCOPED_TRACE(testing::PrintToString(by));
        TTransferStop stop(by);
        // Defaults replace the ten-second limits from SetUp, so the stall limit alone would hold
        // Put for the default 60 s.
        Client.Limits = Net::TransferLimits();
        Client.Limits.Cancelled = stop.Cancelled();
        Client.Connect();
        Client.ChangeDir(u"ravelstone"_s);
        // Ten seconds is far below the default stall time, so only the stop raised after 500 ms
        // can end Put within it.
        const TWatchdog watchdog(std::chrono::seconds(10), "a stopped upload");
        stop.RaiseAfter(std::chrono::milliseconds(500));
        // Both kinds of stop throw EAbort, not a network error.
        EXPECT_THROW(Client.Put(local, u"shop-a.html"_s), EAbort);
        Client.Disconnect();
        EXPECT_EQ(ReadFileBytes(RemotePage()), OldPage);
    }
}

// A server that takes the page slowly but steadily never trips the stall limit; the time limit
// ends the upload, and the old page stays as it was, alone.
TEST_F(FtpClientTest, AnUploadSlowerThanItsTimeLimitFailsAndLeavesTheOldPage)
{
    // The server takes uploads throttled but steadily, so the stall limit never trips and only
    // TotalTime can end the upload.
    StartServer(FtpTestServer::TRename::Allowed, -1, -1, 32 * 1024);
    const QString local = PrepareLargeUpload();
    Client.Limits.TotalTime = std::chrono::seconds(2);
    Client.Connect();
    Client.ChangeDir(u"ravelstone"_s);
    const TWatchdog watchdog(std::chrono::seconds(20), "a slow upload");

    try {
        Client.Put(local, u"shop-a.html"_s);
        ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
        ADD_FAILURE() << "stopped as if by the user: " << e.what();
    } catch (const ENetworkError& e) {
        // The message names the temporary upload file ravelstone-upload.tmp in the current folder.
        // Put was writing there, not to shop-a.html, which is why the old page survives.
        EXPECT_EQ(e.Message(), u"The request to ftp://127.0.0.1:%1/ravelstone/ravelstone-upload.tmp took "
                               "longer than 2 s and was stopped."_s.arg(Client.Port));
    }
    Client.Disconnect();
    EXPECT_EQ(ReadFileBytes(RemotePage()), OldPage);
    // The temporary file is gone as well.
    EXPECT_EQ(RemoteFiles(u"ravelstone"_s), QStringList{u"shop-a.html"_s});
}

// A server can answer a command on the control connection line after line and never finish,
// and take its goodbye just as slowly. A stop ends the wait at once, the time limit ends it there,
// and closing the connection never waits on the server (the program's stall limit is a minute).
TEST_F(FtpClientTest, AServerDrippingItsRepliesHoldsNoStopNoLimitAndNoGoodbye)
{
    // RNFR is the first step of the rename that ends an upload. A dripped QUIT slows only the
    // goodbye after a finished Put.
    enum class TEnd { Quitting, Cancelling, TimeLimit };
    const struct
    {
        const char* Name;
        const char* Verb;
        TEnd End;
    } cases[] = {
        {"rename-quit", "RNFR", TEnd::Quitting},
        {"rename-cancel", "RNFR", TEnd::Cancelling},
        {"rename-time-limit", "RNFR", TEnd::TimeLimit},
        {"goodbye", "QUIT", TEnd::TimeLimit},
    };
    const QString local = TempPath(u"shop-a.html"_s);
    WriteFileBytes(local, "<html>new page</html>\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        DripReply = QString::fromLatin1(c.Verb);
        StartServer();
        QDir().mkpath(Home() + u"/ravelstone"_s);
        TTransferStop stop(c.End == TEnd::Quitting ? TStopBy::Quitting : TStopBy::Cancelling);
        Client.Limits = Net::TransferLimits();
        // Two seconds for the time-limit cases; five minutes otherwise, so only the stop can end
        // the wait.
        Client.Limits.TotalTime =
            c.End == TEnd::TimeLimit ? std::chrono::seconds(2) : std::chrono::minutes(5);
        Client.Limits.Cancelled = stop.Cancelled();
        Client.Connect();
        Client.ChangeDir(u"ravelstone"_s);
        const TWatchdog watchdog(std::chrono::seconds(15), std::string("a dripped reply: ") + c.Name);
        // Compared as std::string because comparing the raw char pointers would test addresses,
        // not text.
        if (c.Verb == std::string("QUIT")) {
            // RNFR is answered normally in this case, so Put stores the page. Disconnect must
            // return within the watchdog's 15 s although the server drips its QUIT reply.
            Client.Put(local, u"shop-a.html"_s);
            Client.Disconnect();
            EXPECT_EQ(ReadFileBytes(RemotePage()), "<html>new page</html>\n");
            continue;
        }
        if (c.End == TEnd::TimeLimit) {
            try {
                Client.Put(local, u"shop-a.html"_s);
                ADD_FAILURE() << "no error";
            } catch (const EAbort& e) {
                ADD_FAILURE() << "stopped as if by the user: " << e.what();
            } catch (const ENetworkError& e) {
                // Here the message names the folder, not a file, since the wait was on the rename
                // command rather than on the data transfer.
                EXPECT_EQ(e.Message(),
                          u"The request to ftp://127.0.0.1:%1/ravelstone/ took longer than 2 s and "
                          "was stopped."_s.arg(Client.Port));
            }
            // Cleared up over a new login, not over the connection still busy with the reply.
            Client.Disconnect();
            // Neither the page nor the temporary upload file remains.
            EXPECT_EQ(RemoteFiles(u"ravelstone"_s), QStringList{});
            continue;
        } else {
            // In the stop cases the stop is raised while the client waits on the dripped RNFR
            // reply.
            stop.RaiseAfter(std::chrono::milliseconds(500));
            EXPECT_THROW(Client.Put(local, u"shop-a.html"_s), EAbort);
        }
        Client.Disconnect();
        // There was no old page, and the rename never completed, so no page exists.
        EXPECT_FALSE(QFileInfo::exists(RemotePage()));
    }
}

} // namespace
