/*
 * Checks the search view model from typed text to status, items, routes and reported searches,
 * mostly through real requests to a loopback server. Two kinds of time meet here: waits and
 * timeouts run on the virtual clock, while answers arrive in real time. So a test moves the clock
 * to send a request, then waits for the server or the status before it goes on. A query goes out
 * after 200 ms without a newer one, and is reported a second after that.
 */
#include "LibraryFixture.h"
#include "Networking/Provider.h"
#include "foundation/HttpClient.h"
#include "screens/library/SearchViewModel.h"
#include "support/FixtureServer.h"
#include "support/ServedCatalogue.h"
#include "support/TestSupport.h"
#include "support/UnansweringListener.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::FixtureServer;
using test::Recorder;
using Status = SearchViewModel::SearchStatus;

namespace {

// One result of each kind, in an order that the routing test relies on.
const QByteArray kTwoFound = R"({"segments": [
    {"id": "c1", "title": "City", "type": "collection"}, {"id": "k1", "title": "Towns", "type": "category"}]})";
// A valid answer without results, which must become notFound and not failed.
const QByteArray kNoneFound = R"({"segments": []})";

// Search screens over a fixture server, with a token stored that searches must not carry.
struct Search : test::LibraryFixture {
    // The usual answer; a test that wants another sets it before the clock reaches the request.
    Search() { server.setReply("/api/v1/search", FixtureServer::Reply(200, kTwoFound)); }

    std::shared_ptr<SearchViewModel> open(const QString& query)
    {
        // Reads `api` anew for each request, so a test can exchange the provider even while a
        // model is open.
        return std::make_shared<SearchViewModel>(query, services(), [this](const Velora& target) {
            return api->request(target);
        });
    }
    // Moves virtual time and lets the loopback answers in.
    void advance(rx::Duration by)
    {
        scheduler->advanceBy(by);
        QCoreApplication::processEvents();
    }
    // Waits for at least this many, so it cannot show that there were no more; tests that need an
    // exact number compare the size themselves.
    void waitForRequests(int count)
    {
        EXPECT_TRUE(test::waitUntil([&] { return server.requests().size() >= count; }));
    }
    std::vector<QString> searches() const
    {
        std::vector<QString> terms;
        // Keeps only the search events, in the order they were reported; other tracked events are
        // passed over.
        for (const auto& event : tracker->events())
            if (const auto* search = std::get_if<TrackerService::Search>(&event))
                terms.push_back(search->term);
        return terms;
    }

    // Declared before the provider, which asks it for its address.
    FixtureServer server;
    std::shared_ptr<Provider> api = std::make_shared<Provider>(
        rx::Observable<std::optional<QString>>::just(QStringLiteral("secret")),
        std::make_shared<HttpClient>(rx::Schedulers::main()), server.url(QStringLiteral("/")));
    rx::DisposeBag bag;
};

} // namespace

TEST(SearchViewModel, AQuerySettlesIntoOneRequestAndIsReportedASecondLater)
{
    Search search;
    // Blanked first, so that an image found afterwards can only have been set by opening the
    // search.
    search.appearance->backImage().accept(QIcon());
    const auto model = search.open(QStringLiteral("abc"));
    Recorder<Status> status(model->intro().searchStatus, search.bag);
    EXPECT_FALSE(search.appearance->backImage().value().isNull()) << "Close at once";
    EXPECT_EQ(status.values, std::vector<Status>{Status::loading});

    // The limit is tested from both sides: nothing has been sent at 199 ms, and one request at 200
    // ms.
    search.advance(199ms);
    EXPECT_TRUE(search.server.requests().isEmpty());
    search.advance(1ms);
    search.waitForRequests(1);
    const auto request = search.server.requests().front();
    EXPECT_EQ(request.target, "/api/v1/search?query=abc");
    EXPECT_FALSE(request.hasHeader("authorization"));
    // The answer comes in real time, so this waits without moving the virtual clock; the second
    // until the report has not begun to pass.
    ASSERT_TRUE(test::waitUntil([&] { return status.values.back() == Status::success; }));

    // The report is due 1200 ms after opening: 199 + 1 + 999 leaves it one millisecond short.
    search.advance(999ms);
    EXPECT_TRUE(search.searches().empty());
    search.advance(1ms);
    EXPECT_EQ(search.searches(), std::vector<QString>{"abc"});
}

