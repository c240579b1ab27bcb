#pragma once
// Limits of one network transfer. The defaults suit the program; tests shorten them.
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace Net {

// How long one whole transfer may take. A feed or a ranking page is a few MB at most, seconds on
// any line in use: three minutes end only a server that drips its answer, and the batch's next
// page waits no longer than that.
inline constexpr std::chrono::minutes DownloadTimeLimit{3};
// One FTP command, or one shop's page stored. Pages are small but go up the slower upstream
// line, and an upload cut off is sent again only on the next run: more room than a download.
inline constexpr std::chrono::minutes UploadTimeLimit{5};

struct TransferLimits
{
    // Name look-up and TCP set-up together. Zero leaves libcurl's own limit (300 s).
    std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(30)};
    // Abort when no byte moves for this long (checked per second). Zero turns the check off.
    std::chrono::seconds StallTime{60};
    // The whole transfer, connecting included: a server that sends just enough never to stall is
    // cut off here (checked about once a second). Zero turns the limit off.
    std::chrono::milliseconds TotalTime{DownloadTimeLimit};
    // A larger answer is aborted rather than held in memory.
    qint64 MaxBodyBytes = qint64(64) * 1024 * 1024;
    // Asked on the transferring thread about once a second, more often while data moves, also
    // while connecting: true ends the transfer with EAbort. It may pump the message queue.
    std::function<bool()> Cancelled;
};

// Every transfer of the process also ends with EAbort, and none starts, once this returns true:
// the program is quitting. A plain function, so that any thread may ask it; null for none.
using TProcessAbortCheck = bool (*)();
void SetProcessAbortCheck(TProcessAbortCheck Check) noexcept;
bool ProcessAbortRequested() noexcept;

} // namespace Net
