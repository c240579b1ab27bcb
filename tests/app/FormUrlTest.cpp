// The page dialog and the ranking-page commands of the main window, on a real database and, for
// the page information, a real server on 127.0.0.1.
#include "DialogTestSupport.h"
#include "HttpTestServer.h"
#include "TRss.h"
#include "UnitFormMain.h"
#include "UnitFormTimerSchedule.h"
#include "UnitFormUrl.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString GetPageInfoFailed = u"ランキングページの情報の取得に失敗しました。"_s;
const QString DeleteQuestion = u"選択されているURLを削除します。\nよろしいですか？"_s;

TDateTime Visited()
{
    return EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
}

bool Never(const TTimerSchedule& schedule)
{
    return SameDateTime(schedule.UpdatedAt, TTimerSchedule::NeverFetched());
}

class FormUrlTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"pages.RVDB"_s), 6);
    }

    int AddPage(const QString& name, const QString& rssUrl,
                const TTimerSchedule& schedule = {3, 3, 7, 0, Visited()})
    {
        return SaveRssFields(Conn(), -1, name, u"http://ranking.example/"_s + name, rssUrl, schedule);
    }
    std::vector<TRss> Pages() { return GetRssList(Conn()); }

    // Presses OK on a shown dialog; the warnings it shows are answered and returned.
    static QStringList PressOk(TFormUrl& dialog, int expectedBoxes)
    {
        ModalScript script;
        for (int i = 0; i < expectedBoxes; ++i)
            script.ExpectBox(QMessageBox::Ok);
        dialog.BtnOk->click();
        EXPECT_TRUE(script.Done());
        return script.Messages;
    }
    static QStringList GetPageInfo(TFormUrl& dialog, int expectedBoxes)
    {
        ModalScript script;
        for (int i = 0; i < expectedBoxes; ++i)
            script.ExpectBox(QMessageBox::Ok);
        dialog.BtnGetPageInfo->click();
        EXPECT_TRUE(script.Done());
        return script.Messages;
    }
    static void Fill(TFormUrl& dialog, const QString& url, const QString& name, const QString& rss)
    {
        dialog.EditUrl->setText(url);
        dialog.EditName->setText(name);
        dialog.EditRssUrl->setText(rss);
    }
    // The edit button stands 8 pixels right of the schedule's text.
    static void ExpectButtonAfterText(const TFormUrl& dialog)
    {
        const QLabel* label = dialog.LabelCountPeriod;
        EXPECT_EQ(dialog.BtnEditSchedule->x(), label->x() + label->width() + 8);
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
};

TEST_F(FormUrlTest, ANewPageStartsEmptyOnTheWeeklyPreset)
{
    TFormUrl dialog(nullptr, -1);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u"URL編集"_s);
    EXPECT_EQ(dialog.FPageId, -1);
    EXPECT_TRUE(dialog.EditUrl->text().isEmpty());
    EXPECT_TRUE(dialog.EditName->text().isEmpty());
    EXPECT_TRUE(dialog.EditRssUrl->text().isEmpty());

    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    for (const QString& text : {u"ランキングページのURL"_s, u"ランキング名"_s, u"RSSのURL"_s, u"集計期間"_s})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    QStringList periods;
    for (int i = 0; i < dialog.ComboBoxCountPeriod->count(); ++i)
        periods << dialog.ComboBoxCountPeriod->itemText(i);
    EXPECT_EQ(periods, (QStringList{QString(), u"リアルタイム"_s, u"日"_s, u"週"_s, u"月"_s}));
    EXPECT_EQ(dialog.ComboBoxCountPeriod->currentIndex(), 3);

    EXPECT_EQ(dialog.FSchedule.ScheduleTypeId, 3);
    EXPECT_EQ(dialog.FSchedule.DateNameId, 3);
    EXPECT_EQ(dialog.FSchedule.TimerHour, 7);
    EXPECT_EQ(dialog.FSchedule.TimerMinute, 0);
    EXPECT_TRUE(Never(dialog.FSchedule));
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週水曜日7時0分"_s);
    ExpectButtonAfterText(dialog);

    const QString hint = u"日・週・月のランキングページからランキング名とRSSのURLを取得します"_s;
    EXPECT_EQ(dialog.BtnGetPageInfo->text(), u"取得"_s);
    EXPECT_EQ(dialog.BtnGetPageInfo->toolTip(), hint);
    EXPECT_EQ(dialog.ActionGetPageInfo->statusTip(), hint);
    EXPECT_EQ(dialog.BtnEditSchedule->text(), u"編集"_s);
    EXPECT_EQ(dialog.BtnHelp->text(), u"ヘルプ"_s);
    EXPECT_TRUE(dialog.BtnHelp->isEnabled());
    EXPECT_EQ(TFormUrl::HelpContext, 2);
    EXPECT_TRUE(dialog.BtnOk->isDefault());
    EXPECT_FALSE(dialog.BtnGetPageInfo->autoDefault());
    EXPECT_TRUE(dialog.StatusBar1->isVisible());
}

