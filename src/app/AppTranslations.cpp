#include "AppTranslations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>

namespace {

struct TQtText
{
    const char* Context;
    const char* Source;
    const char16_t* Japanese;
};

// The Qt texts that the program's question boxes and file and folder dialogs show, worded as the
// program's own texts are ("フォルダ", "コンピュータ").
constexpr TQtText QtTexts[] = {
    // Buttons of the question boxes and dialogs.
    {"QPlatformTheme", "OK", u"OK"},
    {"QPlatformTheme", "&Yes", u"はい(&Y)"},
    {"QPlatformTheme", "&No", u"いいえ(&N)"},
    {"QPlatformTheme", "Cancel", u"キャンセル"},
    {"QPlatformTheme", "Yes to &All", u"すべてはい(&A)"},
    {"QPlatformTheme", "N&o to All", u"すべていいえ(&O)"},
    {"QPlatformTheme", "Open", u"開く"},
    {"QPlatformTheme", "Save", u"保存"},
    {"QPlatformTheme", "Save All", u"すべて保存"},
    {"QPlatformTheme", "Close", u"閉じる"},
    {"QPlatformTheme", "Help", u"ヘルプ"},
    {"QPlatformTheme", "Abort", u"中止"},
    {"QPlatformTheme", "Retry", u"再試行"},
    {"QPlatformTheme", "Ignore", u"無視"},
    {"QPlatformTheme", "Discard", u"破棄"},
    {"QPlatformTheme", "Apply", u"適用"},
    {"QPlatformTheme", "Reset", u"リセット"},
    {"QPlatformTheme", "Restore Defaults", u"既定値に戻す"},
    {"QMessageBox", "Show Details...", u"詳細を表示..."},
    {"QMessageBox", "Hide Details...", u"詳細を隠す..."},
    // The file and folder dialogs.
    {"QFileDialog", "Look in:", u"ファイルの場所:"},
    {"QFileDialog", "Back", u"戻る"},
    {"QFileDialog", "Forward", u"進む"},
    {"QFileDialog", "Parent Directory", u"上のフォルダ"},
    {"QFileDialog", "Create New Folder", u"新しいフォルダの作成"},
    {"QFileDialog", "List View", u"一覧"},
    {"QFileDialog", "Detail View", u"詳細"},
    {"QFileDialog", "File &name:", u"ファイル名(&N):"},
    {"QFileDialog", "Files of type:", u"ファイルの種類:"},
    {"QFileDialog", "Directory:", u"フォルダ名:"},
    {"QFileDialog", "Directories", u"フォルダ"},
    {"QFileDialog", "All Files (*)", u"すべてのファイル (*)"},
    {"QFileDialog", "&Choose", u"選択(&C)"},
    {"QFileDialog", "&Open", u"開く(&O)"},
    {"QFileDialog", "&Save", u"保存(&S)"},
    {"QFileDialog", "Open", u"開く"},
    {"QFileDialog", "Save As", u"名前を付けて保存"},
    {"QFileDialog", "Find Directory", u"フォルダの参照"},
    {"QFileDialog", "New Folder", u"新しいフォルダ"},
    {"QFileDialog", "&New Folder", u"新しいフォルダ(&N)"},
    {"QFileDialog", "&Rename", u"名前の変更(&R)"},
    {"QFileDialog", "&Delete", u"削除(&D)"},
    {"QFileDialog", "Show &hidden files", u"隠しファイルを表示(&H)"},
    {"QFileDialog", "Show ", u"表示: "},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?",
     u"%1 は既に存在します。\n上書きしますか?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     u"%1\nファイルが見つかりません。\nファイル名を確認してください。"},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     u"%1\nフォルダが見つかりません。\nフォルダ名を確認してください。"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", u"'%1' を削除しますか?"},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     u"'%1' は書き込みが禁止されています。\n削除しますか?"},
    {"QFileDialog", "Could not delete directory.", u"フォルダを削除できませんでした。"},
    {"QFileSystemModel", "Name", u"名前"},
    {"QFileSystemModel", "Size", u"サイズ"},
    {"QFileSystemModel", "Type", u"種類"},
    {"QFileSystemModel", "Date Modified", u"更新日時"},
    {"QFileSystemModel", "Computer", u"コンピュータ"},
    {"QFileSystemModel", "Invalid filename", u"無効なファイル名"},
    {"QFileSystemModel",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters or no "
     "punctuation "
     "marks.",
     u"<b>\"%1\" という名前は使えません。</b><p>文字を減らすか、記号を含まない別の名前にしてください。"},
    {"QAbstractFileIconProvider", "Drive", u"ドライブ"},
    {"QAbstractFileIconProvider", "File", u"ファイル"},
    {"QAbstractFileIconProvider", "File Folder", u"ファイル フォルダ"},
    {"QAbstractFileIconProvider", "Folder", u"フォルダ"},
    {"QAbstractFileIconProvider", "Alias", u"エイリアス"},
    {"QAbstractFileIconProvider", "Shortcut", u"ショートカット"},
    {"QAbstractFileIconProvider", "Unknown", u"不明"},
    // The edit menu of the dialogs' text lines.
    {"QLineEdit", "&Undo", u"元に戻す(&U)"},
    {"QLineEdit", "&Redo", u"やり直し(&R)"},
    {"QLineEdit", "Cu&t", u"切り取り(&T)"},
    {"QLineEdit", "&Copy", u"コピー(&C)"},
    {"QLineEdit", "&Paste", u"貼り付け(&P)"},
    {"QLineEdit", "Delete", u"削除"},
    {"QLineEdit", "Select All", u"すべて選択"},
};

