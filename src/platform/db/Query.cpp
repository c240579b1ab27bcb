#include "Query.h"

#include "Connection.h"
#include "EngineText.h"
#include "Exceptions.h"
#include "FbHandles.h"

#include <cmath>
#include <cstring>
#include <ibase.h>

namespace Db {

using Detail::Status;

// ---- Parameter parsing ------------------------------------------------------------------------

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

} // namespace

ParsedSQL ParseParameters(const QString& sql)
{
    ParsedSQL result;
    result.Text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        result.Text += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            copyUntil(close < 0 ? n : close + 1);
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            const qsizetype eol = sql.indexOf(u'\n', i);
            copyUntil(eol < 0 ? n : eol + 1);
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype close = sql.indexOf(QStringLiteral("*/"), i + 2);
            copyUntil(close < 0 ? n : close + 2);
            continue;
        }
        if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            result.Names.push_back(sql.mid(i + 1, end - i - 1).toUpper());
            result.Text += u'?';
            i = end;
            continue;
        }
        result.Text += c;
        ++i;
    }
    return result;
}

// ---- Param ------------------------------------------------------------------------------------

void Param::SetAsInteger(std::int64_t v)
{
    FValue = Value{};
    FValue.kind = Value::Kind::Integer;
    FValue.i = v;
}

void Param::SetAsFloat(double v)
{
    FValue = Value{};
    FValue.kind = Value::Kind::Float;
    FValue.f = v;
}

void Param::SetAsString(const QString& v)
{
    FValue = Value{};
    FValue.kind = Value::Kind::Text;
    FValue.s = v;
}

void Param::SetAsDate(TDateTime v)
{
    FValue = Value{};
    FValue.kind = Value::Kind::Date;
    FValue.dt = DateOf(v);
}

void Param::SetAsDateTime(TDateTime v)
{
    FValue = Value{};
    FValue.kind = Value::Kind::DateTime;
    FValue.dt = v;
}

void Param::Clear()
{
    FValue = Value{};
}

// ---- Field ------------------------------------------------------------------------------------

namespace {

[[noreturn]] void cannotConvert(const QString& field, const char* to)
{
    throw EConvertError(QStringLiteral("Field '%1' cannot be read as %2.").arg(field, QLatin1String(to)));
}

} // namespace

std::int64_t Field::AsLargeInt() const
{
    switch (FValue.kind) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Integer:
        return FValue.i;
    case Value::Kind::Float:
        return static_cast<std::int64_t>(std::llround(FValue.f));
    case Value::Kind::Text: {
        bool ok = false;
        const qlonglong v = FValue.s.trimmed().toLongLong(&ok);
        if (!ok)
            cannotConvert(FName, "an integer");
        return v;
    }
    default:
        cannotConvert(FName, "an integer");
    }
}

int Field::AsInteger() const
{
    return static_cast<int>(AsLargeInt());
}

double Field::AsFloat() const
{
    switch (FValue.kind) {
    case Value::Kind::Null:
        return 0.0;
    case Value::Kind::Integer:
        return static_cast<double>(FValue.i);
    case Value::Kind::Float:
        return FValue.f;
    case Value::Kind::Date:
    case Value::Kind::DateTime:
        return FValue.dt.Value();
    case Value::Kind::Text: {
        bool ok = false;
        const double v = FValue.s.trimmed().toDouble(&ok);
        if (!ok)
            cannotConvert(FName, "a number");
        return v;
    }
    default:
        cannotConvert(FName, "a number");
    }
}

QString Field::AsString() const
{
    switch (FValue.kind) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return QString::number(FValue.i);
    case Value::Kind::Float:
        return QString::number(FValue.f, 'g', 15);
    case Value::Kind::Text:
        return FValue.s;
    case Value::Kind::Date:
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), FValue.dt);
    case Value::Kind::DateTime:
        return DateTimeToStr(FValue.dt);
    case Value::Kind::Bytes:
        return QString::fromUtf8(FValue.b);
    }
    return {};
}

TDateTime Field::AsDateTime() const
{
    switch (FValue.kind) {
    case Value::Kind::Null:
        return TDateTime();
    case Value::Kind::Date:
    case Value::Kind::DateTime:
        return FValue.dt;
    case Value::Kind::Float:
        return TDateTime(FValue.f);
    case Value::Kind::Integer:
        return TDateTime(static_cast<double>(FValue.i));
    default:
        cannotConvert(FName, "a date-time");
    }
}

