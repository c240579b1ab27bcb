#pragma once
// A real HTTP server on 127.0.0.1 for tests, listening on a free port in a thread of its own.
// Routes can be set at any time; every request is counted by path, routed or not. Routes that
// stall hold their request until the server stops (at most StallCap).
#include <QString>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class HttpTestServer
{
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    static constexpr std::chrono::seconds StallCap{30};

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return FPort; }
    // "http://127.0.0.1:<port>" followed by the path.
    QString Url(const std::string& Path) const;

    // A path without a route answers 404.
    void SetHandler(const std::string& Path, Handler Route);
    void SetAnswer(const std::string& Path, int Status, std::string Body,
                   const std::string& ContentType = "text/plain");
    void SetRedirect(const std::string& Path, int Status, const std::string& Location);
    // Accepts the request and answers nothing.
    void SetStall(const std::string& Path);
    // Sends the status line, the header and FirstBytes of a body of unknown length, then nothing.
    void SetStallAfter(const std::string& Path, std::string FirstBytes);
    // Sends Body in pieces of unknown length (chunked).
    void SetChunked(const std::string& Path, std::string Body);
    // Sends Body one byte every Interval, never stalling, chunked or with its length announced;
    // ends when the client goes or the server stops.
    enum class TLength { Chunked, Announced };
    void SetDrip(const std::string& Path, std::string Body, std::chrono::milliseconds Interval,
                 TLength Length);

    int RequestCount(const std::string& Path) const;

    // Releases stalled requests and stops listening; the destructor calls it.
    void Stop();

private:
    void Dispatch(const httplib::Request& Request, httplib::Response& Response);
    // Returns when the server stops, or after StallCap at the latest.
    void WaitWhileRunning();
    // False once the server stops; true after Delay otherwise.
    bool PauseWhileRunning(std::chrono::milliseconds Delay);

    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    mutable std::mutex FMutex;
    std::condition_variable FStopped;
    bool FStopping = false;
    std::map<std::string, Handler> FRoutes;
    std::map<std::string, int> FCounts;
};

// A fresh server per test.
class HttpServerTest : public ::testing::Test
{
protected:
    void SetUp() override { FServer = std::make_unique<HttpTestServer>(); }
    void TearDown() override { FServer.reset(); }
    HttpTestServer& Server() { return *FServer; }

private:
    std::unique_ptr<HttpTestServer> FServer;
};
