#pragma once
// The library's own folder browser: a modal tree of folders under a root, opened at a starting
// folder, both given by path or by special folder. The owner hears when it shows and whenever the
// selection changes, and may then set the status line and enable or disable OK. The browser opens
// centred on the screen the first time and afterwards where the user left it.
#include <QFlags>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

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
