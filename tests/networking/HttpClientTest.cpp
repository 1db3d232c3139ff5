#include "support/StreamAwait.h"
#include "CatalogueFixture.h"
#include "NetworkingSupport.h"
#include "support/FixtureServer.h"
#include "support/ForeignListener.h"
#include "support/Localhost.h"
#include "support/TestSupport.h"
#include "support/UnansweringListener.h"

#include "foundation/CheckedConnectionReply.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpError.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <iostream>
#include <memory>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;
using Behaviour = FixtureServer::Behaviour;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    FixtureServer server;
    NetworkingSupport support;
    bool credentials = false;

    HttpRequest get(const QString& path)
    {
        HttpRequest request;
        request.url = server.url(path);
        if (credentials)
            request.headers = {{"Authorization", "Bearer secret"}};
        return request;
    }

    std::optional<HttpError::Kind> failure(const HttpRequest& request)
    {
        const auto error = awaitError<HttpError>(support.client->request(request));
        return error ? std::optional(error->kind()) : std::nullopt;
    }
};

// Requests that carry credentials over plain http go over a connection of their own, checked
// before they are sent, and by another reader of the answer: both ways behave alike.
class HttpClientTransportTest : public HttpClientTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { credentials = GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Transports, HttpClientTransportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "withCredentials" : "pooled";
                         });

} // namespace

TEST_P(HttpClientTransportTest, SendsTheRequestAndDeliversAnyStatus)
{
    server.setReply("/echo", {201, "created", Behaviour::respond, {{"X-Answer", "42"}, {"Set-Cookie", "id=1"}}});
    server.setReply("/broken", {503, R"({"error": "down"})"});

    HttpRequest request = get("/echo?x=1");
    request.method = "POST";
    request.body = R"({"a": 1})";
    request.headers += {{"Content-Type", "application/json"}, {"X-Trace", "t-1"}};
    const HttpResponse response = awaitValue(support.client->request(request));
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.body, "created");
    EXPECT_EQ(response.header("x-answer"), "42");

    const HttpResponse unavailable = awaitValue(support.client->request(get("/broken")));
    EXPECT_EQ(unavailable.statusCode, 503);
    EXPECT_FALSE(unavailable.isSuccess());
    EXPECT_EQ(awaitValue(support.client->request(get("/missing"))).statusCode, 404);
    // QtNetwork files this one status among its protocol errors.
    server.setReply("/refused", {400, R"({"error": "bad"})"});
    const HttpResponse refused = awaitValue(support.client->request(get("/refused")));
    EXPECT_EQ(refused.statusCode, 400);
    EXPECT_EQ(refused.body, R"({"error": "bad"})");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/echo?x=1");
    EXPECT_EQ(seen[0].body, R"({"a": 1})");
    EXPECT_EQ(seen[0].header("x-trace"), "t-1");
    // The cookie of the first answer is not kept for the next request.
    EXPECT_FALSE(seen[1].hasHeader("cookie"));
}

TEST_P(HttpClientTransportTest, BrokenTransfersAreErrors)
{
    server.setReply("/reset", {200, "never", Behaviour::fail});
    server.setReply("/cut", {200, QByteArray(4000, 'x'), Behaviour::truncate});
    server.setReply("/big", {200, QByteArray(100000, 'x')});

    EXPECT_EQ(failure(get("/reset")), HttpError::Kind::transport);
    EXPECT_EQ(failure(get("/cut")), HttpError::Kind::transport);
    HttpRequest limited = get("/big");
    limited.maxBodySize = 1000;
    EXPECT_EQ(failure(limited), HttpError::Kind::tooLarge);

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    HttpRequest refused = get("/");
    refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(failure(refused), HttpError::Kind::transport);
}

// A compressed body that breaks off mid-way is no success, even after a 200. Over a connection
// of its own (every request to this computer) no encoding is asked for and an encoded answer
// fails, whatever its status.
TEST_F(HttpClientTest, ABodyThatFailsToDecompressIsAFailureAfterASuccessStatus)
{
    QByteArray plain;
    for (int i = 0; plain.size() < 4 * 1024 * 1024; ++i)
        plain += QByteArray::number(i) + ' ';
    QByteArray broken = qCompress(plain).mid(4);  // the zlib stream of "deflate"
    for (qsizetype i = broken.size() / 2; i < broken.size() / 2 + 64; ++i)
        broken[i] = char(~broken[i]);
    const QList<QPair<QByteArray, QByteArray>> deflated{{"Content-Encoding", "deflate"}};
    server.setReply("/ok", {200, broken, Behaviour::respond, deflated});
    server.setReply("/partial", {206, broken, Behaviour::respond, deflated});
    server.setReply("/missing", {404, broken, Behaviour::respond, deflated});

    EXPECT_EQ(failure(get("/ok")), HttpError::Kind::transport);
    EXPECT_EQ(failure(get("/partial")), HttpError::Kind::transport);
    EXPECT_EQ(failure(get("/missing")), HttpError::Kind::transport);
    EXPECT_EQ(server.requests().first().header("Accept-Encoding"), "identity");
}

