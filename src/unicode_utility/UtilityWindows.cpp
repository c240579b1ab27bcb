#include "UtilityWindows.h"

#include "DesktopLauncher.h"
#include "Exceptions.h"
#include "IcuCodePage.h"
#include "LocaleMapping.h"
#include "MbcsUtils.h"
#include "PathDelimiter.h"
#include "ShellFileOperations.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Utility::Windows {

namespace {

QString documentsFolder()
{
    // XDG_DOCUMENTS_DIR wins when set, so that a test or a user override points elsewhere.
    const QString fromEnv = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString autostartFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
}

// A program started from here must not inherit the database engine's open files: it would keep
// the engine's lock alive and this program could no longer reopen its own database.
void closeDescriptorsOnExec()
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int fd = entry.toInt(&ok);
        if (!ok || fd <= 2)
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

TStringDynArray toArray(const QStringList& list)
{
    return TStringDynArray(list.cbegin(), list.cend());
}

QString shortCutPath(const QString& exeFileName, const QString& directory, const QString& shortCutFileName)
{
    QString name = shortCutFileName;
    if (name.isEmpty())
        name = QFileInfo(exeFileName).fileName() + TShell::ShortCutSuffix.toString();
    if (name.contains(u'/') || name == u"." || name == u"..")
        return {};
    return ExcludeTrailingPathDelimiter(directory) + u'/' + name + TShell::ShortCutExtension.toString();
}

// Notices the application's quit request, which would otherwise go unseen while a wait pumps
// the events itself.
class QuitWatcher : public QObject
{
public:
    QuitWatcher()
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    bool Quitting() const { return FQuitting || QCoreApplication::closingDown(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit)
            FQuitting = true;
        return QObject::eventFilter(watched, event);
    }

private:
    bool FQuitting = false;
};

[[noreturn]] void raiseConverterError(const QString& message)
{
    throw Exception(message);
}

} // namespace

QString TShell::GetSpecialFolderLocation(int CSIDL, quintptr)
{
    QString path;
    switch (CSIDL) {
    case CSIDL_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    case CSIDL_PERSONAL:
        path = documentsFolder();
        break;
    case CSIDL_STARTUP:
        path = autostartFolder();
        break;
    default:
        break;
    }
    return ExcludeTrailingPathDelimiter(QDir::cleanPath(path));
}

bool TShell::OpenWebSite(const QString& URL, quintptr)
{
    // Without a GUI application there is no desktop to hand the address to.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    closeDescriptorsOnExec();
    return QDesktopServices::openUrl(QUrl::fromUserInput(URL));
}

bool TShell::Copy(const TStringDynArray& FileNames, const QString& Dir, bool Confirmation)
{
    return ShellFileOperations::Copy(FileNames, Dir, Confirmation);
}

bool TShell::Copy(const QStringList& FileNames, const QString& Dir, bool Confirmation)
{
    return Copy(toArray(FileNames), Dir, Confirmation);
}

bool TShell::Copy(const QString& FileName, const QString& Dir, bool Confirmation)
{
    return Copy(TStringDynArray{FileName}, Dir, Confirmation);
}

bool TShell::Move(const TStringDynArray& FileNames, const QString& Dir)
{
    return ShellFileOperations::Move(FileNames, Dir);
}

bool TShell::Move(const QStringList& FileNames, const QString& Dir)
{
    return Move(toArray(FileNames), Dir);
}

bool TShell::Move(const QString& FileName, const QString& Dir)
{
    return Move(TStringDynArray{FileName}, Dir);
}

bool TShell::RemoveFile(const TStringDynArray& FileNames, bool GoTrashBox)
{
    return ShellFileOperations::Remove(FileNames, GoTrashBox);
}

QString TShell::GetDoubleTerminatedPath(const TStringDynArray& List)
{
    const TStringDynArray names = ShellFileOperations::ExistingNames(List);
    if (names.empty())
        return {};
    QString result;
    for (const QString& name : names)
        result += name + QChar(0);
    return result + QChar(0);
}

QString TShell::CreateTempFileName(const QString& DirName, const QString& Prefix)
{
    return ShellFileOperations::CreateTempFileName(DirName, Prefix);
}

QString TShell::CreateTempDirectory(const QString& DirName, const QString& Prefix)
{
    return ShellFileOperations::CreateTempDirectory(DirName, Prefix);
}

bool TShell::CreateShortCutLink(const QString& AExeFileName, const QString& ADirectory,
                                const QString& AShortCutFileName)
{
    for (const QString* value : {&AExeFileName, &ADirectory, &AShortCutFileName})
        Utility::Common::RequireNoNul(*value);
    if (AExeFileName.isEmpty() || ADirectory.isEmpty())
        return false;
    const QString linkPath = shortCutPath(AExeFileName, ADirectory, AShortCutFileName);
    if (linkPath.isEmpty())
        return false;
    const QString name = QFileInfo(linkPath).completeBaseName();
    return DesktopLauncher::Write(linkPath, name, AExeFileName, QFileInfo(AExeFileName).absolutePath());
}

