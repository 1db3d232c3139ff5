/*
 * Checks how a Provider turns catalogue targets into HTTP requests and answers into values or
 * errors, and which addresses and listeners it will talk to. The ProviderTest cases share a
 * fixture: a local server with scripted replies, a client on virtual time and a token that a test
 * can change between calls. The VeloraConst cases work on process-wide state, the environment
 * variable and the recorded address file, which a scope object resets first. The ProviderListener
 * cases turn on which user owns the socket at the other end, using either a real second user or
 * substituted socket tables.
 */
#include "support/StreamAwait.h"
#include "CatalogueFixture.h"
#include "NetworkingSupport.h"
#include "support/FixtureServer.h"
#include "support/ForeignListener.h"
#include "support/TestSupport.h"

#include "Model/Collection.h"
#include "Model/Section.h"
#include "Networking/Map.h"
#include "Networking/Provider.h"
#include "Networking/RxVeloraProviderError.h"
#include "Networking/VeloraConst.h"
#include "foundation/EndpointPolicy.h"
#include "rx/BehaviorSubject.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::test;
using Behaviour = FixtureServer::Behaviour;

namespace {

class ProviderTest : public ::testing::Test {
protected:
    FixtureServer server;
    NetworkingSupport support;
    // Starts with a token, so a test that never calls onNext makes signed-in calls.
    rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    // Built from the token, the client and the server's address, so it has to stay declared below
    // all three.
    Provider provider{token.asObservable(), support.client, server.url("/catalogue")};

    // Scripts an empty object for `path`, runs the call to its end and returns the request as the
    // server saw it. The count must grow by exactly one, so a target that sent a second request
    // would fail here as well.
    FixtureServer::Request sent(const Velora& target, const QByteArray& path)
    {
        server.setReply(path, {200, "{}"});
        const auto before = server.requests().size();
        await(provider.request(target));
        EXPECT_EQ(server.requests().size(), before + 1);
        return server.requests().last();
    }
};

// One row of the table: the target to call and what must reach the server for it. sentTarget is
// the request target as sent, still percent-encoded and with its query.
struct TargetCase {
    Velora target;
    QByteArray method;
    QByteArray sentTarget;
    QByteArray body;
    bool carriesToken;
};

} // namespace

TEST_F(ProviderTest, TargetsFollowTheProtocolAndCarryTheTokenOnlyWhereDocumented)
{
    // Ids and queries are encoded so that they can't change the URL's shape: "c/1" becomes c%2F1
    // and stays one path segment, and the "&" of the search becomes %26 and doesn't start a second
    // parameter. The edit gets b, a but must send a, b. Search is the one row that goes out
    // without the token.
    const std::vector<TargetCase> cases{
        {Velora::sections(), "GET", "/catalogue/api/v1/sections", "", true},
        {Velora::section("s 1"), "GET", "/catalogue/api/v1/sections/s%201", "", true},
        {Velora::categories(), "GET", "/catalogue/api/v1/categories", "", true},
        {Velora::category("c/1"), "GET", "/catalogue/api/v1/categories/c%2F1", "", true},
        {Velora::collection("cln"), "GET", "/catalogue/api/v1/collections/cln", "", true},
        {Velora::image("img"), "GET", "/catalogue/api/v1/images/img", "", true},
        {Velora::favorites(), "GET", "/catalogue/api/v1/favorites", "", true},
        {Velora::like("cln"), "PUT", "/catalogue/api/v1/collections/cln/like", "", true},
        {Velora::unlike("cln"), "DELETE", "/catalogue/api/v1/collections/cln/like", "", true},
        {Velora::editLikes("cln", {"b", "a"}, {"c"}), "POST", "/catalogue/api/v1/collections/cln/likes",
         R"({"delete":["c"],"insert":["a","b"]})", true},
        {Velora::search("blue & sea"), "GET", "/catalogue/api/v1/search?query=blue%20%26%20sea", "", false},
    };
    for (const TargetCase& c : cases) {
        // Replies are set by path alone, so the search target is cut at its "?". Where there is
        // none, indexOf gives -1 and the whole target is the path.
        const QByteArray path = c.sentTarget.left(c.sentTarget.indexOf('?') < 0 ? c.sentTarget.size() : c.sentTarget.indexOf('?'));
        const FixtureServer::Request request = sent(c.target, path);
        SCOPED_TRACE(c.sentTarget.constData());
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.sentTarget);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.header("authorization"), c.carriesToken ? "Bearer secret-token" : "");
    }
}

