/*
 * Drives the repository's like calls and favourites streams on a store with two collections, and
 * checks the like state of single images after each step. A change shows in the store before its
 * request ends; a refused one is put back, unless a refused token has ended the sign-in. LikesTest
 * talks to the fixture's catalogue service, HeldLikesTest to a server whose replies a test sets,
 * holds, releases or drops, so the state in between can be seen. The helpers settle pending work
 * before they read, as a result is stored only some time after its request.
 */
#include "RepositoryFixture.h"

#include "support/FixtureServer.h"

namespace velora::test {
namespace {

using Likes = std::vector<std::optional<bool>>;
using LikeSets = RepositoryProtocol::LikeSets;

class LikesTest : public RepositoryTest {
protected:
    LikesTest()
    {
        // Only stored here: the catalogue service answers 404 to its like requests.
        given([&] {
            // img-1 is the one liked image at the start. It makes cln-local a favourite, while
            // img-2 and img-3 have no like state at all, which is not the same as an unlike.
            service->create(collection(QStringLiteral("cln-local"), {image(QStringLiteral("img-1"), true),
                                                                      image(QStringLiteral("img-2")),
                                                                      image(QStringLiteral("img-3"))}),
                            true);
            service->create(collection(QStringLiteral("cln-sea"), {image(QStringLiteral("img-a")), image(QStringLiteral("img-b"))}),
                            true);
        });
    }

    // Returns the states in the order of the ids. The selected image is dereferenced unchecked, so
    // each id must be in the store.
    Likes likes(const QStringList& imageIds)
    {
        settle();
        Likes states;
        for (const QString& id : imageIds)
            states.push_back(service->select<Image>(id)->liked());
        return states;
    }
    Likes local() { return likes({"img-1", "img-2", "img-3"}); }

    // Waits until every request sent so far has ended and what followed it is stored.
    void finishRequests()
    {
        // Equal counters mean that nothing is under way. A failed ASSERT leaves only this helper,
        // so the calling test still runs on.
        ASSERT_TRUE(pumpUntil([&] { return tasks.completed == tasks.resumed; }));
        settle();
    }

    static LikeSets sets(const QStringList& toLike, const QStringList& toUnlike)
    {
        return {QSet<QString>(toLike.begin(), toLike.end()), QSet<QString>(toUnlike.begin(), toUnlike.end())};
    }

    // Sends one refresh signal and waits until the downloads it started are stored.
    void refresh()
    {
        // The count before the signal is needed because equal counters alone could hold before a
        // download starts. With 1 resumed and 1 completed, the wait below ends only once a second
        // request has completed.
        const int finished = tasks.completed;
        scheduler->advanceBy(1100ms);
        force.onNext({});
        ASSERT_TRUE(pumpUntil([&] { return tasks.completed > finished && tasks.completed == tasks.resumed; }));
        settle();
        pumpUntil([] { return true; });
    }

    // The states of img-1, img-2 and img-3 as the constructor stores them; a refused change must
    // lead back to exactly these.
    const Likes snapshot{true, std::nullopt, std::nullopt};
};

TEST_F(LikesTest, LikesPushedWhileTheNetworkIsUnreachableAreDropped)
{
    reachability->setReachable(false);
    // The four ways to push a like: a whole collection, one image, sets of images in a collection,
    // and sets of collections.
    const std::function<void()> pushes[] = {
        [&] { repository->like(QStringLiteral("cln-sea")).onNext(true); },
        [&] { repository->like(QStringLiteral("cln-sea"), QStringLiteral("img-a")).onNext(true); },
        [&] { repository->likeImages(QStringLiteral("cln-sea")).onNext(sets({"img-a"}, {})); },
        [&] { repository->like().onNext(sets({"cln-sea"}, {})); },
    };
    // The pushes run one after another on the same store, so a state left behind by one would also
    // show in the checks after the next.
    for (const auto& push : pushes) {
        push();
        EXPECT_EQ(requests(), 0);
        EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{std::nullopt, std::nullopt}));
    }
}

// The catalogue's refusal is a provider error: the images changed get back their stored
// state, and a like made before stays.
TEST_F(LikesTest, AFailedWholeCollectionLikeRestoresTheSnapshot)
{
    repository->like(QStringLiteral("cln-local")).onNext(true);
    // Visible while the request is still under way; only its failure brings the snapshot back.
    // img-1 was liked before, so it stays true.
    EXPECT_EQ(local(), (Likes{true, true, true}));
    EXPECT_EQ(requests(), 1);
    finishRequests();
    EXPECT_EQ(local(), snapshot);
}