TEST_F(FormUrlTest, RefusesMissingFieldsInOrderAndKeepsWhatWasTyped)
{
    AddPage(u"stored"_s, u"http://ranking.example/rss/stored/"_s);
    struct Case
    {
        QString url, name, rss, message;
    };
    const Case cases[] = {
        {QString(), QString(), QString(), u"ランキングページのURLが入力されていません。"_s},
        {u" \t"_s, u"name"_s, u"rss"_s, u"ランキングページのURLが入力されていません。"_s},
        {u"http://p/"_s, u"\r\n"_s, QString(), u"ランキング名が入力されていません。"_s},
        {u"http://p/"_s, u"name"_s, u" "_s, u"RSSのURLが入力されていません。"_s},
        {u"http://p/"_s, u"name"_s, u" http://ranking.example/rss/stored/\t"_s,
         u"入力されたRSSのURLはすでに登録されています。"_s},
    };
    TFormUrl dialog(nullptr, -1);
    dialog.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fill(dialog, c.url, c.name, c.rss);
        EXPECT_EQ(PressOk(dialog, 1), QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.EditUrl->text(), c.url);
        EXPECT_EQ(dialog.EditName->text(), c.name);
        EXPECT_EQ(dialog.EditRssUrl->text(), c.rss);
    }
    EXPECT_EQ(Pages().size(), 1u);
}

TEST_F(FormUrlTest, StoresTheTextsAsTypedWithTheSchedule)
{
    // A stored address with blanks is another address than the same one without them.
    AddPage(u"blank"_s, u" http://ranking.example/rss/b/"_s);
    TFormUrl dialog(nullptr, -1);
    dialog.show();
    Fill(dialog, u" http://ranking.example/daily/"_s, u"デイリー "_s, u"http://ranking.example/rss/b/"_s);
    dialog.ComboBoxCountPeriod->setCurrentIndex(2);
    EXPECT_TRUE(PressOk(dialog, 0).isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.StatusBar1->currentMessage(), u"ランキングページの情報を登録します。"_s);

    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    const TRss& page = pages[1];
    EXPECT_EQ(dialog.FPageId, page.ID);
    EXPECT_EQ(page.WebUrl, u" http://ranking.example/daily/"_s);
    EXPECT_EQ(page.Name, u"デイリー "_s);
    EXPECT_EQ(page.RssUrl, u"http://ranking.example/rss/b/"_s);
    EXPECT_EQ(page.Schedule.GetDescription(), u"毎日7時0分"_s);
    EXPECT_TRUE(Never(page.Schedule));
}

