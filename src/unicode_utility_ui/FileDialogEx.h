#pragma once
// The library's own folder browser: a modal tree of folders under a root, opened at a starting
// folder, both given by path or by special folder. The owner hears when it shows and whenever the
// selection changes, and may then set the status line and enable or disable OK. The browser opens
// centred on the screen the first time and afterwards where the user left it.
#include <QDialog>
#include <QFlags>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QToolButton;
class QPainter;
class QStyleOptionViewItem;

// Special folders, numbered as the Windows shell numbers them. Those with no place on this system
// (control panel, printers, network and the like) cannot be opened.
enum TplBFSpecialDir : int {
    sfNone = -1, // opens as the desktop
    sfDesktop = 0,
    sfInternet = 1,
    sfPrograms = 2,
    sfControls = 3,
    sfPrinters = 4,
    sfPersonal = 5,
    sfFavorites = 6,
    sfStartup = 7,
    sfRecent = 8,
    sfSendTo = 9,
    sfBitBucket = 10,
    sfStartMenu = 11,
    sfMyDocuments = 12,
    sfMyMusic = 13,
    sfMyVidio = 14,
    sfDesktopDirectory = 16,
    sfDrives = 17,
    sfNetWork = 18,
    sfNetHood = 19,
    sfFonts = 20,
    sfTemplates = 21,
    sfCommon_StartMenu = 22,
    sfCommon_Programs = 23,
    sfCommon_Startup = 24,
    sfCommon_DesktopDirectory = 25,
    sfAppData = 26,
    sfPrintHood = 27,
    sfLocal_AppData = 28,
    sfAltSartup = 29,
    sfCommon_AltSartup = 30,
    sfCommon_Favorites = 31,
    sfInternet_Cache = 32,
    sfCookies = 33,
    sfHistory = 34,
    sfComman_AppData = 35,
    sfWindows = 36,
    sfSystem = 37,
    sfProgram_Files = 38,
    sfMyPictures = 39,
    sfProfile = 40,
    sfSystemX86 = 41,
    sfProgram_filesX86 = 42,
    sfProgram_Files_Common = 43,
    sfProgram_Files_CommanX86 = 44,
    sfCommon_Templates = 45,
    sfCommon_Documents = 46,
    sfCommon_Admintools = 47,
    sfAdmintools = 48,
    sfConnections = 49,
    sfCommon_Music = 53,
    sfCommon_Pictures = 54,
    sfCommon_Video = 55,
    sfResources = 56,
    sfResources_Localized = 57,
    sfCommon_OEM_links = 58,
    sfCdburn_Area = 59,
    sfComputersNearme = 61,
    sfProfiles = 62,
};

// The shell's browse flags. Here only bifStatusText (show the status line) changes the dialog; the
// others are kept for callers written against the shell.
enum TplBrowseOption : quint16 {
    bifReturnOnlyFSDirs = 0x0001,
    bifDontGoBelowDomain = 0x0002,
    bifStatusText = 0x0004,
    bifReturnFSAncestors = 0x0008,
    bifEditBox = 0x0010,
    bifValidate = 0x0020,
    bifNewDialogStyle = 0x0040,
    bifUseNewUI = 0x0050,
    bifbrowseIncludeURLs = 0x0080,
    bifUAHint = 0x0100,
    bifNoNewFolderButton = 0x0200,
    bifNoTranslateTargets = 0x0400,
    bifBroowseForComputer = 0x1000,
    bifBrowseForPrinter = 0x2000,
    bifBrowseIncludeFiles = 0x4000,
    bifShareAble = 0x8000,
};
Q_DECLARE_FLAGS(TplBrowseOptions, TplBrowseOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TplBrowseOptions)

class TplBrowseFolder : public QObject
{
public:
    class TDialog;
    using TplBrowseEvent = std::function<void(TplBrowseFolder* Sender)>;
    // Directory is empty for an entry that is no folder. StatusText starts empty, OKBtnEnabled as
    // whether the selection can be chosen; what the handler leaves in them is shown.
    using TplBrowseChangeEvent =
        std::function<void(TplBrowseFolder* Sender, QWidget* Wnd, const QString& Directory,
                           QString& StatusText, bool& OKBtnEnabled)>;

