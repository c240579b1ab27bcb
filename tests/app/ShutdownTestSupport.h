#pragma once
// Pieces of the tests that interrupt work on its way: a watchdog that ends the test program when
// the work does not end in time (a hang must fail the test rather than wait for the runner's
// limit), and the process's resident memory.
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog
{
public:
    // From now on, What has Limit to end; the destructor says it has.
    TWatchdog(std::chrono::seconds Limit, std::string What);
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FEnded;
    bool FDone = false;
    std::thread FThread;
};

// VmRSS of /proc/self/status in bytes; 0 when it cannot be read.
qint64 ResidentBytes();

// Growth of the resident memory that still counts as flat: a runaway wait grows by gigabytes.
inline constexpr qint64 FlatMemoryBytes = qint64(256) * 1024 * 1024;
