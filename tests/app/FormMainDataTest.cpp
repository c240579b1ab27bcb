// The data grid of the main window on a real database: reload through the worker thread, the
// controls during the open, closes that meet a running reload, and the CSV export.
#include "Connection.h"
#include "DialogTestSupport.h"
#include "Query.h"
#include "RankingRssRepository.h"
#include "TConfig.h"
#include "UnitFormMain.h"
#include "UnitFormStartupDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList Columns{u"GENRE"_s,     u"LASTBUILDDATE"_s, u"CALCSTARTDATE"_s, u"CALCENDDATE"_s,
                          u"GUID"_s,      u"TITLE"_s,         u"ITEMNAME"_s,      u"LINK"_s,
                          u"RANK"_s,      u"PRICE"_s,         u"IMAGE64URL"_s,    u"IMAGE128URL"_s,
                          u"SHOPNAME"_s,  u"SHOPURL"_s,       u"REVIEWURL"_s,     u"DESCRIPTION"_s,
                          u"REVIEWNUM"_s, u"REVIEWAVE"_s,     u"MOBILEURL"_s};
constexpr int GuidColumn = 4;

TRakuenRankingRss::TItem Item(const QString& guid, const QString& shop, int rank)
{
    TRakuenRankingRss::TItem i;
    i.guid = guid;
    i.shopurl = shop;
    i.rank = rank;
    i.price = 1980;
    i.title = u"【%1位】髙﨑の逸品 ～①"_s.arg(rank);
    i.itemname = u"商品 %1"_s.arg(guid);
    i.link = u"http://item.example/"_s + guid;
    i.shopname = u"テスト店"_s;
    i.description = u"説明"_s;
    i.reviewnum = 12;
    i.reviewave = 452;
    return i;
}

class FormMainDataTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(false);
        FPath = TempPath(u"grid.RVDB"_s);
        CreateDatabaseAt(FPath, 6);
        AddShop(u"shop-a"_s);
        AddShop(u"shop-b"_s);
    }

    // Stores one feed of items for the shops, under a genre of its own.
    void Store(const QString& genre, TDateTime build, std::vector<TRakuenRankingRss::TItem> items)
    {
        TRakuenRankingRss rss;
        rss.lastBuildDate = build;
        rss.calcStartDate = EncodeDate(2026, 12, 1);
        rss.calcEndDate = EncodeDate(2026, 12, 1);
        rss.genre = genre;
        rss.WebUrl = u"http://ranking.example/daily/"_s;
        rss.Item = std::move(items);
        TRakuenRankingRssRepository::Store(Conn(), rss);
    }

    // The program's start on the test's database: the window shows and opens it.
    std::unique_ptr<TFormMain> Start()
    {
        Conn().Close();
        Conn().Params().Clear();
        TConfig::GetInstance() = TConfig();
        TConfig::GetInstance().ProjectFileName = FPath;
        auto w = std::make_unique<TFormMain>();
        w->show();
        WaitFor([&] { return !w->FirstIdlePending(); });
        w->PageControl1->setCurrentIndex(1);
        return w;
    }

    static bool WaitFor(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    static bool ControlsEnabled(const TFormMain& w)
    {
        return w.ComboBoxShopUrl->isEnabled() && w.EditRankingDataCount->isEnabled() &&
               w.ActionRankingDataReload->isEnabled() && w.ActionRankingDataSaveToCsv->isEnabled();
    }
    static bool ControlsDisabled(const TFormMain& w)
    {
        return !w.ComboBoxShopUrl->isEnabled() && !w.EditRankingDataCount->isEnabled() &&
               !w.ActionRankingDataReload->isEnabled() && !w.ActionRankingDataSaveToCsv->isEnabled() &&
               !w.BtnRankingDataReload->isEnabled() && !w.BtnRankingDataSaveToCsv->isEnabled();
    }
    // Presses 更新 and waits until the rows are shown and the controls are back.
    static void Reload(TFormMain& w, const QString& shop, const QString& count)
    {
        w.ComboBoxShopUrl->setCurrentText(shop);
        w.EditRankingDataCount->setText(count);
        w.BtnRankingDataReload->click();
        EXPECT_TRUE(WaitFor([&] { return !w.RankingDataLoading() && ControlsEnabled(w); }));
    }
    static QStringList Column(const TFormMain& w, int column)
    {
        const QAbstractItemModel* model = w.DBGridRankingData->model();
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString();
        return texts;
    }
    // Presses 保存, chooses the file and answers the message that follows.
    static QStringList Export(TFormMain& w, const QString& file, bool replace = false)
    {
        ModalScript script;
        QString proposed;
        script.ExpectWindow<QFileDialog>([&](QFileDialog* d) {
            proposed = QFileInfo(d->selectedFiles().value(0)).fileName();
            ChooseFile(d, file);
        });
        if (replace)
            script.ExpectBox(QMessageBox::Yes);
        script.ExpectBox(QMessageBox::Ok);
        w.ActionRankingDataSaveToCsv->trigger();
        EXPECT_TRUE(script.Done());
        return QStringList{proposed} + script.Messages;
    }
    // Holds the connection from another thread until Release, as a long open would.
    class ConnectionHolder
    {
    public:
        explicit ConnectionHolder(Db::Connection& c)
            : FThread([this, &c] {
                  const std::lock_guard lock(c.Mutex());
                  FHeld = true;
                  while (!FRelease)
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
              })
        {
            while (!FHeld)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Lets go after the given time, from its own thread.
        void ReleaseAfter(int ms)
        {
            std::thread([this, ms] {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                FRelease = true;
            }).detach();
        }
        ~ConnectionHolder()
        {
            FRelease = true;
            FThread.join();
        }

    private:
        std::atomic<bool> FHeld{false};
        std::atomic<bool> FRelease{false};
        std::thread FThread;
    };

    QString FPath;
    const TDateTime Build1 = EncodeDateTime(2026, 12, 1, 7, 0, 0, 0);
    const TDateTime Build2 = EncodeDateTime(2026, 12, 1, 8, 0, 0, 0);
};

TEST_F(FormMainDataTest, TheTabHoldsItsControlsAndTheNineteenColumns)
{
    TFormMain w;
    EXPECT_EQ(w.PageControl1->tabText(1), u"ランキングデータ"_s);
    EXPECT_EQ(w.BtnRankingDataReload->text(), u"更新"_s);
    EXPECT_EQ(w.BtnRankingDataSaveToCsv->text(), u"保存"_s);
    EXPECT_EQ(w.ActionRankingDataReload->statusTip(), u"ランキングデータの表示を更新します"_s);
    EXPECT_EQ(w.ActionRankingDataSaveToCsv->statusTip(),
              u"表示しているランキングデータをCSVファイルに保存します"_s);
    EXPECT_EQ(w.LabelRankingDataCount->text(), u"表示データ数"_s);
    EXPECT_EQ(w.EditRankingDataCount->text(), u"10"_s);

    const QAbstractItemModel* model = w.DBGridRankingData->model();
    QStringList titles;
    for (int i = 0; i < model->columnCount(); ++i) {
        titles << model->headerData(i, Qt::Horizontal).toString();
        const bool text =
            !titles.last().endsWith(u"DATE"_s) &&
            !QStringList{u"RANK"_s, u"PRICE"_s, u"REVIEWNUM"_s, u"REVIEWAVE"_s}.contains(titles.last());
        if (text) {
            EXPECT_EQ(w.DBGridRankingData->columnWidth(i), 100) << titles.last().toStdString();
        }
    }
    EXPECT_EQ(titles, Columns);
    EXPECT_EQ(w.DBGridRankingData->editTriggers(), QAbstractItemView::NoEditTriggers);

    EXPECT_EQ(w.SaveDialogCsv->defaultSuffix(), u"CSV"_s);
    EXPECT_EQ(w.SaveDialogCsv->nameFilters(),
              (QStringList{u"CSVファイル(*.CSV) (*.CSV *.csv)"_s, u"すべてのファイル(*.*) (*)"_s}));
    EXPECT_EQ(w.SaveDialogCsv->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(w.SaveDialogCsv->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(FormMainDataTest, ReloadShowsTheShopsNewestRowsFirst)
{
    Store(u"総合"_s, Build1, {Item(u"old"_s, u"shop-a"_s, 2), Item(u"other"_s, u"shop-b"_s, 1)});
    Store(u"食品"_s, Build2, {Item(u"new3"_s, u"shop-a"_s, 3), Item(u"new1"_s, u"shop-a"_s, 1)});
    auto w = Start();

    Reload(*w, u"shop-a"_s, u"10"_s);
    EXPECT_EQ(Column(*w, GuidColumn), (QStringList{u"new1"_s, u"new3"_s, u"old"_s}));
    EXPECT_EQ(Column(*w, 0), (QStringList{u"食品"_s, u"食品"_s, u"総合"_s}));
    EXPECT_EQ(Column(*w, 5).value(0), u"【1位】髙﨑の逸品 ～①"_s);
    EXPECT_EQ(Column(*w, 17).value(0), u"452"_s);
    EXPECT_TRUE(w->FDTransactionReadOnly->Active());

    // A count that is no number, or none that fits, reads as 1.
    for (const QString& count : {u""_s, u"abc"_s, u"99999999999"_s}) {
        Reload(*w, u"shop-a"_s, count);
        EXPECT_EQ(Column(*w, GuidColumn), QStringList{u"new1"_s}) << count.toStdString();
    }
    Reload(*w, u"shop-a"_s, u"2147483647"_s);
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 3);
    // A count the database refuses: an empty grid and no message.
    ModalScript none;
    Reload(*w, u"shop-a"_s, u"-5"_s);
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0);
    EXPECT_FALSE(w->FDQueryRankingData->Active());
    EXPECT_TRUE(none.Messages.isEmpty());
}

TEST_F(FormMainDataTest, TheControlsAreOffWhileTheOpenRunsAndASecondReloadIsRefused)
{
    Store(u"総合"_s, Build1, {Item(u"g1"_s, u"shop-a"_s, 1)});
    auto w = Start();
    {
        ConnectionHolder holder(Conn());
        w->ComboBoxShopUrl->setCurrentText(u"shop-a"_s);
        w->BtnRankingDataReload->click();
        ASSERT_TRUE(WaitFor([&] { return ControlsDisabled(*w); }));
        EXPECT_TRUE(w->RankingDataLoading());
        // Neither the disabled command nor a call of its handler starts another open.
        w->ActionRankingDataReload->trigger();
        w->ActionRankingDataReloadExecute();
        w->ActionRankingDataSaveToCsvExecute();
        EXPECT_TRUE(w->RankingDataLoading());
        EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return !w->RankingDataLoading() && ControlsEnabled(*w); }));
    EXPECT_EQ(Column(*w, GuidColumn), QStringList{u"g1"_s});
}

