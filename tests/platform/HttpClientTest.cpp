// The HTTP layer against a real server on 127.0.0.1: answers, redirects that are never followed,
// statuses outside 2xx, and every way a transfer can fail.
#include "HttpClient.h"
#include "Exceptions.h"
#include "HttpTestServer.h"
#include "TransferStop.h"
#include "Watchdog.h"

#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Net::EHttpProtocolError;
using Net::HttpClient;
using Net::HttpResponse;
using Net::TransferLimits;

namespace {

// Limits shared by most tests; the failure messages expected below repeat these numbers: "500 ms"
// to connect, "1 s" without data and "4096 bytes" of body.
TransferLimits ShortLimits()
{
    TransferLimits limits;
    // The never-accepting trap relies on this: its connection attempt hangs until this time-out
    // ends it.
    limits.ConnectTimeout = 500ms;
    limits.StallTime = 1s;
    // Past the time a stall inside the body takes to be noticed (libcurl averages the speed over
    // five seconds): a stall must still be reported as one.
    limits.TotalTime = 10s;
    // The limit is inclusive: BodyUpToTheLimitIsKept fetches exactly 4096 bytes, while the
    // TooLarge cases send more than that.
    limits.MaxBodyBytes = 4096;
    return limits;
}

// A loopback port that refuses connections (bound, not listening), or one whose accept queue is
// full so that a further connection attempt never completes.
class LoopbackTrap
{
public:
    enum class Kind { Refusing, NeverAccepting };

    // Binding to port 0 lets the kernel choose a free port. A Refusing trap stops after binding,
    // so a connect finds no listener and is refused. A NeverAccepting trap listens and then fills
    // its queue with its own clients.
    explicit LoopbackTrap(Kind kind)
    {
        FListener = OpenSocket(0);
        sockaddr_in address = Loopback(0);
        if (bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind failed");
        socklen_t length = sizeof address;
        // bind with port 0 leaves the chosen port unknown, so it is read back here; without this
        // FPort would stay 0.
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        if (kind == Kind::Refusing)
            return;
        listen(FListener, 0);
        // Backlog 0 queues one connection; later handshakes are dropped and the clients wait.
        for (int i = 0; i < 3; ++i) {
            // Non-blocking, so connect returns at once even when the handshake is dropped; a
            // blocking connect would hang the constructor.
            const int client = OpenSocket(SOCK_NONBLOCK);
            sockaddr_in target = Loopback(FPort);
            connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target);
            FClients.push_back(client);
        }
    }
    // The sockets stay open until the trap is destroyed, so the trap must outlive the request that
    // targets its port.
    ~LoopbackTrap()
    {
        for (int client : FClients)
            close(client);
        close(FListener);
    }
    // Copying is deleted because a copy would close the same descriptors a second time.
    LoopbackTrap(const LoopbackTrap&) = delete;
    LoopbackTrap& operator=(const LoopbackTrap&) = delete;

    // No server answers on this port, so the path only makes the address look like the others.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/feed").arg(FPort); }

private:
    // The flags are ORed into the socket type, and a failure throws rather than returning -1.
    static int OpenSocket(int flags)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | flags, 0);
        if (fd < 0)
            throw std::runtime_error("socket failed");
        return fd;
    }
    // Port 0 is passed when binding, so that the kernel picks the port.
    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int FListener = -1;
    int FPort = 0;
    std::vector<int> FClients;
};

// The message of the ENetworkError that Action throws; fails the test on anything else.
QString NetworkFailureOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const EHttpProtocolError& e) {
        ADD_FAILURE() << "a status error where a network error was expected: " << e.what();
        return {};
    } catch (const ENetworkError& e) {
        return e.Message();
    }
    // Reached only when Action returned without throwing.
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace

class HttpClientTest : public HttpServerTest
{
};

TEST_F(HttpClientTest, GetReturnsStatusLineHeadersAndBodyByteForByte)
{
    // The length is passed explicitly because the literal holds a NUL; without it the string would
    // end there and the byte-for-byte check would prove nothing.
    const std::string body("<rss>\x00\xA5\xE9\r\n</rss>", 15);
    Server().SetAnswer("/feed", 200, body, "application/xml");

    const HttpResponse response = HttpClient(ShortLimits()).Get(Server().Url("/feed"));

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.StatusLine, QStringLiteral("HTTP/1.1 200 OK"));
    // The header is looked up under an upper-case name, so the lookup must ignore case.
    EXPECT_EQ(response.Header("CONTENT-TYPE"), QByteArray("application/xml"));
    EXPECT_EQ(response.Body, QByteArray::fromStdString(body));
    EXPECT_EQ(HttpClient(ShortLimits()).GetContent(Server().Url("/feed")), QByteArray::fromStdString(body));
    // Two requests show that Get and GetContent each made their own request.
    EXPECT_EQ(Server().RequestCount("/feed"), 2);
}