// Asked after Qt's catalogue, so it answers only what the catalogue lacks.
class TOwnQtTexts : public QTranslator
{
public:
    QString translate(const char* Context, const char* Source, const char*, int) const override
    {
        if (!Context || !Source)
            return {};
        for (const TQtText& text : QtTexts)
            if (std::strcmp(text.Context, Context) == 0 && std::strcmp(text.Source, Source) == 0)
                return QString::fromUtf16(text.Japanese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

const QLocale& Japanese()
{
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese;
}

constexpr int SizeColumn = 1;
constexpr int DateColumn = 3;

// "6 バイト", "4.88 KB" and "2026/12/12 23:54", as a Japanese desktop shows a file's size and date.
class TJapaneseFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (Role != Qt::DisplayRole || !files || !Index.isValid())
            return QIdentityProxyModel::data(Index, Role);
        const QModelIndex source = mapToSource(Index);
        if (Index.column() == SizeColumn && !files->isDir(source))
            return Japanese().formattedDataSize(files->size(source), 2, QLocale::DataSizeTraditionalFormat);
        if (Index.column() == DateColumn)
            return Japanese().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(Index, Role);
    }
};

} // namespace

TJapaneseQtTexts::TJapaneseQtTexts(const QString& CatalogFolder)
    : FOwnTexts(std::make_unique<TOwnQtTexts>()), FCatalog(std::make_unique<QTranslator>())
{
    // The application asks the translator installed last first.
    QCoreApplication::installTranslator(FOwnTexts.get());
    FCatalogLoaded = FCatalog->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qt"),
                                    QStringLiteral("_"), CatalogFolder) &&
                     QCoreApplication::installTranslator(FCatalog.get());
    QCoreApplication::instance()->installEventFilter(this);
}

bool TJapaneseQtTexts::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::Show)
        return false;
    auto* dialog = qobject_cast<QFileDialog*>(Watched);
    // The platform's own dialog has no model of Qt's; one that has a model of its own keeps it.
    if (dialog && dialog->testOption(QFileDialog::DontUseNativeDialog) && !dialog->proxyModel())
        dialog->setProxyModel(new TJapaneseFileColumns(dialog));
    return false;
}

TJapaneseQtTexts::~TJapaneseQtTexts()
{
    QCoreApplication::removeTranslator(FCatalog.get());
    QCoreApplication::removeTranslator(FOwnTexts.get());
}

QString TJapaneseQtTexts::SystemCatalogFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
