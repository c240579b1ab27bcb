// Renders the dialogs under the offscreen platform into PNG files beside the test program, so that
// their layout and Japanese captions can be looked at without a display.
#include "AppTranslations.h"
#include "DialogTestSupport.h"
#include "FileDialogEx.h"
#include "TRss.h"
#include "UnitFormConfigGeneral.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"
#include "UnitFormStartupDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class DialogScreenshotTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"shots.RVDB"_s), 6);
        ASSERT_TRUE(QDir().mkpath(Folder()));
    }
    static QString Folder() { return QCoreApplication::applicationDirPath() + u"/screenshots"_s; }

    // Writes the widget's picture and checks that it holds more than a blank face.
    void Shoot(QWidget& widget, const QString& name, QSize least = QSize(300, 200))
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, 10000));
        const QImage image = widget.grab().toImage();
        ASSERT_FALSE(image.isNull());
        const QString path = Folder() + u'/' + name;
        ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
        EXPECT_GT(image.width(), least.width());
        EXPECT_GT(image.height(), least.height());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 8; y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 8) << "the picture is blank";
    }
};

TEST_F(DialogScreenshotTest, AJapaneseFontIsInstalled)
{
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Japanese).isEmpty())
        << "without a Japanese font the captions show as boxes";
}

TEST_F(DialogScreenshotTest, GeneralSettings)
{
    InitializeNewDatabase(Conn(), 6);
    TFormConfigGeneral dialog(nullptr);
    Shoot(dialog, u"general-settings.png"_s);
}

TEST_F(DialogScreenshotTest, BrowseFolder)
{
    for (const QString& name : {u"キャプチャ画像"_s, u"HTMLファイル"_s, u"バックアップ"_s})
        ASSERT_TRUE(QDir().mkpath(TempPath(u"Ravelstone/"_s + name)));
    TplBrowseFolder browser(nullptr);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    browser.InitDir = TempPath(u"Ravelstone/キャプチャ画像"_s);
    browser.Caption = u"キャプチャ画像の保存フォルダ"_s;
    browser.Title = u"キャプチャ画像の保存フォルダを選択してください。"_s;
    browser.Options = bifReturnOnlyFSDirs | bifStatusText;
    browser.OnSelectionChanged = [](TplBrowseFolder*, QWidget*, const QString& directory, QString& statusText,
                                    bool&) {
        statusText = directory;
    };
    browser.OnShow = [&](TplBrowseFolder*) {
        // The tree fills its folders from a worker thread.
        QTest::qWait(500);
        Shoot(*browser.Handle(), u"browse-folder.png"_s);
        QTimer::singleShot(0, browser.Handle()->findChild<QPushButton*>(u"CancelButton"_s),
                           &QPushButton::click);
    };
    EXPECT_FALSE(browser.Execute());
}

TEST_F(DialogScreenshotTest, ShopDialog)
{
    const int id = AddShop(u"ravel-shop"_s, 10);
    TFormConfigShop dialog(nullptr, id);
    dialog.EditFtpPassword->setText(u"secret"_s);
    Shoot(dialog, u"shop-dialog.png"_s);
}

TEST_F(DialogScreenshotTest, ShopList)
{
    AddShop(u"ravel-shop"_s, 10);
    AddShop(u"second-shop"_s, 3);
    TFormConfigShops list;
    Shoot(list, u"shop-list.png"_s);
}

TEST_F(DialogScreenshotTest, ShopListDeleteQuestion)
{
    const TJapaneseQtTexts texts;
    AddShop(u"ravel-shop"_s, 10);
    AddShop(u"second-shop"_s, 3);
    TFormConfigShops list;
    list.show();
    list.ListViewShops->selectRow(1);
    ModalScript script;
    script.ExpectWindow<QMessageBox>([this](QMessageBox* box) {
        Shoot(*box, u"shop-delete-question.png"_s, QSize(200, 80));
        QueueClick(box->button(QMessageBox::No));
    });
    list.BtnDelete->click();
    EXPECT_TRUE(script.Done());
}

TEST_F(DialogScreenshotTest, FolderDialog)
{
    const TJapaneseQtTexts texts;
    for (const QString& name : {u"キャプチャ画像"_s, u"HTMLファイル"_s, u"バックアップ"_s})
        ASSERT_TRUE(QDir().mkpath(TempPath(u"Ravelstone/"_s + name)));
    InitializeNewDatabase(Conn(), 6);
    TFormConfigGeneral dialog(nullptr);
    dialog.EditCaptureDir->setText(TempPath(u"Ravelstone"_s));
    dialog.show();
    ModalScript script;
    script.ExpectWindow<QFileDialog>([this](QFileDialog* picker) {
        // The list fills from a worker thread.
        QTest::qWait(500);
        Shoot(*picker, u"folder-dialog.png"_s);
        picker->reject();
    });
    dialog.BtnSelectCaptureDir->click();
    EXPECT_TRUE(script.Done());
}

TEST_F(DialogScreenshotTest, StartupDialog)
{
    TFormStartupDialog dialog;
    Shoot(dialog, u"startup-dialog.png"_s);
}

} // namespace