struct RedirectCase
{
    int Status;
    const char* Location; // "{base}" stands for the server's own address
    const char* StatusLine;
};

// gtest prints a failing parameter through this, showing just the status.
void PrintTo(const RedirectCase& c, std::ostream* os)
{
    *os << c.Status;
}

class HttpRedirectTest : public HttpServerTest, public ::testing::WithParamInterface<RedirectCase>
{
};

TEST_P(HttpRedirectTest, IsReturnedAsAnswerAndNeverFollowed)
{
    const RedirectCase& c = GetParam();
    const std::string base = Server().Url("").toStdString();
    std::string location = c.Location;
    // Replaces the placeholder with the server address. substr(6) drops the six characters of
    // "{base}", so "{base}/target" becomes base + "/target". Relative locations stay as sent, so
    // Location() must return the header unresolved.
    if (location.starts_with("{base}"))
        location = base + location.substr(6);
    Server().SetRedirect("/moved", c.Status, location);
    Server().SetAnswer("/target", 200, "followed");
    const HttpClient client(ShortLimits());

    // Get hands a 3xx back as an ordinary answer instead of throwing or following it.
    const HttpResponse response = client.Get(Server().Url("/moved"));
    EXPECT_EQ(response.StatusCode, c.Status);
    EXPECT_TRUE(response.IsRedirect());
    EXPECT_EQ(response.Location(), QString::fromStdString(location));
    EXPECT_EQ(response.StatusLine, QLatin1String(c.StatusLine));

    // GetContent accepts only 2xx, so a redirect throws with its status line as the message.
    try {
        client.GetContent(Server().Url("/moved"));
        ADD_FAILURE() << "a redirect passed as content";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(c.StatusLine));
        EXPECT_EQ(e.ErrorCode, c.Status);
    }
    // One request per call to /moved and none to /target prove that the Location was never
    // fetched.
    EXPECT_EQ(Server().RequestCount("/moved"), 2);
    EXPECT_EQ(Server().RequestCount("/target"), 0);
}

// The last argument names each instance by its status, e.g. .../301.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpRedirectTest,
    ::testing::Values(RedirectCase{301, "{base}/target", "HTTP/1.1 301 Moved Permanently"},
                      RedirectCase{302, "/target", "HTTP/1.1 302 Found"},
                      RedirectCase{303, "target?x=%E6%A5%BD", "HTTP/1.1 303 See Other"},
                      RedirectCase{307, "{base}/target", "HTTP/1.1 307 Temporary Redirect"},
                      RedirectCase{308, "/target", "HTTP/1.1 308 Permanent Redirect"}),
    [](const auto& info) { return std::to_string(info.param.Status); });

struct ErrorStatusCase
{
    int Status;
    const char* StatusLine;
};

void PrintTo(const ErrorStatusCase& c, std::ostream* os)
{
    *os << c.Status;
}

class HttpErrorStatusTest : public HttpServerTest, public ::testing::WithParamInterface<ErrorStatusCase>
{
};

TEST_P(HttpErrorStatusTest, GetContentThrowsTheStatusLine)
{
    const ErrorStatusCase& c = GetParam();
    // A 304 answer carries no body, so none is set for it.
    Server().SetAnswer("/page", c.Status, c.Status == 304 ? "" : "error page");
    const HttpClient client(ShortLimits());

    // Get returns any status without throwing; only GetContent turns a status outside 2xx into
    // EHttpProtocolError.
    EXPECT_EQ(client.Get(Server().Url("/page")).StatusCode, c.Status);
    try {
        client.GetContent(Server().Url("/page"));
        ADD_FAILURE() << "no error for status " << c.Status;
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(c.StatusLine));
        EXPECT_EQ(e.ErrorCode, c.Status);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpErrorStatusTest,
                         ::testing::Values(ErrorStatusCase{304, "HTTP/1.1 304 Not Modified"},
                                           ErrorStatusCase{404, "HTTP/1.1 404 Not Found"},
                                           ErrorStatusCase{500, "HTTP/1.1 500 Internal Server Error"},
                                           ErrorStatusCase{503, "HTTP/1.1 503 Service Unavailable"}),
                         [](const auto& info) { return std::to_string(info.param.Status); });

