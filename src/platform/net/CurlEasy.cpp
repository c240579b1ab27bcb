#include "CurlEasy.h"

#include "Exceptions.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/socket.h>

namespace Net {

namespace {

QString FormatDuration(std::chrono::milliseconds Duration)
{
    if (Duration.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(Duration.count() / 1000);
    return QStringLiteral("%1 ms").arg(Duration.count());
}

std::atomic<TProcessAbortCheck> ProcessAbortCheck{nullptr};

// The progress callback ends a transfer at its time limit, so that the message can say which limit
// ended it (libcurl reports every limit as one "timed out"); libcurl's own limit, this much later,
// stays as a backstop.
constexpr std::chrono::seconds TotalTimeBackstop{2};

} // namespace

void SetProcessAbortCheck(TProcessAbortCheck Check) noexcept
{
    ProcessAbortCheck = Check;
}

bool ProcessAbortRequested() noexcept
{
    const TProcessAbortCheck check = ProcessAbortCheck;
    return check && check();
}

QString ProtocolText(const QByteArray& Bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Bytes);
    if (utf8.hasError())
        return QString::fromLatin1(Bytes);
    return text;
}

void EnsureCurlGlobalInit()
{
    // call_once retries when the first attempt throws.
    static std::once_flag once;
    std::call_once(once, [] {
        const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK)
            throw ENetworkError(QStringLiteral("The network library could not be initialised (%1).")
                                    .arg(QString::fromUtf8(curl_easy_strerror(code))));
    });
}

CurlStringList::~CurlStringList()
{
    curl_slist_free_all(FList);
}

void CurlStringList::Append(const QByteArray& Item)
{
    curl_slist* list = curl_slist_append(FList, Item.constData());
    if (!list)
        throw ENetworkError(QStringLiteral("Out of memory while preparing a network request."));
    FList = list;
}

CurlEasy::CurlEasy()
{
    EnsureCurlGlobalInit();
    FHandle.reset(curl_easy_init());
    if (!FHandle)
        throw ENetworkError(QStringLiteral("The network library could not create a transfer handle."));
    SetOption(CURLOPT_ERRORBUFFER, static_cast<char*>(FErrorBuffer));
    // Threads and signals do not mix; the resolver is threaded, so nothing needs the alarm signal.
    SetOption(CURLOPT_NOSIGNAL, 1L);
    // libcurl calls this at least once a second in every phase, connecting included, so a stop
    // never waits for a time limit.
    SetOption(CURLOPT_XFERINFOFUNCTION, &CurlEasy::OnProgress);
    SetOption(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    SetOption(CURLOPT_NOPROGRESS, 0L);
    // A reply on a control connection (FTP) is read in a loop of libcurl's own that calls the
    // progress callback only after a second without data: a server that drips its reply line by
    // line is checked per line here instead. Clients that read headers set their own.
    SetOption(CURLOPT_HEADERFUNCTION, &CurlEasy::OnReplyLine);
    SetOption(CURLOPT_HEADERDATA, static_cast<void*>(this));
    // Never unbounded, even when the caller sets no limits.
    SetLimits(TransferLimits{});
}

void CurlEasy::SetUrl(const QString& Url)
{
    FUrl = Url;
    const QByteArray bytes = Url.toUtf8();
    // libcurl copies the text.
    SetOption(CURLOPT_URL, bytes.constData());
}

void CurlEasy::SetLimits(const TransferLimits& Limits)
{
    FLimits = Limits;
    SetOption(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Limits.ConnectTimeout.count()));
    const bool timed = Limits.TotalTime.count() > 0;
    SetOption(CURLOPT_TIMEOUT_MS,
              timed ? static_cast<long>((Limits.TotalTime + TotalTimeBackstop).count()) : 0L);
    SetOption(CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetOption(CURLOPT_LOW_SPEED_TIME, static_cast<long>(Limits.StallTime.count()));
    // Replies on a control connection (FTP) are outside the speed check.
    if (Limits.StallTime.count() > 0)
        SetOption(CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(Limits.StallTime.count()));
    // Stops at once when the announced length is already too large.
    SetOption(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(std::max<qint64>(Limits.MaxBodyBytes, 0)));
    FSink.MaxBytes = std::max<qint64>(Limits.MaxBodyBytes, 0);
}

void CurlEasy::ReceiveInto(QByteArray& Target)
{
    FSink.Target = &Target;
    SetOption(CURLOPT_WRITEFUNCTION, &CurlEasy::WriteToSink);
    SetOption(CURLOPT_WRITEDATA, static_cast<void*>(&FSink));
}

size_t CurlEasy::WriteToSink(char* Data, size_t Size, size_t Count, void* UserData)
{
    auto* sink = static_cast<Sink*>(UserData);
    const size_t bytes = Size * Count;
    if (static_cast<qint64>(bytes) > sink->MaxBytes - sink->Target->size()) {
        sink->Overflowed = true;
        return 0;
    }
    try {
        sink->Target->append(Data, static_cast<qsizetype>(bytes));
    } catch (...) {
        // Nothing may leave a C callback; out of memory counts as too large.
        sink->Overflowed = true;
        return 0;
    }
    return bytes;
}

CurlEasy::TAbort CurlEasy::AbortWanted() const
{
    if (ProcessAbortRequested())
        return TAbort::Quitting;
    if (FLimits.Cancelled && FLimits.Cancelled())
        return TAbort::Cancelled;
    if (TotalTimeUsedUp())
        return TAbort::TimeUp;
    return TAbort::None;
}

int CurlEasy::OnProgress(void* UserData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* self = static_cast<CurlEasy*>(UserData);
    try {
        self->FAbort = self->AbortWanted();
    } catch (...) {
        // Nothing may leave a C callback; a check that fails stops the transfer.
        self->FAbort = TAbort::Cancelled;
    }
    return self->FAbort == TAbort::None ? 0 : 1;
}

size_t CurlEasy::OnReplyLine(char*, size_t Size, size_t Count, void* UserData)
{
    return OnProgress(UserData, 0, 0, 0, 0) == 0 ? Size * Count : 0;
}

void CurlEasy::StopReadingReplies() noexcept
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(FHandle.get(), CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD)
        return;
    // Reading ends at once with end of file, sending still works: libcurl's goodbye goes out,
    // nothing waits on the answer, and the connection counts as closed for the next request.
    ::shutdown(socket, SHUT_RD);
}

