/*
 * Performs one HTTP GET per call on a fresh CurlEasy. The body is received straight into the
 * HttpResponse, while HeaderCollector, fed line by line through libcurl's header callback, keeps
 * the status line and fields of the final answer. GetContent puts EnsureSuccess on top of Get, and
 * the HttpResponse helpers read the collected fields afterwards.
 */
#include "HttpClient.h"

#include "CurlEasy.h"

namespace Net {

namespace {

// Collects the header block of the final answer; an interim answer (100 Continue) is replaced
// by the one that follows it.
struct HeaderCollector
{
    QByteArray StatusLine;
    std::vector<std::pair<QByteArray, QByteArray>> Fields;

    // A status line starts a fresh block, so after "HTTP/1.1 100 Continue" and "HTTP/1.1 200 OK"
    // only the 200 line and its fields remain.
    void AddLine(QByteArray Line)
    {
        Line = Line.trimmed();
        if (Line.startsWith("HTTP/")) {
            StatusLine = Line;
            Fields.clear();
            return;
        }
        const qsizetype colon = Line.indexOf(':');
        // Skips the blank line that ends each block and any line with nothing before its colon.
        if (colon <= 0)
            return;
        Fields.emplace_back(Line.left(colon).trimmed(), Line.mid(colon + 1).trimmed());
    }

    // Returning anything other than bytes makes libcurl abort the transfer as a failure. That is
    // how an exception from AddLine is reported without letting it cross the C callback.
    static size_t Callback(char* Data, size_t Size, size_t Count, void* UserData)
    {
        const size_t bytes = Size * Count;
        try {
            static_cast<HeaderCollector*>(UserData)->AddLine(QByteArray(Data, static_cast<qsizetype>(bytes)));
        } catch (...) {
            return 0;
        }
        return bytes;
    }
};

} // namespace

QByteArray HttpResponse::Header(QByteArrayView Name) const
{
    for (const auto& [name, value] : Headers) {
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpResponse::Location() const
{
    return ProtocolText(Header("Location"));
}

void HttpResponse::EnsureSuccess() const
{
    if (IsSuccess())
        return;
    // Without a collected status line the message falls back to the bare code, e.g. "HTTP status
    // 503".
    const QString message =
        StatusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(StatusCode) : StatusLine;
    throw EHttpProtocolError(message, StatusCode);
}

HttpResponse HttpClient::Get(const QString& Url) const
{
    HttpResponse response;
    HeaderCollector headers;
    CurlEasy easy;
    easy.SetUrl(Url);
    easy.SetLimits(Limits);
    // A typed-in address must not reach local files or other protocols.
    easy.SetOption(CURLOPT_PROTOCOLS_STR, "http,https");
    easy.SetOption(CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy name makes libcurl use no proxy, even when proxy environment variables are
    // set.
    easy.SetOption(CURLOPT_PROXY, "");
    easy.SetOption(CURLOPT_HTTPGET, 1L);
    // HTTP/2 would drop the reason text from the status line that callers show.
    easy.SetOption(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    easy.SetOption(CURLOPT_USERAGENT, UserAgent.constData());
    easy.SetOption(CURLOPT_HEADERFUNCTION, &HeaderCollector::Callback);
    easy.SetOption(CURLOPT_HEADERDATA, static_cast<void*>(&headers));
    easy.ReceiveInto(response.Body);
    easy.Perform();

    // libcurl reports the code of the last answer, the same one whose block HeaderCollector kept.
    response.StatusCode = static_cast<int>(easy.InfoLong(CURLINFO_RESPONSE_CODE));
    response.StatusLine = ProtocolText(headers.StatusLine);
    response.Headers = std::move(headers.Fields);
    return response;
}

QByteArray HttpClient::GetContent(const QString& Url) const
{
    HttpResponse response = Get(Url);
    response.EnsureSuccess();
    return std::move(response.Body);
}

} // namespace Net