QByteArray Field::AsBytes() const
{
    if (FValue.kind == Value::Kind::Bytes)
        return FValue.b;
    return AsString().toUtf8();
}

// ---- Engine values ----------------------------------------------------------------------------

namespace {

// Days between the engine's day zero (1858-11-17) and 1899-12-30.
constexpr int EngineDateOffset = 15018;

ISC_TIMESTAMP toEngine(TDateTime dt)
{
    const std::int64_t ms = dt.ToMilliseconds();
    std::int64_t days = ms / MSecsPerDay;
    std::int64_t rest = ms % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(days + EngineDateOffset);
    ts.timestamp_time = static_cast<ISC_TIME>(rest * 10);
    return ts;
}

TDateTime fromEngine(ISC_DATE date, ISC_TIME time)
{
    const std::int64_t days = static_cast<std::int64_t>(date) - EngineDateOffset;
    // The engine keeps tenths of a millisecond; round to whole milliseconds.
    return TDateTime::FromMilliseconds(days * MSecsPerDay + (static_cast<std::int64_t>(time) + 5) / 10);
}

template <typename T> T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

constexpr unsigned CharsetOctets = 1;
constexpr unsigned CharsetFss = 3;
// The engine describes a UNICODE_FSS VARCHAR(n) in bytes, three for each of its n characters.
constexpr unsigned FssBytesPerChar = 3;
constexpr unsigned MaxVarchar = 32765;

unsigned roundUpCapacity(unsigned needed, unsigned declared)
{
    if (needed <= declared)
        return declared;
    unsigned cap = 64;
    while (cap < needed)
        cap *= 2;
    return std::min(std::max(cap, needed), MaxVarchar);
}

} // namespace

// ---- Query internals --------------------------------------------------------------------------

struct Query::Impl
{
    Detail::Ref<Firebird::IStatement> Statement;
    Detail::Ref<Firebird::IMessageMetadata> InMeta;   // as the engine described the parameters
    Detail::Ref<Firebird::IMessageMetadata> OutMeta;  // as the engine described the result
    Detail::Ref<Firebird::IMessageMetadata> SentMeta; // what we actually send
    std::vector<std::uint64_t> SentSignature;
    std::vector<unsigned char> InBuffer;
    std::vector<unsigned char> OutBuffer;
    unsigned Generation = 0;
    QString ParsedText;

    struct ParamInfo
    {
        unsigned Type;
        unsigned SubType;
        unsigned Length;
        unsigned CharSet;
    };
    std::vector<ParamInfo> InInfo;

    void Reset()
    {
        SentMeta.reset();
        SentSignature.clear();
        InMeta.reset();
        OutMeta.reset();
        InInfo.clear();
        if (Statement) {
            Status st;
            Firebird::IStatement* s = Statement.release();
            s->free(st.Get());
            if (st.Failed())
                s->release();
        }
    }
};

Query::Query(Connection& connection, Transaction* transaction)
    : FConnection(connection), FTransaction(transaction), FImpl(std::make_unique<Impl>())
{
    FConnection.Register(this);
}

Query::~Query()
{
    std::lock_guard lock(FConnection.Mutex());
    try {
        ReleaseHandles();
    } catch (...) {
    }
    FConnection.Unregister(this);
}

void Query::SetTransaction(Transaction* transaction)
{
    FTransaction = transaction;
}

void Query::ReleaseHandles()
{
    std::lock_guard lock(FConnection.Mutex());
    FImpl->Reset();
}

void Query::SetSQL(const QString& sql)
{
    std::lock_guard lock(FConnection.Mutex());
    Close();
    FImpl->Reset();
    FSQL = sql;
    ParsedSQL parsed = ParseParameters(sql);
    FImpl->ParsedText = parsed.Text;
    FParams.clear();
    FParamOrder.clear();
    for (const QString& name : parsed.Names) {
        int index = -1;
        for (std::size_t k = 0; k < FParams.size(); ++k)
            if (FParams[k].Name() == name)
                index = static_cast<int>(k);
        if (index < 0) {
            FParams.emplace_back(name);
            index = static_cast<int>(FParams.size() - 1);
        }
        FParamOrder.push_back(index);
    }
}

