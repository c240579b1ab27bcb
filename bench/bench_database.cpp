// Creating and upgrading a database, and the query layer's insert cost against the bare engine API.
#include "FbEngine.h"
#include "FbHandles.h"
#include "FigureReporter.h"
#include "TRankingDb.h"
#include "UnitDataModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <ibase.h>
#include <vector>

namespace {

constexpr int Rows = 10000;
const QString InsertSql = QStringLiteral("insert into ITEM (ID, GENRE_ID, GUID, TITLE, RANK, PRICE, SHOPURL) "
                                         "values (:ID, 1, :GUID, :TITLE, :RANK, "
                                         ":PRICE, :SHOPURL)");

struct Fixture
{
    QTemporaryDir Dir;
    TDataModule1 Module;
    QString Path = Dir.path() + QStringLiteral("/bench.fdb");

    Fixture()
    {
        CreateRankingDatabase(Module.FDConnection1, Path, -1);
        UpgradeDatabase(Module.FDConnection1, 0, 6);
        TRankingDatabase::ExecuteSQL(
            Module.FDConnection1, {QStringLiteral("insert into GENRE (ID, WEBURL) values (1, 'http://x')")});
    }
    void Clear() { TRankingDatabase::ExecuteSQL(Module.FDConnection1, {QStringLiteral("delete from ITEM")}); }
};

QString title(int i)
{
    return QStringLiteral("【送料無料】楽天ランキング商品 %1 号").arg(i);
}

void BM_CreateAndUpgrade(benchmark::State& state)
{
    QTemporaryDir dir;
    TDataModule1 module;
    const QString path = dir.path() + QStringLiteral("/new.fdb");
    for (auto _ : state) {
        CreateRankingDatabase(module.FDConnection1, path, -1);
        UpgradeDatabase(module.FDConnection1, 0, 6);
        module.FDConnection1.Close();
    }
}
BENCHMARK(BM_CreateAndUpgrade)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertThroughLayer(benchmark::State& state)
{
    Fixture f;
    int base = 0;
    for (auto _ : state) {
        auto q = TRankingDatabase::GetQuery(f.Module.FDConnection1);
        q->SetSQL(InsertSql);
        for (int i = 0; i < Rows; ++i) {
            q->ParamByName(QStringLiteral("ID")).SetAsInteger(base + i);
            q->ParamByName(QStringLiteral("GUID")).SetAsString(QStringLiteral("guid-%1").arg(base + i));
            q->ParamByName(QStringLiteral("TITLE")).SetAsString(title(i));
            q->ParamByName(QStringLiteral("RANK")).SetAsInteger(i % 100);
            q->ParamByName(QStringLiteral("PRICE")).SetAsInteger(1980);
            q->ParamByName(QStringLiteral("SHOPURL")).SetAsString(QStringLiteral("shop"));
            q->ExecSQL();
        }
        f.Module.FDConnection1.Commit();
        base += Rows;
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertThroughLayer)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same rows through the engine's own interfaces with a hand-built message.
void BM_InsertRawApi(benchmark::State& state)
{
    using namespace Db::Detail;
    Fixture f;
    f.Module.FDConnection1.EnsureConnected();
    Firebird::IAttachment* att = f.Module.FDConnection1.Attachment();
    Status st;
    // A fixed message: BIGINT, VARCHAR(100), VARCHAR(1000), INTEGER, INTEGER, VARCHAR(256) in UTF8.
    Ref<Firebird::IMetadataBuilder> builder(Db::Master()->getMetadataBuilder(st.Get(), 6));
    const unsigned types[] = {SQL_INT64, SQL_VARYING, SQL_VARYING, SQL_LONG, SQL_LONG, SQL_VARYING};
    const unsigned lengths[] = {8, 400, 4000, 4, 4, 1024};
    for (unsigned i = 0; i < 6; ++i) {
        builder->setType(st.Get(), i, types[i] | 1);
        builder->setLength(st.Get(), i, lengths[i]);
        if (types[i] == SQL_VARYING)
            builder->setCharSet(st.Get(), i, 4);
    }
    Ref<Firebird::IMessageMetadata> meta(builder->getMetadata(st.Get()));
    st.Check();
    std::vector<unsigned char> buffer(meta->getMessageLength(st.Get()));
    unsigned offsets[6];
    for (unsigned i = 0; i < 6; ++i) {
        offsets[i] = meta->getOffset(st.Get(), i);
        const short notNull = 0;
        std::memcpy(buffer.data() + meta->getNullOffset(st.Get(), i), &notNull, sizeof notNull);
    }
    auto putText = [&](unsigned i, const QByteArray& text) {
        const auto n = static_cast<unsigned short>(text.size());
        std::memcpy(buffer.data() + offsets[i], &n, 2);
        std::memcpy(buffer.data() + offsets[i] + 2, text.constData(), n);
    };
    const char* sql =
        "insert into ITEM (ID, GENRE_ID, GUID, TITLE, RANK, PRICE, SHOPURL) values (?, 1, ?, ?, ?, ?, ?)";
    int base = 0;
    for (auto _ : state) {
        Firebird::ITransaction* tra = f.Module.FDConnection1.DefaultTransaction();
        Ref<Firebird::IStatement> stmt(att->prepare(st.Get(), tra, 0, sql, 3, 0));
        st.Check();
        for (int i = 0; i < Rows; ++i) {
            const std::int64_t id = base + i;
            const std::int32_t rank = i % 100, price = 1980;
            std::memcpy(buffer.data() + offsets[0], &id, 8);
            putText(1, QStringLiteral("guid-%1").arg(base + i).toUtf8());
            putText(2, title(i).toUtf8());
            std::memcpy(buffer.data() + offsets[3], &rank, 4);
            std::memcpy(buffer.data() + offsets[4], &price, 4);
            putText(5, QByteArrayLiteral("shop"));
            stmt->execute(st.Get(), tra, meta.get(), buffer.data(), nullptr, nullptr);
            st.Check();
        }
        f.Module.FDConnection1.Commit();
        base += Rows;
        state.PauseTiming();
        f.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertRawApi)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter([](const FigureReporter& f) {
        const double layer = f.Time("BM_InsertThroughLayer"), raw = f.Time("BM_InsertRawApi");
        if (layer > 0 && raw > 0)
            std::printf("10,000 inserts: layer %.1f ms, raw API %.1f ms, ratio %.2f (target <= 1.30)\n",
                        layer, raw, layer / raw);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
