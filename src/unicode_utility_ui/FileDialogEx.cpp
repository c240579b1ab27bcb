#include "FileDialogEx.h"

#include "UtilityWindows.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The top of the whole file system, which is what the shell's desktop stands for.
const QString FileSystemTop = u"/"_s;

QString Standard(QStandardPaths::StandardLocation Location)
{
    return QStandardPaths::writableLocation(Location);
}

QString Shell(int Csidl)
{
    return Utility::Windows::TShell::GetSpecialFolderLocation(Csidl);
}

QString SpecialFolderPath(TplBFSpecialDir Dir)
{
    switch (Dir) {
    case sfNone:
    case sfDesktop:
    case sfDrives:
        return FileSystemTop;
    case sfPersonal:
    case sfMyDocuments:
        return Shell(Utility::Windows::CSIDL_PERSONAL);
    case sfStartup:
        return Shell(Utility::Windows::CSIDL_STARTUP);
    case sfAppData:
        return Shell(Utility::Windows::CSIDL_APPDATA);
    case sfDesktopDirectory:
        return Standard(QStandardPaths::DesktopLocation);
    case sfMyMusic:
        return Standard(QStandardPaths::MusicLocation);
    case sfMyVidio:
        return Standard(QStandardPaths::MoviesLocation);
    case sfMyPictures:
        return Standard(QStandardPaths::PicturesLocation);
    case sfFonts:
        return Standard(QStandardPaths::FontsLocation);
    case sfLocal_AppData:
        return Standard(QStandardPaths::GenericDataLocation);
    case sfInternet_Cache:
        return Standard(QStandardPaths::GenericCacheLocation);
    case sfProfile:
        return Standard(QStandardPaths::HomeLocation);
    default:
        return {};
    }
}

// The folder's clean absolute path; empty when there is no such folder.
QString ExistingFolder(const QString& Path)
{
    if (Path.isEmpty())
        return {};
    const QFileInfo info(Path);
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QString ResolveFolder(const QString& Dir, TplBFSpecialDir SpecialDir)
{
    if (SpecialDir != sfNone || Dir.isEmpty())
        return ExistingFolder(SpecialFolderPath(SpecialDir));
    return ExistingFolder(Dir);
}

bool IsBelow(const QString& Path, const QString& Folder)
{
    if (Folder == FileSystemTop)
        return Path.size() > 1 && Path.startsWith(u'/');
    return Path.startsWith(Folder + u'/');
}

// Keeps the root, the folders below it and the chain of folders above it that leads to it.
class TRootFilter : public QSortFilterProxyModel
{
public:
    TRootFilter(QString Root, QObject* Parent) : QSortFilterProxyModel(Parent), FRoot(std::move(Root)) {}

protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override
    {
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        const QString path = QDir::cleanPath(model->filePath(model->index(SourceRow, 0, SourceParent)));
        return path == FRoot || IsBelow(path, FRoot) || IsBelow(FRoot, path);
    }

private:
    QString FRoot;
};

} // namespace

class TplBrowseFolder::TDialog : public QDialog
{
public:
    TDialog(QWidget* Parent, const QString& Root, const QString& Title, bool StatusLine)
        : QDialog(Parent), TitleLabel(new QLabel(Title, this)), StatusLabel(new QLabel(this)),
          Tree(new QTreeView(this)), OkButton(new QPushButton(u"OK"_s, this)),
          CancelButton(new QPushButton(u"キャンセル"_s, this)), FModel(new QFileSystemModel(this)),
          FFilter(new TRootFilter(Root, this)), FRoot(Root)
    {
        TitleLabel->setObjectName(u"TitleLabel"_s);
        TitleLabel->setWordWrap(true);
        TitleLabel->setVisible(!Title.isEmpty());
        StatusLabel->setObjectName(u"StatusLabel"_s);
        StatusLabel->setWordWrap(true);
        StatusLabel->setVisible(StatusLine);
        Tree->setObjectName(u"FolderTree"_s);
        OkButton->setObjectName(u"OkButton"_s);
        CancelButton->setObjectName(u"CancelButton"_s);

        FModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
        FModel->setReadOnly(true);
        FModel->setRootPath(Root);
        FFilter->setSourceModel(FModel);
        FFilter->setSortLocaleAware(true);
        FFilter->setSortCaseSensitivity(Qt::CaseInsensitive);
        FFilter->sort(0);
        Tree->setModel(FFilter);
        Tree->setRootIndex(FFilter->mapFromSource(FModel->index(Root).parent()));
        Tree->header()->hide();
        for (int column = 1; column < FModel->columnCount(); ++column)
            Tree->hideColumn(column);
        Tree->setSelectionMode(QAbstractItemView::SingleSelection);
        Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);

        OkButton->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(OkButton);
        buttons->addWidget(CancelButton);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(TitleLabel);
        layout->addWidget(StatusLabel);
        layout->addWidget(Tree, 1);
        layout->addLayout(buttons);
        setMinimumSize(FormWidthDefault, FormHeightDefault);

        connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
        connect(Tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& Current) {
                    if (OnSelectionChanged)
                        OnSelectionChanged(PathOf(Current));
                });
    }

    // The folder's entry in the tree; invalid when it is not the root or below it.
    QModelIndex IndexOf(const QString& Path) const
    {
        const QString folder = ExistingFolder(Path);
        if (folder != FRoot && !IsBelow(folder, FRoot))
            return {};
        return FFilter->mapFromSource(FModel->index(folder));
    }
    QString PathOf(const QModelIndex& Index) const
    {
        return Index.isValid() ? QDir::cleanPath(FModel->filePath(FFilter->mapToSource(Index))) : QString();
    }
    QString NameOf(const QModelIndex& Index) const
    {
        return Index.isValid() ? FModel->fileName(FFilter->mapToSource(Index)) : QString();
    }

    std::function<void()> OnFirstShow;
    std::function<void(const QString& Path)> OnSelectionChanged;

    QLabel* TitleLabel;
    QLabel* StatusLabel;
    QTreeView* Tree;
    QPushButton* OkButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* Event) override
    {
        QDialog::showEvent(Event);
        if (FShown)
            return;
        FShown = true;
        // From the event loop, so that the handlers may close the dialog.
        QTimer::singleShot(0, this, [this] {
            if (OnFirstShow)
                OnFirstShow();
        });
    }

private:
    QFileSystemModel* FModel;
    TRootFilter* FFilter;
    QString FRoot;
    bool FShown = false;
};

TplBrowseFolder::TplBrowseFolder(QWidget* Owner) : QObject(Owner), FOwner(Owner) {}

TplBrowseFolder::~TplBrowseFolder() = default;

void TplBrowseFolder::SetFormWidth(int Value)
{
    FFormWidth = std::max(Value, FormWidthDefault);
}

void TplBrowseFolder::SetFormHeight(int Value)
{
    FFormHeight = std::max(Value, FormHeightDefault);
}

QWidget* TplBrowseFolder::Handle() const
{
    return FDialog;
}

bool TplBrowseFolder::Execute()
{
    FDirectory.clear();
    FFolderName.clear();
    const QString root = ResolveFolder(RootDir, RootSpecialDir);
    QString initial = ResolveFolder(InitDir, InitSpecialDir);
    if (initial.isEmpty())
        initial = ExistingFolder(SpecialFolderPath(InitSpecialDir));
    if (root.isEmpty() || initial.isEmpty())
        return false;

    TDialog dialog(FOwner ? FOwner->window() : nullptr, root, Title, Options.testFlag(bifStatusText));
    dialog.setWindowTitle(Caption.isEmpty() ? u"フォルダーの参照"_s : Caption);
    Place(dialog);
    dialog.OnFirstShow = [this, initial, root] {
        if (!SetSelection(initial))
            SetSelection(root);
        if (FFailed || !OnShow)
            return;
        try {
            OnShow(this);
        } catch (...) {
            Fail();
        }
    };
    dialog.OnSelectionChanged = [this](const QString& Path) {
        SelectionChanged(Path);
    };

    FDialog = &dialog;
    FFailed = false;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FDialog = nullptr;
    KeepPlacement(dialog);

    const QModelIndex chosen = dialog.Tree->currentIndex();
    if (!accepted || FFailed || !chosen.isValid())
        return false;
    FDirectory = dialog.PathOf(chosen);
    FFolderName = dialog.NameOf(chosen);
    return true;
}

bool TplBrowseFolder::SetSelection(const QString& Path)
{
    if (!FDialog)
        return false;
    const QModelIndex index = FDialog->IndexOf(Path);
    if (!index.isValid())
        return false;
    FDialog->Tree->setCurrentIndex(index);
    FDialog->Tree->scrollTo(index);
    return true;
}

void TplBrowseFolder::SelectionChanged(const QString& Path)
{
    if (!FDialog || FFailed)
        return;
    bool okEnabled = !Path.isEmpty();
    if (OnSelectionChanged) {
        QString statusText;
        try {
            OnSelectionChanged(this, FDialog, Path, statusText, okEnabled);
        } catch (...) {
            Fail();
            return;
        }
        FDialog->StatusLabel->setText(statusText);
    }
    FDialog->OkButton->setEnabled(okEnabled);
}

void TplBrowseFolder::Fail()
{
    FFailed = true;
    if (FDialog)
        FDialog->reject();
}

void TplBrowseFolder::Place(QWidget& Dialog) const
{
    const int width = std::max(FFormWidth, FormWidthDefault);
    const int height = std::max(FFormHeight, FormHeightDefault);
    Dialog.resize(width, height);
    if (FormLeft != 0 || FormTop != 0) {
        Dialog.move(FormLeft, FormTop);
        return;
    }
    const QScreen* screen = FOwner ? FOwner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    Dialog.move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
}

void TplBrowseFolder::KeepPlacement(const QWidget& Dialog)
{
    FormLeft = Dialog.x();
    FormTop = Dialog.y();
    SetFormWidth(Dialog.width());
    SetFormHeight(Dialog.height());
}
