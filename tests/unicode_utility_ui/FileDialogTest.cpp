// The library's own open and save dialogs under the offscreen platform, on real files in the
// test's folder: listing, filter, folder button, rename, delete, save with the overwrite
// question, and cancel.
#include "FileDialogEx.h"
#include "ModalTestSupport.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class FileDialogTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        FFolder = QDir::cleanPath(TempPath(u"files"_s));
        ASSERT_TRUE(QDir().mkpath(FFolder));
        for (const QString& name :
             {u"a.txt"_s, u"B.TXT"_s, u"c.html"_s, u"d.lnk"_s, u"e.desktop"_s, u".hidden.txt"_s,
              u"abc report.txt"_s, u"日本語 ファイル.txt"_s, u"README"_s})
            File(name);
        ASSERT_TRUE(QDir().mkpath(FFolder + u"/f.txt"_s));
    }

    QString File(const QString& name, const QByteArray& bytes = "x") const
    {
        const QString path = FFolder + u'/' + name;
        WriteFileBytes(path, bytes);
        return path;
    }

    static QTableView* List(QDialog* form) { return form->findChild<QTableView*>(u"FileListView"_s); }
    static QPushButton* Ok(QDialog* form) { return form->findChild<QPushButton*>(u"OkButton"_s); }
    static QLineEdit* NameEdit(QDialog* form) { return form->findChild<QLineEdit*>(u"FileNameEdit"_s); }

    static QStringList Names(QDialog* form)
    {
        QStringList names;
        const QAbstractItemModel* model = List(form)->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    static void Select(QDialog* form, const QString& name)
    {
        const int row = int(Names(form).indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        List(form)->selectRow(row);
    }

    // Opens the in-place edit of the selected row with F2, types the name and confirms it.
    static void RenameSelected(QDialog* form, const QString& name)
    {
        QTest::keyClick(List(form), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(List(form)->indexWidget(List(form)->currentIndex()));
        ASSERT_NE(editor, nullptr) << "no in-place edit";
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits from the queue and the rename follows from the queue.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }

    // Answers the next message box with Button and keeps its text.
    static std::shared_ptr<QString> AnswerBox(QMessageBox::StandardButton button)
    {
        auto text = std::make_shared<QString>();
        WhenModal<QMessageBox>([text, button](QMessageBox* box) {
            *text = box->text();
            box->button(button)->click();
        });
        return text;
    }

    static void WaitFor(const std::shared_ptr<QString>& text)
    {
        EXPECT_TRUE(QTest::qWaitFor([&text] { return !text->isEmpty(); }, 10000)) << "no message box";
    }

    static void Shoot(QDialog* form, const QString& name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + u"/screenshots"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 10000));
        const QImage image = form->grab().toImage();
        ASSERT_TRUE(image.save(folder + u'/' + name, "PNG"));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 8; y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 8) << "the picture is blank";
    }

    QString FFolder;
};