TEST(SearchViewModel, TypingFastSearchesOnlyTheLastText)
{
    Search search;
    const auto model = search.open(QStringLiteral("a"));
    // Each text starts the wait again: "a" would go out at 200 ms but is replaced at 100, "ab"
    // would at 300 but is replaced at 200, so only "abc" is sent, at 400.
    search.advance(100ms);
    model->searchQuery().onNext(QStringLiteral("ab"));
    search.advance(100ms);
    model->searchQuery().onNext(QStringLiteral("abc"));
    search.advance(2s);
    search.waitForRequests(1);
    // Leaves time for a stray request or report of the earlier texts before the exact counts are
    // checked.
    search.advance(1s);
    ASSERT_EQ(search.server.requests().size(), 1);
    EXPECT_EQ(search.server.requests().front().target, "/api/v1/search?query=abc");
    EXPECT_EQ(search.searches(), std::vector<QString>{"abc"});
}

TEST(SearchViewModel, AnAnswerOvertakenByANewerQueryNeverShows)
{
    Search search;
    // The server keeps this answer back until it is released, so "old" is still open when "new" is
    // asked.
    search.server.setReply("/api/v1/search", FixtureServer::Reply(200, kTwoFound, FixtureServer::Behaviour::hold));
    const auto model = search.open(QStringLiteral("old"));
    Recorder<SearchViewModel::Items> items(model->items(), search.bag);
    Recorder<Status> status(model->intro().searchStatus, search.bag);
    search.advance(200ms);
    search.waitForRequests(1);
    // Changed only after "old" has reached the server, so the late answer has two results and the
    // newer one none.
    search.server.setReply("/api/v1/search", FixtureServer::Reply(200, kNoneFound));
    model->searchQuery().onNext(QStringLiteral("new"));
    search.advance(200ms);
    search.waitForRequests(2);
    ASSERT_TRUE(test::waitUntil([&] { return status.values.back() == Status::notFound; }));
    search.server.release();
    // The condition never holds: this just gives the released answer 200 ms of real time to
    // arrive, and its result is of no interest.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // Had the old answer got through, there would be a second list, with two items in it.
    EXPECT_EQ(items.values.size(), 1u);
    EXPECT_TRUE(items.values.back().empty());
    EXPECT_EQ(status.values.back(), Status::notFound);
}

TEST(SearchViewModel, AnAnswerGivenAtOnceKeepsItsStatus)
{
    Search search;
    // The answer is there before the request call has returned. A model that set loading only
    // after asking would overwrite the success with it.
    const auto model = std::make_shared<SearchViewModel>(QStringLiteral("sea"), search.services(), [](const Velora&) {
        Response answer;
        answer.statusCode = 200;
        answer.body = kTwoFound;
        return rx::Observable<Response>::just(answer);
    });
    Recorder<Status> status(model->intro().searchStatus, search.bag);
    Recorder<bool> hidden(model->introHidden(), search.bag);
    search.advance(200ms);
    // The first loading is the state on opening, the second comes with the search at 200 ms, and
    // success must be last.
    EXPECT_EQ(status.values, (std::vector<Status>{Status::loading, Status::loading, Status::success}));
    EXPECT_TRUE(hidden.values.back());
}

