#include "HttpTestServer.h"

#include <algorithm>
#include <stdexcept>

HttpTestServer::HttpTestServer()
{
    FServer.set_keep_alive_max_count(1);
    FServer.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(FMutex);
        ++FCounts[request.path];
        return httplib::Server::HandlerResponse::Unhandled;
    });
    FServer.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    });
    FPort = FServer.bind_to_any_port("127.0.0.1");
    if (FPort <= 0)
        throw std::runtime_error("The test HTTP server could not bind to 127.0.0.1.");
    FThread = std::thread([this] { FServer.listen_after_bind(); });
    // stop() before the loop runs would be lost and join() would hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!FServer.is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            FThread.detach();
            throw std::runtime_error("The test HTTP server did not start.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

void HttpTestServer::Stop()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FStopped.notify_all();
    FServer.stop();
    if (FThread.joinable())
        FThread.join();
}

QString HttpTestServer::Url(const std::string& Path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort) + QString::fromStdString(Path);
}

void HttpTestServer::SetHandler(const std::string& Path, Handler Route)
{
    std::lock_guard lock(FMutex);
    FRoutes[Path] = std::move(Route);
}

void HttpTestServer::SetAnswer(const std::string& Path, int Status, std::string Body,
                               const std::string& ContentType)
{
    SetHandler(Path, [Status, Body = std::move(Body), ContentType](const httplib::Request&,
                                                                   httplib::Response& response) {
        response.status = Status;
        response.set_content(Body, ContentType.c_str());
    });
}

void HttpTestServer::SetRedirect(const std::string& Path, int Status, const std::string& Location)
{
    SetHandler(Path, [Status, Location](const httplib::Request&, httplib::Response& response) {
        response.status = Status;
        response.set_header("Location", Location);
    });
}

void HttpTestServer::SetStall(const std::string& Path)
{
    SetHandler(Path, [this](const httplib::Request&, httplib::Response& response) {
        WaitWhileRunning();
        response.status = 503;
    });
}

void HttpTestServer::SetStallAfter(const std::string& Path, std::string FirstBytes)
{
    SetHandler(Path, [this, FirstBytes = std::move(FirstBytes)](const httplib::Request&,
                                                                httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [this, FirstBytes](size_t offset, httplib::DataSink& sink) {
                                                  if (offset == 0)
                                                      return sink.write(FirstBytes.data(), FirstBytes.size());
                                                  WaitWhileRunning();
                                                  return false;
                                              });
    });
}

void HttpTestServer::SetChunked(const std::string& Path, std::string Body)
{
    SetHandler(Path, [Body = std::move(Body)](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [Body](size_t offset, httplib::DataSink& sink) {
            constexpr size_t piece = 1000;
            if (offset >= Body.size()) {
                sink.done();
                return true;
            }
            return sink.write(Body.data() + offset, std::min(piece, Body.size() - offset));
        });
    });
}

void HttpTestServer::SetDrip(const std::string& Path, std::string Body, std::chrono::milliseconds Interval,
                             TLength Length)
{
    SetHandler(Path, [this, Body = std::move(Body), Interval, Length](const httplib::Request&,
                                                                      httplib::Response& response) {
        const auto drip = [this, Body, Interval](size_t offset, httplib::DataSink& sink) {
            if (offset >= Body.size()) {
                sink.done();
                return true;
            }
            return PauseWhileRunning(Interval) && sink.write(Body.data() + offset, 1);
        };
        if (Length == TLength::Chunked) {
            response.set_chunked_content_provider("text/plain", drip);
            return;
        }
        response.set_content_provider(
            Body.size(), "text/plain",
            [drip](size_t offset, size_t, httplib::DataSink& sink) { return drip(offset, sink); });
    });
}

int HttpTestServer::RequestCount(const std::string& Path) const
{
    std::lock_guard lock(FMutex);
    const auto found = FCounts.find(Path);
    return found == FCounts.end() ? 0 : found->second;
}

void HttpTestServer::Dispatch(const httplib::Request& Request, httplib::Response& Response)
{
    Handler handler;
    {
        std::lock_guard lock(FMutex);
        const auto found = FRoutes.find(Request.path);
        if (found != FRoutes.end())
            handler = found->second;
    }
    if (!handler) {
        Response.status = 404;
        Response.set_content("Not Found", "text/plain");
        return;
    }
    handler(Request, Response);
}

bool HttpTestServer::PauseWhileRunning(std::chrono::milliseconds Delay)
{
    std::unique_lock lock(FMutex);
    return !FStopped.wait_for(lock, Delay, [this] { return FStopping; });
}

void HttpTestServer::WaitWhileRunning()
{
    std::unique_lock lock(FMutex);
    FStopped.wait_for(lock, StallCap, [this] { return FStopping; });
}
