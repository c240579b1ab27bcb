#include "DialogTestSupport.h"
#include "TRss.h"
#include "TShop.h"
#include "UnitFormConfigShop.h"
#include "UnitFormStartupDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NoLocation = u"データベースの場所が選択されていません。"_s;
const QString NotFound = u"ファイルが見つかりません。"_s;
const QString ReplaceQuestion = u"同名のファイルが既に存在します。\n既存のファイルを削除しますか？"_s;

class StartupDialogTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        Dialog = std::make_unique<TFormStartupDialog>();
        Dialog->show();
    }
    void TearDown() override
    {
        Dialog.reset();
        DialogDbTest::TearDown();
    }

    QString Documents() const { return TempDir() + u"/home/Documents"_s; }
    void PressOk() { Dialog->BitBtnOk->click(); }
    bool Accepted() const { return Dialog->result() == QDialog::Accepted; }
    // The shop dialog of a new database: enter a shop code and press OK.
    void EnterFirstShop(ModalScript& script, const QString& shopUrl = u"my-shop"_s)
    {
        script.ExpectWindow<TFormConfigShop>([shopUrl](TFormConfigShop* shop) {
            EXPECT_EQ(shop->FShopId, -1);
            shop->EditShopUrl->setText(shopUrl);
            QueueClick(shop->BitBtnOk);
        });
    }
    std::vector<TShop> Shops() { return GetShopList(Conn()); }

    std::unique_ptr<TFormStartupDialog> Dialog;
};

TEST_F(StartupDialogTest, StartsWithTheCreateChoiceAndTheProposedPath)
{
    EXPECT_EQ(Dialog->windowTitle(), u"データベース選択"_s);
    EXPECT_TRUE(Dialog->RadioButtonCreate->isChecked());
    EXPECT_FALSE(Dialog->RadioButtonOpen->isChecked());
    EXPECT_EQ(Dialog->EditDatabaseCreate->text(), Documents() + u"/Ravelstone/data/ランキングデータ.RVDB"_s);
    EXPECT_EQ(Dialog->EditDatabaseOpen->text(), QString());
    EXPECT_EQ(Dialog->RadioButtonCreate->text(), u"新しいデータベースを作成する(&N)"_s);
    EXPECT_EQ(Dialog->RadioButtonOpen->text(), u"既存のデータベースファイルを開く(&O)"_s);
    EXPECT_EQ(Dialog->LabelDatabaseCreate->text(), u"データベースファイルの場所"_s);
    EXPECT_EQ(Dialog->LabelDatabaseOpen->text(), u"データベースファイルの場所"_s);
    for (QPushButton* button : {Dialog->BtnSelectCreate, Dialog->BtnSelectOpen}) {
        EXPECT_EQ(button->text(), u"参照"_s);
        EXPECT_EQ(button->toolTip(), u"データベースファイルの場所を指定します。"_s);
        EXPECT_EQ(button->statusTip(), u"データベースファイルの場所を指定します。"_s);
    }
    EXPECT_TRUE(Dialog->BitBtnOk->isDefault());
    EXPECT_EQ(Dialog->SaveDialogRrdb->defaultSuffix(), u"RVDB"_s);
    EXPECT_EQ(Dialog->OpenDialogRrdb->defaultSuffix(), u"RVDB"_s);
    EXPECT_EQ(Dialog->SaveDialogRrdb->nameFilters().size(), 2);
    EXPECT_TRUE(
        Dialog->SaveDialogRrdb->nameFilters().constFirst().startsWith(u"Ravelstoneデータファイル(.RVDB)"_s));

    QTest::mouseClick(Dialog->RadioButtonOpen, Qt::LeftButton);
    EXPECT_FALSE(Dialog->RadioButtonCreate->isChecked());
    EXPECT_TRUE(Dialog->EditDatabaseCreate->isEnabled());
    EXPECT_TRUE(Dialog->EditDatabaseOpen->isEnabled());
}