TEST_F(FormMainDataTest, AFailedOpenEnablesTheControlsAgainWithoutAMessage)
{
    auto w = Start();
    Conn().Close();
    ASSERT_TRUE(QFile::remove(FPath));
    ModalScript none;
    {
        ConnectionHolder holder(Conn());
        w->BtnRankingDataReload->click();
        ASSERT_TRUE(WaitFor([&] { return ControlsDisabled(*w); }));
    }
    ASSERT_TRUE(WaitFor([&] { return !w->RankingDataLoading() && ControlsEnabled(*w); }));
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0);
    EXPECT_FALSE(w->FDQueryRankingData->Active());
    EXPECT_TRUE(none.Messages.isEmpty());
}

TEST_F(FormMainDataTest, AFetchWaitsForARunningReloadAndLeavesTheGridClosed)
{
    Store(u"総合"_s, Build1, {Item(u"g1"_s, u"shop-a"_s, 1)});
    auto w = Start();
    Reload(*w, u"shop-a"_s, u"10"_s);
    ASSERT_EQ(w->DBGridRankingData->model()->rowCount(), 1);
    w->BeginProgress(1);
    w->EndProgress();
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0);
    EXPECT_FALSE(w->FDQueryRankingData->Active());
    EXPECT_FALSE(w->FDTransactionReadOnly->Active());

    {
        ConnectionHolder holder(Conn());
        w->BtnRankingDataReload->click();
        ASSERT_TRUE(WaitFor([&] { return ControlsDisabled(*w); }));
        holder.ReleaseAfter(200);
        w->BeginProgress(1);
        EXPECT_FALSE(w->FDQueryRankingData->Active());
        EXPECT_FALSE(w->FDTransactionReadOnly->Active());
        w->EndProgress();
    }
    ASSERT_TRUE(WaitFor([&] { return !w->RankingDataLoading() && ControlsEnabled(*w); }));
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0) << "the rows of the closed open stay away";
}

