#include "GetRankingDataThread.h"

#include "Connection.h"
#include "Query.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

const QStringList RankingDataColumns{
    u"GENRE"_s,       u"LASTBUILDDATE"_s, u"CALCSTARTDATE"_s, u"CALCENDDATE"_s, u"GUID"_s,
    u"TITLE"_s,       u"ITEMNAME"_s,      u"LINK"_s,          u"RANK"_s,        u"PRICE"_s,
    u"IMAGE64URL"_s,  u"IMAGE128URL"_s,   u"SHOPNAME"_s,      u"SHOPURL"_s,     u"REVIEWURL"_s,
    u"DESCRIPTION"_s, u"REVIEWNUM"_s,     u"REVIEWAVE"_s,     u"MOBILEURL"_s,
};

TGetRankingDataThread::TGetRankingDataThread(Db::Query& AQuery, QComboBox* AComboBoxShopUrl,
                                             QLineEdit* AEditRankingDataCount,
                                             QAction* AActionRankingDataReload,
                                             QAction* AActionRankingDataSaveToCsv, TOpened AOpened)
    : FQuery(AQuery), FComboBoxShopUrl(AComboBoxShopUrl), FEditRankingDataCount(AEditRankingDataCount),
      FActionRankingDataReload(AActionRankingDataReload),
      FActionRankingDataSaveToCsv(AActionRankingDataSaveToCsv), FOpened(std::move(AOpened))
{
    start();
}

TGetRankingDataThread::~TGetRankingDataThread()
{
    wait();
}

void TGetRankingDataThread::SetControlEnabled(bool Enabled)
{
    const QPointer<QComboBox> combo = FComboBoxShopUrl;
    const QPointer<QLineEdit> edit = FEditRankingDataCount;
    const QPointer<QAction> reload = FActionRankingDataReload;
    const QPointer<QAction> save = FActionRankingDataSaveToCsv;
    QMetaObject::invokeMethod(
        FComboBoxShopUrl,
        [=] {
            for (QWidget* control : {static_cast<QWidget*>(combo.data()), static_cast<QWidget*>(edit.data())})
                if (control)
                    control->setEnabled(Enabled);
            for (QAction* action : {reload.data(), save.data()})
                if (action)
                    action->setEnabled(Enabled);
        },
        Qt::QueuedConnection);
}

void TGetRankingDataThread::run()
{
    Execute();
}

void TGetRankingDataThread::Execute()
{
    SetControlEnabled(false);
    auto rows = std::make_shared<TRankingDataRows>();
    try {
        // Held until the rows are read, so that a close from the window waits for all of it.
        const std::lock_guard lock(FQuery.GetConnection().Mutex());
        FQuery.Open();
        *rows = ReadRows(FQuery);
        FQuery.First();
    } catch (...) {
        // A failed open leaves the grid empty; the user sees no message.
        rows->clear();
    }
    // Posted before the controls come back, so that a reload pressed then finds this one ended.
    QMetaObject::invokeMethod(
        FComboBoxShopUrl, [opened = FOpened, rows] { opened(*rows); }, Qt::QueuedConnection);
    SetControlEnabled(true);
}

TRankingDataRows TGetRankingDataThread::ReadRows(Db::Query& Query)
{
    TRankingDataRows rows;
    if (Query.Eof())
        return rows;
    // Field positions are looked up once; every row has the same fields.
    std::vector<int> positions;
    for (const QString& name : RankingDataColumns) {
        int position = -1;
        for (int i = 0; i < Query.FieldCount() && position < 0; ++i)
            if (Query.Fields(i).FieldName() == name)
                position = i;
        positions.push_back(position);
    }
    rows.reserve(Query.RecordCount());
    for (; !Query.Eof(); Query.Next()) {
        QStringList texts;
        texts.reserve(qsizetype(positions.size()));
        for (int position : positions)
            texts << (position < 0 ? QString() : Query.Fields(position).AsString());
        rows.push_back(std::move(texts));
    }
    return rows;
}