TEST_F(StartupDialogTest, CreatesTheProposedPathWithItsFoldersSeedingAndFirstShop)
{
    const QString path = Dialog->EditDatabaseCreate->text();
    ASSERT_FALSE(QFileInfo::exists(Documents() + u"/Ravelstone"_s));
    ModalScript script;
    EnterFirstShop(script);
    PressOk();

    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(Accepted());
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(Module.GetDatabaseName(), path);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
    EXPECT_EQ(GetRssList(Conn()).size(), 6u);
    const auto shops = Shops();
    ASSERT_EQ(shops.size(), 1u);
    EXPECT_EQ(shops[0].ShopUrl, u"my-shop"_s);
}

TEST_F(StartupDialogTest, CancellingTheShopDialogTakesTheNewFileAwayAndStays)
{
    const QString path = Dialog->EditDatabaseCreate->text();
    {
        ModalScript script;
        script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) { QueueClick(shop->BitBtnCancel); });
        PressOk();
        EXPECT_TRUE(script.Done());
    }
    EXPECT_FALSE(Accepted());
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(Documents() + u"/Ravelstone"_s)) << "folders made for the file stay";
    EXPECT_EQ(Module.GetDatabaseName(), QString());
    EXPECT_FALSE(Conn().Connected());
    EXPECT_EQ(Dialog->EditDatabaseCreate->text(), path);

    ModalScript again;
    EnterFirstShop(again);
    PressOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(Shops().size(), 1u);
}

TEST_F(StartupDialogTest, ShopValidationInsideTheNewDatabaseKeepsTheShopDialogOpen)
{
    ModalScript script;
    script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
        shop->EditShopUrl->setText(u"my shop"_s);
        QueueClick(shop->BitBtnOk);
    });
    script.ExpectBox(QMessageBox::Ok);
    script.ExpectWindow<TFormConfigShop>([](TFormConfigShop* shop) {
        EXPECT_EQ(shop->EditShopUrl->text(), u"my shop"_s);
        shop->EditShopUrl->setText(u"myshop"_s);
        QueueClick(shop->BitBtnOk);
    });
    PressOk();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Messages, QStringList{u"店舗URLに使用できない文字が含まれています。"_s});
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(Shops().size(), 1u);
}

TEST_F(StartupDialogTest, MissingPathsAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* name;
        bool create;
        QString path;
        QString message;
    };
    const Case cases[] = {
        {"create without a path", true, QString(), NoLocation},
        {"open without a path", false, QString(), NotFound},
        {"open a file that is not there", false, u"/nowhere/ランキング.RVDB"_s, NotFound},
        {"open a folder", false, QDir::tempPath(), NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.create ? Dialog->RadioButtonCreate : Dialog->RadioButtonOpen)->setChecked(true);
        QLineEdit* edit = c.create ? Dialog->EditDatabaseCreate : Dialog->EditDatabaseOpen;
        edit->setText(c.path);
        Dialog->activateWindow();
        ModalScript script;
        script.ExpectBox(QMessageBox::Ok);
        PressOk();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Messages, QStringList{c.message});
        EXPECT_EQ(script.Titles, QStringList{u"警告"_s});
        EXPECT_FALSE(Accepted());
        EXPECT_EQ(edit->text(), c.path);
        EXPECT_EQ(Dialog->focusWidget(), edit);
    }
    EXPECT_FALSE(QFileInfo::exists(Documents() + u"/Ravelstone"_s));
}

TEST_F(StartupDialogTest, AFolderThatCannotBeMadeIsReported)
{
    WriteFileBytes(TempPath(u"blocker"_s), "a file, not a folder");
    Dialog->EditDatabaseCreate->setText(TempPath(u"blocker/data/x.RVDB"_s));
    ModalScript script;
    script.ExpectBox(QMessageBox::Ok);
    PressOk();
    EXPECT_EQ(script.Messages,
              QStringList{u"フォルダーの作成に失敗しました。\n"_s + TempPath(u"blocker/data"_s)});
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(ReadFileBytes(TempPath(u"blocker"_s)), QByteArray("a file, not a folder"));
}

