#pragma once
// Ends the test program when a piece of work does not end in time: a hang must fail the test
// rather than wait for the runner's limit.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class TWatchdog
{
public:
    // From now on, What has Limit to end; the destructor says it has.
    TWatchdog(std::chrono::seconds Limit, std::string What)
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
    ~TWatchdog()
    {
        {
            const std::lock_guard lock(FMutex);
            FDone = true;
        }
        FEnded.notify_all();
        FThread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FEnded;
    bool FDone = false;
    std::thread FThread;
};