TEST_F(ProviderTest, CatalogueRequestsAreCountedAsTasks)
{
    // Has to exist before the call, since it counts only what is posted after it subscribed.
    TaskCounter tasks;
    sent(Velora::sections(), "/catalogue/api/v1/sections");
    EXPECT_EQ(tasks.resumed, 1);
    EXPECT_EQ(tasks.completed, 1);
}

TEST_F(ProviderTest, FollowsTheLatestToken)
{
    // One provider serves all three steps, so a token read once at its construction would fail
    // here.
    token.onNext(std::nullopt);
    EXPECT_FALSE(sent(Velora::favorites(), "/catalogue/api/v1/favorites").hasHeader("authorization"));
    token.onNext(QString("renewed"));
    EXPECT_EQ(sent(Velora::favorites(), "/catalogue/api/v1/favorites").header("authorization"), "Bearer renewed");
    // An optional that holds a null string counts as no token: the header is left out, not sent
    // with nothing after "Bearer".
    token.onNext(QString());
    EXPECT_FALSE(sent(Velora::collection("c"), "/catalogue/api/v1/collections/c").hasHeader("authorization"));
}

TEST_F(ProviderTest, FailuresBecomeProviderErrors)
{
    using Kind = RxVeloraProviderError::Kind;
    server.setReply("/catalogue/api/v1/sections/unauthorized", {401, R"({"error": "token"})"});
    server.setReply("/catalogue/api/v1/sections/down", {502, "bad gateway"});
    server.setReply("/catalogue/api/v1/sections/reset", {200, "{}", Behaviour::fail});
    server.setReply("/catalogue/api/v1/sections/cut", {200, QByteArray(2000, ' '), Behaviour::truncate});
    // "missing" has no reply set and gets the server's 404. "cut" is announced as 200 but its body
    // breaks off, so it counts as a transport failure. Transport errors carry status 0, as no
    // complete answer came.
    const std::vector<std::tuple<QString, Kind, int>> cases{
        {"unauthorized", Kind::status, 401}, {"down", Kind::status, 502}, {"missing", Kind::status, 404},
        {"reset", Kind::transport, 0},       {"cut", Kind::transport, 0},
    };
    for (const auto& [id, kind, status] : cases) {
        const auto error = awaitError<RxVeloraProviderError>(provider.request(Velora::section(id)));
        ASSERT_TRUE(error) << qPrintable(id);
        EXPECT_EQ(error->kind(), kind) << qPrintable(id);
        EXPECT_EQ(error->statusCode(), status) << qPrintable(id);
    }
    // The error keeps the answer's body, so a caller can still read the reason the service gave.
    const auto body = awaitError<RxVeloraProviderError>(provider.request(Velora::section("unauthorized")));
    EXPECT_EQ(body->body(), R"({"error": "token"})");

    server.setReply("/catalogue/api/v1/sections/held", {200, "{}", Behaviour::hold});
    auto held = provider.request(Velora::section("held"));
    std::optional<RxVeloraProviderError::Kind> timedOut;
    // Subscribed by hand because the test must go on while the call is open: the reply is held,
    // and the call ends only when the test moves the clock.
    rx::Disposable subscription = held.subscribe([](const Response&) {}, [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const RxVeloraProviderError& e) {
            timedOut = e.kind();
        }
    });
    // The request has to be at the server before the clock moves; otherwise the test wouldn't show
    // that a call in flight times out. The sixty seconds are virtual and cost no real waiting.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    support.scheduler->advanceBy(std::chrono::seconds(60));
    EXPECT_EQ(timedOut, Kind::timeout);
}