TEST_F(StartupDialogTest, AnEngineErrorWhileCreatingIsShownAndClearsTheDatabaseName)
{
    const QString path = TempPath(u"a folder.RVDB"_s);
    ASSERT_TRUE(QDir().mkpath(path + u"/inside"_s));
    Module.SetDatabaseName(u"/previous/file.RVDB"_s);
    Dialog->EditDatabaseCreate->setText(path);
    ModalScript script;
    script.ExpectBox(QMessageBox::Ok);
    PressOk();
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_FALSE(script.Messages[0].isEmpty());
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(Module.GetDatabaseName(), QString());
    EXPECT_TRUE(QFileInfo(path + u"/inside"_s).isDir());
    EXPECT_EQ(Dialog->EditDatabaseCreate->text(), path);
}

TEST_F(StartupDialogTest, AnExistingFileIsReplacedOnlyOnYes)
{
    const QString path = TempPath(u"old.RVDB"_s);
    Dialog->EditDatabaseCreate->setText(path);
    for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        WriteFileBytes(path, "keep me");
        ModalScript script;
        script.ExpectBox(answer);
        PressOk();
        EXPECT_EQ(script.Messages, QStringList{ReplaceQuestion});
        EXPECT_EQ(script.Titles, QStringList{u"確認"_s});
        EXPECT_FALSE(Accepted());
        EXPECT_EQ(ReadFileBytes(path), QByteArray("keep me"));
    }

    ModalScript script;
    script.ExpectBox(QMessageBox::Yes);
    EnterFirstShop(script);
    PressOk();
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(GetDatabaseVersion(Conn()), 6);
}

TEST_F(StartupDialogTest, AFileHeldByAnotherProgramIsNeitherReplacedNorOpened)
{
    const QString path = TempPath(u"held.RVDB"_s);
    CreateDatabaseAt(path, 6);
    Conn().Close();
    const QByteArray before = ReadFileBytes(path);
    DatabaseHolder holder;
    if (!holder.Hold(path))
        GTEST_SKIP() << "the database holder program is not built";

    Dialog->EditDatabaseCreate->setText(path);
    {
        ModalScript script;
        script.ExpectBox(QMessageBox::Yes);
        script.ExpectBox(QMessageBox::Ok);
        PressOk();
        ASSERT_EQ(script.Messages.size(), 2);
        EXPECT_EQ(script.Messages[1],
                  u"別のプロセスが使用中のため、プロセスはファイルにアクセスできません。"_s);
        EXPECT_FALSE(Accepted());
        EXPECT_TRUE(QFileInfo(path).isFile());
    }

    Dialog->RadioButtonOpen->setChecked(true);
    Dialog->EditDatabaseOpen->setText(path);
    Module.SetDatabaseName(u"/previous/file.RVDB"_s);
    ModalScript script;
    script.ExpectBox(QMessageBox::Ok);
    PressOk();
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_TRUE(script.Messages[0].contains(u"already opened"_s)) << script.Messages[0].toStdString();
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(Module.GetDatabaseName(), QString());

    holder.Release();
    PressOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(ReadFileBytes(path).size(), before.size());
}

TEST_F(StartupDialogTest, OpeningAFileThatIsNotADatabaseShowsTheEngineMessage)
{
    const QString path = TempPath(u"notes.RVDB"_s);
    WriteFileBytes(path, QByteArray(4096, 'x'));
    Dialog->RadioButtonOpen->setChecked(true);
    Dialog->EditDatabaseOpen->setText(path);
    ModalScript script;
    script.ExpectBox(QMessageBox::Ok);
    PressOk();
    ASSERT_EQ(script.Messages.size(), 1);
    EXPECT_FALSE(script.Messages[0].isEmpty());
    EXPECT_NE(script.Messages[0], NotFound);
    EXPECT_FALSE(Accepted());
    EXPECT_EQ(Module.GetDatabaseName(), QString());
    EXPECT_EQ(ReadFileBytes(path), QByteArray(4096, 'x'));
}

