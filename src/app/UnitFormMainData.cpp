// The main window's data grid: reload through the worker thread, the query's handlers and the
// CSV export.
#include "CSV.h"
#include "Connection.h"
#include "Exceptions.h"
#include "FileDialogFilter.h"
#include "GetRankingDataThread.h"
#include "MessageDlg.h"
#include "Query.h"
#include "UnitFormMain.h"
#include "UtilityVclUtils.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QThread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString CsvFilter = u"CSVファイル(*.CSV)|*.CSV|すべてのファイル(*.*)|*.*"_s;
const QString CsvDefaultExt = u"CSV"_s;
const QString WriteError = u"ファイルの書き込みに失敗しました。"_s;
const QString ClosedDataError = u"データセットが開かれていないため、この操作は実行できません。"_s;

// Columns shown with their field's own width rather than the text columns' 100 pixels.
enum class FieldKind { Text, DateTime, Number };

FieldKind KindOf(const QString& Column)
{
    if (Column.endsWith(u"DATE"_s))
        return FieldKind::DateTime;
    if (Column == u"RANK"_s || Column == u"PRICE"_s || Column == u"REVIEWNUM"_s || Column == u"REVIEWAVE"_s)
        return FieldKind::Number;
    return FieldKind::Text;
}

} // namespace

QTableView* TFormMain::CreateRankingDataGrid(QWidget* Parent)
{
    DBGridRankingData = new QTableView(Parent);
    DBGridRankingData->setObjectName(u"DBGridRankingData"_s);
    DBGridRankingData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridRankingData->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridRankingData->setWordWrap(false);
    DBGridRankingData->verticalHeader()->setDefaultSectionSize(DBGridRankingData->fontMetrics().height() + 6);
    DBGridRankingData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    const QFontMetrics metrics = DBGridRankingData->fontMetrics();
    const int dateWidth = metrics.horizontalAdvance(u"0000/00/00 00:00:00"_s) + 12;
    const int numberWidth = metrics.horizontalAdvance(u"0000000000"_s) + 12;
    std::vector<TOwnerDataListModel::TColumn> columns;
    for (const QString& name : RankingDataColumns) {
        switch (KindOf(name)) {
        case FieldKind::Text:
            columns.push_back({name, 100, Qt::AlignLeft});
            break;
        case FieldKind::DateTime:
            columns.push_back({name, dateWidth, Qt::AlignLeft});
            break;
        case FieldKind::Number:
            columns.push_back({name, numberWidth, Qt::AlignRight});
            break;
        }
    }
    FRankingDataModel = new TOwnerDataListModel(
        std::move(columns), [this](int Index) { return FRankingDataRows.at(std::size_t(Index)); },
        DBGridRankingData);
    DBGridRankingData->setModel(FRankingDataModel);
    for (int i = 0; i < int(FRankingDataModel->Columns().size()); ++i)
        DBGridRankingData->setColumnWidth(i, FRankingDataModel->Columns()[std::size_t(i)].Width);

    ActionRankingDataReload->setEnabled(true);
    ActionRankingDataSaveToCsv->setEnabled(true);
    connect(ActionRankingDataReload, &QAction::triggered, this, &TFormMain::ActionRankingDataReloadExecute);
    connect(ActionRankingDataSaveToCsv, &QAction::triggered, this,
            &TFormMain::ActionRankingDataSaveToCsvExecute);

    SaveDialogCsv = new QFileDialog(this);
    SaveDialogCsv->setObjectName(u"SaveDialogCsv"_s);
    SaveDialogCsv->setOption(QFileDialog::DontUseNativeDialog);
    SaveDialogCsv->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogCsv->setFileMode(QFileDialog::AnyFile);
    SaveDialogCsv->setDefaultSuffix(CsvDefaultExt);
    SaveDialogCsv->setNameFilters(FileDialogNameFilters(CsvFilter));
    return DBGridRankingData;
}