TEST_F(ProviderTest, DisposalCancelsTheRequest)
{
    server.setReply("/catalogue/api/v1/favorites", {200, "[]", Behaviour::hold});
    bool delivered = false;
    // The disposable belongs to the mapped stream, so disposing it has to reach through map to the
    // request underneath.
    rx::Disposable subscription = map<std::vector<Collection>>(provider.request(Velora::favorites()))
                                      .subscribe([&](const std::vector<Collection>&) { delivered = true; });
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    subscription.dispose();
    // Disposal must do more than silence the subscriber: the server has to see the request given
    // up.
    EXPECT_TRUE(waitUntil([&] { return server.abandoned() == 1; }));
    // Lets the held answer go after the disposal and runs the event loop once, so that a late
    // delivery would show in `delivered`.
    server.release();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST_F(ProviderTest, MapDecodesOneOrManyAndFailsOnBadDocuments)
{
    server.setReply("/catalogue/api/v1/sections",
                    {200, R"([{"id": "s", "style": "grid", "segments": []}, {"id": "t", "style": "carousel",
                              "segments": []}])"});
    server.setReply("/catalogue/api/v1/sections/s", {200, R"({"id": "s", "style": "grid", "segments": []})"});
    // Well-formed JSON with a style that Section doesn't know. The request itself succeeds, so the
    // failure has to come from map, as a DecodingError and not a provider error.
    server.setReply("/catalogue/api/v1/sections/bad", {200, R"({"id": "s", "style": "spiral", "segments": []})"});

    const auto all = awaitValue(map<std::vector<Section>>(provider.request(Velora::sections())));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].id(), "t");
    EXPECT_EQ(awaitValue(map<Section>(provider.request(Velora::section("s")))).style(), Section::Style::grid);
    EXPECT_TRUE(awaitError<DecodingError>(map<Section>(provider.request(Velora::section("bad")))));
    EXPECT_TRUE(awaitError<DecodingError>(map<Section>(provider.request(Velora::sections()))))
        << "a list where one entity belongs";
}

// Keeps VELORA_CATALOGUE_URL as it was and the XDG folders temporary for one test.
struct CatalogueAddressScope {
    // `saved` has already read the variable here, since member initialisers run before the
    // constructor's body.
    CatalogueAddressScope() { qunsetenv("VELORA_CATALOGUE_URL"); }
    ~CatalogueAddressScope()
    {
        // Null means the variable wasn't set at all. One that was set but empty gives an empty,
        // non-null array and is put back as such.
        if (saved.isNull())
            qunsetenv("VELORA_CATALOGUE_URL");
        else
            qputenv("VELORA_CATALOGUE_URL", saved);
    }
    const QByteArray saved = qgetenv("VELORA_CATALOGUE_URL");
    TemporaryXdgDirs dirs;
};

TEST(VeloraConst, BaseUrlComesFromTheEnvironmentOrTheLocalServer)
{
    // Starts with the variable unset and fresh folders, so no recorded address can stand in for
    // the default one.
    const CatalogueAddressScope scope;
    ApiTarget local = VeloraConst::target();
    EXPECT_EQ(local.rawValue, "local");
    EXPECT_EQ(local.baseUrl, VeloraConst::defaultBaseUrl());
    EXPECT_EQ(local.sharePath, "http://127.0.0.1:8470/share");
    EXPECT_EQ(local.loginPath, "http://127.0.0.1:8470/account");

    // https anywhere; plain http only on this computer.
    for (const auto& [value, base] : std::vector<std::pair<const char*, const char*>>{
             {"https://catalogue.example/v2", "https://catalogue.example/v2/"},
             {"http://127.0.0.1:9100", "http://127.0.0.1:9100/"},
             {"http://localhost:9100/c/", "http://localhost:9100/c/"},
             {"http://[::1]:9100", "http://[::1]:9100/"}}) {
        SCOPED_TRACE(value);
        qputenv("VELORA_CATALOGUE_URL", value);
        // A new capture for each value, made before the address is read, so that a notice about
        // this value would be caught. Accepted addresses must print nothing.
        test::ConsoleCapture capture;
        const ApiTarget custom = VeloraConst::target();
        EXPECT_EQ(custom.rawValue, "custom");
        // The base gains a closing slash if it lacks one: ".../v2" becomes ".../v2/", while
        // ".../c/" stays as it is.
        EXPECT_EQ(custom.baseUrl, QUrl(base));
        EXPECT_TRUE(capture.lines().isEmpty());
    }
    qputenv("VELORA_CATALOGUE_URL", "https://catalogue.example/v2");
    const ApiTarget custom = VeloraConst::target();
    // The path in the base is kept: v2/ and api/v1/sections join to /v2/api/v1/sections. The share
    // address is built below v2 in the same way.
    EXPECT_EQ(Velora::sections().url(custom.baseUrl), QUrl("https://catalogue.example/v2/api/v1/sections"));
    EXPECT_EQ(custom.sharePath, "https://catalogue.example/v2/share");

    // Anything else: the local server, and one line however often it is read.
    const QString notWeb = "VELORA_CATALOGUE_URL is not an http or https URL; the catalogue at http://127.0.0.1:8470/ is used";
    const QString plain = "VELORA_CATALOGUE_URL names plain http to another computer, where the account token would "
                          "travel unencrypted; the catalogue at http://127.0.0.1:8470/ is used";
    // Two reasons give two messages. The first covers other schemes, text that is no URL, a
    // missing host and an unclosed IPv6 bracket. The second covers a proper http URL to another
    // host: a private network address counts as another computer, and "localhost.example" merely
    // begins like localhost, so the whole host name has to be compared.
    for (const auto& [unusable, line] : std::vector<std::pair<const char*, QString>>{
             {"file:///tmp/catalogue", notWeb}, {"not a url", notWeb}, {"http://", notWeb},
             {"ftp://127.0.0.1/x", notWeb}, {"http://[::1", notWeb}, {"http://catalogue.example/v2", plain},
             {"http://192.168.1.20:8470/", plain}, {"http://localhost.example/", plain}}) {
        SCOPED_TRACE(unusable);
        qputenv("VELORA_CATALOGUE_URL", unusable);
        test::ConsoleCapture capture;
        for (int read = 0; read < 3; ++read) {
            const ApiTarget fallback = VeloraConst::target();
            EXPECT_EQ(fallback.rawValue, "local");
            EXPECT_EQ(fallback.baseUrl, VeloraConst::defaultBaseUrl());
        }
        // Three reads give one line, yet the next value expects its line again even where the
        // wording is the same. The notice therefore can't be held back by its text alone.
        EXPECT_EQ(capture.lines(), QStringList{line});
    }
}