    static constexpr int FormWidthDefault = 371;
    static constexpr int FormHeightDefault = 311;

    // Owned by Owner (may be null); the dialog is shown over Owner's window.
    explicit TplBrowseFolder(QWidget* Owner);
    ~TplBrowseFolder() override;

    QString AboutVCL() const { return QStringLiteral("Version 9.03"); }

    // The root is RootDir only when RootSpecialDir is sfNone and RootDir is not empty; the starting
    // folder likewise, falling back to InitSpecialDir alone when it cannot be found.
    QString RootDir;
    TplBFSpecialDir RootSpecialDir = sfDesktop;
    QString InitDir;
    TplBFSpecialDir InitSpecialDir = sfNone;
    TplBrowseOptions Options = bifReturnOnlyFSDirs;
    QString Title;   // the text above the tree
    QString Caption; // the window's title; empty: the default one
    // Where the dialog opens; 0, 0 centres it on the screen. Updated when the dialog closes.
    int FormLeft = 0;
    int FormTop = 0;
    int FormWidth() const { return FFormWidth; }
    int FormHeight() const { return FFormHeight; }
    // Never below the minimum size.
    void SetFormWidth(int Value);
    void SetFormHeight(int Value);

    TplBrowseEvent OnShow;
    TplBrowseChangeEvent OnSelectionChanged;

    // Shows the dialog modally. True when the user chose a folder: its path is then in Directory
    // and its name in FolderName. False without showing anything when the root or the starting
    // folder cannot be found; false too when a handler raised (the dialog closes).
    bool Execute();
    const QString& Directory() const { return FDirectory; }
    const QString& FolderName() const { return FFolderName; }
    // The dialog while it is shown, else null.
    QWidget* Handle() const;
    // While shown: selects that folder in the tree and shows it. False when it is not in the tree.
    bool SetSelection(const QString& Path);

private:
    void DialogShown(const QString& InitialFolder);
    void SelectionChanged(const QString& Path);
    // A handler raised: the showing ends as cancelled.
    void Fail();
    void Place(QWidget& Dialog) const;
    void KeepPlacement(const QWidget& Dialog);

    QWidget* FOwner;
    QString FDirectory;
    QString FFolderName;
    int FFormWidth = FormWidthDefault;
    int FFormHeight = FormHeightDefault;
    TDialog* FDialog = nullptr; // the dialog during Execute
    bool FFailed = false;
};

// ---------------------------------------------------------------------------------------------
// The library's own file open and save dialogs: a modal window listing the files of one folder
// (names without extension, with the desktop's file icons), with an optional path line above the
// list, a filter by part of the name, a folder button that switches folders through the folder
// browser (the list follows the browser's selection live), rename in place, delete, and, in the
// save dialog, a file-name line and a question before an existing file is chosen.

// One listed file.
struct TplFileDialogDataListItem
{
    static constexpr quint32 ReadOnlyAttribute = 0x01;
    static constexpr quint32 NormalAttribute = 0x80;

    QString FFileFullPath;                 // folder, "/", name with extension
    QString FFileName;                     // name without extension, as the list shows it
    qint32 FIconIndex = -1;                // in the dialog's icon list; -1 until fetched
    quint32 FFileAttrib = NormalAttribute; // ReadOnlyAttribute when the owner may not write it
};

// The listed files in display order; it owns them.
class TplFileDialogDataList
{
public:
    using Item = TplFileDialogDataListItem;

    qsizetype Count() const { return qsizetype(FItems.size()); }
    Item* Get(qsizetype Index) const;
    void Put(qsizetype Index, std::unique_ptr<Item> Value);
    qsizetype Add(std::unique_ptr<Item> Value);
    qsizetype IndexOf(const Item* Value) const; // -1 when missing
    qsizetype Remove(const Item* Value);        // the former index, -1 when missing
    void Delete(qsizetype Index);
    void Clear() { FItems.clear(); }
    // By name without extension, ignoring ASCII case.
    void Sort();

private:
    std::vector<std::unique_ptr<Item>> FItems;
};