TEST_F(LikesTest, AFailedImageLikeRestoresThatImage)
{
    // The collection holds no such image, so the push ends without a request.
    repository->like(QStringLiteral("cln-local"), QStringLiteral("img-unknown")).onNext(true);
    EXPECT_EQ(requests(), 0);

    repository->like(QStringLiteral("cln-local"), QStringLiteral("img-2")).onNext(true);
    EXPECT_EQ(local(), (Likes{true, true, std::nullopt}));
    finishRequests();
    EXPECT_EQ(local(), snapshot);
}

TEST_F(LikesTest, ImageSetsUnlikeAfterLikingAndAFailureRestoresBoth)
{
    // img-3 is in both sets. Likes are applied first and unlikes after them, so it ends as false;
    // img-2 becomes true and img-1 goes from true to false.
    repository->likeImages(QStringLiteral("cln-local")).onNext(sets({"img-2", "img-3"}, {"img-3", "img-1"}));
    EXPECT_EQ(local(), (Likes{false, true, false}));
    finishRequests();
    EXPECT_EQ(local(), snapshot);

    // The service knows cln-sea, so here the like of img-b outlasts the request, and img-a, in
    // neither set, keeps its empty state.
    repository->likeImages(QStringLiteral("cln-sea")).onNext(sets({"img-b"}, {}));
    finishRequests();
    EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{std::nullopt, true}));
}

TEST_F(LikesTest, CollectionsInBulkAreRequestedOneByOneAndRestoredOneByOne)
{
    // Three ids give two requests, because cln-missing is not in the store. The refusal for
    // cln-local then puts back only its own images, and those of cln-sea stay liked.
    repository->like().onNext(sets({"cln-local", "cln-sea", "cln-missing"}, {}));
    EXPECT_EQ(requests(), 2);
    EXPECT_EQ(local(), (Likes{true, true, true}));
    finishRequests();
    EXPECT_EQ(local(), snapshot);
    EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{true, true}));
}

TEST_F(LikesTest, FavouritesComeFromTheStoreAndFromTheAccount)
{
    repository->like(QStringLiteral("cln-sea")).onNext(true);
    finishRequests();
    EventLog<std::vector<Collection>> stored(repository->favorites(force.asObservable()));
    EXPECT_EQ(stored.kinds(), (QStringList{"next cln-local,cln-sea"}));
    // Still just the request of the like above: a list found in the store is served without a
    // download.
    EXPECT_EQ(requests(), 1);

    // With no collection stored, the stream first gives an empty list and then sends a request,
    // the second in all, for the account's favourites.
    given([&] { service->remove<Collection>(); });
    EventLog<std::vector<Collection>> downloaded(repository->favorites(force.asObservable()));
    EXPECT_EQ(requests(), 2);
    ASSERT_TRUE(pumpUntil([&] { return downloaded.size() == 2; }));
    // img-b of cln-sea is in cln-woods too.
    EXPECT_EQ(downloaded.kinds(), (QStringList{"next ", "next cln-sea,cln-woods"}));
}

// Anonymous answers carry no like state: what they bring is stored, the likes stay.
TEST_F(LikesTest, DownloadsWithoutLikeStatesKeepTheStoredLikes)
{
    token.onNext(std::nullopt);
    given([&] { service->create(image(QStringLiteral("img-a"), true), true); });
    {
        EventLog<Collection> log(repository->collection(QStringLiteral("cln-sea"), false, force.asObservable()));
        refresh();
        // The stored collection comes first, the downloaded one after the refresh, and then the
        // stream ends.
        EXPECT_EQ(log.kinds(), (QStringList{"next cln-sea", "next cln-sea", "completed"}));
    }
    EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{true, std::nullopt}));
    EventLog<Image> log(repository->image(QStringLiteral("img-a"), false, force.asObservable()));
    refresh();
    EXPECT_EQ(log.kinds(), (QStringList{"next img-a", "next img-a", "completed"}));
    EXPECT_EQ(likes({"img-a"}), (Likes{true}));
}

// On the service the account likes cln-sea, and so cln-woods, which shares img-b. cln-local is
// unknown there; cln-mixed shares img-a with cln-sea.
TEST_F(LikesTest, AFullFavouritesDownloadUnlikesWhatTheAccountNoLongerLikes)
{
    repository->like(QStringLiteral("cln-sea")).onNext(true);
    finishRequests();
    given([&] {
        // Both images are liked in the store, but the account does not like cln-mixed. Its two
        // images therefore part ways below: img-a is kept through cln-sea, img-9 is not.
        service->create(collection(QStringLiteral("cln-mixed"), {image(QStringLiteral("img-a"), true), image(QStringLiteral("img-9"), true)}),
                        true);
    });
    EventLog<std::vector<Collection>> favourites(repository->favorites(force.asObservable()));
    EXPECT_EQ(favourites.kinds(), (QStringList{"next cln-local,cln-sea,cln-mixed"}));
    refresh();
    EXPECT_TRUE(pumpUntil([&] { return favourites.kinds().last() == QStringLiteral("next cln-sea,cln-mixed,cln-woods"); }))
        << favourites.kinds().join(QStringLiteral("; ")).toStdString();
    // Only the liked img-1 turns to false. Images without a like state are not touched by the
    // cleaning up.
    EXPECT_EQ(local(), (Likes{false, std::nullopt, std::nullopt}));
    // img-a is still liked, which is why cln-mixed stays in the list although img-9 has lost its
    // like.
    EXPECT_EQ(likes({"img-a", "img-b", "img-9"}), (Likes{true, true, false}));
}