// No answer is registered for /missing, so the test server's own 404 is what comes back.
TEST_F(HttpClientTest, PathWithoutRouteGivesTheServersNotFound)
{
    try {
        HttpClient(ShortLimits()).GetContent(Server().Url("/missing"));
        ADD_FAILURE() << "no error";
    } catch (const EHttpProtocolError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
    }
}

// 204 counts as success even though its body is empty.
TEST_F(HttpClientTest, AnyTwoHundredStatusIsSuccess)
{
    Server().SetAnswer("/empty", 204, "");
    EXPECT_TRUE(HttpClient(ShortLimits()).GetContent(Server().Url("/empty")).isEmpty());
}

// Arranges the failure and gives the address to fetch; Trap keeps a socket open meanwhile.
struct FailureCase
{
    const char* Name;
    // The trap is taken by reference so that it outlives Arrange; the test holds it until the
    // request has failed.
    std::function<QString(HttpTestServer&, std::unique_ptr<LoopbackTrap>&)> Arrange;
    // How the message starts; %1 is the address.
    const char* MessageStart;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HttpFailureTest : public HttpServerTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(HttpFailureTest, ThrowsNetworkErrorNamingWhatHappened)
{
    std::unique_ptr<LoopbackTrap> trap;
    // The trap is declared before Arrange runs, so its sockets stay open during the Get.
    const QString url = GetParam().Arrange(Server(), trap);

    const QString message = NetworkFailureOf([&] { HttpClient(ShortLimits()).Get(url); });

    // Only the start is compared: most messages end with a detail in parentheses that is not fixed
    // here.
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(GetParam().MessageStart).arg(url)))
        << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, HttpFailureTest,
    ::testing::Values(FailureCase{"ConnectionRefused",
                                  [](HttpTestServer&, std::unique_ptr<LoopbackTrap>& trap) {
                                      // Bound but not listening, so the connect is refused at
                                      // once.
                                      trap = std::make_unique<LoopbackTrap>(LoopbackTrap::Kind::Refusing);
                                      return trap->Url();
                                  },
                                  "Connecting to %1 failed ("},
                      FailureCase{"ConnectTimesOut",
                                  [](HttpTestServer&, std::unique_ptr<LoopbackTrap>& trap) {
                                      // The queue is full, so the handshake never completes and
                                      // the 500 ms ConnectTimeout ends it.
                                      trap =
                                          std::make_unique<LoopbackTrap>(LoopbackTrap::Kind::NeverAccepting);
                                      return trap->Url();
                                  },
                                  "Connecting to %1 timed out after 500 ms ("},
                      FailureCase{"StallsBeforeAnswering",
                                  [](HttpTestServer& server, std::unique_ptr<LoopbackTrap>&) {
                                      // The server takes the request and sends nothing, so
                                      // StallTime (1 s) fires before any answer.
                                      server.SetStall("/feed");
                                      return server.Url("/feed");
                                  },
                                  "The connection to %1 stalled: no data for 1 s ("},
                      FailureCase{"StallsInsideTheBody",
                                  [](HttpTestServer& server, std::unique_ptr<LoopbackTrap>&) {
                                      // Part of the body arrives first, so the stall is caught
                                      // mid-body. TotalTime of 10 s leaves room for that, as noted
                                      // in ShortLimits.
                                      server.SetStallAfter("/feed", "<rss><channel>");
                                      return server.Url("/feed");
                                  },
                                  "The connection to %1 stalled: no data for 1 s ("},
                      FailureCase{"TooLargeByLength",
                                  [](HttpTestServer& server, std::unique_ptr<LoopbackTrap>&) {
                                      // The announced length is one byte over the limit.
                                      server.SetAnswer("/feed", 200, std::string(4097, 'x'));
                                      return server.Url("/feed");
                                  },
                                  "The answer from %1 is larger than 4096 bytes: the download was stopped."},
                      FailureCase{"TooLargeWithoutLength",
                                  [](HttpTestServer& server, std::unique_ptr<LoopbackTrap>&) {
                                      // Without a length the limit can only be enforced while the
                                      // bytes arrive.
                                      server.SetChunked("/feed", std::string(100000, 'x'));
                                      return server.Url("/feed");
                                  },
                                  "The answer from %1 is larger than 4096 bytes: the download was stopped."},
                      FailureCase{"LocalFileAddress",
                                  [](HttpTestServer&, std::unique_ptr<LoopbackTrap>&) {
                                      // A scheme other than http is refused before any transfer.
                                      return QStringLiteral("file:///etc/hostname");
                                  },
                                  "The address \"%1\" cannot be used ("},
                      FailureCase{"EmptyAddress",
                                  [](HttpTestServer&, std::unique_ptr<LoopbackTrap>&) { return QString(); },
                                  "The address \"%1\" cannot be used ("}),
    [](const auto& info) { return std::string(info.param.Name); });