TEST_F(FormMainDataTest, ClosingTheWindowOrSwitchingTheDatabaseWaitsForTheWorker)
{
    Store(u"総合"_s, Build1, {Item(u"g1"_s, u"shop-a"_s, 1)});
    {
        auto w = Start();
        ConnectionHolder holder(Conn());
        w->BtnRankingDataReload->click();
        ASSERT_TRUE(WaitFor([&] { return ControlsDisabled(*w); }));
        holder.ReleaseAfter(200);
        w->close();
        w.reset();
        QCoreApplication::processEvents();
    }
    auto w = Start();
    {
        ConnectionHolder holder(Conn());
        w->BtnRankingDataReload->click();
        ASSERT_TRUE(WaitFor([&] { return ControlsDisabled(*w); }));
        holder.ReleaseAfter(200);
        ModalScript script;
        script.ExpectWindow<TFormStartupDialog>([](TFormStartupDialog* d) { QueueClick(d->BitBtn2); });
        EXPECT_FALSE(w->SelectOtherDatabase());
        EXPECT_TRUE(script.Done());
    }
    ASSERT_TRUE(WaitFor([&] { return !w->RankingDataLoading() && ControlsEnabled(*w); }));
    EXPECT_EQ(w->DBGridRankingData->model()->rowCount(), 0);
    EXPECT_FALSE(w->FDTransactionReadOnly->Active());
    // The previous file is in use again and reloads as before.
    Reload(*w, u"shop-a"_s, u"10"_s);
    EXPECT_EQ(Column(*w, GuidColumn), QStringList{u"g1"_s});
}

// A batch keeps its page's writes in the connection's transaction while it pumps events. A reload
// then reads past them in its own transaction: it neither waits on them (the worker would hold the
// connection the batch needs to commit) nor shows them, and the batch's work stays its own.
TEST_F(FormMainDataTest, AReloadDuringABatchsOpenWritesNeitherWaitsNorSeesThem)
{
    Store(u"総合"_s, Build1, {Item(u"g1"_s, u"shop-a"_s, 1)});
    auto w = Start();
    // The start-up's reads left the connection's transaction open; the writes go into it.
    Conn().ExecSQL(u"update ITEM set RANK=99 where GUID='g1'"_s);
    w->ComboBoxShopUrl->setCurrentText(u"shop-a"_s);
    w->BtnRankingDataReload->click();
    ASSERT_TRUE(WaitFor([&] { return !w->RankingDataLoading() && ControlsEnabled(*w); }, 5000));
    EXPECT_EQ(Column(*w, GuidColumn), QStringList{u"g1"_s});
    EXPECT_EQ(Column(*w, 8), QStringList{u"1"_s});
    ASSERT_TRUE(Conn().InTransaction());
    while (Conn().InTransaction())
        Conn().Commit();

    Reload(*w, u"shop-a"_s, u"10"_s);
    EXPECT_EQ(Column(*w, 8), QStringList{u"99"_s});
}