Param& Query::ParamByName(const QString& name)
{
    const QString upper = name.toUpper();
    for (Param& p : FParams)
        if (p.Name() == upper)
            return p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

std::vector<Param>& Query::Params()
{
    return FParams;
}

void Query::Prepare()
{
    if (FImpl->Statement && FImpl->Generation == FConnection.Generation())
        return;
    FImpl->Reset();
    Firebird::IAttachment* att = FConnection.Attachment();
    Firebird::ITransaction* tra = FTransaction ? FTransaction->Handle() : FConnection.DefaultTransaction();
    const QByteArray text = Detail::ToEngineText(FImpl->ParsedText);
    Status st;
    Firebird::IStatement* stmt =
        att->prepare(st.Get(), tra, 0, text.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.Check();
    FImpl->Statement.reset(stmt);
    FImpl->InMeta.reset(stmt->getInputMetadata(st.Get()));
    st.Check();
    FImpl->OutMeta.reset(stmt->getOutputMetadata(st.Get()));
    st.Check();
    const unsigned count = FImpl->InMeta->getCount(st.Get());
    for (unsigned i = 0; i < count; ++i) {
        Impl::ParamInfo info{FImpl->InMeta->getType(st.Get(), i) & ~1u,
                             static_cast<unsigned>(FImpl->InMeta->getSubType(st.Get(), i)),
                             FImpl->InMeta->getLength(st.Get(), i), FImpl->InMeta->getCharSet(st.Get(), i)};
        FImpl->InInfo.push_back(info);
    }
    st.Check();
    if (count != FParamOrder.size())
        throw EDatabaseError(QStringLiteral("The statement has %1 parameters, the text names %2.")
                                 .arg(count)
                                 .arg(FParamOrder.size()));
    FImpl->Generation = FConnection.Generation();
}

namespace {

struct Outgoing
{
    unsigned Type = 0; // 0: keep the engine's type (null value)
    unsigned Length = 0;
    unsigned Charset = 0;
    QByteArray Bytes; // text or raw bytes
};

// The engine checks a UNICODE_FSS column only against its size in bytes, so a text of more
// characters than the column declares would slip in. Counting UTF-16 code units keeps the limit
// the file has always had: a character beyond the BMP takes two of them.
void checkFssLength(const QString& text, unsigned engineType, unsigned declaredLength, unsigned engineCharset)
{
    if ((engineType != SQL_VARYING && engineType != SQL_TEXT) || engineCharset != CharsetFss)
        return;
    const qsizetype chars = declaredLength / FssBytesPerChar;
    if (text.size() > chars)
        throw EDatabaseError(QStringLiteral("String right truncation: a text of %1 characters for a "
                                            "column of %2.")
                                 .arg(text.size())
                                 .arg(chars));
}

Outgoing describe(const Value& v, unsigned engineType, unsigned declaredLength, unsigned engineCharset)
{
    Outgoing o;
    switch (v.kind) {
    case Value::Kind::Null:
        break;
    case Value::Kind::Integer:
        o.Type = SQL_INT64;
        o.Length = 8;
        break;
    case Value::Kind::Float:
        o.Type = SQL_DOUBLE;
        o.Length = 8;
        break;
    case Value::Kind::Date:
        o.Type = SQL_TYPE_DATE;
        o.Length = sizeof(ISC_DATE);
        break;
    case Value::Kind::DateTime:
        o.Type = SQL_TIMESTAMP;
        o.Length = sizeof(ISC_TIMESTAMP);
        break;
    case Value::Kind::Text:
    case Value::Kind::Bytes:
        if (v.kind == Value::Kind::Text)
            checkFssLength(v.s, engineType, declaredLength, engineCharset);
        // Text goes in the column's own character set, so the engine compares and stores it
        // without a conversion.
        o.Bytes = v.kind == Value::Kind::Text ? Detail::ToEngineText(v.s) : v.b;
        o.Charset = v.kind == Value::Kind::Text ? CharsetFss : CharsetOctets;
        if (engineType == SQL_BLOB) {
            o.Type = SQL_BLOB;
            o.Length = sizeof(ISC_QUAD);
            break;
        }
        if (o.Bytes.size() > static_cast<qsizetype>(MaxVarchar))
            throw EDatabaseError(
                QStringLiteral("A text of %1 bytes is too long for a parameter.").arg(o.Bytes.size()));
        o.Type = SQL_VARYING;
        o.Length =
            roundUpCapacity(std::max<unsigned>(1, o.Bytes.size()),
                            (engineType == SQL_VARYING || engineType == SQL_TEXT) ? declaredLength : 0);
        break;
    }
    return o;
}

std::uint64_t signatureOf(const Outgoing& o)
{
    return (static_cast<std::uint64_t>(o.Type) << 40) | (static_cast<std::uint64_t>(o.Charset) << 32) |
           o.Length;
}

void writeBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QByteArray& bytes, ISC_QUAD* id)
{
    Status st;
    Firebird::IBlob* blob = att->createBlob(st.Get(), tra, id, 0, nullptr);
    st.Check();
    Detail::Ref<Firebird::IBlob> guard(blob);
    constexpr qsizetype Segment = 32768;
    for (qsizetype off = 0; off < bytes.size(); off += Segment) {
        const auto n = static_cast<unsigned>(std::min(Segment, bytes.size() - off));
        blob->putSegment(st.Get(), n, bytes.constData() + off);
        st.Check();
    }
    blob->close(st.Get());
    st.Check();
    guard.release(); // close released it
}

QByteArray readBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id)
{
    Status st;
    Firebird::IBlob* blob = att->openBlob(st.Get(), tra, &id, 0, nullptr);
    st.Check();
    Detail::Ref<Firebird::IBlob> guard(blob);
    QByteArray out;
    char buffer[32768];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.Get(), sizeof buffer, buffer, &got);
        st.Check();
        if (rc == Firebird::IStatus::RESULT_NO_DATA)
            break;
        out.append(buffer, got);
    }
    blob->close(st.Get());
    if (!st.Failed())
        guard.release();
    return out;
}

