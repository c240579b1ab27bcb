#include "FileDialogEx.h"

#include "PathDelimiter.h"
#include "UtilityWindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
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

// Tells the desktop's input context that an edit takes no input method. A line edit answers that
// question from whether it is enabled and writable alone, whatever its input-method attribute.
class TImeGate : public QObject
{
public:
    explicit TImeGate(QWidget* Edit) : QObject(Edit) { Edit->installEventFilter(this); }
    bool Closed = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!Closed || FAnswering || Event->type() != QEvent::InputMethodQuery)
            return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(Event);
        FAnswering = true;
        QCoreApplication::sendEvent(Watched, query);
        FAnswering = false;
        if (query->queries() & Qt::ImEnabled)
            query->setValue(Qt::ImEnabled, false);
        return true;
    }

private:
    bool FAnswering = false;
};

void ApplyImeMode(QWidget* Edit, TImeMode Mode)
{
    if (!Edit)
        return;
    TImeGate* gate = nullptr;
    for (QObject* child : Edit->children()) {
        if (auto* found = dynamic_cast<TImeGate*>(child))
            gate = found;
    }
    if (!gate && Mode == imDisable)
        gate = new TImeGate(Edit);
    if (gate)
        gate->Closed = Mode == imDisable;
    Edit->setAttribute(Qt::WA_InputMethodEnabled, Mode != imDisable);
    const bool latin = Mode == imClose || Mode == imSAlpha || Mode == imAlpha;
    Edit->setInputMethodHints(latin ? Qt::ImhPreferLatin : Qt::ImhNone);
    if (Edit->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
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

// ---------------------------------------------------------------------------------------------
// File open and save dialogs

namespace {

QString AsciiUpper(const QString& Text)
{
    QString result = Text;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return result;
}

// The extension with its dot, from the last dot of the file name; empty when there is none.
QString ExtensionOf(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : FileName.mid(dot);
}

QString WithoutExtension(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(u'.');
    return dot < 0 ? FileName : FileName.left(dot);
}

bool IsReadOnly(const QFileInfo& Info)
{
    return !(Info.permissions() & QFileDevice::WriteOwner);
}

// How many entries a listing reads between two looks at the event queue.
constexpr int ListingPumpInterval = 100;

} // namespace

// -- TplFileDialogDataList

TplFileDialogDataListItem* TplFileDialogDataList::Get(qsizetype Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)].get() : nullptr;
}

void TplFileDialogDataList::Put(qsizetype Index, std::unique_ptr<Item> Value)
{
    if (Index >= 0 && Index < Count())
        FItems[size_t(Index)] = std::move(Value);
}

qsizetype TplFileDialogDataList::Add(std::unique_ptr<Item> Value)
{
    FItems.push_back(std::move(Value));
    return Count() - 1;
}

qsizetype TplFileDialogDataList::IndexOf(const Item* Value) const
{
    const auto found =
        std::find_if(FItems.begin(), FItems.end(), [Value](const auto& item) { return item.get() == Value; });
    return found == FItems.end() ? -1 : qsizetype(found - FItems.begin());
}

qsizetype TplFileDialogDataList::Remove(const Item* Value)
{
    const qsizetype index = IndexOf(Value);
    Delete(index);
    return index;
}

void TplFileDialogDataList::Delete(qsizetype Index)
{
    if (Index >= 0 && Index < Count())
        FItems.erase(FItems.begin() + Index);
}

void TplFileDialogDataList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) {
        return AsciiUpper(a->FFileName) < AsciiUpper(b->FFileName);
    });
}

// -- the list's model and window

class TplCustomFileDialog::TModel : public QAbstractTableModel
{
public:
    explicit TModel(TplCustomFileDialog* Dialog) : QAbstractTableModel(Dialog), FDialog(Dialog) {}

