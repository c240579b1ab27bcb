#include "TempFile.h"

#include "Exceptions.h"
#include "ShellFileOperations.h"

#include <QFile>

namespace Utility::Common {

namespace {

class TTempFileImpl final : public ITempFile
{
public:
    explicit TTempFileImpl(QString fileName) : FFileName(std::move(fileName)) {}
    ~TTempFileImpl() override { QFile::remove(FFileName); }
    TTempFileImpl(const TTempFileImpl&) = delete;
    TTempFileImpl& operator=(const TTempFileImpl&) = delete;

    QString GetFileName() const override { return FFileName; }

private:
    QString FFileName;
};

class TTempDirectory final : public ITempDirectory
{
public:
    TTempDirectory(QString path, bool goTrashBox) : FPath(std::move(path)), FGoTrashBox(goTrashBox) {}
    ~TTempDirectory() override
    {
        try {
            ShellFileOperations::Remove({FPath}, FGoTrashBox);
        } catch (...) {
            // Nothing may escape a release.
        }
    }
    TTempDirectory(const TTempDirectory&) = delete;
    TTempDirectory& operator=(const TTempDirectory&) = delete;

    QString GetPath() const override { return FPath; }

private:
    QString FPath;
    bool FGoTrashBox;
};

} // namespace

std::shared_ptr<ITempFile> CreateTempFile(const QString& Ext)
{
    // The name is made with its extension in one step: renaming a finished temporary file could
    // land on someone else's file, which the release would then delete.
    QString suffix = QStringLiteral(".tmp");
    if (!Ext.isEmpty())
        suffix = Ext.startsWith(u'.') ? Ext : u'.' + Ext;
    return std::make_shared<TTempFileImpl>(ShellFileOperations::CreateTempFileName({}, {}, suffix));
}

std::shared_ptr<ITempFile> CreateTempFile(const QString& SourceFileName, const QString& DestFileName)
{
    QString error;
    if (!ShellFileOperations::CopyFileReplacing(SourceFileName, DestFileName, error))
        throw EInOutError(QStringLiteral("ファイルのコピーに失敗しました。") + error +
                          QStringLiteral("\r\n") + SourceFileName + QStringLiteral(" -> ") + DestFileName);
    return std::make_shared<TTempFileImpl>(DestFileName);
}

std::shared_ptr<ITempDirectory> CreateTempDirectory(bool GoTrashBox)
{
    return CreateTempDirectory(QString(), GoTrashBox);
}

std::shared_ptr<ITempDirectory> CreateTempDirectory(const QString& Directory, bool GoTrashBox)
{
    return std::make_shared<TTempDirectory>(ShellFileOperations::CreateTempDirectory(Directory, {}) + u'/',
                                            GoTrashBox);
}

} // namespace Utility::Common