TEST_F(FormUrlTest, AStoredPageKeepsItsLastFetchUnlessTheScheduleChanges)
{
    const int id = AddPage(u"weekly"_s, u"http://ranking.example/rss/w/"_s, {3, 5, 21, 45, Visited()});
    {
        TFormUrl dialog(nullptr, id);
        dialog.show();
        EXPECT_EQ(dialog.EditUrl->text(), u"http://ranking.example/weekly"_s);
        EXPECT_EQ(dialog.EditName->text(), u"weekly"_s);
        EXPECT_EQ(dialog.EditRssUrl->text(), u"http://ranking.example/rss/w/"_s);
        EXPECT_EQ(dialog.ComboBoxCountPeriod->currentIndex(), 0);
        EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週金曜日21時45分"_s);
        ExpectButtonAfterText(dialog);
        // Its own feed address is no duplicate.
        dialog.EditName->setText(u"renamed"_s);
        EXPECT_TRUE(PressOk(dialog, 0).isEmpty());
        EXPECT_EQ(dialog.FPageId, id);
    }
    TRss page = GetRss(Conn(), id);
    EXPECT_EQ(page.Name, u"renamed"_s);
    EXPECT_EQ(page.Schedule.GetDescription(), u"毎週金曜日21時45分"_s);
    EXPECT_TRUE(SameDateTime(page.Schedule.UpdatedAt, Visited()));

    TFormUrl dialog(nullptr, id);
    dialog.show();
    // The empty entry keeps the schedule; a period applies its preset.
    dialog.ComboBoxCountPeriod->setCurrentIndex(0);
    EXPECT_TRUE(SameDateTime(dialog.FSchedule.UpdatedAt, Visited()));
    const struct
    {
        int period;
        QString text;
    } presets[] = {
        {1, u"5分ごと"_s}, {2, u"毎日7時0分"_s}, {4, u"毎週水曜日7時0分"_s}, {3, u"毎週水曜日7時0分"_s}};
    for (const auto& preset : presets) {
        dialog.ComboBoxCountPeriod->setCurrentIndex(preset.period);
        EXPECT_EQ(dialog.LabelCountPeriod->text(), preset.text);
        EXPECT_TRUE(Never(dialog.FSchedule));
        ExpectButtonAfterText(dialog);
    }
    PressOk(dialog, 0);
    page = GetRss(Conn(), id);
    EXPECT_EQ(page.Schedule.GetDescription(), u"毎週水曜日7時0分"_s);
    EXPECT_TRUE(Never(page.Schedule));
}

TEST_F(FormUrlTest, TheTimerDialogReplacesTheScheduleOnlyOnOk)
{
    const int id = AddPage(u"daily"_s, u"http://ranking.example/rss/d/"_s, {2, 0, 7, 0, Visited()});
    TFormUrl dialog(nullptr, id);
    dialog.show();
    dialog.ComboBoxCountPeriod->setCurrentIndex(0);
    {
        ModalScript script;
        script.ExpectWindow<TFormTimerSchedule>([](TFormTimerSchedule* timer) {
            EXPECT_EQ(timer->ComboBoxScheduleTypeId->currentIndex(), 2);
            EXPECT_EQ(timer->EditHour->text(), u"7"_s);
            timer->EditHour->setText(u"99"_s);
            QueueClick(timer->JvFooterBtn3);
        });
        QueueClick(dialog.BtnEditSchedule);
        QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
        QTest::qWait(50);
    }
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎日7時0分"_s);
    EXPECT_TRUE(SameDateTime(dialog.FSchedule.UpdatedAt, Visited()));
    EXPECT_EQ(dialog.ComboBoxCountPeriod->currentIndex(), 0);
    {
        ModalScript script;
        script.ExpectWindow<TFormTimerSchedule>([](TFormTimerSchedule* timer) {
            timer->ComboBoxScheduleTypeId->setCurrentIndex(0);
            timer->EditMinute->setText(u"15"_s);
            QueueClick(timer->JvFooterBtn2);
        });
        QueueClick(dialog.BtnEditSchedule);
        QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.LabelCountPeriod->text(), u"15分ごと"_s, 10000);
    }
    EXPECT_EQ(dialog.ComboBoxCountPeriod->currentIndex(), -1);
    EXPECT_TRUE(Never(dialog.FSchedule));
    ExpectButtonAfterText(dialog);
    PressOk(dialog, 0);
    const TRss page = GetRss(Conn(), id);
    EXPECT_EQ(page.Schedule.GetDescription(), u"15分ごと"_s);
    EXPECT_TRUE(Never(page.Schedule));
}

TEST_F(FormUrlTest, APageThatIsGoneOpensAsANewOne)
{
    const int id = AddPage(u"gone"_s, u"http://ranking.example/rss/g/"_s);
    DeleteRss(Conn(), id);
    TFormUrl dialog(nullptr, id);
    dialog.show();
    EXPECT_EQ(dialog.FPageId, -1);
    EXPECT_EQ(dialog.ComboBoxCountPeriod->currentIndex(), 3);
    Fill(dialog, u"http://p/"_s, u"again"_s, u"http://p/rss/"_s);
    PressOk(dialog, 0);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].ID, id);
    EXPECT_EQ(pages[0].Name, u"again"_s);
}

