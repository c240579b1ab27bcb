/*
 * Runs backup and restore through the engine's service manager. Each action attaches with the
 * login's credentials, starts the action with a verbose start buffer, reads the output lines until
 * the engine has none left, and detaches. It then scans those lines for the engine's closing line
 * to confirm the action really finished. Failures surface either from the status check or as
 * EDatabaseError, carrying the last output lines.
 */
#include "Services.h"

#include "Exceptions.h"
#include "FbHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <ibase.h>

namespace Db {

using Detail::Status;
using Detail::Xpb;

namespace {

Detail::Ref<Firebird::IService> attachService(const ServiceLogin& login)
{
    const QByteArray user = login.UserName.toUtf8();
    const QByteArray password = login.Password.toUtf8();
    Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
    spb.Str(isc_spb_user_name, user.constData());
    spb.Str(isc_spb_password, password.constData());
    spb.Str(isc_spb_config, ProviderConfig);
    Detail::Ref<Firebird::IProvider> provider(Master()->getDispatcher());
    Status st;
    Firebird::IService* svc =
        provider->attachServiceManager(st.Get(), "service_mgr", spb.Length(), spb.Buffer());
    // A failed call can still hand back a service object; it is released here before the status
    // check throws, so that it does not leak.
    if (st.Failed() && svc)
        svc->release();
    st.Check();
    return Detail::Ref<Firebird::IService>(svc);
}

// Reads the service's output until it has none left and returns its lines.
QStringList readOutput(Firebird::IService* svc)
{
    const unsigned char request[] = {isc_info_svc_line};
    // Larger reply buffers make the engine answer "truncated" forever.
    unsigned char reply[16 * 1024];
    QStringList lines;
    for (;;) {
        Status st;
        svc->query(st.Get(), 0, nullptr, sizeof request, request, sizeof reply, reply);
        st.Check();
        const unsigned char* p = reply;
        // Any reply that does not start with the line tag means there is nothing more to read.
        if (*p != isc_info_svc_line)
            return lines;
        // The text length is the two bytes after the tag, low byte first. For example, p[1]=0x2A
        // and p[2]=0x01 give 0x012A, which is 298 bytes of text starting at p+3.
        const auto length = static_cast<unsigned>(p[1] | (p[2] << 8));
        // An empty line marks the end of the output.
        if (length == 0)
            return lines;
        lines << QString::fromUtf8(reinterpret_cast<const char*>(p + 3), static_cast<int>(length)).trimmed();
    }
}

QString lastLines(const QStringList& lines)
{
    return lines.mid(std::max<qsizetype>(0, lines.size() - 5)).join(QStringLiteral("\r\n"));
}

void detachService(Detail::Ref<Firebird::IService>& svc)
{
    Status st;
    svc->detach(st.Get());
    // The reference is dropped only when the detach succeeded.
    if (!st.Failed())
        svc.release();
}

QStringList runAction(const ServiceLogin& login, Xpb& start)
{
    Detail::Ref<Firebird::IService> svc = attachService(login);
    QStringList lines;
    try {
        Status st;
        svc->start(st.Get(), start.Length(), start.Buffer());
        st.Check();
        lines = readOutput(svc.get());
    } catch (...) {
        // Detaches before rethrowing, so a failed start or read does not leave the service
        // attached. Nothing here checks the detach status, so the original exception is the one
        // that propagates.
        detachService(svc);
        throw;
    }
    detachService(svc);
    return lines;
}

// The engine's backup can end early (a short write, say) without an error status; its own
// closing line tells how many bytes it meant to write.
void checkBackupComplete(const QStringList& lines, const QString& backupFile)
{
    static const QRegularExpression done(
        QStringLiteral("closing file, committing, and finishing\\. (\\d+) bytes written"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = done.match(line);
        if (!m.hasMatch())
            continue;
        // The first closing line decides the result: the file's size on disk must equal the byte
        // count the engine reports.
        if (QFileInfo(backupFile).size() == m.captured(1).toLongLong())
            return;
        throw EDatabaseError(QStringLiteral("The backup file %1 is incomplete.").arg(backupFile));
    }
    // Reached when no closing line appeared at all, including when there was no output.
    throw EDatabaseError(QStringLiteral("The backup did not finish.\r\n") + lastLines(lines));
}

// A damaged backup can make the engine's restore stop half-way and still report success;
// only its closing line shows that the whole database arrived.
void checkRestoreComplete(const QStringList& lines)
{
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("finishing, closing, and going home")))
            return;
    throw EDatabaseError(QStringLiteral("The restore did not finish.\r\n") + lastLines(lines));
}

} // namespace

void BackupDatabase(const ServiceLogin& login, const QString& databaseFile, const QString& backupFile)
{
    const QByteArray db = QFile::encodeName(databaseFile);
    const QByteArray bk = QFile::encodeName(backupFile);
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.Tag(isc_action_svc_backup);
    start.Str(isc_spb_dbname, db.constData());
    start.Str(isc_spb_bkp_file, bk.constData());
    start.Tag(isc_spb_verbose);
    // The verbose output requested above is what the completion check reads.
    checkBackupComplete(runAction(login, start), backupFile);
}

void RestoreDatabase(const ServiceLogin& login, const QString& backupFile, const QString& databaseFile)
{
    const QByteArray db = QFile::encodeName(databaseFile);
    const QByteArray bk = QFile::encodeName(backupFile);
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.Tag(isc_action_svc_restore);
    start.Str(isc_spb_bkp_file, bk.constData());
    start.Str(isc_spb_dbname, db.constData());
    // Create mode rather than replace, so an existing database file is not overwritten.
    start.Int(isc_spb_options, isc_spb_res_create);
    start.Tag(isc_spb_verbose);
    checkRestoreComplete(runAction(login, start));
}

} // namespace Db