class TplCustomFileDialog;

// The dialog's list: one column, Enter, Escape, F2, F3 and Delete are its own keys.
class TplFileDialogListView : public QTableView
{
public:
    explicit TplFileDialogListView(TplCustomFileDialog* Dialog, QWidget* Parent);
    // Opens the in-place edit of the row; false when it cannot be edited.
    bool EditRow(int Row);
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    void CancelEdit();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    TplCustomFileDialog* FDialog;
};

// The input-method modes of the Windows edits. Here an input method is either off (imDisable) or
// on; imClose and the two alphanumeric modes ask it to prefer Latin letters, the other modes
// leave it free, so that Japanese can be typed.
enum TImeMode : quint8 {
    imDisable,
    imClose,
    imOpen,
    imDontCare,
    imSAlpha,
    imAlpha,
    imHira,
    imSKata,
    imKata,
    imChinese,
    imSHanguel,
    imHanguel,
};

enum TplDialogOption : quint8 {
    doFindBtn = 0x01,   // show the filter button
    doFolderBtn = 0x02, // show the folder button
};
Q_DECLARE_FLAGS(TplDialogOptions, TplDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TplDialogOptions)

class TplCustomFileDialog : public QObject
{
public:
    class TModel;
    class TForm;
    class TDelegate;

    using TplFileDialogEvent = std::function<void(TplCustomFileDialog* Sender)>;
    using TplFileDialogActionEvent =
        std::function<void(TplCustomFileDialog* Sender, const QString& FilePath, bool& Action)>;
    using TplFileDialogRenameEvent = std::function<void(
        TplCustomFileDialog* Sender, const QString& OldFilePath, const QString& NewFilePath, bool& Action)>;
    using TplFileDialogAfterDeleteEvent =
        std::function<void(TplCustomFileDialog* Sender, const QString& FilePath, bool Flag)>;
    using TplFileDialogAfterRenameEvent = std::function<void(
        TplCustomFileDialog* Sender, const QString& OldFilePath, const QString& NewFilePath, bool Flag)>;
    using TplFileDialogFindEvent = std::function<void(TplCustomFileDialog* Sender, const QString& Directory,
                                                      bool& DefautEvent, QString& AndFindText)>;
    using TplFileDialogFolderEvent =
        std::function<void(TplCustomFileDialog* Sender, const QString& Directory, bool& DefautEvent)>;
    using TplFileDialogListedEvent =
        std::function<void(TplCustomFileDialog* Sender, const QString& Directory, int Count,
                           TplFileDialogDataList* ItemList, QString& Text)>;
    // Called before a row is drawn; DefaultDraw (true) false leaves the row to the handler.
    using TplFileDialogDrawEvent = std::function<void(TplFileDialogListView* Sender, int Row,
                                                      QPainter* Painter, const QStyleOptionViewItem& Option,
                                                      bool& DefaultDraw, TplFileDialogDataList* ItemList)>;

    static constexpr int ListViewItemHeight = 19;
    static constexpr int Margin = 4;
    static constexpr int ItemRightMargin = 0;
    static constexpr int FontSize = 9;

    ~TplCustomFileDialog() override;

    QString AboutVCL() const { return QStringLiteral("Version 9.03"); }

