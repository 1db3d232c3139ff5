#include "support/StreamAwait.h"
#include "CatalogueFixture.h"
#include "NetworkingSupport.h"
#include "PasswordHash.h"
#include "AccountStore.h"
#include "foundation/Doorkeeper.h"
#include "AnswerQueue.h"
#include "AccountPages.h"
#include "SampleCatalogue.h"
#include "support/ConnectionFlood.h"
#include "support/FileSizeLimit.h"
#include "support/ForeignListener.h"
#include "support/ProgramCopy.h"
#include "support/TestSupport.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/SearchResult.h"
#include "Model/Section.h"
#include "Networking/Map.h"
#include "Networking/Provider.h"
#include "foundation/EndpointPolicy.h"
#include "Networking/RxVeloraProviderError.h"
#include "rx/BehaviorSubject.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>
#include <netinet/in.h>
#include <mutex>
#include <numeric>
#include <poll.h>
#include <sqlite3.h>
#include <set>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velora;
using namespace velora::test;

namespace {

// A served catalogue with a client for it, made anew for each test by the test framework. Members
// are constructed in the order they are declared, and the provider takes the token's stream, the
// client and the base URL, so those three must stay above it.
class CatalogueServerTest : public ::testing::Test {
protected:
    CatalogueFixture catalogue;
    NetworkingSupport support;
    // What the provider's requests are signed with. A test pushes a value and the requests after
    // it go out under that token; nullopt is a client that is not signed in.
    rx::BehaviorSubject<std::optional<QString>> token{std::nullopt};
    Provider provider{token.asObservable(), support.client, catalogue.baseUrl()};

    // Sends the request, decodes the answer as T and waits for the one value, so that a test reads
    // like a plain call. The request goes over a real connection to the server, with whatever
    // token was pushed last.
    template <class T>
    T fetch(const Velora& target)
    {
        return awaitValue(map<T>(provider.request(target)));
    }

    // The liked mark of each image, in the collection's order, so that a whole collection compares
    // in one expectation. The optional keeps an answer that says nothing of likes (nullopt, as for
    // an anonymous reader) apart from one that says not liked (false).
    std::vector<std::optional<bool>> likedStates(const Collection& collection)
    {
        std::vector<std::optional<bool>> states;
        for (const Image& image : collection.images())
            states.push_back(image.liked());
        return states;
    }
};


// Runs virtual time a second a turn of the event loop until `gone` holds, or `still` passed since
// the server's end of a connection (`end`, none once gone) last moved bytes: those it handed to
// the system and those the system sent on. The system moves them on its own clock, a window
// opening a little well after the client stopped reading, so no fixed span of virtual time tells
// when they stop. Whether `gone` came.
bool goneOnceStill(rx::TestScheduler& scheduler, const std::function<QTcpSocket*()>& end,
                   const std::function<bool()>& gone, rx::Duration still)
{
    // No real socket has -1 bytes to write, so the first look at a live connection differs from
    // this and counts as a move: the quiet time starts there, not at the call.
    std::pair<qint64, int> last{-1, -1};
    rx::TimePoint moved = scheduler.now();
    return waitUntil([&] {
        if (QTcpSocket* socket = end()) {
            // Stays -1 when the system cannot be asked. The pair below then compares the bytes to
            // write alone, and a failing query does not look like movement each turn.
            int queued = -1;
            ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued);
            // Either number changing is movement. The first falls as Qt hands bytes to the system,
            // the second as the system gets rid of them; with both unchanged, `moved` keeps its
            // earlier time and the quiet grows.
            if (const std::pair now{socket->bytesToWrite(), queued}; now != last) {
                last = now;
                moved = scheduler.now();
            }
        }
        // Asked before time goes on, so that no further second is added once the connection has
        // ended.
        if (gone())
            return true;
        // Time stops once the quiet has lasted `still`. With 21 s, virtual time goes at most 21 s
        // past the last move, and a connection held longer than that ends the wait as a failure
        // instead of being reached by running the clock on.
        if (scheduler.now() - moved < still)
            scheduler.advanceBy(std::chrono::seconds(1));
        return false;
    }, std::chrono::seconds(30));
}

} // namespace

// Decodes each kind of read into the client's own model types and compares answers with one
// another: a section fetched alone must equal its entry in the list, and an image fetched alone
// the one inside its collection. Two routes that build the same document differently would show up
// here.
TEST_F(CatalogueServerTest, ServesEveryReadAsDecodableDocuments)
{
    const auto sections = fetch<std::vector<Section>>(Velora::sections());
    // Asserted rather than expected, here and at the other sizes: the lines that follow index the
    // vector, and a shorter one would be read past its end.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].segments().size(), 0u);
    EXPECT_EQ(sections[1].style(), Section::Style::grid);
    EXPECT_EQ(sections[1].order(), 2);
    ASSERT_EQ(sections[1].segments().size(), 2u);
    EXPECT_EQ(sections[1].segments()[0].thumbnail()->id(), "img-a");
    EXPECT_EQ(sections[1].segments()[1].type(), SegmentType::category);
    EXPECT_EQ(fetch<Section>(Velora::section("sec-1")), sections[1]);

    const auto categories = fetch<std::vector<PreviewSegment>>(Velora::categories());
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].title(), "Nature");
    const Category nature = fetch<Category>(Velora::category("cat-nature"));
    ASSERT_EQ(nature.collections().size(), 2u);
    EXPECT_EQ(nature.collections()[1].id(), "cln-woods");

    const Collection sea = fetch<Collection>(Velora::collection("cln-sea"));
    EXPECT_EQ(sea.title(), "Sea Views");
    EXPECT_EQ(sea.segment().slug(), QString("sea-views"));
    EXPECT_EQ(sea.count(), 2);
    const Image image = fetch<Image>(Velora::image("img-a"));
    EXPECT_EQ(image, sea.images()[0]);
    EXPECT_EQ(image.author()->name, "Ann");
    EXPECT_FALSE(image.liked()) << "anonymous answers say nothing about likes";

    // Only the size classes that have a file are offered, and they are served.
    EXPECT_EQ(image.urls().keys(), (QList<Image::Kind>{Image::Kind::original, Image::Kind::small}));
    // The picture is fetched with the bare client from the URL the document gave, so the address
    // in the document is put to use and not just compared.
    HttpRequest picture;
    picture.url = image.url(Image::Kind::small);
    const HttpResponse response = awaitValue(support.client->request(picture));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.header("Content-Type"), "image/jpeg");
    EXPECT_FALSE(QImage::fromData(response.body).isNull());
}

// Looks up ids that name nothing, by each kind of read, and then two ids with path parts in them.
// Both kinds must end in the same 404.
TEST_F(CatalogueServerTest, UnknownIdsAndPathsAreStatusErrors)
{
    for (const Velora& target : {Velora::section("nope"), Velora::category("nope"), Velora::collection("nope"),
                                 Velora::image("../catalogue.json")}) {
        const auto error = awaitError<RxVeloraProviderError>(provider.request(target));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->statusCode(), 404);
    }
    HttpRequest escape;
    // %2F is a slash once decoded. An id decoded and joined to the pictures directory as it stands
    // would step up to accounts.json, so the request goes out raw to show that the decoded id is
    // looked up as an id and finds nothing.
    escape.url = catalogue.baseUrl().resolved(QUrl("pictures/..%2Faccounts.json/small.jpg"));
    EXPECT_EQ(awaitValue(support.client->request(escape)).statusCode, 404);
}

// Makes each account call twice, first with no token and then with one that belongs to no account,
// and wants a 401 of the status kind both times. The personalised read at the end behaves
// differently on purpose: it is answered as for an anonymous reader.
TEST_F(CatalogueServerTest, AccountCallsNeedAKnownToken)
{
    for (const std::optional<QString>& value : {std::optional<QString>(), std::optional<QString>("forged")}) {
        token.onNext(value);
        for (const Velora& target : {Velora::favorites(), Velora::like("cln-sea"), Velora::unlike("cln-sea"),
                                     Velora::editLikes("cln-sea", {"img-a"}, {})}) {
            const auto error = awaitError<RxVeloraProviderError>(provider.request(target));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), RxVeloraProviderError::Kind::status);
            EXPECT_EQ(error->statusCode(), 401);
        }
    }
    // A forged token on a personalised read is ignored, not refused.
    EXPECT_FALSE(fetch<Collection>(Velora::collection("cln-sea")).images()[0].liked());
}

// Collects what authorized() tells over three requests. The one without a token adds nothing, the
// refused token adds false and the accepted one true, so the list ends as {false, true}; a value
// for the first request would shift both.
TEST_F(CatalogueServerTest, AuthorisationIsLostOnARefusedTokenAndRegainedOnASuccess)
{
    std::vector<bool> authorized;
    const auto subscription = provider.authorized().subscribe([&](bool value) { authorized.push_back(value); });
    fetch<std::vector<Section>>(Velora::sections());
    EXPECT_TRUE(authorized.empty()) << "a request without a token says nothing";
    token.onNext(QString("wrong-token"));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(provider.request(Velora::favorites())));
    token.onNext(QString(CatalogueFixture::kToken));
    fetch<std::vector<Collection>>(Velora::favorites());
    EXPECT_EQ(authorized, (std::vector{false, true}));
    // The observer writes into a vector that is local to this test while the provider is a member
    // that outlives the body, so it is detached before the vector goes.
    subscription.dispose();
}

// Likes are of images, and a collection is a favourite as soon as one of its images is liked. With
// cln-sea holding img-a and img-b and cln-woods holding img-b and img-c, each step below moves the
// set of liked images and both collections are read back from it.
TEST_F(CatalogueServerTest, LikesAreKeptPerAccountAndShownToIt)
{
    token.onNext(QString(CatalogueFixture::kToken));
    EXPECT_TRUE(fetch<std::vector<Collection>>(Velora::favorites()).empty());

    // After this the liked images are img-a and img-b.
    const Collection liked = fetch<Collection>(Velora::like("cln-sea"));
    EXPECT_EQ(likedStates(liked), (std::vector<std::optional<bool>>{true, true}));
    // img-b is shared with cln-woods, which therefore becomes a favourite too.
    const auto favorites = fetch<std::vector<Collection>>(Velora::favorites());
    ASSERT_EQ(favorites.size(), 2u);
    EXPECT_EQ(favorites[0].id(), "cln-sea");
    EXPECT_EQ(likedStates(fetch<Collection>(Velora::collection("cln-woods"))),
              (std::vector<std::optional<bool>>{true, false}));

    // An id in both sets ends up not liked; ids outside the collection are ignored.
    const Collection edited =
        fetch<Collection>(Velora::editLikes("cln-woods", {"img-c", "img-b", "img-a"}, {"img-b", "img-x"}));
    // The states are those of img-b and img-c: img-b was in both sets and ends up off, img-c is
    // on. img-a is not in cln-woods, so its place in the edit changed nothing; it is still liked
    // from the step before.
    EXPECT_EQ(likedStates(edited), (std::vector<std::optional<bool>>{false, true}));
    EXPECT_EQ(fetch<Image>(Velora::image("img-a")).liked(), true);

    // Takes img-a and img-b away and leaves img-c, which is why cln-woods is the one favourite
    // that remains.
    EXPECT_EQ(likedStates(fetch<Collection>(Velora::unlike("cln-sea"))),
              (std::vector<std::optional<bool>>{false, false}));
    const auto remaining = fetch<std::vector<Collection>>(Velora::favorites());
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].id(), "cln-woods");

    // Signed out, the same image carries no mark at all, though the like of img-c is still kept
    // for the account.
    token.onNext(std::nullopt);
    EXPECT_FALSE(fetch<Image>(Velora::image("img-c")).liked());
}

// A disk that takes no more: the like is answered 500 and not made, and made once the disk has room.
TEST_F(CatalogueServerTest, ALikeThatCannotBeKeptIsNotMade)
{
    token.onNext(QString(CatalogueFixture::kToken));
    // SQLite's write-ahead log, beside the accounts file: a committed change is appended here
    // first. It must exist already, because its present size sets the limit below.
    const QString log = QDir(catalogue.root()).filePath(QStringLiteral("accounts.sqlite-wal"));
    ASSERT_TRUE(QFileInfo::exists(log));
    {
        // The limit is the log's size now, so what is there can still be read while an append runs
        // past the end allowed. The server runs in this process and so falls under the limit; the
        // inner block ends it before the last like.
        const test::FileSizeLimit full(rlim_t(QFileInfo(log).size()));
        // Tries both ways to like, by collection and by edit, since each has to undo what it began
        // when the write fails.
        for (const Velora& target : {Velora::like("cln-sea"), Velora::editLikes("cln-woods", {"img-c"}, {})}) {
            const auto error = awaitError<RxVeloraProviderError>(provider.request(target));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->statusCode(), 500);
        }
        EXPECT_TRUE(fetch<std::vector<Collection>>(Velora::favorites()).empty()) << "a like not kept was made";
    }
    EXPECT_EQ(likedStates(fetch<Collection>(Velora::like("cln-sea"))), (std::vector<std::optional<bool>>{true, true}));
}

namespace {

// One request as it stands, from `from`, on a connection of its own: what came of the answer
// once `enough` says so of it and the socket, or the wait ended; empty when no connection was made.
QByteArray exchange(const QUrl& base, const QByteArray& request,
                    const std::function<bool(const QByteArray&, const QTcpSocket&)>& enough,
                    const QHostAddress& from = QHostAddress::LocalHost)
{
    QTcpSocket socket;
    if (!socket.bind(from))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(request);
    QByteArray answer;
    // The outcome of the wait is not looked at: when time runs out, the caller gets what came so
    // far and judges by that.
    waitUntil([&] {
        answer += socket.readAll();
        return enough(answer, socket);
    });
    // Takes what may have arrived between the last look and the return.
    return answer + socket.readAll();
}

// The answer's head (status line and headers), empty when none came.
QByteArray answerHead(const QUrl& base, const QByteArray& request, const QHostAddress& from = QHostAddress::LocalHost)
{
    const QByteArray answer =
        exchange(base, request, [](const QByteArray& got, const QTcpSocket&) { return got.contains("\r\n\r\n"); }, from);
    // When no blank line came, indexOf gives -1 and the left part of negative length is empty. A
    // head cut short thus counts as no answer.
    return answer.left(answer.indexOf("\r\n\r\n"));
}

// An empty head gives an empty status, which equals no status line, so a missing answer fails the
// comparison instead of passing unnoticed.
QByteArray statusOf(const QByteArray& head)
{
    return head.left(head.indexOf("\r\n"));
}

// Counts the answers with a status line that come to a client, however its reads cut them.
class AnswerCount {
public:
    explicit AnswerCount(QByteArray statusLine) : line_(std::move(statusLine)) {}

    // Joins the new bytes to what was held back, counts the whole status lines in it and returns
    // the total so far. The kept tail belongs to one stream, so a counter serves one client from
    // its first byte on; calling it again adds what came since and does not start over.
    int operator()(QTcpSocket& client)
    {
        rest_ += client.readAll();
        count_ += int(rest_.count(line_));
        const qsizetype last = rest_.lastIndexOf(line_);
        // After a match, the rest begins behind the last one counted. Without one, the last size -
        // 1 bytes stay: for "HTTP/1.1 200 OK", 15 bytes, that is 14, enough to complete a line cut
        // by a read and too short to be counted twice. The buffer therefore does not grow with the
        // stream.
        rest_ = last >= 0 ? rest_.mid(last + line_.size()) : rest_.right(line_.size() - 1);
        return count_;
    }

private:
    QByteArray line_;
    // What may still hold the start of the next status line; nothing in it has been counted.
    QByteArray rest_;
    int count_ = 0;
};

} // namespace

// The status line of one request sent as it stands on a connection of its own.
std::string statusLine(const QUrl& base, const QByteArray& request)
{
    return statusOf(answerHead(base, request)).toStdString();
}

// The requests are written out by hand because Velora::editLikes takes lists of ids and has no way
// to send such bodies. Token, type and length are right in each, which leaves the body as the one
// thing to refuse.
TEST_F(CatalogueServerTest, EditLikesRefusesABodyThatIsNotAJsonObject)
{
    // The truncated body lacks its closing brace though its list is complete and names img-a, so a
    // reader that took what it could parse would like that image. The empty favourites at the end
    // show that none of it was applied.
    const std::pair<const char*, QByteArray> bodies[] = {
        {"garbage", "garbage"},
        {"array", "[]"},
        {"empty", ""},
        {"truncated", R"({"insert": ["img-a"])"},
        {"invalid UTF-8", QByteArray(R"({"insert": [")") + "\xff\xfe" + R"("]})"},
        {"text", R"("img-a")"},
    };
    for (const auto& [name, body] : bodies) {
        const QByteArray request = "POST /api/v1/collections/cln-sea/likes HTTP/1.1\r\nHost: " +
                                   catalogue.baseUrl().authority().toLatin1() + "\r\nAuthorization: Bearer " +
                                   CatalogueFixture::kToken +
                                   "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(statusLine(catalogue.baseUrl(), request), "HTTP/1.1 400 Bad Request") << name;
    }
    token.onNext(QString(CatalogueFixture::kToken));
    EXPECT_TRUE(fetch<std::vector<Collection>>(Velora::favorites()).empty());
}

TEST(CatalogueServerConnections, IdleConnectionsAreClosedAfterATimeout)
{
    // Stands above the fixture on purpose, here and in the tests below: the server's timers are
    // then made on this clock, and since locals are destroyed in reverse order the server goes
    // before the clock it uses.
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    // Waits for the client's side alone. The server may not have taken the connection yet, which
    // is what the round trip in `answered` is for.
    const auto connected = [&](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    };
    // A whole request and its answer on a connection of its own: the server has handled every
    // connection made before it.
    const auto answered = [&] {
        return statusLine(catalogue.baseUrl(), "GET /api/v1/categories HTTP/1.1\r\nHost: " +
                                                   catalogue.baseUrl().authority().toLatin1() +
                                                   "\r\nConnection: close\r\n\r\n") == "HTTP/1.1 200 OK";
    };

    // Two connections 29 s apart, so that one clock shows both sides of the limit. The round trip
    // after each connect makes sure that the server has taken it before time moves; otherwise its
    // 30 s would start later than the test counts.
    QTcpSocket idle;
    ASSERT_TRUE(connected(idle));
    ASSERT_TRUE(answered());
    scheduler->advanceBy(std::chrono::seconds(29));
    QTcpSocket later;
    ASSERT_TRUE(connected(later));
    // The round trip also lets a close of the first connection arrive, had there been one.
    ASSERT_TRUE(answered());
    EXPECT_EQ(idle.state(), QAbstractSocket::ConnectedState);

    // The first connection is now 30 s old and goes; the second is 1 s old and must stay, so the
    // limit is counted for each connection on its own.
    scheduler->advanceBy(std::chrono::seconds(1));
    EXPECT_TRUE(waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    ASSERT_TRUE(answered());
    EXPECT_EQ(later.state(), QAbstractSocket::ConnectedState) << "idle for 1 s only";
    // Brings the clock to 59 s, 30 s after the second connection was made at 29 s.
    scheduler->advanceBy(std::chrono::seconds(29));
    EXPECT_TRUE(waitUntil([&] { return later.state() == QAbstractSocket::UnconnectedState; }));
}

// Counts the scheduler's pending timers after many requests on one connection and after many
// connections that end. A timer left behind by each request or close would add up in pendingCount,
// which has to come back to one.
TEST(CatalogueServerConnections, RequestsLeaveNoTimerBehindAndCloseWhenAsked)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    // The accounts file's checkpoint, due a second after its opening recorded the accounts.
    scheduler->advanceBy(std::chrono::milliseconds(catalogue::AccountStore::checkpointDelayMs));
    const QByteArray host = catalogue.baseUrl().authority().toLatin1();
    // Counts sockets that are children of the server object, so one still held shows up even when
    // its client has long gone.
    const auto served = [&] { return catalogue.server().findChildren<QTcpSocket*>().size(); };

    // Many requests on one connection, sent without waiting for the answers.
    constexpr int posts = 2000;
    const QByteArray event = R"({"event": "probe"})";
    const QByteArray post = "POST /actions HTTP/1.1\r\nHost: " + host +
                            "\r\nContent-Type: application/json\r\nContent-Length: " +
                            QByteArray::number(event.size()) + "\r\n\r\n" + event;
    QTcpSocket busy;
    busy.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
    ASSERT_TRUE(waitUntil([&] { return busy.state() == QAbstractSocket::ConnectedState; }));
    // Sent in a single write, so the server finds the next request waiting while it answers the
    // one before. This is where timers would be replaced most often.
    busy.write(post.repeated(posts));
    AnswerCount created("HTTP/1.1 201 Created");
    EXPECT_TRUE(waitUntil([&] { return created(busy) == posts; })) << created(busy);
    // The list stands exactly at its limit, which shows that older events are dropped; `posts`
    // must stay at least as large as that limit for this to hold.
    EXPECT_EQ(catalogue.server().actions().size(), qsizetype(catalogue::CatalogueServer::maxKeptActions));
    // The one timer: one replaced is stopped, as the event loop's are.
    EXPECT_EQ(scheduler->pendingCount(), 1u) << "timers alive after " << posts << " requests";

    // Each asks to close, and the server closes though the client keeps its end open.
    for (int i = 0; i < 100; ++i) {
        // Closed by the server alone: the client never disconnects, and the wait below ends when
        // the other side has.
        QTcpSocket once;
        once.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
        ASSERT_TRUE(waitUntil([&] { return once.state() == QAbstractSocket::ConnectedState; }));
        once.write("GET /api/v1/categories HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        ASSERT_TRUE(waitUntil([&] {
            answer += once.readAll();
            return once.state() == QAbstractSocket::UnconnectedState;
        })) << "connection " << i << " still open after its answer:\n" << answer.toStdString();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    }
    // The one left is `busy`, which did not ask to close. Sockets of the last few connections may
    // still wait for their deletion, so this is waited for and not read once.
    EXPECT_TRUE(waitUntil([&] { return served() == 1; })) << served() << " connections held";
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    EXPECT_EQ(busy.state(), QAbstractSocket::ConnectedState);
}

// Three clients in turn on one server: one that reads late, one that sends faster than it is
// handled and one that never reads. `held` samples the server's end on each turn of the waits and
// keeps the peak, which is what the bounds are compared with.
TEST(CatalogueServerConnections, WhatAClientLeavesUnreadIsBounded)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    // Pages of about 1 KiB: 40 MiB of answers.
    constexpr int pages = 40000;
    const QByteArray page = "GET /account/signin HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
                            "\r\n\r\n";
    // Gives the server's socket when there is exactly one and null otherwise. This is why each
    // client disconnects, and is waited out, before the next one connects.
    const auto served = [&]() -> QTcpSocket* {
        // Closed connections are deleted later; virtual time runs outside the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto sockets = catalogue.server().findChildren<QTcpSocket*>();
        return sockets.size() == 1 ? sockets.front() : nullptr;
    };
    // The most the server held for the client at any time.
    qint64 mostHeld = 0;
    // Adds both directions, answers not yet sent and requests not yet read, since either could
    // pile up in the server.
    const auto held = [&] {
        if (QTcpSocket* socket = served())
            mostHeld = std::max(mostHeld, socket->bytesToWrite() + socket->bytesAvailable());
    };
    // Sends every page request; the server takes them until it holds enough unsent answers, then
    // reads no more than part of a request.
    const auto send = [&](QTcpSocket& client) {
        // Takes no more from the system once this much waits unread, nor does the system.
        client.setReadBufferSize(64 * 1024);
        client.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
        ASSERT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        // All 40,000 requests are queued at the client at once; the ones the server does not take
        // stay here.
        client.write(page.repeated(pages));
        EXPECT_TRUE(waitUntil([&] {
            held();
            QTcpSocket* socket = served();
            if (!socket)
                return false;
            // A read buffer smaller than one request is how a paused server shows itself: it
            // cannot take a whole request any more. Zero means no limit to Qt, the opposite of
            // paused, hence the test for more than zero; the last part makes sure that no whole
            // request is waiting already.
            const qint64 room = socket->readBufferSize();
            return room > 0 && room < page.size() && socket->bytesAvailable() < page.size();
        }, std::chrono::seconds(5))) << "still reading from a client that reads nothing";
    };

    QTcpSocket slow;
    send(slow);
    // Read at last, every answer comes.
    slow.setReadBufferSize(0);
    AnswerCount answered("HTTP/1.1 200 OK");
    int got = 0;
    EXPECT_TRUE(waitWhileMoving(
        [&] {
            held();
            // Kept outside the lambdas because the second one reports it as the progress made, and
            // the message prints it without reading the socket again.
            got = answered(slow);
            return got == pages;
        },
        [&] { return got; }))
        << got;
    // Reading stops past the connection's budget, one answer over at most; requests wait in a
    // read buffer of one request's size.
    constexpr qint64 mostPerConnection = catalogue::CatalogueServer::connectionUnsentBudget +
                                         catalogue::CatalogueServer::maxRequestSize + 64 * 1024;
    // Checked after the late reader has caught up, so the peak covers the time it was paused as
    // well as the time the server filled its queue again.
    EXPECT_LE(mostHeld, mostPerConnection) << "bytes held for a client that reads late";
    slow.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return served() == nullptr; }));

    // Large requests sent faster than they are handled wait with the client, not here.
    QTcpSocket eager;
    eager.connectToHost(QHostAddress::LocalHost, quint16(catalogue.baseUrl().port()));
    ASSERT_TRUE(waitUntil([&] { return eager.state() == QAbstractSocket::ConnectedState; }));
    constexpr int events = 400;
    // A little over 60 KiB of body, sent 400 times: more than 23 MiB offered at once, far beyond
    // the bound the server is held to.
    const QByteArray event = R"({"pad": ")" + QByteArray(60 * 1024, 'x') + R"("})";
    eager.write(QByteArray("POST /actions HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
                           "\r\nContent-Length: " + QByteArray::number(event.size()) + "\r\n\r\n" + event)
                    .repeated(events));
    // The peak starts again at zero, so the second bound is about this client and not about what
    // was held for the one before.
    mostHeld = 0;
    AnswerCount created("HTTP/1.1 201 Created");
    EXPECT_TRUE(waitUntil([&] {
        held();
        return created(eager) == events;
    })) << created(eager);
    EXPECT_LE(mostHeld, mostPerConnection) << "bytes held for a client that sends early";
    eager.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return served() == nullptr; }));

    // One that never reads is reset 10 to 20 s after its answers stop moving, well before the 30 s
    // that close an idle connection.
    QTcpSocket idle;
    send(idle);
    // 21 s leaves one second over the 20 s a reset may take and is still short of 30 s, so the
    // idle limit cannot be what ended the connection.
    EXPECT_TRUE(goneOnceStill(*scheduler, served, [&] { return served() == nullptr; }, std::chrono::seconds(21)))
        << "held for a client that reads nothing";
}

namespace {

// Connected to the catalogue's port, or not connected when that failed.
std::unique_ptr<QTcpSocket> connectedTo(const QUrl& base)
{
    // Sockets cannot be copied or moved, so they live on the heap, where a vector can hold them.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    // A failed wait is not reported here; callers that depend on the connection check its state.
    waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; });
    return socket;
}

// Whether a request of its own, asking to close, is answered 200 OK; also shows that the server
// has handled what came on connections made before.
bool servesANormalRequest(const QUrl& base)
{
    return statusLine(base, "GET /api/v1/categories HTTP/1.1\r\nHost: " + base.authority().toLatin1() +
                                "\r\nConnection: close\r\n\r\n") == "HTTP/1.1 200 OK";
}