Value readValue(Firebird::IAttachment* att, Firebird::ITransaction* tra, Firebird::IMessageMetadata* meta,
                unsigned i, const unsigned char* buffer)
{
    Status st;
    Value v;
    if (load<short>(buffer + meta->getNullOffset(st.Get(), i)) != 0)
        return v;
    const unsigned char* p = buffer + meta->getOffset(st.Get(), i);
    const unsigned type = meta->getType(st.Get(), i) & ~1u;
    const int scale = meta->getScale(st.Get(), i);
    const unsigned charset = meta->getCharSet(st.Get(), i);
    auto setInteger = [&](std::int64_t raw) {
        if (scale == 0) {
            v.kind = Value::Kind::Integer;
            v.i = raw;
        } else {
            v.kind = Value::Kind::Float;
            v.f = static_cast<double>(raw) * std::pow(10.0, scale);
        }
    };
    auto setText = [&](const char* data, int length, bool trimPadding) {
        if (charset == CharsetOctets) {
            v.kind = Value::Kind::Bytes;
            v.b = QByteArray(data, length);
            return;
        }
        v.kind = Value::Kind::Text;
        v.s = Detail::FromEngineText(data, length);
        if (trimPadding) {
            qsizetype end = v.s.size();
            while (end > 0 && v.s[end - 1] == u' ')
                --end;
            v.s.truncate(end);
        }
    };
    switch (type) {
    case SQL_VARYING:
        setText(reinterpret_cast<const char*>(p) + 2, load<unsigned short>(p), false);
        break;
    case SQL_TEXT:
        setText(reinterpret_cast<const char*>(p), static_cast<int>(meta->getLength(st.Get(), i)), true);
        break;
    case SQL_SHORT:
        setInteger(load<std::int16_t>(p));
        break;
    case SQL_LONG:
        setInteger(load<std::int32_t>(p));
        break;
    case SQL_INT64:
        setInteger(load<std::int64_t>(p));
        break;
    case SQL_BOOLEAN:
        v.kind = Value::Kind::Integer;
        v.i = load<unsigned char>(p) ? 1 : 0;
        break;
    case SQL_FLOAT:
        v.kind = Value::Kind::Float;
        v.f = load<float>(p);
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        v.kind = Value::Kind::Float;
        v.f = load<double>(p);
        break;
    case SQL_TIMESTAMP: {
        const auto ts = load<ISC_TIMESTAMP>(p);
        v.kind = Value::Kind::DateTime;
        v.dt = fromEngine(ts.timestamp_date, ts.timestamp_time);
        break;
    }
    case SQL_TYPE_DATE:
        v.kind = Value::Kind::Date;
        v.dt = fromEngine(load<ISC_DATE>(p), 0);
        break;
    case SQL_TYPE_TIME:
        v.kind = Value::Kind::DateTime;
        v.dt = fromEngine(EngineDateOffset, load<ISC_TIME>(p));
        break;
    case SQL_BLOB: {
        const QByteArray bytes = readBlob(att, tra, load<ISC_QUAD>(p));
        if (meta->getSubType(st.Get(), i) == 1 && charset != CharsetOctets) {
            v.kind = Value::Kind::Text;
            v.s = Detail::FromEngineText(bytes);
        } else {
            v.kind = Value::Kind::Bytes;
            v.b = bytes;
        }
        break;
    }
    default:
        throw EDatabaseError(QStringLiteral("Unsupported column type %1").arg(type));
    }
    st.Check();
    return v;
}

} // namespace