TEST(SearchViewModel, FailuresBecomeAStatusAndLaterQueriesStillSearch)
{
    // An error status, JSON cut short, sound JSON whose segment has an empty id, and a connection
    // that breaks: each must end as failed.
    const std::vector<std::pair<const char*, FixtureServer::Reply>> failures = {
        {"server error", FixtureServer::Reply(500, "{}")},
        {"broken JSON", FixtureServer::Reply(200, "{\"segments\": [")},
        {"wrong document", FixtureServer::Reply(200, R"({"segments": [{"id": ""}]})")},
        {"reset", FixtureServer::Reply(200, {}, FixtureServer::Behaviour::fail)},
    };
    for (const auto& [name, reply] : failures) {
        Search search;
        search.server.setReply("/api/v1/search", reply);
        const auto model = search.open(QStringLiteral("x"));
        Recorder<Status> status(model->intro().searchStatus, search.bag);
        search.advance(200ms);
        ASSERT_TRUE(test::waitUntil([&] { return status.values.back() == Status::failed; })) << name;

        search.server.setReply("/api/v1/search", FixtureServer::Reply(200, kTwoFound));
        // An error ends an Rx stream, so a failure let through to the query stream would leave
        // this second query without a search.
        model->searchQuery().onNext(QStringLiteral("y"));
        search.advance(200ms);
        EXPECT_EQ(status.values.back(), Status::loading) << name;
        EXPECT_TRUE(test::waitUntil([&] { return status.values.back() == Status::success; })) << name;
    }
}

TEST(SearchViewModel, QueriesTravelPercentEncodedAndEmptyTextIsSearchedButNotReported)
{
    // Sent raw, "&" and "=" would split the query into parameters and "#" would cut it off.
    // Letters outside ASCII go as their UTF-8 bytes, so "é" becomes %C3%A9, and the long text must
    // arrive whole.
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {"a&b=c#d", "a%26b%3Dc%23d"},
        {"%", "%25"},
        {"../x", "..%2Fx"},
        {QStringLiteral("été"), "%C3%A9t%C3%A9"},
        {"", ""},
        {QString(10000, 'q'), QByteArray(10000, 'q')},
    };
    for (const auto& [query, encoded] : cases) {
        Search search;
        const auto model = search.open(query);
        search.advance(200ms);
        // Shortened so that the query of 10000 letters does not fill the test's output.
        SCOPED_TRACE(query.left(20).toStdString());
        search.waitForRequests(1);
        EXPECT_EQ(search.server.requests().front().target, "/api/v1/search?query=" + encoded);
        // Well past the second after which a search is reported, so the zero for the empty text is
        // no matter of timing.
        search.advance(2s);
        EXPECT_EQ(search.searches().size(), query.isEmpty() ? 0u : 1u);
    }
}

TEST(SearchViewModel, ResultsOpenByTheirKindAndTheCloseImageReturnsOnAppearing)
{
    Search search;
    const auto model = search.open(QStringLiteral("city"));
    Recorder<SearchViewModel::Items> items(model->items(), search.bag);
    search.advance(200ms);
    ASSERT_TRUE(test::waitUntil([&] { return !items.values.empty(); }));
    Recorder<Route> routes(search.router->nextRequests(), search.bag);
    // Selects the results in the order of the answer, so the routes must come in that order too.
    for (const auto& item : items.values.back())
        item->selected().onNext({});
    EXPECT_EQ(routes.values, (std::vector<Route>{Route::collection("c1"), Route::category("k1")}));
    EXPECT_EQ(items.values.back()[0]->componentModel().title(), "City");

    // Blanked once more, so that only the appearing can have brought the image back.
    search.appearance->backImage().accept(QIcon());
    model->displayed().onNext({});
    EXPECT_FALSE(search.appearance->backImage().value().isNull());
}