// Writes the recorded address file with `mode`.
void record(const QByteArray& text, QFileDevice::Permissions mode)
{
    // A failed ASSERT in this helper leaves only the helper; the calling test is marked as failed
    // but runs on.
    QFile file(VeloraConst::recordedAddressFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Set after writing, because a newly created file first gets its mode from the process's
    // umask.
    ASSERT_TRUE(file.setPermissions(mode));
}

TEST(VeloraConst, TheRecordedAddressOfTheUsersOwnServiceIsUsedOnlyWhenNoOneElseCanHaveWrittenIt)
{
    const CatalogueAddressScope scope;
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The address ends in a line break, which the reader has to drop.
    record("http://127.0.0.1:39217/\n", own);
    ApiTarget local = VeloraConst::target();
    EXPECT_EQ(local.rawValue, "local");
    EXPECT_EQ(local.baseUrl, QUrl("http://127.0.0.1:39217/")) << "not the default port";
    EXPECT_EQ(local.loginPath, "http://127.0.0.1:39217/account");
    // The catalogue named in the environment still comes first.
    qputenv("VELORA_CATALOGUE_URL", "https://catalogue.example/");
    EXPECT_EQ(VeloraConst::target().baseUrl, QUrl("https://catalogue.example/"));
    // Unset again, or the environment would win and the recorded file below would never be looked
    // at.
    qunsetenv("VELORA_CATALOGUE_URL");

    const QString path = VeloraConst::recordedAddressFile();
    // Builds the expected notice: the file's path, the reason, then the address used in its place.
    const auto refused = [&](const QString& why) { return path + " " + why + "; the catalogue at http://127.0.0.1:8470/ is used"; };
    // Shared by three rows below: a host elsewhere, https instead of http, and an address that
    // gives no port.
    const QString foreign = refused("names no plain http address of this computer");
    const QString owner = QString::number(geteuid());
    struct Case {
        const char* name;
        QByteArray text;
        QFileDevice::Permissions mode;
        QString line;
    };
    // In the first two rows the address itself would do, so the mode alone causes the refusal:
    // 0600 with group write is 0620, with write for others 0602. In the rows after them the mode
    // is right and the text is refused. A bare "?" counts as a query even with nothing after it.
    for (const Case& refusal : std::vector<Case>{
             {"group may write", "http://127.0.0.1:39218/", own | QFileDevice::WriteGroup,
              refused("is not the user's own or others may change it (owner " + owner + ", mode 0620)")},
             {"anyone may write", "http://127.0.0.1:39219/", own | QFileDevice::WriteOther,
              refused("is not the user's own or others may change it (owner " + owner + ", mode 0602)")},
             {"another computer", "http://catalogue.example:39220/", own, foreign},
             {"not http", "https://127.0.0.1:39221/", own, foreign},
             {"no port", "http://127.0.0.1/", own, foreign},
             {"a query and a fragment", "http://127.0.0.1:39224/x/y/?q=1#f", own,
              refused("names an address with a query or fragment")},
             {"an empty query", "http://127.0.0.1:39225/x/?", own, refused("names an address with a query or fragment")},
             {"a fragment", "http://127.0.0.1:39226/#f", own, refused("names an address with a query or fragment")}}) {
        SCOPED_TRACE(refusal.name);
        record(refusal.text, refusal.mode);
        test::ConsoleCapture capture;
        // Read twice with one line expected: the notice isn't repeated while the file stays as it
        // is. The next row rewrites the file and expects its own line, even if the wording is the
        // same.
        EXPECT_EQ(VeloraConst::target().baseUrl, VeloraConst::defaultBaseUrl());
        EXPECT_EQ(VeloraConst::target().baseUrl, VeloraConst::defaultBaseUrl());
        EXPECT_EQ(capture.lines(), QStringList{refusal.line});
    }

    // The program's requests, with the token, go to the recorded service; a listener on the
    // default port (another user's, say) hears nothing.
    FixtureServer service;
    // No /catalogue in the path, as the address recorded next is the server's root.
    service.setReply("/api/v1/favorites", {200, "[]"});
    record(QStringLiteral("http://127.0.0.1:%1/\n").arg(service.url().port()).toUtf8(), own);
    QTcpServer squatter;
    // May fail when some other program already holds the default port. The checks on the squatter
    // are then passed over, and only the recorded service's side is tested.
    const bool squatting = squatter.listen(QHostAddress::LocalHost, quint16(VeloraConst::defaultBaseUrl().port()));
    {
        NetworkingSupport support;
        const rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
        // Given no address, so it takes the recorded one; the file therefore has to be written
        // before this point.
        Provider provider(token.asObservable(), support.client);
        await(provider.request(Velora::favorites()));
    }
    ASSERT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().header("Authorization"), "Bearer secret-token");
    // Other programs of a parallel test run may call the default port too: none may carry the token.
    if (squatting) {
        // Lets the event loop take in waiting connections, so that nextPendingConnection can hand
        // them out.
        QCoreApplication::processEvents();
        while (QTcpSocket* caller = squatter.nextPendingConnection()) {
            // Waits up to two seconds for a caller's bytes; one that connects and stays silent is
            // then read as empty.
            caller->waitForReadyRead(2000);
            EXPECT_FALSE(caller->readAll().contains("secret-token"));
        }
    }

    // A link to a file of the user's own is not the file.
    QFile::remove(path);
    const QString target = scope.dirs.root() + "/elsewhere";
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("http://127.0.0.1:39222/");
    }
    // The file behind the link has the accepted mode and owner, so the refusal can only come from
    // the path being a link.
    QFile::setPermissions(target, own);
    ASSERT_TRUE(QFile::link(target, path));
    {
        test::ConsoleCapture capture;
        EXPECT_EQ(VeloraConst::target().baseUrl, VeloraConst::defaultBaseUrl()) << "a symbolic link";
        EXPECT_TRUE(capture.contains("cannot be opened as a file"));
    }
    // Removes the link and leaves its target. Without this, record would open the path through the
    // link and write to the other file.
    QFile::remove(path);

    // A file another user owns; only root can make one here.
    if (geteuid() == 0) {
        record("http://127.0.0.1:39223/", own);
        // The mode stays 0600, so the owner alone decides. Root can read the file whoever owns it,
        // so the refusal must come from the ownership check and not from a failed open.
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        test::ConsoleCapture capture;
        EXPECT_EQ(VeloraConst::target().baseUrl, VeloraConst::defaultBaseUrl()) << "another user's file";
        EXPECT_TRUE(capture.contains("owner 65534, mode 0600"));
    }
}

