#include "SafeFile.h"

#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Closes the descriptor and removes the temporary file unless the rename took it.
class TTempFile
{
public:
    TTempFile(QByteArray path, int fd) : FPath(std::move(path)), FFd(fd) {}
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    ~TTempFile()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (!FRenamed)
            ::unlink(FPath.constData());
    }
    int Fd() const { return FFd; }
    const QByteArray& Path() const { return FPath; }
    // errno of a failed close, else 0.
    int Close()
    {
        const int result = ::close(FFd);
        FFd = -1;
        return result == 0 ? 0 : errno;
    }
    void Renamed() { FRenamed = true; }

private:
    QByteArray FPath;
    int FFd;
    bool FRenamed = false;
};

[[noreturn]] void throwCreateError(const QString& fileName, int error)
{
    throw EFCreateError(u"ファイル \"%1\" を作成できません。%2"_s.arg(fileName, SysErrorMessage(error)));
}

[[noreturn]] void throwWriteError(const QString& fileName, int error)
{
    throw EInOutError(u"ファイル \"%1\" に書き込めません。%2"_s.arg(fileName, SysErrorMessage(error)), error);
}

// A new file next to the target. The name is hidden, unique among processes, and short: one made
// from the target's name would not fit where the target's name just fits.
TTempFile createTempBeside(const QString& fileName)
{
    static std::atomic<unsigned> counter{0};
    const QString folder = QFileInfo(fileName).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // In one pass: a folder name may hold "%2".
        const QString name = u"%1/.%2.%3.tmp"_s.arg(folder, QString::number(::getpid()),
                                                    QString::number(counter.fetch_add(1)));
        QByteArray path = QFile::encodeName(name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return TTempFile(std::move(path), fd);
        if (errno != EEXIST)
            throwCreateError(fileName, errno);
    }
    throwCreateError(fileName, EEXIST);
}

void writeAll(const TTempFile& file, const QString& fileName, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(file.Fd(), next, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throwWriteError(fileName, errno);
        next += written;
        left -= written;
    }
}

} // namespace

namespace SafeFile {

void Write(const QString& FileName, const QByteArray& Data)
{
    TTempFile file = createTempBeside(FileName);
    writeAll(file, FileName, Data);
    // A full disk may only show when the data reach it.
    if (::fsync(file.Fd()) != 0 && errno != EINVAL)
        throwWriteError(FileName, errno);
    if (const int error = file.Close(); error != 0)
        throwWriteError(FileName, error);
    if (::rename(file.Path().constData(), QFile::encodeName(FileName).constData()) != 0)
        throwWriteError(FileName, errno);
    file.Renamed();
}

} // namespace SafeFile
