#include "FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString ServerScript()
{
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/ftp_test_server.py");
}

// The system's interpreter carries the system's pyftpdlib; another one on the path may not.
QString Python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    if (QFileInfo(system).isExecutable())
        return system;
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool Accepts(int Port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

[[noreturn]] void Fail(const QString& Why)
{
    throw std::runtime_error(("The test FTP server did not start: " + Why).toStdString());
}

} // namespace

FtpTestServer::FtpTestServer(QString Root) : FRoot(std::move(Root))
{
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server must not inherit the test's open files: a database engine's lock file held by the
    // child would keep the test from opening that database again.
    FProcess.setChildProcessModifier([] {
        // Nor outlive a test process that crashes or is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const long last = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
        for (int fd = 3; fd < last; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    });
}

FtpTestServer::~FtpTestServer()
{
    Stop();
}

QString FtpTestServer::HomeOf(const QString& User) const
{
    return FRoot + u'/' + User;
}

void FtpTestServer::AddUser(const QString& User, const QString& Password)
{
    QDir().mkpath(HomeOf(User));
    FUsers.push_back({User, Password});
}

void FtpTestServer::Start()
{
    // Parallel test processes each take a range of their own, most of the time; pyftpdlib falls
    // back to any free port when its range is taken.
    const int first = static_cast<int>(QRandomGenerator::global()->bounded(20000, 60000));
    QStringList arguments{ServerScript()};
    if (FCutUploadsAfter >= 0)
        arguments << QStringLiteral("--cut-uploads-after") << QString::number(FCutUploadsAfter);
    if (FStallUploadsAfter >= 0)
        arguments << QStringLiteral("--stall-uploads-after") << QString::number(FStallUploadsAfter);
    if (FThrottleUploads >= 0)
        arguments << QStringLiteral("--throttle-uploads") << QString::number(FThrottleUploads);
    if (!FDripReply.isEmpty())
        arguments << QStringLiteral("--drip-reply") << FDripReply;
    if (FRename == TRename::Refused)
        arguments << QStringLiteral("--rename") << QStringLiteral("refuse");
    if (FRename == TRename::NotOverExisting)
        arguments << QStringLiteral("--rename") << QStringLiteral("not-over");
    arguments << QString::number(first) << QString::number(first + 49);
    for (const TUser& user : FUsers)
        arguments << user.Name << user.Password << HomeOf(user.Name);
    const QString python = Python();
    if (python.isEmpty())
        Fail(QStringLiteral("python3 is missing"));
    FProcess.start(python, arguments);
    if (!FProcess.waitForStarted(10000))
        Fail(FProcess.errorString());

    QDeadlineTimer deadline(15000);
    QByteArray output;
    while (!output.contains('\n')) {
        if (deadline.hasExpired() || FProcess.state() != QProcess::Running)
            Fail(QStringLiteral("no READY line (is python3-pyftpdlib installed?)"));
        FProcess.waitForReadyRead(200);
        output += FProcess.readAllStandardOutput();
    }
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("READY "))
        Fail(QString::fromUtf8(line));
    FPort = line.mid(6).toInt();
    while (!Accepts(FPort)) {
        if (deadline.hasExpired())
            Fail(QStringLiteral("port %1 accepts no connection").arg(FPort));
        ::usleep(20000);
    }
}

void FtpTestServer::Stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.kill();
    FProcess.waitForFinished(10000);
}
