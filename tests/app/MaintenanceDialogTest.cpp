#include "DialogTestSupport.h"
#include "Exceptions.h"
#include "MaintenanceSupport.h"
#include "Model.h"
#include "Query.h"
#include "RankingRssRepository.h"
#include "UnitFormMain.h"
#include "UnitFormMaintenanceDefrag.h"
#include "UnitFormMaintenanceDeleteOldData.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString InvalidCount =
    u"入力された件数に間違いがあります。\r\n1以上9999以下の数字を入力してください。"_s;
const QString PruneQuestion =
    u"古いランキングデータを削除します。\r\n処理には時間がかかることがあります。\r\nよろしいですか？"_s;
const QString CompactQuestion = u"未使用の領域を開放し、データベースのファイルサイズを縮小します。\r\n"
                                u"処理には時間がかかることがあります。\r\nよろしいですか？"_s;

TRakuenRankingRss Feed(const QString& genre, TDateTime build, const QString& shop, int firstRank, int count)
{
    TRakuenRankingRss rss;
    rss.lastBuildDate = build;
    rss.calcStartDate = EncodeDate(2015, 2, 6);
    rss.calcEndDate = EncodeDate(2015, 2, 6);
    rss.genre = genre;
    rss.WebUrl = u"http://ranking.example/"_s + genre;
    for (int rank = firstRank; rank < firstRank + count; ++rank) {
        TRakuenRankingRss::TItem item;
        item.guid = u"%1-%2-%3"_s.arg(genre, shop).arg(rank);
        item.shopurl = shop;
        item.rank = rank;
        item.price = 1000 + rank;
        item.title = u"【%1位】商品"_s.arg(rank);
        item.description = QString(1000, u'説');
        rss.Item.push_back(item);
    }
    return rss;
}

class MaintenanceDialogTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        Path = TempPath(u"maintenance.RVDB"_s);
        CreateDatabaseAt(Path, 6);
    }

    QStringList Rows(const QString& sql)
    {
        auto q = TRankingDatabase::GetQuery(Conn());
        q->SetSQL(sql);
        q->Open();
        QStringList rows;
        for (; !q->Eof(); q->Next()) {
            QStringList cells;
            for (int i = 0; i < q->FieldCount(); ++i)
                cells << q->Fields(i).AsString().trimmed();
            rows << cells.join(u'|');
        }
        return rows;
    }
    int Count(const QString& table) { return Rows(u"select count(*) from "_s + table).value(0).toInt(); }
    // The guids the data grid shows first for a shop, as the grid reads them.
    QStringList GridGuids(Db::Query& grid, const QString& shop, int rows)
    {
        grid.Close();
        grid.ParamByName(u"SHOPURL"_s).SetAsString(shop);
        grid.ParamByName(u"ROWS"_s).SetAsInteger(rows);
        grid.Open();
        QStringList guids;
        for (; !grid.Eof(); grid.Next())
            guids << grid.FieldByName(u"GUID"_s).AsString();
        grid.Close();
        guids.sort();
        return guids;
    }

    // Shop "a" holds 1,500 items in three builds, shop "b" 800 in one, and a shop code no longer
    // listed one more. Each feed has a genre row of its own.
    void StoreTwoShops()
    {
        AddShop(u"a"_s);
        AddShop(u"b"_s);
        TRakuenRankingRssRepository::Store(Conn(), Feed(u"G1"_s, Build(1), u"a"_s, 1, 300));
        TRakuenRankingRssRepository::Store(Conn(), Feed(u"G2"_s, Build(2), u"a"_s, 1, 600));
        TRakuenRankingRssRepository::Store(Conn(), Feed(u"G3"_s, Build(3), u"a"_s, 1, 600));
        TRakuenRankingRssRepository::Store(Conn(), Feed(u"G4"_s, Build(1), u"b"_s, 1, 800));
        TRakuenRankingRssRepository::Store(Conn(), Feed(u"G4"_s, Build(1), u"gone"_s, 900, 1));
    }
    static TDateTime Build(int hour) { return EncodeDateTime(2015, 2, 7, hour, 0, 0, 0); }

    // Presses 実行 with that count and lets the script answer the boxes; the dialog's result.
    int Run(TFormMaintenanceDeleteOldData& dialog, const QString& count)
    {
        dialog.EditMaxRecord->setText(count);
        QueueClick(dialog.JvFooterBtn2);
        return dialog.exec();
    }

    QString Path;
};

} // namespace