TEST_F(StartupDialogTest, OpensAnOlderFileAsItIsAndIgnoresTheOtherChoicesEdit)
{
    const QString path = TempPath(u"v3.RVDB"_s);
    CreateDatabaseAt(path, 3);
    Conn().Close();
    Dialog->RadioButtonOpen->setChecked(true);
    Dialog->EditDatabaseOpen->setText(path);
    Dialog->EditDatabaseCreate->clear();
    PressOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(Module.GetDatabaseName(), path);
    EXPECT_EQ(GetDatabaseVersion(Conn()), 3);
}

TEST_F(StartupDialogTest, TheCreateChoiceIgnoresTheOpenEdit)
{
    Dialog->EditDatabaseOpen->setText(u"/nowhere/x.RVDB"_s);
    Dialog->EditDatabaseCreate->setText(TempPath(u"new.RVDB"_s));
    ModalScript script;
    EnterFirstShop(script);
    PressOk();
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(Module.GetDatabaseName(), TempPath(u"new.RVDB"_s));
}

TEST_F(StartupDialogTest, BrowseStartsAtTheEditsFileAndTakesTheChosenOne)
{
    QDir().mkpath(TempPath(u"dbs"_s));
    Dialog->EditDatabaseCreate->setText(TempPath(u"dbs/first.RVDB"_s));
    {
        ModalScript script;
        script.ExpectWindow<QFileDialog>([this](QFileDialog* files) {
            EXPECT_EQ(files, Dialog->SaveDialogRrdb);
            EXPECT_EQ(QDir(files->directory()).canonicalPath(), QDir(TempPath(u"dbs"_s)).canonicalPath());
            ChooseFile(files, TempPath(u"dbs/second"_s));
        });
        QueueClick(Dialog->BtnSelectCreate);
        QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!Dialog->SaveDialogRrdb->isVisible(), 10000);
    }
    EXPECT_EQ(Dialog->EditDatabaseCreate->text(), TempPath(u"dbs/second.RVDB"_s));

    Dialog->EditDatabaseOpen->setText(u"unchanged"_s);
    ModalScript script;
    script.ExpectWindow<QFileDialog>([this](QFileDialog* files) {
        EXPECT_EQ(files, Dialog->OpenDialogRrdb);
        files->reject();
    });
    QueueClick(Dialog->BtnSelectOpen);
    QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!Dialog->OpenDialogRrdb->isVisible(), 10000);
    EXPECT_EQ(Dialog->EditDatabaseOpen->text(), u"unchanged"_s);
}

TEST_F(StartupDialogTest, ChoosingAnExistingFileAsksTwiceBeforeReplacingIt)
{
    const QString path = TempPath(u"exists.RVDB"_s);
    WriteFileBytes(path, "old");
    ModalScript script;
    script.ExpectWindow<QFileDialog>([path](QFileDialog* files) { ChooseFile(files, path); });
    script.ExpectBox(QMessageBox::Yes); // the file dialog's own overwrite question
    QueueClick(Dialog->BtnSelectCreate);
    QTRY_VERIFY_WITH_TIMEOUT(script.Done(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!Dialog->SaveDialogRrdb->isVisible(), 10000);
    ASSERT_EQ(Dialog->EditDatabaseCreate->text(), path);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("old"));

    script.ExpectBox(QMessageBox::Yes);
    EnterFirstShop(script);
    PressOk();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Messages.last(), ReplaceQuestion);
    EXPECT_TRUE(Accepted());
}

} // namespace