TEST(ProviderListener, NothingGoesToALoopbackPortAnotherUserListensOn)
{
    NetworkingSupport support;
    const rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    FixtureServer own;
    own.setReply("/api/v1/favorites", {200, "[]"});
    {
        // Shows first that a loopback listener of the same user is served, token included, so the
        // refusals below can't come from turning down every loopback port.
        Provider provider(token.asObservable(), support.client, own.url("/"));
        await(provider.request(Velora::favorites()));
    }
    ASSERT_EQ(own.requests().size(), 1);
    EXPECT_EQ(own.requests().first().header("Authorization"), "Bearer secret-token") << "a listener of this process";

    // The first half has run by now, so a run without root still checks the user's own listener.
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    test::ConsoleCapture capture;
    Provider provider(token.asObservable(), support.client, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port())));
    // Reads as well as account calls: the screens take the transport error as the service offline.
    for (const Velora& call : {Velora::sections(), Velora::search("sea"), Velora::favorites(), Velora::like("cln"),
                               Velora::editLikes("cln", {"a"}, {})}) {
        const auto error = awaitError<RxVeloraProviderError>(provider.request(call));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), RxVeloraProviderError::Kind::transport);
    }
    // Not even a request line may arrive: the check has to come before the first byte is written,
    // not just before the token.
    EXPECT_EQ(foreign.received().toStdString(), "");
    // Five calls were refused, but the notice for this port is printed once.
    EXPECT_EQ(capture.lines(), QStringList{loopbackRefusal(foreign.port())});
}

