#pragma once
// A real FTP server on 127.0.0.1 for tests: pyftpdlib in a child process, on a free port, with
// passive data ports in a range on 127.0.0.1. Every user gets a home folder of its own under the
// root folder given. Free of the test framework, so that benchmarks can use it too.
#include <QProcess>
#include <QString>
#include <vector>

class FtpTestServer
{
public:
    explicit FtpTestServer(QString Root);
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Before Start. The user's home folder is made at once.
    void AddUser(const QString& User, const QString& Password);

    // How the server answers RNFR/RNTO; before Start.
    enum class TRename { Allowed, Refused, NotOverExisting };
    void SetRename(TRename Rename) { FRename = Rename; }
    // Before Start: every upload's data connection is reset once Bytes have arrived (the file
    // keeps what came until then, the reply is 426); negative for whole uploads.
    void SetCutUploadsAfter(qint64 Bytes) { FCutUploadsAfter = Bytes; }
    // Before Start: every upload's data connection stops being read once Bytes have arrived and
    // stays open, so the client's transfer stalls; negative for whole uploads.
    void SetStallUploadsAfter(qint64 Bytes) { FStallUploadsAfter = Bytes; }
    // Before Start: every upload is read at BytesPerSecond, slowly but without stalling; negative
    // for full speed.
    void SetThrottleUploads(qint64 BytesPerSecond) { FThrottleUploads = BytesPerSecond; }
    // Before Start: the reply to Verb ("RNFR" or "QUIT") keeps coming line by line and never ends.
    void SetDripReply(QString Verb) { FDripReply = std::move(Verb); }
    // Returns once the server accepts connections; std::runtime_error when it does not start.
    void Start();
    void Stop();

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    int Port() const { return FPort; }
    // The user's login folder on the local disk.
    QString HomeOf(const QString& User) const;

private:
    struct TUser
    {
        QString Name;
        QString Password;
    };

    QString FRoot;
    std::vector<TUser> FUsers;
    TRename FRename = TRename::Allowed;
    qint64 FCutUploadsAfter = -1;
    qint64 FStallUploadsAfter = -1;
    qint64 FThrottleUploads = -1;
    QString FDripReply;
    QProcess FProcess;
    int FPort = 0;
};
