#pragma once
// One attachment to an embedded Firebird database, in the shape the program's data code expects:
// named connection parameters, a default read-write transaction, further transactions on the same
// attachment, and automatic reconnection after a parameter change.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace Db {

class Query;
class Transaction;

// Ordered name=value list. Changing a value calls the owner back (the connection closes itself).
class ConnectionParams
{
public:
    explicit ConnectionParams(std::function<void()> onChange) : FOnChange(std::move(onChange)) {}

    void Clear();
    QString Value(const QString& name) const; // empty when absent
    void SetValue(const QString& name, const QString& value);
    bool Contains(const QString& name) const;
    QStringList Names() const;

private:
    std::vector<std::pair<QString, QString>> FItems;
    std::function<void()> FOnChange;
};

class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QString DriverName = QStringLiteral("FB");
    bool LoginPrompt = false;
    ConnectionParams& Params() { return FParams; }
    const ConnectionParams& Params() const { return FParams; }

    // Connects with the current parameters. "CreateDatabase"="Yes" creates the file; any later
    // automatic reconnect opens it as an existing database.
    void Open();
    // Commits the default transaction, ends the others and detaches.
    void Close();
    bool Connected() const;
    // Opens with the current parameters when closed (the automatic connect of every use).
    void EnsureConnected();

    bool InTransaction() const;
    // Starts the default transaction; when one is active, nests a savepoint inside it.
    void StartTransaction();
    void Commit();
    void Rollback();

    // Runs one statement without parameters or result. Outside a transaction it commits at once.
    void ExecSQL(const QString& sql);

    // Serialises uses of the attachment from several threads.
    std::recursive_mutex& Mutex() const { return FMutex; }

    // For the layer's own classes.
    Firebird::IAttachment* Attachment();
    Firebird::ITransaction* DefaultTransaction(); // starts it when needed
    void Register(Query* q);
    void Unregister(Query* q);
    void Register(Transaction* t);
    void Unregister(Transaction* t);
    // Counts connects, so prepared statements know when their attachment went away.
    unsigned Generation() const { return FGeneration; }

private:
    void ParamsChanged();
    void StartDefault();
    void Detach();

    mutable std::recursive_mutex FMutex;
    ConnectionParams FParams;
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    unsigned FGeneration = 0;
    std::set<Query*> FQueries;
    std::set<Transaction*> FTransactions;
    bool FOpening = false;
};

// A further transaction on a connection's attachment (the grid reads through a read-only one).
class Transaction
{
public:
    enum class Isolation { ReadCommitted, Snapshot };
    Transaction(Connection& connection, bool readOnly = true, Isolation isolation = Isolation::ReadCommitted);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void StartTransaction(); // restarts (commits first) when active
    void Commit();
    void Rollback();
    bool Active() const;
    Connection& GetConnection() const { return FConnection; }

    Firebird::ITransaction* Handle(); // starts it when needed
    void Forget();                    // the attachment is going away

private:
    Connection& FConnection;
    bool FReadOnly;
    Isolation FIsolation;
    Firebird::ITransaction* FHandle = nullptr;
};

} // namespace Db
