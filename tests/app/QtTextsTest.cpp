// Qt's own texts in the program's question boxes and file and folder dialogs are Japanese, with
// the system's catalogue and without it (the program's own table alone).
#include "AppTranslations.h"
#include "DialogTestSupport.h"
#include "UnitFormConfigGeneral.h"
#include "UnitFormConfigShop.h"
#include "UnitFormConfigShops.h"
#include "UnitFormStartupDialog.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An English word in a text; "OK" reads the same in Japanese dialogs.
bool HoldsEnglish(const QString& text)
{
    // Only runs of two or more Latin letters count as words, so a lone accelerator letter such as
    // the Y in "(&Y)" is not taken as English.
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    auto words = word.globalMatch(text);
    // The first word other than "OK" makes the text English; a text holding only "OK", or no
    // letters at all, is not.
    while (words.hasNext())
        if (words.next().captured() != u"OK"_s)
            return true;
    return false;
}

// Keeps the English texts in their order, so a test that compares the result with an empty list
// prints each offending text when it fails.
QStringList EnglishOf(const QStringList& texts)
{
    QStringList english;
    for (const QString& text : texts)
        if (HoldsEnglish(text))
            english << text;
    return english;
}

// The type column of the folder "sub" once the list holds it.
QString TypeOfSubFolder(QTreeView* view)
{
    // Column 0 of the list model is read as the name and column 2 as the type; the result stays
    // empty until the list holds "sub", and callers wait on that.
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        if (model->index(row, 0, root).data().toString() == u"sub"_s)
            return model->index(row, 2, root).data().toString();
    return {};
}

// The size and date columns of every entry the list shows, once they are known.
QStringList SizesAndDatesOf(QTreeView* view)
{
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    // Polled for up to ten seconds, so the columns are read only once at least one row has a date
    // in column 3.
    const auto listed = [model, root] {
        for (int row = 0; row < model->rowCount(root); ++row)
            if (!model->index(row, 3, root).data().toString().isEmpty())
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(listed, 10000)) << "an entry with its date";
    QStringList texts;
    // Each row adds its size (column 1) and then its date (column 3); empty ones are dropped later
    // by QtTextsOf.
    for (int row = 0; row < model->rowCount(root); ++row)
        texts << model->index(row, 1, root).data().toString() << model->index(row, 3, root).data().toString();
    return texts;
}

// What Qt itself puts into the dialog: captions, labels, tool tips, column heads, the folder's type,
// the menus of the list and of the name line.
QStringList QtTextsOf(QFileDialog* dialog)
{
    QStringList texts;
    // Labels and buttons count only while visible, but every action is taken, shown or not.
    for (auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible())
            texts << button->text() << button->toolTip();
    for (auto* action : dialog->findChildren<QAction*>())
        texts << action->text();
    // The list is found by its object name; if it is missing, the expectation fails and the column
    // heads, folder type, sizes and dates are all skipped.
    auto* view = dialog->findChild<QTreeView*>(u"treeView"_s);
    EXPECT_NE(view, nullptr);
    if (view) {
        // Hidden columns are left out, so their heads are never checked.
        for (int column = 0; column < view->header()->count(); ++column)
            if (!view->isColumnHidden(column))
                texts << view->model()->headerData(column, Qt::Horizontal).toString();
        // "sub" is made in SetUp, so this waits until the list has read the folder before its type
        // is taken.
        EXPECT_TRUE(QTest::qWaitFor([view] { return !TypeOfSubFolder(view).isEmpty(); }, 10000));
        texts << TypeOfSubFolder(view);
        // Sizes and dates are read only when the dialog is not in folder mode.
        if (dialog->fileMode() != QFileDialog::Directory)
            texts << SizesAndDatesOf(view);
    }
    if (auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)) {
        // The menu is owned here and deleted when this block ends.
        const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        // The key names after the tab ("Ctrl+Z") read the same in Japanese.
        for (QAction* action : menu->actions())
            texts << action->text().section(u'\t', 0, 0);
    }
    // Empty captions and tool tips are dropped so they add nothing to the checks.
    texts.removeAll(QString());
    return texts;
}