// Answers that pass the cap fail as too large. A fast body of no declared size (chunked) is
// read no further than the cap and one read buffer, plus what the sockets hold: also after a
// redirect and for a request with a body, whose transfers QtNetwork sets up later. A body
// declared too large is refused before any of it is read.
TEST_P(HttpClientTransportTest, OversizedAnswersAreRefused)
{
    const QByteArray piece(64 * 1024, 'x');
    server.setReply("/chunked", {200, piece, Behaviour::flood});
    server.setReply("/moved", {302, {}, Behaviour::respond, {{"Location", "/chunked"}}});
    server.setReply("/declared", {200, piece, Behaviour::flood, {{"Content-Length", "1073741824"}}});
    const qint64 cap = 32 * 1024 * 1024;
    auto sentFor = [&](HttpRequest request) {
        request.maxBodySize = cap;
        const qint64 before = server.flooded();
        EXPECT_EQ(failure(request), HttpError::Kind::tooLarge) << request.url.path().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !server.flooding(); }));
        return server.flooded() - before;
    };
    HttpRequest posted = get("/chunked");
    posted.method = "POST";
    posted.body = "{}";
    std::vector<HttpRequest> requests{get("/chunked"), posted};
    // Credentials in clear follow no redirect.
    if (!credentials)
        requests.push_back(get("/moved"));
    for (const HttpRequest& request : requests) {
        const qint64 sent = sentFor(request);
        EXPECT_GT(sent, cap);
        EXPECT_LT(sent, cap + 16 * 1024 * 1024) << request.method.constData() << " " << request.url.path().toStdString();
    }
    EXPECT_LT(sentFor(get("/declared")), cap);
}

TEST_F(HttpClientTest, OnlyWebUrlsAreFetched)
{
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "data:text/plain,hi", "/relative", ""}) {
        HttpRequest request;
        request.url = QUrl(url);
        EXPECT_EQ(failure(request), HttpError::Kind::unsupportedScheme) << url;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_P(HttpClientTransportTest, DisposalAbortsTheTransferAndDeliversNothing)
{
    server.setReply("/held", {200, "late", Behaviour::hold});
    int events = 0;
    rx::Disposable subscription = support.client->request(get("/held"))
                                      .subscribe([&](const HttpResponse&) { ++events; },
                                                 [&](std::exception_ptr) { ++events; }, [&] { ++events; });
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    subscription.dispose();
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    server.release();
    support.scheduler->advanceBy(std::chrono::hours(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(events, 0);
}

TEST_F(HttpClientTest, DisposingBeforeTheStartSendsNothing)
{
    // Subscribed from another thread, the start is queued to the main thread; disposing in
    // between must keep the request from going out.
    rx::Disposable subscription;
    std::thread([&] { subscription = support.client->request(get("/held")).subscribe([](const HttpResponse&) {}); })
        .join();
    subscription.dispose();
    QCoreApplication::processEvents();
    FixtureServer::Reply reply{200, "ok"};
    server.setReply("/after", reply);
    awaitValue(support.client->request(get("/after")));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, "/after");
}

TEST_P(HttpClientTransportTest, TimeoutCountsFromTheStartOnVirtualTime)
{
    server.setReply("/slow", {200, QByteArray(400, 'y'), Behaviour::slow});
    HttpRequest request = get("/slow");
    request.timeout = std::chrono::seconds(10);
    std::optional<HttpError::Kind> failed;
    bool delivered = false;
    rx::Disposable subscription = support.client->request(request).subscribe(
        [&](const HttpResponse&) { delivered = true; },
        [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const HttpError& http) {
                failed = http.kind();
            }
        });
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    // Data still arriving does not extend the deadline.
    server.trickle();
    support.scheduler->advanceBy(std::chrono::milliseconds(9999));
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed || delivered);
    support.scheduler->advanceBy(std::chrono::milliseconds(1));
    EXPECT_EQ(failed, HttpError::Kind::timeout);
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    EXPECT_FALSE(delivered);
}

TEST_P(HttpClientTransportTest, SlowAnswersArriveWholeOnceReleased)
{
    QByteArray body;
    for (int i = 0; i < 1000; ++i)
        body += QByteArray::number(i) + ',';
    server.setReply("/slow", {200, body, Behaviour::slow});
    std::optional<HttpResponse> response;
    rx::Disposable subscription = support.client->request(get("/slow")).subscribe([&](const HttpResponse& r) {
        response = r;
    });
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    server.trickle();
    server.trickle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(response);
    server.release();
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    EXPECT_EQ(response->body, body);
}

TEST_F(HttpClientTest, CredentialsNeverFollowARedirectToAnotherOrigin)
{
    FixtureServer elsewhere;
    elsewhere.setReply("/landing", {200, "landed"});
    server.setReply("/moved", {302, {}, Behaviour::respond, {{"Location", elsewhere.url("/landing").toEncoded()}}});

    EXPECT_EQ(awaitValue(support.client->request(get("/moved"))).body, "landed");
    ASSERT_EQ(elsewhere.requests().size(), 1);

    HttpRequest withToken = get("/moved");
    withToken.headers = {{"Authorization", "Bearer secret"}};
    EXPECT_EQ(failure(withToken), HttpError::Kind::transport);
    EXPECT_EQ(elsewhere.requests().size(), 1);
}

