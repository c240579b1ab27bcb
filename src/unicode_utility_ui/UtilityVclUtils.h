#pragma once
// The utility library's window helpers: the busy cursor, folder selection, and fonts written as one
// line of text.
//
// The busy cursor as an owned handle: while a handle lives the screen shows its cursor, and
// releasing the handle puts back the cursor it found. The screen cursor is an entry of this unit's
// own on Qt's override-cursor stack; the default cursor (Qt::ArrowCursor) is no entry, under which
// widgets show their own cursors.
#include <QColor>
#include <QFlags>
#include <QString>
#include <Qt>
#include <memory>
#include <vector>

class QWidget;

namespace Utility::VclUtils {

class ICursorHourGlass
{
public:
    virtual ~ICursorHourGlass() = default;
};

class TCursorHourGlass : public ICursorHourGlass
{
public:
    explicit TCursorHourGlass(Qt::CursorShape Cursor);
    ~TCursorHourGlass() override;
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;

private:
    Qt::CursorShape FCursor; // the screen cursor found at construction
};

// Sets the screen cursor and pumps the event queue once so that it shows before the caller's work
// starts (other handlers may run during the call). Main thread only.
std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor = Qt::WaitCursor);

// The screen cursor this unit set; Qt::ArrowCursor when it set none.
Qt::CursorShape GetScreenCursor();
// Qt::ArrowCursor removes this unit's override entry; any other shape installs or changes it.
void SetScreenCursor(Qt::CursorShape Cursor);

// One row of a file dialog's type list.
struct TFileDialogFileType
{
    QString DisplayName;
    QString FileMask; // "*.*", or several masks separated by ";"

    TFileDialogFileType() = default;
    TFileDialogFileType(QString ADisplayName, QString AFileMask);
};
using TFileDialogFileTypeDynArray = std::vector<TFileDialogFileType>;

// Asks for a folder. Every system we run on has a folder-picking file dialog, so this is always
// Qt's file dialog in folder mode (Qt's own dialog, not the desktop's, like the program's other file
// dialogs); the library's folder browser (FileDialogEx.h) is never taken here. Title is the window's
// title, Prompt the label of the name box, InitialDir the folder it starts in (its nearest existing
// parent when it does not exist), FileTypes the type list (the first overload gives one row for
// every file). True and Directory set when the user chose a folder; false and Directory unchanged
// otherwise.
bool SelectDirectory(QWidget* Owner, const QString& Title, const QString& Prompt, const QString& InitialDir,
                     QString& Directory);
bool SelectDirectory(QWidget* Owner, const QString& Title, const QString& Prompt, const QString& InitialDir,
                     const TFileDialogFileTypeDynArray& FileTypes, QString& Directory);

// Font styles with the bits they have in a font text.
enum TFontStyle {
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8,
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// Character sets as the Windows font model numbers them.
using TFontCharset = int;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;
constexpr TFontCharset OEM_CHARSET = 255;

// A font as the font text describes it: the five properties it carries.
struct TFont
{
    // The defaults: the application's font family and point size, the palette's text colour, the
    // default character set, no style.
    TFont();

    TFontCharset Charset; // 0 to 255
    QColor Color;
    QString Name; // the face name
    int Size;     // points
    TFontStyles Style;

    bool operator==(const TFont&) const = default;
};

class TFontUtility
{
public:
    // A font as one line of comma text: -charset:N,-color:C,-name:F,-size:N,-style:N (an item that
    // holds a blank, a comma or a quote is quoted). Colours are written as Qt names them: a colour
    // name where one fits exactly, else "#rrggbb" ("#aarrggbb" when not opaque). No font: empty.
    static QString FontToStr(const TFont* Font);
    // Reads a font text back; a missing or empty word keeps the default. A charset, size or style
    // that is no decimal number (or out of range) and a colour Qt cannot read raise EConvertError.
    static std::unique_ptr<TFont> StrToFont(const QString& S);
    // The Japanese name of one style; EArgumentException for anything else.
    static QString GetStyleText(TFontStyle FontStyle);
    // The names of the styles in the set, bold first, as comma text; empty for no style.
    static QString GetStylesText(TFontStyles FontStyles);
    static QString GetCharsetText(TFontCharset CharSet);
};

// Names a character set: the script name of the installed fonts that serve it, else its identifier
// (SHIFTJIS_CHARSET), else empty.
class TFontCharsetUtility
{
public:
    QString Name; // the name found by the last GetName

    QString GetName(TFontCharset FontCharset);
};

} // namespace Utility::VclUtils