// All feeds the check for English words; the other fields hold single texts that tests compare
// exactly.
struct TDialogTexts
{
    QStringList All;
    QString LookIn;
    QString FileType;
    QString Accept;
    QString Cancel;
};

TDialogTexts Read(QFileDialog* dialog)
{
    TDialogTexts texts;
    texts.All = QtTextsOf(dialog);
    // These children are used without a null check, so a dialog lacking them would crash the test
    // rather than fail it.
    texts.LookIn = dialog->findChild<QLabel*>(u"lookInLabel"_s)->text();
    texts.FileType = dialog->findChild<QLabel*>(u"fileTypeLabel"_s)->text();
    auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
    // The buttons are told apart by role, not by text; if a role has several buttons, the last one
    // wins.
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            texts.Accept = button->text();
        if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole)
            texts.Cancel = button->text();
    }
    return texts;
}

// Name gives the instance its name; SystemCatalog chooses between the system's catalogue folder
// and an empty one.
struct TCatalogCase
{
    const char* Name;
    bool SystemCatalog;
};

// Lets gtest print a case by its name.
void PrintTo(const TCatalogCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class QtTextsTest : public DialogDbTest, public ::testing::WithParamInterface<TCatalogCase>
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        CreateDatabaseAt(TempPath(u"texts.RVDB"_s), 6);
        // In the OwnTableOnly case this empty folder is given as the catalogue folder, so only the
        // program's own table can supply the texts.
        ASSERT_TRUE(QDir().mkpath(TempPath(u"no-catalogue"_s)));
        // The list then holds a folder whose type is read and a file with a size and a date.
        ASSERT_TRUE(QDir().mkpath(TempPath(u"files/sub"_s)));
        WriteFileBytes(TempPath(u"files/head.html"_s), "<html>");
        // Made before any dialog opens and reset before the base TearDown, so its texts cover
        // every dialog the test shows.
        Texts = std::make_unique<TJapaneseQtTexts>(
            GetParam().SystemCatalog ? TJapaneseQtTexts::SystemCatalogFolder() : TempPath(u"no-catalogue"_s));
    }
    void TearDown() override
    {
        Texts.reset();
        DialogDbTest::TearDown();
    }
    // Exact captions are checked only in this case, since the system catalogue's wording may
    // differ.
    bool OwnTableOnly() const { return !GetParam().SystemCatalog; }

    // Opens the file dialog with Click, reads it and cancels it.
    TDialogTexts ReadDialogOpenedBy(const std::function<void()>& Click)
    {
        TDialogTexts texts;
        ModalScript script;
        // The dialog is read and then rejected inside the handler; rejecting it ends the modal
        // call made by Click.
        script.ExpectWindow<QFileDialog>([&texts](QFileDialog* dialog) {
            texts = Read(dialog);
            dialog->reject();
        });
        Click();
        EXPECT_TRUE(script.Done());
        return texts;
    }

    std::unique_ptr<TJapaneseQtTexts> Texts;
};

TEST_P(QtTextsTest, TheCatalogueIsTheSystemsOrNone)
{
    // The system case must load the catalogue and the own-table case must not.
    EXPECT_EQ(Texts->CatalogLoaded(), GetParam().SystemCatalog)
        << "Qt's Japanese catalogue in " << TJapaneseQtTexts::SystemCatalogFolder().toStdString();
}