TEST_F(MaintenanceDialogTest, DeleteDialogHasItsControls)
{
    TFormMaintenanceDeleteOldData dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), u"ランキングデータ削除"_s);
    EXPECT_EQ(dialog.Label1->text(), u"最新データ"_s);
    EXPECT_EQ(dialog.Label2->text(), u"件よりも古いデータを削除する"_s);
    EXPECT_EQ(dialog.EditMaxRecord->text(), u"1000"_s);
    EXPECT_EQ(dialog.EditMaxRecord->maxLength(), 4);
    EXPECT_TRUE(dialog.EditMaxRecord->alignment() & Qt::AlignRight);
    EXPECT_FALSE(dialog.EditMaxRecord->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(dialog.JvFooterBtn1->text(), u"ヘルプ"_s);
    EXPECT_TRUE(dialog.JvFooterBtn1->isEnabled());
    EXPECT_EQ(dialog.JvFooterBtn2->text(), u"実行"_s);
    EXPECT_TRUE(dialog.JvFooterBtn2->isDefault());
    EXPECT_EQ(dialog.HelpContext, 10);
    // Left to right on one line, inside the dialog, above the footer.
    EXPECT_LT(dialog.Label1->geometry().right(), dialog.EditMaxRecord->x());
    EXPECT_LT(dialog.EditMaxRecord->geometry().right(), dialog.Label2->x());
    EXPECT_LE(dialog.Label2->geometry().right(), dialog.width());
    EXPECT_LE(dialog.Label2->geometry().bottom(), dialog.JvFooter1->y());
    EXPECT_EQ(dialog.height(), 93);
    EXPECT_GE(dialog.width(), 275);

    TFormMaintenanceDefrag defrag(nullptr);
    EXPECT_EQ(defrag.windowTitle(), u"デフラグ"_s);
    EXPECT_EQ(defrag.Label1->text(), u"未使用の領域を開放し、データベースのファイルサイズを縮小します。"_s);
    EXPECT_EQ(defrag.JvFooterBtn1->text(), u"実行"_s);
    EXPECT_TRUE(defrag.JvFooterBtn1->isDefault());
    EXPECT_EQ(defrag.size(), QSize(353, 92));
}

TEST_F(MaintenanceDialogTest, TheCountReaderTakesOnlyPlainNumbersFrom1To9999)
{
    struct Case
    {
        QString Text;
        std::optional<int> Count;
    };
    const Case cases[] = {
        {u"1000"_s, 1000}, {u"1"_s, 1},    {u"9999"_s, 9999}, {u"0012"_s, 12},        {u"+7"_s, 7},
        {u""_s, {}},       {u"0"_s, {}},   {u"-5"_s, {}},     {u"abc"_s, {}},         {u"１２"_s, {}},
        {u"12a"_s, {}},    {u" 12"_s, {}}, {u"10000"_s, {}},  {u"99999999999"_s, {}}, {u"+"_s, {}},
        {u"-0"_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFormMaintenanceDeleteOldData::ReadMaxRecord(c.Text), c.Count) << c.Text.toStdString();
}

TEST_F(MaintenanceDialogTest, BadCountsShowTheMessageAndKeepTheDialogOpen)
{
    StoreTwoShops();
    const int items = Count(u"ITEM"_s);
    for (const QString& text : {u""_s, u"0"_s, u"-5"_s, u"abc"_s, u"１２"_s}) {
        TFormMaintenanceDeleteOldData dialog(nullptr);
        dialog.show();
        dialog.EditMaxRecord->setText(text);
        ModalScript script;
        script.ExpectBox(QMessageBox::Ok);
        dialog.JvFooterBtn2->click();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{InvalidCount}) << text.toStdString();
        EXPECT_TRUE(dialog.isVisible()) << text.toStdString();
        EXPECT_EQ(dialog.EditMaxRecord->text(), text);
    }
    EXPECT_EQ(Count(u"ITEM"_s), items);
}

