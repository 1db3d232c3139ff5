/*
 * Checks the reactive view of the preferences: what subscribers receive, on which thread, and
 * where values written to a property's sink end up. Recorder subscribes to one property and keeps
 * the values together with their threads, while the tests write through the preferences, the raw
 * store or the sink. The first subscriber of a stream gets the current value twice, and one that
 * joins while the stream is running gets it once; the expected lists depend on this. Changes to
 * the preferences are delivered on the writing thread, but sink writes are stored on the main
 * thread.
 */
#include "SettingsFixture.h"

#include "Preferences/RxPreferences.h"
#include "rx/DisposeBag.h"

#include <QCoreApplication>
#include <mutex>
#include <thread>
#include <vector>

using namespace velora;

namespace {

// Collects what one subscription receives, with the thread each value came on.
template<class T>
class Recorder {
public:
    explicit Recorder(const rx::ControlProperty<T>& property)
        : subscription_(property.asObservable().subscribe([this](const T& value) {
            // Values may come from another thread while the test reads them, so the callback and
            // both getters take the same lock.
            std::lock_guard lock(mutex_);
            values_.push_back(value);
            threads_.push_back(std::this_thread::get_id());
        }))
    {
    }
    // The callback holds a pointer to this object, so the subscription has to end before the
    // members it writes to are gone.
    ~Recorder() { subscription_.dispose(); }

    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    void cancel() { subscription_.dispose(); }

private:
    // The order matters: subscribing already delivers values, so the mutex and both vectors must
    // be built before subscription_.
    mutable std::mutex mutex_;
    std::vector<T> values_;
    std::vector<std::thread::id> threads_;
    rx::Disposable subscription_;
};

using Token = std::optional<QString>;

} // namespace

class RxPreferencesTest : public test::SettingsFixture {
protected:
    // Looks the view up through defaults on each call, so it cannot be used once defaults has been
    // reset.
    RxPreferences& rx() { return *defaults->reactive(); }
};

TEST_F(RxPreferencesTest, OneViewPerPreferencesObjectAndOneStreamPerProperty)
{
    EXPECT_EQ(defaults->reactive(), defaults->reactive());
    defaults->setToken(QStringLiteral("a"));
    Recorder<Token> first(rx().token());
    defaults->setToken(QStringLiteral("b"));
    Recorder<Token> second(rx().token());
    // The first recorder starts the stream and sees "a" twice, then the change. The second joins
    // the running stream and gets only the current "b".
    EXPECT_EQ(first.values(), (std::vector<Token>{"a", "a", "b"}));
    EXPECT_EQ(second.values(), (std::vector<Token>{"b"}));
}

TEST_F(RxPreferencesTest, AFlagStartsWithItsValueTwiceThenFollowsChanges)
{
    Recorder<bool> recorder(rx().menuEnabled());
    defaults->setMenuEnabled(false);
    EXPECT_EQ(recorder.values(), (std::vector<bool>{true, true, false}));
}

TEST_F(RxPreferencesTest, ASubscriberAfterAllOthersLeftStartsFromTheValueNow)
{
    Recorder<bool> early(rx().menuEnabled());
    early.cancel();
    defaults->setMenuEnabled(false);
    Recorder<bool> late(rx().menuEnabled());
    // The stream starts over once its last subscriber has left: the current value comes twice, and
    // the old true is not replayed.
    EXPECT_EQ(late.values(), (std::vector<bool>{false, false}));

    defaults->setToken(QStringLiteral("before"));
    Recorder<Token> firstToken(rx().token());
    firstToken.cancel();
    defaults->setToken(QStringLiteral("after"));
    Recorder<Token> lateToken(rx().token());
    EXPECT_EQ(lateToken.values(), (std::vector<Token>{"after", "after"}));
}

TEST_F(RxPreferencesTest, ASinkWriteIsStoredAndSeenByEverySubscriber)
{
    Recorder<bool> first(rx().notificationEnabled());
    Recorder<bool> second(rx().notificationEnabled());
    rx().notificationEnabled().onNext(false);
    EXPECT_EQ(store->object("notificationEnabled"), QVariant(false));
    EXPECT_EQ(first.values().back(), false);
    EXPECT_EQ(second.values().back(), false);

    rx().closeMenuApp().onNext(true);
    // Writing nullopt removes the key from the store instead of keeping an empty value.
    rx().closeMenuApp().onNext(std::nullopt);
    EXPECT_FALSE(store->object("closeMenuApp").isValid());
    rx().version().onNext(QStringLiteral("2.0"));
    EXPECT_EQ(defaults->version(), QStringLiteral("2.0"));
    rx().token().onNext(QStringLiteral("from-sink"));
    // Unlike the other properties here, the token is written to the secret storage.
    EXPECT_EQ(secrets->stored("token"), QStringLiteral("from-sink"));
}