// Reads the kernel's tables as they are, counting the reads.
struct CountedTables {
    int reads = 0;

    CountedTables()
    {
        // The source is process-wide and holds this, so one such object at a time can be in use,
        // and it must stay where it was built.
        setSocketTablesSource([this] {
            ++reads;
            QFile tcp(QStringLiteral("/proc/net/tcp"));
            QFile tcp6(QStringLiteral("/proc/net/tcp6"));
            tcp.open(QIODevice::ReadOnly);
            tcp6.open(QIODevice::ReadOnly);
            // Both tables are needed: a socket opened for IPv6 is listed in tcp6 even when it also
            // takes IPv4 connections.
            return SocketTables{tcp.readAll(), tcp6.readAll()};
        });
    }
    // Takes back the source that points to this object; a later check would otherwise call into a
    // destroyed one.
    ~CountedTables() { setSocketTablesSource({}); }
};

TEST(ProviderListener, EachCallIsCheckedOnceOnItsOwnConnection)
{
    NetworkingSupport support;
    const rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    FixtureServer own;
    own.setReply("/api/v1/favorites", {200, "[]"});
    own.setReply("/api/v1/sections", {200, "[]"});
    Provider provider(token.asObservable(), support.client, own.url("/"));
    const CountedTables tables;
    EXPECT_NO_THROW(awaitValue(provider.request(Velora::favorites())));
    // Exactly one read for a call: none would mean that it went out unchecked. The second call
    // must bring the count to 2, so a result remembered from the first isn't enough, though the
    // server is the same.
    EXPECT_EQ(tables.reads, 1);
    EXPECT_NO_THROW(awaitValue(provider.request(Velora::sections())));
    EXPECT_EQ(tables.reads, 2);
    ASSERT_EQ(own.requests().size(), 2);
    EXPECT_EQ(own.requests().last().header("Authorization"), "Bearer secret-token");
}

namespace {

// A catalogue port that changes hands, as the rule on this computer sees it: the kernel's tables it
// reads are the real ones with the owner of each socket of the port replaced. The listener is
// the current owner's; each connection stays with the owner it went to, as when another user
// listened there and kept its connections open after letting the port go. Every request is
// answered 200 "[]" on a connection kept alive, and what each connection carried is kept.
class HandedOverPort {
public:
    struct Connection {
        uint owner;
        QByteArray received;
    };

    explicit HandedOverPort(uint owner) : owner_(owner)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // The handler keeps an index and not a reference, because push_back may move the
                // vector's elements.
                const auto index = connections_.size();
                connections_.push_back({owner_, {}});
                // Records the owner at the moment of acceptance, under the client's port, which is
                // how tables() finds the connection again.
                accepted_.insert(socket->peerPort(), owner_);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] { answer(*socket, index); });
            }
        });
        setSocketTablesSource([this] { return tables(); });
    }

    ~HandedOverPort() { setSocketTablesSource({}); }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }
    // Changes the listener's owner and that of connections accepted from now on; earlier ones keep
    // theirs.
    void handOver(uint owner) { owner_ = owner; }
    const std::vector<Connection>& connections() const { return connections_; }