// The connections the server holds open, those closed and not yet deleted left out.
QList<QTcpSocket*> served(const catalogue::CatalogueServer& server)
{
    // Virtual time runs outside the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QTcpSocket*> open;
    // A socket in another state, such as one that is closing with bytes still to send, stays in
    // the list: the server still holds it.
    for (QTcpSocket* socket : server.findChildren<QTcpSocket*>())
        if (socket->state() != QAbstractSocket::UnconnectedState)
            open.append(socket);
    return open;
}

} // namespace

// Runs the same load with 8 and with 64 clients against one figure, mostUnsent. A bound kept for
// each connection alone would let the total grow eightfold between the two rounds.
TEST(CatalogueServerConnections, AnswersLeftUnreadByManyClientsStayWithinOneBudget)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    using catalogue::CatalogueServer;
    for (const int clients : {8, 64}) {
        CatalogueFixture catalogue;
        // Each small request asks for a large answer.
        QFile picture(QDir(catalogue.root()).filePath("pictures/img-a/original.jpg"));
        // Takes the place of the fixture's small picture, so that a request of some hundred bytes
        // brings 256 KiB.
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(256 * 1024, 'p'));
        picture.close();
        const QByteArray get = "GET /pictures/img-a/original.jpg HTTP/1.1\r\nHost: " +
                               catalogue.baseUrl().authority().toLatin1() + "\r\n\r\n";
        qint64 mostHeld = 0;
        // Adds up the unsent bytes of all connections, keeps the peak and returns the present sum,
        // so the same function serves the waits, the messages and the check that everything was
        // given back.
        const auto held = [&] {
            qint64 unsent = 0;
            for (const QTcpSocket* socket : catalogue.server().findChildren<QTcpSocket*>())
                unsent += socket->bytesToWrite();
            mostHeld = std::max(mostHeld, unsent);
            return unsent;
        };

        // Clients that each ask for far more than the server may hold, and read nothing.
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < clients; ++i) {
            readers.push_back(connectedTo(catalogue.baseUrl()));
            ASSERT_EQ(readers.back()->state(), QAbstractSocket::ConnectedState);
            readers.back()->setReadBufferSize(64 * 1024);
            readers.back()->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
            // Each client asks for 2000 answers of 256 KiB, 500 MiB in all, and takes none of it
            // beyond its buffers.
            readers.back()->write(get.repeated(2000));
        }
        // Once the system's buffers are full too, the server reads from none of them: a read buffer
        // smaller than a request.
        const auto allPaused = [&] {
            // True when the server holds exactly these clients and has paused each one.
            // Connections that are still to be accepted make the count too small and keep the wait
            // going.
            const auto open = served(catalogue.server());
            return open.size() == clients && std::all_of(open.begin(), open.end(), [&](const QTcpSocket* socket) {
                return socket->readBufferSize() > 0 && socket->readBufferSize() < get.size();
            });
        };
        // Ends on either outcome: the bound passed, which the assertion below then reports, or
        // everyone paused within it.
        EXPECT_TRUE(waitUntil([&] { return held() > CatalogueServer::mostUnsent || allPaused(); },
                              std::chrono::seconds(30)))
            << clients << " clients: " << held() << " bytes held";
        ASSERT_LE(mostHeld, CatalogueServer::mostUnsent) << clients << " clients";
        // With the budget taken by clients that read nothing, a client that does read must still
        // be answered.
        EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl())) << clients << " clients";
        held();
        EXPECT_LE(mostHeld, CatalogueServer::mostUnsent) << clients << " clients";

        // Destroying the client sockets ends their connections. The sum has to come back to zero,
        // or the budget would stay spent and later clients would find less of it.
        readers.clear();
        EXPECT_TRUE(waitUntil([&] { return served(catalogue.server()).isEmpty(); })) << clients << " clients";
        EXPECT_EQ(held(), 0);
        EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl())) << "after " << clients << " clients";
    }
}

// The clock is moved in steps just under ten seconds, with a burst of reading between them.
// Movement starts the time anew, so the connection lives through about 40 s of this, and goes once
// the reading has stopped.
TEST(CatalogueServerConnections, AnAnswerWhoseBytesStopMovingForTenSecondsEndsItsConnection)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const QUrl base = catalogue.baseUrl();
    QFile picture(QDir(catalogue.root()).filePath("pictures/img-a/original.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // More than the client takes in its three bursts of 512 KiB, so that an unfinished answer is
    // there to be held or dropped at the end.
    picture.write(QByteArray(8 * 1024 * 1024, 'p'));
    picture.close();
    // A client that takes the answer in bursts, then stops.
    const auto client = connectedTo(base);
    client->setReadBufferSize(64 * 1024);
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    client->write("GET /pictures/img-a/original.jpg HTTP/1.1\r\nHost: " + base.authority().toLatin1() + "\r\n\r\n");
    // A client buffer filled to its limit of 64 KiB shows that the answer has come to a stop at
    // this client.
    const auto full = [&] { return client->bytesAvailable() == client->readBufferSize(); };
    ASSERT_TRUE(waitUntil(full));
    // The server's end of it; the client's own may not see a reset while its buffer is full.
    const auto held = [&] {
        // The two ends are matched by port: what the server sees as the peer's port is the
        // client's local one.
        const auto open = served(catalogue.server());
        return std::any_of(open.begin(), open.end(),
                           [&](const QTcpSocket* socket) { return socket->peerPort() == client->localPort(); });
    };
    qint64 received = 0;
    for (int burst = 0; burst < 3; ++burst) {
        // Under ten seconds since the answer last moved: it stays.
        scheduler->advanceBy(std::chrono::milliseconds(9900));
        ASSERT_TRUE(servesANormalRequest(base));
        ASSERT_TRUE(held()) << "burst " << burst;
        // 512 KiB is eight times the client's buffer, so bytes must come from further back for the
        // goal to be met.
        const qint64 goal = received + 512 * 1024;
        ASSERT_TRUE(waitUntil([&] {
            received += client->readAll().size();
            return received >= goal;
        })) << "burst " << burst;
        // Waits until the answer stands still again before the clock moves; bytes still on their
        // way would otherwise arrive at a later virtual time and shift the deadline.
        ASSERT_TRUE(waitUntil(full));
    }
    // Still held 9.9 s after the last burst. The 10.1 s below bring the quiet to 20 s, the far end
    // of the range in which the reset may come.
    scheduler->advanceBy(std::chrono::milliseconds(9900));
    ASSERT_TRUE(servesANormalRequest(base));
    EXPECT_TRUE(held());
    // What the client read is looked at when the deadline comes: it is reset 10 to 20 s after its
    // last read.
    scheduler->advanceBy(std::chrono::milliseconds(10100));
    EXPECT_TRUE(waitUntil([&] { return !held(); }))
        << "held 20 s after the client took its last byte";
    EXPECT_TRUE(servesANormalRequest(base));
}

namespace {

// Raises the descriptor limit so that both ends of as many connections as the server takes are in
// this process; whether that is possible.
bool roomForBothEndsOfEveryConnection()
{
    rlimit descriptors{};
    if (getrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        return false;
    // Raises the soft limit to 4096, or to the hard limit if that is lower, and leaves a higher
    // one alone: a soft limit of 1024 under a hard one of 524288 becomes 4096. The raised limit
    // stays for the rest of the process.
    descriptors.rlim_cur = std::max(descriptors.rlim_cur, std::min<rlim_t>(descriptors.rlim_max, 4096));
    if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0)
        return false;
    // Two descriptors for a connection, one for each end, and 64 for whatever else the process has
    // open.
    return rlim_t(2 * catalogue::CatalogueServer::connectionLimit() + 64) <= descriptors.rlim_cur;
}

} // namespace

// Fills the table with connections of two ages, eight old ones and the rest a second younger, then
// brings in exactly as many newcomers as it takes to push out the eight. One closed too many, or
// one of the younger, fails the loops at the end.
TEST(CatalogueServerConnections, BeyondTheTableTheLongestIdleIsClosed)
{
    if (!roomForBothEndsOfEveryConnection())
        GTEST_SKIP() << "too few descriptors for both ends of every connection";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const int share = catalogue::CatalogueServer::connectionLimit();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    const auto open = [&](int count) {
        for (int i = 0; i < count; ++i)
            idle.push_back(connectedTo(catalogue.baseUrl()));
    };
    constexpr int oldest = 8;
    open(oldest);
    ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
    // One second is enough to make the first eight the longest idle, and far from the 30 s at
    // which they would be closed anyway.
    scheduler->advanceBy(std::chrono::seconds(1));
    open(share - oldest);
    // With the table full a new client is served, and the connections idle longest make room.
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl()));
    // The places add up to the eight oldest. The request before this took one and left it free
    // when it closed; the first of these seven connections uses that free place, the other six
    // take one each, and the request after them takes the last: 1 + 6 + 1 = 8.
    open(oldest - 1);
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl()));
    EXPECT_LE(served(catalogue.server()).size(), share);
    const auto closed = [&](int i) { return idle[std::size_t(i)]->state() == QAbstractSocket::UnconnectedState; };
    for (int i = 0; i < oldest; ++i)
        EXPECT_TRUE(waitUntil([&] { return closed(i); })) << "connection " << i << " idle longest";
    // Covers the seven opened last as well: a newcomer must not be the one that is closed for the
    // next.
    for (int i = oldest; i < int(idle.size()); ++i)
        EXPECT_FALSE(closed(i)) << "connection " << i << " of " << idle.size();
}

namespace {

// Whether `answer` holds a whole answer, its head and as much body as it says.
bool wholeAnswer(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                    QRegularExpression::CaseInsensitiveOption);
    // Two bytes past `end` keep the line end of the last header. The pattern wants one behind the
    // number, and without it a Content-Length in the last line would not be found.
    const auto match = length.match(QString::fromLatin1(answer.left(end + 2)));
    // The blank line is 4 bytes long, so size - end - 4 is the body that has come. An answer that
    // gives no length does not count as whole, and a caller waiting for it runs into its time
    // limit.
    return match.hasMatch() && answer.size() - end - 4 >= match.captured(1).toLongLong();
}

} // namespace

