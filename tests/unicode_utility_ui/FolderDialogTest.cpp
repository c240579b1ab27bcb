#include "FileDialogEx.h"
#include "ModalTestSupport.h"
#include "TestEnv.h"
#include "UtilityVclUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;
using Utility::VclUtils::SelectDirectory;
using Utility::VclUtils::TFileDialogFileType;

namespace {

class FolderDialogTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        for (const QString& name : {u"a"_s, u"b"_s, u"保存先"_s})
            ASSERT_TRUE(QDir().mkpath(Folder(name)));
    }
    QString Folder(const QString& name) const { return QDir::cleanPath(TempPath(name)); }
};

// ---------------------------------------------------------------------------------------------
// SelectDirectory

TEST_F(FolderDialogTest, SelectDirectoryCancelledKeepsTheDirectory)
{
    QString directory = u"unchanged"_s;
    WhenModal<QFileDialog>([this](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), u"保存フォルダ"_s);
        EXPECT_EQ(dialog->labelText(QFileDialog::FileName), u"選択してください。"_s);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), Folder(u"a"_s));
        EXPECT_EQ(dialog->nameFilters(), QStringList{u"すべてのファイル (*)"_s});
        dialog->reject();
    });
    EXPECT_FALSE(
        SelectDirectory(nullptr, u"保存フォルダ"_s, u"選択してください。"_s, Folder(u"a"_s), directory));
    EXPECT_EQ(directory, u"unchanged"_s);
}