// A like stored between the favourites' read and the start of their live query is news.
TEST_F(LikesTest, ALikeLandingBeforeTheLiveQueryStartsReachesTheFavourites)
{
    EventLog<std::vector<Collection>> favourites(repository->favorites(force.asObservable()));
    EXPECT_EQ(favourites.kinds(), QStringList{"next cln-local"});
    // One liked image is enough to bring cln-sea into the list. The request count at the end shows
    // that the second list came from the store and not from a download.
    job([&] { service->create(image(QStringLiteral("img-a"), true), true); });
    ASSERT_TRUE(pumpUntil([&] { return favourites.size() == 2; }));
    EXPECT_EQ(favourites.kinds(), (QStringList{"next cln-local", "next cln-local,cln-sea"}));
    EXPECT_EQ(requests(), 0);
}

class HeldLikesTest : public LikesTest {
protected:
    // Must stay above held, whose initializer asks the server for its address; members are built
    // in the order they are declared.
    FixtureServer server;
    // A second repository on the same store and reachability. Its changes can therefore be read
    // with the inherited helpers, while its requests go to the server above.
    std::shared_ptr<Repository> held = Repository::create(service, networkTo(server.url()), reachability);

    static QByteArray collectionDocument(const QString& id)
    {
        // The image list is empty, so a successful answer brings no like state that could hide
        // what the change itself stored.
        return QStringLiteral(R"({"segment": {"id": "%1", "type": "collection", "title": "T"}, "images": []})").arg(id).toUtf8();
    }
};

TEST_F(HeldLikesTest, AnUnlikedCollectionLeavesTheFavouritesBeforeTheRequestEnds)
{
    server.setReply("/api/v1/collections/cln-local/likes",
                    {200, collectionDocument(QStringLiteral("cln-local")), FixtureServer::Behaviour::hold});
    EventLog<std::vector<Collection>> favourites(held->favorites(force.asObservable()));
    EXPECT_EQ(favourites.kinds(), QStringList{"next cln-local"});

    // img-1 is the only liked image of cln-local, so unliking it must take the whole collection
    // out of the list.
    held->like(QStringLiteral("cln-local"), QStringLiteral("img-1")).onNext(false);
    ASSERT_TRUE(pumpUntil([&] { return favourites.kinds().last() == QStringLiteral("next ") && server.pending() == 1; }));
    // The request has reached the server and is held there, so the empty list can only come from
    // the change made in the store.
    EXPECT_EQ(tasks.completed, 0);

    server.release();
    finishRequests();
    EXPECT_EQ(local(), (Likes{false, std::nullopt, std::nullopt}));
}

TEST_F(HeldLikesTest, WithoutAnAccountTokenAnUnlikeStaysAnUnlike)
{
    token.onNext(std::nullopt);
    server.setReply("/api/v1/collections/cln-local/like", {200, collectionDocument(QStringLiteral("cln-local"))});
    held->like(QStringLiteral("cln-local")).onNext(false);
    // Unliking a collection turns its liked image to false and leaves the others without a state.
    // The same check after the answer shows that the answer does not clear the false.
    EXPECT_EQ(local(), (Likes{false, std::nullopt, std::nullopt}));
    finishRequests();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "DELETE");
    EXPECT_EQ(local(), (Likes{false, std::nullopt, std::nullopt}));
}

