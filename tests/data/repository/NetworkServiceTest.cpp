/*
 * Checks which HTTP requests the network service sends and how the answers come back as events. A
 * local server records method, path and body, and a test compares these or the kinds of events
 * once the stream has ended. The fixture's tests run on virtual time; the last one uses real
 * queues to see on which thread an answer arrives.
 */
#include "RepositoryFixture.h"

#include "support/FixtureServer.h"

#include "Model/DecodingError.h"
#include "Networking/RxVeloraProviderError.h"

#include <QCoreApplication>
#include <QThread>
#include <pthread.h>

namespace velora::test {
namespace {

// Has enough fields to decode as an image, unlike the answer with only an id that serves as the
// broken one below.
const QByteArray kImage = R"({"id": "img-1", "urls": {"small": "http://127.0.0.1/s.jpg"},
                              "palette": {"dominant": "#000000", "bottom": "#ffffff"}, "tags": []})";

class NetworkServiceTest : public ::testing::Test, public VirtualTime {
protected:
    // The order of the members matters: network is built last, from the token, the client and the
    // server's address.
    FixtureServer server;
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(scheduler);
    rx::BehaviorSubject<std::optional<QString>> token{QStringLiteral("secret")};
    VeloraNetworkService network{std::make_shared<Provider>(token.asObservable(), client, server.url())};

    template <class T>
    QStringList finished(const rx::Observable<rx::Event<T>>& stream)
    {
        // Subscribing is what sends the request. The wait uses EXPECT because the fatal ASSERT
        // macros cannot be used in a function that returns a value.
        EventLog<T> log(stream);
        EXPECT_TRUE(pumpUntil([&] { return log.ended(); }));
        return log.kinds();
    }
};

struct TargetCase {
    const char* name;
    std::function<rx::Observable<rx::Event<Collection>>(const NetworkServiceProtocol&)> call;
    QByteArray method;
    QByteArray path;
    QByteArray body;
};

