#include "ShutdownTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>

TWatchdog::TWatchdog(std::chrono::seconds Limit, std::string What)
    : FThread([this, Limit, What = std::move(What)] {
          std::unique_lock lock(FMutex);
          if (FEnded.wait_for(lock, Limit, [this] { return FDone; }))
              return;
          std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", What.c_str(),
                       static_cast<long long>(Limit.count()));
          std::fflush(stderr);
          std::_Exit(EXIT_FAILURE);
      })
{
}

TWatchdog::~TWatchdog()
{
    {
        const std::lock_guard lock(FMutex);
        FDone = true;
    }
    FEnded.notify_all();
    FThread.join();
}

qint64 ResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression vmRss(QStringLiteral("^VmRSS:\\s+(\\d+)\\s+kB"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = vmRss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : 0;
}