TEST_F(FormUrlTest, ADatabaseErrorIsShownAndTheDialogStays)
{
    TFormUrl dialog(nullptr, -1);
    dialog.show();
    Fill(dialog, u"http://p/"_s, QString(2001, u'n'), u"http://p/rss/"_s);
    const QStringList messages = PressOk(dialog, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_EQ(dialog.StatusBar1->currentMessage(), messages[0]);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.EditName->text(), QString(2001, u'n'));
    EXPECT_TRUE(Pages().empty());
}

// ---------------------------------------------------------------------------------------------
// Page information from the ranking page

class FormUrlPageInfoTest : public FormUrlTest
{
protected:
    void SetUp() override
    {
        FormUrlTest::SetUp();
        Server = std::make_unique<HttpTestServer>();
        Server->SetAnswer(
            "/daily/", 200,
            "<html><head><title>Daily ranking</title></head><body>\n"
            "<div align=\"right\">\n\t<a href=\"/rss/daily/\"><img src=\"rss.gif\"></a></div>\n",
            "text/html; charset=EUC-JP");
    }
    void TearDown() override
    {
        Server.reset();
        FormUrlTest::TearDown();
    }
    std::unique_ptr<HttpTestServer> Server;
};

TEST_F(FormUrlPageInfoTest, FillsTheEditsFromThePage)
{
    TFormUrl dialog(nullptr, -1);
    dialog.show();
    dialog.EditUrl->setText(u"  "_s + Server->Url("/daily/") + u"\t"_s);
    EXPECT_TRUE(GetPageInfo(dialog, 0).isEmpty());
    EXPECT_EQ(dialog.EditUrl->text(), Server->Url("/daily/"));
    EXPECT_EQ(dialog.EditName->text(), u"Daily ranking"_s);
    EXPECT_EQ(dialog.EditRssUrl->text(), DefaultRankingHost + u"/rss/daily/"_s);
    EXPECT_EQ(dialog.StatusBar1->currentMessage(), u"ランキングページの情報を取得します。"_s);
    // The schedule is the dialog's, not the page's.
    EXPECT_EQ(dialog.LabelCountPeriod->text(), u"毎週水曜日7時0分"_s);

    // A redirect leads to its target, which is then read.
    Server->SetRedirect("/old/", 302, Server->Url("/daily/").toStdString());
    dialog.EditUrl->setText(Server->Url("/old/"));
    dialog.EditName->clear();
    EXPECT_TRUE(GetPageInfo(dialog, 0).isEmpty());
    EXPECT_EQ(dialog.EditUrl->text(), Server->Url("/daily/"));
    EXPECT_EQ(dialog.EditName->text(), u"Daily ranking"_s);
}