TEST_F(FormMainDataTest, ExportWritesTheRowsInCodePage932)
{
    TRakuenRankingRss::TItem item = Item(u"g1"_s, u"shop-a"_s, 1);
    item.description = u"行1\r\n行2"_s;
    item.itemname = u"a,b"_s;
    Store(u"総合"_s, Build1, {item, Item(u"g2"_s, u"shop-a"_s, 2)});
    auto w = Start();
    Reload(*w, u"shop-a"_s, u"10"_s);
    // The rows are the last reload's; the shop selector only names the file.
    w->ComboBoxShopUrl->setCurrentText(u"shop-b"_s);

    const QString file = TempPath(u"export.csv"_s);
    EXPECT_EQ(Export(*w, file), (QStringList{u"shop-b.CSV"_s, u"CSVファイルを保存しました。"_s}));
    const QByteArray bytes = ReadFileBytes(file);
    const QByteArray header = Columns.join(u',').toLatin1() + "\r\n";
    ASSERT_TRUE(bytes.startsWith(header)) << bytes.left(200).toStdString();
    const QList<QByteArray> lines = bytes.mid(header.size()).split('\n');
    ASSERT_EQ(lines.size(), 3); // two rows and what follows the last CR LF
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(bytes.count("\r\n"), 3);
    // 総合 in Shift-JIS, the description's line break a lone CR inside quotes, the comma quoted.
    EXPECT_TRUE(lines[0].startsWith("\x91\x8d\x8d\x87,")) << lines[0].toHex(' ').toStdString();
    EXPECT_TRUE(lines[0].contains(",\"\x8d\x73\x31\r\x8d\x73\x32\",")) << lines[0].toHex(' ').toStdString();
    EXPECT_TRUE(lines[0].contains(",\"a,b\","));
    EXPECT_TRUE(lines[0].contains(",g1,"));
    EXPECT_TRUE(lines[1].contains(",g2,"));
    EXPECT_TRUE(lines[1].contains(",452,"));

    // An existing file is replaced after the question.
    EXPECT_EQ(Export(*w, file, true).value(2), u"CSVファイルを保存しました。"_s);
    EXPECT_EQ(ReadFileBytes(file), bytes);
}

TEST_F(FormMainDataTest, ExportOfAShopWithoutRowsWritesTheHeaderOnly)
{
    auto w = Start();
    Reload(*w, u"shop-b"_s, u"10"_s);
    EXPECT_TRUE(w->FDQueryRankingData->Active());
    const QString file = TempPath(u"empty.csv"_s);
    EXPECT_EQ(Export(*w, file).value(1), u"CSVファイルを保存しました。"_s);
    EXPECT_EQ(ReadFileBytes(file), Columns.join(u',').toLatin1() + "\r\n");
}

TEST_F(FormMainDataTest, ExportFailuresShowAWarningAndKeepWhatWasWritten)
{
    auto w = Start();
    // Before any reload the header goes out, then the closed grid stops the export.
    const QString file = TempPath(u"before.csv"_s);
    const QStringList messages = Export(*w, file);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_FALSE(messages[1].isEmpty());
    EXPECT_NE(messages[1], u"CSVファイルを保存しました。"_s);
    EXPECT_EQ(ReadFileBytes(file), Columns.join(u',').toLatin1() + "\r\n");

    // A target that cannot be created: a file stands where its folder should be.
    WriteFileBytes(TempPath(u"plain"_s), "x");
    EXPECT_EQ(Export(*w, TempPath(u"plain/x.csv"_s)).value(1), u"ファイルの書き込みに失敗しました。"_s);
    EXPECT_EQ(ReadFileBytes(TempPath(u"plain"_s)), "x");

    if (!QFileInfo(u"/dev/full"_s).isWritable())
        GTEST_SKIP() << "no /dev/full";
    Reload(*w, u"shop-a"_s, u"10"_s);
    const QString full = TempPath(u"full.csv"_s);
    ASSERT_TRUE(QFile::link(u"/dev/full"_s, full));
    EXPECT_EQ(Export(*w, full, true).value(2), u"ファイルの書き込みに失敗しました。"_s);
}

TEST_F(FormMainDataTest, Screenshot)
{
    std::vector<TRakuenRankingRss::TItem> items;
    for (int rank = 1; rank <= 12; ++rank)
        items.push_back(Item(u"item-%1"_s.arg(rank), u"shop-a"_s, rank));
    Store(u"総合"_s, Build2, items);
    auto w = Start();
    w->resize(900, 420);
    Reload(*w, u"shop-a"_s, u"10"_s);
    ASSERT_EQ(w->DBGridRankingData->model()->rowCount(), 10);
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString data = folder + u"main-window-data.png"_s;
    ASSERT_TRUE(w->grab().save(data));
    EXPECT_FALSE(QImage(data).isNull());
}

} // namespace