TEST_F(FolderDialogTest, SelectDirectoryGivesTheChosenFolder)
{
    QString directory;
    WhenModal<QFileDialog>([this](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(Folder(u"保存先"_s));
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(SelectDirectory(nullptr, u"t"_s, u"p"_s, Folder(u"a"_s), directory));
    EXPECT_EQ(QDir::cleanPath(directory), Folder(u"保存先"_s));

    // Accepted without a name: the folder the dialog shows.
    WhenModal<QFileDialog>([](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    EXPECT_TRUE(SelectDirectory(nullptr, u"t"_s, u"p"_s, Folder(u"b"_s), directory));
    EXPECT_EQ(QDir::cleanPath(directory), Folder(u"b"_s));
}

TEST_F(FolderDialogTest, SelectDirectoryStartsAtTheNearestFolderThatExistsAndListsTheFileTypes)
{
    QString directory;
    WhenModal<QFileDialog>([this](QFileDialog* dialog) {
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), Folder(u"b"_s));
        EXPECT_EQ(dialog->nameFilters(), (QStringList{u"テキスト (*.txt *.csv)"_s, u"すべて (*)"_s}));
        dialog->reject();
    });
    EXPECT_FALSE(SelectDirectory(
        nullptr, u"t"_s, u"p"_s, Folder(u"b/missing/deeper"_s),
        {TFileDialogFileType(u"テキスト"_s, u"*.txt;*.csv"_s), TFileDialogFileType(u"すべて"_s, u"*.*"_s)},
        directory));
}

// ---------------------------------------------------------------------------------------------
// TplBrowseFolder

// Closes a browser that is still open after ten seconds, so that a failing test cannot hang.
class BrowseGuard
{
public:
    explicit BrowseGuard(TplBrowseFolder& browser)
    {
        QTimer::singleShot(10000, &FContext, [&browser] {
            if (auto* dialog = qobject_cast<QDialog*>(browser.Handle())) {
                ADD_FAILURE() << "the browser was left open";
                dialog->reject();
            }
        });
    }

private:
    QObject FContext;
};

QPushButton* OkButton(const TplBrowseFolder& browser)
{
    return browser.Handle()->findChild<QPushButton*>(u"OkButton"_s);
}

// Clicks from the event loop, after the handler that asks for it has returned.
void QueueClick(QPushButton* button)
{
    QTimer::singleShot(0, button, &QPushButton::click);
}

TEST(BrowseFolderProperties, DefaultsAndTheMinimumSize)
{
    TplBrowseFolder browser(nullptr);
    EXPECT_EQ(browser.RootSpecialDir, sfDesktop);
    EXPECT_EQ(browser.InitSpecialDir, sfNone);
    EXPECT_TRUE(browser.InitDir.isEmpty());
    EXPECT_EQ(browser.Options, TplBrowseOptions(bifReturnOnlyFSDirs));
    EXPECT_EQ(browser.AboutVCL(), u"Version 9.03"_s);
    EXPECT_EQ(browser.FormLeft, 0);
    EXPECT_EQ(browser.FormTop, 0);
    EXPECT_EQ(browser.FormWidth(), 371);
    EXPECT_EQ(browser.FormHeight(), 311);

    struct Case
    {
        int set, width, height;
    };
    for (const Case& c : {Case{200, 371, 311}, Case{350, 371, 350}, Case{300, 371, 311}, Case{500, 500, 500},
                          Case{-1, 371, 311}}) {
        browser.SetFormWidth(c.set);
        browser.SetFormHeight(c.set);
        EXPECT_EQ(browser.FormWidth(), c.width) << c.set;
        EXPECT_EQ(browser.FormHeight(), c.height) << c.set;
    }
}

TEST_F(FolderDialogTest, EventsCarryTheSelectedFolderAndTheOwnerControlsOkAndTheStatusLine)
{
    QWidget owner;
    TplBrowseFolder browser(&owner);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    browser.InitDir = Folder(u"a"_s);
    browser.Options = bifReturnOnlyFSDirs | bifStatusText;
    browser.Caption = u"キャプチャ画像の保存フォルダ"_s;
    browser.Title = u"キャプチャ画像の保存フォルダを選択してください。"_s;
    BrowseGuard guard(browser);

    QStringList selections;
    browser.OnSelectionChanged = [&](TplBrowseFolder* sender, QWidget* wnd, const QString& directory,
                                     QString& statusText, bool& okEnabled) {
        EXPECT_EQ(sender, &browser);
        EXPECT_EQ(wnd, browser.Handle());
        EXPECT_TRUE(okEnabled);
        selections << directory;
        statusText = u"選択: "_s + directory;
        if (directory == Folder(u"b"_s))
            okEnabled = false;
    };
    int shows = 0;
    browser.OnShow = [&](TplBrowseFolder* sender) {
        ++shows;
        EXPECT_EQ(sender, &browser);
        QWidget* dialog = browser.Handle();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), browser.Caption);
        EXPECT_EQ(dialog->findChild<QLabel*>(u"TitleLabel"_s)->text(), browser.Title);
        auto* status = dialog->findChild<QLabel*>(u"StatusLabel"_s);
        // The starting folder is selected before the dialog counts as shown.
        EXPECT_EQ(selections, QStringList{Folder(u"a"_s)});
        EXPECT_TRUE(OkButton(browser)->isEnabled());

        ASSERT_TRUE(browser.SetSelection(Folder(u"b"_s)));
        EXPECT_FALSE(OkButton(browser)->isEnabled());
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->text(), u"選択: "_s + Folder(u"b"_s));

        ASSERT_TRUE(browser.SetSelection(Folder(u"保存先"_s)));
        EXPECT_TRUE(OkButton(browser)->isEnabled());
        EXPECT_FALSE(browser.SetSelection(u"/nowhere/at/all"_s));
        QueueClick(OkButton(browser));
    };

    ASSERT_TRUE(browser.Execute());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(selections, (QStringList{Folder(u"a"_s), Folder(u"b"_s), Folder(u"保存先"_s)}));
    EXPECT_EQ(browser.Directory(), Folder(u"保存先"_s));
    EXPECT_EQ(browser.FolderName(), u"保存先"_s);
    EXPECT_EQ(browser.Handle(), nullptr);
}

TEST_F(FolderDialogTest, CancellingClearsTheResultsOfTheRunBefore)
{
    TplBrowseFolder browser(nullptr);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    browser.InitDir = Folder(u"a"_s);
    BrowseGuard guard(browser);
    browser.OnShow = [&](TplBrowseFolder*) {
        QueueClick(OkButton(browser));
    };
    ASSERT_TRUE(browser.Execute());
    EXPECT_EQ(browser.Directory(), Folder(u"a"_s));

    browser.OnShow = [&](TplBrowseFolder*) {
        QueueClick(browser.Handle()->findChild<QPushButton*>(u"CancelButton"_s));
    };
    EXPECT_FALSE(browser.Execute());
    EXPECT_TRUE(browser.Directory().isEmpty());
    EXPECT_TRUE(browser.FolderName().isEmpty());
}