void Query::Execute(bool wantRows)
{
    std::lock_guard lock(FConnection.Mutex());
    ClearResult();
    if (FSQL.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("The query has no statement text."));
    // Statements outside any transaction commit at once; reads leave theirs open.
    const bool autoCommit = !FTransaction && !wantRows && !FConnection.InTransaction();
    try {
        Prepare();
        Firebird::IAttachment* att = FConnection.Attachment();
        Firebird::ITransaction* tra =
            FTransaction ? FTransaction->Handle() : FConnection.DefaultTransaction();
        Status st;

        // Input message: each parameter travels in the type of its value; the engine converts.
        const std::size_t count = FImpl->InInfo.size();
        std::vector<Outgoing> out(count);
        std::vector<std::uint64_t> signature(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = describe(FParams[FParamOrder[i]].GetValue(), FImpl->InInfo[i].Type,
                              FImpl->InInfo[i].Length, FImpl->InInfo[i].CharSet);
            signature[i] = signatureOf(out[i]);
        }
        if (!FImpl->SentMeta || signature != FImpl->SentSignature) {
            Detail::Ref<Firebird::IMetadataBuilder> builder(FImpl->InMeta->getBuilder(st.Get()));
            st.Check();
            for (unsigned i = 0; i < count; ++i) {
                if (out[i].Type == 0)
                    continue;
                builder->setType(st.Get(), i, out[i].Type | 1);
                if (out[i].Type == SQL_BLOB) {
                    builder->setSubType(st.Get(), i, out[i].Charset == CharsetFss ? 1 : 0);
                } else {
                    builder->setSubType(st.Get(), i, 0);
                    builder->setLength(st.Get(), i, out[i].Length);
                }
                builder->setScale(st.Get(), i, 0);
                if (out[i].Type == SQL_VARYING || out[i].Type == SQL_BLOB)
                    builder->setCharSet(st.Get(), i, out[i].Charset);
                st.Check();
            }
            FImpl->SentMeta.reset(builder->getMetadata(st.Get()));
            st.Check();
            FImpl->SentSignature = signature;
        }
        Firebird::IMessageMetadata* sent = FImpl->SentMeta.get();
        FImpl->InBuffer.assign(sent->getMessageLength(st.Get()), 0);
        unsigned char* in = FImpl->InBuffer.data();
        for (unsigned i = 0; i < count; ++i) {
            const Value& v = FParams[FParamOrder[i]].GetValue();
            store<short>(in + sent->getNullOffset(st.Get(), i), v.kind == Value::Kind::Null ? -1 : 0);
            unsigned char* p = in + sent->getOffset(st.Get(), i);
            switch (out[i].Type) {
            case 0:
                break;
            case SQL_INT64:
                store<std::int64_t>(p, v.i);
                break;
            case SQL_DOUBLE:
                store<double>(p, v.f);
                break;
            case SQL_TYPE_DATE:
                store<ISC_DATE>(p, toEngine(v.dt).timestamp_date);
                break;
            case SQL_TIMESTAMP:
                store<ISC_TIMESTAMP>(p, toEngine(v.dt));
                break;
            case SQL_VARYING:
                store<unsigned short>(p, static_cast<unsigned short>(out[i].Bytes.size()));
                std::memcpy(p + 2, out[i].Bytes.constData(), out[i].Bytes.size());
                break;
            case SQL_BLOB: {
                ISC_QUAD id;
                writeBlob(att, tra, out[i].Bytes, &id);
                store<ISC_QUAD>(p, id);
                break;
            }
            }
        }
        st.Check();

        Firebird::IMessageMetadata* outMeta = FImpl->OutMeta.get();
        const unsigned outCount = outMeta->getCount(st.Get());
        FImpl->OutBuffer.assign(outMeta->getMessageLength(st.Get()), 0);
        FFieldNames.clear();
        for (unsigned i = 0; i < outCount; ++i)
            FFieldNames.push_back(QString::fromUtf8(outMeta->getAlias(st.Get(), i)).toUpper());
        st.Check();

        auto takeRow = [&] {
            std::vector<Field> row;
            row.reserve(outCount);
            for (unsigned i = 0; i < outCount; ++i)
                row.emplace_back(FFieldNames[i], readValue(att, tra, outMeta, i, FImpl->OutBuffer.data()));
            FRows.push_back(std::move(row));
        };

        const unsigned flags = FImpl->Statement->getFlags(st.Get());
        st.Check();
        if (flags & Firebird::IStatement::FLAG_HAS_CURSOR) {
            Firebird::IResultSet* rs = FImpl->Statement->openCursor(st.Get(), tra, sent, in, outMeta, 0);
            st.Check();
            Detail::Ref<Firebird::IResultSet> guard(rs);
            while (rs->fetchNext(st.Get(), FImpl->OutBuffer.data()) == Firebird::IStatus::RESULT_OK)
                takeRow();
            st.Check();
            rs->close(st.Get());
            st.Check();
            guard.release();
            FRowsAffected = static_cast<std::int64_t>(FRows.size());
        } else {
            FImpl->Statement->execute(st.Get(), tra, sent, in, outCount ? outMeta : nullptr,
                                      outCount ? FImpl->OutBuffer.data() : nullptr);
            st.Check();
            if (outCount)
                takeRow();
            FRowsAffected = static_cast<std::int64_t>(FImpl->Statement->getAffectedRecords(st.Get()));
            st.Check();
        }
    } catch (...) {
        FRows.clear();
        if (autoCommit)
            FConnection.Rollback();
        throw;
    }
    if (autoCommit)
        FConnection.Commit();
    FRow = 0;
    FActive = wantRows;
}

