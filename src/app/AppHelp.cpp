#include "AppHelp.h"

#include "MessageDlg.h"
#include "UtilityWindows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>
#include <QWidget>
#include <utility>

namespace {

THelpContextHandler& Handler()
{
    static THelpContextHandler handler;
    return handler;
}

TUrlOpener& Opener()
{
    static TUrlOpener opener;
    return opener;
}

struct THelpTopic
{
    int Context;
    const char* FileName;
};

// One page per help context the windows use; the contents page lists them all.
constexpr THelpTopic HelpTopics[] = {
    {HelpContentsContext, "index.html"},
    {2, "ranking-page.html"},
    {3, "output-folders.html"},
    {5, "shops.html"},
    {6, "shop.html"},
    {8, "database-upgrade.html"},
    {10, "delete-old-data.html"},
};

const QString ContentsFileName = QStringLiteral("index.html");

QStringList HelpFolderCandidates()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {programDir + QStringLiteral("/help"), programDir + QStringLiteral("/../share/ravelstone/help"),
            QString::fromUtf8(RAVEL_SOURCE_HELP_DIR)};
}

// Names the page as the user types it into a browser: a file by its path, an address as it reads.
QString CannotOpenMessage(const QUrl& Url)
{
    if (Url.isLocalFile() && QFileInfo(Url.toLocalFile()).isDir())
        return QStringLiteral("フォルダを開けませんでした。\n次のフォルダを開いてください。\n\n") +
               QDir::toNativeSeparators(Url.toLocalFile());
    if (Url.isLocalFile())
        return QStringLiteral("ページを開けませんでした。\n次のファイルをブラウザで開いてください。\n\n") +
               QDir::toNativeSeparators(Url.toLocalFile());
    return QStringLiteral("ページを開けませんでした。\n次のアドレスをブラウザで開いてください。\n\n") +
           Url.toString();
}

} // namespace

void SetHelpContextHandler(THelpContextHandler NewHandler)
{
    Handler() = std::move(NewHandler);
}

void ShowHelpContext(int Context)
{
    if (Handler())
        Handler()(Context);
}

void InstallHelpKey(QWidget* Window, int Context)
{
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), Window);
    key->setObjectName(QStringLiteral("HelpKey"));
    QObject::connect(key, &QShortcut::activated, Window, [Context] { ShowHelpContext(Context); });
}

QString HelpFolder()
{
    const QStringList candidates = HelpFolderCandidates();
    for (const QString& folder : candidates)
        if (QFileInfo(folder + u'/' + ContentsFileName).isFile())
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // None installed: the place beside the program, so that whatever reports the missing page
    // names where it belongs.
    return QDir::cleanPath(candidates.first());
}

QString HelpTopicFileName(int Context)
{
    for (const THelpTopic& topic : HelpTopics)
        if (topic.Context == Context)
            return QString::fromLatin1(topic.FileName);
    return ContentsFileName;
}

QString HelpTopicPath(int Context)
{
    return HelpFolder() + u'/' + HelpTopicFileName(Context);
}

void OpenHelpTopic(int Context)
{
    OpenUrl(QUrl::fromLocalFile(HelpTopicPath(Context)));
}

void SetUrlOpener(TUrlOpener NewOpener)
{
    Opener() = std::move(NewOpener);
}

void OpenUrl(const QUrl& Url)
{
    if (Opener()) {
        Opener()(Url);
        return;
    }
    // Fully encoded, so that blanks, "#" and "%" in a folder's name reach the file manager as they are.
    if (!Utility::Windows::TShell::OpenWebSite(Url.toString(QUrl::FullyEncoded)))
        ShowWarning(QApplication::activeWindow(), CannotOpenMessage(Url));
}