    int rowCount(const QModelIndex& Parent = {}) const override
    {
        const TplFileDialogDataList* items = FDialog->ItemList();
        return Parent.isValid() || !items ? 0 : int(items->Count());
    }
    int columnCount(const QModelIndex& Parent = {}) const override { return Parent.isValid() ? 0 : 1; }

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        TplFileDialogDataListItem* item = ItemAt(Index);
        if (!item)
            return {};
        if (Role == Qt::DisplayRole || Role == Qt::EditRole)
            return item->FFileName;
        if (Role == Qt::DecorationRole && FDialog->DisplayIcon)
            return FDialog->IconOf(*item);
        return {};
    }

    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override
    {
        if (Role != Qt::EditRole || !ItemAt(Index))
            return false;
        // After the editor has closed: the rename may show a message box.
        QTimer::singleShot(0, FDialog, [dialog = FDialog, item = ItemAt(Index), name = Value.toString()] {
            dialog->Rename(item, name);
        });
        return false;
    }

    Qt::ItemFlags flags(const QModelIndex& Index) const override
    {
        return ItemAt(Index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                             : Qt::NoItemFlags;
    }

    void Reset(const std::function<void()>& Change)
    {
        beginResetModel();
        Change();
        endResetModel();
    }
    void RemoveRow(int Row)
    {
        beginRemoveRows({}, Row, Row);
        FDialog->ItemList()->Delete(Row);
        endRemoveRows();
    }
    void RowChanged(int Row) { emit dataChanged(index(Row, 0), index(Row, 0)); }

private:
    TplFileDialogDataListItem* ItemAt(const QModelIndex& Index) const
    {
        const TplFileDialogDataList* items = FDialog->ItemList();
        return Index.isValid() && items ? items->Get(Index.row()) : nullptr;
    }

    TplCustomFileDialog* FDialog;
};

class TplCustomFileDialog::TForm : public QDialog
{
public:
    explicit TForm(TplCustomFileDialog* Dialog, QWidget* Parent) : QDialog(Parent), FDialog(Dialog)
    {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    }

    void done(int Result) override
    {
        if (FDialog->MayClose(Result))
            QDialog::done(Result);
    }

protected:
    void showEvent(QShowEvent* Event) override
    {
        QDialog::showEvent(Event);
        if (!Event->spontaneous())
            FDialog->WindowShown();
    }
    void resizeEvent(QResizeEvent* Event) override
    {
        QDialog::resizeEvent(Event);
        // The shortened path follows the new width.
        FDialog->ShowDirectoryLine(FDialog->FDirectoryText);
    }

private:
    TplCustomFileDialog* FDialog;
};

// Rows are drawn by the owner's handler when it wants to; the in-place editor shows no context
// menu.
class TplCustomFileDialog::TDelegate : public QStyledItemDelegate
{
public:
    TDelegate(TplCustomFileDialog* Dialog, TplFileDialogListView* View)
        : QStyledItemDelegate(View), FDialog(Dialog), FView(View)
    {
    }

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (editor)
            editor->setContextMenuPolicy(Qt::NoContextMenu);
        ApplyImeMode(editor, FDialog->ImeMode());
        return editor;
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        bool defaultDraw = true;
        if (FDialog->OnAdvancedCustomDrawItem && FDialog->ItemList())
            FDialog->OnAdvancedCustomDrawItem(FView, Index.row(), Painter, Option, defaultDraw,
                                              FDialog->ItemList());
        if (defaultDraw)
            QStyledItemDelegate::paint(Painter, Option, Index);
    }

private:
    TplCustomFileDialog* FDialog;
    TplFileDialogListView* FView;
};

// -- TplFileDialogListView

TplFileDialogListView::TplFileDialogListView(TplCustomFileDialog* Dialog, QWidget* Parent)
    : QTableView(Parent), FDialog(Dialog)
{
}

bool TplFileDialogListView::EditRow(int Row)
{
    const QModelIndex index = model() ? model()->index(Row, 0) : QModelIndex();
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void TplFileDialogListView::CancelEdit()
{
    if (!Editing())
        return;
    if (QWidget* editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    else
        setState(QAbstractItemView::NoState);
}

void TplFileDialogListView::keyPressEvent(QKeyEvent* Event)
{
    if (Editing() || (Event->modifiers() & Qt::ShiftModifier)) {
        QTableView::keyPressEvent(Event);
        return;
    }
    const bool selected = FDialog->SelectedRow() >= 0;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (selected)
            FDialog->Accept();
        return;
    case Qt::Key_Escape:
        FDialog->Cancel();
        return;
    case Qt::Key_F2:
        if (selected)
            FDialog->StartRename();
        return;
    case Qt::Key_F3:
        FDialog->FindButtonClick();
        return;
    case Qt::Key_Delete:
        if (selected)
            FDialog->DeleteSelected();
        return;
    default:
        QTableView::keyPressEvent(Event);
    }
}

void TplFileDialogListView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTableView::mouseDoubleClickEvent(Event);
    const QModelIndex index = indexAt(Event->position().toPoint());
    if (index.isValid() && selectionModel()->isRowSelected(index.row(), {}))
        FDialog->Accept();
}