private:
    void answer(QTcpSocket& socket, size_t index)
    {
        QByteArray& received = connections_[index].received;
        // Bytes pile up for the connection's whole life, as a head may arrive in pieces and the
        // test later searches all of it.
        received += socket.readAll();
        // Requests without bodies: one answer for each head.
        while (received.count("\r\n\r\n") > answered_[index]) {
            ++answered_[index];
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
        }
    }

    SocketTables tables()
    {
        const uint now = owner_;
        // Copies one kernel table and changes only the user id in rows whose local port is this
        // server's. The client's own end of a connection has another local port and keeps its real
        // owner.
        const auto rewrite = [&](const QString& path) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QByteArray text;
            for (const QByteArray& line : file.readAll().split('\n')) {
                // simplified() strips the padding, so the columns can be counted: 1 is the local
                // address, 2 the remote one, 3 the state and 7 the user id.
                QList<QByteArray> columns = line.simplified().split(' ');
                const auto port = [&](int column) {
                    // Ports are hexadecimal after the colon: 0100007F:1F90 gives 1F90, which is
                    // 8080.
                    return quint16(columns[column].mid(columns[column].indexOf(':') + 1).toUInt(nullptr, 16));
                };
                // The size test keeps out the empty last line and the colon test the heading.
                // State 0A is a listening socket and gets the present owner. Other rows get the
                // owner noted for the client's port in column 2, or the present one if the
                // connection hasn't been accepted here yet.
                if (columns.size() >= 8 && columns[1].contains(':') && port(1) == server_.serverPort())
                    columns[7] = QByteArray::number(columns[3] == "0A" ? now : accepted_.value(port(2), now));
                text += columns.join(' ') + '\n';
            }
            return text;
        };
        return {rewrite(QStringLiteral("/proc/net/tcp")), rewrite(QStringLiteral("/proc/net/tcp6"))};
    }

    QTcpServer server_;
    uint owner_;
    std::vector<Connection> connections_;
    // The owner each connection went to, by the client's port.
    QHash<quint16, uint> accepted_;
    // Answers given so far, by the connection's index; operator[] starts a new entry at 0.
    QHash<size_t, qsizetype> answered_;
};

} // namespace

TEST(ProviderListener, NothingGoesOverAConnectionAnotherUsersListenerTook)
{
    NetworkingSupport support;
    const rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    const uint me = ::geteuid();
    // Needn't be an existing account, since the number is only written into the substituted
    // tables. That is why this test can run without root.
    const uint other = me + 1;
    HandedOverPort port(other);
    test::ConsoleCapture capture;
    Provider provider(token.asObservable(), support.client, port.url());

    // Counts `what` in everything received on connections accepted while `owner` held the port.
    // Each request line holds "HTTP/1.1" once, so counting that text counts requests.
    const auto sentTo = [&](uint owner, const QByteArray& what) {
        qsizetype count = 0;
        for (const HandedOverPort::Connection& connection : port.connections())
            if (connection.owner == owner)
                count += connection.received.count(what);
        return count;
    };
    // Another user's port: no read, with the token or without, no account call.
    for (const Velora& call : {Velora::sections(), Velora::search("sea"), Velora::favorites()}) {
        const auto error = awaitError<RxVeloraProviderError>(provider.request(call));
        EXPECT_TRUE(error.has_value() && error->kind() == RxVeloraProviderError::Kind::transport);
    }
    // A connection may have been opened, but no request may have been written to it.
    EXPECT_EQ(sentTo(other, "HTTP/1.1"), 0);
    // Then the user's own service listens there.
    port.handOver(me);
    EXPECT_NO_THROW(awaitValue(provider.request(Velora::favorites())));
    EXPECT_NO_THROW(awaitValue(provider.request(Velora::sections())));
    // Both calls must arrive on connections accepted after the handover. A request sent over one
    // left from before would be counted under the other owner and leave this below 2.
    EXPECT_EQ(sentTo(me, "Authorization: Bearer secret-token"), 2);
    // And another user's again.
    port.handOver(other);
    // Must fail although two calls to the same port have just succeeded: an earlier approval
    // doesn't hold for the port once its listener changes.
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::sections())).has_value());
    EXPECT_EQ(sentTo(other, "HTTP/1.1"), 0);
    // The port was this user's for less than a minute between the two: one refusal, said once.
    EXPECT_EQ(capture.lines().join('\n').toStdString(), loopbackRefusal(port.url().port()).toStdString());
}

