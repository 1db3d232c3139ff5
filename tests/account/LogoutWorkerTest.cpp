/*
 * Tests the two workers that react to the sign-in token. One clears the likes in a real store when
 * there is no token at its start or when a token goes away; the other drops a token that the
 * server refuses and tells what was lost with it. Tests change the token in the preferences that
 * the worker watches. Store writes run on a queue, so likes are read only after it has settled;
 * the server answers in its own time, so those tests poll.
 */
#include "account/Logout/LogoutWorker.h"
#include "account/Logout/RefusedSignInWorker.h"
#include "data/DataFixture.h"
#include "support/FixtureServer.h"
#include "support/StreamAwait.h"

#include "Networking/Provider.h"
#include "Networking/RxVeloraProviderError.h"
#include "Preferences/RxPreferences.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/SecretStore.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

using namespace velora;
using namespace velora::test;

namespace {

using Token = std::optional<QString>;

// A worker over a real store whose images start liked; `step` tells whether a token change
// cleared them.
class LogoutWorkerTest : public DataTest {
protected:
    void likeAll()
    {
        // Only `a` is liked, so it is the image whose change cleared() detects. Both are written
        // as updates, which lets this run again and again to restore the like.
        job([this] {
            service->create(image(QStringLiteral("a"), true), true);
            service->create(image(QStringLiteral("b"), false), true);
        });
    }
    // True when every stored image has lost its like since the last likeAll().
    bool cleared()
    {
        // The worker clears through a queued job; read any sooner, the old likes could still be
        // there.
        settle();
        const auto images = service->select<Image>();
        // all_of is true for an empty list, so without the first check a store that lost its
        // images would count as cleared.
        return !images.empty() && std::all_of(images.begin(), images.end(), [](const Image& i) { return !i.liked(); });
    }
    bool step(const Token& token)
    {
        // The likes are restored before each change of token, so the result speaks for that change
        // alone.
        likeAll();
        preferences->setToken(token);
        return cleared();
    }

    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<LogoutWorker> worker = std::make_shared<LogoutWorker>(service, preferences);
};

TEST_F(LogoutWorkerTest, OnlyTheStartSignedOutAndEachSignOutClearTheLikes)
{
    // `atStart` tells whether start() itself clears the likes, and `cleared` holds one answer for
    // each entry of `tokens`.
    struct Case {
        const char* name;
        Token initial;
        std::vector<Token> tokens;
        bool atStart;
        std::vector<bool> cleared;
    };
    const Token none;
    const Token a = QStringLiteral("tok-a"), b = QStringLiteral("tok-b"), empty = QString(QLatin1String(""));
    // In the last row the start without a token clears. Then signing in does nothing, signing out
    // clears, a second absence is no change, signing in again does nothing, and the last sign-out
    // clears: false, true, false, false, true. In the third row one token follows another, which
    // is no sign-out.
    const Case cases[] = {
        {"signed out at start", none, {}, true, {}},
        {"sign-out later", a, {none}, false, {true}},
        {"token replaced, empty token", a, {b, empty}, false, {false, false}},
        {"present absent absent present absent", none, {a, none, none, a, none}, true, {false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopped first, so the worker does not take the move to the next row's initial token for
        // a change. In the first row this stops a worker that was never started.
        worker->stop();
        preferences->setToken(c.initial);
        likeAll();
        worker->start();
        EXPECT_EQ(cleared(), c.atStart);
        std::vector<bool> results;
        for (const Token& token : c.tokens)
            results.push_back(step(token));
        EXPECT_EQ(results, c.cleared);
    }
}

TEST_F(LogoutWorkerTest, StartsOnceStopsTheSubscriptionAndStartsAfresh)
{
    preferences->setToken(QStringLiteral("tok"));
    worker->stop();
    EXPECT_FALSE(worker->isStarted());
    worker->start();
    // A second start must not subscribe again: one stop() would then leave a subscription behind,
    // and the sign-out below would still clear the likes.
    worker->start();
    EXPECT_TRUE(worker->isStarted());
    worker->stop();
    EXPECT_FALSE(worker->isStarted());
    EXPECT_FALSE(step(std::nullopt));
    likeAll();
    // The token has been absent since the step above, so the new start clears at once, with no
    // change to wait for.
    worker->start();
    EXPECT_TRUE(cleared());
}

TEST_F(LogoutWorkerTest, NoImagesIsAnEmptyJobAndAGoneWorkerDoesNothing)
{
    preferences->setToken(QStringLiteral("tok"));
    worker->start();
    // The sign-out finds an empty store; the check below makes sure that clearing creates nothing.
    preferences->setToken(std::nullopt);
    settle();
    EXPECT_TRUE(service->select<Image>().empty());

    preferences->setToken(QStringLiteral("tok"));
    likeAll();
    // The queued job outlives the worker: it finds no worker and writes nothing.
    auto blocker = std::make_shared<std::atomic<bool>>(false);
    // This job spins and holds up the write queue, so the clearing job queued next has to wait
    // behind it until the worker is gone. The flag is shared with the job, which keeps it valid
    // even if the test ends first.
    service->perform<bool>([blocker](const bool&) {
        while (!blocker->load())
            std::this_thread::yield();
    }).second.onNext(true);
    preferences->setToken(std::nullopt);
    worker.reset();
    // Let go only after the worker was destroyed; the other way round, the clearing could still
    // run with a live worker.
    blocker->store(true);
    EXPECT_FALSE(cleared());
}

// Fails the second image write of every job; everything else reaches the real store.
class HalfwayFailingImages final : public StorageProtocol<Image> {
public:
    using EType = Image;
    // Takes over the real storage that every call except the failing write is passed on to.
    explicit HalfwayFailingImages(std::shared_ptr<AnyStorage<Image>> real) : real_(std::move(real)) {}

    rx::Observable<std::int64_t> number(const std::optional<AnyQuery>& q) const override { return real_->number(q); }
    rx::Observable<std::optional<Image>> entity(const QString& id) const override { return real_->entity(id); }
    rx::Observable<std::vector<Image>> entities(const std::optional<AnyQuery>& q) const override { return real_->entities(q); }
    rx::Observable<EntitiesWithDifference<Image>> entitiesWithDifference(const std::optional<AnyQuery>& q) const override
    {
        return real_->entitiesWithDifference(q);
    }
    std::vector<Image> select(const std::optional<AnyQuery>& q) const override
    {
        // Each select by query starts a new count, so "second write" means the second since the
        // images were last read.
        writes_ = 0;
        return real_->select(q);
    }
    std::optional<Image> select(const QString& id) const override { return real_->select(id); }
    std::int64_t count(const std::optional<AnyQuery>& q) const override { return real_->count(q); }
    bool exists(const QString& id) const override { return real_->exists(id); }
    void create(const Image& entity, bool update) const override
    {
        // The first write reaches the real store, and the second throws before it does. That
        // leaves the job with something to undo.
        if (++writes_ == 2)
            throw Error(QStringLiteral("disk full"));
        real_->create(entity, update);
    }
    void createKeepingLikes(const Image& entity) const override { real_->createKeepingLikes(entity); }
    void remove(const Image& entity) const override { real_->remove(entity); }
    void remove(const std::optional<AnyQuery>& q) const override { real_->remove(q); }
    void update(const std::vector<AnyProperty>& p) const override { real_->update(p); }

private:
    std::shared_ptr<AnyStorage<Image>> real_;
    // Mutable because the interface declares its reads and writes const.
    mutable int writes_ = 0;
};

// The real service's queue and transactions, with images that fail halfway.
class HalfwayFailingService final : public StorageServiceProtocol {
public:
    // `images_` is built from `real_`, which works because `real_` is declared first.
    explicit HalfwayFailingService(std::shared_ptr<StorageServiceProtocol> real)
        : real_(std::move(real)),
          images_(std::make_shared<AnyStorage<Image>>(std::make_shared<HalfwayFailingImages>(real_->storage<Image>())))
    {
    }

protected:
    std::any storageFor(const std::type_info& type) const override
    {
        // Only images are wrapped; a request for another type gets an empty value. The value holds
        // exactly a shared pointer to AnyStorage<Image>, the type it has to be cast back to.
        return type == typeid(Image) ? std::any(images_) : std::any();
    }
    void enqueueWriteJob(std::function<void()> job, rx::ObserverPtr<std::exception_ptr>) const override
    {
        // The job runs as a write of the real service, in its transaction; the `true` only sets it
        // off and is ignored by the job.
        real_->perform<bool>([job](const bool&) { job(); }).second.onNext(true);
    }
    void enqueueReportingWriteJob(std::function<void()> job, std::function<void(std::exception_ptr)> ended,
                                  WriteKind kind) const override
    {
        // Here `ended` and `kind` are passed on, so whoever queued the job hears from the real
        // service how it ended.
        real_->performReportingEnd<bool>([job](const bool&) { job(); }, ended, kind).onNext(true);
    }
    bool jobHasChanges() const override { return real_->hasChanges(); }

private:
    std::shared_ptr<StorageServiceProtocol> real_;
    std::shared_ptr<AnyStorage<Image>> images_;
};

TEST_F(LogoutWorkerTest, AJobFailingMidwayChangesNoImage)
{
    auto failing = std::make_shared<HalfwayFailingService>(service);
    auto halfway = std::make_shared<LogoutWorker>(failing, preferences);
    likeAll();
    // No token was set, so the start alone queues the clearing.
    halfway->start();
    settle();
    // Read through the real service, which shows what was truly kept.
    const auto images = service->select<Image>();
    ASSERT_EQ(images.size(), 2u);
    // `a` is still liked, so no write of the failed job has stayed. `b` was not liked to begin
    // with.
    EXPECT_EQ(images[0].liked(), true);
    EXPECT_EQ(images[1].liked(), false);
}

// The program's provider and the worker over real preferences, against a catalogue that answers
// every call 401.
class RefusedSignInTest : public ::testing::Test {
protected:
    RefusedSignInTest()
    {
        // One path is what the worker asks to check a sign-in, the other what a like of collection
        // `c` calls; both refuse.
        for (const QByteArray path : {"/api/v1/favorites", "/api/v1/collections/c/like"})
            server.setReply(path, {401, R"({"error": "token"})"});
        preferences->signInLosses().subscribe([this](SignInLoss loss) { losses.push_back(loss); }).disposed(bag);
    }
    // Stopped while the provider, the preferences and the list of losses still exist.
    ~RefusedSignInTest() override { worker.stop(); }

    TemporaryXdgDirs dirs;
    FixtureServer server;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    // The provider gets the token as a stream, so a token set later reaches it without building it
    // anew. No test advances the client's own virtual scheduler, so nothing timed on it comes due.
    std::shared_ptr<Provider> api = std::make_shared<Provider>(
        preferences->reactive()->token().asObservable(), std::make_shared<HttpClient>(rx::TestScheduler::create()), server.url());
    RefusedSignInWorker worker{api, preferences};
    std::vector<SignInLoss> losses;
    // Declared last and so destroyed first, which ends the subscription before the list it writes
    // to is gone.
    rx::DisposeBag bag;
};

TEST_F(RefusedSignInTest, ARefusedSignInEndsHereAndSaysWhetherAChangeWasLost)
{
    // Signed in at start: the worker's own check is refused.
    preferences->setToken(QStringLiteral("tok-a"));
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return !preferences->token(); })) << "the refused sign-in was kept";
    // The refused call was the worker's own check, which changes nothing, so only the end of the
    // sign-in is reported.
    EXPECT_EQ(losses, std::vector<SignInLoss>{SignInLoss::endedElsewhere});