TEST_P(HttpClientTransportTest, MarkedRequestsAnnounceTheirStartAndEnd)
{
    TaskCounter tasks;
    server.setReply("/ok", {200, "fine"});
    server.setReply("/reset", {200, "", Behaviour::fail});
    server.setReply("/held", {200, "", Behaviour::hold});

    awaitValue(support.client->request(get("/ok")));
    EXPECT_EQ(tasks.resumed, 0) << "only marked requests are announced";

    for (const char* path : {"/ok", "/reset"}) {
        HttpRequest marked = get(path);
        marked.postsTaskNotifications = true;
        await(support.client->request(marked));
    }
    EXPECT_EQ(tasks.resumed, 2);
    EXPECT_EQ(tasks.completed, 2);

    HttpRequest again = get("/ok");
    again.postsTaskNotifications = true;
    await(support.client->request(again));
    EXPECT_EQ(tasks.tasks.size(), 3) << "two transfers of one URL are two tasks";

    HttpRequest held = get("/held");
    held.postsTaskNotifications = true;
    rx::Disposable subscription = support.client->request(held).subscribe([](const HttpResponse&) {});
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    EXPECT_EQ(tasks.resumed, 4);
    EXPECT_EQ(tasks.completed, 3);
    subscription.dispose();
    EXPECT_EQ(tasks.completed, 4);
    EXPECT_EQ(tasks.suspended, 0);
}

namespace {

// Sends `answer` on each connection once a request head arrived, then closes it unless told to
// keep it open; keeps what each connection carried. Listens on 127.0.0.1 or the address given,
// at a free port or the one given.
class RawServer {
public:
    RawServer(QByteArray answer, bool closes, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost),
              quint16 port = 0)
        : answer_(std::move(answer))
    {
        server_.listen(address, port);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, closes] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                received_.append(QByteArray());
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, closes, index = received_.size() - 1] {
                    received_[index] += socket->readAll();
                    if (!received_[index].contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(answer_);
                    if (closes)
                        socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path); }
    quint16 port() const { return server_.serverPort(); }
    QByteArrayList received() const { return received_; }

private:
    QTcpServer server_;
    QByteArray answer_;
    QByteArrayList received_;
};

} // namespace