// -- TplCustomFileDialog

TplCustomFileDialog::TplCustomFileDialog(QWidget* Owner, bool SaveDialog)
    : QObject(Owner), FOwner(Owner), FSaveDialog(SaveDialog), FModel(new TModel(this))
{
    Font.setPointSize(FontSize);
    const QScreen* screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    FormWidth = area.width() * 2 / 5;
    FormHeight = area.height() / 2;
    FormLeft = (area.left() + area.right() + 1 - FormWidth) / 2;
    FormTop = (area.top() + area.bottom() + 1 - FormHeight) / 2;
}

TplCustomFileDialog::~TplCustomFileDialog()
{
    // The window goes first: its widgets still reach this object while they are torn down.
    delete FDialogForm;
}

void TplCustomFileDialog::SetImeMode(TImeMode Value)
{
    FImeMode = Value;
    if (FDialogForm)
        ApplyImeMode(FFileEdit, Value);
}

QDialog* TplCustomFileDialog::DialogForm()
{
    if (!FDialogForm)
        Build();
    return FDialogForm;
}

TplBrowseFolder* TplCustomFileDialog::BrowseFolder()
{
    DialogForm();
    return FBrowseFolder;
}

void TplCustomFileDialog::SetOkCaption(const QString& Caption)
{
    DialogForm();
    FOKBtn->setText(Caption);
    FOKBtn->setEnabled(false);
    FFileEdit->setVisible(FSaveDialog);
    if (FSaveDialog)
        FFileEdit->setText(WithoutExtension(FFileName));
}

void TplCustomFileDialog::Build()
{
    FDialogForm = new TForm(this, FOwner ? FOwner->window() : nullptr);
    FDialogForm->setObjectName(u"FileDialogForm"_s);
    FDialogForm->setFont(Font);
    FDialogForm->setGeometry(FormLeft, FormTop, FormWidth, FormHeight);

    FPopupMenu = new QMenu(FDialogForm);
    FPopFileRename = FPopupMenu->addAction(u"ファイル名変更"_s, [this] { StartRename(); });
    FPopFileDelete = FPopupMenu->addAction(u"ファイル削除"_s, [this] { DeleteSelected(); });

    FTopPanel = new QWidget(FDialogForm);
    FTopPanel->setObjectName(u"TopPanel"_s);
    FTopPanel->setFixedHeight(27);
    FDirectoryLabel = new QLabel(FTopPanel);
    FDirectoryLabel->setObjectName(u"DirectoryLabel"_s);
    FDirectoryLabel->setMinimumWidth(1);
    FDirectoryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const auto makeButton = [this](const QString& Name, const QString& Hint, QStyle::StandardPixmap Glyph) {
        auto* button = new QToolButton(FTopPanel);
        button->setObjectName(Name);
        button->setToolTip(Hint);
        button->setAutoRaise(true);
        button->setFixedSize(24, 27);
        button->setIcon(FDialogForm->style()->standardIcon(Glyph));
        return button;
    };
    FFindBtn = makeButton(u"FindButton"_s, u"絞込み表示"_s, QStyle::SP_FileDialogContentsView);
    FFolderBtn = makeButton(u"FolderButton"_s, u"フォルダ選択"_s, QStyle::SP_DirOpenIcon);
    auto* top = new QHBoxLayout(FTopPanel);
    top->setContentsMargins(Margin + 5, 0, Margin, 0);
    top->setSpacing(4);
    top->addWidget(FDirectoryLabel, 1);
    top->addWidget(FFindBtn);
    top->addWidget(FFolderBtn);

    FListView = new TplFileDialogListView(this, FDialogForm);
    FListView->setObjectName(u"FileListView"_s);
    FListView->setModel(FModel);
    FListView->setItemDelegate(new TDelegate(this, FListView));
    FListView->horizontalHeader()->hide();
    FListView->horizontalHeader()->setStretchLastSection(true);
    FListView->verticalHeader()->hide();
    FListView->verticalHeader()->setMinimumSectionSize(ListViewItemHeight);
    FListView->verticalHeader()->setDefaultSectionSize(ListViewItemHeight);
    FListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FListView->setWordWrap(false);
    FListView->setIconSize(QSize(16, 16));
    FListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FListView, &QWidget::customContextMenuRequested, this, &TplCustomFileDialog::ShowMenu);
    connect(FListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TplCustomFileDialog::SelectionChanged);

    auto* bottom = new QWidget(FDialogForm);
    bottom->setObjectName(u"BottomPanel"_s);
    bottom->setFixedHeight(30);
    FFileEdit = new QLineEdit(bottom);
    FFileEdit->setObjectName(u"FileNameEdit"_s);
    FFileEdit->setFixedHeight(21);
    FFileEdit->hide();
    ApplyImeMode(FFileEdit, FImeMode);
    FOKBtn = new QPushButton(bottom);
    FOKBtn->setObjectName(u"OkButton"_s);
    FOKBtn->setFixedSize(75, 26);
    FOKBtn->setDefault(true);
    FCancelBtn = new QPushButton(u"キャンセル"_s, bottom);
    FCancelBtn->setObjectName(u"CancelButton"_s);
    FCancelBtn->setFixedSize(75, 25);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(Margin, 0, Margin, 4);
    buttons->setSpacing(2);
    buttons->addWidget(FFileEdit, 1, Qt::AlignBottom);
    buttons->addStretch();
    buttons->addWidget(FOKBtn, 0, Qt::AlignBottom);
    buttons->addWidget(FCancelBtn, 0, Qt::AlignBottom);
    connect(FFileEdit, &QLineEdit::textChanged, this, &TplCustomFileDialog::FileNameChanged);
    connect(FOKBtn, &QPushButton::clicked, this, &TplCustomFileDialog::Accept);
    connect(FCancelBtn, &QPushButton::clicked, this, &TplCustomFileDialog::Cancel);
    connect(FFindBtn, &QToolButton::clicked, this, &TplCustomFileDialog::FindButtonClick);
    connect(FFolderBtn, &QToolButton::clicked, this, &TplCustomFileDialog::FolderButtonClick);

    auto* layout = new QVBoxLayout(FDialogForm);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTopPanel);
    auto* listPanel = new QVBoxLayout;
    listPanel->setContentsMargins(Margin, Margin, Margin, Margin);
    listPanel->addWidget(FListView);
    layout->addLayout(listPanel, 1);
    layout->addWidget(bottom);

    FBrowseFolder = new TplBrowseFolder(FDialogForm);
    FBrowseFolder->RootSpecialDir = sfNone;
    FBrowseFolder->OnSelectionChanged = [this](TplBrowseFolder*, QWidget*, const QString& Folder, QString&,
                                               bool&) {
        ListFiles(Folder, FindText, {}, FileExt, false);
    };
}