TEST_F(MaintenanceDialogTest, PruneKeepsEachShopsNewestItemsAndDropsEmptyGenres)
{
    StoreTwoShops();
    ASSERT_EQ(Rows(u"select SHOPURL, count(*) from ITEM group by SHOPURL order by SHOPURL"_s),
              (QStringList{u"a|1500"_s, u"b|800"_s, u"gone|1"_s}));
    Db::Transaction gridTransaction(Conn(), true);
    Db::Query grid(Conn(), &gridTransaction);
    grid.SetSQL(TRakuenRankingRss::SQL_GET_DATA);
    const QStringList newest = GridGuids(grid, u"a"_s, 1000);
    ASSERT_EQ(newest.size(), 1000);
    // A read left the connection's transaction open, as the main window's lists do.
    ASSERT_TRUE(Conn().InTransaction());

    TFormMaintenanceDeleteOldData dialog(nullptr);
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    EXPECT_EQ(Run(dialog, u"1000"_s), QDialog::Accepted);
    EXPECT_EQ(script.Messages, (QStringList{PruneQuestion, u"古いデータを削除しました。"_s}));

    // The prune is committed: a rollback such as the fetch step makes does not undo it.
    Conn().Rollback();
    EXPECT_EQ(Rows(u"select SHOPURL, count(*) from ITEM group by SHOPURL order by SHOPURL"_s),
              (QStringList{u"a|1000"_s, u"b|800"_s}));
    // Newest by build date, then rank: all of the last build and the best 400 of the one before.
    EXPECT_EQ(Rows(u"select GENRE, min(RANK), max(RANK), count(*) from ITEM join GENRE on GENRE.ID=GENRE_ID "
                   "where SHOPURL='a' group by GENRE order by GENRE"_s),
              (QStringList{u"G2|1|400|400"_s, u"G3|1|600|600"_s}));
    EXPECT_EQ(Rows(u"select GENRE from GENRE order by GENRE"_s), (QStringList{u"G2"_s, u"G3"_s, u"G4"_s}));
    // The kept items are the ones the grid showed first.
    gridTransaction.StartTransaction();
    EXPECT_EQ(GridGuids(grid, u"a"_s, 5000), newest);
    EXPECT_EQ(Rows(u"select char_length(DESCRIPTION) from ITEM where GUID='G3-a-1'"_s),
              QStringList{u"1000"_s});
}

TEST_F(MaintenanceDialogTest, AnsweringNoOrCancelChangesNothingAndCloses)
{
    StoreTwoShops();
    const QStringList before = Rows(u"select ID from ITEM order by ID"_s);
    for (const auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        TFormMaintenanceDeleteOldData dialog(nullptr);
        ModalScript script;
        script.ExpectBox(answer);
        Run(dialog, u"1"_s);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(script.Messages, QStringList{PruneQuestion});
    }
    Conn().Rollback();
    EXPECT_EQ(Rows(u"select ID from ITEM order by ID"_s), before);
}

TEST_F(MaintenanceDialogTest, WithoutShopsEveryItemAndGenreGoes)
{
    TRakuenRankingRssRepository::Store(Conn(), Feed(u"G1"_s, Build(1), u"a"_s, 1, 20));
    TRakuenRankingRssRepository::Store(Conn(), Feed(u"G2"_s, Build(2), u"b"_s, 1, 20));
    TFormMaintenanceDeleteOldData dialog(nullptr);
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    Run(dialog, u"1000"_s);
    EXPECT_EQ(script.Messages.value(1), u"古いデータを削除しました。"_s);
    Conn().Rollback();
    EXPECT_EQ(Count(u"ITEM"_s), 0);
    EXPECT_EQ(Count(u"GENRE"_s), 0);
}

TEST_F(MaintenanceDialogTest, AFailingDeleteRollsBackEverythingAndShowsTheEnginesText)
{
    StoreTwoShops();
    // The last statement of the prune fails, after the items were already deleted and put back.
    TRankingDatabase::ExecuteSQL(Conn(), {u"create exception NO_GENRE_DELETE 'genre rows are kept here'"_s,
                                          u"create trigger GENRE_KEEP for GENRE before delete as "
                                          "begin exception NO_GENRE_DELETE; end"_s});
    const QStringList items = Rows(u"select ID, GENRE_ID, GUID from ITEM order by ID"_s);
    const QStringList genres = Rows(u"select ID, GENRE from GENRE order by ID"_s);

    TFormMaintenanceDeleteOldData dialog(nullptr);
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    Run(dialog, u"10"_s);
    ASSERT_EQ(script.Messages.size(), 2);
    EXPECT_TRUE(script.Messages[1].startsWith(u"エラーが発生しました。\r\n"_s))
        << script.Messages[1].toStdString();
    EXPECT_TRUE(script.Messages[1].contains(u"genre rows are kept here"_s))
        << script.Messages[1].toStdString();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Rows(u"select ID, GENRE_ID, GUID from ITEM order by ID"_s), items);
    EXPECT_EQ(Rows(u"select ID, GENRE from GENRE order by ID"_s), genres);
}

TEST_F(MaintenanceDialogTest, BothRunsRefuseWhileABatchRuns)
{
    StoreTwoShops();
    const int items = Count(u"ITEM"_s);
    const QString file = Module.GetDatabaseName();
    bool busy = true;
    {
        // The batch started while the question was open: the run refuses and the dialog stays.
        TFormMaintenanceDeleteOldData dialog(nullptr, [&busy] { return busy; });
        dialog.show();
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        script.ExpectBox(QMessageBox::Ok);
        dialog.JvFooterBtn2->click();
        EXPECT_EQ(script.Messages.value(1), BatchBusyMessage);
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        TFormMaintenanceDefrag dialog(nullptr, [&busy] { return busy; });
        dialog.show();
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        script.ExpectBox(QMessageBox::Ok);
        dialog.JvFooterBtn1->click();
        EXPECT_EQ(script.Messages, (QStringList{CompactQuestion, BatchBusyMessage}));
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        // The main window's commands refuse before any dialog opens.
        TFormMain window;
        window.FBusy = true;
        ModalScript script;
        script.ExpectBox(QMessageBox::Ok);
        script.ExpectBox(QMessageBox::Ok);
        window.ActionMaintenanceDeleteOld->trigger();
        window.ActionMaintenanceDefrag->trigger();
        EXPECT_EQ(script.Messages, (QStringList{BatchBusyMessage, BatchBusyMessage}));
    }
    EXPECT_EQ(Count(u"ITEM"_s), items);
    EXPECT_EQ(Module.GetDatabaseName(), file);
}