// Two real users: nobody's listener, kept-alive, gets nothing and lets the port go; the user's
// own service (the real program) then listens there and gets every call.
TEST(ProviderListener, TheUsersOwnServiceGetsTheTokenAndAnotherUsersOldConnectionNothing)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    ForeignListener foreign(true);
    ASSERT_NE(foreign.port(), 0);
    NetworkingSupport support;
    rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    test::ConsoleCapture capture;
    Provider provider(token.asObservable(), support.client, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port())));
    // Made while the other user still listens, so that a connection to that listener may be left
    // in the client when the port changes hands.
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::sections())).has_value());
    foreign.stopListening();

    // Takes the very port the provider already points to, so the other user must have stopped
    // listening before this line.
    ServiceProgram service(foreign.port());
    ASSERT_FALSE(service.baseUrl().isEmpty()) << qPrintable(service.output());
    // Picks the token out of the program's printed output. Without a match captured(1) is empty,
    // and the next check stops the test.
    const QString issuedToken = QRegularExpression("account token: (\\S+)").match(service.output()).captured(1);
    ASSERT_FALSE(issuedToken.isEmpty()) << qPrintable(service.output());
    token.onNext(issuedToken);

    // The service answers only a token it issued, so a success is its own answer.
    for (const Velora& call : {Velora::favorites(), Velora::sections(), Velora::favorites()})
        EXPECT_NO_THROW(awaitValue(provider.request(call)));
    EXPECT_EQ(foreign.received().toStdString(), "");
    // One line from the first call; the three calls to the user's own service must add none.
    EXPECT_EQ(capture.lines(), QStringList{loopbackRefusal(foreign.port())});
}

// Each refusal names the token the refused call carried, not the one held when the answer came:
// the sign-in that replaced it while the call was out is not the one refused.
TEST_F(ProviderTest, ARefusalNamesTheTokenTheCallCarriedAndWhetherItChangedTheLikes)
{
    std::vector<std::pair<QString, bool>> refusals;
    // Keeps the token and the change flag of each refusal, in the order they arrive.
    rx::Disposable listening = provider.refusals().subscribe(
        [&](const Provider::Refusal& refusal) { refusals.emplace_back(refusal.token, refusal.change); });
    server.setReply("/catalogue/api/v1/favorites", {401, R"({"error": "token"})"});
    server.setReply("/catalogue/api/v1/collections/c/like", {401, R"({"error": "token"})"});
    server.setReply("/catalogue/api/v1/search", {401, "{}"});
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::favorites())));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::like("c"))));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::search("sea"))));
    token.onNext(std::nullopt);
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::favorites())));
    // Four calls got a 401, but two are reported: the search never carries the token, and the last
    // call was made signed out. The flag is false for reading the favorites and true for the like.
    const std::vector<std::pair<QString, bool>> expected{{"secret-token", false}, {"secret-token", true}};
    EXPECT_EQ(refusals, expected) << "a call without the token is no refusal of it";

    refusals.clear();
    token.onNext(QString("older"));
    server.setReply("/catalogue/api/v1/favorites", {401, R"({"error": "token"})", Behaviour::hold});
    bool ended = false;
    rx::Disposable held = provider.request(Velora::favorites()).subscribe([](const Response&) {},
                                                                          [&](std::exception_ptr) { ended = true; });
    // The request must be out, carrying "older", before the token changes; otherwise it might
    // leave with "newer" and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    token.onNext(QString("newer"));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    const std::vector<std::pair<QString, bool>> older{{"older", false}};
    EXPECT_EQ(refusals, older);
}

// A like, an unlike or an edit of likes refused for want of a sign-in asks for one (the window
// opens the sign-in page); a read refused without a sign-in asks nothing.
TEST_F(ProviderTest, AChangeOfLikesRefusedWithoutASignInAsksForOne)
{
    std::vector<bool> authorized;
    rx::Disposable listening = provider.authorized().subscribe([&](bool given) { authorized.push_back(given); });
    token.onNext(std::nullopt);
    // Three paths serve four calls, because like and unlike use the same path with different
    // methods.
    for (const QByteArray path : {"/catalogue/api/v1/favorites", "/catalogue/api/v1/collections/c/like",
                                  "/catalogue/api/v1/collections/c/likes"})
        server.setReply(path, {401, R"({"error": "sign in"})"});
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::favorites())));
    EXPECT_TRUE(authorized.empty()) << "a read";
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::like("c"))));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::unlike("c"))));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::editLikes(QStringLiteral("c"), {QStringLiteral("i")}, {}))));
    // One false for each refused change, three in all; the refused read before them added nothing.
    EXPECT_EQ(authorized, (std::vector<bool>{false, false, false}));
}
