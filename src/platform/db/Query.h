#pragma once
// A statement with :NAME parameters on a connection. Open() reads the whole result at once, so
// later commits on the connection never cut a cursor short; fields are read by name.
#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Db {

class Connection;
class Transaction;

// One value of a parameter or a field.
struct Value
{
    enum class Kind { Null, Integer, Float, Text, Date, DateTime, Bytes };
    Kind kind = Kind::Null;
    std::int64_t i = 0;
    double f = 0.0;
    QString s;
    QByteArray b;
    TDateTime dt;
};

class Param
{
public:
    explicit Param(QString name) : FName(std::move(name)) {}
    const QString& Name() const { return FName; }

    void SetAsInteger(std::int64_t v);
    void SetAsFloat(double v);
    void SetAsString(const QString& v);
    void SetAsDate(TDateTime v);     // the date part only
    void SetAsDateTime(TDateTime v); // to the millisecond (the engine keeps tenths of it)
    void Clear();                    // null
    bool IsNull() const { return FValue.kind == Value::Kind::Null; }
    const Value& GetValue() const { return FValue; }

private:
    QString FName;
    Value FValue;
};

class Field
{
public:
    Field(QString name, Value value) : FName(std::move(name)), FValue(std::move(value)) {}
    const QString& FieldName() const { return FName; }

    bool IsNull() const { return FValue.kind == Value::Kind::Null; }
    // Conversions raise EConvertError when the value cannot be read as asked; null reads as 0,
    // empty text or the zero date.
    int AsInteger() const;
    std::int64_t AsLargeInt() const;
    double AsFloat() const;
    QString AsString() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    const Value& GetValue() const { return FValue; }

private:
    QString FName;
    Value FValue;
};

class Query
{
public:
    // Uses the connection's default transaction unless another one is given.
    explicit Query(Connection& connection, Transaction* transaction = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& GetConnection() const { return FConnection; }
    void SetTransaction(Transaction* transaction);

    // Setting new text closes the query and forgets its parameters' values.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return FSQL; }

    Param& ParamByName(const QString& name); // EDatabaseError for a name the text lacks
    std::vector<Param>& Params();

    // Runs BeforeOpen first; an exception from it leaves the query closed.
    void Open();
    void ExecSQL();
    // Runs AfterClose when the query was open. Waits for an open running on another thread.
    void Close();
    bool Active() const { return FActive; }
    bool Eof() const;
    void Next();
    void First();
    std::size_t RecordCount() const { return FRows.size(); }
    std::int64_t RowsAffected() const { return FRowsAffected; }

    int FieldCount() const { return static_cast<int>(FFieldNames.size()); }
    Field& FieldByName(const QString& name); // EDatabaseError when absent or no current row
    Field* FindField(const QString& name);
    Field& Fields(int index);

    // Called by the connection when its attachment goes away.
    void ReleaseHandles();

    // Event handlers, run on the thread that opens or closes.
    std::function<void()> BeforeOpen;
    std::function<void()> AfterClose;

private:
    void ClearResult();
    struct Impl;
    void Prepare();
    void Execute(bool wantRows);

    Connection& FConnection;
    Transaction* FTransaction;
    QString FSQL;
    std::vector<Param> FParams;
    std::vector<int> FParamOrder; // statement position -> index in FParams
    std::vector<QString> FFieldNames;
    std::vector<std::vector<Field>> FRows;
    std::size_t FRow = 0;
    bool FActive = false;
    std::int64_t FRowsAffected = 0;
    std::unique_ptr<Field> FNullField;
    std::unique_ptr<Impl> FImpl;
};

// Splits :NAME parameters out of the text: the text with ? in their place, and the names in
// order of appearance (upper case). Quoted text, quoted names and comments are left alone.
struct ParsedSQL
{
    QString Text;
    std::vector<QString> Names;
};
ParsedSQL ParseParameters(const QString& sql);

} // namespace Db