// A server that sends just enough never to stall is cut off at the time limit, whether the body
// comes in chunks or with its length announced; the message tells it from a stall and a stop.
TEST_F(HttpClientTest, ABodyDrippedPastTheTimeLimitFailsThere)
{
    using TLength = HttpTestServer::TLength;
    TransferLimits limits = ShortLimits();
    // Lowered from 10 s so that the total limit ends the drip while the watchdog (10 s) still has
    // time to spare.
    limits.TotalTime = 2s;
    for (const TLength length : {TLength::Chunked, TLength::Announced}) {
        SCOPED_TRACE(length == TLength::Chunked ? "chunked" : "with length");
        // A piece every 100 ms stays well under the 1 s StallTime, so only TotalTime can end the
        // transfer.
        Server().SetDrip("/feed", std::string(1000, 'x'), 100ms, length);
        const QString url = Server().Url("/feed");
        // Fails the test instead of hanging it if nothing cuts the drip off.
        const TWatchdog watchdog(10s, "a dripped download");

        const QString message = NetworkFailureOf([&] { HttpClient(limits).Get(url); });

        EXPECT_EQ(message,
                  QStringLiteral("The request to %1 took longer than 2 s and was stopped.").arg(url));
    }
}

TEST_F(HttpClientTest, BodyUpToTheLimitIsKept)
{
    // With 4097 bytes refused above, these exactly-4096 bodies place the limit boundary, for an
    // announced length and for chunks.
    Server().SetAnswer("/sized", 200, std::string(4096, 'a'));
    Server().SetChunked("/chunked", std::string(4096, 'b'));
    const HttpClient client(ShortLimits());

    EXPECT_EQ(client.GetContent(Server().Url("/sized")), QByteArray(4096, 'a'));
    EXPECT_EQ(client.GetContent(Server().Url("/chunked")), QByteArray(4096, 'b'));
}