bool TplCustomFileDialog::ExecuteCommon()
{
    DialogForm();
    if (Directory.isEmpty())
        Directory = QCoreApplication::applicationDirPath();
    if (FBrowseFolder->RootDir.isEmpty())
        FBrowseFolder->RootDir = RootDir;
    if (FBrowseFolder->InitDir.isEmpty())
        FBrowseFolder->InitDir = Directory;
    if (FBrowseFolder->Title.isEmpty())
        FBrowseFolder->Title = BrowseTitle;

    FDialogForm->setFont(Font);
    FListView->setShowGrid(DisplayGridLines);
    FFindBtn->setVisible(Options.testFlag(doFindBtn));
    FFolderBtn->setVisible(Options.testFlag(doFolderBtn));
    FTopPanel->setVisible(DisplayDirectory || Options.testFlag(doFindBtn) || Options.testFlag(doFolderBtn));
    if (FormLeft == 0 && FormTop == 0) {
        if (const QScreen* screen = FOwner ? FOwner->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            FormLeft = (area.left() + area.right() + 1 - FormWidth) / 2;
            FormTop = (area.top() + area.bottom() + 1 - FormHeight) / 2;
        }
    }
    FDialogForm->setGeometry(FormLeft, FormTop, FormWidth, FormHeight);

    FModalResult = QDialog::Rejected;
    FModel->Reset([this] { FItems = std::make_unique<TplFileDialogDataList>(); });
    const auto release = qScopeGuard([this] {
        FModel->Reset([this] { FItems.reset(); });
        FIcons.clear();
    });
    FDialogForm->exec();
    FormLeft = FDialogForm->x();
    FormTop = FDialogForm->y();
    FormWidth = FDialogForm->width();
    FormHeight = FDialogForm->height();
    return FModalResult == QDialog::Accepted;
}