namespace {

// Connections of this user, each having made one request and read its answer, now idle.
std::vector<std::unique_ptr<QTcpSocket>> idleAfterOneRequest(const QUrl& base, int count)
{
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Does not ask to close, so the connection stays open after the answer. Reading the answer to
    // its end makes sure that the connection is between requests and not still being served.
    const QByteArray request = "GET /api/v1/categories HTTP/1.1\r\nHost: " + base.authority().toLatin1() + "\r\n\r\n";
    for (int i = 0; i < count; ++i) {
        idle.push_back(connectedTo(base));
        idle.back()->write(request);
        QByteArray answer;
        waitUntil([&] {
            answer += idle.back()->readAll();
            return wholeAnswer(answer);
        });
    }
    return idle;
}

// A connection made with plain system calls, closed with this.
class PlainConnection {
public:
    // With `receiveBuffer`, so many bytes of receive buffer are asked of the system first.
    explicit PlainConnection(quint16 port, int receiveBuffer = 0)
        : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        // Asked for before connecting, because the window a TCP connection offers is settled from
        // the buffer when it is made.
        if (receiveBuffer > 0)
            ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A failed connect leaves -1 behind. connected() tells it, and the destructor then has
        // nothing to close.
        if (descriptor_ >= 0 && ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~PlainConnection()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    bool connected() const { return descriptor_ >= 0; }
    // The port the system chose for this end, which is how a test finds the server's socket for
    // it; 0 when the system cannot tell.
    quint16 localPort() const
    {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        return ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size) == 0 ? ntohs(address.sin_port)
                                                                                             : 0;
    }
    // A blocking send, where anything short of all the bytes is a failure. MSG_NOSIGNAL matters
    // because the server may have closed already: the write then returns an error instead of
    // raising SIGPIPE, which would end the test program.
    bool send(const QByteArray& bytes) const
    {
        return ::send(descriptor_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // The status line of the answer, empty when the connection closed or `wait` passed without one.
    std::string status(std::chrono::seconds wait) const
    {
        // The limit is on each receive and not on the whole answer, so bytes that keep trickling
        // in can hold the call longer than `wait`.
        const timeval timeout{wait.count(), 0};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        QByteArray answer;
        char bytes[4096];
        ssize_t got = 0;
        // Stops at the first line end and leaves the rest of the answer unread. The receive is
        // tried after the check, so nothing is waited for once the line is there.
        while (!answer.contains("\r\n") && (got = ::recv(descriptor_, bytes, sizeof bytes, 0)) > 0)
            answer.append(bytes, got);
        return answer.contains("\r\n") ? answer.left(answer.indexOf("\r\n")).toStdString() : std::string();
    }
    // Reads answers to their ends until `expected` came whole, the connection ended or `wait` passed
    // without a byte: how many came whole.
    int wholeAnswers(int expected, std::chrono::seconds wait) const
    {
        const timeval timeout{wait.count(), 0};
        ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        QByteArray head;
        qint64 body = -1;
        int whole = 0;
        std::vector<char> bytes(1024 * 1024);
        ssize_t got = 0;
        while (whole < expected && (got = ::recv(descriptor_, bytes.data(), bytes.size(), 0)) > 0) {
            for (ssize_t at = 0; at < got;) {
                if (body < 0) {
                    head.append(bytes[std::size_t(at++)]);
                    if (head.endsWith("\r\n\r\n")) {
                        const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                                        QRegularExpression::CaseInsensitiveOption);
                        body = length.match(QString::fromLatin1(head)).captured(1).toLongLong();
                        head.clear();
                    }
                    continue;
                }
                const qint64 taken = std::min<qint64>(body, got - at);
                body -= taken;
                at += ssize_t(taken);
                if (body == 0) {
                    ++whole;
                    body = -1;
                }
            }
        }
        return whole;
    }
    // Takes at most `most` of the bytes waiting, without waiting for more: how many, or -1 once the
    // connection has ended.
    qint64 take(qint64 most)
    {
        // A receive into a buffer of length 0 returns 0, which the code below takes for the end of
        // the connection, so the buffer has at least one byte.
        std::vector<char> bytes(std::size_t(std::max<qint64>(most, 1)));
        const ssize_t got = ::recv(descriptor_, bytes.data(), bytes.size(), MSG_DONTWAIT);
        // Keeps the first 4096 bytes, where the answer's head stands, and lets the rest go as it
        // is read; an answer here may be 8 MiB long.
        if (got > 0 && received_.size() < 4096)
            received_.append(bytes.data(), std::min<qsizetype>(got, 4096 - received_.size()));
        // Zero is an orderly end. EAGAIN means that nothing is waiting and becomes 0 below; other
        // errors end the connection too, and ECONNRESET among them is remembered as a reset.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            reset_ = got < 0 && errno == ECONNRESET;
            return -1;
        }
        return std::max<ssize_t>(got, 0);
    }
    // The first bytes taken, and whether the connection ended with a reset.
    QByteArray firstTaken() const { return received_; }
    bool wasReset() const { return reset_; }

private:
    // Owned by this object and closed with it, which is why copying is ruled out; -1 when no
    // connection was made.
    int descriptor_;
    QByteArray received_;
    bool reset_ = false;
};

// On a thread of its own, which the server's event loop cannot wait for: connects to `port`, sends
// `request` whole, opens `newcomers` connections right behind it (kept in `kept`, sending nothing)
// and reads the answer's status line; empty when none came.
std::string answeredBehindNewcomers(quint16 port, const QByteArray& request, int newcomers,
                                    std::vector<std::unique_ptr<PlainConnection>>& kept)
{
    // The thread uses blocking calls and the arguments by reference. While it connects and sends,
    // the server's event loop need not run, so the newcomers can already stand in line when the
    // request is first looked at.
    auto status = std::async(std::launch::async, [&] {
        const PlainConnection client(port);
        if (!client.connected() || !client.send(request))
            return std::string();
        // Kept by the caller, so they stay connected after the return and go on holding places in
        // the table.
        for (int i = 0; i < newcomers; ++i)
            kept.push_back(std::make_unique<PlainConnection>(port));
        return client.status(std::chrono::seconds(10));
    });
    // Turns the event loop, without which the server would not answer the thread. get() then waits
    // for the thread to end, so the references it holds and `kept` are free to use once this
    // returns.
    waitUntil([&] { return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              std::chrono::seconds(30));
    return status.get();
}

} // namespace

// Puts three connections at different points of their work, one between requests, one with most of
// its answer unsent and one with half a head sent, and lets a crowd of silent connections press on
// the table. The three must come through, and the two unfinished ones must then be able to finish.
TEST(CatalogueServerConnections, AFloodOfNewConnectionsCutsNoRequestOrAnswerInProgress)
{
    if (!roomForBothEndsOfEveryConnection())
        GTEST_SKIP() << "too few descriptors for both ends of every connection";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const int limit = catalogue::CatalogueServer::connectionLimit();
    const QUrl base = catalogue.baseUrl();
    const quint16 port = quint16(base.port());
    const QByteArray host = "Host: " + base.authority().toLatin1() + "\r\n";
    constexpr qint64 pictureSize = 8 * 1024 * 1024;
    QFile picture(QDir(catalogue.root()).filePath("pictures/img-a/original.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(pictureSize, 'p'));
    picture.close();
    const QByteArray categories = "GET /api/v1/categories HTTP/1.1\r\n" + host;
    const auto readWhole = [](QTcpSocket& client, QByteArray& answer) {
        return waitUntil([&] {
            answer += client.readAll();
            return wholeAnswer(answer);
        });
    };

    // Between requests, having sent one.
    const auto finished = connectedTo(base);
    // The extra line end closes the head; `categories` leaves it open so that other clients can
    // split it or add a header.
    finished->write(categories + "\r\n");
    QByteArray finishedAnswer;
    ASSERT_TRUE(readWhole(*finished, finishedAnswer));
    // Reading a large answer slowly: the server holds most of it unsent.
    const auto slow = connectedTo(base);
    slow->setReadBufferSize(64 * 1024);
    slow->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
    slow->write("GET /pictures/img-a/original.jpg HTTP/1.1\r\n" + host + "\r\n");
    // A full client buffer shows that the answer has begun and now waits at the server.
    ASSERT_TRUE(waitUntil([&] { return slow->bytesAvailable() == slow->readBufferSize(); }));
    // Its head in two parts, the first sent.
    const auto split = connectedTo(base);
    // The first 20 bytes, "GET /api/v1/categori", end inside the path, so what the server has is
    // part of a request and nothing it could answer.
    split->write(categories.left(20));
    split->flush();
    ASSERT_TRUE(servesANormalRequest(base));
    // Makes the three a second older than the crowd that follows. Choosing by idle time alone
    // would therefore close them first.
    scheduler->advanceBy(std::chrono::seconds(1));

    {
        // Another program of this user opens more connections than the table holds and sends
        // nothing on them: each beyond the table makes room from its like.
        const int flooding = limit + 44;
        ConnectionFlood flood(port, flooding, {});
        ASSERT_TRUE(flood.started());
        // The three connections above hold three places, so limit - 3 of the crowd stay open. It
        // numbers limit + 44, which leaves 44 + 3 = 47 to be closed.
        EXPECT_TRUE(waitUntil([&] { return flood.open() == limit - 3 && flood.closed() == flooding - (limit - 3); },
                              std::chrono::seconds(60)))
            << flood.open() << " open, " << flood.closed() << " closed";
        const auto open = [](const std::unique_ptr<QTcpSocket>& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        };
        EXPECT_TRUE(open(finished)) << "closed before connections that never sent a byte";
        EXPECT_TRUE(open(slow)) << "closed with its answer unsent";
        EXPECT_TRUE(open(split)) << "closed within its request";

        // The rest from byte 20 on, now asking to close: the server has to join it to the half it
        // kept through the crowd.
        split->write(categories.mid(20) + "Connection: close\r\n\r\n");
        QByteArray splitAnswer;
        EXPECT_TRUE(readWhole(*split, splitAnswer));
        EXPECT_EQ(statusOf(splitAnswer).toStdString(), "HTTP/1.1 200 OK");
        slow->setReadBufferSize(0);
        QByteArray slowAnswer;
        EXPECT_TRUE(readWhole(*slow, slowAnswer));
        // The body is what follows the 4 bytes of the blank line; its full 8 MiB show that nothing
        // was dropped while the answer waited.
        EXPECT_EQ(slowAnswer.size() - slowAnswer.indexOf("\r\n\r\n") - 4, pictureSize);
    }

    // The table filled with connections that each made a request and went idle, all fair to close.
    // A request sent whole, with connections opened right behind it: those are accepted before
    // the request is read, and it waits whole in the system's buffer.
    const auto idle = idleAfterOneRequest(base, limit);
    std::vector<std::unique_ptr<PlainConnection>> newcomers;
    // Each trial leaves its three newcomers open, 36 by the end, so the later trials meet a table
    // with ever more connections that have sent nothing.
    for (int trial = 0; trial < 12; ++trial)
        EXPECT_EQ(answeredBehindNewcomers(port, categories + "Connection: close\r\n\r\n", 3, newcomers),
                  "HTTP/1.1 200 OK")
            << "trial " << trial;
}

// Fills the table with requests that were begun and then stall, once in the head and once in the
// body. Such a request holds its place while it is young, gives it up to a newcomer when it has
// become slow and is closed at its own deadline in the end.
TEST(CatalogueServerConnections, SlowRequestsGiveWayToNewcomersOnceSlow)
{
    if (!roomForBothEndsOfEveryConnection())
        GTEST_SKIP() << "too few descriptors for both ends of every connection";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    // What the table holds, and how long a request takes before it is slow.
    const int share = catalogue::CatalogueServer::connectionLimit();
    // Has to match the age at which the server calls a request slow: a newcomer is expected to
    // fail just before this much time passes and to succeed after it.
    constexpr auto slowAfter = std::chrono::seconds(2);
    struct Row {
        const char* what;
        QByteArray opening;
    };
    // One byte is enough to have begun a head.
    const QByteArray slowHead = "G";
    // The head is whole and declares 100000 bytes of body, of which one comes: enough to be past
    // the head and far from done.
    const QByteArray slowBody = "POST /actions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\nx";
    const Row rows[] = {
        {"slow heads", slowHead},
        {"slow bodies", slowBody},
    };
    for (const Row& row : rows) {
        CatalogueFixture catalogue;
        const quint16 port = quint16(catalogue.baseUrl().port());
        const QByteArray request = "GET /api/v1/categories HTTP/1.1\r\nHost: " +
                                   catalogue.baseUrl().authority().toLatin1() + "\r\nConnection: close\r\n\r\n";
        // Fair to close for newcomers.
        const auto idle = idleAfterOneRequest(catalogue.baseUrl(), 8);
        constexpr int flooding = 300;
        ConnectionFlood flood(port, flooding, row.opening);
        ASSERT_TRUE(flood.started()) << row.what;
        // None of the flood is slow yet, so no begun request makes room for another: as many as
        // the table holds stay and the rest of the 300 are closed.
        EXPECT_TRUE(waitUntil([&] { return flood.open() == share && flood.closed() == flooding - share; },
                              std::chrono::seconds(60)))
            << row.what << ": " << flood.open() << " open, " << flood.closed() << " closed";
        const auto idleOpen = [&] {
            return std::count_if(idle.begin(), idle.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        };
        std::vector<std::unique_ptr<PlainConnection>> none;
        // Sends the requests one after another, each on its own connection with no newcomers
        // behind it, and counts the good answers. `none` is there because the helper wants a place
        // to keep newcomers.
        const auto answered = [&](int requests) {
            int count = 0;
            for (int i = 0; i < requests; ++i)
                count += answeredBehindNewcomers(port, request, 0, none) == "HTTP/1.1 200 OK";
            return count;
        };
        // Requests under way are work begun, idle connections are not.
        EXPECT_TRUE(waitUntil([&] { return idleOpen() == 0; })) << row.what << ": " << idleOpen() << " idle open";
        // With each place held by a request younger than two seconds, the newcomer is the one
        // turned away, and no status line comes back.
        EXPECT_EQ(answered(1), 0) << row.what << ": a request under way cut before it was slow";
        scheduler->advanceBy(slowAfter);
        // Each request closed once answered, one slow request makes room for all.
        EXPECT_EQ(answered(8), 8) << row.what;
        // One fewer than the table holds, so a single slow request was closed for all eight.
        // Closing one for each newcomer would leave share - 8 here.
        EXPECT_TRUE(waitUntil([&] { return flood.open() == share - 1; })) << row.what << ": " << flood.open() << " open";
        // Bodies too have a deadline.
        scheduler->advanceBy(std::chrono::seconds(17));
        // The requests are 19 s old now: past the 10 s a head may take and past the roughly 16.1 s
        // of a body of 100000 bytes, 10 + 100000 / 16384.
        EXPECT_TRUE(waitUntil([&] { return flood.open() == 0; })) << row.what << ": " << flood.open() << " open";
    }
}

// Keeps a crowd of another user's connections coming back and asks for normal answers in the
// middle of it. Turning newcomers away must not take up the thread that serves the connections
// already open.
TEST(CatalogueServerConnections, NewcomersClosedAsTheyComeDoNotHoldUpTheConnectionsOpen)
{
    if (!roomForBothEndsOfEveryConnection())
        GTEST_SKIP() << "too few descriptors for both ends of every connection";
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can be another user";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const quint16 port = quint16(catalogue.baseUrl().port());
    // Another user's slow heads beyond its share, each opened again as soon as it is closed.
    constexpr int flooding = 300;
    ConnectionFlood flood(port, flooding, "G", {.otherUser = 1}, 50'000);
    ASSERT_TRUE(flood.started());
    // More closed than were opened at first: the service closes those opened again as they come.
    ASSERT_TRUE(waitUntil([&] { return flood.closed() > flooding; }, std::chrono::minutes(5)))
        << flood.closed() << " closed";
    std::vector<std::unique_ptr<PlainConnection>> none;
    const QByteArray request = "GET /api/v1/categories HTTP/1.1\r\nHost: " +
                               catalogue.baseUrl().authority().toLatin1() + "\r\nConnection: close\r\n\r\n";
    // Four requests in a row, so that a single lucky gap in the crowd does not pass for being
    // served throughout.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(answeredBehindNewcomers(port, request, 0, none), "HTTP/1.1 200 OK") << "request " << i;
    // The crowd must still be going at the end; had it run out, the answers above would say
    // nothing about being served during it.
    EXPECT_TRUE(flood.reopening()) << "answered only once the flood had ended";
}

namespace {

// A client in a child process of this user, told what to do next over a pipe: it connects, then
// opens a second connection, then sends a request whole on the first, and tells the status line
// of its answer.
class StepwiseClient {
public:
    // Two pipes, one for orders to the child and one for its reports. Each side closes the ends it
    // does not use, so that when one side ends the other reads an end of file instead of waiting
    // on a pipe it holds open itself.
    StepwiseClient(quint16 port, const QByteArray& request)
    {
        int orders[2];
        int reports[2];
        // Leaves the descriptors and the child at -1, and step() then fails on its write.
        if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(reports, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(orders[1]);
            ::close(reports[0]);
            run(orders[0], reports[1], port, request);
        }
        ::close(orders[0]);
        ::close(reports[1]);
        orders_ = orders[1];
        reports_ = reports[0];
    }
    ~StepwiseClient()
    {
        ::close(orders_);
        ::close(reports_);
        // Killed because it may be waiting for an order or for an answer, and waited for so that
        // no ended process is left behind.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }
    StepwiseClient(const StepwiseClient&) = delete;
    StepwiseClient& operator=(const StepwiseClient&) = delete;

    // Takes the next step and waits until the child has: each connection made, the request sent.
    bool step() const
    {
        // Blocks this thread, and with it the server's event loop, until the child has reported.
        // That works because the system finishes a loopback connect and takes the sent bytes
        // without the server having to read, and it is what lets a test place a step between two
        // acts of the server.
        char done = 0;
        return ::write(orders_, "n", 1) == 1 && ::read(reports_, &done, 1) == 1 && done == 'y';
    }
    // The status line of the answer, once the child has read it (or given up after 10 s).
    std::optional<std::string> status()
    {
        // Asks without waiting, so this can be called on each turn of waitUntil while the event
        // loop goes on serving.
        pollfd ready{reports_, POLLIN, 0};
        if (::poll(&ready, 1, 0) != 1)
            return std::nullopt;
        char line[256];
        const ssize_t got = ::read(reports_, line, sizeof line);
        // A failed read gives an empty line and not nullopt, so the caller's wait ends and the
        // comparison reports it.
        return std::string(line, std::size_t(std::max<ssize_t>(got, 0)));
    }

private:
    // System calls only: the child of a threaded process.
    [[noreturn]] static void run(int orders, int reports, quint16 port, const QByteArray& request)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // Gives the connected socket, or -1. Nothing is closed here: the child is short-lived and
        // the system closes its sockets with it.
        const auto connected = [&] {
            const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            return socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
                       ? socket
                       : -1;
        };
        char order = 0;
        // Waits for an order, acts and reports "y" or "x". When the parent has gone, the read
        // fails and the action is not run at all; a step that fails ends the child, as the later
        // ones build on it.
        const auto step = [&](const auto& action) {
            const bool done = ::read(orders, &order, 1) == 1 && action();
            (void)!::write(reports, done ? "y" : "x", 1);
            if (!done)
                ::_exit(1);
        };
        int first = -1;
        step([&] { return (first = connected()) >= 0; });
        // The newcomer. Its descriptor is dropped but stays open until the child ends, so the
        // connection goes on waiting at the server.
        step([&] { return connected() >= 0; });
        step([&] { return ::send(first, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size(); });
        const timeval wait{10, 0};
        ::setsockopt(first, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char answer[256];
        ssize_t got = 0;
        ssize_t line = 0;
        // Collects bytes until the first carriage return and reports what stands before it, the
        // status line. At most 256 bytes are read, so an answer without a line end falls through
        // to the "-" below.
        while (line < ssize_t(sizeof answer) && (got = ::recv(first, answer + line, sizeof answer - line, 0)) > 0)
            for (const ssize_t end = line + got; line < end; ++line)
                if (answer[line] == '\r') {
                    (void)!::write(reports, answer, size_t(line));
                    ::_exit(0);
                }
        (void)!::write(reports, "-", 1);
        ::_exit(0);
    }

    pid_t child_ = -1;
    int orders_ = -1;
    int reports_ = -1;
};

// Runs `action` once, the next time a newcomer is handed to the serving thread of `server`, before
// it takes it.
class BeforeNextAccept final : public QObject {
public:
    // The action is one-shot and the object must live until the newcomer has arrived; when it is
    // destroyed, Qt takes the filter off again.
    BeforeNextAccept(const catalogue::CatalogueServer& server, std::function<void()> action)
        : action_(std::move(action))
    {
        // Filters the QTcpServer among the server's children, to which new connections are handed
        // as queued calls. The filter sees such an event before its receiver does, and that is the
        // moment the test needs.
        server.findChild<QTcpServer*>()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // exchange empties action_ before it runs, so a further queued call that comes in
        // meanwhile does not start it a second time.
        if (event->type() == QEvent::MetaCall && action_)
            std::exchange(action_, nullptr)();
        // False lets the event go on to its receiver; the newcomer is taken as usual afterwards.
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

// Sets up one exact order of events: the table is full, a newcomer is at the door, and the request
// of the connection most likely to be closed arrives in the system's buffer just before the server
// chooses. The server has read nothing of it, so it must look for waiting bytes before it closes a
// connection.
TEST(CatalogueServerConnections, ARequestWaitingWholeInTheSystemsBufferIsNotClosedForANewcomer)
{
    if (!roomForBothEndsOfEveryConnection())
        GTEST_SKIP() << "too few descriptors for both ends of every connection";
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const QUrl base = catalogue.baseUrl();
    const int share = catalogue::CatalogueServer::connectionLimit();
    // All but one of the table made a request and went idle: fair to close.
    const auto idle = idleAfterOneRequest(base, share - 1);
    // The last connects and sends nothing yet: first to close, were it not for what it sends next.
    StepwiseClient client(quint16(base.port()), "GET /api/v1/categories HTTP/1.1\r\nHost: " +
                                                    base.authority().toLatin1() + "\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(client.step());
    // The server must hold this client among its connections first; if it were still waiting to be
    // accepted, it would itself be the newcomer.
    ASSERT_TRUE(waitUntil([&] { return served(catalogue.server()).size() == share; }));
    // A newcomer waits to be taken; just before the service takes it, the request comes whole and
    // waits in the system's buffer.
    ASSERT_TRUE(client.step());
    bool sent = false;
    // The third step blocks until the child has sent the whole request, so when the filter returns
    // the bytes are already in the system's buffer.
    const BeforeNextAccept beforeAccept(catalogue.server(), [&] { sent = client.step(); });
    std::optional<std::string> status;
    EXPECT_TRUE(waitUntil([&] { return (status = client.status()).has_value(); }, std::chrono::seconds(15)));
    // Guards the test itself: without the action having run, an answer would say nothing about a
    // request that waited.
    EXPECT_TRUE(sent);
    EXPECT_EQ(status.value_or(""), "HTTP/1.1 200 OK") << "a request sent whole was closed for a newcomer";
}

namespace {

// A picture of `size` bytes at pictures/img-a/`kind`.jpg of `catalogue`.
bool writePicture(const CatalogueFixture& catalogue, const char* kind, qint64 size)
{
    // True when the file opened and took all `size` bytes. It is closed, and so flushed, as this
    // returns, before a request can ask for it.
    QFile picture(QDir(catalogue.root()).filePath(QStringLiteral("pictures/img-a/%1.jpg").arg(QLatin1String(kind))));
    return picture.open(QIODevice::WriteOnly) && picture.write(QByteArray(size, 'p')) == size;
}

// Does not ask to close, so the connection stays open when the answer is done and an end that
// comes earlier is the server's decision.
QByteArray pictureRequest(const QUrl& base, const char* kind)
{
    return "GET /pictures/img-a/" + QByteArray(kind) + ".jpg HTTP/1.1\r\nHost: " + base.authority().toLatin1() +
           "\r\n\r\n";
}


} // namespace

// Lets the server's send deadline fall back to the kernel's socket tables and has two connections
// run into it. The clients must be reset as usual, and the notice about the missing diagnostics
// must come once and not once for each connection.
TEST(CatalogueServerConnections, WithoutTheKernelsSocketDiagnosticsTheSendDeadlineSaysSoOnce)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    // Tables given stand for a kernel whose socket diagnostics cannot be asked.
    struct KernelTables {
        KernelTables()
        {
            // Reads the real tables at each call, so the fallback judges the connections as they
            // are at that moment.
            setSocketTablesSource([] {
                QFile tcp(QStringLiteral("/proc/net/tcp"));
                QFile tcp6(QStringLiteral("/proc/net/tcp6"));
                tcp.open(QIODevice::ReadOnly);
                tcp6.open(QIODevice::ReadOnly);
                return SocketTables{tcp.readAll(), tcp6.readAll()};
            });
        }
        // An empty function takes the source away again, so that later tests in this process do
        // not run on it.
        ~KernelTables() { setSocketTablesSource({}); }
    } tables;
    CatalogueFixture catalogue;
    ASSERT_TRUE(writePicture(catalogue, "original", 8 * 1024 * 1024));
    ConsoleCapture console;
    // Two clients that read nothing of their answers, each reset at its deadline.
    for (int i = 0; i < 2; ++i) {
        // A receive buffer of 2048 bytes keeps the part of the answer that the client's side takes
        // small, so that bytes stay unsent at the server.
        PlainConnection client(quint16(catalogue.baseUrl().port()), 2048);
        ASSERT_TRUE(client.send(pictureRequest(catalogue.baseUrl(), "original")));
        // Finds this client's connection as long as it has unsent bytes. Null therefore stands for
        // gone before the answer was out, and the wait below makes sure that the answer had begun
        // before null is taken for a reset.
        const auto end = [&]() -> QTcpSocket* {
            const auto open = served(catalogue.server());
            const auto it = std::find_if(open.begin(), open.end(), [&](const QTcpSocket* socket) {
                return socket->peerPort() == client.localPort() && socket->bytesToWrite() > 0;
            });
            return it == open.end() ? nullptr : *it;
        };
        ASSERT_TRUE(waitUntil([&] { return end() != nullptr; })) << "client " << i;
        EXPECT_TRUE(goneOnceStill(*scheduler, end, [&] { return end() == nullptr; }, std::chrono::seconds(21)))
            << "client " << i;
    }
    // Two deadlines have passed by now, and one line is expected for both.
    EXPECT_EQ(console.lines().filter(QStringLiteral("socket diagnostics")).size(), 1)
        << console.lines().join('\n').toStdString();
}

namespace {

// Reads the answer on `client` at `bytesPerSecond` of virtual time, for `seconds` or until it is
// whole or the connection ends; what it read of its body.
qint64 readSteadily(PlainConnection& client, rx::TestScheduler& scheduler, qint64 bytesPerSecond, int seconds)
{
    // Counts every byte taken, the head included; the head's length comes off at the end.
    qint64 read = 0;
    // Not known before the head has come, so until then no goal is cut to it.
    qint64 whole = std::numeric_limits<qint64>::max();
    qint64 head = 0;
    for (int second = 0; second < seconds && read < whole; ++second) {
        scheduler.advanceBy(std::chrono::seconds(1));
        // What should have been read by the end of this second, at most the whole answer. At 4096
        // B/s the goals are 4096, 8192 and so on, up to the end of the body.
        const qint64 goal = std::min(whole, read + bytesPerSecond);
        bool ended = false;
        if (!waitUntil([&] {
                const qint64 got = client.take(goal - read);
                // Remembered apart from the count, because the connection may end before the goal
                // is reached, and the loop then stops without calling it a stall.
                ended = got < 0;
                read += std::max<qint64>(got, 0);
                return ended || read == goal;
            })) {
            // Recorded as a failure here, with the second at which it happened, while the bytes
            // read so far are still returned to the caller's own check.
            ADD_FAILURE() << "the answer stopped coming after " << read << " bytes, at second " << second;
            break;
        }
        // Done once: as soon as head is set, the length is known. The blank line may come in a
        // later second than the first byte, so this is tried each time until then.
        if (const QByteArray first = client.firstTaken(); head == 0 && first.contains("\r\n\r\n")) {
            head = first.indexOf("\r\n\r\n") + 4;
            const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                            QRegularExpression::CaseInsensitiveOption);
            // From here on the loop can end by itself: the whole answer is the head, its 4 bytes
            // of blank line included, plus the declared body.
            whole = head + length.match(QString::fromLatin1(first.left(head))).captured(1).toLongLong();
        }
        if (ended)
            break;
    }
    // The body bytes alone, so that callers can compare with the size of the picture.
    return read - head;
}

} // namespace

// Two sides of one rule. Clients that read steadily, however slowly, must get all 8 MiB though the
// answer takes many minutes of virtual time; a client that stops is cut off 10 to 20 s after the
// server last moved a byte for it.
TEST(CatalogueServerConnections, ASteadySlowReaderIsServedWholeAndOneThatStopsReadingIsReset)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const quint16 port = quint16(catalogue.baseUrl().port());
    constexpr qint64 pictureSize = 8 * 1024 * 1024;
    ASSERT_TRUE(writePicture(catalogue, "original", pictureSize));
    const QByteArray request = pictureRequest(catalogue.baseUrl(), "original");
    const auto held = [&](const PlainConnection& client) {
        const auto open = served(catalogue.server());
        return std::any_of(open.begin(), open.end(),
                           [&](const QTcpSocket* socket) { return socket->peerPort() == client.localPort(); });
    };
    // Default socket buffers: the client's window opens again only once it has read much, far
    // longer than 10 s at these rates.
    for (const qint64 rate : {4 * 1024, 8 * 1024}) {
        PlainConnection client(port);
        ASSERT_TRUE(client.send(request));
        // 8 MiB take 2048 s at 4 KiB/s and 1024 s at 8 KiB/s, a little more for the head, so 4096
        // s is ample and the loop ends because the answer is whole.
        const qint64 read = readSteadily(client, *scheduler, rate, 4096);
        EXPECT_EQ(read, pictureSize) << rate << " B/s: cut after " << read << " bytes";
    }

    // One that reads for a while and stops is reset 10 to 20 s after the service last moved a byte
    // of its answer, its answer dropped: the system sends nothing more of it. That last move may
    // come a while after the last read, once the client's window opens a little, later the smaller
    // its buffer.
    for (const int buffer : {0, 8 * 1024, 16 * 1024, 32 * 1024}) {
        SCOPED_TRACE(buffer ? std::to_string(buffer) + " bytes of receive buffer" : "the system's receive buffer");
        PlainConnection stopping(port, buffer);
        ASSERT_TRUE(stopping.send(request));
        const qint64 taken = readSteadily(stopping, *scheduler, 4 * 1024, 25);
        // 25 s at 4096 B/s are 102400 bytes, head included. More than 24 s' worth of body, 98304
        // bytes, is left when a head shorter than 4096 bytes is taken off.
        ASSERT_GT(taken, 24 * 4 * 1024);
        const auto open = served(catalogue.server());
        const auto end = std::find_if(open.begin(), open.end(),
                                      [&](const QTcpSocket* socket) { return socket->peerPort() == stopping.localPort(); });
        ASSERT_NE(end, open.end());
        // Bytes handed to the system are the service's moves; none came since the last read.
        rx::TimePoint moved = scheduler->now();
        // Notes the virtual time at which the server's socket hands bytes to the system, the
        // moment from which its deadline is counted.
        const QMetaObject::Connection moves =
            QObject::connect(*end, &QIODevice::bytesWritten, *end, [&] { moved = scheduler->now(); });
        // The slot writes to a local variable, so it is taken off when this round ends, also when
        // an assertion leaves the test early.
        const auto unhooked = qScopeGuard([&] { QObject::disconnect(moves); });
        const auto sinceMoved = [&] { return std::chrono::duration_cast<std::chrono::seconds>(scheduler->now() - moved); };
        // Goes on to 20 s after the last move and no further; the round trip in each turn lets the
        // event loop carry out what came due. A move that comes late sets `moved` forward and so
        // extends the loop by itself.
        while (held(stopping) && sinceMoved() <= std::chrono::seconds(20)) {
            scheduler->advanceBy(std::chrono::seconds(1));
            ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
        }
        EXPECT_FALSE(held(stopping)) << "held " << sinceMoved().count() << " s after the last byte moved";
        // The near end of the range: a reset that comes sooner than 10 s would cut off clients
        // that are merely slow.
        EXPECT_GE(sinceMoved(), std::chrono::seconds(10)) << "reset " << sinceMoved().count() << " s after the last byte moved";
        // Reads on until the connection's end is reached; errno at that point tells a reset from
        // an orderly close, which would mean that the rest of the answer had still been sent.
        qint64 drained = 0;
        EXPECT_TRUE(waitUntil([&] {
            const qint64 got = stopping.take(1024 * 1024);
            drained += std::max<qint64>(got, 0);
            return got < 0;
        }));
        EXPECT_TRUE(stopping.wasReset()) << "ended without a reset, " << drained << " bytes after it stopped";
    }
}

// Counts how many scheduled tasks run while one connection sits idle. A server that looked at its
// connections every second would add 25 to the count; one that sets a single timer for the
// deadline adds almost none.
TEST(CatalogueServerConnections, AnIdleKeepAliveConnectionWakesTheServiceOnlyAtItsDeadline)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    // Lets the accounts file's own timer run out first, so that it is not counted among the
    // wake-ups.
    scheduler->advanceBy(std::chrono::milliseconds(catalogue::AccountStore::checkpointDelayMs));
    const auto idle = idleAfterOneRequest(catalogue.baseUrl(), 1);
    ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
    const std::size_t before = scheduler->runCount();
    // In steps of a second with the event loop turned in each, so that timers that set themselves
    // anew get the chance to run again and be counted.
    for (int second = 0; second < 25; ++second) {
        scheduler->advanceBy(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
    // The deadline of the answer sent may still come, though it has lapsed.
    EXPECT_LE(scheduler->runCount() - before, 1u) << "wake-ups in 25 s with one idle connection";
    EXPECT_EQ(idle.front()->state(), QAbstractSocket::ConnectedState);
    // 25 + 5 = 30 s idle: the connection is closed on time though hardly anything ran before.
    scheduler->advanceBy(std::chrono::seconds(5));
    EXPECT_TRUE(waitUntil([&] { return idle.front()->state() == QAbstractSocket::UnconnectedState; }));
}

// Checks the deadline from both sides, a tenth of a second before it and a tenth after, for a
// short and a long body. The client keeps sending a byte a second, so it is the body's own
// deadline that ends the connection and not idleness.
TEST(CatalogueServerConnections, ARequestBodyMustBeWholeWithinADeadlineGrowingWithItsLength)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const auto post = [&](int length) {
        return "POST /actions HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
               "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    };
    for (const int length : {10, 100'000}) {
        // Ten seconds from the request's first byte, and a second for each 16 KiB of body it declares.
        const auto due = std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(10 + length / 16384.0));
        const auto client = connectedTo(catalogue.baseUrl());
        client->write(post(length) + "{");
        ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
        // A byte a second: never idle, the body never whole.
        rx::Duration passed{};
        // Goes on in whole seconds while the next one still ends over 100 ms before the deadline.
        // For 10 bytes the deadline is just over 10.0 s, so this stops at 9 s; for 100,000 bytes
        // it is about 16.1 s and this stops at 15 or 16 s.
        for (int sent = 1; passed + std::chrono::seconds(1) < due - std::chrono::milliseconds(100); ++sent) {
            scheduler->advanceBy(std::chrono::seconds(1));
            passed += std::chrono::seconds(1);
            // The opening brace was the first byte, so at most length - 1 bytes are sent in all.
            // With 10 declared, eight spaces follow the brace and the body stays one byte short.
            if (sent < length - 1)
                client->write(" ");
            ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
        }
        // Covers the fraction left over, up to 0.1 s before the deadline; the 200 ms further down
        // then cross it.
        scheduler->advanceBy(due - std::chrono::milliseconds(100) - passed);
        ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState) << length << " bytes declared";
        scheduler->advanceBy(std::chrono::milliseconds(200));
        EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }))
            << length << " bytes declared: still coming 0.1 s after its deadline";
    }

    // Whole in time: answered.
    const auto client = connectedTo(catalogue.baseUrl());
    // Four of the ten declared bytes now and the other six after 9 s, within the deadline, so the
    // halves make {"a": "b"} and the event is taken.
    client->write(post(10) + R"({"a")");
    scheduler->advanceBy(std::chrono::seconds(9));
    ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
    client->write(R"(: "b"})");
    QByteArray answer;
    EXPECT_TRUE(waitUntil([&] {
        answer += client->readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 201 Created")) << answer.toStdString();
}

// Sends the head a byte a second, so that it is never whole, and wants the connection closed ten
// seconds after its first byte. That is long before the idle limit of 30 s.
TEST(CatalogueServerConnections, ARequestHeadMustBeWholeWithinItsDeadline)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const QByteArray head = "POST /actions HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
                            "\r\nContent-Length: 10\r\nConnection: close\r\n\r\n";
    const std::pair<const char*, QByteArray> rows[] = {
        {"head", head},
        // Empty lines before a request are skipped, and are no head of their own.
        {"head after empty lines", "\r\n\r\n" + head},
    };
    for (const auto& [what, bytes] : rows) {
        const auto slowHead = connectedTo(catalogue.baseUrl());
        // A byte a second: never idle, the head never whole.
        constexpr int seconds = 10;
        // In the second row the first four seconds go on the two empty lines. The connection must
        // still be closed at ten seconds, so the time runs from the very first byte and not from
        // the "P" that begins the request.
        for (int second = 0; second < seconds; ++second) {
            slowHead->write(bytes.mid(second, 1));
            ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl())) << what;
            scheduler->advanceBy(std::chrono::seconds(1));
        }
        EXPECT_TRUE(waitUntil([&] { return slowHead->state() == QAbstractSocket::UnconnectedState; }))
            << what << " still coming " << seconds << " s after its first byte";
    }
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl()));
}

// Sends the oversized requests at full speed and wants the refusal within a second, yet readable:
// a server that closed at once with bytes still coming in would cause a reset, and the client
// could lose the answer. The 200 KB row shows that the limit does not catch a large edit that is
// allowed.
TEST(CatalogueServerConnections, ARequestTooLargeIsRefusedAtOnceAndTheRefusalCanBeRead)
{
    CatalogueFixture catalogue;
    const QByteArray host = "Host: " + catalogue.baseUrl().authority().toLatin1() + "\r\n";
    // An edit of likes with a valid token, its body a JSON object of `size` bytes.
    const auto editLikes = [&](qsizetype size) {
        // The padding fills up whatever the fixed parts leave, so the body has exactly `size`
        // bytes and is still a valid JSON object.
        const QByteArray start = R"({"insert": [], "pad": ")", end = R"("})";
        const QByteArray body = start + QByteArray(size - start.size() - end.size(), 'x') + end;
        return "POST /api/v1/collections/cln-sea/likes HTTP/1.1\r\n" + host + "Authorization: Bearer " +
               CatalogueFixture::kToken + "\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    struct Row {
        const char* what;
        QByteArray request;
        QByteArray status;
    };
    const std::vector<Row> rows{
        {"200 KB body", editLikes(200'000), "HTTP/1.1 200 OK"},
        {"300 KB body", editLikes(300'000), "HTTP/1.1 413 Payload Too Large"},
        {"10 MB body", editLikes(10'000'000), "HTTP/1.1 413 Payload Too Large"},
        {"300 KB header line",
         "GET /api/v1/categories HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(300'000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const Row& row : rows) {
        const auto client = connectedTo(catalogue.baseUrl());
        qint64 sent = 0;
        // Counts what the client's socket passed to the system. An end that comes while the client
        // is still sending would leave this short of the request.
        QObject::connect(client.get(), &QIODevice::bytesWritten, [&](qint64 bytes) { sent += bytes; });
        client->write(row.request);
        QByteArray answer;
        EXPECT_TRUE(waitUntil([&] {
            answer += client->readAll();
            return wholeAnswer(answer);
        }, std::chrono::seconds(1))) << row.what << ": " << answer.left(200).toStdString();
        EXPECT_EQ(statusOf(answer).toStdString(), row.status.toStdString()) << row.what;
        // The accepted request did not ask to close, so its connection stays open and the checks
        // below are not about it.
        if (row.status.endsWith("OK"))
            continue;
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << row.what;
        // The server reads what the client still sends and then closes, not resetting it mid-send.
        EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; })) << row.what;
        EXPECT_EQ(sent, row.request.size()) << row.what;
    }
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl()));
}

// After a refusal the server goes on reading for a while, so that the client can finish and see
// the answer. The time runs from the refusal and is not prolonged by what arrives, which the bytes
// sent each second show.
TEST(CatalogueServerConnections, WhatFollowsARefusalIsReadForFiveSecondsAfterIt)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    // Claims 16 MiB, then sends 100 bytes a second: never idle, never over.
    const auto client = connectedTo(catalogue.baseUrl());
    client->write("POST /actions HTTP/1.1\r\nHost: " + catalogue.baseUrl().authority().toLatin1() +
                  "\r\nContent-Length: 16777216\r\n\r\n" + QByteArray(100, 'x'));
    QByteArray answer;
    // The refusal comes on the strength of the declared length: about 100 of 16,777,216 bytes have
    // been sent by now.
    ASSERT_TRUE(waitUntil([&] {
        answer += client->readAll();
        return wholeAnswer(answer);
    }));
    EXPECT_EQ(statusOf(answer).toStdString(), "HTTP/1.1 413 Payload Too Large");
    for (int second = 1; second < 5; ++second) {
        scheduler->advanceBy(std::chrono::seconds(1));
        client->write(QByteArray(100, 'x'));
        ASSERT_TRUE(servesANormalRequest(catalogue.baseUrl()));
        ASSERT_EQ(client->state(), QAbstractSocket::ConnectedState) << second << " s after the refusal";
    }
    // The fifth second. The last bytes were sent one second before, so the connection was far from
    // idle.
    scheduler->advanceBy(std::chrono::seconds(1));
    EXPECT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }))
        << "still reading 5 s after the refusal";
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl()));
}

// Compares the ids found, in order. The blank and empty queries matter most: they are contained in
// every text, and a plain search would return the whole catalogue for them.
TEST_F(CatalogueServerTest, SearchMatchesTitlesSlugsAndTags)
{
    auto found = [&](const QString& query) {
        QStringList ids;
        const SearchResult result = fetch<SearchResult>(Velora::search(query));
        for (const PreviewSegment& segment : result.segments())
            ids << segment.id();
        return ids;
    };
    EXPECT_EQ(found("sea"), QStringList({"cln-sea"}));
    EXPECT_EQ(found("FOREST"), QStringList({"cln-sea", "cln-woods"}));
    // An ampersand sent as it stands would end the parameter and leave "views ", part of a title
    // here. Finding nothing shows that the whole text arrived.
    EXPECT_EQ(found("views & more"), QStringList());
    EXPECT_EQ(found(""), QStringList());
    EXPECT_EQ(found("  "), QStringList());
}

// Generates a catalogue and loads it with the server's own loader, then decodes its documents with
// the client's decoder, so that the three have to agree on the format.
TEST(SampleCatalogue, GeneratesAServableCatalogueWithFourSizeClasses)
{
    QTemporaryDir dir;
    const QString token = catalogue::generateSampleCatalogue(dir.path());
    EXPECT_GE(token.size(), 32);
    EXPECT_THROW(catalogue::generateSampleCatalogue(dir.path()), Error) << "never overwrites a catalogue";

    catalogue::Catalogue loaded = catalogue::Catalogue::load(dir.path());
    EXPECT_TRUE(loaded.isAccount(token));
    // Picture addresses in the documents are built on this. Nothing is fetched, so the port need
    // not be served.
    loaded.setBaseUrl(QUrl("http://127.0.0.1:1/"));
    const QJsonArray sections = loaded.sections({});
    EXPECT_EQ(sections.size(), 4);
    // Goes through JSON text, as an answer would, and not straight from the server's objects.
    const auto decoded = json::decodeList<Section>(QJsonDocument(sections).toJson());
    std::set<Section::Style> styles;
    for (const Section& section : decoded)
        styles.insert(section.style());
    EXPECT_EQ(styles.size(), 4u) << "one section of each style";

    const Collection collection = json::decode<Collection>(
        QJsonDocument(*loaded.collection(decoded[0].segments()[0].id(), {})).toJson());
    ASSERT_FALSE(collection.images().empty());
    int previousWidth = 0;
    // From the smallest class to the original, each picture must be wider than the one before,
    // which also rules out one file served for two classes.
    for (Image::Kind kind : {Image::Kind::small, Image::Kind::medium, Image::Kind::large, Image::Kind::original}) {
        const auto path = loaded.picturePath(collection.images()[0].id(), toString(kind));
        ASSERT_TRUE(path) << qPrintable(toString(kind));
        const QSize size = QImageReader(*path).size();
        EXPECT_GT(size.width(), previousWidth);
        previousWidth = size.width();
    }
    // Another directory must get another token; a fixed one would open every sample catalogue.
    EXPECT_NE(catalogue::generateSampleCatalogue(dir.path() + "/second"), token);
}

