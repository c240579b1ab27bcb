#include "AppHelp.h"
#include "DialogTestSupport.h"
#include "MessageDlg.h"
#include "PageCapture.h"
#include "ProgramInfo.h"
#include "UnitFormAboutBox.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"
#include "UnitFormMain.h"
#include "UnitFormMaintenanceDeleteOldData.h"
#include "UnitFormTimerSchedule.h"
#include "UnitFormUrl.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every help context the windows use, with the words its page must name.
struct TopicCase
{
    int Context;
    QString Topic;
};
const TopicCase ProgramTopics[] = {
    {TFormUrl::HelpContext, u"ランキングページ"_s},
    {TFormTimerSchedule::HelpContext, u"タイマー"_s},
    {3, u"出力フォルダ"_s}, // output-folder settings
    {TFormConfigShops::HelpContext, u"店舗一覧"_s},
    {TFormConfigShop::HelpContext, u"店舗の設定"_s},
    {TFormMain::UpgradeHelpContext, u"データベースの更新"_s},
    {TFormMaintenanceDeleteOldData::HelpContext, u"ランキングデータ削除"_s},
};

QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString PageTitle(const QString& html)
{
    static const QRegularExpression title(u"<title>([^<]*)</title>"_s);
    return title.match(html).captured(1);
}

class HelpTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"help.RVDB"_s), 6);
        SetUrlOpener([this](const QUrl& url) { Opened << url; });
        // The main window installs the viewer.
        Window = std::make_unique<TFormMain>();
    }
    void TearDown() override
    {
        Window.reset();
        SetUrlOpener({});
        DialogDbTest::TearDown();
    }

    // The page names of the addresses opened so far, and forgets them.
    QStringList TakeOpenedPages()
    {
        QStringList pages;
        for (const QUrl& url : Opened) {
            EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
            EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
            pages << QFileInfo(url.toLocalFile()).fileName();
        }
        Opened.clear();
        return pages;
    }

    static void ShowActive(QWidget& window)
    {
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    }

    // Clicks the Help button, then presses F1 in the shown window.
    void PressHelpBothWays(QWidget& window, QPushButton* help)
    {
        ShowActive(window);
        if (help) {
            EXPECT_TRUE(help->isEnabled());
            help->click();
        }
        QTest::keyClick(&window, Qt::Key_F1);
    }

    std::unique_ptr<TFormMain> Window;
    QList<QUrl> Opened;
};

} // namespace

TEST_F(HelpTest, EveryHelpContextHasAnExistingPageThatNamesItsTopic)
{
    const QString contents = HelpTopicPath(HelpContentsContext);
    ASSERT_TRUE(QFileInfo(contents).isFile()) << contents.toStdString();
    const QString index = ReadText(contents);
    EXPECT_TRUE(PageTitle(index).contains(u"目次"_s));
    for (const TopicCase& c : ProgramTopics) {
        const QString path = HelpTopicPath(c.Context);
        EXPECT_NE(path, contents) << c.Context;
        ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
        const QString html = ReadText(path);
        EXPECT_TRUE(PageTitle(html).contains(c.Topic)) << c.Context << " " << PageTitle(html).toStdString();
        EXPECT_TRUE(html.contains(u"<h1>"_s)) << path.toStdString();
        EXPECT_TRUE(html.contains(u"<meta charset=\"utf-8\">"_s)) << path.toStdString();
        // Each topic leads back to the contents, and the contents lead to each topic.
        EXPECT_TRUE(html.contains(u"href=\"index.html\""_s)) << path.toStdString();
        EXPECT_TRUE(index.contains(u"href=\""_s + HelpTopicFileName(c.Context) + u'"')) << path.toStdString();
    }
    // An unknown context lands on the contents.
    EXPECT_EQ(HelpTopicPath(99), contents);
}

TEST_F(HelpTest, HelpButtonsAndF1OpenTheirOwnTopic)
{
    {
        TFormUrl dialog(nullptr, -1);
        PressHelpBothWays(dialog, dialog.BtnHelp);
        EXPECT_EQ(TakeOpenedPages(), (QStringList{u"ranking-page.html"_s, u"ranking-page.html"_s}));
    }
    {
        TFormTimerSchedule dialog(nullptr, TTimerSchedule());
        PressHelpBothWays(dialog, dialog.JvFooterBtn1);
        EXPECT_EQ(TakeOpenedPages(), (QStringList{u"ranking-page.html"_s, u"ranking-page.html"_s}));
    }
    {
        TFormConfigShops dialog(nullptr);
        PressHelpBothWays(dialog, nullptr);
        EXPECT_EQ(TakeOpenedPages(), QStringList{u"shops.html"_s});
    }
    {
        TFormConfigShop dialog(nullptr, -1);
        PressHelpBothWays(dialog, dialog.BitBtnHelp);
        EXPECT_EQ(TakeOpenedPages(), (QStringList{u"shop.html"_s, u"shop.html"_s}));
    }
    {
        TFormMaintenanceDeleteOldData dialog(nullptr);
        PressHelpBothWays(dialog, dialog.JvFooterBtn1);
        EXPECT_EQ(TakeOpenedPages(), (QStringList{u"delete-old-data.html"_s, u"delete-old-data.html"_s}));
    }
}

