#pragma once
// HTTP GET into memory over libcurl. A request never follows a redirect: a 3xx comes back as an
// answer with its status and Location. Only http and https addresses are fetched, over HTTP/1.1,
// without any proxy.
#include "Exceptions.h"
#include "TransferLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <utility>
#include <vector>

namespace Net {

// An answer outside 2xx where the caller needed one; the message is the answer's status line.
class EHttpProtocolError : public ENetworkError
{
public:
    EHttpProtocolError(QString StatusLine, int StatusCode)
        : ENetworkError(std::move(StatusLine)), ErrorCode(StatusCode)
    {
    }
    int ErrorCode;
};

struct HttpResponse
{
    int StatusCode = 0;
    // As the server sent it, without the line break: "HTTP/1.1 404 Not Found".
    QString StatusLine;
    // The answer's header fields in order, names and values trimmed.
    std::vector<std::pair<QByteArray, QByteArray>> Headers;
    QByteArray Body;

    bool IsSuccess() const { return StatusCode >= 200 && StatusCode < 300; }
    bool IsRedirect() const { return StatusCode >= 300 && StatusCode < 400; }
    // The first field of that name, compared without regard to case; empty when absent.
    QByteArray Header(QByteArrayView Name) const;
    // The Location field as the server wrote it, relative or not; empty when absent.
    QString Location() const;
    // Throws EHttpProtocolError unless the status is 2xx.
    void EnsureSuccess() const;
};

class HttpClient
{
public:
    HttpClient() = default;
    explicit HttpClient(const TransferLimits& Limits) : Limits(Limits) {}

    TransferLimits Limits;
    QByteArray UserAgent = QByteArrayLiteral("Mozilla/5.0 (compatible; Ravelstone)");

    // One request and its answer, whatever the status. Throws ENetworkError when no complete
    // answer arrives. Each call uses a connection of its own.
    HttpResponse Get(const QString& Url) const;
    // The body of a 2xx answer; any other status throws EHttpProtocolError.
    QByteArray GetContent(const QString& Url) const;
};

} // namespace Net