TEST(HttpClientCheckedConnection, AnswersAreReadAsHttp1)
{
    NetworkingSupport support;
    struct Case {
        const char* name;
        QByteArray answer;
        std::optional<int> status;  // none: a transport failure
        QByteArray body = {};
        bool closes = true;
        bool followsRedirects = true;
    };
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const Case& c : std::vector<Case>{
             {"sized", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", 200, "hello"},
             {"chunked, with an extension and trailers",
              chunked + "5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n", 200, "hello world"},
             {"to the close", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil closed", 200, "until closed"},
             {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
              201, "ok"},
             {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", false},
             {"a redirect not followed", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", 302,
              "", true, false},
             {"a redirect", "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", std::nullopt},
             {"not http", "SSH-2.0-OpenSSH_9.2\r\n\r\n", std::nullopt},
             {"a malformed header", "HTTP/1.1 200 OK\r\nno colon\r\nContent-Length: 0\r\n\r\n", std::nullopt},
             {"a malformed length", "HTTP/1.1 200 OK\r\nContent-Length: 5, 6\r\n\r\nhello", std::nullopt},
             {"a malformed chunk size", chunked + "zz\r\nhello\r\n0\r\n\r\n", std::nullopt},
             {"a chunk without its line end", chunked + "5\r\nhelloXX0\r\n\r\n", std::nullopt},
             {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", std::nullopt},
             {"cut in the chunks", chunked + "5\r\nhello\r\n", std::nullopt},
             {"a head that never ends", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(80000, 'x'), std::nullopt, "", false},
             {"a chunk size line that never ends", chunked + QByteArray(4000, '0'), std::nullopt, "", false},
         }) {
        SCOPED_TRACE(c.name);
        RawServer server(c.answer, c.closes);
        HttpRequest request;
        request.url = server.url("/api/v1/favorites?page=2");
        request.headers = {{"Authorization", "Bearer secret"}};
        request.followsRedirects = c.followsRedirects;
        const auto events = await(support.client->request(request));
        ASSERT_FALSE(events.empty());
        if (c.status) {
            ASSERT_TRUE(events[0].isNext()) << describe(events[0].isError() ? events[0].error() : nullptr).toStdString();
            EXPECT_EQ(events[0].element().statusCode, *c.status);
            EXPECT_EQ(events[0].element().body.toStdString(), c.body.toStdString());
        } else {
            ASSERT_TRUE(events[0].isError());
            EXPECT_THROW(std::rethrow_exception(events[0].error()), HttpError);
        }
        ASSERT_EQ(server.received().size(), 1);
        const QByteArray head = server.received().first();
        EXPECT_TRUE(head.startsWith("GET /api/v1/favorites?page=2 HTTP/1.1\r\n")) << head.toStdString();
        for (const QByteArray& line : {"Host: " + server.url("/").authority().toLatin1(), QByteArray("Authorization: Bearer secret"),
                                       QByteArray("Connection: close")})
            EXPECT_TRUE(head.contains("\r\n" + line + "\r\n")) << head.toStdString();
    }

    // A header that would end the head early is never sent.
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true);
    HttpRequest injected;
    injected.url = server.url("/");
    injected.headers = {{"Authorization", "Bearer secret\r\nX-Injected: 1"}};
    EXPECT_TRUE(awaitError<HttpError>(support.client->request(injected)).has_value());
    EXPECT_TRUE(waitUntil([&] { return server.received().size() == 1; }));
    EXPECT_EQ(server.received().value(0).toStdString(), "");
}

TEST(HttpClientCheckedConnection, TheRequestTargetIsAlwaysAPath)
{
    NetworkingSupport support;
    for (const auto& [suffix, target] : std::vector<std::pair<QString, QByteArray>>{
             {"", "/"}, {"?page=2", "/?page=2"}, {"/a/b?c=d#part", "/a/b?c=d"}}) {
        SCOPED_TRACE(suffix.toStdString());
        RawServer server("HTTP/1.1 204 No Content\r\n\r\n", true);
        HttpRequest request;
        request.url = QUrl(server.url("").toString() + suffix);
        request.headers = {{"Authorization", "Bearer secret"}};
        EXPECT_EQ(awaitValue(support.client->request(request)).statusCode, 204);
        ASSERT_EQ(server.received().size(), 1);
        EXPECT_TRUE(server.received().first().startsWith("GET " + target + " HTTP/1.1\r\n"))
            << server.received().first().toStdString();
    }
}

namespace {

// No descriptor can be opened while it lives: the soft limit sits at the lowest free one.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit none = saved_;
        none.rlim_cur = rlim_t(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
    NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

private:
    rlimit saved_{};
};

} // namespace

// A connection that fails as it starts fails the request then, not at its timeout (on virtual
// time here, never advanced).
TEST(HttpClientCheckedConnection, ARequestWhoseConnectionCannotStartFailsAtOnce)
{
    NetworkingSupport support;
    FixtureServer server;
    server.setReply("/", {200, "never"});
    HttpRequest request;
    request.url = server.url("/");
    request.headers = {{"Authorization", "Bearer secret"}};
    std::optional<HttpError::Kind> failed;
    rx::Disposable subscription;
    {
        const NoDescriptorsLeft limit;
        subscription = support.client->request(request).subscribe([](const HttpResponse&) {}, [&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const HttpError& http) {
                failed = http.kind();
            }
        });
        waitUntil([&] { return failed.has_value(); }, std::chrono::seconds(2));
    }
    EXPECT_EQ(failed, HttpError::Kind::transport);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A connection the kernel neither makes nor refuses (as over a loopback link that is down) ends
// the request at its connect bound, not its timeout, saying so; and what counts the service as
// reachable hears of it. A bound of zero leaves it to the timeout.
TEST(HttpClientCheckedConnection, AConnectionNeitherMadeNorRefusedFailsAtItsConnectBound)
{
    const UnansweringListener listener;
    if (!listener.isFull())
        GTEST_SKIP() << "no listener could be made whose queue drops connections";
    for (const bool bounded : {true, false}) {
        SCOPED_TRACE(bounded ? "bounded" : "unbounded");
        NetworkingSupport support;
        std::vector<QVariant> posted;
        rx::DisposeBag bag;
        NotificationCenter::defaultCenter()
            .notifications(HttpClient::connectionFailedNotification)
            .subscribe([&](const Notification& failed) { posted.push_back(failed.userInfo.value(QStringLiteral("unconnected"))); })
            .disposed(bag);
        HttpRequest request;
        request.url = listener.url().resolved(QUrl(QStringLiteral("api/v1/search?q=sea")));
        request.timeout = std::chrono::seconds(60);
        if (!bounded)
            request.connectTimeout = std::chrono::milliseconds(0);
        std::optional<QString> failed;
        support.client->request(request)
            .subscribe([](const HttpResponse&) {}, [&](std::exception_ptr error) { failed = describe(error); })
            .disposed(bag);
        QCoreApplication::processEvents();
        support.scheduler->advanceBy(std::chrono::milliseconds(4999));
        QCoreApplication::processEvents();
        EXPECT_FALSE(failed.has_value());
        support.scheduler->advanceBy(std::chrono::milliseconds(1));
        if (!bounded) {
            EXPECT_FALSE(failed.has_value());
            support.scheduler->advanceBy(std::chrono::seconds(55));
            EXPECT_TRUE(failed.has_value());
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_TRUE(failed.has_value());
        EXPECT_EQ(failed->toStdString(), QStringLiteral("no connection to 127.0.0.1:%1 could be made within 5 s").arg(listener.port()).toStdString());
        EXPECT_EQ(posted, std::vector<QVariant>{QVariant(true)});
    }
}

// The connect bound counts from a connection's start: a request that waits for a place at its
// origin (six connections there held open) is served once it has one, however long it waited.
TEST(HttpClientCheckedConnection, ARequestWaitingForAPlaceAtItsOriginOutlastsTheConnectBound)
{
    NetworkingSupport support;
    FixtureServer server;
    server.setReply("/held", {200, "late", Behaviour::hold});
    int delivered = 0;
    QStringList failures;
    rx::DisposeBag bag;
    for (int i = 0; i < 7; ++i) {
        HttpRequest request;
        request.url = server.url(QStringLiteral("/held?n=%1").arg(i));
        support.client->request(request)
            .subscribe([&](const HttpResponse&) { ++delivered; }, [&](std::exception_ptr error) { failures.append(describe(error)); })
            .disposed(bag);
    }
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 6; }));
    support.scheduler->advanceBy(std::chrono::seconds(10));
    EXPECT_TRUE(waitUntil([&] {
        server.release();
        return delivered + failures.size() == 7;
    }));
    EXPECT_EQ(failures.join(' ').toStdString(), "");
    EXPECT_EQ(delivered, 7);
}

