/*
 * Exercises the general settings dialog, which edits the capture and HTML folders kept in the
 * database config, and the main window commands that open those folders. Each test starts from a
 * temporary database. It builds a dialog that reads the stored folders when constructed, then
 * drives it through OK, help or the folder pickers. Modal boxes and file dialogs are answered by a
 * ModalScript that is set up before the click that opens them, and the texts it records are
 * compared afterwards. FolderOpenTest also routes file URLs to an in-process recorder, so the
 * opened folders can be checked without a desktop.
 */
#include "AppHelp.h"
#include "DialogTestSupport.h"
#include "TRss.h"
#include "TShop.h"
#include "UnitFormConfigGeneral.h"
#include "UnitFormMain.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// These are the expected texts of the two refusal boxes; the cases below compare the recorded text
// exactly, so a wording change in the dialog must be copied here.
const QString CaptureMissing = u"キャプチャ画像の保存フォルダが存在しません。"_s;
const QString HtmlMissing = u"HTMLファイルの保存フォルダが存在しません。"_s;

class ConfigGeneralTest : public DialogDbTest
{
protected:
    void SetUp() override
    {
        DialogDbTest::SetUp();
        // The database file lives in the temp folder, so a test that needs an existing plain file
        // can reuse this path, as the "a file for a folder" case does.
        CreateDatabaseAt(TempPath(u"general.RVDB"_s), 6);
        InitializeNewDatabase(Conn(), 6);
    }

    QString Folder(const QString& name) const { return TempPath(name); }
    // Creates the folder with any missing parents, and records a failure without ending the test
    // if that does not work; returns the same path Folder gives.
    QString MakeFolder(const QString& name) const
    {
        EXPECT_TRUE(QDir().mkpath(Folder(name)));
        return Folder(name);
    }
    // Reads the config back from the database on each call, so it shows what OK actually wrote
    // rather than what the dialog holds.
    TDBConfig Stored() { return LoadDbConfig(Conn()); }

    // Presses OK on a shown dialog; each message box it opens is answered with OK and recorded.
    QStringList PressOk(TFormConfigGeneral& dialog, int expectedBoxes)
    {
        // The boxes are queued before the click because they open while click() is still running;
        // Done() is checked once the click returns.
        ModalScript script;
        for (int i = 0; i < expectedBoxes; ++i)
            script.ExpectBox(QMessageBox::Ok);
        dialog.JvFooterBtn2->click();
        EXPECT_TRUE(script.Done());
        return script.Messages;
    }
};

TEST_F(ConfigGeneralTest, ShowsTheStoredFoldersWithItsTexts)
{
    // A default-constructed TDBConfig holds the values a new database stores, so the first dialog
    // must show exactly these.
    const TDBConfig defaults;
    EXPECT_EQ(Stored().CaptureDir, defaults.CaptureDir);
    {
        TFormConfigGeneral dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), u"全般設定"_s);
        EXPECT_EQ(dialog.EditCaptureDir->text(), defaults.CaptureDir);
        EXPECT_EQ(dialog.EditHtmlDir->text(), defaults.WebPageDir);
        EXPECT_EQ(dialog.LabelCaptureDir->text(), u"キャプチャ画像の保存フォルダー"_s);
        EXPECT_EQ(dialog.LabelHtmlDir->text(), u"HTMLファイルの保存フォルダー"_s);
        // The buddy ties the label's mnemonic to the capture edit.
        EXPECT_EQ(dialog.LabelCaptureDir->buddy(), dialog.EditCaptureDir);
        EXPECT_EQ(dialog.BtnSelectCaptureDir->text(), u"参照"_s);
        EXPECT_EQ(dialog.BtnSelectHtmlDir->text(), u"参照"_s);
        EXPECT_EQ(dialog.JvFooterBtn1->text(), u"ヘルプ"_s);
        EXPECT_EQ(dialog.JvFooterBtn2->text(), u"OK"_s);
        EXPECT_EQ(dialog.JvFooterBtn3->text(), u"キャンセル"_s);
        EXPECT_TRUE(dialog.JvFooterBtn2->isDefault());
    }

    // A trailing blank and a relative path are stored as given, so the dialog must show them
    // untrimmed and unresolved.
    SaveDbConfig(Conn(), TDBConfig(u"/srv/キャプチャ "_s, u"relative/html"_s));
    TFormConfigGeneral dialog(nullptr);
    EXPECT_EQ(dialog.EditCaptureDir->text(), u"/srv/キャプチャ "_s);
    EXPECT_EQ(dialog.EditHtmlDir->text(), u"relative/html"_s);
}

