#pragma once
// Stops a network transfer from another thread, the way the program does: by quitting (the
// process-wide abort check) or through the caller's own cancel flag. Header only: the support
// library does not link the network layer.
#include "TransferLimits.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

enum class TStopBy { Quitting, Cancelling };

inline void PrintTo(TStopBy By, std::ostream* os)
{
    *os << (By == TStopBy::Quitting ? "Quitting" : "Cancelling");
}

class TTransferStop
{
public:
    explicit TTransferStop(TStopBy By) : FBy(By)
    {
        QuitFlag() = false;
        Net::SetProcessAbortCheck(&QuitRaised);
    }
    ~TTransferStop()
    {
        if (FThread.joinable())
            FThread.join();
        Net::SetProcessAbortCheck(nullptr);
        QuitFlag() = false;
    }
    TTransferStop(const TTransferStop&) = delete;
    TTransferStop& operator=(const TTransferStop&) = delete;

    // For the transfer's limits.
    std::function<bool()> Cancelled()
    {
        return [this] {
            return FCancelled.load();
        };
    }
    // Raises the stop from a thread of its own after Delay.
    void RaiseAfter(std::chrono::milliseconds Delay)
    {
        FThread = std::thread([this, Delay] {
            std::this_thread::sleep_for(Delay);
            Raise();
        });
    }
    void Raise() { (FBy == TStopBy::Quitting ? QuitFlag() : FCancelled) = true; }

private:
    static std::atomic<bool>& QuitFlag()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static bool QuitRaised() { return QuitFlag(); }

    TStopBy FBy;
    std::atomic<bool> FCancelled{false};
    std::thread FThread;
};