TEST(SampleCatalogue, ItsPicturesAreNamedAsPeopleNamePictures)
{
    // The screens title a picture by its id: the Roll, the preview and the menu show it.
    QTemporaryDir dir;
    catalogue::generateSampleCatalogue(dir.path());
    catalogue::Catalogue loaded = catalogue::Catalogue::load(dir.path());
    loaded.setBaseUrl(QUrl("http://127.0.0.1:1/"));
    // Two or more capitalised words joined by hyphens, such as Red-Boat; a single word, digits or
    // small letters at the start of a word do not match.
    const QRegularExpression words(QStringLiteral("^[A-Z][a-z]+(-[A-Z][a-z]+)+$"));
    QSet<QString> names;
    // Walks from the section through its collections to their images. The ids are tested as the
    // documents give them, which is where the screens take them from.
    const auto all = loaded.section(QStringLiteral("sec-all"), {});
    ASSERT_TRUE(all);
    for (const QJsonValue& segment : (*all)[QStringLiteral("segments")].toArray()) {
        const auto collection = loaded.collection(segment[QStringLiteral("id")].toString(), {});
        ASSERT_TRUE(collection);
        for (const QJsonValue& image : (*collection)[QStringLiteral("images")].toArray()) {
            const QString name = image[QStringLiteral("id")].toString();
            EXPECT_TRUE(words.match(name).hasMatch()) << name.toStdString();
            names.insert(name);
        }
    }
    // A set keeps a name once, so 24 entries means that 24 different pictures were found in the
    // section.
    EXPECT_EQ(names.size(), 24) << "each picture its own name";
}

TEST(SampleCatalogue, BrokenDirectoriesAreRefusedWhole)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& text) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // A valid list, if an empty one, so that the catalogue file is what each load below fails on.
    write("accounts.json", R"({"accounts": []})");
    // Some are not JSON or lack a field; others are well formed and break a rule of the content:
    // an image named but not listed, an id with path parts, one id given twice, a colour in the
    // short form. The loader must refuse the whole directory and not leave out the entry.
    const std::vector<QByteArray> broken{
        "{",
        R"({"collections": [{"id": "c", "title": "C", "images": ["missing"]}]})",
        R"({"images": [{"id": "../up", "tags": []}]})",
        R"({"images": [{"id": "a", "tags": []}, {"id": "a", "tags": []}]})",
        R"({"sections": [{"id": "s", "style": "grid", "segments": [{"type": "genre", "id": "x"}]}]})",
        R"({"sections": [{"id": "s", "style": "spiral", "segments": []}]})",
        R"({"collections": [{"id": "c", "images": []}]})",
        R"({"images": [{"id": "a", "tags": [], "palette": {"dominant": "#fff"}}]})",
    };
    for (const QByteArray& text : broken) {
        // The file is closed when write returns, so the load below sees the whole text.
        write("catalogue.json", text);
        EXPECT_THROW(catalogue::Catalogue::load(dir.path()), Error) << text.constData();
    }
}

// Runs the built program and not the server class: it generates its catalogue, serves it on an
// address it prints and answers a read. The second half starts it with a port above 65535, which
// is a usage error and must end with status 2.
TEST(CatalogueServerProgram, GeneratesAndServesOnLoopback)
{
    {
        ServiceProgram server;
        ASSERT_FALSE(server.baseUrl().isEmpty()) << qPrintable(server.output());
        EXPECT_TRUE(server.output().contains("account token: ")) << qPrintable(server.output());

        NetworkingSupport support;
        HttpRequest request;
        request.url = server.baseUrl().resolved(QUrl("api/v1/sections"));
        const HttpResponse response = awaitValue(support.client->request(request));
        EXPECT_EQ(json::decodeList<Section>(response.body).size(), 4u);
    }

    // Runs to its end by itself; no service is started, so there is nothing to stop.
    ChildProcess usage;
    usage.start(VELORA_CATALOGUE_SERVER, {"--port", "99999"});
    ASSERT_TRUE(usage.waitForFinished());
    EXPECT_EQ(usage.exitCode(), 2);
}

namespace {

// What a client of another user got from 127.0.0.1:`port` after sending `request`: the bytes it read
// before the service closed the connection (refused, reset or ended), -1 when it stayed open
// 10 s, or -3 when the child could not become that user. The client is a forked child that becomes
// `uid` or, with `mapped`, uid 0 of a user namespace of its own whose 0 is `uid` to the system, as a
// user's subordinate ids are mapped.
qint64 foreignClientGot(quint16 port, const QByteArray& request, uid_t uid, bool mapped)
{
    // Two pipes: the child says on one how far it got and what it received, and waits on the other
    // until its parent has written the id mapping. The child of the plain kind does not use the
    // second.
    int report[2];
    int go[2];
    // -2 stands for trouble in the helper itself, here or when the child ends without a report, so
    // that it is not taken for something the service did.
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
        return -2;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(port);
    const pid_t child = ::fork();
    if (child == 0) {
        // System calls only, in the child of a threaded process.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        char step = 0;
        // The step is said either way, so that the parent never takes the result for it.
        const bool unshared = mapped && ::unshare(CLONE_NEWUSER) == 0;
        // The mapped child leaves for its own user namespace, says so and waits: until the parent
        // has written the mapping, uid 0 inside it stands for nobody and setuid(0) would fail. The
        // plain child simply becomes the other user.
        const bool became = mapped ? ::write(report[1], unshared ? "u" : "n", 1) == 1 && unshared &&
                                         ::read(go[0], &step, 1) == 1 && ::setuid(0) == 0
                                   : becomeForeignUser(uid);
        // Stands until the child has both changed its user and got a socket. From there on the
        // value counts bytes.
        qint64 got = -3;
        const int socket = became ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
        if (socket >= 0) {
            const timeval wait{10, 0};
            ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            got = 0;
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
                (void)!::send(socket, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL);
                char buffer[4096];
                // Reads until an orderly end, which is 0. An error ends it too: EAGAIN is the
                // receive's own 10 s limit and means that the connection stayed open; any other, a
                // reset for one, keeps the number of bytes read so far.
                for (ssize_t more; (more = ::recv(socket, buffer, sizeof buffer, 0)) != 0;) {
                    if (more < 0) {
                        if (errno == EAGAIN)
                            got = -1;
                        break;
                    }
                    got += more;
                }
            }
        }
        (void)!::write(report[1], &got, sizeof got);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(go[0]);
    // The mapping has to be written from outside the namespace, by the parent. Reading the child's
    // step here also takes that byte out of the pipe, so the next read finds the result at its
    // start.
    if (mapped) {
        // Only a child that waits is told to go: a write to a child gone would end this process.
        char step = 0;
        // The line "0 100000 1" reads: id 0 inside is id 100000 outside, for a range of one id.
        // The child believes itself root while the system knows it as 100000.
        QFile map(QStringLiteral("/proc/%1/uid_map").arg(child));
        if (::read(report[0], &step, 1) == 1 && step == 'u') {
            if (map.open(QIODevice::WriteOnly) && map.write(QByteArray("0 ") + QByteArray::number(uid) + " 1\n") >= 0 &&
                map.flush())
                (void)!::write(go[1], "g", 1);
            else
                ::kill(child, SIGKILL);
        }
    }
    // A child that was killed because its mapping failed closes the pipe without a result; the
    // read comes up short and this stays -2.
    qint64 got = -2;
    if (::read(report[0], &got, sizeof got) != sizeof got)
        got = -2;
    ::waitpid(child, nullptr, 0);
    ::close(report[0]);
    ::close(go[1]);
    return got;
}

// Why a child of this process can have no user namespace of its own, or nothing when it can: a
// chroot, or a container's system-call filter, refuses one even to root.
std::string whyNoUserNamespace()
{
    const pid_t child = ::fork();
    // The exit status carries the answer: 0 for a namespace made, otherwise the error number,
    // which fits into the eight bits a status has.
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : errno);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return "no child could try";
    return WEXITSTATUS(status) == 0 ? std::string() : std::strerror(WEXITSTATUS(status));
}

} // namespace

// Connects as other users, three times each, and wants not a single byte in return. The second row
// is a user that calls itself root within its namespace, so the service has to go by the id the
// system sees.
TEST(CatalogueServerProgram, AnotherUsersConnectionIsClosedUnreadAndSaidOnce)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "only root can be other users";
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << qPrintable(service.output());
    const quint16 port = quint16(service.baseUrl().port());
    const QByteArray request =
        "GET /api/v1/categories HTTP/1.1\r\nHost: " + service.baseUrl().authority().toLatin1() + "\r\n\r\n";
    struct Row {
        const char* what;
        uid_t uid;
        bool mapped;
    };
    const Row rows[] = {
        {"another user", otherUser(1), false},
        // Root inside its namespace, as the service's user is outside.
        {"uid 0 of a user namespace, 100000 to the system", 100000, true},
    };
    const std::string noNamespace = whyNoUserNamespace();
    std::string leftOut;
    for (const Row& row : rows) {
        // Leaves out the one row and goes on, since the other can still be checked. What was left
        // out is reported as a skip at the end, after the remaining checks have run.
        if (row.mapped && !noNamespace.empty()) {
            leftOut = row.what;
            continue;
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(foreignClientGot(port, request, row.uid, row.mapped), 0) << row.what << ", connection " << i;
    }
    // This user is answered, and the other users' connections were told of once.
    EXPECT_TRUE(servesANormalRequest(service.baseUrl()));
    // One line for all the connections refused above, up to six of them.
    EXPECT_EQ(service.output().count(QStringLiteral("closed unread")), 1) << qPrintable(service.output());
    if (!leftOut.empty())
        GTEST_SKIP() << "row \"" << leftOut << "\" not tried: no user namespace can be made here (" << noNamespace
                     << "), as in a chroot or a container";
}

namespace {

// The resident memory of process `pid`, in bytes, as ps tells it.
qint64 residentBytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmRSS:  2048 kB"; without its name and the blanks the first word is
    // 2048, which times 1024 gives 2097152 bytes. -1 when the process has gone or has no such
    // line.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Posts `events` on one connection to `base`, each once the one before is answered: how many were
// answered 201.
int postEvents(const QUrl& base, const QList<QByteArray>& events)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
    if (!waitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }))
        return 0;
    const QByteArray head = "POST /actions HTTP/1.1\r\nHost: " + base.authority().toLatin1() +
                            "\r\nContent-Type: application/json\r\nContent-Length: ";
    int created = 0;
    QByteArray received;
    for (const QByteArray& event : events) {
        client.write(head + QByteArray::number(event.size()) + "\r\n\r\n" + event);
        // Each answer is a head and "{}".
        if (!waitUntil([&] {
                received += client.readAll();
                return received.contains("\r\n\r\n{}");
            }))
            break;
        created += received.startsWith("HTTP/1.1 201");
        // Drops the answer just counted, with the 6 bytes of its blank line and "{}", so that the
        // next wait does not find the same one again.
        received = received.mid(received.indexOf("\r\n\r\n{}") + 6);
    }
    // A wait that runs out ends the loop, and the count of events answered until then makes the
    // caller's comparison fail with a telling number.
    return created;
}

} // namespace

TEST(CatalogueServerProgram, HostileEventsKeepTheServiceWithinItsDocumentedMemory)
{
    // Each under 64 KiB, each many times its size once parsed.
    const QByteArray numbers = "{\"a\":[" + QByteArrayList(32000, "0").join(',') + "]}";
    // 21,000 pairs of brackets, 20,999 commas and 8 bytes around them make 63,007 bytes, just
    // under the limit of 64 KiB for one event.
    const QByteArray arrays = "{\"a\":[" + QByteArrayList(21000, "[]").join(',') + "]}";
    // Seven thousand different keys: with quotes, colon, value, commas and braces they come to
    // 61,891 bytes.
    QByteArrayList keyList;
    for (int i = 0; i < 7000; ++i)
        keyList.append('"' + QByteArray::number(i) + "\":0");
    const QByteArray keys = '{' + keyList.join(',') + '}';
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << qPrintable(service.output());
    // Taken once, before the first kind of event. The rounds below run on the same process and
    // compare with this value, so growth from one kind is still there when the next is measured.
    const qint64 before = residentBytes(service.pid());
    ASSERT_GT(before, 0);
    // What is kept, and room for one event being parsed and what the allocator holds on to.
    const qint64 allowed = catalogue::CatalogueServer::maxKeptActionBytes + 16 * 1024 * 1024;
    for (const auto& [what, event] : {std::pair("small numbers", numbers), {"empty arrays", arrays}, {"keys", keys}}) {
        ASSERT_LT(event.size(), 64 * 1024) << what;
        // One at a time on one connection, each answered before the next is sent, so no more than
        // one is being parsed at any moment.
        EXPECT_EQ(postEvents(service.baseUrl(), QList<QByteArray>(1000, event)), 1000) << what;
        const qint64 grown = residentBytes(service.pid()) - before;
        EXPECT_LT(grown, allowed) << what << ": grew " << grown / (1024 * 1024) << " MiB";
    }
}

// Sends more than the server keeps and recomputes the size of what is left by the server's own
// measure, the compact JSON plus a fixed overhead for each event. The numbers in the events show
// which ones stayed and in what order.
TEST(CatalogueServerGuard, KeptEventsAreTheLatestWithinABoundInBytes)
{
    ServedCatalogue served("{}");
    const QByteArray pad(60 * 1024, 'x');
    QList<QByteArray> events;
    for (int n = 0; n < 100; ++n)
        events.append(R"({"n":)" + QByteArray::number(n) + R"(,"pad":")" + pad + R"("})");
    // A small event at the end: it still fits beside the large ones and makes the count one higher
    // than the large ones alone allow.
    events.append(R"({"n":100})");
    ASSERT_EQ(postEvents(served.baseUrl(), events), 101);
    const QList<QJsonObject> kept = served.server().actions();
    qint64 bytes = 0;
    for (const QJsonObject& event : kept)
        bytes += QJsonDocument(event).toJson(QJsonDocument::Compact).size() +
                 catalogue::CatalogueServer::keptActionOverhead;
    EXPECT_LE(bytes, catalogue::CatalogueServer::maxKeptActionBytes);
    ASSERT_FALSE(kept.isEmpty());
    // The latest, each once, in order, up to the bound: 4 MiB hold 68 of 60 KiB, with the last.
    QList<int> numbers;
    for (const QJsonObject& event : kept)
        numbers.append(event.value(QStringLiteral("n")).toInt());
    QList<int> latest(numbers.size());
    // Counts up to 100 from whatever start fits the number kept: with 69 kept, from 101 - 69 = 32.
    // A gap, a repeat or a wrong order makes the lists differ.
    std::iota(latest.begin(), latest.end(), 101 - int(numbers.size()));
    EXPECT_EQ(numbers, latest);
    EXPECT_EQ(numbers.size(), 69);
}

namespace {

// Host and port together, as they stand in a Host header and in an origin.
QByteArray hostOf(const QUrl& base)
{
    return base.authority().toLatin1();
}

// A request with the given extra header lines ("Name: value\r\n" each).
QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& headers, const QByteArray& body = {})
{
    // Asks to close, so that the end of the connection marks the end of the answer, and gives a
    // length even for an empty body. No Host line is added: callers pass it among the headers,
    // which lets a test send a wrong one or none.
    return method + " " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A sign-in or sign-up form; `password` and `again` as sent, percent-encoded already. A sign-up
// gives the password twice; a sign-in has no second field and ignores it.
QByteArray form(const QByteArray& name, const QByteArray& password, const std::optional<QByteArray>& again = {})
{
    // The name is encoded here and the password is not, so that a caller can send bytes that are
    // no valid text, %FF for one.
    return "name=" + QUrl::toPercentEncoding(QString::fromUtf8(name)) + "&password=" + password + "&again=" +
           again.value_or(password);
}

// Ends with its own line end, like the other header pieces here, so that they can be strung
// together.
const QByteArray formType = "Content-Type: application/x-www-form-urlencoded\r\n";

} // namespace

// A page from elsewhere can have its name resolve to this machine, and its requests then carry
// that name as Host. So the server answers to loopback names with its own port and to nothing
// else, and a refused request must leave no trace.
TEST(CatalogueServerGuard, OnlyLoopbackNamesWithTheServedPortAreAnswered)
{
    CatalogueFixture catalogue;
    const QByteArray port = QByteArray::number(catalogue.baseUrl().port());
    const QByteArray otherPort = QByteArray::number(catalogue.baseUrl().port() + 1);
    const std::vector<std::pair<QByteArray, bool>> hosts{
        {"Host: 127.0.0.1:" + port + "\r\n", true},
        {"Host: localhost:" + port + "\r\n", true},
        {"Host: LocalHost:" + port + "\r\n", true},
        {"Host: [::1]:" + port + "\r\n", true},
        {"Host: 127.0.0.2:" + port + "\r\n", true},
        {"Host: 127.0.0.1\r\n", false},
        {"Host: 127.0.0.1:" + otherPort + "\r\n", false},
        {"Host: rebound.example:" + port + "\r\n", false},
        {"Host: localhost.rebound.example:" + port + "\r\n", false},
        {"Host: 10.0.0.1:" + port + "\r\n", false},
        {"Host: [::1]\r\n", false},
        {"Host: ::1:" + port + "\r\n", false},
        {"", false},
    };
    // Both the API and the account pages are asked, so that a check made on one set of routes
    // alone is noticed.
    for (const auto& [host, answered] : hosts) {
        for (const QByteArray path : {"/api/v1/categories", "/account/signin"})
            EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("GET", path, host))),
                      answered ? "HTTP/1.1 200 OK" : "HTTP/1.1 403 Forbidden")
                << host.toStdString() << path.constData();
    }

    // A refused sign-up makes no account.
    const QByteArray rebound = "Host: rebound.example:" + port + "\r\n";
    EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("POST", "/account/signup", rebound + formType,
                                                                form("mallory", "secret")))),
              "HTTP/1.1 403 Forbidden");
    // The sign-in with a proper Host gets 401: the name is unknown, so the refused sign-up above
    // made no account.
    const QByteArray local = "Host: " + hostOf(catalogue.baseUrl()) + "\r\n";
    EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("POST", "/account/signin", local + formType,
                                                                form("mallory", "secret")))),
              "HTTP/1.1 401 Unauthorized");
}

// Browsers name the page a change comes from in the Origin header. It must match scheme, host and
// port of the address the request was sent to; a request without the header comes from a program
// and is let through.
TEST(CatalogueServerGuard, ChangesComeFromPagesOfTheSameOriginOrFromNoPage)
{
    CatalogueFixture catalogue;
    const QByteArray host = hostOf(catalogue.baseUrl());
    const QByteArray port = QByteArray::number(catalogue.baseUrl().port());
    struct Row {
        QByteArray headers;
        QByteArray status;
    };
    const std::vector<Row> rows{
        {"", "HTTP/1.1 200 OK"},
        {"Origin: http://" + host + "\r\n", "HTTP/1.1 200 OK"},
        {"Origin: http://rebound.example\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: null\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: https://" + host + "\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://127.0.0.1:" + QByteArray::number(catalogue.baseUrl().port() + 1) + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"Origin: http://localhost:" + port + "\r\n", "HTTP/1.1 403 Forbidden"},
    };
    int made = 0;
    for (const Row& row : rows) {
        // A new name in each row, so that a refusal cannot be put down to a name taken by a row
        // before.
        const QByteArray name = "reader" + QByteArray::number(++made);
        EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("POST", "/account/signup",
                                                                    "Host: " + host + "\r\n" + formType + row.headers,
                                                                    form(name, "secret")))),
                  row.status)
            << row.headers.toStdString();
        // The same headers on a change of likes with a token: the origin decides here as well,
        // also for a client that is signed in.
        EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(),
                                      request("PUT", "/api/v1/collections/cln-sea/like",
                                              "Host: " + host + "\r\nAuthorization: Bearer reader-token\r\n" + row.headers))),
                  row.status)
            << row.headers.toStdString();
    }
    // Reading is no change: a page of another origin cannot read the answer anyway.
    EXPECT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("GET", "/account/signin",
                                                                "Host: " + host + "\r\nOrigin: http://rebound.example\r\n"))),
              "HTTP/1.1 200 OK");
}

// One story told step by step on one clock. Three failures are free, the fourth starts a wait of 1
// s and the fifth doubles it to 2 s; names, addresses and a success in between make no difference,
// and after 900 s without a failure the count begins again.
TEST(CatalogueServerGuard, RepeatedFailedSignInsOfAUserWaitLongerWhateverTheAccountOrAddress)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const QByteArray headers = "Host: " + hostOf(catalogue.baseUrl()) + "\r\n" + formType;
    const QHostAddress first(QStringLiteral("127.0.0.1")), second(QStringLiteral("127.0.0.2"));
    for (const char* name : {"alice", "bob"})
        ASSERT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("POST", "/account/signup", headers, form(name, "right")))),
                  "HTTP/1.1 200 OK");
    // The clock moves by advanceSeconds before the post. `from` is a reference to one of the two
    // addresses above, which therefore have to outlive the steps; an empty retryAfter means that
    // the header is not looked at.
    struct Step {
        const char* what;
        int advanceSeconds;
        const QHostAddress& from;
        QByteArray name;
        QByteArray password;
        QByteArray status;
        QByteArray retryAfter;
    };
    const QByteArray refused = "HTTP/1.1 401 Unauthorized", slowed = "HTTP/1.1 429 Too Many Requests",
                     ok = "HTTP/1.1 200 OK";
    // Every client here is one user.
    const std::vector<Step> steps{
        {"first free failure", 0, first, "alice", "wrong", refused, {}},
        {"second, at another account from another address", 0, second, "bob", "wrong", refused, {}},
        {"third, under a name that finds none", 0, first, "carol", "wrong", refused, {}},
        {"a fourth failure, under a name drawn alike, starts a wait", 0, first, "aIice", "wrong", refused, {}},
        {"while the wait runs, not even the right password", 0, first, "alice", "right", slowed, "1"},
        {"whatever the address or account", 0, second, "bob", "right", slowed, "1"},
        {"the wait over", 1, first, "alice", "right", ok, {}},
        {"a success clears nothing: the fifth failure doubles the wait", 0, first, "bob", "wrong", refused, {}},
        {"the user waits whatever the account", 0, second, "carol", "any", slowed, "2"},
        {"half the wait", 1, first, "bob", "right", slowed, "1"},
        {"the doubled wait over", 1, first, "bob", "right", ok, {}},
        {"a long quiet forgets the user's failures", 900, first, "alice", "wrong", refused, {}},
        {"so one failure later it is free", 0, first, "alice", "right", ok, {}},
    };
    for (const Step& step : steps) {
        scheduler->advanceBy(std::chrono::seconds(step.advanceSeconds));
        const QByteArray head = answerHead(catalogue.baseUrl(), request("POST", "/account/signin", headers,
                                                                         form(step.name, step.password)),
                                           step.from);
        EXPECT_EQ(statusOf(head), step.status) << step.what;
        // The line ends on both sides are part of what is searched for, so a wait of 1 is not
        // found in one of 10.
        if (!step.retryAfter.isEmpty()) {
            EXPECT_TRUE(head.contains("\r\nRetry-After: " + step.retryAfter + "\r\n")) << step.what << "\n"
                                                                                         << head.toStdString();
        }
    }
}

namespace {

// Sign-ins and sign-ups posted to a served catalogue, each from the address given.
class AccountForms {
public:
    explicit AccountForms(const QUrl& base)
        : base_(base), headers_("Host: " + hostOf(base) + "\r\n" + formType)
    {
    }

    // Gives back the head of the answer, which holds the status and the Retry-After line; the page
    // itself is not returned.
    QByteArray post(const QByteArray& path, const QByteArray& name, const QByteArray& password,
                    const QHostAddress& from) const
    {
        return answerHead(base_, request("POST", path, headers_, form(name, password)), from);
    }

private:
    QUrl base_;
    QByteArray headers_;
};

const std::string refusedStatus = "HTTP/1.1 401 Unauthorized", slowedStatus = "HTTP/1.1 429 Too Many Requests",
                  okStatus = "HTTP/1.1 200 OK";

std::string status(const QByteArray& head)
{
    return statusOf(head).toStdString();
}

// The Retry-After value of an answer's head; empty when it has none.
std::string retryAfter(const QByteArray& head)
{
    const qsizetype at = head.indexOf("\r\nRetry-After: ");
    if (at < 0)
        return {};
    // sizeof counts the zero at the end of the literal, hence the 1 taken off: the value starts
    // right behind the space.
    const qsizetype from = at + qsizetype(sizeof("\r\nRetry-After: ")) - 1;
    return head.mid(from, head.indexOf("\r\n", from) - from).toStdString();
}

// Loopback addresses no one else in the test uses, one after another.
class FreshAddresses {
public:
    explicit FreshAddresses(const char* first) : next_(QHostAddress(QString::fromLatin1(first)).toIPv4Address()) {}
    QHostAddress operator()() { return QHostAddress(next_++); }

private:
    quint32 next_;
};

// What a flood of posts came to: how many were answered `passing`, and the waits the rest were told.
struct FloodAnswers {
    int passing = 0;
    std::set<std::string> waits;
};

// `peerCount` fresh peers each post to `path` under a name no one else uses, all at once, then again each
// second for `seconds` seconds; `afterEachRound` runs once a round is answered. Every answer not `passing`
// must be a 429.
void flood(rx::TestScheduler& scheduler, const AccountForms& forms, FreshAddresses& fresh, int peerCount,
           int seconds, const QByteArray& path, const std::string& passing, FloodAnswers& answers,
           const std::function<void()>& afterEachRound = [] {})
{
    std::vector<QHostAddress> peers;
    // The same peers come back in each round while each post has a name of its own, so neither the
    // address nor the name repeats in a way that could explain a wait.
    for (int i = 0; i < peerCount; ++i)
        peers.push_back(fresh());
    int name = 0;
    // Runs seconds + 1 rounds, the first before any time has passed: 2 gives rounds at 0, 1 and 2
    // s.
    for (int second = 0; second <= seconds; ++second) {
        if (second > 0)
            scheduler.advanceBy(std::chrono::seconds(1));
        for (const QHostAddress& peer : peers) {
            const QByteArray head = forms.post(path, "flood" + QByteArray::number(++name), "x", peer);
            if (status(head) == passing) {
                ++answers.passing;
                continue;
            }
            // An assertion leaves this function and not the test that called it, which is why
            // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(status(head), slowedStatus);
            answers.waits.insert(retryAfter(head));
        }
        afterEachRound();
    }
}

// Requests posted from a child process, another program of this user, each on a connection of its own from the loopback address given: one after another,
// each once the one before is answered, or all at once. The child runs whether the caller's event loop runs or not.
class ChildPosts {
public:
    struct Post {
        QHostAddress from;
        QByteArray request;
    };