TEST_F(HttpClientTest, FailureMessageHidesThePassword)
{
    LoopbackTrap trap(LoopbackTrap::Kind::Refusing);
    // Puts a user name and password into the address; the message must keep the user and drop the
    // password.
    const QString url = trap.Url().replace(QStringLiteral("http://"), QStringLiteral("http://shop:secret@"));

    const QString message = NetworkFailureOf([&] { HttpClient(ShortLimits()).Get(url); });

    EXPECT_FALSE(message.contains(QStringLiteral("secret"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("shop@127.0.0.1"))) << message.toStdString();
}

// The first use of libcurl in this process happens on several threads at once. The server's
// short listen queue may drop a handshake, which is retried after a second: the default
// connect time-out leaves room for that.
TEST_F(HttpClientTest, ThreadsFetchAtTheSameTimeFromTheStart)
{
    Server().SetAnswer("/feed", 200, "ok");
    constexpr int threadCount = 8;
    std::vector<QString> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // Each thread writes only its own slot, and the results are read only after every join, so
        // no lock is needed. HttpClient() uses the default limits.
        threads.emplace_back([&, i] {
            try {
                results[static_cast<size_t>(i)] =
                    QString::fromLatin1(HttpClient().GetContent(Server().Url("/feed")));
            } catch (const std::exception& e) {
                results[static_cast<size_t>(i)] = QString::fromUtf8(e.what());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const QString& result : results)
        EXPECT_EQ(result, QStringLiteral("ok"));
    // Every thread's request reached the server.
    EXPECT_EQ(Server().RequestCount("/feed"), threadCount);
}

struct StopCase
{
    const char* Name;
    // Returns the address of a transfer that hangs.
    std::function<QString(HttpTestServer&, std::unique_ptr<LoopbackTrap>&)> Arrange;
    // Chooses both the kind of stop and the message expected for it.
    TStopBy By;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.Name;
}

class HttpStopTest : public HttpServerTest, public ::testing::WithParamInterface<StopCase>
{
};

// With the program's own limits (30 s to connect, 60 s without data, 3 min in all) a stop still
// ends the transfer at once; the watchdog fails the test long before any limit.
TEST_P(HttpStopTest, EndsAHangingTransferWithAbort)
{
    const StopCase& c = GetParam();
    std::unique_ptr<LoopbackTrap> trap;
    const QString url = c.Arrange(Server(), trap);
    // The stop is wired into limits through Cancelled(); the default limits are kept, so only the
    // stop can end the transfer within the watchdog.
    TTransferStop stop(c.By);
    TransferLimits limits;
    limits.Cancelled = stop.Cancelled();
    const TWatchdog watchdog(10s, std::string("a stopped download, ") + c.Name);
    // The transfer has 500 ms to reach its hanging point before the stop is raised.
    stop.RaiseAfter(500ms);

    QString message;
    try {
        HttpClient(limits).Get(url);
        ADD_FAILURE() << "no error";
    } catch (const EAbort& e) {
        message = e.Message();
    }

    // Quitting adds its reason to the message; Cancelling gives the plain form.
    const QString expected = c.By == TStopBy::Quitting
                                 ? QStringLiteral("The request to %1 was stopped: the program is quitting.")
                                 : QStringLiteral("The request to %1 was stopped.");
    EXPECT_EQ(message, expected.arg(url));
    // A trap is used only for the connect cases; otherwise exactly one request on the server shows
    // that the stop cut off a transfer already in progress.
    if (!trap) {
        EXPECT_EQ(Server().RequestCount("/feed"), 1) << "the request was on its way";
    }
}

QString NeverAccepted(HttpTestServer&, std::unique_ptr<LoopbackTrap>& trap)
{
    trap = std::make_unique<LoopbackTrap>(LoopbackTrap::Kind::NeverAccepting);
    return trap->Url();
}
QString NeverAnswered(HttpTestServer& server, std::unique_ptr<LoopbackTrap>&)
{
    server.SetStall("/feed");
    return server.Url("/feed");
}
QString StalledInTheBody(HttpTestServer& server, std::unique_ptr<LoopbackTrap>&)
{
    server.SetStallAfter("/feed", "<rss><channel>");
    return server.Url("/feed");
}
QString Dripping(HttpTestServer& server, std::unique_ptr<LoopbackTrap>&)
{
    // An announced length here, so the stop also ends a transfer whose size is known.
    server.SetDrip("/feed", std::string(1000, 'x'), 100ms, HttpTestServer::TLength::Announced);
    return server.Url("/feed");
}

// Each of the four hanging points is stopped both by quitting and by cancelling.
INSTANTIATE_TEST_SUITE_P(
    Stops, HttpStopTest,
    ::testing::Values(StopCase{"QuitWhileConnecting", NeverAccepted, TStopBy::Quitting},
                      StopCase{"QuitBeforeTheAnswer", NeverAnswered, TStopBy::Quitting},
                      StopCase{"QuitInsideTheBody", StalledInTheBody, TStopBy::Quitting},
                      StopCase{"CancelWhileConnecting", NeverAccepted, TStopBy::Cancelling},
                      StopCase{"CancelBeforeTheAnswer", NeverAnswered, TStopBy::Cancelling},
                      StopCase{"QuitWhileDripping", Dripping, TStopBy::Quitting},
                      StopCase{"CancelInsideTheBody", StalledInTheBody, TStopBy::Cancelling},
                      StopCase{"CancelWhileDripping", Dripping, TStopBy::Cancelling}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HttpClientTest, NoRequestStartsOnceAStopIsRaised)
{
    Server().SetAnswer("/feed", 200, "ok");
    for (const TStopBy by : {TStopBy::Quitting, TStopBy::Cancelling}) {
        SCOPED_TRACE(testing::PrintToString(by));
        TTransferStop stop(by);
        TransferLimits limits;
        limits.Cancelled = stop.Cancelled();
        // Raised before Get, so the check must come before any connection is made.
        stop.Raise();
        EXPECT_THROW(HttpClient(limits).Get(Server().Url("/feed")), EAbort);
    }
    // No request of either kind reached the server.
    EXPECT_EQ(Server().RequestCount("/feed"), 0);
    // The check gone, requests go through again.
    EXPECT_EQ(HttpClient().GetContent(Server().Url("/feed")), QByteArray("ok"));
}