    // Placement; centred in the desktop's work area when FormLeft and FormTop are both 0.
    // Updated when the window closes.
    int FormTop = 0;
    int FormLeft = 0;
    int FormHeight = 0;
    int FormWidth = 0;
    QFont Font;
    // With its dot (".txt"); empty or holding "*": every extension.
    QString FileExt;
    // Empty: the program's folder.
    QString Directory;
    QString Title;
    // A name pattern for the listing ("abc" lists names holding abc).
    QString FindText;
    bool DisplayDirectory = false;
    bool DisplayIcon = true;
    bool DisplayGridLines = true;
    TplDialogOptions Options;
    QString RootDir;
    QString BrowseTitle;
    QString BrowseCaption;
    // The input method of the file-name line (applied at once), of the rename edit and of the
    // filter's input box.
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode Value);

    TplFileDialogEvent OnShow;
    TplFileDialogActionEvent OnBeforeDelete;
    TplFileDialogActionEvent OnBeforeClose;
    TplFileDialogActionEvent OnReNameMenuClick;
    TplFileDialogRenameEvent OnBeforeRename;
    TplFileDialogAfterDeleteEvent OnAfterDelete;
    TplFileDialogAfterRenameEvent OnAfterRename;
    TplFileDialogFindEvent OnFindBtnClick;
    TplFileDialogFolderEvent OnFolderBtnClick;
    TplFileDialogListedEvent OnFileListed;
    TplFileDialogDrawEvent OnAdvancedCustomDrawItem;

    // The window, built on first use.
    QDialog* DialogForm();
    QDialog* Handle() { return DialogForm(); }
    TplBrowseFolder* BrowseFolder();
    QDialog::DialogCode ModalResult() const { return FModalResult; }
    // The choice after Execute: the full path and the name without extension.
    const QString& FilePath() const { return FFilePath; }
    const QString& FileName() const { return FFileName; }
    // The listed files while the window is shown, else null.
    TplFileDialogDataList* ItemList() const { return FItems.get(); }

    // Lists the current folder again with the current filter, selecting nothing.
    void GetFilesList();

protected:
    TplCustomFileDialog(QWidget* Owner, bool SaveDialog);
    bool ExecuteCommon();
    void SetOkCaption(const QString& Caption);
    QString FFileName;

private:
    friend class TplFileDialogListView;

    void Build();
    void WindowShown();
    bool MayClose(int Result);
    void ListFiles(const QString& Folder, const QString& Pattern, const QString& Filter, const QString& Ext,
                   bool SelectLast);
    void ShowDirectoryLine(const QString& Text);
    void SelectionChanged();
    void FileNameChanged(const QString& Text);
    int SelectedRow() const;
    void SelectRow(int Row);
    void Accept();
    void Cancel();
    void FindButtonClick();
    void FolderButtonClick();
    void StartRename();
    void Rename(TplFileDialogDataListItem* Item, const QString& NewName);
    void DeleteSelected();
    void ShowMenu(const QPoint& Position);
    void Inform(const QString& Text);
    QIcon IconOf(TplFileDialogDataListItem& Item);

    QWidget* FOwner;
    bool FSaveDialog;
    QPointer<TForm> FDialogForm;
    QWidget* FTopPanel = nullptr;
    QLabel* FDirectoryLabel = nullptr;
    TplFileDialogListView* FListView = nullptr;
    TModel* FModel = nullptr;
    QLineEdit* FFileEdit = nullptr;
    QPushButton* FOKBtn = nullptr;
    QPushButton* FCancelBtn = nullptr;
    QToolButton* FFindBtn = nullptr;
    QToolButton* FFolderBtn = nullptr;
    TplBrowseFolder* FBrowseFolder = nullptr;
    QMenu* FPopupMenu = nullptr;
    QAction* FPopFileRename = nullptr;
    QAction* FPopFileDelete = nullptr;
    QString FAndFindText;
    QString FFilePath;
    QString FDirectoryText;
    QDialog::DialogCode FModalResult = QDialog::Rejected;
    TImeMode FImeMode = imDontCare;
    std::unique_ptr<TplFileDialogDataList> FItems;
    std::vector<QIcon> FIcons;
};

class TplOpenDialog : public TplCustomFileDialog
{
public:
    explicit TplOpenDialog(QWidget* Owner);
    // True when the user chose a file with OK: FilePath and FileName hold it.
    bool Execute();
};

class TplSaveDialog : public TplCustomFileDialog
{
public:
    explicit TplSaveDialog(QWidget* Owner);
    // The name without extension is offered in the file-name line.
    void SetFileName(const QString& Value) { FFileName = Value; }
    // True when the user chose a name with OK: FilePath is the folder, the name and FileExt (unless
    // it holds "*"). When that file exists the user is asked first whether to overwrite it.
    bool Execute();
};