void TFormMain::ActionRankingDataReloadExecute()
{
    // The controls are disabled from the worker's start; a press that came before is refused.
    if (FRankingDataLoading || !FDQueryRankingData)
        return;
    CloseRankingData();
    FDQueryRankingData->ParamByName(u"SHOPURL"_s).SetAsString(ComboBoxShopUrl->currentText());
    bool ok = false;
    const int rows = EditRankingDataCount->text().toInt(&ok);
    FDQueryRankingData->ParamByName(u"ROWS"_s).SetAsInteger(ok ? rows : 1);

    FRankingDataLoading = true;
    FGetRankingDataThread = std::make_unique<TGetRankingDataThread>(
        *FDQueryRankingData, ComboBoxShopUrl, EditRankingDataCount, ActionRankingDataReload,
        ActionRankingDataSaveToCsv, [this](const TRankingDataRows& Rows) { RankingDataOpened(Rows); });
}

void TFormMain::RankingDataOpened(const std::vector<QStringList>& Rows)
{
    FRankingDataLoading = false;
    // A close that came in between (a fetch, another database) leaves the grid empty.
    if (!FDQueryRankingData || !FDQueryRankingData->Active())
        return;
    FRankingDataRows = Rows;
    FRankingDataModel->SetItemCount(int(FRankingDataRows.size()));
}

void TFormMain::WaitRankingDataThread()
{
    if (FGetRankingDataThread)
        FGetRankingDataThread->wait();
}

void TFormMain::CloseRankingData()
{
    WaitRankingDataThread();
    if (FDQueryRankingData && FDQueryRankingData->Active())
        FDQueryRankingData->Close();
}

void TFormMain::FDQueryRankingDataBeforeOpen()
{
    if (FDTransactionReadOnly->Active())
        FDTransactionReadOnly->Rollback();
    FDTransactionReadOnly->StartTransaction();
}

void TFormMain::FDQueryRankingDataAfterClose()
{
    FDTransactionReadOnly->Rollback();
    const auto clear = [this] {
        FRankingDataRows.clear();
        FRankingDataModel->SetItemCount(0);
    };
    if (QThread::currentThread() == thread())
        clear();
    else
        QMetaObject::invokeMethod(this, clear, Qt::QueuedConnection);
}

void TFormMain::ActionRankingDataSaveToCsvExecute()
{
    if (FRankingDataLoading)
        return;
    SaveDialogCsv->selectFile(ComboBoxShopUrl->currentText() + u'.' + CsvDefaultExt);
    if (SaveDialogCsv->exec() != QDialog::Accepted || SaveDialogCsv->selectedFiles().isEmpty())
        return;
    const QString fileName = SaveDialogCsv->selectedFiles().constFirst();
    const auto hourGlass = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    // Showing the cursor pumps the queue once; a reload that started then must end first.
    WaitRankingDataThread();
    try {
        TCsvSaveFile csv(fileName, u"\r"_s, 0, TCsvUtility::cqDefault);
        if (!csv.Open(true))
            throw EInOutError(WriteError);
        QStringList header;
        for (int i = 0; i < FRankingDataModel->columnCount(); ++i)
            header << FRankingDataModel->headerData(i, Qt::Horizontal).toString();
        if (!csv.Write(header))
            throw EInOutError(WriteError);
        if (!FDQueryRankingData || !FDQueryRankingData->Active())
            throw EDatabaseError(ClosedDataError);
        Db::Query& query = *FDQueryRankingData;
        for (query.First(); !query.Eof(); query.Next()) {
            QStringList row;
            for (const QString& title : header)
                row << query.FieldByName(title).AsString();
            if (!csv.Write(row))
                throw EInOutError(WriteError);
        }
        query.First();
        // The last buffered bytes reach the disk here; a full disk shows now, not never.
        if (!csv.Close())
            throw EInOutError(WriteError);
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        return;
    } catch (const std::exception& e) {
        ShowWarning(this, QString::fromUtf8(e.what()));
        return;
    }
    ShowInformation(this, u"CSVファイルを保存しました。"_s);
}