void Query::Open()
{
    std::lock_guard lock(FConnection.Mutex());
    if (BeforeOpen)
        BeforeOpen();
    Execute(true);
}

void Query::ExecSQL()
{
    Execute(false);
    // RETURNING values stay readable after the statement ran.
    FActive = !FRows.empty();
}

void Query::Close()
{
    std::lock_guard lock(FConnection.Mutex());
    const bool wasActive = FActive;
    ClearResult();
    if (wasActive && AfterClose)
        AfterClose();
}

void Query::ClearResult()
{
    FActive = false;
    FRows.clear();
    FRow = 0;
}

bool Query::Eof() const
{
    return FRow >= FRows.size();
}

void Query::Next()
{
    if (FRow < FRows.size())
        ++FRow;
}

void Query::First()
{
    FRow = 0;
}

Field* Query::FindField(const QString& name)
{
    if (FRow >= FRows.size())
        return nullptr;
    const QString upper = name.toUpper();
    for (Field& f : FRows[FRow])
        if (f.FieldName() == upper)
            return &f;
    return nullptr;
}

Field& Query::FieldByName(const QString& name)
{
    if (Field* f = FindField(name))
        return *f;
    // Past the last row a known field reads as null, as data-aware code expects.
    const QString upper = name.toUpper();
    if (FRow >= FRows.size()) {
        for (const QString& known : FFieldNames) {
            if (known == upper) {
                FNullField = std::make_unique<Field>(upper, Value{});
                return *FNullField;
            }
        }
    }
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

Field& Query::Fields(int index)
{
    if (FRow >= FRows.size() || index < 0 || index >= static_cast<int>(FRows[FRow].size()))
        throw EDatabaseError(QStringLiteral("Field index %1 out of range").arg(index));
    return FRows[FRow][index];
}

} // namespace Db
