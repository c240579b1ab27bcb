#include "UnitFormStartupDialog.h"

#include "Exceptions.h"
#include "FileDialogFilter.h"
#include "MessageDlg.h"
#include "PathDelimiter.h"
#include "TRankingDb.h"
#include "TRss.h"
#include "UnitDataModule.h"
#include "UnitFormConfigShop.h"
#include "UtilityVclUtils.h"
#include "UtilityWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FileFilter = u"Ravelstoneデータファイル(.RVDB)|*.RVDB|すべてのファイル(*.*)|*.*"_s;
const QString SelectHint = u"データベースファイルの場所を指定します。"_s;
// Windows refuses to delete a file another program has open; the engine holds an exclusive lock
// on an open database, so a locked file is reported the same way instead of being unlinked under
// the program that uses it.
const QString FileInUseMessage = u"別のプロセスが使用中のため、プロセスはファイルにアクセスできません。"_s;

Db::Connection& Connection()
{
    return DataModule1->FDConnection1;
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// True when some process holds the engine's lock on the file.
bool FileIsLocked(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

// The missing folders from Folder up to the first existing one, deepest first.
QStringList MissingFolders(const QString& folder)
{
    QStringList missing;
    for (QString dir = QDir::cleanPath(folder); !QFileInfo::exists(dir); dir = QFileInfo(dir).path()) {
        missing << dir;
        if (QFileInfo(dir).path() == dir)
            break;
    }
    return missing;
}

void RemoveEmptyFolders(const QStringList& deepestFirst)
{
    for (const QString& dir : deepestFirst)
        QDir().rmdir(dir);
}

// Takes a new database file away again: closes the connection on it, forgets its name and removes
// the file and the folders that were made for it. Failures here are ignored.
void DiscardNewDatabase(const QString& path, const QStringList& createdFolders)
{
    Connection().Close();
    DataModule1->SetDatabaseName(QString());
    if (FileExists(path))
        QFile::remove(path);
    RemoveEmptyFolders(createdFolders);
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TFormStartupDialog::TFormStartupDialog(QWidget* Owner)
    : QDialog(Owner), RadioButtonCreate(new QRadioButton(u"新しいデータベースを作成する(&N)"_s)),
      LabelDatabaseCreate(nullptr), EditDatabaseCreate(new QLineEdit),
      BtnSelectCreate(new QPushButton(u"参照"_s)),
      RadioButtonOpen(new QRadioButton(u"既存のデータベースファイルを開く(&O)"_s)),
      LabelDatabaseOpen(nullptr), EditDatabaseOpen(new QLineEdit), BtnSelectOpen(new QPushButton(u"参照"_s)),
      BitBtnOk(new QPushButton(u"OK"_s)), BitBtn2(new QPushButton(u"キャンセル"_s)),
      SaveDialogRrdb(new QFileDialog(this)), OpenDialogRrdb(new QFileDialog(this))
{
    setWindowTitle(u"データベース選択"_s);
    LabelDatabaseCreate = BuddyLabel(u"データベースファイルの場所"_s, EditDatabaseCreate);
    LabelDatabaseOpen = BuddyLabel(u"データベースファイルの場所"_s, EditDatabaseOpen);
    RadioButtonCreate->setChecked(true);
    EditDatabaseCreate->setText(DefaultDatabasePath());
    for (QPushButton* button : {BtnSelectCreate, BtnSelectOpen}) {
        button->setToolTip(SelectHint);
        button->setStatusTip(SelectHint);
    }
    BitBtnOk->setDefault(true);

    auto* choices = new QGridLayout;
    choices->setColumnMinimumWidth(0, 20);
    choices->addWidget(RadioButtonCreate, 0, 0, 1, 3);
    choices->addWidget(LabelDatabaseCreate, 1, 1, 1, 2);
    choices->addWidget(EditDatabaseCreate, 2, 1);
    choices->addWidget(BtnSelectCreate, 2, 2);
    choices->setRowMinimumHeight(3, 12);
    choices->addWidget(RadioButtonOpen, 4, 0, 1, 3);
    choices->addWidget(LabelDatabaseOpen, 5, 1, 1, 2);
    choices->addWidget(EditDatabaseOpen, 6, 1);
    choices->addWidget(BtnSelectOpen, 6, 2);
    choices->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addStretch();
    layout->addLayout(buttons);

    SaveDialogRrdb->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialogRrdb->setFileMode(QFileDialog::AnyFile);
    OpenDialogRrdb->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialogRrdb->setFileMode(QFileDialog::ExistingFile);
    for (QFileDialog* dialog : {SaveDialogRrdb, OpenDialogRrdb}) {
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDefaultSuffix(u"RVDB"_s);
        dialog->setNameFilters(FileDialogNameFilters(FileFilter));
    }

    connect(BtnSelectCreate, &QPushButton::clicked, this, &TFormStartupDialog::BtnSelectCreateClick);
    connect(BtnSelectOpen, &QPushButton::clicked, this, &TFormStartupDialog::BtnSelectOpenClick);
    connect(BitBtnOk, &QPushButton::clicked, this, &TFormStartupDialog::BitBtnOkClick);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    const QSize designSize(473, 246);
    setFixedSize(sizeHint().expandedTo(designSize));
}

TFormStartupDialog::~TFormStartupDialog() = default;

QString TFormStartupDialog::DefaultDatabasePath()
{
    return u"%1%2/data/ランキングデータ.RVDB"_s.arg(
        IncludeTrailingPathDelimiter(
            Utility::Windows::TShell::GetSpecialFolderLocation(Utility::Windows::CSIDL_PERSONAL)),
        QCoreApplication::applicationName());
}

bool TFormStartupDialog::ExecuteFileDialog(QFileDialog& Dialog)
{
    return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
}

void TFormStartupDialog::SelectFile(QFileDialog& Dialog, QLineEdit& Edit)
{
    const QString current = Edit.text();
    Dialog.setDirectory(QFileInfo(current).path());
    Dialog.selectFile(current);
    if (ExecuteFileDialog(Dialog))
        Edit.setText(Dialog.selectedFiles().constFirst());
}

void TFormStartupDialog::BtnSelectCreateClick()
{
    SelectFile(*SaveDialogRrdb, *EditDatabaseCreate);
}

void TFormStartupDialog::BtnSelectOpenClick()
{
    SelectFile(*OpenDialogRrdb, *EditDatabaseOpen);
}

void TFormStartupDialog::BitBtnOkClick()
{
    setResult(0);
    try {
        if (RadioButtonCreate->isChecked() && !CreateNewDatabase())
            return;
        if (RadioButtonOpen->isChecked() && !OpenExistingDatabase())
            return;
    } catch (const Exception& e) {
        ShowWarning(this, e.Message());
        DataModule1->SetDatabaseName(QString());
        return;
    }
    accept();
}

bool TFormStartupDialog::CreateNewDatabase()
{
    const QString path = EditDatabaseCreate->text();
    if (path.isEmpty()) {
        ShowWarning(this, u"データベースの場所が選択されていません。"_s);
        EditDatabaseCreate->setFocus();
        return false;
    }
    if (FileExists(path)) {
        if (!ConfirmYes(this, u"同名のファイルが既に存在します。\n既存のファイルを削除しますか？"_s)) {
            EditDatabaseCreate->setFocus();
            return false;
        }
        if (FileIsLocked(path)) {
            ShowWarning(this, FileInUseMessage);
            return false;
        }
        QFile file(path);
        if (!file.remove()) {
            ShowWarning(this, file.errorString());
            return false;
        }
    }

    const QString folder = QFileInfo(path).absolutePath();
    const QStringList createdFolders = MissingFolders(folder);
    if (!createdFolders.isEmpty() && !QDir().mkpath(folder)) {
        RemoveEmptyFolders(createdFolders);
        ShowWarning(this, u"フォルダーの作成に失敗しました。\n"_s + folder);
        return false;
    }

    // A file that did not get its schema, version and seed is useless: it goes again.
    try {
        const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
        CreateRankingDatabase(Connection(), path, -1);
        UpgradeDatabase(Connection(), GetDatabaseVersion(Connection()), CurrentDatabaseVersion);
        InitializeNewDatabase(Connection(), CurrentDatabaseVersion);
    } catch (const Exception&) {
        DiscardNewDatabase(path, createdFolders);
        throw;
    }

    if (ExecuteNewShopDialog())
        return true;
    DiscardNewDatabase(path, createdFolders);
    return false;
}

bool TFormStartupDialog::OpenExistingDatabase()
{
    const QString path = EditDatabaseOpen->text();
    if (!FileExists(path)) {
        ShowWarning(this, u"ファイルが見つかりません。"_s);
        EditDatabaseOpen->setFocus();
        return false;
    }
    const auto cursor = Utility::VclUtils::CreateCursorHourGlass(Qt::WaitCursor);
    OpenRankingDatabase(Connection(), path);
    return true;
}

bool TFormStartupDialog::ExecuteNewShopDialog()
{
    TFormConfigShop shopDialog(this, -1);
    return shopDialog.exec() == QDialog::Accepted;
}