// A reader slower than the answer: what the exchange holds for it stays within the bound it
// was given (and its socket's as much again), while the rest waits in the kernel.
TEST(HttpClientCheckedConnection, ReadsNoFurtherAheadOfItsReaderThanItsBound)
{
    FixtureServer server;
    server.setReply("/flood", {200, QByteArray(16 * 1024, 'x'), Behaviour::flood});
    QNetworkRequest request(server.url("/flood"));
    const std::unique_ptr<CheckedConnectionReply> reply(new CheckedConnectionReply(request, "GET", {}, nullptr));
    const qint64 bound = 64 * 1024;
    reply->setReadBufferSize(bound);
    ASSERT_TRUE(waitUntil([&] { return reply->bytesAvailable() > 0; }));
    qint64 most = 0;
    qint64 read = 0;
    // Read in small steps until twice the bound has passed: a loaded machine serves late, not less.
    EXPECT_TRUE(waitUntil([&] {
        most = std::max(most, reply->bytesAvailable());
        read += reply->read(4096).size();
        return read >= 128 * 1024;
    })) << "the reader is served: " << read << " bytes";
    EXPECT_LE(most, 2 * bound);
    EXPECT_FALSE(reply->isFinished());
}

// Another user's listener on a loopback port gets nothing of the program: no catalogue read, no
// picture, no event. Each such call fails at once as the service being offline would.
TEST(HttpClientLocalService, NothingGoesToAnotherUsersListener)
{
    NetworkingSupport support;
    FixtureServer own;
    own.setReply("/pictures/a.jpg", {200, "jpeg"});
    HttpRequest ownPicture;
    ownPicture.url = own.url("/pictures/a.jpg");
    EXPECT_EQ(awaitValue(support.client->request(ownPicture)).body, "jpeg") << "this user's listener serves it";

    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    ForeignListener foreign(true);
    ASSERT_NE(foreign.port(), 0);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(foreign.port());
    ConsoleCapture capture;
    for (const char* path : {"/api/v1/sections", "/pictures/a.jpg", "/events"}) {
        SCOPED_TRACE(path);
        HttpRequest request;
        request.url = QUrl(origin + path);
        if (QByteArray(path) == "/events") {
            request.method = "POST";
            request.body = R"({"event": "shown"})";
        }
        const auto error = awaitError<HttpError>(support.client->request(request));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), HttpError::Kind::transport);
    }
    EXPECT_EQ(foreign.received().toStdString(), "");
    EXPECT_EQ(capture.lines(), QStringList{loopbackRefusal(foreign.port())});
}

namespace {

// The calls the program makes to its catalogue at `origin`: a read, a picture and an event.
std::vector<HttpRequest> catalogueCalls(const QString& origin)
{
    std::vector<HttpRequest> calls(3);
    calls[0].url = QUrl(origin + QStringLiteral("/api/v1/sections"));
    calls[1].url = QUrl(origin + QStringLiteral("/pictures/a.jpg"));
    calls[2].url = QUrl(origin + QStringLiteral("/events"));
    calls[2].method = "POST";
    calls[2].body = R"({"event": "shown"})";
    return calls;
}

QString origin(const QString& host, quint16 port)
{
    return QStringLiteral("http://%1:%2").arg(host).arg(port);
}

// The requests whose heads are in `received`.
qsizetype requestsIn(const QByteArray& received)
{
    return received.count(" HTTP/1.1\r\n");
}

// While it lives, an address of this machine stands for another computer.
class AnotherHost {
public:
    explicit AnotherHost(const QHostAddress& address) { setAddressesOfAnotherHost({address}); }
    ~AnotherHost() { setAddressesOfAnotherHost({}); }
    AnotherHost(const AnotherHost&) = delete;
    AnotherHost& operator=(const AnotherHost&) = delete;
};

} // namespace