TEST_F(FileDialogTest, ListsTheWantedExtensionSortedWithoutCaseAndWithoutExtensions)
{
    const struct
    {
        QString ext;
        QString findText;
        QStringList expected;
    } cases[] = {
        {u".txt"_s, {}, {u"a"_s, u"abc report"_s, u"B"_s, u"日本語 ファイル"_s}},
        {u".TXT"_s, u"abc"_s, {u"abc report"_s}},
        {{}, {}, {u"a"_s, u"abc report"_s, u"B"_s, u"c"_s, u"README"_s, u"日本語 ファイル"_s}},
        {u".*"_s, u"b*"_s, {u"B"_s}},
        {u".csv"_s, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext.toStdString() + " " + c.findText.toStdString());
        TplOpenDialog dialog(nullptr);
        dialog.Directory = FFolder;
        dialog.FileExt = c.ext;
        dialog.FindText = c.findText;
        int shown = 0;
        dialog.OnShow = [&shown](TplCustomFileDialog*) {
            ++shown;
        };
        WhenModal<QDialog>([&c](QDialog* form) {
            EXPECT_EQ(form->windowTitle(), u"ファイルを開く"_s);
            EXPECT_EQ(Names(form), c.expected);
            EXPECT_EQ(Ok(form)->text(), u"開く"_s);
            // The last row is selected; with no rows nothing can be opened.
            EXPECT_EQ(Ok(form)->isEnabled(), !c.expected.isEmpty());
            EXPECT_TRUE(NameEdit(form)->isHidden());
            QTest::keyClick(List(form), Qt::Key_Escape);
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(dialog.ItemList(), nullptr);
    }
}

TEST_F(FileDialogTest, EnterOnASelectedRowOpensIt)
{
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder + u'/';
    dialog.FileExt = u".txt"_s;
    dialog.DisplayDirectory = true;
    QString listedFolder;
    dialog.OnFileListed = [&listedFolder](TplCustomFileDialog*, const QString& folder, int count,
                                          TplFileDialogDataList* items, QString&) {
        listedFolder = folder;
        EXPECT_EQ(count, items->Count());
    };
    WhenModal<QDialog>([](QDialog* form) {
        Select(form, u"日本語 ファイル"_s);
        QTest::keyClick(List(form), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FilePath(), FFolder + u"/日本語 ファイル.txt"_s);
    EXPECT_EQ(dialog.FileName(), u"日本語 ファイル"_s);
    EXPECT_EQ(listedFolder, FFolder + u'/');
}

TEST_F(FileDialogTest, DoubleClickOnARowOpensItAndTheOwnerMayDrawRows)
{
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".txt"_s;
    QSet<QString> drawn;
    dialog.OnAdvancedCustomDrawItem = [&drawn](TplFileDialogListView*, int row, QPainter* painter,
                                               const QStyleOptionViewItem& option, bool& defaultDraw,
                                               TplFileDialogDataList* items) {
        drawn.insert(items->Get(row)->FFileName);
        if (items->Get(row)->FFileName != u"B")
            return;
        painter->fillRect(option.rect, Qt::red);
        defaultDraw = false;
    };
    WhenModal<QDialog>([](QDialog* form) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form, 10000));
        const QRect rect =
            List(form)->visualRect(List(form)->model()->index(int(Names(form).indexOf(u"B"_s)), 0));
        const QImage image = List(form)->viewport()->grab().toImage();
        EXPECT_EQ(QColor(image.pixel(rect.center())), QColor(Qt::red));
        QTest::mouseClick(List(form)->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(List(form)->viewport(), Qt::LeftButton, {}, rect.center());
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FilePath(), FFolder + u"/B.TXT"_s);
    EXPECT_EQ(drawn, (QSet<QString>{u"a"_s, u"abc report"_s, u"B"_s, u"日本語 ファイル"_s}));
}

TEST_F(FileDialogTest, FilterButtonKeepsNamesHoldingTheTextInAnyAsciiCase)
{
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".txt"_s;
    dialog.Options = doFindBtn;
    dialog.DisplayDirectory = true;
    WhenModal<QDialog>([](QDialog* form) {
        auto* find = form->findChild<QToolButton*>(u"FindButton"_s);
        ASSERT_TRUE(find->isVisible());
        EXPECT_EQ(find->toolTip(), u"絞込み表示"_s);
        EXPECT_FALSE(form->findChild<QToolButton*>(u"FolderButton"_s)->isVisible());
        bool asked = false;
        WhenModal<QInputDialog>([&asked](QInputDialog* input) {
            asked = true;
            EXPECT_EQ(input->windowTitle(), u"ファイル名部分一致検索"_s);
            EXPECT_EQ(input->labelText(), u"検索文字列"_s);
            input->setTextValue(u"ABC"_s);
            input->accept();
        });
        find->click();
        EXPECT_TRUE(asked);
        EXPECT_EQ(Names(form), QStringList{u"abc report"_s});
        EXPECT_EQ(form->windowTitle(), u"ファイルを開く   [ABC] を含むファイルリスト"_s);

        // F3 does the same; an empty filter lists everything again.
        WhenModal<QInputDialog>([](QInputDialog* input) {
            input->setTextValue(QString());
            input->accept();
        });
        QTest::keyClick(List(form), Qt::Key_F3);
        EXPECT_EQ(Names(form).size(), 4);
        EXPECT_EQ(form->windowTitle(), u"ファイルを開く"_s);
        QTest::keyClick(List(form), Qt::Key_Escape);
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FileDialogTest, RenameKeepsTheExtensionAndRefusesNamesThatExistOrAreNoNames)
{
    const QString readOnly = File(u"locked.txt"_s);
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".txt"_s;
    QStringList renamed;
    WhenModal<QDialog>([this, &renamed](QDialog* form) {
        Select(form, u"a"_s);
        RenameSelected(form, u"新しい 名前"_s);
        EXPECT_TRUE(QFileInfo::exists(FFolder + u"/新しい 名前.txt"_s));
        EXPECT_FALSE(QFileInfo::exists(FFolder + u"/a.txt"_s));
        EXPECT_EQ(Names(form).first(), u"新しい 名前"_s) << "the row stays where it was";
        EXPECT_EQ(List(form)->selectionModel()->selectedRows().size(), 1);

        const struct
        {
            QString name;
            QString message;
        } refused[] = {
            {u"abc report"_s, u"同名のファイルが既に存在します．"_s},
            {u"新しい 名前"_s, u"同名のファイルが既に存在します．"_s},
            {u"sub/escape"_s,
             u"名前の変更に失敗しました．不正な文字があるか.変更の権限がない可能性があります．"_s},
            {QString(), u"名前の変更に失敗しました．不正な文字があるか.変更の権限がない可能性があります．"_s},
        };
        QDir().mkpath(FFolder + u"/sub"_s);
        for (const auto& r : refused) {
            SCOPED_TRACE(r.name.toStdString());
            Select(form, u"新しい 名前"_s);
            const auto message = AnswerBox(QMessageBox::Ok);
            RenameSelected(form, r.name);
            WaitFor(message);
            EXPECT_EQ(*message, r.message);
            EXPECT_TRUE(QFileInfo::exists(FFolder + u"/新しい 名前.txt"_s));
        }
        EXPECT_FALSE(QFileInfo::exists(FFolder + u"/sub/escape.txt"_s));
        EXPECT_FALSE(QFileInfo::exists(FFolder + u"/.txt"_s));
        form->reject();
    });
    dialog.OnAfterRename = nullptr;
    EXPECT_FALSE(dialog.Execute());

    // The events can veto the rename and hear its result instead of a box.
    dialog.OnBeforeRename = [](TplCustomFileDialog*, const QString&, const QString& newPath, bool& action) {
        action = !newPath.endsWith(u"/veto.TXT"_s);
    };
    dialog.OnAfterRename = [this, &renamed](TplCustomFileDialog*, const QString& oldPath,
                                            const QString& newPath, bool ok) {
        renamed << QFileInfo(oldPath).fileName() + u" > "_s + QDir(FFolder).relativeFilePath(newPath) +
                       (ok ? u" ok"_s : u" failed"_s);
    };
    WhenModal<QDialog>([](QDialog* form) {
        Select(form, u"B"_s);
        RenameSelected(form, u"veto"_s);
        RenameSelected(form, u"x/y"_s);
        RenameSelected(form, u"b2"_s);
        form->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(renamed, (QStringList{u"B.TXT > x/y.TXT failed"_s, u"B.TXT > b2.TXT ok"_s}));
    EXPECT_TRUE(QFileInfo::exists(readOnly));
}

TEST_F(FileDialogTest, DeleteRemovesTheFileAndKeepsAReadOnlyOne)
{
    const QString locked = File(u"locked.txt"_s);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".txt"_s;
    WhenModal<QDialog>([this](QDialog* form) {
        Select(form, u"abc report"_s);
        QTest::keyClick(List(form), Qt::Key_Delete);
        EXPECT_FALSE(QFileInfo::exists(FFolder + u"/abc report.txt"_s));
        EXPECT_EQ(Names(form), (QStringList{u"a"_s, u"B"_s, u"locked"_s, u"日本語 ファイル"_s}));
        // The row that moved into the deleted one's place is selected.
        EXPECT_EQ(List(form)->selectionModel()->selectedRows().value(0).row(), 1);

        Select(form, u"locked"_s);
        const auto message = AnswerBox(QMessageBox::Ok);
        QTest::keyClick(List(form), Qt::Key_Delete);
        WaitFor(message);
        EXPECT_EQ(*message, u"削除できません．ファイルは読出し専用か削除の権限がありません．"_s);
        EXPECT_TRUE(QFileInfo::exists(FFolder + u"/locked.txt"_s));
        EXPECT_EQ(Names(form).size(), 4);
        form->reject();
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(FileDialogTest, DeletingTheOnlyFileLeavesNothingToOpen)
{
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".html"_s;
    QString vetoed;
    dialog.OnBeforeDelete = [&vetoed](TplCustomFileDialog*, const QString& path, bool& action) {
        action = !vetoed.isEmpty();
        vetoed = path;
    };
    WhenModal<QDialog>([this](QDialog* form) {
        ASSERT_EQ(Names(form), QStringList{u"c"_s});
        QTest::keyClick(List(form), Qt::Key_Delete);
        EXPECT_TRUE(QFileInfo::exists(FFolder + u"/c.html"_s)) << "the event said no";
        QTest::keyClick(List(form), Qt::Key_Delete);
        EXPECT_FALSE(QFileInfo::exists(FFolder + u"/c.html"_s));
        EXPECT_TRUE(Names(form).isEmpty());
        EXPECT_FALSE(Ok(form)->isEnabled());
        Ok(form)->setEnabled(true);
        Ok(form)->click();
    });
    // OK with nothing selected closes without a choice: the former values stay.
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(vetoed, FFolder + u"/c.html"_s);
    EXPECT_EQ(dialog.FilePath(), QString());
}

TEST_F(FileDialogTest, SaveAddsTheExtensionAndAsksBeforeOverwriting)
{
    File(u"report.csv"_s, "old");
    TplSaveDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".csv"_s;
    dialog.SetFileName(u"new.csv"_s);
    WhenModal<QDialog>([](QDialog* form) {
        EXPECT_EQ(form->windowTitle(), u"名前を付けて保存"_s);
        EXPECT_EQ(Ok(form)->text(), u"保存"_s);
        EXPECT_EQ(NameEdit(form)->text(), u"new"_s);
        EXPECT_TRUE(Ok(form)->isEnabled());
        NameEdit(form)->clear();
        EXPECT_FALSE(Ok(form)->isEnabled());
        // Choosing a row fills the name line.
        Select(form, u"report"_s);
        EXPECT_EQ(NameEdit(form)->text(), u"report"_s);

        auto question = AnswerBox(QMessageBox::No);
        Ok(form)->click();
        WaitFor(question);
        EXPECT_TRUE(question->contains(u"上書きしますか？"_s)) << question->toStdString();
        EXPECT_TRUE(form->isVisible()) << "No keeps the dialog open";

        question = AnswerBox(QMessageBox::Yes);
        Ok(form)->click();
        WaitFor(question);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FilePath(), FFolder + u"/report.csv"_s);
    EXPECT_EQ(dialog.FileName(), u"report"_s);
    EXPECT_EQ(ReadFileBytes(FFolder + u"/report.csv"_s), "old") << "the dialog only chooses";

    // A new name asks nothing; ".*" adds no extension; spaces around the name go.
    dialog.FileExt = u".*"_s;
    WhenModal<QDialog>([](QDialog* form) {
        NameEdit(form)->setText(u"  新しい 報告  "_s);
        QTest::keyClick(NameEdit(form), Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FilePath(), FFolder + u"/新しい 報告"_s);
    EXPECT_EQ(dialog.FileName(), u"新しい 報告"_s);
}

TEST_F(FileDialogTest, CancelAndTheCloseQueryLeaveNoChoice)
{
    TplSaveDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.FileExt = u".txt"_s;
    int asked = 0;
    dialog.OnBeforeClose = [&asked](TplCustomFileDialog*, const QString&, bool& mayClose) {
        mayClose = ++asked > 1;
    };
    WhenModal<QDialog>([&asked](QDialog* form) {
        NameEdit(form)->setText(u"x"_s);
        form->findChild<QPushButton*>(u"CancelButton"_s)->click();
        EXPECT_TRUE(form->isVisible()) << "the close query said no";
        form->close();
        EXPECT_EQ(asked, 2);
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.ModalResult(), QDialog::Rejected);
}

TEST_F(FileDialogTest, FolderButtonPreviewsTheBrowsersFolderAndGoesBackOnCancel)
{
    const QString other = TempPath(u"other"_s);
    ASSERT_TRUE(QDir().mkpath(other));
    WriteFileBytes(other + u"/z.txt"_s, "z");
    TplOpenDialog dialog(nullptr);
    dialog.Directory = FFolder;
    dialog.RootDir = TempDir();
    dialog.FileExt = u".txt"_s;
    dialog.Options = doFolderBtn;
    dialog.BrowseCaption = u"フォルダの参照"_s;
    for (const bool confirm : {false, true}) {
        WhenModal<QDialog>([&dialog, other, confirm](QDialog* form) {
            Select(form, u"B"_s);
            bool browsed = false;
            WhenModal<QDialog>([&dialog, other, confirm, form, &browsed](QDialog* browser) {
                browsed = true;
                EXPECT_EQ(browser->windowTitle(), u"フォルダの参照"_s);
                ASSERT_TRUE(dialog.BrowseFolder()->SetSelection(other));
                EXPECT_EQ(Names(form), QStringList{u"z"_s}) << "the list follows the browser";
                confirm ? browser->accept() : browser->reject();
            });
            form->findChild<QToolButton*>(u"FolderButton"_s)->click();
            EXPECT_TRUE(browsed);
            if (confirm) {
                EXPECT_EQ(Names(form), QStringList{u"z"_s});
            } else {
                EXPECT_EQ(Names(form).size(), 4);
                EXPECT_EQ(List(form)->selectionModel()->selectedRows().value(0).row(), 2)
                    << "B is selected again";
            }
            form->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(QDir::cleanPath(dialog.Directory), confirm ? QDir::cleanPath(other) : FFolder);
    }
}

// What the desktop's input context asks an edit before it offers Japanese conversion: whether an
// input method may write into it, and the hints it should follow.
std::pair<bool, Qt::InputMethodHints> ImeOf(QWidget* edit)
{
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImHints);
    QCoreApplication::sendEvent(edit, &query);
    return {query.value(Qt::ImEnabled).toBool(), Qt::InputMethodHints(query.value(Qt::ImHints).toInt())};
}

void Commit(QWidget* edit, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(edit, &event);
}

TEST_F(FileDialogTest, TheImeModeDecidesWhetherTheEditsTakeJapaneseInput)
{
    TplSaveDialog save(nullptr);
    EXPECT_EQ(save.ImeMode(), imDontCare);
    save.SetImeMode(imAlpha); // before the window exists
    QLineEdit* edit = NameEdit(save.DialogForm());
    EXPECT_EQ(ImeOf(edit), std::make_pair(true, Qt::InputMethodHints(Qt::ImhPreferLatin)));
    const struct
    {
        TImeMode Mode;
        bool Enabled;
        Qt::InputMethodHints Hints;
    } modes[] = {
        {imDisable, false, {}},
        {imClose, true, Qt::ImhPreferLatin},
        {imOpen, true, {}},
        {imDontCare, true, {}},
        {imSAlpha, true, Qt::ImhPreferLatin},
        {imAlpha, true, Qt::ImhPreferLatin},
        {imHira, true, {}},
        {imSKata, true, {}},
        {imKata, true, {}},
        {imChinese, true, {}},
        {imSHanguel, true, {}},
        {imHanguel, true, {}},
    };
    for (const auto& m : modes) {
        save.SetImeMode(m.Mode); // applied at once
        const auto [enabled, hints] = ImeOf(edit);
        EXPECT_EQ(enabled, m.Enabled) << int(m.Mode);
        if (m.Enabled) {
            EXPECT_EQ(hints, m.Hints) << int(m.Mode);
        }
    }
    save.SetImeMode(imHira);
    Commit(edit, u"売上 一覧"_s);
    EXPECT_EQ(edit->text(), u"売上 一覧"_s);

    // The rename edit and the filter's input box follow the mode too.
    TplOpenDialog open(nullptr);
    open.Directory = FFolder;
    open.FileExt = u".txt"_s;
    open.Options = doFindBtn;
    for (const TImeMode mode : {imDisable, imDontCare}) {
        open.SetImeMode(mode);
        WhenModal<QDialog>([this, mode](QDialog* form) {
            bool asked = false;
            WhenModal<QInputDialog>([mode, &asked](QInputDialog* input) {
                asked = true;
                EXPECT_EQ(ImeOf(input->findChild<QLineEdit*>()).first, mode != imDisable);
                input->reject();
            });
            form->findChild<QToolButton*>(u"FindButton"_s)->click();
            EXPECT_TRUE(asked);

            Select(form, u"a"_s);
            QTest::keyClick(List(form), Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(List(form)->indexWidget(List(form)->currentIndex()));
            ASSERT_NE(editor, nullptr) << "no in-place edit";
            EXPECT_EQ(ImeOf(editor).first, mode != imDisable);
            if (mode != imDisable) {
                editor->clear();
                Commit(editor, u"日本語の名前"_s);
                QTest::keyClick(editor, Qt::Key_Return);
                for (int round = 0; round < 3; ++round)
                    QCoreApplication::processEvents();
                EXPECT_TRUE(QFileInfo::exists(FFolder + u"/日本語の名前.txt"_s));
            }
            form->reject();
        });
        EXPECT_FALSE(open.Execute());
    }
}

TEST_F(FileDialogTest, Screenshots)
{
    TplOpenDialog open(nullptr);
    open.Directory = FFolder;
    open.DisplayDirectory = true;
    open.Options = doFindBtn | doFolderBtn;
    WhenModal<QDialog>([](QDialog* form) {
        Select(form, u"abc report"_s);
        Shoot(form, u"open-dialog.png"_s);
        form->reject();
    });
    open.Execute();

    TplSaveDialog save(nullptr);
    save.Directory = FFolder;
    save.FileExt = u".txt"_s;
    save.DisplayDirectory = true;
    save.Options = doFindBtn | doFolderBtn;
    save.SetFileName(u"ランキング.txt"_s);
    WhenModal<QDialog>([](QDialog* form) {
        Shoot(form, u"save-dialog.png"_s);
        form->reject();
    });
    save.Execute();
}

} // namespace