// A change the service refuses (its accounts file held by another program past its wait) or
// that gets no answer is put back and said, in the service's words where it gave some; one met
// by a refused token is said by the sign-in's end instead.
TEST_F(HeldLikesTest, AChangeNotKeptIsSaidInTheServicesWords)
{
    // A null in words means that no notification is expected at all, as for the refused token.
    const struct {
        const char* name;
        FixtureServer::Reply reply;
        const char* words;
    } cases[] = {
        {"refused with words",
         {500, R"({"error": "another program holds the accounts file locked; nothing changed"})"},
         "another program holds the accounts file locked; nothing changed"},
        {"refused without words", {503, "busy"}, "the catalogue service answered 503"},
        {"token refused", {401, R"({"error": "sign in"})"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list and the bag live for one case, so the subscription of an earlier case cannot
        // add to what a later one heard.
        QStringList said;
        rx::DisposeBag bag;
        NotificationCenter::defaultCenter()
            .notifications(RepositoryProtocol::likeNotKeptNotification)
            .subscribe([&said](const Notification& notKept) { said << notKept.userInfo.value(QStringLiteral("words")).toString(); })
            .disposed(bag);
        server.setReply("/api/v1/collections/cln-sea/like", c.reply);
        held->like(QStringLiteral("cln-sea")).onNext(true);
        finishRequests();
        // Also what lets the cases share cln-sea: each starts from two images without a like
        // state.
        EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{std::nullopt, std::nullopt}));
        EXPECT_EQ(said, c.words ? QStringList{QString::fromUtf8(c.words)} : QStringList());
    }
}

// A token refused ends the sign-in, whose sign-out clears every like: a change it met is not
// put back over that, whichever way it went.
TEST_F(HeldLikesTest, AChangeMetByARefusedTokenLeavesNoLikeBehind)
{
    // The unlike turns img-1 from true to false. Putting it back would give true and keeping it
    // would give false, so only the sign-out explains the empty state expected below.
    server.setReply("/api/v1/collections/cln-local/like", {401});
    server.setReply("/api/v1/collections/cln-sea/like", {401});
    held->like(QStringLiteral("cln-local")).onNext(false);
    held->like(QStringLiteral("cln-sea")).onNext(true);
    finishRequests();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(local(), (Likes{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{std::nullopt, std::nullopt}));
}

// The first account's like fails only after the user signed out and in as another, whose hearts
// are stored by then: whatever that older sign-in's call met, the new account's likes stay.
TEST_F(HeldLikesTest, AFailureOfAReplacedTokenLeavesTheNewAccountsLikes)
{
    // The status 0 is not sent as an answer: with answered false, the connection is dropped
    // instead.
    const struct {
        const char* name;
        int status;
        bool answered;
    } cases[] = {{"refused", 401, true}, {"server error", 500, true}, {"not found", 404, true}, {"no answer", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureServer site;
        // The case before has left the second account's token and likes behind, so token and
        // images are set back first.
        token.onNext(QString::fromLatin1(CatalogueService::kToken));
        given([&] {
            service->create(image(QStringLiteral("img-a")), true);
            service->create(image(QStringLiteral("img-b")), true);
        });
        const auto provider = std::make_shared<Provider>(token.asObservable(), client, site.url());
        QStringList refused;
        rx::DisposeBag bag;
        provider->refusals().subscribe([&refused](const Provider::Refusal& refusal) { refused << refusal.token; }).disposed(bag);
        const auto repository = Repository::create(service, std::make_shared<VeloraNetworkService>(provider), reachability);
        site.setReply("/api/v1/collections/cln-sea/like", {c.status, {}, FixtureServer::Behaviour::hold});
        const int finished = tasks.completed;
        repository->like(QStringLiteral("cln-sea")).onNext(true);
        // The request has to be with the server, under the first token, before the accounts
        // change; otherwise it could go out with the second one.
        ASSERT_TRUE(pumpUntil([&] { return site.pending() == 1; }));

        token.onNext(std::nullopt);
        token.onNext(QStringLiteral("second-account"));
        // Two different states make either mistake visible. Putting the old states back would
        // leave both images empty, and keeping the old like would leave both true.
        given([&] {
            service->create(image(QStringLiteral("img-a"), true), true);
            service->create(image(QStringLiteral("img-b"), false), true);
        });
        if (c.answered)
            site.release();
        else
            site.drop();
        ASSERT_TRUE(pumpUntil([&] { return tasks.completed > finished && tasks.completed == tasks.resumed; }));
        settle();
        // The refusal names the token the request was sent with, not the one in use by now, and
        // only a 401 counts as one.
        EXPECT_EQ(refused, c.status == 401 ? QStringList{QString::fromLatin1(CatalogueService::kToken)} : QStringList());
        EXPECT_EQ(likes({"img-a", "img-b"}), (Likes{true, false})) << "the old account's likes came back";
    }
}

TEST_F(HeldLikesTest, AFailedFavouritesDownloadChangesNoLike)
{
    EventLog<std::vector<Collection>> favourites(held->favorites(force.asObservable()));
    // No reply is set for the favourites, so the download fails. The error follows the stored
    // list, and the likes stay as they were.
    refresh();
    EXPECT_EQ(favourites.kinds(), (QStringList{"next cln-local", "error"}));
    EXPECT_EQ(local(), snapshot);
}

} // namespace
} // namespace velora::test
