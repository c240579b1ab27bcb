#include "Connection.h"

#include "EngineText.h"
#include "Exceptions.h"
#include "FbHandles.h"
#include "Query.h"

#include <QFile>
#include <ibase.h>

namespace Db {

using Detail::Status;
using Detail::Xpb;

// ---- ConnectionParams -------------------------------------------------------------------------

void ConnectionParams::Clear()
{
    FItems.clear();
    FOnChange();
}

QString ConnectionParams::Value(const QString& name) const
{
    for (const auto& [key, value] : FItems)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool ConnectionParams::Contains(const QString& name) const
{
    for (const auto& item : FItems)
        if (item.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ConnectionParams::SetValue(const QString& name, const QString& value)
{
    for (auto& item : FItems) {
        if (item.first.compare(name, Qt::CaseInsensitive) == 0) {
            if (item.second == value)
                return;
            item.second = value;
            FOnChange();
            return;
        }
    }
    FItems.emplace_back(name, value);
    FOnChange();
}

QStringList ConnectionParams::Names() const
{
    QStringList names;
    for (const auto& item : FItems)
        names << item.first;
    return names;
}

// ---- Connection -------------------------------------------------------------------------------

struct Connection::Impl
{
    Firebird::IAttachment* Attachment = nullptr;
    Firebird::ITransaction* Default = nullptr;
    int SavepointDepth = 0;
    // Set once the file has been created, so that reconnects attach instead of creating again.
    bool Created = false;
};

Connection::Connection() : FParams([this] { ParamsChanged(); }), FImpl(std::make_unique<Impl>()) {}

Connection::~Connection()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from a destructor; the engine has released what it could.
    }
}

void Connection::ParamsChanged()
{
    if (FOpening)
        return;
    FImpl->Created = false;
    if (Connected())
        Close();
}

bool Connection::Connected() const
{
    std::lock_guard lock(FMutex);
    return FImpl->Attachment != nullptr;
}

void Connection::Open()
{
    std::lock_guard lock(FMutex);
    if (Connected())
        return;
    const QString database = FParams.Value(QStringLiteral("Database"));
    if (database.isEmpty())
        throw EDatabaseError(QStringLiteral("No database file is set for the connection."));

    const bool create =
        !FImpl->Created &&
        FParams.Value(QStringLiteral("CreateDatabase")).compare(u"Yes", Qt::CaseInsensitive) == 0;
    const QByteArray path = QFile::encodeName(database);
    QString user = FParams.Value(QStringLiteral("User_Name"));
    if (user.isEmpty())
        user = QString::fromLatin1(UserName);
    const QByteArray userBytes = user.toUtf8();
    const QByteArray password = FParams.Value(QStringLiteral("Password")).toUtf8();

    Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.Str(isc_dpb_user_name, userBytes.constData());
    dpb.Str(isc_dpb_password, password.constData());
    // The attachment speaks the file's own UNICODE_FSS and the layer sends and reads UTF-8 as it
    // is, so the engine stores and compares text byte for byte. A UTF8 attachment is not sound on
    // these files: it stores a character beyond the BMP as two three-byte surrogates (counted as
    // two characters), yet compares a UTF8 value with the column in its four-byte form, so no
    // equality lookup finds such text. Rows it wrote still read back (FromEngineText) but are not
    // found by equality. UNICODE_FSS lengths are checked by the engine in bytes only (3n for a
    // VARCHAR(n)); the layer checks text parameters against n UTF-16 code units.
    dpb.Str(isc_dpb_lc_ctype, "UNICODE_FSS");
    dpb.Str(isc_dpb_config, ProviderConfig);
    dpb.Int(isc_dpb_sql_dialect, 3);
    if (create) {
        dpb.Int(isc_dpb_page_size, 16384);
        dpb.Str(isc_dpb_set_db_charset, "UNICODE_FSS");
    }

    Detail::Ref<Firebird::IProvider> provider(Master()->getDispatcher());
    Status st;
    Firebird::IAttachment* att =
        create ? provider->createDatabase(st.Get(), path.constData(), dpb.Length(), dpb.Buffer())
               : provider->attachDatabase(st.Get(), path.constData(), dpb.Length(), dpb.Buffer());
    if (st.Failed()) {
        if (att)
            att->release();
        QString message = StatusMessage(st.Get());
        // The engine's words for a file held by another running program are cryptic; say it plainly too.
        if (message.contains(QStringLiteral("already opened with engine instance")))
            message +=
                QStringLiteral("\r\nこのデータベースファイルは他の実行中のプログラムが使用しています。");
        throw EDatabaseError(message);
    }
    FImpl->Attachment = att;
    FImpl->Created = FImpl->Created || create;
    ++FGeneration;
}

void Connection::EnsureConnected()
{
    std::lock_guard lock(FMutex);
    if (Connected())
        return;
    // An automatic connect never creates a file.
    const bool wasCreated = FImpl->Created;
    FImpl->Created = true;
    try {
        Open();
    } catch (...) {
        FImpl->Created = wasCreated;
        throw;
    }
}

void Connection::Close()
{
    std::lock_guard lock(FMutex);
    if (!FImpl->Attachment)
        return;
    for (Query* q : FQueries)
        q->ReleaseHandles();
    for (Transaction* t : FTransactions)
        t->Forget();
    if (FImpl->Default) {
        // Work left in the default transaction is kept, as a disconnect commits it.
        Status st;
        FImpl->Default->commit(st.Get());
        if (st.Failed()) {
            Status st2;
            FImpl->Default->rollback(st2.Get());
            if (st2.Failed())
                FImpl->Default->release();
        }
        FImpl->Default = nullptr;
        FImpl->SavepointDepth = 0;
    }
    Detach();
}

void Connection::Detach()
{
    Status st;
    FImpl->Attachment->detach(st.Get());
    if (st.Failed())
        FImpl->Attachment->release();
    FImpl->Attachment = nullptr;
}

Firebird::IAttachment* Connection::Attachment()
{
    std::lock_guard lock(FMutex);
    EnsureConnected();
    return FImpl->Attachment;
}

bool Connection::InTransaction() const
{
    std::lock_guard lock(FMutex);
    return FImpl->Default != nullptr;
}

void Connection::StartDefault()
{
    Xpb tpb(Firebird::IXpbBuilder::TPB);
    tpb.Tag(isc_tpb_write).Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version).Tag(isc_tpb_wait);
    Status st;
    Firebird::ITransaction* tra = Attachment()->startTransaction(st.Get(), tpb.Length(), tpb.Buffer());
    st.Check();
    FImpl->Default = tra;
    FImpl->SavepointDepth = 0;
}

Firebird::ITransaction* Connection::DefaultTransaction()
{
    std::lock_guard lock(FMutex);
    EnsureConnected();
    if (!FImpl->Default)
        StartDefault();
    return FImpl->Default;
}

namespace {

void executeOn(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QString& sql)
{
    const QByteArray text = Detail::ToEngineText(sql);
    Status st;
    att->execute(st.Get(), tra, 0, text.constData(), 3, nullptr, nullptr, nullptr, nullptr);
    st.Check();
}

QString savepointName(int depth)
{
    return QStringLiteral("RAVEL_SAVEPOINT_%1").arg(depth);
}

} // namespace

void Connection::StartTransaction()
{
    std::lock_guard lock(FMutex);
    EnsureConnected();
    if (!FImpl->Default) {
        StartDefault();
        return;
    }
    executeOn(FImpl->Attachment, FImpl->Default,
              QStringLiteral("SAVEPOINT ") + savepointName(FImpl->SavepointDepth + 1));
    ++FImpl->SavepointDepth;
}

void Connection::Commit()
{
    std::lock_guard lock(FMutex);
    if (!FImpl->Default)
        return;
    if (FImpl->SavepointDepth > 0) {
        executeOn(FImpl->Attachment, FImpl->Default,
                  QStringLiteral("RELEASE SAVEPOINT ") + savepointName(FImpl->SavepointDepth));
        --FImpl->SavepointDepth;
        return;
    }
    Status st;
    FImpl->Default->commit(st.Get());
    st.Check();
    FImpl->Default = nullptr;
}

void Connection::Rollback()
{
    std::lock_guard lock(FMutex);
    if (!FImpl->Default)
        return;
    if (FImpl->SavepointDepth > 0) {
        executeOn(FImpl->Attachment, FImpl->Default,
                  QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(FImpl->SavepointDepth));
        --FImpl->SavepointDepth;
        return;
    }
    Status st;
    FImpl->Default->rollback(st.Get());
    if (st.Failed()) {
        // The transaction is unusable either way; drop it so the next use starts afresh.
        FImpl->Default->release();
        FImpl->Default = nullptr;
        st.Check();
    }
    FImpl->Default = nullptr;
}

void Connection::ExecSQL(const QString& sql)
{
    std::lock_guard lock(FMutex);
    const bool autoCommit = !InTransaction();
    Firebird::ITransaction* tra = DefaultTransaction();
    try {
        executeOn(FImpl->Attachment, tra, sql);
    } catch (...) {
        if (autoCommit)
            Rollback();
        throw;
    }
    if (autoCommit)
        Commit();
}

void Connection::Register(Query* q)
{
    std::lock_guard lock(FMutex);
    FQueries.insert(q);
}

void Connection::Unregister(Query* q)
{
    std::lock_guard lock(FMutex);
    FQueries.erase(q);
}

void Connection::Register(Transaction* t)
{
    std::lock_guard lock(FMutex);
    FTransactions.insert(t);
}

void Connection::Unregister(Transaction* t)
{
    std::lock_guard lock(FMutex);
    FTransactions.erase(t);
}

// ---- Transaction ------------------------------------------------------------------------------

Transaction::Transaction(Connection& connection, bool readOnly, Isolation isolation)
    : FConnection(connection), FReadOnly(readOnly), FIsolation(isolation)
{
    FConnection.Register(this);
}

Transaction::~Transaction()
{
    try {
        Rollback();
    } catch (...) {
    }
    FConnection.Unregister(this);
}

bool Transaction::Active() const
{
    std::lock_guard lock(FConnection.Mutex());
    return FHandle != nullptr;
}

Firebird::ITransaction* Transaction::Handle()
{
    std::lock_guard lock(FConnection.Mutex());
    if (FHandle)
        return FHandle;
    Xpb tpb(Firebird::IXpbBuilder::TPB);
    tpb.Tag(FReadOnly ? isc_tpb_read : isc_tpb_write);
    if (FIsolation == Isolation::ReadCommitted)
        tpb.Tag(isc_tpb_read_committed).Tag(isc_tpb_rec_version);
    else
        tpb.Tag(isc_tpb_concurrency);
    tpb.Tag(isc_tpb_wait);
    Status st;
    Firebird::ITransaction* tra =
        FConnection.Attachment()->startTransaction(st.Get(), tpb.Length(), tpb.Buffer());
    st.Check();
    FHandle = tra;
    return FHandle;
}

void Transaction::StartTransaction()
{
    std::lock_guard lock(FConnection.Mutex());
    if (FHandle)
        Commit();
    Handle();
}

void Transaction::Commit()
{
    std::lock_guard lock(FConnection.Mutex());
    if (!FHandle)
        return;
    Status st;
    FHandle->commit(st.Get());
    st.Check();
    FHandle = nullptr;
}

void Transaction::Rollback()
{
    std::lock_guard lock(FConnection.Mutex());
    if (!FHandle)
        return;
    Status st;
    FHandle->rollback(st.Get());
    if (st.Failed())
        FHandle->release();
    FHandle = nullptr;
    st.Check();
}

void Transaction::Forget()
{
    try {
        Rollback();
    } catch (...) {
        // The attachment is going away; its transactions end with it.
    }
}

} // namespace Db