TEST_F(HelpTest, F1InTheUpgradeQuestionOpensItsTopic)
{
    Conn().Close();
    CreateDatabaseAt(TempPath(u"old.RVDB"_s), 3);
    ModalScript script;
    script.Expect([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                  [](QWidget* w) {
                      QTest::keyClick(w, Qt::Key_F1);
                      QueueClick(qobject_cast<QMessageBox*>(w)->button(QMessageBox::No));
                  });
    EXPECT_FALSE(Window->CheckDatabaseVersion());
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(TakeOpenedPages(), QStringList{u"database-upgrade.html"_s});
}

TEST_F(HelpTest, TheHelpMenuOpensContentsAndTheProductsPages)
{
    Window->ActionHelpShow->trigger();
    EXPECT_EQ(TakeOpenedPages(), QStringList{u"index.html"_s});
    Window->ActionHelpWebSite->trigger();
    Window->ActionHelpShowVersionupMailmagazine->trigger();
    EXPECT_EQ(Opened, (QList<QUrl>{QUrl(TProgramInfo::ProductWebSite),
                                   QUrl(TProgramInfo::ProductWebSite + u"versionup_mailmagazine.html"_s)}));
    Opened.clear();

    // Without the main window nothing opens.
    Window.reset();
    ShowHelpContext(TFormMaintenanceDeleteOldData::HelpContext);
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(HelpTest, WhereTheDesktopCannotOpenAPageAWarningNamesIt)
{
    // The offscreen platform has no opener at all, so the desktop's own opener fails on every page.
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "needs a desktop that cannot open pages";
    SetUrlOpener({});
    const QString file = u"ページを開けませんでした。\n次のファイルをブラウザで開いてください。\n\n"_s;
    const QString address = u"ページを開けませんでした。\n次のアドレスをブラウザで開いてください。\n\n"_s;
    const QString contents = file + HelpTopicPath(HelpContentsContext);
    const QString rankingPage = file + HelpTopicPath(TFormUrl::HelpContext);
    const QString product = address + TProgramInfo::ProductWebSite;

    TFormUrl dialog(nullptr, -1);
    TFormAboutBox about(nullptr);
    struct Case
    {
        const char* Press;
        std::function<void()> Action;
        QString Message;
    };
    const Case cases[] = {
        {"ヘルプ", [this] { Window->ActionHelpShow->trigger(); }, contents},
        {"製品ページ", [this] { Window->ActionHelpWebSite->trigger(); }, product},
        {"メールマガジン", [this] { Window->ActionHelpShowVersionupMailmagazine->trigger(); },
         address + TProgramInfo::VersionupMailmagazineUrl()},
        {"Help button",
         [&] {
             ShowActive(dialog);
             dialog.BtnHelp->click();
         },
         rankingPage},
        {"F1",
         [&] {
             ShowActive(dialog);
             QTest::keyClick(&dialog, Qt::Key_F1);
         },
         rankingPage},
        {"the about box's address",
         [&] {
             about.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, 10000));
             QTest::mouseClick(about.LabelUrl, Qt::LeftButton);
         },
         product},
    };
    for (const Case& c : cases) {
        ModalScript script;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        script.ExpectWindow<QMessageBox>([&script, &icon](QMessageBox* box) {
            script.Messages << box->text();
            script.Titles << box->windowTitle();
            icon = box->icon();
            QueueClick(box->button(QMessageBox::Ok));
        });
        c.Action();
        EXPECT_TRUE(QTest::qWaitFor([&script] { return script.Done(); }, 10000)) << c.Press;
        EXPECT_EQ(script.Messages, QStringList{c.Message}) << c.Press;
        EXPECT_EQ(script.Titles, QStringList{u"警告"_s}) << c.Press;
        EXPECT_EQ(icon, QMessageBox::Warning) << c.Press;
    }
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(HelpTest, VersionCommandShowsTheAboutBox)
{
    ModalScript script;
    script.Expect([](QWidget* w) { return w->objectName() == u"AboutBox"_s; },
                  [](QWidget* w) { QueueClick(w->findChild<QPushButton*>(u"OKButton"_s)); });
    Window->ActionHelpVersion->trigger();
    EXPECT_TRUE(script.Done());
}

TEST_F(HelpTest, ScreenshotOfAHelpPage)
{
    QWidget holder;
    holder.resize(720, 560);
    auto* view = new QWebEngineView(&holder);
    view->resize(720, 560);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder, 10000));
    const auto jpeg = CapturePage(view, QUrl::fromLocalFile(HelpTopicPath(10)).toString(), 1);
    const QString jpegPath = TempPath(u"help.jpg"_s);
    jpeg->SaveToFile(jpegPath);
    const QImage image(jpegPath);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 200);
    const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + u"/help-delete-old-data.png"_s, "PNG"));
}