// Another user's listener on 0.0.0.0 takes connections to every name and address of this
// computer: under none of them does a call of the program reach it, while this user's own
// listener there serves each.
TEST(HttpClientLocalService, NoNameOfThisComputerLeadsToAnotherUsersListener)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    NetworkingSupport support;
    ForeignListener foreign(true, 0, QHostAddress(QHostAddress::AnyIPv4));
    ASSERT_NE(foreign.port(), 0);
    RawServer own("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]", true, QHostAddress(QHostAddress::AnyIPv4));
    QStringList hosts{"127.0.0.1", "0.0.0.0", "[::ffff:0.0.0.0]", "[::ffff:127.0.0.1]"};
    if (test::localhostResolves())
        hosts << QStringLiteral("localhost");
    else
        std::cout << "[ SKIPPED  ] localhost does not resolve here\n";
    if (const HostName host = hostName(); host.reach == HostName::Reach::ipv4OfThisMachine)
        hosts << host.name;
    else
        std::cout << "[ SKIPPED  ] " << host.described() << ": a listener on 0.0.0.0 takes no connection to it\n";
    // Left out on a machine with loopback alone.
    if (const std::optional<QHostAddress> outside = addressOutsideLoopback())
        hosts << outside->toString();
    ConsoleCapture capture;
    for (const QString& host : hosts) {
        SCOPED_TRACE(host.toStdString());
        for (const HttpRequest& call : catalogueCalls(origin(host, foreign.port())))
            EXPECT_TRUE(awaitError<HttpError>(support.client->request(call)).has_value()) << call.url.path().toStdString();
        EXPECT_EQ(requestsIn(foreign.received()), 0) << "requests that reached the other user's listener";
        const qsizetype before = own.received().size();
        for (const HttpRequest& call : catalogueCalls(origin(host, own.port())))
            EXPECT_NO_THROW(EXPECT_EQ(awaitValue(support.client->request(call)).body, "[]"));
        EXPECT_EQ(own.received().size(), before + 3);
    }
}

// A plain-http host elsewhere that redirects to a port of this computer: each hop is judged as
// the first, so another user's listener there gets nothing, and this user's own serves it.
TEST(HttpClientLocalService, EachHopOfARedirectIsJudgedAgain)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    const std::optional<QHostAddress> outside = addressOutsideLoopback();
    if (!outside)
        GTEST_SKIP() << "no address outside loopback to stand for another computer";
    NetworkingSupport support;
    ForeignListener foreign(true);
    ASSERT_NE(foreign.port(), 0);
    FixtureServer own;
    own.setReply("/landing", {200, "landed"});
    const auto redirect = [](const QUrl& target) {
        return "HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded() + "\r\nContent-Length: 0\r\n\r\n";
    };
    // The machine's own address, served by this user, is judged as another computer's.
    const AnotherHost standIn(*outside);
    RawServer toForeign(redirect(QUrl(origin("127.0.0.1", foreign.port()) + "/api/v1/sections")), true, *outside);
    RawServer toOwn(redirect(own.url("/landing")), true, *outside);
    ConsoleCapture capture;
    for (const HttpRequest& call : catalogueCalls(origin(outside->toString(), toForeign.port())))
        EXPECT_TRUE(awaitError<HttpError>(support.client->request(call)).has_value()) << call.url.path().toStdString();
    EXPECT_EQ(toForeign.received().size(), 3) << "the host elsewhere is asked";
    EXPECT_EQ(requestsIn(foreign.received()), 0) << "requests that reached the other user's listener";
    EXPECT_EQ(capture.lines(), QStringList{loopbackRefusal(foreign.port())});

    for (const HttpRequest& call : catalogueCalls(origin(outside->toString(), toOwn.port())))
        EXPECT_NO_THROW(EXPECT_EQ(awaitValue(support.client->request(call)).body, "landed"));
    EXPECT_EQ(own.requests().size(), 3);
}

// After a POST, a 301, 302 or 303 fetches its target with a GET and no body, as browsers do; a
// 307 or 308 sends the POST again, body and all.
TEST_F(HttpClientTest, ARedirectAfterAPostKeepsItsMethodOnlyWhenTold)
{
    server.setReply("/landing", {200, "landed"});
    for (const auto& [status, method] : std::vector<std::pair<int, QByteArray>>{
             {301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}}) {
        SCOPED_TRACE(status);
        const QByteArray path = "/moved/" + QByteArray::number(status);
        server.setReply(path, {status, {}, Behaviour::respond, {{"Location", "/landing"}}});
        HttpRequest posted = get(QString::fromLatin1(path));
        posted.method = "POST";
        posted.body = R"({"event": "shown"})";
        posted.headers = {{"Content-Type", "application/json"}, {"X-Trace", "t-1"}};
        EXPECT_EQ(awaitValue(support.client->request(posted)).body, "landed");
        const FixtureServer::Request landed = server.requests().last();
        EXPECT_EQ(landed.path, "/landing");
        EXPECT_EQ(landed.method, method);
        EXPECT_EQ(landed.body, method == "POST" ? posted.body : QByteArray());
        EXPECT_EQ(landed.hasHeader("Content-Type"), method == "POST");
        EXPECT_EQ(landed.header("X-Trace"), "t-1");
    }
}