TEST_F(RxPreferencesTest, RemovedKeysReachSubscribersAsTheirFallbacks)
{
    // Both are set to false first, so that falling back after the removal is a visible change: to
    // nullopt for closeMenuApp and to true for supportAllDesktops.
    defaults->setCloseMenuApp(false);
    defaults->setSupportAllDesktops(false);
    Recorder<std::optional<bool>> close(rx().closeMenuApp());
    Recorder<bool> desktops(rx().supportAllDesktops());
    store->removeObject("closeMenuApp");
    store->removeObject("supportAllDesktops");
    EXPECT_EQ(close.values().back(), std::nullopt);
    EXPECT_EQ(desktops.values().back(), true);
    // A value of the wrong type reads like a missing one.
    store->setObject("supportAllDesktops", QStringLiteral("garbage"));
    EXPECT_EQ(desktops.values().back(), true);
}

TEST_F(RxPreferencesTest, SigningOutReachesTokenSubscribers)
{
    defaults->setToken(QStringLiteral("t"));
    Recorder<Token> recorder(rx().token());
    defaults->setToken(std::nullopt);
    EXPECT_EQ(recorder.values(), (std::vector<Token>{"t", "t", std::nullopt}));
}

TEST_F(RxPreferencesTest, ChangesArriveOnTheWritingThread)
{
    Recorder<bool> flag(rx().isFirstLaunch());
    Recorder<Token> token(rx().token());
    std::thread::id writer;
    std::thread thread([&] {
        writer = std::this_thread::get_id();
        defaults->setIsFirstLaunch(false);
        defaults->setToken(QStringLiteral("x"));
    });
    thread.join();
    // No events are processed after the join, so delivery must have happened inside the setters
    // and not through the main loop.
    EXPECT_EQ(flag.values().back(), false);
    EXPECT_EQ(flag.threads().back(), writer);
    EXPECT_EQ(token.values().back(), Token("x"));
    EXPECT_EQ(token.threads().back(), writer);
}

TEST_F(RxPreferencesTest, SinkWritesFromOtherThreadsAreStoredOnTheMainThread)
{
    std::vector<std::thread::id> writers;
    // Connected without a context object, so the lambda runs directly on the thread that emits the
    // signal and records where the store was written.
    QObject::connect(store.get(), &DefaultsStore::changed, [&](const QString&) { writers.push_back(std::this_thread::get_id()); });
    const auto sink = rx().shouldAskToKeepMenuApp();
    std::thread([&] { sink.onNext(false); }).join();
    // The write is queued for the main thread and takes effect only when events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults->shouldAskToKeepMenuApp(), false);
    EXPECT_EQ(writers, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(RxPreferencesTest, ASubscriberThatWritesTheTokenInTurnDoesNotDeadlock)
{
    rx::DisposeBag bag;
    rx().token()
        .asObservable()
        .subscribe([this](const Token& token) {
            // Runs during delivery of the outer setToken, on the same thread, so a non-recursive
            // lock held while notifying would block here. The nested write delivers nullopt, which
            // does not match, and the recursion ends.
            if (token == Token("expired"))
                defaults->setToken(std::nullopt);
        })
        .disposed(bag);
    std::thread([this] { defaults->setToken(QStringLiteral("expired")); }).join();
    EXPECT_EQ(defaults->token(), std::nullopt);
}

TEST_F(RxPreferencesTest, StreamsAndSinksOutlivingThePreferencesGoQuiet)
{
    const auto reactive = defaults->reactive();
    // Taken before the reset. The view itself stays alive through reactive, so going quiet depends
    // on the preferences object being gone.
    const auto flag = reactive->menuEnabled();
    defaults.reset();
    flag.onNext(false);
    // The write of false was dropped. A new subscriber does not even get the starting value.
    EXPECT_EQ(store->value<bool>("menuEnabled"), true);
    Recorder<bool> recorder(flag);
    EXPECT_TRUE(recorder.values().empty());
}