TEST_F(NetworkServiceTest, LikesUseTheirTargets)
{
    // The ids are passed as sets, which have no fixed order, yet the bodies are compared byte for
    // byte. They must therefore be written sorted, "a" before "b".
    const TargetCase cases[] = {
        {"like images", [](const auto& n) { return n.like(true, "cln", QSet<QString>{"a", "b"}); }, "POST",
         "/api/v1/collections/cln/likes", R"({"delete":[],"insert":["a","b"]})"},
        {"unlike images", [](const auto& n) { return n.like(false, "cln", QSet<QString>{"a", "b"}); }, "POST",
         "/api/v1/collections/cln/likes", R"({"delete":["a","b"],"insert":[]})"},
        {"edit likes", [](const auto& n) { return n.like("cln", QSet<QString>{"a"}, QSet<QString>{"b"}); }, "POST",
         "/api/v1/collections/cln/likes", R"({"delete":["b"],"insert":["a"]})"},
        {"like collection", [](const auto& n) { return n.like(true, "cln"); }, "PUT", "/api/v1/collections/cln/like", ""},
        {"unlike collection", [](const auto& n) { return n.like(false, "cln"); }, "DELETE", "/api/v1/collections/cln/like", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The events are ignored, as no reply is set and only the request counts. Waiting for the
        // end makes sure the server has recorded it.
        finished(c.call(network));
        const FixtureServer::Request request = server.requests().last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST_F(NetworkServiceTest, EntitiesByIdUseTheirTargets)
{
    // Each call ends before the next begins, so the paths are recorded in this order.
    finished(network.entity<Section>("s"));
    finished(network.entity<Category>("c"));
    finished(network.entity<Collection>("l"));
    finished(network.entity<Image>("i"));
    QList<QByteArray> paths;
    for (const auto& request : server.requests())
        paths << request.path;
    EXPECT_EQ(paths, (QList<QByteArray>{"/api/v1/sections/s", "/api/v1/categories/c", "/api/v1/collections/l", "/api/v1/images/i"}));
}

TEST_F(NetworkServiceTest, AnAnswerBecomesOneEventAndEveryFailureAnErrorEvent)
{
    server.setReply("/api/v1/images/img-1", {200, kImage});
    server.setReply("/api/v1/images/broken", {200, R"({"id": "broken"})"});
    EXPECT_EQ(finished(network.image("img-1")), (QStringList{"next img-1", "completed"}));

    EventLog<Image> missing(network.image("missing"));
    EventLog<Image> broken(network.image("broken"));
    ASSERT_TRUE(pumpUntil([&] { return missing.ended() && broken.ended(); }));
    ASSERT_EQ(missing.kinds(), QStringList{"error"});
    ASSERT_EQ(broken.kinds(), QStringList{"error"});
    // A failure is an event within the stream, and the stream itself does not fail. No completed
    // event follows it.
    EXPECT_FALSE(missing.failed() || broken.failed());
    // The two failures keep their own types: no reply is set for missing, while broken is answered
    // with 200 but cannot be decoded.
    EXPECT_THROW(std::rethrow_exception(missing.events()[0].error()), RxVeloraProviderError);
    EXPECT_THROW(std::rethrow_exception(broken.events()[0].error()), DecodingError);
}

TEST_F(NetworkServiceTest, SubscribersShareOneRequestUntilItHasEnded)
{
    // Holding the reply keeps the request open until both have subscribed; a quick answer could
    // end it before the second one joins.
    server.setReply("/api/v1/images/img-1", {200, kImage, FixtureServer::Behaviour::hold});
    const auto stream = network.image("img-1");
    EventLog<Image> first(stream);
    EventLog<Image> second(stream);
    ASSERT_TRUE(pumpUntil([&] { return server.pending() == 1; }));
    server.release();
    ASSERT_TRUE(pumpUntil([&] { return first.ended() && second.ended(); }));
    EXPECT_EQ(second.kinds(), (QStringList{"next img-1", "completed"}));
    EXPECT_EQ(server.requests().size(), 1);

    server.setReply("/api/v1/images/img-1", {200, kImage});
    // The same stream object again, but the shared request has ended, so this subscription sends a
    // second one.
    EventLog<Image> late(stream);
    ASSERT_TRUE(pumpUntil([&] { return late.ended(); }));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(NetworkServiceTest, OnlyTheFourCatalogueEntitiesCanBeAskedForById)
{
    // A death test runs the call in a child process, so the abort does not end the test program.
    EXPECT_DEATH(network.entity<PreviewSegment>("p"), "Not implement");
}

std::string currentThreadName()
{
    // Room for 15 characters and the terminating null, which the name expected below fills
    // exactly.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Real queues here: the answer is decoded and delivered on the mapping queue.
TEST(NetworkServiceThreads, AnswersAreDecodedOffTheMainThread)
{
    FixtureServer server;
    server.setReply("/api/v1/images/img-1", {200, kImage});
    const auto client = std::make_shared<HttpClient>(rx::Schedulers::main());
    // The token stream never emits, and the request is expected to go out all the same.
    VeloraNetworkService network(std::make_shared<Provider>(rx::Observable<std::optional<QString>>::never(), client, server.url()));
    const auto threads = std::make_shared<Recorder<std::string>>();
    // Runs once for the value and once for the completion, hence two equal names below. Delivery
    // on the main thread would be recorded as "main" and fail the comparison.
    EventLog<Image> log(network.image("img-1").doOn({.onNext = [threads](const rx::Event<Image>&) {
        (*threads)(QThread::currentThread() == QCoreApplication::instance()->thread() ? std::string("main") : currentThreadName());
    }}));
    ASSERT_TRUE(waitUntil([&] { return log.ended(); }));
    EXPECT_EQ(threads->values(), (std::vector<std::string>(2, "com.oxlune.velo")));
}

} // namespace
} // namespace velora::test