bool TShell::CreateShortCutLinkToStartup(const QString& AExeFileName, const QString& AShortCutFileName)
{
    const QString folder = GetSpecialFolderLocation(CSIDL_STARTUP);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return false;
    return CreateShortCutLink(AExeFileName, folder, AShortCutFileName);
}

QString TShell::FindFileShortCutLink(const QString& FindPath, const QString& SearchFolder)
{
    if (SearchFolder.isEmpty())
        return {};
    const QString wanted = FindPath.toUpper();
    const QDir folder(SearchFolder, u"*"_s + ShortCutExtension.toString(), QDir::Unsorted,
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : folder.entryList()) {
        const QString link = folder.filePath(entry);
        if (GetLinkPathName(link).toUpper() == wanted)
            return link;
    }
    return {};
}

QString TShell::GetLinkPathName(const QString& LinkFileName)
{
    return DesktopLauncher::ReadProgram(LinkFileName);
}

bool TShell::DeleteShorCutLink(const QString& FindPath, const QString& SearchFolder)
{
    const QString link = FindFileShortCutLink(FindPath, SearchFolder);
    return !link.isEmpty() && QFile::remove(link);
}

bool TShell::DeleteShortCutLinkFromStartup(const QString& AExeFileName)
{
    return DeleteShorCutLink(AExeFileName, GetSpecialFolderLocation(CSIDL_STARTUP));
}

quint32 TCreateProcess::ExecAndWait(const QString& CommandLine, quint16)
{
    // The system would start the program named before the NUL.
    Utility::Common::RequireNoNul(CommandLine);
    QStringList words = QProcess::splitCommand(CommandLine);
    if (words.isEmpty())
        return StartFailed;
    const QString program = words.takeFirst();
    QuitWatcher quit;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // Output nobody reads must not fill a pipe and stall the child.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    closeDescriptorsOnExec();
    process.start(program, words);
    if (!process.waitForStarted(-1))
        return StartFailed;
    constexpr int PumpIntervalMs = 100;
    while (!process.waitForFinished(PumpIntervalMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        if (quit.Quitting()) {
            process.terminate();
            if (!process.waitForFinished(1000))
                process.kill();
            return StartFailed;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return StartFailed;
    return static_cast<quint32>(process.exitCode());
}

QString TStringUtils::Convert(const QString& Text, quint32 dwMapFlags)
{
    constexpr quint32 Known = LCMAP_LOWERCASE | LCMAP_UPPERCASE | LCMAP_HIRAGANA | LCMAP_KATAKANA |
                              LCMAP_HALFWIDTH | LCMAP_FULLWIDTH;
    const auto both = [dwMapFlags](quint32 a, quint32 b) {
        return (dwMapFlags & a) && (dwMapFlags & b);
    };
    if (dwMapFlags == 0 || (dwMapFlags & ~Known) || both(LCMAP_LOWERCASE, LCMAP_UPPERCASE) ||
        both(LCMAP_HIRAGANA, LCMAP_KATAKANA) || both(LCMAP_HALFWIDTH, LCMAP_FULLWIDTH))
        return Text;
    // Widening first and narrowing last, so that kana changes see whole letters.
    QString result = Text;
    if (dwMapFlags & LCMAP_FULLWIDTH)
        result = LocaleMapping::ToFullWidth(result);
    if (dwMapFlags & LCMAP_HIRAGANA)
        result = LocaleMapping::ToHiragana(result);
    if (dwMapFlags & LCMAP_KATAKANA)
        result = LocaleMapping::ToKatakana(result);
    if (dwMapFlags & LCMAP_HALFWIDTH)
        result = LocaleMapping::ToHalfWidth(result);
    if (dwMapFlags & LCMAP_UPPERCASE)
        result = result.toUpper();
    if (dwMapFlags & LCMAP_LOWERCASE)
        result = result.toLower();
    return result;
}

RawByteString TStringUtils::ToIEConv(const RawByteString& S, quint16 FromCodePage, quint16 ToCodePage)
{
    if (FromCodePage == ToCodePage)
        return S;
    QByteArray bytes = S.Bytes;
    if (FromCodePage == 65001 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const quint16 from = FromCodePage == 20932 ? 51932 : FromCodePage;
    const quint16 to = ToCodePage == 20932 ? 51932 : ToCodePage;
    // Without the Japanese tables there is no converter at all.
    if (!IcuCodePage::IsSupported(932))
        raiseConverterError(u"IEコンポーネントの初期化に失敗しました。(1)"_s);
    RawByteString converted;
    if (!::ConvertString(from, to, RawByteString(bytes, from), converted))
        raiseConverterError(u"IEコンポーネントの初期化に失敗しました。(2)"_s);
    if (converted.isEmpty())
        raiseConverterError(u"IEコンポーネントによる変換に失敗しました。"_s);
    return converted;
}

} // namespace Utility::Windows