    // Everything the child needs is laid out before the fork, because in the child of a threaded
    // process another thread may have held the allocator's lock at that moment. The constructor
    // returns once the child has reported that it is ready.
    ChildPosts(quint16 port, std::vector<Post> posts, bool together)
        : posts_(std::move(posts))
    {
        // Made ahead of the fork: the child allocates nothing.
        std::vector<sockaddr_in> sources(posts_.size(), sockaddr_in{});
        for (std::size_t i = 0; i < posts_.size(); ++i) {
            sources[i].sin_family = AF_INET;
            sources[i].sin_addr.s_addr = htonl(posts_[i].from.toIPv4Address());
        }
        // poll passes over entries with a negative descriptor, so a slot is left alone until its
        // connection is made and again after it is closed.
        std::vector<pollfd> watched(posts_.size(), pollfd{-1, POLLIN, 0});
        int reports[2];
        if (::pipe2(reports, O_CLOEXEC) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(reports[0]);
            run(reports[1], port, sources, watched, together);
        }
        ::close(reports[1]);
        reports_ = reports[0];
        char ready = 0;
        // The read waits for the child's "r", sent after it has let go of the descriptors it
        // inherited. Only then are the posts under way without holding anything of this process
        // open.
        started_ = child_ > 0 && ::read(reports_, &ready, 1) == 1 && ready == 'r';
        ::fcntl(reports_, F_SETFL, O_NONBLOCK);
    }
    ~ChildPosts()
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (reports_ >= 0)
            ::close(reports_);
    }
    ChildPosts(const ChildPosts&) = delete;
    ChildPosts& operator=(const ChildPosts&) = delete;

    bool started() const { return started_; }

    // The status codes of the answers come, in the order they came ("---" for a connection closed
    // with none), once `count` have come or a while has passed; the event loop runs meanwhile.
    std::vector<std::string> statuses(std::size_t count)
    {
        // A code is three bytes and written in one go, which a pipe keeps together, so reads of
        // three bytes stay in step. What came is collected over all calls: asking for 0 gives a
        // look at the present state without waiting, and asking for 8 after 4 includes those 4.
        waitUntil([&] {
            char code[3];
            while (::read(reports_, code, sizeof code) == sizeof code)
                statuses_.emplace_back(code, sizeof code);
            return statuses_.size() >= count;
        }, std::chrono::seconds(30));
        return statuses_;
    }

private:
    // The status code of the answer on `socket`, from the first bytes of its status line.
    static void report(int reports, int socket, char* line, ssize_t& got)
    {
        // 12 bytes are all that is needed: "HTTP/1.1 200" is exactly that long, and the code
        // starts at the tenth.
        const ssize_t more = ::recv(socket, line + got, std::size_t(12 - got), MSG_DONTWAIT);
        if (more > 0)
            got += more;
        // Comes back later when the line is still short and the connection is neither at its end
        // nor broken. Otherwise one report is made: the code, or "---" when the connection ended
        // first.
        if (got < 12 && more != 0 && (more > 0 || errno == EAGAIN || errno == EINTR))
            return;
        (void)!::write(reports, got == 12 ? line + 9 : "---", 3);
        // Tells run() that this post has had its report and its socket can be closed.
        got = -1;
    }

    // Runs in the forked child of a threaded process: system calls only.
    [[noreturn]] void run(int reports, quint16 port, const std::vector<sockaddr_in>& sources,
                          std::vector<pollfd>& watched, bool together)
    {
        rlimit descriptors{};
        const int most = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? int(descriptors.rlim_cur) : 1024;
        // The child starts with copies of all open sockets of this process, the server's
        // connections among them. A connection is not closed for the other side while a copy is
        // open, so they have to go before anything is sent.
        for (int descriptor = 3; descriptor < most; ++descriptor)
            if (descriptor != reports)
                ::close(descriptor);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        (void)!::write(reports, "r", 1);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(port);
        // Fixed room on the stack, since nothing may be allocated here; it is also why no more
        // than 64 posts are made.
        char lines[64][12];
        ssize_t got[64] = {};
        const std::size_t count = std::min<std::size_t>(watched.size(), 64);
        std::size_t next = 0, open = 0;
        while (next < count || open > 0) {
            // Together, this opens them all before the first answer is waited for. Otherwise a new
            // one starts when none is open, which makes the posts follow one another.
            while (next < count && (together || open == 0)) {
                const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const QByteArray& request = posts_[next].request;
                // Any step that fails counts as a post without an answer, so the number of reports
                // still equals the number of posts and a caller waiting for them is not left
                // short.
                if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&sources[next]), sizeof(sockaddr_in)) != 0 ||
                    ::connect(socket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
                    ::send(socket, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
                    (void)!::write(reports, "---", 3);
                    if (socket >= 0)
                        ::close(socket);
                } else {
                    watched[next].fd = socket;
                    ++open;
                }
                ++next;
            }
            // Watches the connections made so far with no time limit; if the server never answers,
            // the destructor ends the child. An interrupted call is simply repeated.
            if (::poll(watched.data(), nfds_t(next), -1) < 0)
                continue;
            for (std::size_t i = 0; i < next; ++i) {
                if (watched[i].fd < 0 || !watched[i].revents)
                    continue;
                report(reports, watched[i].fd, lines[i], got[i]);
                if (got[i] < 0) {
                    ::close(watched[i].fd);
                    watched[i].fd = -1;
                    --open;
                }
            }
        }
        ::_exit(0);
    }

    std::vector<Post> posts_;
    pid_t child_ = -1;
    int reports_ = -1;
    bool started_ = false;
    std::vector<std::string> statuses_;
};

} // namespace

namespace {

// A stored password hash of the form the service writes, made with `iterations` rounds: the more,
// the longer each check of it runs.
QString passwordHashOf(const QByteArray& password, int iterations)
{
    // Rounds multiply the work in PBKDF2, so the cost of a check can be set through them:
    // 1,000,000 rounds take 100 times as long as 10,000.
    const QByteArray salt = "0123456789abcdef";
    const auto base64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;
    // The parts stand between dollar signs: the method, the rounds, then the salt and the 32-byte
    // key, both in base64 without the padding.
    return QStringLiteral("$pbkdf2-sha256$i=%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64(base64)),
             QString::fromLatin1(
                 QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, iterations, 32).toBase64(base64)));
}

} // namespace

// Sends eight correct sign-ins at once to an account whose check is slow. Four are worked on and
// four are turned away immediately, and a read must come back while the four are still being
// worked on, which it could not if the hashing ran on the serving thread.
TEST(CatalogueServerGuard, SignInsHashFourAtMostOffTheServingThread)
{
    // An account each check of its password runs 100 times as long as one of a password the
    // service hashes, about two seconds: long enough for a read to be seen served meanwhile on a
    // busy machine.
    const QString slowHash = passwordHashOf("slow secret", 1000000);
    // The account is written into the directory before the server loads it, since a slow hash like
    // this cannot be had through a sign-up.
    const ServedCatalogue served("{}", [&](const QDir& dir) {
        QFile file(dir.filePath(QStringLiteral("accounts.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"),
                                                  QJsonArray{QJsonObject{{QStringLiteral("token"), QStringLiteral("t-other")},
                                                                         {QStringLiteral("name"), QStringLiteral("other")},
                                                                         {QStringLiteral("passwordHash"), slowHash}}}}})
                           .toJson());
    });
    const AccountForms forms(served.baseUrl());
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(status(forms.post("/account/signup", "alice", "right", local)), okStatus);
    const QByteArray headers = "Host: " + hostOf(served.baseUrl()) + "\r\n" + formType;
    // Eight right sign-ins at once, from another program of this user.
    ChildPosts burst(quint16(served.baseUrl().port()),
                       std::vector<ChildPosts::Post>(8, {local, request("POST", "/account/signin", headers,
                                                                          form("other", "slow%20secret"))}),
                       true);
    ASSERT_TRUE(burst.started());
    // Tries under way count as failures: beyond the free ones, the rest wait.
    std::vector<std::string> first = burst.statuses(4);
    // Cut or filled up to four, so that the comparison has a fixed length: missing answers show as
    // empty strings.
    first.resize(4);
    EXPECT_EQ(first, std::vector<std::string>(4, "429")) << "beyond four under way, at once";
    // While the hashes run, reads are served.
    EXPECT_TRUE(servesANormalRequest(served.baseUrl()));
    // Asking for none returns at once with what has come so far; a 200 among it would mean that a
    // hash had ended before the read was answered.
    const std::vector<std::string> meanwhile = burst.statuses(0);
    EXPECT_EQ(std::count(meanwhile.begin(), meanwhile.end(), "200"), 0) << "a read was served only once a hash had ended";
    // In the order they came: the refusals cost no hashing and so stand before the four that had
    // to be checked.
    EXPECT_EQ(burst.statuses(8), (std::vector<std::string>{"429", "429", "429", "429", "200", "200", "200", "200"}));
    EXPECT_EQ(status(forms.post("/account/signin", "alice", "right", local)), okStatus);
}

// Tests the queue by itself with tasks that block until they are released, so its limit shows
// without depending on how long a hash takes. hash tells whether it took the work; a refused
// task's second function must not run, hence the count of 4.
TEST(CatalogueServerGuard, PasswordWorkHoldsFourHashesAtMost)
{
    catalogue::detail::AnswerQueue work({});
    std::promise<void> release;
    // Shared, because several tasks wait for the one release and each holds its own copy.
    const std::shared_future<void> released = release.get_future().share();
    int done = 0;
    std::vector<bool> taken;
    for (int i = 0; i < 6; ++i)
        taken.push_back(work.hash([released] { released.wait(); }, [&] { ++done; }));
    // Let go before anything is compared, so that no task stays blocked while the results are
    // looked at.
    release.set_value();
    EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_TRUE(waitUntil([&] { return done == 4; })) << done;
    EXPECT_TRUE(work.hash([] {}, [&] { ++done; })) << "taken again once the four ended";
    EXPECT_TRUE(waitUntil([&] { return done == 5; })) << done;
}

// Checks that sending guesses at the same moment is no way around the count. The clock stands
// still, so a wait that has begun cannot run out during the test.
TEST(CatalogueServerGuard, SignInsBegunTogetherGainNoGuesses)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(status(forms.post("/account/signup", "alice", "right", local)), okStatus);
    const QByteArray headers = "Host: " + hostOf(catalogue.baseUrl()) + "\r\n" + formType;
    const ChildPosts::Post guess{local, request("POST", "/account/signin", headers, form("alice", "wrong"))};
    const quint16 port = quint16(catalogue.baseUrl().port());
    ChildPosts twoFirst(port, std::vector<ChildPosts::Post>(2, guess), false);
    ASSERT_EQ(twoFirst.statuses(2), (std::vector<std::string>{"401", "401"}));
    // Eight more at once: as one after another, two are checked, the second of them starting a wait.
    ChildPosts eight(port, std::vector<ChildPosts::Post>(8, guess), true);
    std::vector<std::string> answers = eight.statuses(8);
    // Eight connections finish in no fixed order, so the codes are sorted and the numbers of each
    // compared. Two failures came before: the third is free, the fourth starts the wait, and the
    // other six are told to wait.
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{"401", "401", "429", "429", "429", "429", "429", "429"}));
    ChildPosts next(port, {guess}, false);
    EXPECT_EQ(next.statuses(1), std::vector<std::string>{"429"});
}

// Lets 400 addresses guess in three rounds. Counted by address, each of them would have free tries
// and hundreds would be checked; counted by user, the outcome is that of a single client.
TEST(CatalogueServerGuard, FailedSignInsFromManyLoopbackAddressesCountAsOneUser)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    FreshAddresses fresh("127.0.2.0");
    ASSERT_EQ(status(forms.post("/account/signup", "alice", "right", fresh())), okStatus);
    // 400 peers, each guessing under names of its own, all at once, then again each second.
    constexpr int seconds = 2;
    FloodAnswers checked;
    // Run after each round, from an address not used before: while the wait runs, the right
    // password is refused as well, so an answer tells nothing about the guess.
    const auto rightPasswordWaits = [&] {
        EXPECT_EQ(status(forms.post("/account/signin", "alice", "right", fresh())), slowedStatus)
            << "while the user's wait runs, not even the right password";
    };
    ASSERT_NO_FATAL_FAILURE(
        flood(*scheduler, forms, fresh, 400, seconds, "/account/signin", refusedStatus, checked, rightPasswordWaits));
    // As from one address: four failures, then one each time a wait ends, the waits doubling.
    EXPECT_EQ(checked.passing, 4 + 1);
    EXPECT_EQ(checked.waits, (std::set<std::string>{"1", "2"}));
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl())) << "the program's other requests are answered meanwhile";
    // Ends the 2 s wait that began at second 1.
    scheduler->advanceBy(std::chrono::seconds(1));
    EXPECT_EQ(status(forms.post("/account/signin", "alice", "right", fresh())), okStatus)
        << "the right password once the wait is over";
}

// Sign-ups have a count of their own in which a success weighs as much as a failure: three are
// free, the fourth starts a wait of 1 s and the next doubles it. Making accounts at will is what
// is slowed here, so a taken name counts too.
TEST(CatalogueServerGuard, RepeatedSignUpsOfAUserWaitLongerWhateverTheAddress)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    const QHostAddress first(QStringLiteral("127.0.0.1")), second(QStringLiteral("127.0.0.2"));
    struct Step {
        const char* what;
        int advanceSeconds;
        const QHostAddress& from;
        QByteArray name;
        std::string status;
        std::string retryAfter;
    };
    const std::string taken = "HTTP/1.1 400 Bad Request";
    const std::vector<Step> steps{
        {"a first sign-up", 0, first, "one", okStatus, {}},
        {"a taken name counts too", 0, first, "one", taken, {}},
        {"a third, still free", 0, first, "two", okStatus, {}},
        {"a fourth starts a wait", 0, first, "three", okStatus, {}},
        {"while the wait runs", 0, first, "four", slowedStatus, "1"},
        {"from another address too", 0, second, "four", slowedStatus, "1"},
        {"the wait over", 1, first, "five", okStatus, {}},
        {"the next wait is doubled", 0, first, "six", slowedStatus, "2"},
        {"a long quiet", 900, first, "six", okStatus, {}},
    };
    for (const Step& step : steps) {
        scheduler->advanceBy(std::chrono::seconds(step.advanceSeconds));
        const QByteArray head = forms.post("/account/signup", step.name, "secret", step.from);
        EXPECT_EQ(status(head), step.status) << step.what;
        EXPECT_EQ(retryAfter(head), step.retryAfter) << step.what;
    }
}

// Two names are one account when a reader could not tell them apart. In each row the first name
// signs up; the others must then fail to sign up and must lead, as a sign-in name, to that same
// account. A second list holds names that look related and must stay separate.
TEST(CatalogueServerGuard, NamesDifferingInCaseInvisibleCharactersOrLookAlikeLettersAreOneAccount)
{
    CatalogueFixture fixture;
    catalogue::Catalogue accounts = catalogue::Catalogue::load(fixture.root());
    struct Row {
        const char* what;
        QString taken;
        std::vector<QString> same;
    };
    // All rows share one set of accounts, so a name added here must not read like one from another
    // row, or its first sign-up fails.
    const std::vector<Row> rows{
        {"case, invisible, full-width and Cyrillic or Greek forms", QStringLiteral("  Alice  "),
         {QStringLiteral("alice"), QStringLiteral("ALICE"), QStringLiteral("Al\u200Bice"), QStringLiteral("Alice\u00AD"),
          QStringLiteral("\u200DAlice"), QStringLiteral("\uFEFFAlice"), QStringLiteral("Alic\uFE0Fe"),
          QStringLiteral("Alice\u200E"), QStringLiteral("\uFF21\uFF4C\uFF49\uFF43\uFF45"), QStringLiteral("Alice\u2800"),
          QStringLiteral("Ali\u3164ce"), QStringLiteral("\u0430lice"), QStringLiteral("Al\u0456ce"),
          QStringLiteral("\u0391lice")}},
        {"a ligature is its letters", QStringLiteral("ff"), {QStringLiteral("\uFB00")}},
        {"Cyrillic case", QStringLiteral("Вова"), {QStringLiteral("вова"), QStringLiteral("ВОВА")}},
        {"Cyrillic case", QStringLiteral("Тимур"), {QStringLiteral("тимур"), QStringLiteral("ТИМУР")}},
        {"Cyrillic case", QStringLiteral("Ирина"), {QStringLiteral("ИРИНА"), QStringLiteral("ирина")}},
        {"Greek case and accent", QStringLiteral("Ελένη"), {QStringLiteral("ελένη"), QStringLiteral("ΕΛΈΝΗ")}},
        {"Greek case and final sigma", QStringLiteral("Κώστας"), {QStringLiteral("ΚΏΣΤΑΣ"), QStringLiteral("κώστας")}},
        {"Armenian case", QStringLiteral("Արամ"), {QStringLiteral("արամ"), QStringLiteral("ԱՐԱՄ")}},
        {"full case folding", QStringLiteral("Straße"), {QStringLiteral("STRASSE"), QStringLiteral("strasse")}},
        {"look-alikes in other scripts, marks and digits", QStringLiteral("sample"),
         {QStringLiteral("\u0455ample"), QStringLiteral("ᏚᎪᎷᏢᏞᎬ"), QStringLiteral("ꜱᴀᴍᴘʟᴇ"), QStringLiteral("samp\u01C0e"),
          QStringLiteral("sampIe"), QStringLiteral("samp1e"), QStringLiteral("sample\U00016FE4"),
          QStringLiteral("sample\U0001D159")}},
        {"Armenian drawn as Latin", QStringLiteral("hugo"), {QStringLiteral("հսցօ")}},
        {"small i is not l in any case", QStringLiteral("Eli"), {QStringLiteral("ELI"), QStringLiteral("eli")}},
        {"small i is not l in any case", QStringLiteral("mia"), {QStringLiteral("MIA"), QStringLiteral("Mia")}},
        {"a capital I is drawn as l, a capital L is not", QStringLiteral("ALI"),
         {QStringLiteral("ali"), QStringLiteral("ALl")}},
        {"Greek small nu is drawn as v", QStringLiteral("vera"), {QStringLiteral("\u03BDera"), QStringLiteral("VERA")}},
    };
    for (const Row& row : rows) {
        const auto token = accounts.signUp(row.taken, QStringLiteral("right"));
        ASSERT_TRUE(token) << row.what << ": " << row.taken.toStdString();
        for (const QString& name : row.same) {
            // Tried with another password: if the name counted as new, this would succeed and make
            // a second account.
            EXPECT_FALSE(accounts.signUp(name, QStringLiteral("other"))) << row.what << ": " << name.toStdString();
            EXPECT_EQ(accounts.signIn(name, QStringLiteral("right")).value_or(QStringLiteral("none")).toStdString(),
                      token->toStdString())
                << row.what << ": " << name.toStdString();
        }
    }
    // The account keeps the name as it was first given, without the blanks around it; the folded
    // form is for comparing and is not shown.
    EXPECT_EQ(accounts.accountName(*accounts.signIn(QStringLiteral("alice"), QStringLiteral("right"))), "Alice");
    // Names that only resemble a taken one, or are written in another script, are accounts of their own.
    for (const QString& name : {QStringLiteral("Alicia"), QStringLiteral("\u0410\u043B\u0438\u0441\u0430"),
                                QStringLiteral("Ivan"), QStringLiteral("Иван"), QStringLiteral("Anna"), QStringLiteral("Анна"),
                                QStringLiteral("Aram"), QStringLiteral("Elena"), QStringLiteral("Ελενα"),
                                QStringLiteral("张伟"), QStringLiteral("張偉"), QStringLiteral("Hugó"),
                                QStringLiteral("Ell"), QStringLiteral("mla"), QStringLiteral("ALL"), QStringLiteral("Nera")})
        EXPECT_TRUE(accounts.signUp(name, QStringLiteral("x"))) << "another name: " << name.toStdString();
    // Invisible characters and blanks are dropped before comparing, which leaves nothing in these
    // two that could serve as a name.
    EXPECT_FALSE(accounts.signUp(QStringLiteral("\u200B\u2060"), QStringLiteral("x"))) << "nothing visible";
    EXPECT_FALSE(accounts.signUp(QStringLiteral("\u2800\u3164"), QStringLiteral("x"))) << "only blanks";
}

// Loads accounts from a file in which two names now read alike. A lookup by such a name has to
// consider both accounts, so the password decides between them.
TEST(CatalogueServerGuard, StoredAccountsAreFoundByTheirNameKeys)
{
    CatalogueFixture fixture;
    // Written before names compared as they do now: two of them now read as one name.
    QFile stored(QDir(fixture.root()).filePath(QStringLiteral("accounts.json")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(R"({"accounts": [{"token": "t-vova", "name": "ВОВА", "password": "a"},
                                  {"token": "t-sample", "name": "sample", "password": "b"},
                                  {"token": "t-digit", "name": "samp1e", "password": "c"},
                                  {"token": "t-nameless"}]})");
    stored.close();
    catalogue::Catalogue accounts = catalogue::Catalogue::load(fixture.root());
    const auto signIn = [&](const QString& name, const QString& password) {
        return accounts.signIn(name, password).value_or(QStringLiteral("none")).toStdString();
    };
    EXPECT_EQ(signIn(QStringLiteral("вова"), QStringLiteral("a")), "t-vova");
    EXPECT_FALSE(accounts.signUp(QStringLiteral("Вова"), QStringLiteral("x")));
    EXPECT_EQ(signIn(QStringLiteral("sample"), QStringLiteral("b")), "t-sample");
    // Typed as "sample", yet the password belongs to the entry written with a digit, and its token
    // is the one returned; with a password of neither, no account is.
    EXPECT_EQ(signIn(QStringLiteral("sample"), QStringLiteral("c")), "t-digit");
    EXPECT_EQ(signIn(QStringLiteral("sample"), QStringLiteral("d")), "none");
    EXPECT_TRUE(accounts.isAccount(QStringLiteral("t-nameless")));
}

// Loading rewrites passwords held as plain text into salted hashes. Checked in turn: that sign-ins
// still work, that the text is gone from the file, that the file's mode is narrowed and that a
// second load finds nothing left to change.
TEST(CatalogueServerGuard, PasswordsStoredInClearAreKeptAsSaltedHashesFromLoadingOn)
{
    CatalogueFixture fixture;
    const QString path = QDir(fixture.root()).filePath(QStringLiteral("accounts.json"));
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(R"({"accounts": [{"token": "t-carol", "name": "carol", "password": "same secret"},
                                  {"token": "t-dave", "name": "dave", "password": "same secret"},
                                  {"token": "t-nameless"}]})");
    stored.close();
    // Readable by others on purpose, so that the 0600 found later is something the load has done.
    ASSERT_TRUE(stored.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const auto signIn = [](const catalogue::Catalogue& accounts, const char* name, const char* password) {
        return accounts.signIn(QString::fromUtf8(name), QString::fromUtf8(password)).value_or(QStringLiteral("none")).toStdString();
    };
    const auto readStored = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    const catalogue::Catalogue converted = catalogue::Catalogue::load(fixture.root());
    EXPECT_EQ(signIn(converted, "carol", "same secret"), "t-carol");
    EXPECT_EQ(signIn(converted, "carol", "same secrets"), "none");
    const QByteArray written = readStored();
    EXPECT_FALSE(written.contains("same secret")) << written.toStdString();
    const QJsonArray accounts = QJsonDocument::fromJson(written)[QStringLiteral("accounts")].toArray();
    ASSERT_EQ(accounts.size(), 3);
    // An entry without a password goes through unchanged: no empty hash is added to it.
    EXPECT_EQ(accounts[2].toObject(), QJsonObject({{QStringLiteral("token"), QStringLiteral("t-nameless")}}));
    const QString carolHash = accounts[0][QStringLiteral("passwordHash")].toString();
    EXPECT_FALSE(carolHash.isEmpty());
    // Both accounts have the same password, so equal hashes would mean that the salt was shared or
    // missing.
    EXPECT_NE(carolHash, accounts[1][QStringLiteral("passwordHash")].toString()) << "each account its own salt";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const catalogue::Catalogue reloaded = catalogue::Catalogue::load(fixture.root());
    EXPECT_EQ(signIn(reloaded, "dave", "same secret"), "t-dave");
    EXPECT_EQ(signIn(reloaded, "dave", "Same secret"), "none");
    // Byte for byte the same after a second load: a new salt or a rewrite would change the file at
    // every start.
    EXPECT_EQ(readStored(), written) << "hashes are kept as they are";
}

// Someone who guesses at another's password could sign into an account of their own in between,
// hoping to reset the count. The names are chosen so that one sign-in name finds both accounts,
// which makes the success look as close to the guessed account as it can.
TEST(CatalogueServerGuard, SigningIntoItsOwnAccountClearsNoneOfAUsersFailures)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    FreshAddresses fresh("127.0.4.0");
    ASSERT_EQ(status(forms.post("/account/signup", "alice", "right", fresh())), okStatus);
    // The guesser's own account: "ALICE" finds it (a capital I is drawn as l) and finds alice.
    ASSERT_EQ(status(forms.post("/account/signup", "ALlCE", "mine", fresh())), okStatus);
    struct Step {
        const char* what;
        int advanceSeconds;
        QByteArray name;
        QByteArray password;
        std::string status;
        std::string retryAfter;
    };
    // The success comes fourth and the guess after it is still checked, as the fourth failure: the
    // sign-in neither cleared the three before it nor counted as one itself. The same holds after
    // the wait, where the fifth failure doubles it.
    const std::vector<Step> steps{
        {"a first guess at alice's password", 0, "ALICE", "guess1", refusedStatus, {}},
        {"a second", 0, "ALICE", "guess2", refusedStatus, {}},
        {"a third", 0, "ALICE", "guess3", refusedStatus, {}},
        {"the guesser signs into its own account under that name", 0, "ALICE", "mine", okStatus, {}},
        {"a fourth guess is still its fourth failure", 0, "ALICE", "guess4", refusedStatus, {}},
        {"so the next try waits", 0, "ALICE", "guess5", slowedStatus, "1"},
        {"its own account too", 0, "ALlCE", "mine", slowedStatus, "1"},
        {"the wait over, its own account again", 1, "ALlCE", "mine", okStatus, {}},
        {"a fifth guess", 0, "ALICE", "guess5", refusedStatus, {}},
        {"doubles the wait", 0, "ALICE", "guess6", slowedStatus, "2"},
    };
    for (const Step& step : steps) {
        scheduler->advanceBy(std::chrono::seconds(step.advanceSeconds));
        const QByteArray head = forms.post("/account/signin", step.name, step.password, fresh());
        EXPECT_EQ(status(head), step.status) << step.what;
        EXPECT_EQ(retryAfter(head), step.retryAfter) << step.what;
    }
}

TEST(CatalogueServerGuard, SignUpsFromManyLoopbackAddressesCountAsOneUser)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    FreshAddresses fresh("127.0.5.0");
    // 300 peers, each signing up a name of its own, all at once, then again each second.
    constexpr int seconds = 2;
    FloodAnswers made;
    ASSERT_NO_FATAL_FAILURE(flood(*scheduler, forms, fresh, 300, seconds, "/account/signup", okStatus, made));
    // As from one address: four, then one each time a wait ends, the waits doubling.
    EXPECT_EQ(made.passing, 4 + 1);
    EXPECT_EQ(made.waits, (std::set<std::string>{"1", "2"}));
    EXPECT_TRUE(servesANormalRequest(catalogue.baseUrl())) << "the program's other requests are answered meanwhile";
    scheduler->advanceBy(std::chrono::seconds(1));
    EXPECT_EQ(status(forms.post("/account/signup", "carol", "secret", fresh())), okStatus)
        << "a sign-up once the wait is over";
}