TEST_F(FormUrlPageInfoTest, APageThatGivesNothingLeavesTheEditsAsTheyWere)
{
    Server->SetRedirect("/gone/", 302, Server->Url("/error/404.htm").toStdString());
    Server->SetAnswer("/no-link/", 200,
                      "<html><title>No feed</title>\n<div align=\"right\">\r\n\t<a href=\"/rss/\">",
                      "text/html");
    Server->SetRedirect("/relative/", 302, "/daily/");
    const QString stopped = [] {
        HttpTestServer gone;
        return gone.Url("/daily/");
    }();
    const QString failures[] = {Server->Url("/missing/"), Server->Url("/gone/"), Server->Url("/no-link/"),
                                stopped};

    TFormUrl dialog(nullptr, -1);
    dialog.show();
    for (const QString& address : failures) {
        SCOPED_TRACE(address.toStdString());
        Fill(dialog, u" "_s + address, u"typed name"_s, u"typed feed"_s);
        EXPECT_EQ(GetPageInfo(dialog, 1), QStringList{GetPageInfoFailed});
        EXPECT_EQ(dialog.EditUrl->text(), address);
        EXPECT_EQ(dialog.EditName->text(), u"typed name"_s);
        EXPECT_EQ(dialog.EditRssUrl->text(), u"typed feed"_s);
        EXPECT_TRUE(dialog.isVisible());
    }
    // A relative redirect target cannot be read; the download's own message says why.
    Fill(dialog, Server->Url("/relative/"), u"typed name"_s, u"typed feed"_s);
    const QStringList relative = GetPageInfo(dialog, 1);
    ASSERT_EQ(relative.size(), 1);
    EXPECT_FALSE(relative[0].isEmpty());
    EXPECT_EQ(dialog.EditUrl->text(), Server->Url("/relative/"));
    EXPECT_EQ(dialog.EditName->text(), u"typed name"_s);
    EXPECT_EQ(Server->RequestCount("/error/404.htm"), 0);

    dialog.EditUrl->setText(u" \t "_s);
    dialog.StatusBar1->clearMessage();
    EXPECT_EQ(GetPageInfo(dialog, 1), QStringList{u"ランキングページのURLを入力してください。"_s});
    EXPECT_TRUE(dialog.EditUrl->text().isEmpty());
    EXPECT_TRUE(dialog.StatusBar1->currentMessage().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The commands of the main window's page list

class UrlCommandsTest : public FormUrlTest
{
protected:
    void SetUp() override
    {
        FormUrlTest::SetUp();
        First = AddPage(u"first"_s, u"http://ranking.example/rss/1/"_s);
        Second = AddPage(u"second"_s, u"http://ranking.example/rss/2/"_s);
        Window = std::make_unique<TFormMain>();
        Window->LoadRankingPages(-1);
    }
    void TearDown() override
    {
        Window.reset();
        FormUrlTest::TearDown();
    }
    QString Cell(int row, int column) const
    {
        const QAbstractItemModel* model = Window->ListViewUrl->model();
        return model->data(model->index(row, column)).toString();
    }
    void Select(int row) { Window->SetListViewUrlItemIndex(row); }
    // Runs a command that opens the page dialog; the function acts on the dialog.
    void RunWithDialog(QAction* command, std::function<void(TFormUrl*)> act)
    {
        ModalScript script;
        script.ExpectWindow<TFormUrl>(std::move(act));
        command->trigger();
        EXPECT_TRUE(script.Done());
    }

    int First = -1;
    int Second = -1;
    std::unique_ptr<TFormMain> Window;
};

TEST_F(UrlCommandsTest, TheCommandsAreAlwaysThere)
{
    for (QAction* action : {Window->ActionUrlInsert, Window->ActionUrlUpdate, Window->ActionUrlDelete})
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(Window->BtnUrlInsert->text(), u"追加"_s);
    EXPECT_EQ(Window->BtnUrlUpdate->text(), u"修正"_s);
    EXPECT_EQ(Window->BtnUrlDelete->text(), u"削除"_s);
    EXPECT_TRUE(Window->BtnUrlDelete->isEnabled());
    Select(1);
    EXPECT_EQ(Window->GetSelectedPageId(), Second);
    Select(-1);
    EXPECT_EQ(Window->GetSelectedPageId(), -1);
}

TEST_F(UrlCommandsTest, AddingSelectsTheNewPage)
{
    RunWithDialog(Window->ActionUrlInsert, [](TFormUrl* dialog) {
        EXPECT_EQ(dialog->FPageId, -1);
        Fill(*dialog, u"http://ranking.example/new/"_s, u"new page"_s, u"http://ranking.example/rss/new/"_s);
        QueueClick(dialog->BtnOk);
    });
    ASSERT_EQ(Window->FRankingPages.size(), 3u);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 2);
    EXPECT_EQ(Cell(2, 0), u"new page"_s);
    EXPECT_EQ(Cell(2, 1), u"http://ranking.example/new/"_s);
    EXPECT_EQ(Cell(2, 2), u"毎週水曜日7時0分"_s);
    EXPECT_EQ(Cell(2, 3), u"2000/01/01 00:00:00"_s);

    // Given up: nothing is stored and the selection stays.
    Select(1);
    RunWithDialog(Window->ActionUrlInsert, [](TFormUrl* dialog) {
        Fill(*dialog, u"http://p/"_s, u"p"_s, u"http://p/rss/"_s);
        QueueClick(dialog->BtnCancel);
    });
    EXPECT_EQ(Pages().size(), 3u);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 1);
}

