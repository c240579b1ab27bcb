#pragma once
// The data grid's reload worker: opens the grid's query off the window's thread, with the shop
// selector, the row-count edit and the two grid commands disabled meanwhile. Every change to the
// controls and the opened rows reach the window through its event queue.
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;

namespace Db {
class Query;
} // namespace Db

// The grid's columns: the query fields shown and exported, in this order.
extern const QStringList RankingDataColumns;

// The texts of the opened rows, one list per row in RankingDataColumns order.
using TRankingDataRows = std::vector<QStringList>;

class TGetRankingDataThread : public QThread
{
    Q_OBJECT

public:
    // Runs on the window's thread after the open, successful or not; the rows are empty when it
    // failed.
    using TOpened = std::function<void(const TRankingDataRows& Rows)>;

    // Starts at once. The controls must outlive the thread; the owner waits for it before they go.
    TGetRankingDataThread(Db::Query& AQuery, QComboBox* AComboBoxShopUrl, QLineEdit* AEditRankingDataCount,
                          QAction* AActionRankingDataReload, QAction* AActionRankingDataSaveToCsv,
                          TOpened AOpened);
    ~TGetRankingDataThread() override;

    // Asks the window's thread to set the four controls' state.
    void SetControlEnabled(bool Enabled);

    // The texts of the query's rows from its current position on.
    static TRankingDataRows ReadRows(Db::Query& Query);

protected:
    void run() override;
    void Execute();

private:
    Db::Query& FQuery;
    QComboBox* FComboBoxShopUrl;
    QLineEdit* FEditRankingDataCount;
    QAction* FActionRankingDataReload;
    QAction* FActionRankingDataSaveToCsv;
    TOpened FOpened;
};
