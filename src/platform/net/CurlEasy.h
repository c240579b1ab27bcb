#pragma once
// RAII over libcurl's easy handle, shared by the HTTP and FTP clients. A handle serves one
// transfer at a time and failures come out as ENetworkError with a message that says what
// happened (connect failed, timed out, stalled, took too long, too large, ...).
#include "TransferLimits.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <curl/curl.h>
#include <memory>

namespace Net {

// libcurl's process-wide set-up: runs once, whichever thread gets here first. Every CurlEasy
// calls it; call it yourself only before using libcurl directly.
void EnsureCurlGlobalInit();

// An owned curl_slist (request headers, FTP commands).
class CurlStringList
{
public:
    CurlStringList() = default;
    ~CurlStringList();
    CurlStringList(const CurlStringList&) = delete;
    CurlStringList& operator=(const CurlStringList&) = delete;

    void Append(const QByteArray& Item);
    curl_slist* get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

class CurlEasy
{
public:
    CurlEasy();
    // libcurl keeps pointers into the object (error buffer, sink): it never moves.
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* Handle() const { return FHandle.get(); }

    // Throws ENetworkError when libcurl refuses the option. Pass the exact type libcurl wants
    // (long, curl_off_t, const char*, a callback of its own type).
    template <typename T> void SetOption(CURLoption Option, T Value)
    {
        CheckOption(curl_easy_setopt(FHandle.get(), Option, Value), Option);
    }

    // Passed on as UTF-8, unchanged; messages show it without a password.
    void SetUrl(const QString& Url);
    // Connect time-out, stall limit and limit of the whole transfer; the size limit applies to
    // ReceiveInto.
    void SetLimits(const TransferLimits& Limits);
    // What the server sends is appended to Target, which must outlive Perform. More than
    // MaxBodyBytes aborts the transfer as "too large".
    void ReceiveInto(QByteArray& Target);

    // Runs the transfer; throws ENetworkError when it does not complete (also when it takes longer
    // than the limits' TotalTime), EAbort when the limits' Cancelled or the process's abort check
    // ended it or said so before it began.
    void Perform();
    // libcurl's code for the last Perform: tells a refused command (CURLE_QUOTE_ERROR) from a
    // broken connection.
    CURLcode LastResult() const { return FLastResult; }

    // The server's further answers on the open connection are not read: the goodbye that
    // libcurl sends when the handle goes waits on nothing, and the next request connects anew.
    void StopReadingReplies() noexcept;

    long InfoLong(CURLINFO Info) const;
    curl_off_t InfoOffT(CURLINFO Info) const;
    // The address as messages show it.
    QString DisplayUrl() const;

private:
    struct Cleanup
    {
        void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
    };
    struct Sink
    {
        QByteArray* Target = nullptr;
        qint64 MaxBytes = 0;
        bool Overflowed = false;
    };

    enum class TAbort { None, Cancelled, Quitting, TimeUp };

    static int OnProgress(void* UserData, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t OnReplyLine(char* Data, size_t Size, size_t Count, void* UserData);
    TAbort AbortWanted() const;
    [[noreturn]] void ThrowAbort() const;
    static size_t WriteToSink(char* Data, size_t Size, size_t Count, void* UserData);
    void CheckOption(CURLcode Code, CURLoption Option) const;
    QString FailureText(CURLcode Code) const;
    QString Detail(CURLcode Code) const;
    bool ConnectionMade() const;
    bool TotalTimeUsedUp() const;
    QString TimeUpText() const;

    std::unique_ptr<CURL, Cleanup> FHandle;
    char FErrorBuffer[CURL_ERROR_SIZE] = {};
    Sink FSink;
    TransferLimits FLimits;
    QString FUrl;
    CURLcode FLastResult = CURLE_OK;
    TAbort FAbort = TAbort::None;
    std::chrono::steady_clock::time_point FStarted;
};

// Protocol text (headers, listings) is mostly ASCII: UTF-8 where it is valid, Latin-1 otherwise,
// so that no byte is lost.
QString ProtocolText(const QByteArray& Bytes);

} // namespace Net
