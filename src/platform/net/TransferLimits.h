#pragma once
// Limits of one network transfer. The defaults suit the program; tests shorten them.
#include <QtGlobal>
#include <chrono>

namespace Net {

struct TransferLimits
{
    // Name look-up and TCP set-up together. Zero leaves libcurl's own limit (300 s).
    std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(30)};
    // Abort when no byte moves for this long (checked per second). Zero turns the check off.
    std::chrono::seconds StallTime{60};
    // A larger answer is aborted rather than held in memory.
    qint64 MaxBodyBytes = qint64(64) * 1024 * 1024;
};

} // namespace Net