void TplCustomFileDialog::WindowShown()
{
    if (!FItems)
        return;
    ListFiles(Directory, FindText, {}, FileExt, true);
    if (OnShow)
        OnShow(this);
}

void TplCustomFileDialog::GetFilesList()
{
    ListFiles(Directory, FindText, FAndFindText, FileExt, false);
}

void TplCustomFileDialog::ListFiles(const QString& Folder, const QString& Pattern, const QString& Filter,
                                    const QString& Ext, bool SelectLast)
{
    if (!FItems)
        return;
    FDialogForm->setUpdatesEnabled(false);
    const auto resume = qScopeGuard([this] { FDialogForm->setUpdatesEnabled(true); });
    FModel->Reset([this] { FItems->Clear(); });

    if (!Folder.isEmpty()) {
        const QString ext = Ext.isEmpty() || Ext.contains(u'*') ? u".*"_s : Ext;
        QString pattern = Pattern.isEmpty() ? u"*"_s : Pattern;
        if (!pattern.contains(u'*'))
            pattern = u'*' + pattern + u'*';
        // ".*" also matches names without any extension, as the shell's masks do.
        const QString mask = ext == u".*" ? pattern : pattern + ext;
        const QString wantedExt = AsciiUpper(ext);
        const QString filter = AsciiUpper(Filter);
        auto items = std::make_unique<TplFileDialogDataList>();
        const QFileInfoList entries =
            QDir(Folder).entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        int read = 0;
        for (const QFileInfo& entry : entries) {
            if (++read % ListingPumpInterval == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const QString fileExt = AsciiUpper(ExtensionOf(entry.fileName()));
            const QString name = WithoutExtension(entry.fileName());
            if (!wantedExt.contains(u'*') && fileExt != wantedExt)
                continue;
            if (!filter.isEmpty() && !AsciiUpper(name).contains(filter))
                continue;
            // Launchers stand for shortcuts, which the list never shows.
            if (fileExt == u".LNK" || fileExt == u".DESKTOP" || entry.isHidden() || !entry.isFile())
                continue;
            auto item = std::make_unique<TplFileDialogDataListItem>();
            item->FFileFullPath = IncludeTrailingPathDelimiter(Folder) + entry.fileName();
            item->FFileName = name;
            item->FFileAttrib = IsReadOnly(entry) ? TplFileDialogDataListItem::ReadOnlyAttribute
                                                  : TplFileDialogDataListItem::NormalAttribute;
            items->Add(std::move(item));
        }
        items->Sort();
        FModel->Reset([this, &items] { FItems = std::move(items); });
    }

    const int count = int(FItems->Count());
    if (FSaveDialog) {
        if (count > 0 && SelectLast)
            FListView->scrollTo(FModel->index(count - 1, 0));
        FFileEdit->setFocus();
        FOKBtn->setEnabled(!FFileEdit->text().isEmpty());
    } else if (count == 0) {
        FOKBtn->setEnabled(false);
    } else {
        if (FListView->isEnabled())
            FListView->setFocus();
        if (SelectLast)
            SelectRow(count - 1);
    }

    FDialogForm->setWindowTitle(Title);
    QString text = Folder;
    if (OnFileListed) {
        QString replacement;
        OnFileListed(this, Folder, count, FItems.get(), replacement);
        if (!replacement.isEmpty())
            text = replacement;
    }
    ShowDirectoryLine(text);
}

void TplCustomFileDialog::ShowDirectoryLine(const QString& Text)
{
    FDirectoryText = Text;
    if (!DisplayDirectory) {
        FDirectoryLabel->clear();
        return;
    }
    if (Text != Directory) {
        FDirectoryLabel->setText(Text);
        return;
    }
    const int width = std::max(FDirectoryLabel->width(), 1);
    FDirectoryLabel->setText(FDirectoryLabel->fontMetrics().elidedText(Text, Qt::ElideMiddle, width));
    FDirectoryLabel->setToolTip(Text);
}

QIcon TplCustomFileDialog::IconOf(TplFileDialogDataListItem& Item)
{
    if (Item.FIconIndex < 0) {
        static const QFileIconProvider provider;
        FIcons.push_back(provider.icon(QFileInfo(Item.FFileFullPath)));
        Item.FIconIndex = qint32(FIcons.size() - 1);
    }
    return FIcons[size_t(Item.FIconIndex)];
}

int TplCustomFileDialog::SelectedRow() const
{
    if (!FListView)
        return -1;
    const QModelIndexList rows = FListView->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

void TplCustomFileDialog::SelectRow(int Row)
{
    const QModelIndex index = FModel->index(Row, 0);
    if (!index.isValid())
        return;
    FListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    FListView->scrollTo(index);
}

void TplCustomFileDialog::SelectionChanged()
{
    const int row = SelectedRow();
    if (row >= 0) {
        FOKBtn->setEnabled(true);
        if (FSaveDialog)
            FFileEdit->setText(FItems->Get(row)->FFileName);
        return;
    }
    FOKBtn->setEnabled(FSaveDialog && !FFileEdit->text().isEmpty());
}

void TplCustomFileDialog::FileNameChanged(const QString& Text)
{
    FOKBtn->setEnabled(!Text.isEmpty());
}

void TplCustomFileDialog::Accept()
{
    FModalResult = QDialog::Accepted;
    FDialogForm->done(QDialog::Accepted);
}

void TplCustomFileDialog::Cancel()
{
    FModalResult = QDialog::Rejected;
    FDialogForm->done(QDialog::Rejected);
}

bool TplCustomFileDialog::MayClose(int Result)
{
    // The title bar's close box and Escape arrive here without passing Cancel.
    FModalResult = Result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected;
    if (!FSaveDialog) {
        if (const int row = SelectedRow(); row >= 0) {
            FFilePath = FItems->Get(row)->FFileFullPath;
            FFileName = FItems->Get(row)->FFileName;
        }
    } else {
        FFilePath = IncludeTrailingPathDelimiter(Directory) + FFileEdit->text().trimmed();
        if (!FileExt.contains(u'*'))
            FFilePath += FileExt;
        FFileName = WithoutExtension(QFileInfo(FFilePath).fileName());
    }
    bool mayClose = true;
    if (FSaveDialog && FModalResult == QDialog::Accepted && QFileInfo(FFilePath).isFile()) {
        const auto answer =
            QMessageBox::question(FDialogForm, Title, FFilePath + u" は既に存在します。\n上書きしますか？"_s,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        mayClose = answer == QMessageBox::Yes;
    }
    if (mayClose && OnBeforeClose)
        OnBeforeClose(this, FFilePath, mayClose);
    if (mayClose)
        FIcons.clear();
    return mayClose;
}

void TplCustomFileDialog::FindButtonClick()
{
    bool defaultEvent = true;
    if (OnFindBtnClick)
        OnFindBtnClick(this, Directory, defaultEvent, FAndFindText);
    if (!defaultEvent)
        return;
    QInputDialog input(FDialogForm);
    input.setWindowTitle(u"ファイル名部分一致検索"_s);
    input.setLabelText(u"検索文字列"_s);
    input.setTextValue(FAndFindText);
    ApplyImeMode(input.findChild<QLineEdit*>(), FImeMode);
    if (input.exec() != QDialog::Accepted || !FItems)
        return;
    FAndFindText = input.textValue();
    ListFiles(Directory, FindText, FAndFindText, FileExt, true);
    if (!FAndFindText.isEmpty())
        FDialogForm->setWindowTitle(FDialogForm->windowTitle() + u"   ["_s + FAndFindText +
                                    u"] を含むファイルリスト"_s);
}

void TplCustomFileDialog::FolderButtonClick()
{
    if (FBrowseFolder->FormLeft == 0 && FBrowseFolder->FormTop == 0) {
        FBrowseFolder->FormLeft = FDialogForm->x() + FDialogForm->width() - TplBrowseFolder::FormWidthDefault;
        FBrowseFolder->FormTop = FDialogForm->y() + 40;
    }
    bool defaultEvent = true;
    if (OnFolderBtnClick)
        OnFolderBtnClick(this, Directory, defaultEvent);
    if (!defaultEvent || !FItems)
        return;

    const QString formerFolder = Directory;
    const int formerSelected = FItems->Count() > 0 ? SelectedRow() : -1;
    const int formerTop = FItems->Count() > 0 ? FListView->rowAt(0) : -1;
    FBrowseFolder->InitDir = QFileInfo(Directory).isDir() ? Directory : RootDir;
    FBrowseFolder->Title = BrowseTitle;
    FBrowseFolder->Caption = BrowseCaption;
    if (FBrowseFolder->Execute()) {
        Directory = FBrowseFolder->Directory();
        ListFiles(Directory, FindText, {}, FileExt, false);
    } else {
        Directory = formerFolder;
        ListFiles(Directory, FindText, {}, FileExt, false);
        if (formerTop >= 0) {
            SelectRow(formerTop);
            FListView->scrollTo(FModel->index(formerTop, 0), QAbstractItemView::PositionAtTop);
        }
        if (formerSelected >= 0) {
            SelectRow(formerSelected);
            FListView->setFocus();
        }
    }
    FListView->viewport()->update();
}

void TplCustomFileDialog::ShowMenu(const QPoint& Position)
{
    const bool selected = SelectedRow() >= 0;
    FPopFileRename->setVisible(selected);
    FPopFileDelete->setVisible(selected);
    if (selected)
        FPopupMenu->popup(FListView->viewport()->mapToGlobal(Position));
}

void TplCustomFileDialog::StartRename()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    bool action = true;
    if (OnReNameMenuClick)
        OnReNameMenuClick(this, FItems->Get(row)->FFileFullPath, action);
    if (action)
        FListView->EditRow(row);
}

void TplCustomFileDialog::Rename(TplFileDialogDataListItem* Item, const QString& NewName)
{
    // The list may have been read again since the edit ended.
    const int row = FItems ? int(FItems->IndexOf(Item)) : -1;
    if (row < 0)
        return;
    const QString oldPath = Item->FFileFullPath;
    const QString newPath =
        IncludeTrailingPathDelimiter(Directory) + NewName + ExtensionOf(QFileInfo(oldPath).fileName());
    bool action = true;
    if (OnBeforeRename)
        OnBeforeRename(this, oldPath, newPath, action);
    if (!action)
        return;
    if (QFileInfo(newPath).exists() || QFileInfo(newPath).isSymLink()) {
        Inform(u"同名のファイルが既に存在します．"_s);
        return;
    }
    // A name is one name: "/" would move the file elsewhere, an empty one would hide it. A file
    // that appeared meanwhile under the new name is never replaced.
    const bool valid = !NewName.isEmpty() && !NewName.contains(u'/') && !NewName.contains(QChar(0));
    const bool renamed = valid && ::renameat2(AT_FDCWD, QFile::encodeName(oldPath).constData(), AT_FDCWD,
                                              QFile::encodeName(newPath).constData(), RENAME_NOREPLACE) == 0;
    if (renamed) {
        Item->FFileFullPath = newPath;
        Item->FFileName = NewName;
        FModel->RowChanged(row);
    }
    if (OnAfterRename)
        OnAfterRename(this, oldPath, newPath, renamed);
    else if (!renamed)
        Inform(u"名前の変更に失敗しました．不正な文字があるか.変更の権限がない可能性があります．"_s);
    SelectRow(row);
}

void TplCustomFileDialog::DeleteSelected()
{
    FListView->CancelEdit();
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString path = FItems->Get(row)->FFileFullPath;
    bool action = true;
    if (OnBeforeDelete)
        OnBeforeDelete(this, path, action);
    if (!action)
        return;
    // A read-only file is kept, as the desktop's read-only attribute asks.
    const bool deleted = !IsReadOnly(QFileInfo(path)) && QFile::remove(path);
    if (deleted) {
        FModel->RemoveRow(row);
        if (row < FItems->Count())
            SelectRow(row);
    }
    FOKBtn->setEnabled(FItems->Count() > 0);
    if (OnAfterDelete)
        OnAfterDelete(this, path, deleted);
    else if (!deleted)
        Inform(u"削除できません．ファイルは読出し専用か削除の権限がありません．"_s);
}

void TplCustomFileDialog::Inform(const QString& Text)
{
    QMessageBox::information(FDialogForm, Title, Text, QMessageBox::Ok);
}

// -- TplOpenDialog, TplSaveDialog

TplOpenDialog::TplOpenDialog(QWidget* Owner) : TplCustomFileDialog(Owner, false)
{
    Title = u"ファイルを開く"_s;
}

bool TplOpenDialog::Execute()
{
    SetOkCaption(u"開く"_s);
    return ExecuteCommon();
}

TplSaveDialog::TplSaveDialog(QWidget* Owner) : TplCustomFileDialog(Owner, true)
{
    Title = u"名前を付けて保存"_s;
}

bool TplSaveDialog::Execute()
{
    SetOkCaption(u"保存"_s);
    return ExecuteCommon();
}
