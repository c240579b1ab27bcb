#include "UtilityVclUtils.h"

#include "ArgsParser.h"
#include "CSV.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace Utility::VclUtils {

namespace {

// The screen cursor is one entry of our own on Qt's override stack; entries that others push are
// left alone. Arrow means no entry.
Qt::CursorShape ScreenCursor = Qt::ArrowCursor;

} // namespace

Qt::CursorShape GetScreenCursor()
{
    return ScreenCursor;
}

void SetScreenCursor(Qt::CursorShape Cursor)
{
    if (Cursor == ScreenCursor)
        return;
    if (Cursor == Qt::ArrowCursor)
        QGuiApplication::restoreOverrideCursor();
    else if (ScreenCursor == Qt::ArrowCursor)
        QGuiApplication::setOverrideCursor(QCursor(Cursor));
    else
        QGuiApplication::changeOverrideCursor(QCursor(Cursor));
    ScreenCursor = Cursor;
}

TCursorHourGlass::TCursorHourGlass(Qt::CursorShape Cursor) : FCursor(GetScreenCursor())
{
    SetScreenCursor(Cursor);
}

TCursorHourGlass::~TCursorHourGlass()
{
    SetScreenCursor(FCursor);
}

std::shared_ptr<ICursorHourGlass> CreateCursorHourGlass(Qt::CursorShape Cursor)
{
    auto result = std::make_shared<TCursorHourGlass>(Cursor);
    QCoreApplication::processEvents();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Folder selection

namespace {

// Qt reads "*.*" as names with a dot; here it means every file, as it does on the desktop.
QString NameFilter(const TFileDialogFileType& Type)
{
    QStringList masks;
    for (const QString& mask : Type.FileMask.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = mask.trimmed();
        masks << (trimmed == u"*.*"_s ? u"*"_s : trimmed);
    }
    return u"%1 (%2)"_s.arg(Type.DisplayName, masks.join(u' '));
}

// The folder itself when it exists, else its nearest existing parent; empty when none exists.
QString ExistingFolderOrParent(const QString& Dir)
{
    if (Dir.isEmpty())
        return {};
    QString path = QFileInfo(Dir).absoluteFilePath();
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

} // namespace

TFileDialogFileType::TFileDialogFileType(QString ADisplayName, QString AFileMask)
    : DisplayName(std::move(ADisplayName)), FileMask(std::move(AFileMask))
{
}

bool SelectDirectory(QWidget* Owner, const QString& Title, const QString& Prompt, const QString& InitialDir,
                     QString& Directory)
{
    return SelectDirectory(Owner, Title, Prompt, InitialDir,
                           {TFileDialogFileType(u"すべてのファイル"_s, u"*.*"_s)}, Directory);
}

bool SelectDirectory(QWidget* Owner, const QString& Title, const QString& Prompt, const QString& InitialDir,
                     const TFileDialogFileTypeDynArray& FileTypes, QString& Directory)
{
    QFileDialog dialog(Owner, Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::FileName, Prompt);
    QStringList filters;
    for (const TFileDialogFileType& type : FileTypes)
        filters << NameFilter(type);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (const QString start = ExistingFolderOrParent(InitialDir); !start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    Directory = dialog.selectedFiles().constFirst();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Fonts

namespace {

const std::array<std::pair<TFontStyle, QStringView>, 4> StyleNames = {{
    {fsBold, u"太字"},
    {fsItalic, u"斜体"},
    {fsUnderline, u"下線"},
    {fsStrikeOut, u"打ち消し線"},
}};

constexpr int AllStyles = fsBold | fsItalic | fsUnderline | fsStrikeOut;

// Qt's colour names, the first in alphabetical order where several mean the same colour.
const QHash<QRgb, QString>& ColourNames()
{
    static const QHash<QRgb, QString> names = [] {
        QHash<QRgb, QString> result;
        QStringList sorted = QColor::colorNames();
        sorted.sort();
        for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
            result.insert(QColor::fromString(*it).rgba(), *it);
        return result;
    }();
    return names;
}

QString ColourToString(const QColor& Colour)
{
    const auto found = ColourNames().constFind(Colour.rgba());
    if (found != ColourNames().cend())
        return *found;
    return Colour.name(Colour.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QColor StringToColour(const QString& Text)
{
    const QColor colour = QColor::fromString(Text);
    if (!colour.isValid())
        throw EConvertError(u"'%1' は有効な色ではありません"_s.arg(Text));
    return colour;
}

int StrToInt(const QString& Text)
{
    bool ok = false;
    const int value = Text.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(u"'%1' は有効な整数値ではありません"_s.arg(Text));
    return value;
}

int StrToIntInRange(const QString& Text, int Low, int High)
{
    const int value = StrToInt(Text);
    if (value < Low || value > High)
        throw EConvertError(u"'%1' は %2 から %3 の範囲にありません"_s.arg(Text).arg(Low).arg(High));
    return value;
}

// The character sets of the Windows font model: identifier, the writing system of the fonts that
// serve it (none where no Linux font does), and the script name shown for it.
struct TCharsetEntry
{
    TFontCharset Charset;
    QStringView Ident;
    std::optional<QFontDatabase::WritingSystem> WritingSystem;
    QStringView ScriptName;
};

const std::array<TCharsetEntry, 19> Charsets = {{
    {ANSI_CHARSET, u"ANSI_CHARSET", QFontDatabase::Latin, u"欧文"},
    {DEFAULT_CHARSET, u"DEFAULT_CHARSET", std::nullopt, {}},
    {SYMBOL_CHARSET, u"SYMBOL_CHARSET", QFontDatabase::Symbol, u"記号"},
    {77, u"MAC_CHARSET", std::nullopt, {}},
    {SHIFTJIS_CHARSET, u"SHIFTJIS_CHARSET", QFontDatabase::Japanese, u"日本語"},
    {129, u"HANGEUL_CHARSET", QFontDatabase::Korean, u"ハングル"},
    {130, u"JOHAB_CHARSET", std::nullopt, {}},
    {134, u"GB2312_CHARSET", QFontDatabase::SimplifiedChinese, u"簡体中国語"},
    {136, u"CHINESEBIG5_CHARSET", QFontDatabase::TraditionalChinese, u"繁体中国語"},
    {161, u"GREEK_CHARSET", QFontDatabase::Greek, u"ギリシャ語"},
    {162, u"TURKISH_CHARSET", QFontDatabase::Latin, u"トルコ語"},
    {163, u"VIETNAMESE_CHARSET", QFontDatabase::Vietnamese, u"ベトナム語"},
    {177, u"HEBREW_CHARSET", QFontDatabase::Hebrew, u"ヘブライ語"},
    {178, u"ARABIC_CHARSET", QFontDatabase::Arabic, u"アラビア語"},
    {186, u"BALTIC_CHARSET", QFontDatabase::Latin, u"バルト言語"},
    {204, u"RUSSIAN_CHARSET", QFontDatabase::Cyrillic, u"キリル言語"},
    {222, u"THAI_CHARSET", QFontDatabase::Thai, u"タイ語"},
    {238, u"EASTEUROPE_CHARSET", QFontDatabase::Latin, u"中欧言語"},
    {OEM_CHARSET, u"OEM_CHARSET", std::nullopt, {}},
}};

const TCharsetEntry* FindCharset(TFontCharset Charset)
{
    const auto found = std::find_if(Charsets.begin(), Charsets.end(),
                                    [Charset](const TCharsetEntry& e) { return e.Charset == Charset; });
    return found == Charsets.end() ? nullptr : &*found;
}

// The default character set stands for every font: the script of the first font that has one of
// ours.
QString FirstFontScriptName()
{
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty())
        return {};
    for (const QFontDatabase::WritingSystem system : QFontDatabase::writingSystems(families.constFirst())) {
        for (const TCharsetEntry& entry : Charsets)
            if (entry.WritingSystem == system)
                return entry.ScriptName.toString();
    }
    return {};
}

QString ScriptName(const TCharsetEntry& Entry)
{
    if (Entry.Charset == DEFAULT_CHARSET)
        return FirstFontScriptName();
    if (!Entry.WritingSystem || QFontDatabase::families(*Entry.WritingSystem).isEmpty())
        return {};
    return Entry.ScriptName.toString();
}

} // namespace

TFont::TFont()
    : Charset(DEFAULT_CHARSET), Color(QGuiApplication::palette().color(QPalette::WindowText)),
      Name(QGuiApplication::font().family()), Size(QGuiApplication::font().pointSize())
{
}

QString TFontUtility::FontToStr(const TFont* Font)
{
    if (!Font)
        return {};
    return TCsvUtility::CommaText({u"-charset:%1"_s.arg(Font->Charset),
                                   u"-color:"_s + ColourToString(Font->Color), u"-name:"_s + Font->Name,
                                   u"-size:%1"_s.arg(Font->Size), u"-style:%1"_s.arg(Font->Style.toInt())});
}

std::unique_ptr<TFont> TFontUtility::StrToFont(const QString& S)
{
    Utility::Common::TArgsParser args;
    for (const QString& item : TCsvUtility::SplitCommaText(S))
        args.Add(item);
    auto font = std::make_unique<TFont>();
    if (const QString v = args.Get(u"charset"_s); !v.isEmpty())
        font->Charset = StrToIntInRange(v, 0, 255);
    if (const QString v = args.Get(u"color"_s); !v.isEmpty())
        font->Color = StringToColour(v);
    if (const QString v = args.Get(u"name"_s); !v.isEmpty())
        font->Name = v;
    if (const QString v = args.Get(u"size"_s); !v.isEmpty())
        font->Size = StrToInt(v);
    if (const QString v = args.Get(u"style"_s); !v.isEmpty())
        font->Style = TFontStyles::fromInt(StrToIntInRange(v, 0, AllStyles));
    return font;
}

QString TFontUtility::GetStyleText(TFontStyle FontStyle)
{
    for (const auto& [style, name] : StyleNames)
        if (style == FontStyle)
            return name.toString();
    throw EArgumentException(u"不明なフォントのスタイル特性です"_s);
}

QString TFontUtility::GetStylesText(TFontStyles FontStyles)
{
    QStringList names;
    for (const auto& [style, name] : StyleNames)
        if (FontStyles.testFlag(style))
            names << name.toString();
    return names.isEmpty() ? QString() : TCsvUtility::CommaText(names);
}

QString TFontUtility::GetCharsetText(TFontCharset CharSet)
{
    TFontCharsetUtility utility;
    return utility.GetName(CharSet);
}

QString TFontCharsetUtility::GetName(TFontCharset FontCharset)
{
    // A name from an earlier call must not stand for this character set.
    Name.clear();
    const TCharsetEntry* entry = FindCharset(FontCharset);
    if (!entry)
        return Name;
    Name = ScriptName(*entry);
    if (Name.isEmpty())
        Name = entry->Ident.toString();
    return Name;
}

} // namespace Utility::VclUtils