// Starts one short of the limit of 10,000, so the first sign-up is the last that fits and the
// second is refused with 503. Accounts that exist, the one just made included, can still sign in.
TEST(CatalogueServerGuard, NoAccountIsMadeBeyondTenThousand)
{
    // 9,999 accounts stored, one more may be made.
    const ServedCatalogue served("{}", [](const QDir& dir) {
        QJsonArray accounts;
        for (int i = 0; i < 9999; ++i)
            accounts.append(QJsonObject{{QStringLiteral("token"), QStringLiteral("t-%1").arg(i)}});
        // The file is closed at the end of this function, before the server loads the directory.
        QFile file(dir.filePath(QStringLiteral("accounts.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"), accounts}}).toJson());
    });
    const AccountForms forms(served.baseUrl());
    FreshAddresses fresh("127.0.6.0");
    EXPECT_EQ(status(forms.post("/account/signup", "carol", "secret", fresh())), okStatus);
    EXPECT_EQ(status(forms.post("/account/signup", "dave", "secret", fresh())), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(status(forms.post("/account/signin", "carol", "secret", fresh())), okStatus);
}

namespace {


} // namespace

// A file the loader cannot understand has to be mended by its owner, so the message must lead to
// the entry, and the file must stay as it was found: a rewrite could destroy the one copy of the
// accounts.
TEST(CatalogueServerGuard, AccountFilesOfAWrongFormAreRefusedNamingTheEntryAndLeftAsTheyAre)
{
    CatalogueFixture fixture;
    const QString path = QDir(fixture.root()).filePath(QStringLiteral("accounts.json"));
    struct Row {
        const char* what;
        QByteArray text;
        QString message;
    };
    // Accounts are counted from 1, and the name is added when it is text; a name that is itself of
    // the wrong kind is left out of the message.
    const std::vector<Row> rows{
        {"truncated", R"({"accounts": [{"token": "t-amy", "name": "amy", "password": "p"})",
         "accounts.json is not a JSON object"},
        {"not JSON", "accounts", "accounts.json is not a JSON object"},
        {"no list", R"({"account": [{"token": "t-amy"}]})", R"(accounts.json: no "accounts" list)"},
        {"not a list", R"({"accounts": {"token": "t-amy"}})", R"(accounts.json: "accounts" is not a list)"},
        {"an entry not an object", R"({"accounts": [{"token": "t-amy"}, "t-bob"]})",
         "accounts.json: account 2 is not an object"},
        {"a list at the top", R"([{"token": "t-amy", "name": "amy"}])", "accounts.json is a list, not a JSON object"},
        {"no token", R"({"accounts": [{"token": "t-amy"}, {"name": "bob", "password": "p"}]})",
         R"(accounts.json: account 2 ("bob") has no token)"},
        {"a token that is a number", R"({"accounts": [{"token": "t-amy"}, {"token": 42, "name": "bob"}]})",
         R"(accounts.json: account 2 ("bob"): "token" is a number, not text)"},
        {"a token that is null", R"({"accounts": [{"token": null}]})", R"(accounts.json: account 1: "token" is null, not text)"},
        {"a password not text",
         R"({"accounts": [{"token": "t-amy", "name": "amy", "password": "p"}, {"token": "t-bob", "name": "bob", "password": 1234}]})",
         R"(accounts.json: account 2 ("bob"): "password" is a number, not text)"},
        {"a name not text", R"({"accounts": [{"token": "t-amy", "name": 7, "password": "p"}]})",
         R"(accounts.json: account 1: "name" is a number, not text)"},
        {"a hash of an unknown form", R"({"accounts": [{"token": "t-amy", "name": "amy", "passwordHash": "$md5$x"}]})",
         R"(accounts.json: account 1 ("amy"): a password hash of an unknown form)"},
        {"one token twice",
         R"({"accounts": [{"token": "t-amy", "name": "amy", "password": "p"}, {"token": "t-bob"}, {"token": "t-amy", "name": "eve"}]})",
         R"(accounts.json: accounts 1 ("amy") and 3 ("eve") have the same token)"},
    };
    for (const Row& row : rows) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.text);
        file.close();
        // Caught by hand because the message matters as much as the throw. A load that succeeds is
        // reported here and the bytes are still compared below.
        try {
            catalogue::Catalogue::load(fixture.root());
            ADD_FAILURE() << row.what << ": loaded";
        } catch (const Error& error) {
            EXPECT_TRUE(error.message().contains(row.message))
                << row.what << ": " << error.message().toStdString();
        }
        // Read back after the refusal. The comparison is of the bytes, so a file that was merely
        // laid out anew would fail as well.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().toStdString(), row.text.toStdString()) << row.what << ": the file was changed";
    }
}

// The conversion has to change the password entries in the text itself: parsing the file and
// writing it out again would lose what is checked here, such as digits, order, blanks and escapes.
TEST(CatalogueServerGuard, ConvertingClearPasswordsChangesNothingElseInTheFile)
{
    CatalogueFixture fixture;
    const QString path = QDir(fixture.root()).filePath(QStringLiteral("accounts.json"));
    // `after` is the file expected, byte for byte, with HASH where a hash of "secret" stands.
    struct Row {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // 18446744073709551617 is 2^64 + 1, which a double cannot hold, so it survives only if its
    // digits are copied. The same goes for 2.50, -0 and 1e2. Where an entry is dropped, the comma
    // beside it has to go too, whether it stands before or after.
    const std::vector<Row> rows{
        {"a number beyond a double's precision",
         R"({"accounts": [{"token": "t-amy", "name": "amy", "password": "secret", "quota": 18446744073709551617}]})",
         R"({"accounts": [{"token": "t-amy", "name": "amy", "passwordHash": "HASH", "quota": 18446744073709551617}]})"},
        {"layout, order, escapes and fields of the service's own",
         "{\n  \"version\": 2.50,\n  \"accounts\": [\n"
         "    {\"name\": \"amy\", \"password\" : \"secret\", \"token\": \"t-amy\", \"since\": -0, \"note\": \"caf\\u00e9 \\/\"},\n"
         "    {\"token\": \"t-bob\", \"limits\": [1.0, 1e2, 9007199254740993]}\n  ],\n  \"zeta\": {\"b\": 1, \"a\": 2}\n}\n",
         "{\n  \"version\": 2.50,\n  \"accounts\": [\n"
         "    {\"name\": \"amy\", \"passwordHash\" : \"HASH\", \"token\": \"t-amy\", \"since\": -0, \"note\": \"caf\\u00e9 \\/\"},\n"
         "    {\"token\": \"t-bob\", \"limits\": [1.0, 1e2, 9007199254740993]}\n  ],\n  \"zeta\": {\"b\": 1, \"a\": 2}\n}\n"},
        {"an empty password, first or last", R"({"accounts": [{"password": "", "token": "t-amy"}, {"token": "t-bob", "n": 1, "password": ""}]})",
         R"({"accounts": [{"token": "t-amy"}, {"token": "t-bob", "n": 1}]})"},
        {"a password given twice beside an older hash",
         R"({"accounts": [{"token": "t-amy", "password": "old", "passwordHash": "$pbkdf2-sha256$i=1$AA$AA", "password": "secret", "n": 1}]})",
         R"({"accounts": [{"token": "t-amy", "passwordHash": "HASH", "n": 1}]})"},
        {"the key written with an escape", R"({"accounts": [{"token": "t-amy", "pass\u0077ord": "secret"}]})",
         R"({"accounts": [{"token": "t-amy", "passwordHash": "HASH"}]})"},
        {"an earlier list the service does not read",
         R"({"accounts": [{"token": "t-old", "password": "old"}], "n": 1, "accounts": [{"token": "t-amy", "password": "secret"}]})",
         R"({"n": 1, "accounts": [{"token": "t-amy", "passwordHash": "HASH"}]})"},
        {"a byte order mark and Windows line ends",
         "\xEF\xBB\xBF{\r\n\"accounts\": [{\"token\": \"t-amy\", \"password\": \"secret\"}, {\"token\": \"t-bob\", \"password\": \"secret\"}]\r\n}\r\n",
         "\xEF\xBB\xBF{\r\n\"accounts\": [{\"token\": \"t-amy\", \"passwordHash\": \"HASH\"}, {\"token\": \"t-bob\", \"passwordHash\": \"HASH\"}]\r\n}\r\n"},
    };
    for (const Row& row : rows) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.before);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        try {
            catalogue::Catalogue::load(fixture.root());
        } catch (const Error& error) {
            ADD_FAILURE() << row.what << ": " << error.message().toStdString();
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        file.close();
        // Turns the expected text into a pattern: everything is escaped to stand for itself, and
        // each HASH becomes a group that takes anything up to the next quote. Anchored at both
        // ends, so extra text anywhere fails.
        const QRegularExpression expected(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(QString::fromUtf8(row.after)).replace("HASH", R"(([^"]*))")));
        const QRegularExpressionMatch match = expected.match(written);
        EXPECT_TRUE(match.hasMatch()) << row.what << ":\n" << written.toStdString();
        // Each captured hash has to match "secret", so neither an empty one nor the older hash
        // beside the password gets through. Without a match there is no captured index, and the
        // loop does not run.
        for (int hash = 1; hash <= match.lastCapturedIndex(); ++hash)
            EXPECT_TRUE(catalogue::passwordMatches(match.captured(hash), QStringLiteral("secret"))) << row.what;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << row.what;
    }
}

// Names that once differed may now read as one. The loader keeps such accounts and says so in one
// line that lists them all, instead of refusing the file or choosing among them.
TEST(CatalogueServerGuard, AccountsThatOneNameFindsAreKeptAndNamedOnceAtStart)
{
    CatalogueFixture fixture;
    QFile stored(QDir(fixture.root()).filePath(QStringLiteral("accounts.json")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write(R"({"accounts": [{"token": "t-vova", "name": "ВОВА", "password": "a"},
                                  {"token": "t-sample", "name": "sample", "password": "b"},
                                  {"token": "t-nameless"},
                                  {"token": "t-digit", "name": "samp1e", "password": "c"},
                                  {"token": "t-capital", "name": "sampIe", "password": "d"},
                                  {"token": "t-eli", "name": "Eli", "password": "e"},
                                  {"token": "t-ell", "name": "Ell", "password": "f"}]})");
    stored.close();
    // Made before the load, which is when the line is written.
    test::ConsoleCapture capture;
    const catalogue::Catalogue accounts = catalogue::Catalogue::load(fixture.root());
    QStringList told;
    for (const QString& line : capture.lines())
        if (line.contains(QLatin1String("one name")))
            told.append(line);
    // The numbers are places in the file counted from 1, with the entry that has no name counted
    // too: 2, 4 and 5. Eli and Ell are absent because they do not read alike.
    EXPECT_EQ(told.join(QLatin1Char('\n')).toStdString(),
              "accounts.json: accounts 2 (\"sample\"), 4 (\"samp1e\") and 5 (\"sampIe\") are one name; each is kept, "
              "and a sign-in under it takes the one whose password it gives");
    // What the message promises: the same name with each password leads to that password's own
    // account.
    const std::vector<std::pair<QString, std::string>> found{{"b", "t-sample"}, {"c", "t-digit"}, {"d", "t-capital"}};
    for (const auto& [password, token] : found)
        EXPECT_EQ(accounts.signIn(QStringLiteral("sample"), password).value_or(QString()).toStdString(), token);
}