TEST_P(QtTextsTest, TheQuestionBoxButtonsAreJapanese)
{
    AddShop(u"alpha"_s);
    AddShop(u"beta"_s);
    TFormConfigShops list;
    list.show();
    // Selecting a row and pressing delete brings up the question box, and answering No keeps the
    // shop.
    list.ListViewShops->selectRow(1);
    QStringList captions;
    ModalScript script;
    script.ExpectWindow<QMessageBox>([&captions](QMessageBox* box) {
        for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            captions << box->button(button)->text();
        QueueClick(box->button(QMessageBox::No));
    });
    list.BtnDelete->click();
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(captions.size(), 3);
    // startsWith allows for whatever follows the word, such as an accelerator, which may differ
    // between catalogues.
    EXPECT_TRUE(captions[0].startsWith(u"はい"_s)) << captions[0].toStdString();
    EXPECT_TRUE(captions[1].startsWith(u"いいえ"_s)) << captions[1].toStdString();
    EXPECT_EQ(captions[2], u"キャンセル"_s);
    if (OwnTableOnly()) {
        EXPECT_EQ(captions, (QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s, u"キャンセル"_s}));
    }
}

TEST_P(QtTextsTest, TheFolderDialogIsJapanese)
{
    TFormConfigGeneral dialog(nullptr);
    dialog.EditCaptureDir->setText(TempPath(u"files"_s));
    dialog.show();
    // The capture folder button opens a folder dialog in "files", whose list holds "sub".
    const TDialogTexts texts = ReadDialogOpenedBy([&dialog] { dialog.BtnSelectCaptureDir->click(); });
    EXPECT_EQ(EnglishOf(texts.All), QStringList());
    EXPECT_EQ(texts.Cancel, u"キャンセル"_s);
    EXPECT_TRUE(texts.Accept.startsWith(u"選択"_s)) << texts.Accept.toStdString();
    EXPECT_TRUE(texts.All.contains(u"フォルダ"_s)) << "the folder's type";
    if (OwnTableOnly()) {
        EXPECT_EQ(texts.LookIn, u"ファイルの場所:"_s);
        EXPECT_EQ(texts.FileType, u"ファイルの種類:"_s);
        EXPECT_TRUE(texts.All.contains(u"更新日時"_s));
    }
}

TEST_P(QtTextsTest, TheOpenAndSaveDialogsAreJapanese)
{
    TFormConfigShop shop(nullptr, -1);
    shop.EditHtmlHeadFile->SetFileName(TempPath(u"files/head.html"_s));
    shop.show();
    // The head file's button opens the open dialog; below, the create button on the startup form
    // opens the save dialog.
    const TDialogTexts open = ReadDialogOpenedBy([&shop] { shop.EditHtmlHeadFile->Button->click(); });
    EXPECT_EQ(EnglishOf(open.All), QStringList());
    EXPECT_TRUE(open.Accept.startsWith(u"開く"_s)) << open.Accept.toStdString();
    EXPECT_EQ(open.Cancel, u"キャンセル"_s);

    TFormStartupDialog startup;
    startup.EditDatabaseCreate->setText(TempPath(u"files/new.RVDB"_s));
    startup.show();
    const TDialogTexts save = ReadDialogOpenedBy([&startup] { startup.BtnSelectCreate->click(); });
    EXPECT_EQ(EnglishOf(save.All), QStringList());
    EXPECT_TRUE(save.Accept.startsWith(u"保存"_s)) << save.Accept.toStdString();
    EXPECT_EQ(save.Cancel, u"キャンセル"_s);
    if (OwnTableOnly()) {
        EXPECT_EQ(open.LookIn, u"ファイルの場所:"_s);
        EXPECT_EQ(save.FileType, u"ファイルの種類:"_s);
        EXPECT_TRUE(save.All.contains(u"ファイル名(&N):"_s));
    }
}

// Two instances, named by TCatalogCase::Name through the lambda: one with the system catalogue and
// one with the program's table alone.
INSTANTIATE_TEST_SUITE_P(Catalogues, QtTextsTest,
                         ::testing::Values(TCatalogCase{"SystemCatalogue", true},
                                           TCatalogCase{"OwnTableOnly", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