bool CurlEasy::TotalTimeUsedUp() const
{
    return FLimits.TotalTime.count() > 0 && std::chrono::steady_clock::now() - FStarted >= FLimits.TotalTime;
}

QString CurlEasy::TimeUpText() const
{
    return QStringLiteral("The request to %1 took longer than %2 and was stopped.")
        .arg(DisplayUrl(), FormatDuration(FLimits.TotalTime));
}

void CurlEasy::ThrowAbort() const
{
    // Not the user's stop: the transfer failed.
    if (FAbort == TAbort::TimeUp)
        throw ENetworkError(TimeUpText());
    const QString url = DisplayUrl();
    if (FAbort == TAbort::Quitting)
        throw EAbort(QStringLiteral("The request to %1 was stopped: the program is quitting.").arg(url));
    throw EAbort(QStringLiteral("The request to %1 was stopped.").arg(url));
}

void CurlEasy::Perform()
{
    FErrorBuffer[0] = '\0';
    FSink.Overflowed = false;
    FStarted = std::chrono::steady_clock::now();
    FAbort = AbortWanted();
    if (FAbort != TAbort::None) {
        FLastResult = CURLE_ABORTED_BY_CALLBACK;
        ThrowAbort();
    }
    const CURLcode code = curl_easy_perform(FHandle.get());
    FLastResult = code;
    if (code == CURLE_OK)
        return;
    // A connection kept for the next request (FTP) may still be busy with the answer that was
    // given up on: no later request or goodbye waits on it.
    if (FAbort != TAbort::None || code == CURLE_OPERATION_TIMEDOUT)
        StopReadingReplies();
    // The progress callback ends a transfer as aborted, the reply-line check as a failed write.
    if (FAbort != TAbort::None)
        ThrowAbort();
    throw ENetworkError(FailureText(code));
}

long CurlEasy::InfoLong(CURLINFO Info) const
{
    long value = 0;
    if (curl_easy_getinfo(FHandle.get(), Info, &value) != CURLE_OK)
        return 0;
    return value;
}

curl_off_t CurlEasy::InfoOffT(CURLINFO Info) const
{
    curl_off_t value = 0;
    if (curl_easy_getinfo(FHandle.get(), Info, &value) != CURLE_OK)
        return 0;
    return value;
}

QString CurlEasy::DisplayUrl() const
{
    const QUrl url(FUrl);
    if (url.isValid() && !url.password().isEmpty())
        return url.toString(QUrl::RemovePassword);
    return FUrl;
}

void CurlEasy::CheckOption(CURLcode Code, CURLoption Option) const
{
    if (Code == CURLE_OK)
        return;
    throw ENetworkError(
        QStringLiteral("The network library refused setting %1 (%2).")
            .arg(QString::number(static_cast<int>(Option)), QString::fromUtf8(curl_easy_strerror(Code))));
}

bool CurlEasy::ConnectionMade() const
{
    return InfoOffT(CURLINFO_CONNECT_TIME_T) > 0;
}

QString CurlEasy::Detail(CURLcode Code) const
{
    if (FErrorBuffer[0] != '\0')
        return QString::fromUtf8(FErrorBuffer);
    return QString::fromUtf8(curl_easy_strerror(Code));
}

// Texts take their arguments in one pass: an address may hold escapes such as "%1A".
QString CurlEasy::FailureText(CURLcode Code) const
{
    const QString url = DisplayUrl();
    const QString detail = Detail(Code);
    if (FSink.Overflowed || Code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("The answer from %1 is larger than %2 bytes: the download was stopped.")
            .arg(url, QString::number(FSink.MaxBytes));
    switch (Code) {
    case CURLE_OPERATION_TIMEDOUT:
        if (TotalTimeUsedUp())
            return TimeUpText();
        if (!ConnectionMade())
            return QStringLiteral("Connecting to %1 timed out after %2 (%3).")
                .arg(url, FormatDuration(FLimits.ConnectTimeout), detail);
        if (FLimits.StallTime.count() > 0)
            return QStringLiteral("The connection to %1 stalled: no data for %2 s (%3).")
                .arg(url, QString::number(FLimits.StallTime.count()), detail);
        return QStringLiteral("The request to %1 timed out (%2).").arg(url, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The host of %1 could not be found (%2).").arg(url, detail);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Connecting to %1 failed (%2).").arg(url, detail);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("The address \"%1\" cannot be used (%2).").arg(url, detail);
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The server at %1 closed the connection without answering (%2).")
            .arg(url, detail);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The connection to %1 broke off (%2).").arg(url, detail);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("The login at %1 was refused (%2).").arg(url, detail);
    default:
        return QStringLiteral("The request to %1 failed (%2).").arg(url, detail);
    }
}

} // namespace Net
