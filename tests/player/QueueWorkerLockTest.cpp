#include "player/QueueWorkerFixture.h"

#include "data/Storage/StoreConfiguration.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QStandardPaths>
#include <future>

namespace velora::test {
namespace {

using namespace std::chrono_literals;

// Another program of the user, Python's sqlite3, holding the store's write lock until let go.
class OtherProgramsLock {
public:
    explicit OtherProgramsLock(const QString& storePath)
    {
        program_.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=60)
db.execute("BEGIN IMMEDIATE")
print("locked", flush=True)
sys.stdin.readline()
db.execute("ROLLBACK")
print("released", flush=True)
)"), storePath});
        held_ = said("locked");
    }

    bool held() const { return held_; }

    bool release()
    {
        letGo();
        return said("released");
    }

    // Lets the lock go without running the test thread's events.
    void letGo()
    {
        program_.write("\n");
        program_.waitForBytesWritten();
    }

    bool released() { return said("released"); }

private:
    bool said(const QByteArray& word)
    {
        return waitUntil([&] {
            output_ += program_.readAllStandardOutput();
            return output_.contains(word) || program_.state() == QProcess::NotRunning;
        }) && output_.contains(word);
    }

    ChildProcess program_;
    QByteArray output_;
    bool held_ = false;
};

// The player over a store that another program locks; one wait of the store is short, so that
// a change outlives several of them while the test holds the lock.
class QueueWorkerLock : public QueueWorkerTest {
protected:
    const QString c = QStringLiteral("c");
    store::Configuration configuration;
    ConsoleCapture console;

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            GTEST_SKIP() << "no python3 to hold the store's lock as another program";
        configuration = defaultStoreConfiguration();
        configuration.lockWait = 50ms;
        setDefaultStoreConfiguration(configuration);
        storeCollection(collection(c, {image("a"), image("b")}));
        start();
    }

    QString storePath() const { return store::Database::filePath(configuration); }

    // Until a change has waited out more than one wait of the store for the lock.
    bool changeWaits()
    {
        return waitUntil([&] {
            scheduler->advanceBy(0s);
            return console.contains(QStringLiteral("a change waits for it"));
        });
    }

    QStringList roll() const { return playing() + waiting(); }

    // Whether `values` stay at `asked` from the first time they show it.
    template <class T>
    static bool keptOnceShown(const std::vector<T>& values, const T& asked)
    {
        const auto first = std::find(values.begin(), values.end(), asked);
        return first != values.end() && std::all_of(first, values.end(), [&](const T& value) { return value == asked; });
    }
};

TEST_F(QueueWorkerLock, AnAdditionHeldUpByAnotherProgramsLockShowsAsAskedKeepsReadsGoingAndIsMadeOnceTheLockGoes)
{
    OtherProgramsLock lock(storePath());
    ASSERT_TRUE(lock.held());
    // Shared with deliveries that may still come after the test body.
    const auto seen = std::make_shared<Latest<bool>>();
    const auto& shown = *seen;
    const auto rollSeen = std::make_shared<Latest<Existence>>();
    const rx::CompositeDisposable subscriptions;
    subscriptions.insert(worker->exists(c, QStringLiteral("a")).subscribe([seen](bool value) { (*seen)(value); }));
    subscriptions.insert(worker->status(c, std::nullopt).subscribe([rollSeen](Existence value) { (*rollSeen)(value); }));
    worker->appendImgId(c, QStringLiteral("a"), {}).onNext(rx::Unit{});
    ASSERT_TRUE(changeWaits());
    EXPECT_TRUE(waitUntil([&] { return shown.value() == true && rollSeen->value() == Existence::half; }))
        << "the window does not show the picture as asked";

    // A read while the change waits: the lock is let go only after it answers.
    auto read = std::async(std::launch::async, [this] { return ids(service->select<Wallpaper>()); });
    EXPECT_TRUE(waitUntil([&] { return read.wait_for(0s) == std::future_status::ready; }, 10s))
        << "a read waited behind the change";

    // The store's live updates reach the window through this thread's events: held back until
    // the change's job has ended, they come after the change has left the pending ones.
    std::promise<void> ended;
    service->performReportingEnd<bool>([](const bool&) {}, [&ended](std::exception_ptr) { ended.set_value(); }).onNext(true);
    lock.letGo();
    ended.get_future().wait();
    ASSERT_TRUE(lock.released());
    EXPECT_EQ(read.get(), QStringList{});
    settle();
    EXPECT_EQ(roll(), QStringList{"a"});
    EXPECT_TRUE(waitUntil([&] { return shown.value() == true; }));
    EXPECT_TRUE(keptOnceShown(shown.values(), true)) << "the picture added vanished for an instant";
    EXPECT_TRUE(keptOnceShown(rollSeen->values(), Existence::half)) << "the collection showed its old state for an instant";
    EXPECT_FALSE(QFile::exists(PendingChanges::defaultPath())) << "a change made is still kept";
    subscriptions.dispose();
}

TEST_F(QueueWorkerLock, ChangesWaitingForAnotherProgramsLockAtTheQuitAreMadeInOrderAtTheNextStart)
{
    push(worker->appendImgId(c, QStringLiteral("b"), {}));
    {
        OtherProgramsLock lock(storePath());
        ASSERT_TRUE(lock.held());
        // Made in another order, these leave another Roll.
        worker->removeImgId(c, QStringLiteral("b"), {}).onNext(rx::Unit{});
        worker->appendImgId(c, QStringLiteral("a"), {}).onNext(rx::Unit{});
        worker->appendImgId(c, QStringLiteral("b"), {}).onNext(rx::Unit{});
        ASSERT_TRUE(changeWaits());
        // The quit: the write waiting is stopped and the store refuses the ones after it.
        closeDefaultStoreForWriting();
        endWorker(worker, *service, [this] { scheduler->advanceBy(0s); });
        EXPECT_EQ(roll(), QStringList{"b"});
        ASSERT_TRUE(lock.release());
    }

    setDefaultStoreConfiguration(configuration);
    start();
    EXPECT_EQ(roll(), (QStringList{"a", "b"}));
    EXPECT_FALSE(QFile::exists(PendingChanges::defaultPath())) << "changes made are still kept";
}

} // namespace
} // namespace velora::test