TEST_F(UrlCommandsTest, ADoubleClickEditsAndANameChangeKeepsTheLastVisit)
{
    Select(0);
    const QRect row = Window->ListViewUrl->visualRect(Window->ListViewUrl->model()->index(1, 0));
    ModalScript script;
    script.ExpectWindow<TFormUrl>([this](TFormUrl* dialog) {
        EXPECT_EQ(dialog->FPageId, Second);
        dialog->EditName->setText(u"renamed"_s);
        QueueClick(dialog->BtnOk);
    });
    QTest::mouseClick(Window->ListViewUrl->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(Window->ListViewUrl->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 1);
    EXPECT_EQ(Cell(1, 0), u"renamed"_s);
    EXPECT_EQ(Cell(1, 2), u"毎週水曜日7時0分"_s);
    EXPECT_EQ(Cell(1, 3), u"2024/03/05 07:08:09"_s);
    EXPECT_TRUE(SameDateTime(GetRss(Conn(), Second).Schedule.UpdatedAt, Visited()));
}

TEST_F(UrlCommandsTest, APresetMakesThePageNeverFetched)
{
    Select(0);
    RunWithDialog(Window->ActionUrlUpdate, [](TFormUrl* dialog) {
        dialog->ComboBoxCountPeriod->setCurrentIndex(1);
        QueueClick(dialog->BtnOk);
    });
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 0);
    EXPECT_EQ(Cell(0, 2), u"5分ごと"_s);
    EXPECT_EQ(Cell(0, 3), u"2000/01/01 00:00:00"_s);
    EXPECT_TRUE(Never(GetRss(Conn(), First).Schedule));
    EXPECT_EQ(Cell(1, 3), u"2024/03/05 07:08:09"_s);
}

TEST_F(UrlCommandsTest, EditingWithoutASelectionAddsAPage)
{
    Select(-1);
    RunWithDialog(Window->ActionUrlUpdate, [](TFormUrl* dialog) {
        EXPECT_EQ(dialog->FPageId, -1);
        EXPECT_TRUE(dialog->EditName->text().isEmpty());
        Fill(*dialog, u"http://p/"_s, u"third"_s, u"http://p/rss/"_s);
        QueueClick(dialog->BtnOk);
    });
    ASSERT_EQ(Window->FRankingPages.size(), 3u);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 2);
    EXPECT_EQ(GetRss(Conn(), First).Name, u"first"_s);
    EXPECT_EQ(GetRss(Conn(), Second).Name, u"second"_s);
}

TEST_F(UrlCommandsTest, ADuplicateFeedIsRefusedInTheDialog)
{
    RunWithDialog(Window->ActionUrlInsert, [](TFormUrl* dialog) {
        Fill(*dialog, u"http://p/"_s, u"copy"_s, u"http://ranking.example/rss/2/"_s);
        auto script = std::make_shared<ModalScript>();
        script->ExpectBox(QMessageBox::Ok);
        dialog->BtnOk->click();
        EXPECT_EQ(script->Messages, QStringList{u"入力されたRSSのURLはすでに登録されています。"_s});
        EXPECT_TRUE(dialog->isVisible());
        dialog->EditRssUrl->setText(u"http://ranking.example/rss/3/"_s);
        QueueClick(dialog->BtnOk);
    });
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].RssUrl, u"http://ranking.example/rss/3/"_s);
}

TEST_F(UrlCommandsTest, DeletingAsksAndRemovesOnlyOnYes)
{
    Select(1);
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        ModalScript script;
        script.ExpectBox(answer);
        Window->ActionUrlDelete->trigger();
        EXPECT_EQ(script.Messages, QStringList{DeleteQuestion});
    }
    EXPECT_EQ(Pages().size(), 2u);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 1);

    {
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        Window->BtnUrlDelete->click();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].ID, First);
    EXPECT_EQ(Window->FRankingPages.size(), 1u);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), 0);

    // Without a selection nothing is asked.
    Select(-1);
    Window->ActionUrlDelete->trigger();
    EXPECT_EQ(Pages().size(), 1u);

    // The only page goes: an empty list without a selection.
    Select(0);
    {
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        Window->ActionUrlDelete->trigger();
    }
    EXPECT_TRUE(Pages().empty());
    EXPECT_EQ(Window->ListViewUrl->model()->rowCount(), 0);
    EXPECT_EQ(Window->ListViewUrlItemIndex(), -1);
}

TEST_F(FormUrlTest, Screenshot)
{
    const int id = AddPage(u"【楽天市場】総合 | デイリー売れ筋人気ランキング"_s,
                           u"http://ranking.rakuten.co.jp/rss/daily/"_s, {2, 0, 7, 0, Visited()});
    TFormUrl dialog(nullptr, id);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 10000));
    dialog.StatusBar1->showMessage(u"ランキングページの情報を登録します。"_s);
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots/"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(dialog.grab().save(folder + u"url-dialog.png"_s));
}

} // namespace