TEST_F(FolderDialogTest, AStartingFolderThatDoesNotExistOpensAtTheRoot)
{
    TplBrowseFolder browser(nullptr);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    browser.InitDir = Folder(u"missing"_s);
    BrowseGuard guard(browser);
    QStringList selections;
    browser.OnSelectionChanged = [&](TplBrowseFolder*, QWidget*, const QString& directory, QString&, bool&) {
        selections << directory;
    };
    browser.OnShow = [&](TplBrowseFolder*) {
        QueueClick(OkButton(browser));
    };
    ASSERT_TRUE(browser.Execute());
    EXPECT_EQ(selections, QStringList{QDir::cleanPath(TempDir())});
    EXPECT_EQ(browser.Directory(), QDir::cleanPath(TempDir()));
}

TEST_F(FolderDialogTest, SpecialFoldersServeAsRootAndStart)
{
    TplBrowseFolder browser(nullptr);
    browser.InitSpecialDir = sfPersonal;
    BrowseGuard guard(browser);
    browser.OnShow = [&](TplBrowseFolder*) {
        QueueClick(OkButton(browser));
    };
    ASSERT_TRUE(browser.Execute());
    EXPECT_EQ(browser.Directory(), QDir::cleanPath(TempPath(u"home/Documents"_s)));
}

TEST_F(FolderDialogTest, ARootThatCannotBeFoundShowsNothing)
{
    TplBrowseFolder browser(nullptr);
    bool shown = false;
    browser.OnShow = [&](TplBrowseFolder*) {
        shown = true;
        browser.Handle()->close();
    };
    browser.RootSpecialDir = sfNone;
    browser.RootDir = Folder(u"missing"_s);
    EXPECT_FALSE(browser.Execute());
    browser.RootSpecialDir = sfPrinters;
    EXPECT_FALSE(browser.Execute());
    browser.RootSpecialDir = sfDesktop;
    browser.InitSpecialDir = sfNetWork;
    EXPECT_FALSE(browser.Execute());
    EXPECT_FALSE(shown);
}

TEST_F(FolderDialogTest, OpensCentredFirstAndThenWhereTheUserLeftIt)
{
    TplBrowseFolder browser(nullptr);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    BrowseGuard guard(browser);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    browser.OnShow = [&](TplBrowseFolder*) {
        QWidget* dialog = browser.Handle();
        EXPECT_EQ(dialog->size(), QSize(371, 311));
        EXPECT_EQ(dialog->pos(), QPoint(screen.left() + (screen.width() - 371) / 2,
                                        screen.top() + (screen.height() - 311) / 2));
        EXPECT_EQ(dialog->minimumSize(), QSize(371, 311));
        dialog->move(40, 50);
        dialog->resize(420, 380);
        QueueClick(dialog->findChild<QPushButton*>(u"CancelButton"_s));
    };
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.FormLeft, 40);
    EXPECT_EQ(browser.FormTop, 50);
    EXPECT_EQ(browser.FormWidth(), 420);
    EXPECT_EQ(browser.FormHeight(), 380);

    browser.OnShow = [&](TplBrowseFolder*) {
        QWidget* dialog = browser.Handle();
        EXPECT_EQ(dialog->pos(), QPoint(40, 50));
        EXPECT_EQ(dialog->size(), QSize(420, 380));
        QueueClick(OkButton(browser));
    };
    EXPECT_TRUE(browser.Execute());
}

TEST_F(FolderDialogTest, AHandlerThatRaisesEndsTheShowingAsCancelled)
{
    TplBrowseFolder browser(nullptr);
    browser.RootSpecialDir = sfNone;
    browser.RootDir = TempDir();
    browser.InitDir = Folder(u"a"_s);
    BrowseGuard guard(browser);
    browser.OnSelectionChanged = [](TplBrowseFolder*, QWidget*, const QString&, QString&, bool&) {
        throw std::runtime_error("owner failed");
    };
    EXPECT_FALSE(browser.Execute());
    EXPECT_TRUE(browser.Directory().isEmpty());
    EXPECT_EQ(browser.Handle(), nullptr);
}

} // namespace