// A port handed between two real users, the kernel asked each time (no tables given): nothing
// reaches either of the other user's listeners, and this user's own listener between them gets
// every call.
TEST(HttpClientLocalService, APortHandedBetweenUsersIsJudgedByTheKernelEachTime)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    NetworkingSupport support;
    ConsoleCapture capture;
    ForeignListener first(true);
    const quint16 port = first.port();
    ASSERT_NE(port, 0);
    const auto refused = [&] {
        for (const HttpRequest& call : catalogueCalls(origin("127.0.0.1", port)))
            EXPECT_TRUE(awaitError<HttpError>(support.client->request(call)).has_value()) << call.url.path().toStdString();
    };
    refused();
    first.stopListening();
    {
        RawServer own("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]", true, QHostAddress(QHostAddress::LocalHost), port);
        ASSERT_EQ(own.port(), port);
        for (const HttpRequest& call : catalogueCalls(origin("127.0.0.1", port)))
            EXPECT_NO_THROW(EXPECT_EQ(awaitValue(support.client->request(call)).body, "[]"));
        EXPECT_EQ(own.received().size(), 3);
    }
    ForeignListener second(true, port);
    ASSERT_EQ(second.port(), port);
    refused();
    EXPECT_EQ(requestsIn(first.received()), 0);
    EXPECT_EQ(requestsIn(second.received()), 0);
    // The port was this user's for less than a minute between the two: one refusal, said once.
    EXPECT_EQ(capture.lines(), QStringList({loopbackRefusal(port)}));
}

// Requests to one origin share at most six connections at once, as in QtNetwork's pool, counted
// where the server takes them: the rest wait, first made first served, and one disposed while it
// waits is never sent. Another origin's requests do not wait behind them.
TEST(HttpClientCheckedConnection, ConnectionsToOneOriginAreBoundedAndTheRestWait)
{
    NetworkingSupport support;
    FixtureServer server;
    server.setReply("/held", {200, "late", Behaviour::hold});
    FixtureServer other;
    other.setReply("/now", {200, "now"});
    int delivered = 0;
    std::vector<rx::Disposable> subscriptions;
    for (int i = 0; i < 10; ++i) {
        HttpRequest request;
        request.url = server.url(QStringLiteral("/held?n=%1").arg(i));
        subscriptions.push_back(support.client->request(request).subscribe([&](const HttpResponse&) { ++delivered; }));
    }
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 6; }));
    EXPECT_FALSE(waitUntil([&] { return server.pending() > 6; }, std::chrono::milliseconds(300)));
    HttpRequest elsewhere;
    elsewhere.url = other.url("/now");
    EXPECT_EQ(awaitValue(support.client->request(elsewhere)).body, "now");

    subscriptions[7].dispose();
    // Each answer released makes room for the next waiting.
    ASSERT_TRUE(waitUntil([&] {
        server.release();
        return delivered == 9;
    }));
    QStringList targets;
    for (const FixtureServer::Request& request : server.requests())
        targets.append(QString::fromLatin1(request.target));
    EXPECT_EQ(targets.mid(6).join(' ').toStdString(), "/held?n=6 /held?n=8 /held?n=9");
    targets.sort();
    EXPECT_EQ(targets.mid(0, 6).join(' ').toStdString(), "/held?n=0 /held?n=1 /held?n=2 /held?n=3 /held?n=4 /held?n=5");
}

namespace {

// The most connections to `port` established at once, sampled from a thread of its own while
// this lives: server sides as the kernel lists them, each while its client's end is open too (a
// client that let go of its end is done with the connection, though its close may not have been
// taken in at the server's end yet).
class ServerSideConnections {
public:
    explicit ServerSideConnections(quint16 port)
        : port_(':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0')), thread_([this] { watch(); })
    {
    }
    ~ServerSideConnections()
    {
        stop_ = true;
        thread_.join();
    }
    ServerSideConnections(const ServerSideConnections&) = delete;
    ServerSideConnections& operator=(const ServerSideConnections&) = delete;

    int most() const { return most_; }

private:
    void watch()
    {
        while (!stop_) {
            QFile table(QStringLiteral("/proc/net/tcp"));
            if (!table.open(QIODevice::ReadOnly))
                return;
            // Established ends, by local and remote endpoint.
            QSet<QPair<QByteArray, QByteArray>> ends;
            for (const QByteArray& line : table.readAll().split('\n')) {
                const QList<QByteArray> columns = line.simplified().split(' ');
                if (columns.size() > 3 && columns[3] == "01")
                    ends.insert({columns[1], columns[2]});
            }
            int count = 0;
            for (const auto& [local, remote] : ends)
                if (local.endsWith(port_) && ends.contains({remote, local}))
                    ++count;
            most_ = std::max(most_.load(), count);
        }
    }

    const QByteArray port_;
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0};
    std::thread thread_;
};

// Counts the refusals the endpoint rules post while it lives.
struct RefusalCounter {
    int refusals = 0;
    rx::DisposeBag bag;

    RefusalCounter()
    {
        NotificationCenter::defaultCenter()
            .notifications(endpointRefusedNotification)
            .subscribe([this](const Notification&) { ++refusals; })
            .disposed(bag);
    }
};

} // namespace

