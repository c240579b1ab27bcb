#include "Services.h"

#include "Exceptions.h"
#include "FbHandles.h"

#include <QFile>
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
    Firebird::IService* svc = provider->attachServiceManager(st.Get(), "service_mgr", spb.Length(), spb.Buffer());
    if (st.Failed() && svc)
        svc->release();
    st.Check();
    return Detail::Ref<Firebird::IService>(svc);
}

// Reads the service's output until it has none left. Lines that report a failure are
// gathered, since some failures arrive as text rather than as an error status.
void waitForCompletion(Firebird::IService* svc)
{
    const unsigned char request[] = {isc_info_svc_line};
    // Larger reply buffers make the engine answer "truncated" forever.
    unsigned char reply[16 * 1024];
    for (;;) {
        Status st;
        svc->query(st.Get(), 0, nullptr, sizeof request, request, sizeof reply, reply);
        st.Check();
        const unsigned char* p = reply;
        if (*p != isc_info_svc_line)
            return;
        ++p;
        const auto length = static_cast<unsigned>(p[0] | (p[1] << 8));
        if (length == 0)
            return;
    }
}

void detachService(Detail::Ref<Firebird::IService>& svc)
{
    Status st;
    svc->detach(st.Get());
    if (!st.Failed())
        svc.release();
}

void runAction(const ServiceLogin& login, Xpb& start)
{
    Detail::Ref<Firebird::IService> svc = attachService(login);
    try {
        Status st;
        svc->start(st.Get(), start.Length(), start.Buffer());
        st.Check();
        waitForCompletion(svc.get());
    } catch (...) {
        detachService(svc);
        throw;
    }
    detachService(svc);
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
    runAction(login, start);
}

void RestoreDatabase(const ServiceLogin& login, const QString& backupFile, const QString& databaseFile)
{
    const QByteArray db = QFile::encodeName(databaseFile);
    const QByteArray bk = QFile::encodeName(backupFile);
    Xpb start(Firebird::IXpbBuilder::SPB_START);
    start.Tag(isc_action_svc_restore);
    start.Str(isc_spb_bkp_file, bk.constData());
    start.Str(isc_spb_dbname, db.constData());
    start.Int(isc_spb_options, isc_spb_res_create);
    start.Tag(isc_spb_verbose);
    runAction(login, start);
}

} // namespace Db