// A file created first and restricted afterwards could be opened by someone in between and read
// later through that descriptor. Here such a file is already there and open; the generator must
// refuse to write into it.
TEST(SampleCatalogue, TheAccountsFileIsOwnerOnlyFromItsFirstByte)
{
    QTemporaryDir dir;
    const QString accounts = dir.filePath(QStringLiteral("accounts.json"));
    // Someone holds a file of that name open, waiting for the secret to be written into it.
    QFile planted(accounts);
    ASSERT_TRUE(planted.open(QIODevice::ReadWrite));
    ASSERT_TRUE(planted.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // With no bits masked, a file made with default permissions would be open to all, so a mode of
    // 0600 has to come from the program. The mask belongs to the whole process and is put back
    // right after the calls.
    const mode_t mask = ::umask(0);
    QString password;
    EXPECT_THROW(catalogue::generateSampleCatalogue(dir.path(), &password), Error) << "a file it did not make is replaced";
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const QString token = catalogue::generateSampleCatalogue(fresh, &password);
    ::umask(mask);
    // Read through the descriptor opened at the beginning: nothing may have gone into that file.
    EXPECT_EQ(planted.readAll(), QByteArray()) << "the secret went into a file held open by another";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QDir(fresh).filePath(QStringLiteral("accounts.json"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QFile written(QDir(fresh).filePath(QStringLiteral("accounts.json")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray contents = written.readAll();
    EXPECT_TRUE(contents.contains(token.toUtf8()));
    // The token has to be in the file to be recognised; the password must be there in no readable
    // form.
    EXPECT_FALSE(contents.contains(password.toUtf8())) << "the password is kept in clear";
}

namespace {

// The whole answer to `request` on a connection of its own, read until the service closes it.
QByteArray wholeAnswerTo(const QUrl& base, const QByteArray& request)
{
    // Waits for the end of the connection, so the request has to ask for closing; otherwise the
    // wait lasts until its time is up.
    return exchange(base, request, [](const QByteArray&, const QTcpSocket& socket) {
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
}

// Calls to a service program, each on a connection of its own from 127.0.0.1.
class ServiceCalls {
public:
    // Holds a reference and asks for the address at each call, so one object goes on working after
    // the service has been stopped and started again.
    explicit ServiceCalls(const ServiceProgram& service) : service_(service) {}

    QByteArray call(const QByteArray& method, const QByteArray& path, const QByteArray& headers = {},
                    const QByteArray& body = {}) const
    {
        return wholeAnswerTo(service_.baseUrl(),
                             request(method, path, "Host: " + hostOf(service_.baseUrl()) + "\r\n" + headers, body));
    }
    // The token a sign-in or sign-up hands the program; empty when it is refused.
    QString account(const QByteArray& path, const QString& name, const QString& password) const
    {
        const QByteArray answer = call("POST", path, formType, form(name.toUtf8(), QUrl::toPercentEncoding(password)));
        // The page hands the token to the program in a line of script, and this takes it from
        // there.
        static const QRegularExpression payload(QStringLiteral(R"re(payload: "([^"]+)")re"));
        return statusOf(answer) == "HTTP/1.1 200 OK" ? payload.match(QString::fromUtf8(answer)).captured(1) : QString();
    }
    QString signIn(const QString& name, const QString& password) const
    {
        return account("/account/signin", name, password);
    }
    static QByteArray bearer(const QString& token) { return "Authorization: Bearer " + token.toUtf8() + "\r\n"; }
    std::string status(const QByteArray& method, const QByteArray& path, const QString& token,
                       const QByteArray& body = {}) const
    {
        return statusOf(call(method, path, bearer(token), body)).toStdString();
    }
    // The account's favourites as "collection: liked images"; none when its token is refused.
    std::optional<QStringList> favourites(const QString& token) const
    {
        // Any status but 200 gives nullopt, which keeps a refused token apart from an account that
        // has no favourites.
        const QByteArray answer = call("GET", "/api/v1/favorites", bearer(token));
        if (statusOf(answer) != "HTTP/1.1 200 OK")
            return std::nullopt;
        QStringList liked;
        // The body begins 4 bytes after the start of the blank line. Of each collection the images
        // marked as liked are kept, since one liked image is enough to bring the whole collection
        // into the list.
        for (const QJsonValue& collection : QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).array()) {
            QStringList images;
            for (const QJsonValue& image : collection[QStringLiteral("images")].toArray())
                if (image[QStringLiteral("liked")].toBool())
                    images << image[QStringLiteral("id")].toString();
            liked << collection[QStringLiteral("segment")][QStringLiteral("id")].toString() + QStringLiteral(": ") +
                         images.join(QLatin1Char(','));
        }
        return liked;
    }

private:
    const ServiceProgram& service_;
};

// The collections of the catalogue at `root`, in order, with their images.
std::vector<std::pair<QByteArray, QStringList>> collectionsAt(const QString& root)
{
    // Read from the file and not through the service, so that it also works while the service is
    // stopped. The order of the file is kept, as tests build the texts they expect from it.
    QFile file(QDir(root).filePath(QStringLiteral("catalogue.json")));
    file.open(QIODevice::ReadOnly);
    std::vector<std::pair<QByteArray, QStringList>> collections;
    for (const QJsonValue& collection : QJsonDocument::fromJson(file.readAll())[QStringLiteral("collections")].toArray()) {
        QStringList images;
        for (const QJsonValue& image : collection[QStringLiteral("images")].toArray())
            images << image.toString();
        collections.emplace_back(collection[QStringLiteral("id")].toString().toUtf8(), images);
    }
    return collections;
}

std::string text(const std::optional<QStringList>& favourites)
{
    // Two different texts for a refused token and for an empty list, so that a comparison cannot
    // mix them up and a failure can be read.
    return favourites ? favourites->join(QStringLiteral("; ")).toStdString() : std::string("refused");
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A text of its own for a file that cannot be opened, so that it does not compare equal to an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

// What an answer has confirmed must be there after an orderly stop and after a kill right behind
// the answer. Two accounts go through it, one made by sign-up and one from accounts.json, because
// they come from different files.
TEST(CatalogueServerProgram, AccountsAndEveryLikeCallAreKeptAcrossRestartsAndKills)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const auto collections = collectionsAt(service.root());
    ASSERT_GE(collections.size(), 4u);
    const ServiceCalls calls(service);
    const QString made = calls.account("/account/signup", QStringLiteral("reader"), QStringLiteral("wonder"));
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_FALSE(made.isEmpty());
    ASSERT_FALSE(listed.isEmpty()) << service.output().toStdString();

    // Each like call, by an account made by sign-up and by one of accounts.json.
    const auto path = [&](int collection, const char* rest) { return "/api/v1/collections/" + collections[collection].first + rest; };
    const QStringList& third = collections[2].second;
    // Leaves both accounts with the same likes: all of the first collection, nothing of the
    // second, which is liked and unliked again, and one image of the third.
    for (const QString& token : {made, listed}) {
        EXPECT_EQ(calls.status("PUT", path(0, "/like"), token), okStatus);
        EXPECT_EQ(calls.status("PUT", path(1, "/like"), token), okStatus);
        EXPECT_EQ(calls.status("DELETE", path(1, "/like"), token), okStatus);
        // Names the second image in both lists. Removing wins, so only the first one stays liked.
        EXPECT_EQ(calls.status("POST", path(2, "/likes"), token,
                               R"({"insert": [")" + third[0].toUtf8() + R"(", ")" + third[1].toUtf8() + R"("], "delete": [")" +
                                   third[1].toUtf8() + R"("]})"),
                  okStatus);
    }
    const auto before = calls.favourites(made);
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->contains(collections[0].first + ": " + collections[0].second.join(QLatin1Char(','))))
        << text(before);
    EXPECT_TRUE(before->contains(collections[2].first + ": " + third[0])) << text(before);
    EXPECT_EQ(text(calls.favourites(listed)), text(before));

    service.stop();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // The same name and password give the same token as before the restart, so clients that hold
    // it stay signed in.
    EXPECT_EQ(calls.signIn(QStringLiteral("reader"), QStringLiteral("wonder")).toStdString(), made.toStdString())
        << "the account made is gone";
    EXPECT_EQ(text(calls.favourites(made)), text(before));
    EXPECT_EQ(text(calls.favourites(listed)), text(before));

    // Killed the moment the answer is in: what it told is kept.
    EXPECT_EQ(calls.status("PUT", path(3, "/like"), made), okStatus);
    service.stop(true);
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const auto liked = calls.favourites(made);
    EXPECT_TRUE(liked && liked->contains(collections[3].first + ": " + collections[3].second.join(QLatin1Char(','))))
        << text(liked);

    const QString second = calls.account("/account/signup", QStringLiteral("second"), QStringLiteral("secret"));
    ASSERT_FALSE(second.isEmpty());
    service.stop(true);
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_EQ(calls.signIn(QStringLiteral("second"), QStringLiteral("secret")).toStdString(), second.toStdString());
    // An empty list and not "refused": the account that was made just before the kill is there and
    // has no likes.
    EXPECT_EQ(text(calls.favourites(second)), "");

    // Owner-only, each file the service keeps there.
    const QString kept = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    ASSERT_TRUE(QFileInfo::exists(kept));
    // The two files beside the main one belong to SQLite and may be missing at a given moment, so
    // each is checked if it exists.
    for (const QString& file : {kept, kept + QStringLiteral("-wal"), kept + QStringLiteral("-shm")}) {
        struct stat info {};
        if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
        }
    }
}

namespace {

// Runs `sql` on the SQLite file at `path`; its error, or empty.
std::string runSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // sqlite3_open hands out a handle even when it fails, which is what the message is read
        // from, and which has to be closed on this path as well.
        error = sqlite3_errmsg(db);
    } else {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
            error = message ? message : "failed";
        // Freeing a null message is allowed, so this needs no condition for the case without an
        // error.
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

} // namespace

// Spoils the kept file in five ways while the service is stopped. Each time the start must fail
// with a message that says why, and the file must not change; an attempt to repair or replace it
// could cost the accounts it holds.
TEST(CatalogueServerProgram, AKeptFileItDidNotWriteOrThatHoldsMoreIsSaidAndLeftAsItIs)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_EQ(calls.status("PUT", "/api/v1/collections/" + collectionsAt(service.root())[0].first + "/like", listed),
              okStatus);
    service.stop();
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    // All it wrote, in the one file.
    ASSERT_EQ(runSql(path, "PRAGMA wal_checkpoint(TRUNCATE)"), "");
    // The good file, from which each round starts and to which the test returns at the end.
    const QByteArray written = contentsOf(path);
    ASSERT_GT(written.size(), 0);
    // One like more than this is inserted for a single account below, which no honest use of the
    // catalogue could reach.
    qsizetype images = 0;
    for (const auto& collection : collectionsAt(service.root()))
        images += collection.second.size();

    struct Row {
        const char* what;
        std::function<void()> spoil;
        QString said;
    };
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // The last two rows let SQLite count up in a recursive query and insert a row for each number,
    // so that the file is sound as a database and breaks a limit of the service instead.
    const std::vector<Row> rows{
        {"not a database", [&] { writeFile(QByteArray("no accounts here\n").repeated(300)); },
         "accounts.sqlite is not a file of this service's accounts"},
        {"cut short", [&] { writeFile(written.left(written.size() / 2)); }, "accounts.sqlite is damaged"},
        {"another program's database",
         [&] {
             QFile::remove(path);
             ASSERT_EQ(runSql(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')"), "");
         },
         "accounts.sqlite is not a file of this service's accounts"},
        {"more likes of one account than the catalogue has images",
         [&] {
             const QByteArray sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                    QByteArray::number(images + 1) +
                                    ") INSERT OR IGNORE INTO liked SELECT (SELECT min(id) FROM account), 'x' || i FROM n";
             ASSERT_EQ(runSql(path, sql.constData()), "");
         },
         QStringLiteral("more than the catalogue's %1 images").arg(images)},
        {"more accounts made by sign-up than the service keeps",
         [&] {
             ASSERT_EQ(runSql(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
                                    "INSERT INTO account (token, name, password_hash) SELECT 't' || i, 'n' || i, 'h' FROM n"),
                       "");
         },
         "accounts.sqlite holds 10001 accounts made by sign-up, more than the 10000 the service keeps"},
    };
    for (const Row& row : rows) {
        writeFile(written);
        // A log left from an earlier round would be applied by SQLite on top of the file just
        // written, so both companions are removed first.
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        row.spoil();
        // Taken after the spoiling, so the comparison below is with the spoilt file as the service
        // found it.
        const QByteArray spoilt = contentsOf(path);
        EXPECT_FALSE(service.start()) << row.what << ": served";
        service.stop();
        EXPECT_EQ(service.exitCode(), 1) << row.what;
        EXPECT_TRUE(service.output().contains(row.said) && service.output().contains("it is left as it is"))
            << row.what << ": " << service.output().toStdString();
        EXPECT_TRUE(contentsOf(path) == spoilt) << row.what << ": the file was changed";
    }

    // As written, it serves again, with its likes.
    writeFile(written);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    // The service serves again with the original file, so the refusals came from the contents and
    // left no mark elsewhere.
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_EQ(calls.favourites(listed).value_or(QStringList()).size(), 1);
}

namespace {

QByteArray passwordForm(const QByteArray& current, const QByteArray& fresh, const QByteArray& again)
{
    // Encodes all three fields, in contrast to form(), which takes its passwords as they will be
    // sent.
    return "current=" + QUrl::toPercentEncoding(current) + "&password=" + QUrl::toPercentEncoding(fresh) +
           "&again=" + QUrl::toPercentEncoding(again);
}

QByteArray cookieOf(const QString& token)
{
    return "Cookie: velora_account=" + token.toUtf8() + "\r\n";
}

} // namespace

// Changes the password of an account made by sign-up and of one from accounts.json. The old token
// and the old password must stop working at once and still be refused after a restart, while the
// likes stay with the account.
TEST(CatalogueServerProgram, AChangedPasswordEndsTheAccountsSignInsAndIsKept)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    // `token` is the one from before the change and `renewed` the one after it; `favourites` is
    // taken before the change, to be compared with afterwards.
    struct Account {
        const char* what;
        QString name;
        QString password;
        QString token;
        QString renewed;
        std::optional<QStringList> favourites;
    };
    std::vector<Account> accounts{
        {"made by sign-up", QStringLiteral("reader"), QStringLiteral("wonder"), {}, {}, {}},
        {"of accounts.json", service.sampleName(), service.samplePassword(), {}, {}, {}},
    };
    const QByteArray collection = "/api/v1/collections/" + collectionsAt(service.root())[0].first + "/like";
    accounts[0].token = calls.account("/account/signup", accounts[0].name, accounts[0].password);
    accounts[1].token = calls.signIn(accounts[1].name, accounts[1].password);
    for (Account& account : accounts) {
        SCOPED_TRACE(account.what);
        ASSERT_FALSE(account.token.isEmpty());
        ASSERT_EQ(calls.status("PUT", collection, account.token), okStatus);
        account.favourites = calls.favourites(account.token);

        const QByteArray page = calls.call("GET", "/account/password", cookieOf(account.token));
        EXPECT_EQ(status(page), okStatus);
        EXPECT_TRUE(page.contains("Change your password")) << page.toStdString();

        // The right current password with two new ones that differ: refused, and the change that
        // follows with the same current password shows that nothing was altered by it.
        const QByteArray differing = calls.call("POST", "/account/password", cookieOf(account.token) + formType,
                                                passwordForm(account.password.toUtf8(), "new one", "new 1"));
        EXPECT_EQ(status(differing), "HTTP/1.1 400 Bad Request");
        EXPECT_TRUE(differing.contains("The new passwords differ.")) << differing.toStdString();

        const QByteArray changed = calls.call("POST", "/account/password", cookieOf(account.token) + formType,
                                              passwordForm(account.password.toUtf8(), "new one", "new one"));
        EXPECT_EQ(status(changed), okStatus);
        // The page tells the program that the password was reset and leads back to the sign-in. It
        // must not contain the account's name.
        EXPECT_TRUE(changed.contains("type: \"userResetPassword\"") && changed.contains("Sign in again") &&
                    changed.contains("href=\"signin?app=site\"") && changed.contains("id=\"close\"") &&
                    !changed.contains(account.name.toUtf8()))
            << changed.toStdString();

        EXPECT_EQ(text(calls.favourites(account.token)), "refused") << "the old token still signs in";
        EXPECT_EQ(calls.signIn(account.name, account.password).toStdString(), "") << "the old password still signs in";
        account.renewed = calls.signIn(account.name, QStringLiteral("new one"));
        EXPECT_FALSE(account.renewed.isEmpty());
        // A new token and not the old one made valid again, so programs that still hold the old
        // one stay signed out.
        EXPECT_NE(account.renewed, account.token);
        EXPECT_EQ(text(calls.favourites(account.renewed)), text(account.favourites)) << "the likes stay the account's";
    }

    service.stop();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // The second pass reads from what was stored: a change kept in memory alone would bring the
    // old password back here.
    for (const Account& account : accounts) {
        SCOPED_TRACE(account.what);
        EXPECT_EQ(text(calls.favourites(account.token)), "refused");
        EXPECT_EQ(calls.signIn(account.name, account.password).toStdString(), "");
        EXPECT_EQ(calls.signIn(account.name, QStringLiteral("new one")).toStdString(), account.renewed.toStdString());
        EXPECT_EQ(text(calls.favourites(account.renewed)), text(account.favourites));
    }
}

// The form for changing a password also tells whether a password is right, so its failures share
// one count with the sign-ins. The two are mixed here, and the fourth failure starts the wait for
// both.
TEST(CatalogueServerGuard, AWrongCurrentPasswordCountsAsAFailedSignIn)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const AccountForms forms(catalogue.baseUrl());
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    const QByteArray headers = "Host: " + hostOf(catalogue.baseUrl()) + "\r\n" + formType;
    // The whole answer is needed this time, because the token stands in the page and not in the
    // head.
    const QByteArray made = wholeAnswerTo(catalogue.baseUrl(), request("POST", "/account/signup", headers, form("alice", "right")));
    static const QRegularExpression payload(QStringLiteral(R"re(payload: "([^"]+)")re"));
    const QString alice = payload.match(QString::fromUtf8(made)).captured(1);
    ASSERT_FALSE(alice.isEmpty()) << made.toStdString();
    const auto change = [&](const QByteArray& current) {
        return answerHead(catalogue.baseUrl(),
                          request("POST", "/account/password", headers + cookieOf(alice),
                                  passwordForm(current, "new one", "new one")));
    };
    EXPECT_EQ(status(forms.post("/account/signin", "alice", "wrong", local)), refusedStatus);
    EXPECT_EQ(status(change("wrong")), refusedStatus);
    // An empty field is a wrong password like any other and counts as the third failure.
    EXPECT_EQ(status(change("")), refusedStatus);
    EXPECT_EQ(status(forms.post("/account/signin", "alice", "wrong", local)), refusedStatus) << "the fourth failure";
    const QByteArray waiting = change("right");
    EXPECT_EQ(status(waiting), slowedStatus) << "the right password while the wait runs";
    EXPECT_EQ(retryAfter(waiting), "1");
    EXPECT_EQ(status(forms.post("/account/signin", "alice", "right", local)), slowedStatus);
    scheduler->advanceBy(std::chrono::seconds(1));
    EXPECT_EQ(status(change("right")), okStatus);
}

namespace {

// The text a page gives as the form's fault; empty when it gives none.
std::string errorOf(const QByteArray& page)
{
    // Takes the text up to the next tag. Without a match the captured text is empty, so a page
    // that shows no fault compares equal to "".
    static const QRegularExpression error(QStringLiteral("<p class=\"error\">([^<]*)</p>"));
    return error.match(QString::fromUtf8(page)).captured(1).toStdString();
}

// The token a page hands the program; empty when it hands none.
QString payloadOf(const QByteArray& page)
{
    static const QRegularExpression payload(QStringLiteral(R"re(payload: "([^"]+)")re"));
    return payload.match(QString::fromUtf8(page)).captured(1);
}

// The form fields of a page, each as "name type autocomplete", "autofocus" added where it has it.
std::vector<std::string> fieldsOf(const QByteArray& page)
{
    // Takes the fields in the order of the page, with the attributes of each looked up by name, so
    // that their order within the tag does not matter.
    static const QRegularExpression input(QStringLiteral("<input ([^>]*)>"));
    static const QRegularExpression attribute(QStringLiteral(R"re(([a-z-]+)(?:="([^"]*)")?)re"));
    std::vector<std::string> fields;
    for (const auto& tag : input.globalMatch(QString::fromUtf8(page))) {
        QHash<QString, QString> attributes;
        for (const auto& pair : attribute.globalMatch(tag.captured(1)))
            attributes.insert(pair.captured(1), pair.captured(2));
        // A field without a type is a text field in HTML, so that is what is filled in: an input
        // named "name" with autocomplete "username" and autofocus gives "name text username
        // autofocus".
        QString field = attributes.value(QStringLiteral("name")) + QLatin1Char(' ') +
                        attributes.value(QStringLiteral("type"), QStringLiteral("text")) + QLatin1Char(' ') +
                        attributes.value(QStringLiteral("autocomplete"));
        if (attributes.contains(QStringLiteral("autofocus")))
            field += QStringLiteral(" autofocus");
        fields.push_back(field.toStdString());
    }
    return fields;
}

} // namespace

namespace {

// The fields of a form that take the cursor and that a refusal describes, as "focused | refused".
std::string markedFields(const QString& page)
{
    // Finds fields whose tag begins with the name attribute; the rest of the tag is searched for
    // the marks.
    static const QRegularExpression input(QStringLiteral("<input name=\"([a-z]+)\"[^>]*>"));
    QStringList focused, refused;
    for (const auto& tag : input.globalMatch(page)) {
        if (tag.captured(0).contains(QStringLiteral(" autofocus")))
            focused << tag.captured(1);
        // Both attributes together: one marks the field as invalid, the other ties it to the text
        // of the refusal for those who have the page read to them.
        if (tag.captured(0).contains(QStringLiteral("aria-invalid=\"true\" aria-describedby=\"refusal\"")))
            refused << tag.captured(1);
    }
    return (focused.join(QLatin1Char(',')) + QStringLiteral(" | ") + refused.join(QLatin1Char(','))).toStdString();
}

} // namespace

// A refusal describes the field the route that refused names, which takes the cursor, whatever its
// words name; a form sent for the first time opens at its first field to fill.
TEST(AccountPages, ARefusalMarksTheFieldItsRouteNamesWhateverItsWordsSay)
{
    namespace pages = catalogue::account_pages;
    using pages::Field;
    struct Row {
        const char* what;
        QString page;
        std::string marked;
    };
    const QString alice = QStringLiteral("alice");
    const auto refusal = [](const char* words, Field field) { return pages::Refusal{QString::fromUtf8(words), field}; };
    // In the later rows the words speak of one field and the route names another, so that a page
    // that went by the words would mark the wrong one.
    const std::vector<Row> rows{
        {"sign-in, fresh", pages::signIn(), "name | "},
        {"sign-in, a name given", pages::signIn(alice), "password | "},
        {"change, fresh", pages::changePassword(alice), "current | "},
        {"wrong name or password", pages::signIn(alice, refusal("Wrong name or password.", Field::password)),
         "password | password"},
        {"a name too long, none echoed", pages::signUp({}, refusal("Name or password too long.", Field::name)), "name | name"},
        {"a name taken", pages::signUp(alice, refusal("That name is taken. Choose another.", Field::name)), "name | name"},
        {"the new passwords differ", pages::changePassword(alice, refusal("The new passwords differ.", Field::password)),
         "password | password"},
        {"the name's refusal speaks of the password too",
         pages::signUp(alice, refusal("Choose a name other than your password.", Field::name)), "name | name"},
        {"the password's refusal speaks of the name",
         pages::signIn({}, refusal("Type the password of this name.", Field::password)), "password | password"},
        {"the current password's refusal speaks of the new one",
         pages::changePassword(alice, refusal("Type your current password, not the new one.", Field::current)),
         "current | current"},
        {"the new password's refusal does not say new",
         pages::changePassword(alice, refusal("Choose a password other than the current one.", Field::password)),
         "password | password"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(markedFields(row.page), row.marked) << row.what;
}

// The autocomplete values tell a browser's password store what to do: new-password offers to make
// one, current-password fills in the one it knows. Swapped, the sign-up would be filled with an
// old password.
TEST(CatalogueServerProgram, SignUpAsksForTheNewPasswordTwiceAndBothPagesOpenAtTheName)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const QByteArray signUp = calls.call("GET", "/account/signup?app=site");
    EXPECT_EQ(fieldsOf(signUp), (std::vector<std::string>{"name text username autofocus", "password password new-password",
                                                            "again password new-password"}));
    const QByteArray signIn = calls.call("GET", "/account/signin?app=site");
    EXPECT_EQ(fieldsOf(signIn),
              (std::vector<std::string>{"name text username autofocus", "password password current-password"}));
}

// Each row has one fault and expects the words for it, on a page that is still the sign-up form.
// At the end the name used in the failed rows is signed up, which shows that none of them had made
// the account.
TEST(CatalogueServerProgram, SignUpSaysWhichFaultStopsIt)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const QByteArray taken = service.sampleName().toUtf8();
    struct Row {
        const char* what;
        QByteArray name;
        QByteArray password;
        QByteArray again;
        std::string words;
    };
    const std::string takenWords = "That name is taken. Choose another.", nameWords = "Choose a name with visible characters.";
    // The third field is given in each row, also when it is empty, because form() repeats the
    // password when it is left out.
    const std::vector<Row> rows{
        {"a name taken", taken, "secret", "secret", takenWords},
        {"a name taken, in capitals", taken.toUpper(), "secret", "secret", takenWords},
        {"no name", "", "secret", "secret", nameWords},
        {"a name of nothing visible", "\u200B\u2800", "secret", "secret", nameWords},
        {"no password", "newcomer", "", "", "Choose a password."},
        {"passwords that differ", "newcomer", "secret", "secrets", "The passwords differ."},
        {"the second password left out", "newcomer", "secret", "", "The passwords differ."},
        {"a password of bytes that are not UTF-8", "newcomer", "%FFab%FF", "%FFab%FF",
         "The password is not UTF-8 text. Type it again."},
        {"a name of 72 characters, past the limit", QByteArray(72, 'n'), "secret", "secret",
         "Choose a name of at most 64 characters."},
    };
    // These posts share one user's count of sign-ups, in which a taken name counts. More rows of
    // that kind could bring the user to a wait, and the service would then answer 429 in place of
    // the words looked for.
    for (const Row& row : rows) {
        const QByteArray page = calls.call("POST", "/account/signup", formType, form(row.name, row.password, row.again));
        EXPECT_EQ(status(page), "HTTP/1.1 400 Bad Request") << row.what;
        EXPECT_EQ(errorOf(page), row.words) << row.what;
        EXPECT_TRUE(page.contains("Create your account")) << row.what;
    }
    // A name pasted past the limit reaches the service whole, to be told so, rather than cut in the field.
    static const QRegularExpression nameField(QStringLiteral("<input name=\"name\"[^>]*>"));
    const QString nameInput = nameField.match(QString::fromUtf8(calls.call("GET", "/account/signup?app=site"))).captured();
    EXPECT_FALSE(nameInput.isEmpty());
    EXPECT_FALSE(nameInput.contains(QStringLiteral("maxlength"))) << nameInput.toStdString();
    // Neither the name nor the password of the failed rows opens an account.
    EXPECT_EQ(calls.signIn(QStringLiteral("newcomer"), QStringLiteral("secret")).toStdString(), "")
        << "a sign-up refused made an account";
    const QByteArray made = calls.call("POST", "/account/signup", formType, form("newcomer", "secret", "secret"));
    EXPECT_EQ(status(made), okStatus);
    EXPECT_TRUE(made.contains("<h1>Welcome, newcomer</h1>")) << made.toStdString();
    EXPECT_EQ(calls.signIn(QStringLiteral("newcomer"), QStringLiteral("secret")).toStdString(), payloadOf(made).toStdString());
}

// Bytes that are not UTF-8 turn into replacement characters when they are decoded leniently, and
// many different passwords would become one. The first account's password consists of just such
// characters, so any lenient step would let the wrong bytes in.
TEST(CatalogueServerProgram, PasswordsCompareAsTheirTextNeverAfterALossyStep)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    // Replacement characters, sent as UTF-8: what bytes that are not UTF-8 would become if decoded
    // leniently.
    const QByteArray replaced = "%EF%BF%BDab%EF%BF%BD";
    const QByteArray made = calls.call("POST", "/account/signup", formType, form("mallory", replaced));
    ASSERT_EQ(status(made), okStatus) << made.toStdString();
    const QString token = payloadOf(made);
    // Unicode forms are not merged either: "café" composed and decomposed are two passwords.
    ASSERT_EQ(status(calls.call("POST", "/account/signup", formType, form("claire", "caf%C3%A9"))), okStatus);

    const std::string notText = "The password is not UTF-8 text. Type it again.";
    struct Row {
        const char* what;
        QByteArray name;
        QByteArray password;
        std::string status;
        std::string words;
    };
    // 400 is for bytes that are no text at all, 401 for proper text that is another password. A
    // byte order mark in front is proper text and therefore makes a different password; it is not
    // dropped.
    const std::vector<Row> signIns{
        {"the password as made", "mallory", replaced, okStatus, ""},
        {"bytes that are not UTF-8", "mallory", "%FEab%FE", "HTTP/1.1 400 Bad Request", notText},
        {"others", "mallory", "%FFab%FF", "HTTP/1.1 400 Bad Request", notText},
        {"a sequence cut short", "mallory", "%E2%82ab%E2%82", "HTTP/1.1 400 Bad Request", notText},
        {"a byte order mark before it", "mallory", "%EF%BB%BF" + replaced, refusedStatus, "Wrong name or password."},
        {"composed as made", "claire", "caf%C3%A9", okStatus, ""},
        {"decomposed", "claire", "cafe%CC%81", refusedStatus, "Wrong name or password."},
    };
    for (const Row& row : signIns) {
        const QByteArray page = calls.call("POST", "/account/signin", formType, form(row.name, row.password));
        EXPECT_EQ(status(page), row.status) << row.what;
        EXPECT_EQ(errorOf(page), row.words) << row.what;
    }

    const QByteArray changed = calls.call("POST", "/account/password", cookieOf(token) + formType,
                                          "current=" + replaced + "&password=%FFab%FF&again=%FFab%FF");
    EXPECT_EQ(status(changed), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(errorOf(changed), notText);
    // The sign-in with the old password returns the old token, so the refused change touched
    // neither.
    EXPECT_EQ(calls.signIn(QStringLiteral("mallory"), QString::fromUtf8("\uFFFDab\uFFFD")).toStdString(), token.toStdString())
        << "the password changed";
}

namespace {

// Requests sent one after another, each on a connection of its own as soon as it is made, before
// any answer is read; their whole answers, read until the service closes each. None when a
// connection could not be made.
std::vector<QByteArray> sentTogether(const QUrl& base, const std::vector<QByteArray>& requests)
{
    // Requests go out in the order given, which the caller relies on, and no answer is read before
    // the last is sent. Each must ask to close, since the end of the connection marks the end of
    // its answer.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const QByteArray& request : requests) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& socket = *sockets.back();
        socket.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        // Blocks without turning the event loop. This works because the service is a process of
        // its own and does not need this thread.
        if (!socket.waitForConnected(10000))
            return {};
        socket.write(request);
        socket.waitForBytesWritten(10000);
    }
    // One answer for each request, at the same place in the list.
    std::vector<QByteArray> answers(requests.size());
    waitUntil([&] {
        bool closed = true;
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            answers[i] += sockets[i]->readAll();
            // All must be closed in the same turn. Reading goes on for the others meanwhile, and
            // what has come is returned even if time runs out.
            closed = closed && sockets[i]->state() == QAbstractSocket::UnconnectedState;
        }
        return closed;
    }, std::chrono::seconds(30));
    return answers;
}

} // namespace

TEST(CatalogueServerProgram, ASignInCheckedWhileItsPasswordChangesIsAnsweredWithATokenThatHolds)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    // racer's password costs what the service's own do; checking holder's holds one of the
    // service's two hashing threads five times as long. A sign-in of racer that comes behind a
    // change of its password and holder's sign-in waits for the thread the change's hashes hold:
    // it is checked against the password it found, and answered once the change is made.
    service.stop();
    {
        // Written while the service is stopped, so that the next start reads these two accounts in
        // place of the generated ones.
        QFile accounts(QDir(service.root()).filePath(QStringLiteral("accounts.json")));
        ASSERT_TRUE(accounts.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const auto account = [](const char* name, const QByteArray& password, int iterations) {
            // The token follows from the name, which is why the test can begin with t-racer
            // without signing in first.
            return QJsonObject{{QStringLiteral("token"), QStringLiteral("t-") + QLatin1String(name)},
                               {QStringLiteral("name"), QLatin1String(name)},
                               {QStringLiteral("passwordHash"), passwordHashOf(password, iterations)}};
        };
        accounts.write(QJsonDocument(QJsonObject{{QStringLiteral("accounts"),
                                                  QJsonArray{account("racer", "same", 10000),
                                                             account("holder", "slow", 50000)}}})
                           .toJson());
    }
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const QByteArray headers = "Host: " + hostOf(service.baseUrl()) + "\r\n" + formType;
    // The token valid at the start of each round. Each change of the password replaces it, and the
    // sign-in at the end of the round fetches the new one.
    QString token = QStringLiteral("t-racer");
    // The password changes to itself, so the sign-in's password stays the account's: whenever it
    // is answered, the token it gives holds then, and the page names the account.
    for (int attempt = 1; attempt <= 12; ++attempt) {
        SCOPED_TRACE(attempt);
        // The order is what makes the case: the change begins first, the slow check takes the
        // other hashing thread, and the sign-in of the same account has to wait behind them until
        // the change is through.
        const std::vector<QByteArray> answers = sentTogether(
            service.baseUrl(), {request("POST", "/account/password", headers + cookieOf(token), passwordForm("same", "same", "same")),
                                request("POST", "/account/signin", headers, form("holder", "slow")),
                                request("POST", "/account/signin", headers, form("racer", "same"))});
        ASSERT_EQ(answers.size(), 3u);
        ASSERT_TRUE(answers[0].contains("Password changed")) << answers[0].toStdString();
        ASSERT_EQ(status(answers[1]), okStatus) << answers[1].toStdString();
        ASSERT_EQ(status(answers[2]), okStatus) << answers[2].toStdString();
        // Cuts out the heading with its tags; the 5 added is the length of the closing tag.
        const QByteArray heading = answers[2].mid(answers[2].indexOf("<h1>"), answers[2].indexOf("</h1>") - answers[2].indexOf("<h1>") + 5);
        ASSERT_EQ(heading.toStdString(), "<h1>Welcome, racer</h1>");
        const QString given = payloadOf(answers[2]);
        const QString before = token;
        token = calls.signIn(QStringLiteral("racer"), QStringLiteral("same"));
        ASSERT_FALSE(token.isEmpty());
        // Either the token from before the change or the one after it may be given, depending on
        // which side of the change the answer fell. Anything else would be a token that signs
        // nobody in.
        ASSERT_TRUE(given == before || given == token) << "a token of no sign-in: " << given.toStdString();
    }
}

namespace {

// Another program's write lock on the SQLite file at `path`, taken here: nothing in this process
// opens the file meanwhile, which would let go of the locks SQLite holds for it.
struct Lock {
    // BEGIN EXCLUSIVE takes the lock at once and not at the first write; `held` tells whether that
    // worked, and tests check it before they rely on it.
    explicit Lock(const QString& path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        held = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Lock() { release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // Can be called early and again by the destructor: the null handle marks it as done.
    void release()
    {
        if (!db)
            return;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
    sqlite3* db = nullptr;
    bool held = false;
};

// A request sent whole on a connection of its own, its answer read as it comes.
class SentRequest {
public:
    SentRequest(const QUrl& base, const QByteArray& request)
    {
        socket_.connectToHost(QHostAddress::LocalHost, quint16(base.port()));
        // Waits for the bytes to be handed to the system too, so that when the constructor returns
        // the request is on its way and later ones come after it.
        sent_ = waitUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }) &&
                socket_.write(request) == request.size() && socket_.waitForBytesWritten(5000);
    }
    bool sent() const { return sent_; }
    // What came so far.
    QByteArray answer()
    {
        // Adds to what was read before, so it can be called repeatedly to look whether anything
        // has come.
        answer_ += socket_.readAll();
        return answer_;
    }
    // The whole answer, once the service closes the connection.
    QByteArray wholeAnswer()
    {
        // Wants an answer as well as a closed connection, so a connection that closes without a
        // word is waited on until time runs out and then gives an empty answer.
        waitUntil([&] { return !answer().isEmpty() && socket_.state() == QAbstractSocket::UnconnectedState; });
        return answer();
    }

private:
    QTcpSocket socket_;
    QByteArray answer_;
    bool sent_ = false;
};

} // namespace

namespace {

// What the SQLite file at `path` holds read alone, as a copy of it without the files beside it is:
// the names of its accounts and the number of its likes, or what SQLite said.
std::string heldAlone(const QString& path)
{
    // Works on a copy for two reasons: without the log beside it, changes still in the log do not
    // show, and the service's own file is not opened through SQLite here.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    if (!QFile::copy(path, copy))
        return "no file";
    sqlite3* db = nullptr;
    std::string held;
    sqlite3_stmt* names = nullptr;
    sqlite3_stmt* likes = nullptr;
    // Stops at the first call that fails, and the message of the last error is still there for the
    // text returned.
    if (sqlite3_open(QFile::encodeName(copy).constData(), &db) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT coalesce(group_concat(name, ','), '') FROM (SELECT name FROM account WHERE name "
                               "IS NOT NULL ORDER BY id)", -1, &names, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT count(*) FROM liked", -1, &likes, nullptr) != SQLITE_OK ||
        sqlite3_step(names) != SQLITE_ROW || sqlite3_step(likes) != SQLITE_ROW) {
        held = sqlite3_errmsg(db);
    } else {
        // Reads like "accounts reader0, likes 2". An empty list of names comes out of the query as
        // an empty text and not as null, so the pointer can be made into a string.
        held = "accounts " + std::string(reinterpret_cast<const char*>(sqlite3_column_text(names, 0))) + ", likes " +
               std::to_string(sqlite3_column_int(likes, 0));
    }
    // Statements have to be finalized before their database is closed; finalizing one that was
    // never prepared does nothing.
    sqlite3_finalize(names);
    sqlite3_finalize(likes);
    sqlite3_close(db);
    return held;
}

QByteArray likePath(const QByteArray& collection)
{
    return "/api/v1/collections/" + collection + "/like";
}

} // namespace

// Each stop signal ends the service by itself, status 0, with connections open (one idle, one
// with a request begun) and changes under way (a sign-up and a like, both held up by another
// program's lock until the stop has begun): they are answered, and the accounts file alone holds
// all it was told.
TEST(CatalogueServerProgram, StopSignalsEndItWithItsAccountsFileWholeAlone)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const auto collections = collectionsAt(service.root());
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_FALSE(listed.isEmpty());
    // What the file should hold grows from round to round, since the three stops follow one
    // another on the same file: one more account and the likes of one more collection each time.
    QStringList names;
    qsizetype likes = 0;
    const std::pair<const char*, int> stops[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (std::size_t i = 0; i < std::size(stops); ++i) {
        const auto& [name, signal] = stops[i];
        SCOPED_TRACE(name);
        if (i > 0) {
            ASSERT_TRUE(service.start()) << service.output().toStdString();
        }
        const QString account = QStringLiteral("reader%1").arg(i);
        const QByteArray host = "Host: " + hostOf(service.baseUrl()) + "\r\n";
        // Taken before the two changes are sent, so that they must still be waiting when the
        // signal comes.
        Lock lock(path);
        ASSERT_TRUE(lock.held);
        SentRequest signUp(service.baseUrl(), request("POST", "/account/signup", host + formType,
                                                      form(account.toUtf8(), "secret%20words")));
        SentRequest like(service.baseUrl(), request("PUT", likePath(collections[i].first), host + ServiceCalls::bearer(listed)));
        ASSERT_TRUE(signUp.sent() && like.sent());
        // Reads sent after them, answered: the service has taken both.
        for (int read = 0; read < 2; ++read)
            ASSERT_EQ(statusOf(calls.call("GET", "/api/v1/categories")).toStdString(), okStatus);
        // Nothing may have come yet: an answer at this point would mean that the change was made
        // before the stop, and the round would not test what it is meant to.
        ASSERT_EQ(like.answer().toStdString(), "") << "the like was answered with the lock held";
        names << account;
        likes += collections[i].second.size();
        QTcpSocket idle;
        QTcpSocket begun;
        for (QTcpSocket* client : {&idle, &begun})
            client->connectToHost(QHostAddress::LocalHost, quint16(service.baseUrl().port()));
        ASSERT_TRUE(waitUntil([&] {
            return idle.state() == QAbstractSocket::ConnectedState && begun.state() == QAbstractSocket::ConnectedState;
        }));
        // The first line of a request and no more; a stop that waited for the rest of it would not
        // end.
        begun.write("GET /api/v1/categories HTTP/1.1\r\n");
        ASSERT_TRUE(begun.waitForBytesWritten(5000));

        ::kill(pid_t(service.pid()), signal);
        // The line in the output shows that the signal has been taken in. If the lock were
        // released sooner, the changes might be done before the stop began.
        ASSERT_TRUE(waitUntil([&] { return service.output().contains(QStringLiteral("stopping: ")); }))
            << service.output().toStdString();
        lock.release();
        EXPECT_EQ(statusOf(signUp.wholeAnswer()).toStdString(), okStatus) << "the sign-up under way";
        EXPECT_EQ(statusOf(like.wholeAnswer()).toStdString(), okStatus) << "the like under way";
        ASSERT_TRUE(service.waitForEnd()) << "still running";
        // The program must end by itself: a signal that killed it would show as a crash here, and
        // the exit code below would mean nothing.
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit) << service.output().toStdString();
        EXPECT_EQ(service.exitCode(), 0) << service.output().toStdString();
        // Looked at in a copy without the log, so the service must have folded its log into the
        // file before it ended.
        EXPECT_EQ(heldAlone(path), "accounts " + names.join(QLatin1Char(',')).toStdString() + ", likes " +
                                       std::to_string(likes));
    }
}

// A file-size limit is a full disk: each change is answered 500 and not made, the cause said once,
// and the service serves on.
TEST(CatalogueServerProgram, UnderAFileSizeLimitEveryChangeIsAnsweredAndNoneMade)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const auto collections = collectionsAt(service.root());
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_EQ(calls.status("PUT", likePath(collections[0].first), listed), okStatus);
    const auto before = calls.favourites(listed);
    // Killed, its log left as it was: every change appends past the limit, which leaves room for
    // the log's index that SQLite makes anew at start.
    service.stop(true);
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    constexpr quint64 limit = 32 * 1024;
    // The log is already longer than the limit, so each append fails, while the file and what the
    // log holds can still be read.
    ASSERT_GT(quint64(QFileInfo(path + QStringLiteral("-wal")).size()), limit);
    service.setFileSizeLimit(limit);
    ASSERT_TRUE(service.start()) << service.output().toStdString();

    const std::string notKept = "HTTP/1.1 500 Internal Server Error";
    const QByteArray edit = R"({"insert": [")" + collections[2].second[0].toUtf8() + R"("]})";
    // Every kind of change is tried twice, eight in all, to show that the service still answers
    // after the first failures and does not repeat its message.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls.status("PUT", likePath(collections[1].first), listed), notKept);
        EXPECT_EQ(calls.status("DELETE", likePath(collections[0].first), listed), notKept);
        EXPECT_EQ(calls.status("POST", "/api/v1/collections/" + collections[2].first + "/likes", listed, edit), notKept);
        EXPECT_EQ(statusOf(calls.call("POST", "/account/signup", formType, form("limited", "secret words"))).toStdString(),
                  notKept);
    }
    EXPECT_TRUE(servesANormalRequest(service.baseUrl())) << service.output().toStdString();
    // The failed changes include taking a like away, so equal favourites show that neither
    // additions nor removals slipped through.
    EXPECT_EQ(text(calls.favourites(listed)), text(before));
    EXPECT_TRUE(calls.signIn(QStringLiteral("limited"), QStringLiteral("secret words")).isEmpty());
    const QString output = service.output();
    // Once for the eight changes that were refused, and with the limit named, so that the reader
    // learns what to raise.
    EXPECT_EQ(output.count(QStringLiteral("cannot keep a change in ") + path), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("file-size limit of %1 bytes").arg(limit))) << output.toStdString();
}

namespace {

// The bytes a process has read so far.
qint64 bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The line reads "rchar: 12345" and the number starts at the eighth character. It counts what
    // the process asked for in its reads, whether or not the disk was touched.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// Sets the file-size limit of a running process, up to its hard limit; 0 for that.
bool limitFileSizeOf(qint64 pid, qint64 bytes)
{
    rlimit limit{};
    // Asks for the present limits first, because the hard one must be handed back unchanged: once
    // lowered it could not be raised again without privileges.
    if (::prlimit(pid_t(pid), RLIMIT_FSIZE, nullptr, &limit) != 0)
        return false;
    // 0 stands for as much as the hard limit allows, which takes the restriction away.
    limit.rlim_cur = bytes ? rlim_t(bytes) : limit.rlim_max;
    return ::prlimit(pid_t(pid), RLIMIT_FSIZE, &limit, nullptr) == 0;
}

} // namespace

// Where the log can take changes but cannot be folded into the file (a limit that ends the file
// short of the likes' page), each change is answered and kept, and what is true is said once
// until a fold succeeds: the changes are in the log, the file alone lacks them, what to do.
TEST(CatalogueServerProgram, ALogThatCannotBeFoldedInIsSaidOnceUntilItIsAndItsChangesKept)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const auto collections = collectionsAt(service.root());
    ASSERT_GE(collections.size(), 4u);
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_FALSE(listed.isEmpty());
    // Started again with the log folded in and gone: the log then begins at its start.
    service.stop();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    // The likes' table is the file's last page: a limit at its start leaves the log room for
    // two pages and the fold none.
    constexpr qint64 page = 4096;
    const qint64 limit = QFileInfo(path).size() - page;
    // Makes sure that the arithmetic above holds for the file at hand: a shorter one would leave
    // the log no room for the first changes, and they would fail instead of being kept.
    ASSERT_GE(limit, 3 * page);
    ASSERT_TRUE(limitFileSizeOf(service.pid(), limit));

    const QString cannotFold = QStringLiteral("cannot fold the log of %1 into it: ").arg(path);
    const QString notMade = QStringLiteral("; the change was not made");
    // Ends on either message, the one expected or the one for a change not made, so that the wrong
    // outcome is found at once and not after the whole wait.
    const auto said = [&] {
        return waitUntil([&] {
            const QString output = service.output();
            return output.contains(cannotFold) || output.contains(notMade);
        });
    };
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(calls.status("PUT", likePath(collections[i].first), listed), okStatus) << i;
    ASSERT_TRUE(said()) << "nothing said: " << service.output().toStdString();
    // Both likes were answered with 200 and yet are absent from the file alone: they are in the
    // log.
    EXPECT_EQ(heldAlone(path), "accounts , likes 0") << "the file alone holds the likes";
    // A change after the failure, and the fold tried again after it: the service reads its log
    // only to fold it, a page at least.
    ASSERT_EQ(calls.status("DELETE", likePath(collections[1].first), listed), okStatus);
    // Taken after the answer, so that reads made for the change itself are not counted towards the
    // retry.
    const qint64 answered = bytesRead(service.pid());
    ASSERT_TRUE(waitUntil([&] { return bytesRead(service.pid()) >= answered + page; })) << "the fold was not tried again";

    // Room again: the next fold succeeds and says so; then failing again is said again.
    ASSERT_TRUE(limitFileSizeOf(service.pid(), 0));
    ASSERT_EQ(calls.status("PUT", likePath(collections[2].first), listed), okStatus);
    // The likes of the first and third collection. The second was liked and then unliked, and all
    // three changes are in the file once the log has been folded in.
    const std::string whole =
        "accounts , likes " + std::to_string(collections[0].second.size() + collections[2].second.size());
    const QString foldedAgain = QStringLiteral("the log of %1 is folded into it again").arg(path);
    EXPECT_TRUE(waitUntil([&] { return service.output().contains(foldedAgain); })) << service.output().toStdString();
    // The retried fold may have come before the change: the one a second after it holds it too.
    EXPECT_TRUE(waitUntil([&] { return heldAlone(path) == whole; })) << heldAlone(path) << " against " << whole;
    // Short of room a second time: the message has to come again, because the fold in between
    // succeeded and ended the first spell.
    ASSERT_TRUE(limitFileSizeOf(service.pid(), limit));
    ASSERT_EQ(calls.status("PUT", likePath(collections[3].first), listed), okStatus);
    EXPECT_TRUE(waitUntil([&] { return service.output().count(cannotFold) == 2; })) << service.output().toStdString();

    const QString output = service.output();
    EXPECT_EQ(output.count(cannotFold), 2) << output.toStdString();
    // No change was lost on the way: the trouble was with the fold, and the message for a change
    // not made must not appear.
    EXPECT_EQ(output.count(notMade), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("; every change answered is kept in the log beside it (%1-wal), but the "
                                               "file alone lacks them until the log can be folded in: make room on the "
                                               "disk or raise the file-size limit").arg(path)))
        << output.toStdString();
    // Each change answered is there at the next start, with no limit.
    service.stop();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const auto liked = calls.favourites(listed);
    // The first, third and fourth collection; the second was unliked.
    EXPECT_EQ(liked.value_or(QStringList()).size(), 3) << text(liked);
}

// A kept file another user owns, or others may write, is not used: said naming it, and left as it is.
TEST(CatalogueServerProgram, AKeptFileOfAnotherUserOrWritableByOthersIsNotUsed)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_EQ(calls.status("PUT", likePath(collectionsAt(service.root())[0].first), listed), okStatus);
    service.stop();
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    const QByteArray name = QFile::encodeName(path);
    // The user this test, and so the service it starts, runs as; the message about a wrong owner
    // must name it.
    const uid_t user = ::geteuid();
    struct Row {
        const char* what;
        QString file;
        bool needsRoot;
        std::function<void(const QByteArray&)> spoil;
        QString said;
    };
    // Each row says which file to spoil, how, and the words to expect. The second concerns the log
    // alone: changes are read back from it, so it has to meet the same conditions as the main
    // file.
    const std::vector<Row> rows{
        {"the file writable by others", path, false, [](const QByteArray& file) { ::chmod(file.constData(), 0666); },
         path + QStringLiteral(" can be written by other users (mode 666)")},
        {"its log writable by its group", path + QStringLiteral("-wal"), false,
         [](const QByteArray& file) {
             ::close(::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
             ::chmod(file.constData(), 0620);
         },
         path + QStringLiteral("-wal can be written by other users (mode 620)")},
        {"the file owned by another user", path, true,
         [](const QByteArray& file) { (void)!::chown(file.constData(), otherUser(1), otherUser(1)); },
         path + QStringLiteral(" is owned by user %1, not by user %2 this service runs as").arg(otherUser(1)).arg(user)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Leaves out the one row and goes on with the others, where a skip of the whole test would
        // lose them.
        if (row.needsRoot && user != 0) {
            std::cout << "[ skipped  ] " << row.what << ": only root can give a file to another user\n";
            continue;
        }
        const QByteArray file = QFile::encodeName(row.file);
        row.spoil(file);
        // Noted after the spoiling, to show later that the service changed neither the mode nor
        // the owner, not even to put them right.
        struct stat spoilt {};
        ASSERT_EQ(::stat(file.constData(), &spoilt), 0);
        const QByteArray contents = contentsOf(path);
        EXPECT_FALSE(service.start()) << "served";
        service.stop();
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.output().contains(row.said + QStringLiteral("; it is left as it is")))
            << service.output().toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(file.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, spoilt.st_mode);
        EXPECT_EQ(after.st_uid, spoilt.st_uid);
        EXPECT_TRUE(contentsOf(path) == contents) << "the file was changed";
        (void)!::chown(file.constData(), user, ::getegid());
        ::chmod(file.constData(), 0600);
        // The row made this log itself. It is removed so that the next start does not meet it.
        if (row.file.endsWith(QStringLiteral("-wal")))
            QFile::remove(row.file);
    }
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_EQ(calls.favourites(listed).value_or(QStringList()).size(), 1);
}

// While a change waits for another program's lock, reads are answered: a like is sent, then reads
// that come after it are answered while the like still waits; let go, the like is made and answered.
TEST(CatalogueServerProgram, ReadsAreAnsweredWhileAChangeWaitsForAnotherProgramsLock)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const auto collections = collectionsAt(service.root());
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    ASSERT_FALSE(listed.isEmpty());
    Lock lock(QDir(service.root()).filePath(QStringLiteral("accounts.sqlite")));
    ASSERT_TRUE(lock.held);
    SentRequest like(service.baseUrl(), request("PUT", likePath(collections[0].first),
                                                "Host: " + hostOf(service.baseUrl()) + "\r\n" + ServiceCalls::bearer(listed)));
    // Handed to the system before the first read is sent, so the order in which the service sees
    // them is known.
    ASSERT_TRUE(like.sent());
    // The second read was sent after the service answered the first, which came after the like.
    for (const char* read : {"first", "second"}) {
        SCOPED_TRACE(read);
        const QByteArray answer = calls.call("GET", "/api/v1/favorites", ServiceCalls::bearer(listed));
        EXPECT_EQ(statusOf(answer).toStdString(), okStatus);
        // Looks at the like after each read: as long as nothing has come, it is still waiting and
        // the reads have overtaken it.
        EXPECT_EQ(statusOf(like.answer()).toStdString(), "") << "the read was answered only after the like";
    }
    lock.release();
    EXPECT_EQ(statusOf(like.wholeAnswer()).toStdString(), okStatus) << service.output().toStdString();
    EXPECT_EQ(calls.favourites(listed).value_or(QStringList()).size(), 1);
    // The lock was released in time, so there was no reason to complain; the message belongs to
    // waits that run out.
    EXPECT_FALSE(service.output().contains(QStringLiteral("another program holds the file locked")))
        << service.output().toStdString();
}

// A file another program holds locked is waited for, then the change answers 500 and the console
// says so once; at start, such a lock ends the start, said so, the file left as it is.
TEST(CatalogueServerProgram, AFileAnotherProgramHoldsLockedIsWaitedForAndSaid)
{
    ServiceProgram service;
    ASSERT_FALSE(service.baseUrl().isEmpty()) << service.output().toStdString();
    const ServiceCalls calls(service);
    const auto collections = collectionsAt(service.root());
    const QString listed = calls.signIn(service.sampleName(), service.samplePassword());
    const QString path = QDir(service.root()).filePath(QStringLiteral("accounts.sqlite"));
    const QString said = QStringLiteral("another program holds the file locked");
    {
        const Lock lock(path);
        ASSERT_TRUE(lock.held);
        // Twice, so that the count below can show that the message came once for both.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(calls.status("PUT", likePath(collections[0].first), listed), "HTTP/1.1 500 Internal Server Error") << i;
    }
    // With the lock gone the same change goes through, so the failures before have left nothing
    // behind that would block it.
    EXPECT_EQ(calls.status("PUT", likePath(collections[0].first), listed), okStatus);
    EXPECT_EQ(service.output().count(QStringLiteral("cannot keep a change in %1: %2").arg(path, said)), 1)
        << service.output().toStdString();
    service.stop();

    const QByteArray contents = contentsOf(path);
    {
        // The same lock, held this time while the service starts. It cannot read its accounts, so
        // it has to end and not serve without them.
        const Lock lock(path);
        ASSERT_TRUE(lock.held);
        EXPECT_FALSE(service.start()) << "served";
        service.stop();
        EXPECT_EQ(service.exitCode(), 1);
        EXPECT_TRUE(service.output().contains(path + QStringLiteral(" cannot be used: ") + said))
            << service.output().toStdString();
    }
    EXPECT_TRUE(contentsOf(path) == contents) << "the file was changed";
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // One favourite, from the change that was answered with 200; the two that got 500 did not come
    // through later.
    EXPECT_EQ(calls.favourites(listed).value_or(QStringList()).size(), 1);
}

namespace {

// A kernel as the door may find it: its socket diagnostics list TCP sockets, answer "not found"
// for every one (no TCP part), or cannot be asked; its tables can be read or not.
class StandInKernel final : public SocketLookup {
public:
    enum class Diagnostics { list, listNoTcp, refuse };

    StandInKernel(Diagnostics diagnostics, bool tables) : diagnostics_(diagnostics), tables_(tables) {}

    // May be called while the door's threads are asking, hence the lock: the test lists a client
    // after the door has opened.
    void add(const KernelSocket& socket)
    {
        std::lock_guard lock(mutex_);
        sockets_.push_back(socket);
    }
    int tableReads() const { return tableReads_; }

    // Passes over the addresses it is given and leaves the choice to `matches`, which sees each
    // listed socket. The two failing kinds differ in what they say: unavailable when the kernel
    // cannot be asked at all, notFound when it answers without knowing the socket.
    Answer socketAt(const QHostAddress&, quint16, const QHostAddress&, quint16,
                    const std::function<bool(const KernelSocket&)>& matches,
                    std::optional<KernelSocket>& found) const override
    {
        if (diagnostics_ == Diagnostics::refuse)
            return Answer::unavailable;
        if (diagnostics_ == Diagnostics::listNoTcp)
            return Answer::notFound;
        std::lock_guard lock(mutex_);
        for (const KernelSocket& socket : sockets_)
            if (matches(socket)) {
                found = socket;
                return Answer::done;
            }
        return Answer::notFound;
    }
    std::optional<std::vector<KernelSocket>> tables() const override
    {
        // Counted before the answer is decided, so that an attempt at tables that cannot be read
        // is counted as well.
        ++tableReads_;
        if (!tables_)
            return std::nullopt;
        std::lock_guard lock(mutex_);
        return sockets_;
    }

private:
    const Diagnostics diagnostics_;
    const bool tables_;
    // Mutable, as the lookups are const and still have to lock.
    mutable std::mutex mutex_;
    std::vector<KernelSocket> sockets_;
    mutable std::atomic<int> tableReads_{0};
};

// A listening TCP socket on 127.0.0.1, as the service's.
struct Listening {
    Listening()
    {
        descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port is left at 0 for the system to choose and read back afterwards. If any of the
        // three calls fails, `port` stays 0, which the tests check before they go on.
        if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(descriptor, 16) == 0 &&
            ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~Listening() { ::close(descriptor); }
    int descriptor = -1;
    quint16 port = 0;
};

} // namespace

// The door's decision, on a kernel that tells each case: a connection made by this user is handed
// on, any other reset unread; where the kernel cannot tell at all, the door does not open.
TEST(CatalogueServerDoor, HandsOnThisUsersConnectionsOnlyAndDoesNotOpenWhereTheKernelCannotTell)
{
    using Diagnostics = StandInKernel::Diagnostics;
    const uint user = ::geteuid();
    struct Row {
        const char* what;
        Diagnostics diagnostics;
        bool tables;
        // The client side the kernel lists: its maker, and whether a process holds it; none for no listing.
        std::optional<uint> maker;
        bool held;
        // Handed on, reset, or the door not opened (nullopt).
        std::optional<bool> handedOn;
        bool tablesRead;
    };
    // Three outcomes are covered: handed on, reset and not opened at all. The tables are the
    // second source, asked when the diagnostics do not settle it; when neither can tell, the door
    // must stay shut and not guess.
    const Row rows[] = {
        {"this user", Diagnostics::list, true, user, true, true, false},
        {"another user", Diagnostics::list, true, user + 1, true, false, false},
        {"a subordinate id of this user's range", Diagnostics::list, true, 100000, true, false, false},
        {"a client side no process holds", Diagnostics::list, true, user, false, false, false},
        {"a client side not listed, closed as it was made", Diagnostics::list, true, std::nullopt, true, false, false},
        {"diagnostics without TCP (ENOENT): this user, from the tables", Diagnostics::listNoTcp, true, user, true, true, true},
        {"diagnostics without TCP (ENOENT): another user, from the tables", Diagnostics::listNoTcp, true, user + 1, true,
         false, true},
        {"netlink refused: this user, from the tables", Diagnostics::refuse, true, user, true, true, true},
        {"diagnostics without TCP and tables refused", Diagnostics::listNoTcp, false, user, true, std::nullopt, true},
        {"netlink and tables refused", Diagnostics::refuse, false, user, true, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Listening listening;
        ASSERT_NE(listening.port, 0);
        const QHostAddress loopback(QHostAddress::LocalHost);
        StandInKernel kernel(row.diagnostics, row.tables);
        // The listening socket is listed first, held by this user, so that a lookup made when the
        // door opens has something to find.
        kernel.add({loopback, listening.port, QHostAddress(QHostAddress::AnyIPv4), 0, 10, user, true, std::nullopt});
        // Handed on: closed at once, which the client reads as the end; reset: the client reads the reset.
        std::atomic<bool> handed{false};
        std::unique_ptr<Doorkeeper> door;
        try {
            door = std::make_unique<Doorkeeper>(
                listening.descriptor, Doorkeeper::Rules{user, 4, {}, {}}, [&](int descriptor) {
                    handed = true;
                    ::close(descriptor);
                }, kernel);
        } catch (const Error& error) {
            // The door may refuse to open only in the rows that expect it, and must then name both
            // sources that failed.
            EXPECT_FALSE(row.handedOn.has_value()) << error.what();
            const QString said = error.message();
            EXPECT_TRUE(said.contains(QStringLiteral("cannot tell which user made a connection")) &&
                        said.contains(QStringLiteral("socket diagnostics")) &&
                        said.contains(QStringLiteral("/proc/net/tcp cannot be read")))
                << error.what();
            continue;
        }
        ASSERT_TRUE(row.handedOn.has_value()) << "the door opened";
        // The door may read the tables while it opens; the difference from this count tells
        // whether the connection itself made it read them.
        const int tableReadsAtOpening = kernel.tableReads();

        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof from;
        // Bound before connecting, so that the client's port is known and can be listed before the
        // door gets to see the connection.
        ASSERT_EQ(::bind(client, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&from), &size), 0);
        // Listed with the maker and the state the row asks for. In the row without a maker nothing
        // is added, as for a client that had closed by the time the kernel was asked.
        if (row.maker)
            kernel.add({loopback, ntohs(from.sin_port), loopback, listening.port, 1, *row.maker, row.held, std::nullopt});
        sockaddr_in to = from;
        to.sin_port = htons(listening.port);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        const timeval wait{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        const ssize_t got = ::recv(client, &byte, 1, 0);
        // Kept at once, since closing the socket may overwrite errno.
        const int error = errno;
        ::close(client);
        // Ends the door and its threads, so that `handed` and the count of reads do not change any
        // more when they are compared.
        door.reset();
        EXPECT_EQ(handed, *row.handedOn);
        // A connection handed on is closed at once by the handler, which the client reads as an
        // orderly end with no error; any other must show as a reset.
        EXPECT_EQ(got < 0 ? error : 0, *row.handedOn ? 0 : ECONNRESET);
        EXPECT_EQ(kernel.tableReads() > tableReadsAtOpening, row.tablesRead && row.handedOn.has_value());
    }
}

// Where the event that stops its accepting threads cannot be made, the door does not open: nothing
// could wake its threads to end, and its closing would wait for them for ever.
TEST(CatalogueServerDoor, DoesNotOpenWithoutTheEventThatStopsIt)
{
    const Listening listening;
    ASSERT_NE(listening.port, 0);
    const uint user = ::geteuid();
    StandInKernel kernel(StandInKernel::Diagnostics::list, true);
    kernel.add({QHostAddress(QHostAddress::LocalHost), listening.port, QHostAddress(QHostAddress::AnyIPv4), 0, 10, user,
                true, std::nullopt});
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // The limit at the lowest free descriptor: no further one can be made.
    const int lowestFree = ::fcntl(listening.descriptor, F_DUPFD_CLOEXEC, 0);
    // Duplicating a descriptor yields the lowest free number, and that is how it is found here;
    // the duplicate is closed again straight away.
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = before;
    // The limit is one above the highest number allowed, so setting it to the lowest free one
    // forbids any new descriptor while those already open go on working.
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    std::unique_ptr<Doorkeeper> door;
    QString said;
    try {
        door = std::make_unique<Doorkeeper>(listening.descriptor, Doorkeeper::Rules{user, 4, {}, {}}, [](int descriptor) {
            ::close(descriptor);
        }, kernel);
    } catch (const Error& error) {
        said = error.message();
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
    // The limit has been put back before this point, so that reporting a failure can open files
    // again.
    if (door) {
        // Its threads could not be stopped: left running rather than waited for.
        static_cast<void>(door.release());
        FAIL() << "the door opened without the event that stops it";
    }
    EXPECT_TRUE(said.contains(QStringLiteral("cannot make the event that stops the threads accepting connections")))
        << said.toStdString();
}

namespace {

// Whether any process runs as `uid`: its threads would count against a limit set for it.
bool anyProcessOf(uid_t uid)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        struct stat info {};
        // The directory of a process under /proc belongs to the user it runs as. Entries that are
        // not numbers, such as "self", turn into 0 and are passed over.
        if (entry.toInt() > 0 && ::stat(QFile::encodeName(QStringLiteral("/proc/") + entry).constData(), &info) == 0 &&
            info.st_uid == uid)
            return true;
    }
    return false;
}

// Chowns `path` and everything under it to `uid`.
void giveTo(const QString& path, uid_t uid)
{
    (void)!::chown(QFile::encodeName(path).constData(), uid, uid);
    // The iterator gives what lies below `path` and not the directory itself, which is why that is
    // changed separately; hidden entries are included.
    QDirIterator files(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        (void)!::chown(QFile::encodeName(files.next()).constData(), uid, uid);
}

} // namespace

// Under a limit on its user's threads that lets the door start some of its accepting threads but
// not all, the start ends with the door's error and status 1, never an abort; with room, it serves.
TEST(CatalogueServerProgram, AcceptingThreadsThatCannotAllStartEndTheStartWithTheDoorsError)
{
    if (!ForeignListener::possible())
        GTEST_SKIP() << "a thread limit binds only a user without root's powers: only root can run the service as one";
    // A user no process runs as, so that the service's threads alone count against its limit.
    const uid_t user = otherUser(100);
    // Threads are counted for a user as a whole, so a process of that user elsewhere would use up
    // part of the limit and shift every number here.
    if (anyProcessOf(user))
        GTEST_SKIP() << "user " << user << " runs processes of its own, whose threads would count against the limit";
    // The user's own copy: the build may lie where only root may pass.
    const ProgramCopy service(QStringLiteral(VELORA_CATALOGUE_SERVER), user);
    if (service.program().isEmpty())
        GTEST_SKIP() << "user " << user << " has no copy of the service to run: " << service.problem();
    // Generates a catalogue as the present user, to be served by the other one. The service is
    // stopped first, so that nothing holds the directory while its owner changes.
    ServiceProgram generated;
    ASSERT_FALSE(generated.baseUrl().isEmpty()) << generated.output().toStdString();
    generated.stop();
    ::chmod(QFile::encodeName(QFileInfo(generated.root()).absolutePath()).constData(), 0711);
    giveTo(generated.root(), user);

    // From one thread more than the process itself up, until the door has room for all of them.
    QString served;
    QStringList saidOnce;
    // Raises the limit by one thread at a time and stops at the first start that serves. The
    // starts before it fail at different points, some before the first accepting thread and some
    // between the first and the last.
    for (int threads = 2; threads <= 64 && served.isEmpty(); ++threads) {
        SCOPED_TRACE(threads);
        ChildProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(service.environment());
        // Runs in the child just before the program starts. The user is changed first and the
        // limit set after it, so that it holds for the new user's process; 126 marks a failure of
        // this preparation and not of the service.
        process.setChildProcessModifier([user, threads] {
            const rlimit limit{rlim_t(threads), rlim_t(threads)};
            if (!becomeForeignUser(user) || ::setrlimit(RLIMIT_NPROC, &limit) != 0)
                ::_exit(126);
        });
        process.start(service.program(),
                      {QStringLiteral("--root"), generated.root(), QStringLiteral("--port"), QStringLiteral("0")});
        QString output;
        // Ends when the service says that it serves or when the process is gone, whichever comes
        // first.
        waitUntil([&] {
            output += QString::fromUtf8(process.readAll());
            return output.contains(QStringLiteral("serving ")) || process.state() == QProcess::NotRunning;
        }, std::chrono::seconds(30));
        if (output.contains(QStringLiteral("serving "))) {
            served = output;
            process.terminate();
        }
        process.waitForFinished(10000);
        output += QString::fromUtf8(process.readAll());
        if (!served.isEmpty())
            break;
        // A thread that cannot be started raises an exception, and one that nobody catches would
        // abort the process; that would show here as an end by signal.
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by signal " << process.exitCode() << ": "
                                                               << output.toStdString();
        EXPECT_EQ(process.exitCode(), 1) << output.toStdString();
        // The message names how many of the accepting threads had been started, and the number is
        // collected to show that the case with some already running was met.
        static const QRegularExpression door(QStringLiteral("cannot start the threads accepting connections: .* \\((\\d+) of \\d+ started\\)"));
        const auto said = door.match(output);
        ASSERT_TRUE(said.hasMatch()) << output.toStdString();
        saidOnce << said.captured(1);
    }
    // Without this, a service that failed at every limit would pass: each refusal above is a
    // proper one.
    EXPECT_FALSE(served.isEmpty()) << "never served";
    // Among the starts refused, some where the door had started threads already.
    EXPECT_TRUE(std::any_of(saidOnce.cbegin(), saidOnce.cend(), [](const QString& started) { return started.toInt() > 0; }))
        << saidOnce.join(QLatin1Char(' ')).toStdString();
}

// While the service runs, the accounts file alone holds each change a second after it.
TEST(CatalogueServerGuard, TheAccountsFileAloneHoldsEachChangeASecondAfterIt)
{
    const auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    CatalogueFixture catalogue;
    const QString path = QDir(catalogue.root()).filePath(catalogue::AccountStore::fileName);
    const QByteArray headers = "Host: " + hostOf(catalogue.baseUrl()) + "\r\nAuthorization: Bearer " +
                               CatalogueFixture::kToken + "\r\n";
    // The totals add up over both rounds. The first collection brings img-a and img-b; the second
    // has img-b and img-c, of which one is new: 2, then 3.
    for (const auto& [collection, likes] : {std::pair("cln-sea", 2), {"cln-woods", 3}}) {
        SCOPED_TRACE(collection);
        ASSERT_EQ(statusOf(answerHead(catalogue.baseUrl(), request("PUT", likePath(collection), headers))), "HTTP/1.1 200 OK");
        scheduler->advanceBy(std::chrono::milliseconds(catalogue::AccountStore::checkpointDelayMs));
        // Read from a copy without the log, so the likes must have been folded into the file when
        // the delay ran out on the virtual clock.
        EXPECT_EQ(heldAlone(path), "accounts , likes " + std::to_string(likes));
    }
}