TEST(SearchViewModel, SearchesTheServedCatalogue)
{
    test::ServedCatalogue catalogue(R"({"images": [{"id": "i", "tags": ["night"], "palette": {"dominant": "#000000", "bottom": "#000000"}}],
        "collections": [{"id": "c", "title": "City Lights", "images": ["i"]}], "categories": [], "sections": []})");
    Search search;
    // Replaces the provider for the fixture server; the models opened below use this one.
    search.api = std::make_shared<Provider>(rx::Observable<std::optional<QString>>::just(std::nullopt),
                                            std::make_shared<HttpClient>(rx::Schedulers::main()), catalogue.baseUrl());
    // "city" finds "City Lights" although the case differs; "zzz" matches nothing.
    for (const auto& [query, expected] : {std::pair{"city", Status::success}, std::pair{"zzz", Status::notFound}}) {
        const auto model = search.open(QString::fromUtf8(query));
        Recorder<Status> status(model->intro().searchStatus, search.bag);
        search.advance(200ms);
        EXPECT_TRUE(test::waitUntil([&] { return status.values.back() == expected; })) << query;
    }
}

TEST(SearchViewModel, ATimeoutAndARefusedConnectionFail)
{
    {
        Search search;
        search.server.setReply("/api/v1/search", FixtureServer::Reply(200, kTwoFound, FixtureServer::Behaviour::hold));
        const auto model = search.open(QStringLiteral("slow"));
        Recorder<Status> status(model->intro().searchStatus, search.bag);
        search.advance(200ms);
        search.waitForRequests(1);
        // The timeout counts from the sending at 200 ms: after 59 s the search is still loading,
        // after 60 it fails.
        search.advance(59s);
        EXPECT_EQ(status.values.back(), Status::loading);
        search.advance(1s);
        EXPECT_TRUE(test::waitUntil([&] { return status.values.back() == Status::failed; }));
    }
    {
        Search search;
        QUrl closed;
        {
            // The server lives only in this block. Its address is kept, and with nobody listening
            // there the connection is refused.
            FixtureServer gone;
            closed = gone.url(QStringLiteral("/"));
        }
        search.api = std::make_shared<Provider>(rx::Observable<std::optional<QString>>::just(std::nullopt),
                                                std::make_shared<HttpClient>(rx::Schedulers::main()), closed);
        const auto model = search.open(QStringLiteral("refused"));
        Recorder<Status> status(model->intro().searchStatus, search.bag);
        search.advance(200ms);
        EXPECT_TRUE(test::waitUntil([&] { return status.values.back() == Status::failed; }));
    }
}

// A search whose connection the kernel neither makes nor refuses (as with the loopback link down)
// fails within seconds, not at its timeout, and says why; the same words search again.
TEST(SearchViewModel, ASearchThatCannotConnectFailsWithinSecondsSayingWhy)
{
    const test::UnansweringListener listener;
    // If the queue still has room, a connection could be made, and the test would measure
    // something else.
    if (!listener.isFull())
        GTEST_SKIP() << "no listener could be made whose queue drops connections";
    Search search;
    // Kept for the end of the test, where the search has to succeed.
    const auto answering = search.api;
    search.api = std::make_shared<Provider>(rx::Observable<std::optional<QString>>::just(std::nullopt),
                                            std::make_shared<HttpClient>(rx::Schedulers::main()), listener.url());
    const auto model = search.open(QStringLiteral("sea"));
    Recorder<Status> status(model->intro().searchStatus, search.bag);
    Recorder<QString> failure(model->intro().failure, search.bag);
    search.advance(200ms);
    // The limit for connecting is five seconds from the sending: 4999 ms still show loading and
    // one more millisecond fails, long before the 60 s timeout.
    search.advance(4999ms);
    EXPECT_EQ(status.values.back(), Status::loading);
    search.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return status.values.back() == Status::failed; }));
    ASSERT_EQ(failure.values.size(), 1u);
    EXPECT_EQ(failure.values.back().toStdString(), "no connection to the catalogue service could be made");

    search.api = answering;
    // The text is the same as before, so a model that dropped repeated queries would not search
    // again.
    model->searchQuery().onNext(QStringLiteral("sea"));
    search.advance(200ms);
    EXPECT_TRUE(test::waitUntil([&] { return status.values.back() == Status::success; }));
}