TEST_F(ConfigGeneralTest, HelpAsksForTopicThree)
{
    QList<int> asked;
    // The handler collects every context number requested; it is removed right after the click so
    // it does not outlive this test.
    SetHelpContextHandler([&asked](int context) { asked << context; });
    TFormConfigGeneral dialog(nullptr);
    dialog.JvFooterBtn1->click();
    SetHelpContextHandler(nullptr);
    // One click gives exactly one request, for context 3.
    EXPECT_EQ(asked, QList<int>{3});
}

TEST_F(ConfigGeneralTest, FoldersThatDoNotExistAreRefusedInOrderAndNothingIsSaved)
{
    const QString capture = MakeFolder(u"capture"_s);
    const QString html = MakeFolder(u"html"_s);
    const TDBConfig defaults;
    // Each case gives the pair typed into the edits and the one box text expected; what serves as
    // the trace label.
    struct Case
    {
        const char* what;
        QString capture;
        QString html;
        QString message;
    };
    // The capture folder is checked first, so when both folders are bad only the capture message
    // appears. Trailing blanks, empty text and an existing file all count as missing, and are
    // neither trimmed nor created.
    const Case cases[] = {
        {"a new database's defaults", defaults.CaptureDir, defaults.WebPageDir, CaptureMissing},
        {"both missing", Folder(u"none1"_s), Folder(u"none2"_s), CaptureMissing},
        {"HTML folder missing", capture, defaults.WebPageDir, HtmlMissing},
        {"capture folder with a trailing blank", capture + u' ', html, CaptureMissing},
        {"HTML folder with a trailing blank", capture, html + u' ', HtmlMissing},
        {"empty capture folder", QString(), html, CaptureMissing},
        {"empty HTML folder", capture, QString(), HtmlMissing},
        {"a file for a folder", capture, TempPath(u"general.RVDB"_s), HtmlMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog is built per case, so no state from a refused OK carries over to the
        // next.
        TFormConfigGeneral dialog(nullptr);
        dialog.EditCaptureDir->setText(c.capture);
        dialog.EditHtmlDir->setText(c.html);
        // The dialog is shown so that isVisible below tells whether OK closed it.
        dialog.show();
        EXPECT_EQ(PressOk(dialog, 1), QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // A refusal comes before any write, so both stored folders stay at their defaults.
        EXPECT_EQ(Stored().CaptureDir, defaults.CaptureDir);
        EXPECT_EQ(Stored().WebPageDir, defaults.WebPageDir);
    }
}

TEST_F(ConfigGeneralTest, AGoodPairIsSavedExactlyAsTyped)
{
    const QString capture = MakeFolder(u"キャプチャ画像"_s);
    // The trailing slash must survive into the stored value, showing that OK writes the text
    // without normalizing it.
    const QString html = MakeFolder(u"html"_s) + u'/';
    TFormConfigGeneral dialog(nullptr);
    dialog.EditCaptureDir->setText(capture);
    dialog.EditHtmlDir->setText(html);
    dialog.show();
    // No box is expected: a valid pair is accepted silently and the dialog hides.
    EXPECT_TRUE(PressOk(dialog, 0).isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Stored().CaptureDir, capture);
    EXPECT_EQ(Stored().WebPageDir, html);
}

TEST_F(ConfigGeneralTest, ADatabaseErrorIsShownAndTheDialogStaysOpen)
{
    const QString capture = MakeFolder(u"capture"_s);
    const QString html = MakeFolder(u"html"_s);
    TFormConfigGeneral dialog(nullptr);
    dialog.EditCaptureDir->setText(capture);
    // Longer than the column holds.
    dialog.EditHtmlDir->setText(html + u"/"_s.repeated(1000));
    dialog.show();
    // Only a non-empty message is checked, not its wording.
    const QStringList messages = PressOk(dialog, 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.constFirst().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The capture folder was valid and still was not saved, so a failed save does not apply the
    // pair in part.
    EXPECT_EQ(Stored().CaptureDir, TDBConfig().CaptureDir);
}

TEST_F(ConfigGeneralTest, TheFolderPickerStartsAtTheEditAndCancellingLeavesItUnchanged)
{
    const QString capture = MakeFolder(u"capture"_s);
    TFormConfigGeneral dialog(nullptr);
    dialog.EditCaptureDir->setText(capture);
    dialog.show();
    ModalScript script;
    // The callback runs while the picker is open; reject() stands for the user pressing Cancel.
    script.ExpectWindow<QFileDialog>([capture](QFileDialog* picker) {
        EXPECT_EQ(picker->windowTitle(), u"キャプチャ画像の保存フォルダ"_s);
        EXPECT_EQ(picker->labelText(QFileDialog::FileName),
                  u"キャプチャ画像の保存フォルダを選択してください。"_s);
        // Both sides go through cleanPath, so separator or trailing-slash differences do not
        // count; the picker must start in the folder currently in the edit.
        EXPECT_EQ(QDir::cleanPath(picker->directory().absolutePath()), QDir::cleanPath(capture));
        picker->reject();
    });
    dialog.BtnSelectCaptureDir->click();
    EXPECT_TRUE(script.Done());
    // After Cancel the edit keeps its earlier text.
    EXPECT_EQ(dialog.EditCaptureDir->text(), capture);
}

TEST_F(ConfigGeneralTest, TheFolderPickerPutsTheChosenFolderIntoTheEdit)
{
    // MakeFolder creates both levels of this nested, partly non-ASCII path.
    const QString chosen = MakeFolder(u"出力/html"_s);
    TFormConfigGeneral dialog(nullptr);
    dialog.show();
    ModalScript script;
    script.ExpectWindow<QFileDialog>([chosen](QFileDialog* picker) {
        EXPECT_EQ(picker->windowTitle(), u"HTMLファイルの保存フォルダ"_s);
        EXPECT_EQ(picker->labelText(QFileDialog::FileName),
                  u"HTMLファイルの保存フォルダを選択してください。"_s);
        ChooseFile(picker, chosen);
    });
    dialog.BtnSelectHtmlDir->click();
    EXPECT_TRUE(script.Done());
    // The comparison uses cleanPath because the picker may return an equivalent path in another
    // form.
    EXPECT_EQ(QDir::cleanPath(dialog.EditHtmlDir->text()), QDir::cleanPath(chosen));
}

// Receives the addresses the program hands to the desktop.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Holds every URL passed to Open, in call order.
    QList<QUrl> Urls;

public slots:
    // QDesktopServices::setUrlHandler calls this slot by name, so it must stay a slot named Open.
    void Open(const QUrl& url) { Urls << url; }
};

class FolderOpenTest : public ConfigGeneralTest
{
protected:
    void SetUp() override
    {
        ConfigGeneralTest::SetUp();
        // Every file: URL opened through QDesktopServices now goes to Recorder instead of the
        // desktop.
        QDesktopServices::setUrlHandler(u"file"_s, &Recorder, "Open");
    }
    void TearDown() override
    {
        // The handler is removed before the base teardown so no later test reaches this fixture's
        // Recorder, which is destroyed with the fixture.
        QDesktopServices::unsetUrlHandler(u"file"_s);
        ConfigGeneralTest::TearDown();
    }
    QStringList OpenedFolders() const
    {
        QStringList folders;
        // Each URL is turned back into a cleaned local path so it compares with the stored folders
        // despite percent encoding or a trailing slash.
        for (const QUrl& url : Recorder.Urls)
            folders << QDir::cleanPath(url.toLocalFile());
        return folders;
    }

    // The recorder is a fixture member so it lives exactly as long as the handler installed in
    // SetUp.
    UrlRecorder Recorder;
};

TEST_F(FolderOpenTest, TheCommandsAreEnabledAndTheSettingsCommandShowsTheDialog)
{
    TFormMain w;
    EXPECT_TRUE(w.ActionFileConfig->isEnabled());
    EXPECT_TRUE(w.ActionFolderOpenCapture->isEnabled());
    EXPECT_TRUE(w.ActionFolderOpenHtml->isEnabled());
    EXPECT_EQ(w.ActionFolderOpenCapture->statusTip(), u"キャプチャ画像の保存フォルダを開きます"_s);
    EXPECT_EQ(w.ActionFolderOpenHtml->statusTip(), u"HTMLファイルの保存フォルダを開きます"_s);

    ModalScript script;
    // The settings command opens the dialog modally; the callback checks that the default folder
    // was loaded and queues Cancel so the dialog closes.
    script.ExpectWindow<TFormConfigGeneral>([](TFormConfigGeneral* dialog) {
        EXPECT_EQ(dialog->EditCaptureDir->text(), TDBConfig().CaptureDir);
        QueueClick(dialog->JvFooterBtn3);
    });
    w.ActionFileConfig->trigger();
    EXPECT_TRUE(script.Done());
}

TEST_F(FolderOpenTest, AMissingFolderIsCreatedAndHandedToTheDesktop)
{
    // Stored without a trailing delimiter, with a blank, "#" and "%" in its name.
    const QString capture = TempPath(u"出力/capture #1 100%"_s);
    const QString html = TempPath(u"出力/html"_s);
    // The HTML folder is stored with a trailing slash and must still be reported as the cleaned
    // path.
    SaveDbConfig(Conn(), TDBConfig(capture, html + u'/'));
    TFormMain w;
    // Triggering the command creates the missing folder, including its missing parent, before
    // handing it to the desktop.
    w.ActionFolderOpenCapture->trigger();
    EXPECT_TRUE(QFileInfo(capture).isDir());
    w.ActionFolderOpenHtml->trigger();
    EXPECT_TRUE(QFileInfo(html).isDir());
    // One URL is sent per command, in the order triggered.
    EXPECT_EQ(OpenedFolders(), (QStringList{capture, html}));
    // Each URL must be a real file URL, which means '#' and '%' were encoded rather than read as a
    // fragment or an escape.
    for (const QUrl& url : Recorder.Urls)
        EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
}

TEST_F(FolderOpenTest, AFolderThatCannotBeMadeIsNotOpened)
{
    const QString file = TempPath(u"a-file"_s);
    WriteFileBytes(file, "kept");
    // The capture folder lies beneath a regular file, so it cannot be created; the HTML folder is
    // empty.
    SaveDbConfig(Conn(), TDBConfig(file + u"/capture"_s, QString()));
    TFormMain w;
    w.ActionFolderOpenCapture->trigger();
    w.ActionFolderOpenHtml->trigger();
    // Neither command reaches the desktop, whether the folder could not be made or was empty.
    EXPECT_TRUE(Recorder.Urls.isEmpty());
    // The regular file in the way is left as it was.
    EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST_F(FolderOpenTest, WhereTheDesktopCannotOpenAFolderAWarningNamesIt)
{
    // The offscreen platform has no opener at all once the test's handler is gone.
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "needs a desktop that cannot open folders";
    // With the handler gone, the capture command has no way to open the folder.
    QDesktopServices::unsetUrlHandler(u"file"_s);
    const QString capture = TempPath(u"出力/capture #1"_s);
    SaveDbConfig(Conn(), TDBConfig(capture, QString()));
    TFormMain w;
    ModalScript script;
    // Records the warning text and answers the box with OK.
    script.ExpectWindow<QMessageBox>([&script](QMessageBox* box) {
        script.Messages << box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        QueueClick(box->button(QMessageBox::Ok));
    });
    w.ActionFolderOpenCapture->trigger();
    // The wait is polled for up to ten seconds because the warning may open after trigger()
    // returns rather than inside it.
    EXPECT_TRUE(QTest::qWaitFor([&script] { return script.Done(); }, 10000));
    // The warning text ends with the folder path after a blank line.
    EXPECT_EQ(script.Messages,
              QStringList{u"フォルダを開けませんでした。\n次のフォルダを開いてください。\n\n"_s + capture});
}

} // namespace

#include "ConfigGeneralTest.moc"