// A burst of requests to this user's own service, the program, which holds 256 connections and
// closes newcomers beyond: every request is served, over at most six connections at once.
TEST(HttpClientLocalService, ABurstOfRequestsToTheUsersOwnServiceIsServedWhole)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << qPrintable(service.output());
    NetworkingSupport support;
    ConsoleCapture capture;
    RefusalCounter posted;
    for (const int count : {300, 500}) {
        SCOPED_TRACE(count);
        const ServerSideConnections connections(quint16(service.baseUrl().port()));
        int served = 0;
        QStringList failures;
        std::vector<rx::Disposable> subscriptions;
        for (int i = 0; i < count; ++i) {
            HttpRequest request;
            request.url = service.baseUrl().resolved(QUrl(QStringLiteral("api/v1/sections")));
            subscriptions.push_back(support.client->request(request).subscribe(
                [&](const HttpResponse& response) {
                    if (response.statusCode == 200)
                        ++served;
                    else
                        failures.append(QStringLiteral("status %1").arg(response.statusCode));
                },
                [&](std::exception_ptr error) { failures.append(describe(error)); }));
        }
        ASSERT_TRUE(waitUntil([&] { return served + failures.size() == count; }, std::chrono::seconds(120)));
        EXPECT_EQ(served, count) << failures.size() << " failed, the first saying: " << failures.value(0).toStdString();
        EXPECT_LE(connections.most(), 6);
    }
    EXPECT_EQ(posted.refusals, 0);
    EXPECT_EQ(capture.lines().join('\n').toStdString(), "");
}

namespace {

// Raises the soft limit on open descriptors to `wanted`, as far as the hard limit allows, while it
// lives; a process started meanwhile keeps it.
class RaisedDescriptorLimit {
public:
    explicit RaisedDescriptorLimit(rlim_t wanted)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit raised = saved_;
        raised.rlim_cur = std::max(saved_.rlim_cur, std::min(saved_.rlim_max, wanted));
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    ~RaisedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    RaisedDescriptorLimit(const RaisedDescriptorLimit&) = delete;
    RaisedDescriptorLimit& operator=(const RaisedDescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace

// Connections this user's service closes as it takes them fail as closed, whether closed before
// the request went out or after: nothing says another user listens, and no refusal is posted.
// The service makes room for a newcomer beyond what one user may hold only from that user's
// connections with no work begun, and a request under way counts as work for its first 2 s. So
// the test fills what the service lets this user hold with requests under way and makes its calls
// within those 2 s; a round that takes longer shows nothing and is run again.
TEST(HttpClientLocalService, AConnectionTheServiceClosesIsReportedAsClosed)
{
    constexpr auto requestCountsAsWork = std::chrono::seconds(2);
    // Each connection the service holds for this user is a descriptor here as well as there: the
    // soft limit is raised up to 4,096 for both (the service keeps the limit it starts with), and
    // what the service then lets one user hold is found below, not assumed.
    const RaisedDescriptorLimit descriptors(4096);
    constexpr int calls = 48;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ServiceProgram service;
        ASSERT_FALSE(service.baseUrl().isEmpty()) << qPrintable(service.output());
        const QUrl base = service.baseUrl();
        const QByteArray categories =
            "GET /api/v1/categories HTTP/1.1\r\nHost: " + base.authority().toLatin1() + "\r\n\r\n";
        // Each connection is answered, then begins a request it never finishes. Opened a batch at a
        // time until the service closes one as it comes: those answered are all it lets this user hold.
        const auto begun = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (bool full = false; !full;) {
            ASSERT_LT(held.size(), 1024U) << "the service closed none of this user's connections";
            std::vector<std::pair<std::unique_ptr<QTcpSocket>, QByteArray>> batch(16);
            for (auto& [socket, answer] : batch) {
                socket = std::make_unique<QTcpSocket>();
                socket->connectToHost(QHostAddress::LocalHost, quint16(base.port()));
                socket->write(categories + "G");
            }
            for (auto& [socket, answer] : batch) {
                ASSERT_TRUE(waitUntil([&] {
                    answer += socket->readAll();
                    return answer.contains("\r\n\r\n") || socket->state() == QAbstractSocket::UnconnectedState;
                }));
                if (answer.startsWith("HTTP/1.1 200")) {
                    held.push_back(std::move(socket));
                } else {
                    ASSERT_EQ(socket->error(), QAbstractSocket::RemoteHostClosedError)
                        << socket->errorString().toStdString();
                    full = true;
                }
            }
        }

        NetworkingSupport support;
        ConsoleCapture capture;
        RefusalCounter posted;
        int closed = 0;
        int ended = 0;
        QStringList otherwise;
        std::vector<rx::Disposable> subscriptions;
        for (int i = 0; i < calls; ++i) {
            HttpRequest request;
            request.url = base.resolved(QUrl(QStringLiteral("api/v1/sections")));
            subscriptions.push_back(support.client->request(request).subscribe(
                [&](const HttpResponse&) { ++ended; },
                [&](std::exception_ptr error) {
                    ++ended;
                    const QString said = describe(error);
                    if (said.contains(QLatin1String("closed")))
                        ++closed;
                    else
                        otherwise.append(said);
                }));
        }
        ASSERT_TRUE(waitUntil([&] { return ended == calls; }));
        if (std::chrono::steady_clock::now() - begun >= requestCountsAsWork)
            continue;
        EXPECT_EQ(closed, calls) << held.size() << " connections held";
        EXPECT_EQ(otherwise.join('\n').toStdString(), "");
        EXPECT_EQ(posted.refusals, 0);
        EXPECT_EQ(capture.lines().join('\n').toStdString(), "");
        return;
    }
    FAIL() << "no round took less than the " << requestCountsAsWork.count() << " s a request under way counts as work";
}