    // Signed in later: the check is made again; a like refused afterwards was not made.
    losses.clear();
    // The check now succeeds while the like still answers 401, so the next refusal can come only
    // from the like.
    server.setReply("/api/v1/favorites", {200, "[]"});
    preferences->setToken(QStringLiteral("tok-b"));
    // The first request was the check at the start, the second is the one the new token set off.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    EXPECT_EQ(preferences->token(), QStringLiteral("tok-b"));
    EXPECT_TRUE(awaitError<RxVeloraProviderError>(api->request(Velora::like("c"))));
    ASSERT_TRUE(waitUntil([&] { return !preferences->token(); })) << "the refused sign-in was kept";
    // This time the refused call was a change the user had asked for, so the loss is reported as
    // one that took a change with it.
    EXPECT_EQ(losses, std::vector<SignInLoss>{SignInLoss::endedElsewhereChangeLost});
}

TEST_F(RefusedSignInTest, ARefusalOfTheTokenASignInReplacedLeavesTheNewSignIn)
{
    preferences->setToken(QStringLiteral("older"));
    // The reply is held back until release(), which gives the test time to replace the token while
    // the check is under way.
    server.setReply("/api/v1/favorites", {401, R"({"error": "token"})", FixtureServer::Behaviour::hold});
    worker.start();
    // Makes sure the request went out under the older token before the newer one is set.
    ASSERT_TRUE(waitUntil([&] { return server.pending() == 1; }));
    preferences->setToken(QStringLiteral("newer"));
    // Heard after the worker, on the same thread: by then the worker has answered the refusal.
    bool refused = false;
    api->refusals().observeOn(rx::Schedulers::main()).subscribe([&](const Provider::Refusal&) { refused = true; }).disposed(bag);
    // The refusal belongs to "older" but arrives when the preferences hold "newer", so the worker
    // has to go by the token that was refused, not by the one now set.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return refused; }));
    EXPECT_EQ(preferences->token(), QStringLiteral("newer")) << "the older token's refusal ended the newer sign-in";
    EXPECT_TRUE(losses.empty());
}

} // namespace