TEST_F(MaintenanceDialogTest, CompactionFromTheHiddenCommandKeepsEveryRowAndShrinksThePrunedFile)
{
    StoreTwoShops();
    {
        TFormMaintenanceDeleteOldData dialog(nullptr);
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        script.ExpectBox(QMessageBox::Ok);
        Run(dialog, u"100"_s);
    }
    const QStringList items =
        Rows(u"select ID, GENRE_ID, GUID, RANK, char_length(DESCRIPTION) from ITEM order by ID"_s);
    const QStringList genres = Rows(u"select ID, GENRE, LASTBUILDDATE from GENRE order by ID"_s);
    ASSERT_EQ(items.size(), 200);
    Conn().Commit();
    const qint64 prunedSize = QFileInfo(Path).size();

    TFormMain window;
    EXPECT_FALSE(window.ActionMaintenanceDefrag->isVisible());
    // The grid's query has been read on its own transaction, as after a reload.
    window.FDTransactionReadOnly = std::make_unique<Db::Transaction>(Conn(), true);
    window.FDQueryRankingData = std::make_unique<Db::Query>(Conn(), window.FDTransactionReadOnly.get());
    window.FDQueryRankingData->SetSQL(TRakuenRankingRss::SQL_GET_DATA);
    const QStringList gridBefore = GridGuids(*window.FDQueryRankingData, u"b"_s, 1000);
    ModalScript script;
    script.ExpectWindow<TFormMaintenanceDefrag>(
        [](TFormMaintenanceDefrag* d) { QueueClick(d->JvFooterBtn1); });
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    window.ActionMaintenanceDefrag->trigger();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Messages, (QStringList{CompactQuestion, u"正常に終了しました。"_s}));

    EXPECT_TRUE(Conn().Connected());
    EXPECT_EQ(Module.GetDatabaseName(), Path);
    EXPECT_LT(QFileInfo(Path).size(), prunedSize);
    EXPECT_FALSE(QFileInfo::exists(Path + u"backup"_s));
    EXPECT_EQ(Rows(u"select ID, GENRE_ID, GUID, RANK, char_length(DESCRIPTION) from ITEM order by ID"_s),
              items);
    EXPECT_EQ(Rows(u"select ID, GENRE, LASTBUILDDATE from GENRE order by ID"_s), genres);
    window.FDTransactionReadOnly->StartTransaction();
    EXPECT_EQ(GridGuids(*window.FDQueryRankingData, u"b"_s, 1000), gridBefore);
}

namespace {

// A data module whose backup the engine refuses.
class RefusingModule : public TDataModule1
{
public:
    void Backup(const QString&, const QString&) override { throw EDatabaseError(u"backup refused"_s); }
};

} // namespace

TEST_F(MaintenanceDialogTest, AFailedCompactionShowsTheFailureAndKeepsTheFile)
{
    Conn().Close();
    RefusingModule refusing;
    refusing.SetDatabaseName(Path);
    DataModule1 = &refusing;
    const QByteArray before = ReadFileBytes(Path);
    TFormMaintenanceDefrag dialog(nullptr);
    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    script.ExpectBox(QMessageBox::Ok);
    QueueClick(dialog.JvFooterBtn1);
    dialog.exec();
    DataModule1 = &Module;
    EXPECT_EQ(script.Messages.value(1), u"エラーが発生しました。\r\nbackup refused"_s);
    EXPECT_EQ(ReadFileBytes(Path), before);
    refusing.FDConnection1.Close();
}

TEST_F(MaintenanceDialogTest, Screenshot)
{
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    TFormMaintenanceDeleteOldData dialog(nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    const QImage image = dialog.grab().toImage();
    ASSERT_TRUE(image.save(folder + u"/maintenance-delete.png"_s, "PNG"));
    TFormMaintenanceDefrag defrag(nullptr);
    defrag.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&defrag, 10000));
    ASSERT_TRUE(defrag.grab().toImage().save(folder + u"/maintenance-defrag.png"_s, "PNG"));
}
