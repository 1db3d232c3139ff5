/*
 * Exercises the service's write jobs and the streams around them. A value pushed into a job's sink
 * is queued as a job on the working queue, and its failure comes back through an error stream or
 * an end callback on another thread. Tests therefore push, wait with settle() or waitUntil(), and
 * then read the store. Where the state before a job runs matters, a blocking job is pushed first
 * and holds the queue until the shared gate opens. The two lock tests open a second, raw SQLite
 * connection to play another program.
 */
#include "DataFixture.h"

#include "data/Queries/Queries.h"
#include "data/Storage/StoreConfiguration.h"
#include "foundation/Error.h"
#include "store/StoreError.h"
#include "support/RunningProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <condition_variable>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace velora::test {
namespace {

class StorageServiceTest : public DataTest {
protected:
    // Holds the working queue until release(), so that events can overtake queued jobs.
    void holdWorkingQueue()
    {
        // The job captures its own shared_ptr to the gate, so the gate it waits on stays alive and
        // stays the same one even after a test puts a new Gate into gate_. The value pushed has no
        // meaning; the push is what starts the job.
        service->perform<bool>([gate = gate_](const bool&) {
            std::unique_lock lock(gate->mutex);
            // The predicate covers both orders of events: a gate opened before the job starts is
            // seen at once, and a spurious wakeup goes back to waiting.
            gate->changed.wait(lock, [&] { return gate->open; });
        }).second.onNext(true);
    }
    void release()
    {
        {
            // The flag is set under the mutex the job waits with. Without it the change could fall
            // between the job's check of the flag and its sleep, and the notification would be
            // lost.
            std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->changed.notify_all();
    }

    // Nothing sets open back to false, so a gate serves a single hold. A test that holds the queue
    // repeatedly needs a new Gate for each hold.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(StorageServiceTest, JobsCommitInPushOrderAcrossThreads)
{
    auto [errors, sink] = service->perform<QString>([this](const QString& id) { service->create(image(id), true); });
    // The blocking job has to be queued before the pushes below, so that it stands ahead of them.
    // The count of 0 further down then proves that the pushes queued their jobs and ran none of
    // them.
    holdWorkingQueue();
    // Joining inside the loop fixes the push order although the pushes come from three threads. It
    // also proves that a push does not wait for its job: the queue opens on this thread after the
    // loop, so such a push would hang here.
    for (const char* id : {"first", "second", "third"}) {
        // Each push returns at once, while the queue is held.
        std::thread([sink = sink, id] { sink.onNext(QString::fromLatin1(id)); }).join();
    }
    EXPECT_EQ(service->count<Image>(), 0);
    release();
    settle();
    EXPECT_EQ(ids(service->select<Image>()), (QStringList{"first", "second", "third"}));
}

TEST_F(StorageServiceTest, AFailingJobLeavesNothingAndTheErrorStreamStaysOpen)
{
    // The throw comes after two creates, so a count of 0 afterwards shows that the whole job was
    // rolled back and not merely stopped. With false the same job goes on to the third image and
    // commits all three.
    auto [errors, sink] = service->perform<bool>([this](const bool& fail) {
        service->create(image(QStringLiteral("a")), true);
        service->create(image(QStringLiteral("b")), true);
        if (fail)
            throw Error("no room");
        service->create(image(QStringLiteral("c")), true);
    });
    Recorder<QString> failures;
    // Both terminal callbacks set this one flag. Job failures arrive as ordinary values of the
    // stream, not as its terminal error, which is what lets the stream report a second failure
    // later.
    std::atomic<bool> ended{false};
    const rx::Disposable subscription = errors.subscribe([&](const std::exception_ptr& error) { failures(describe(error)); },
                                                         [&](std::exception_ptr) { ended = true; }, [&] { ended = true; });
    sink.onNext(true);
    settle();
    EXPECT_EQ(failures.values(), std::vector<QString>{"no room"});
    EXPECT_EQ(service->count<Image>(), 0);

    sink.onNext(false);
    settle();
    EXPECT_EQ(ids(service->select<Image>()), (QStringList{"a", "b", "c"}));
    // Terminal events pushed into a plain job's sink are ignored.
    sink.onCompleted();
    // A failing job after onCompleted() shows that the sink still takes values and that the error
    // stream still delivers. Of the three pushes two fail, hence the 2 failures expected below.
    sink.onNext(true);
    settle();
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_FALSE(ended);
    subscription.dispose();
}

TEST_F(StorageServiceTest, ErrorsReachTheCallerWhileTheStreamOrASubscriptionIsHeld)
{
    const auto failing = [](const bool&) { throw Error("failed"); };
    Recorder<QString> failures;
    auto subscribedOnly = service->perform<bool>(failing);
    const rx::Disposable subscription = subscribedOnly.first.subscribe([&](const std::exception_ptr& error) { failures(describe(error)); });
    // Overwrites the handle kept on the error stream, so that the subscription is all the test
    // still holds of it. The failure pushed next must reach the subscriber nevertheless.
    subscribedOnly.first = rx::Observable<std::exception_ptr>::never();
    subscribedOnly.second.onNext(true);

    auto released = service->perform<QString>([this](const QString& id) {
        if (id.isEmpty())
            throw Error("empty");
        service->create(image(id), true);
    });
    // Nobody subscribed to this stream before its handle is dropped, so the failure of the first
    // push has no listener. It must not stop the job after it, and "later" is still stored.
    released.first = rx::Observable<std::exception_ptr>::never();
    released.second.onNext(QString());
    released.second.onNext(QStringLiteral("later"));
    settle();

    // Only the subscribed job's failure is recorded. The "empty" error belongs to the other
    // stream, and streams of separate jobs do not mix.
    EXPECT_EQ(failures.values(), std::vector<QString>{"failed"});
    EXPECT_TRUE(service->exists<Image>(QStringLiteral("later")));
    subscription.dispose();
}

TEST_F(StorageServiceTest, TerminalEventsEndTheErrorStreamBeforeQueuedJobsRun)
{
    struct Case {
        const char* name;
        bool error;
    };
    for (const Case c : {Case{"error", true}, Case{"completed", false}}) {
        SCOPED_TRACE(c.name);
        // The gate of the previous round is open for good, so a new one is needed before the queue
        // can be held again.
        gate_ = std::make_shared<Gate>();
        auto [errors, sink] = service->performWithSingle<Image>([this](const Image& entity) { service->create(entity, true); });
        // 0 means no terminal event yet, 1 an error and 2 a completion, so one number tells both
        // whether the stream ended and how.
        std::atomic<int> terminal{0};
        const rx::Disposable subscription = errors.subscribe([](const std::exception_ptr&) {}, [&](std::exception_ptr) { terminal = 1; },
                                                             [&] { terminal = 2; });
        holdWorkingQueue();
        sink.onNext(image(QString::fromLatin1(c.name)));
        c.error ? sink.onError(std::make_exception_ptr(Error("stop"))) : sink.onCompleted();
        // Read without waiting, while the queue is still held: the terminal event has to reach the
        // subscriber during the call on the sink, not after the queued jobs.
        EXPECT_EQ(terminal.load(), c.error ? 1 : 2);
        EXPECT_FALSE(service->exists<Image>(QString::fromLatin1(c.name)));
        release();
        settle();
        // The image was pushed before the terminal event, so its job still runs once the gate
        // opens. Ending the stream does not cancel work already queued.
        EXPECT_TRUE(service->exists<Image>(QString::fromLatin1(c.name)));
    }
}

// The end of the application abandons the write job running, whatever it is doing, and refuses
// the jobs still queued: none of them leaves anything, and the end does not wait for them to
// finish. What was committed before stays.
TEST_F(StorageServiceTest, ClosingAbandonsTheRunningJobAndRefusesTheQueuedOnes)
{
    // More than a write the size of a large catalogue: an end that waits for it is caught.
    constexpr int kImages = 200000;
    const struct {
        const char* name;
        // Another program of the user (a sqlite3 shell) holds the store's write lock.
        bool locked;
    } cases[] = {{"writing", false}, {"waiting for another program's lock", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDefaultStoreConfiguration(defaultStoreConfiguration());
        // Committed by a job of its own before the close, so that it must survive. The count of 1
        // after the close stands for this image alone.
        job([&] { service->create(image(QStringLiteral("kept")), true); });
        const QString path = store::Database::filePath(defaultStoreConfiguration());
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        // Closes the raw connection when the round ends, also where a failed ASSERT or the skip
        // leaves the test early. SQLite rolls back a transaction still open on a connection it
        // closes, so the lock goes with it.
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closeOther(other, sqlite3_close);
        if (c.locked) {
            // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the
            // first write. The job pushed below is thus sure to find it taken.
            ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }

        // The counter and the recorder are shared with the callbacks, which run on another thread
        // and can outlast this scope when an ASSERT returns early.
        auto written = std::make_shared<std::atomic<int>>(0);
        auto outcomes = std::make_shared<Recorder<QString>>();
        // The end callback gets a null exception_ptr for a job that committed, and the failure
        // otherwise. Both are turned into text, so the two outcomes can be compared in one list.
        const auto ended = [outcomes](std::exception_ptr failure) {
            (*outcomes)(failure ? describe(failure) : QStringLiteral("committed"));
        };
        const auto large = service->performReportingEnd<bool>(
            [this, written](const bool&) {
                for (int i = 0; i < kImages; ++i) {
                    service->create(image(QStringLiteral("img-%1").arg(i)), true);
                    ++*written;
                }
            },
            ended);
        const auto late = service->performReportingEnd<bool>(
            [this](const bool&) { service->create(image(QStringLiteral("late")), true); }, ended);
        large.onNext(true);
        late.onNext(true);
        if (c.locked) {
            std::optional<bool> waits;
            // No answer from the kernel counts as true here, which ends the wait at once with
            // waits left empty and leads to the skip. An answer of false keeps polling, and if it
            // is still false at the timeout the assertion below fails.
            waitUntil([&] { return (waits = RunningProcess::threadSleeps(QCoreApplication::applicationPid(), "velora.storage")).value_or(true); });
            if (!waits)
                GTEST_SKIP() << "the kernel does not tell what a thread waits in (/proc/<pid>/task/<tid>/syscall)";
            ASSERT_TRUE(*waits) << "the job never waited for the lock";
        } else {
            // More than 100 of the 200000 images have been created, so the close meets the job in
            // the middle of its one transaction, with plenty of work left.
            ASSERT_TRUE(waitUntil([&] { return written->load() > 100; }));
        }
        // In the locked case the other connection gives up its lock only after this call. The
        // close therefore has to return while the job still cannot get the lock.
        closeDefaultStoreForWriting();
        if (c.locked) {
            ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        }

        ASSERT_TRUE(waitUntil([&] { return outcomes->size() == 2; }));
        // The order of the outcomes is the order of the pushes: the running job is interrupted
        // first, then the queued one is refused because the store is closed. A "committed" in
        // either place fails the test.
        const std::vector<QString> said = outcomes->values();
        EXPECT_TRUE(said[0].contains(QStringLiteral("interrupted"))) << said[0].toStdString();
        EXPECT_TRUE(said[1].contains(QStringLiteral("closed"))) << said[1].toStdString();
        EXPECT_EQ(service->count<Image>(), 1);
        EXPECT_TRUE(service->exists<Image>(QStringLiteral("kept")));
        // The store's own connections write again once it is opened again.
        setDefaultStoreConfiguration(defaultStoreConfiguration());
        job([&] { service->create(image(QStringLiteral("after")), true); });
        EXPECT_EQ(service->count<Image>(), 2);
        job([&] { service->remove<Image>(); });
    }
}

// Another program holding the store's lock past the store's wait: a download gives up, fetched
// again later; the user's own change waits turn after turn, keeps reads going, and is made
// once the lock goes.
TEST_F(StorageServiceTest, AUsersOwnChangeOutwaitsAnotherProgramsLockWhereADownloadGivesUp)
{
    using namespace std::chrono_literals;
    auto configuration = defaultStoreConfiguration();
    // A short wait lets the store run out of patience with the lock quickly, so the download gives
    // up, and the other change begins waiting again, within the time of a test.
    configuration.lockWait = 50ms;
    setDefaultStoreConfiguration(configuration);
    job([&] { service->create(image(QStringLiteral("stored")), true); });
    const struct {
        const char* name;
        WriteKind kind;
        bool made;
    } cases[] = {{"download", WriteKind::refetchable, false}, {"user's own", WriteKind::usersOwn, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(store::Database::filePath(configuration)).constData(), &other), SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closeOther(other, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        auto outcome = std::make_shared<Recorder<QString>>();
        service->performReportingEnd<bool>([this, &c](const bool&) { service->create(image(QString::fromLatin1(c.name)), true); },
                                           [outcome](std::exception_ptr failure) {
                                               (*outcome)(failure ? describe(failure) : QStringLiteral("made"));
                                           },
                                           c.kind)
            .onNext(true);
        if (c.made) {
            // The message shows that the job has met the lock and is waiting. Without this step
            // the read below could happen before the job had even started, and would prove
            // nothing.
            ASSERT_TRUE(waitUntil([&] { return console.contains(QStringLiteral("a change waits for it")); }));
            // Reads go on on another thread while the change waits.
            EXPECT_EQ(ids(service->select<Image>()), QStringList{"stored"});
            EXPECT_EQ(outcome->size(), 0u);
        } else {
            // The lock is still held here, so the outcome has to be the failure. The rollback
            // below comes too late to help the download.
            ASSERT_TRUE(waitUntil([&] { return outcome->size() == 1; }));
            EXPECT_TRUE(outcome->values()[0].contains(QStringLiteral("locked"))) << outcome->values()[0].toStdString();
        }
        ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        // For the download this returns at once, its single outcome being there already. For the
        // user's own change it waits for the "made" that the released lock permits.
        ASSERT_TRUE(waitUntil([&] { return outcome->size() == 1; }));
        EXPECT_EQ(service->exists<Image>(QString::fromLatin1(c.name)), c.made);
    }
}

TEST_F(StorageServiceTest, PushesAfterTheServiceIsGoneAreDropped)
{
    // Keeps the sink half of the pair alone, so that it outlives the service. The job body reports
    // a failure if it runs at all.
    auto sink = service->perform<bool>([](const bool&) { ADD_FAILURE() << "ran without a service"; }).second;
    service.reset();
    sink.onNext(true);
}

TEST_F(StorageServiceTest, PluralJobsRunOncePerCollectionEvenWhenEmpty)
{
    Recorder<std::size_t> sizes;
    // The whole collection is one value and therefore one job, which is why an empty one still
    // records a size of 0. The pair further down is likewise one job, with 1 + 0 = 1 image.
    auto [errors, sink] = service->performWithPlural<Image>([&](const std::vector<Image>& images) {
        sizes(images.size());
        for (const Image& entity : images)
            service->create(entity, true);
    });
    sink.onNext({});
    sink.onNext({image(QStringLiteral("a")), image(QStringLiteral("b"))});
    auto [pairErrors, pairSink] = service->performWithPlural<Image>([&](const std::pair<std::vector<Image>, std::vector<Image>>& change) {
        sizes(change.first.size() + change.second.size());
    });
    pairSink.onNext({{image(QStringLiteral("a"))}, {}});
    settle();
    EXPECT_EQ(sizes.values(), (std::vector<std::size_t>{0, 2, 1}));
    // The two images come from the second push. The pair's job records a size and creates nothing.
    EXPECT_EQ(service->count<Image>(), 2);
}

TEST_F(StorageServiceTest, ExistsFollowsTheMatchingCount)
{
    Recorder<bool> values;
    const rx::Disposable subscription = service->exists<Image>(ImageQuery::isLiked(QStringLiteral("a"))).subscribe(std::ref(values));
    // The first value has to arrive before the write. Otherwise the stream could begin with the
    // image already liked, and the change from false to true would not be seen.
    ASSERT_TRUE(waitUntil([&] { return values.size() == 1; }));
    job([&] { service->create(image(QStringLiteral("a"), true), true); });
    ASSERT_TRUE(waitUntil([&] { return values.size() == 2; }));
    EXPECT_EQ(values.values(), (std::vector<bool>{false, true}));
    subscription.dispose();
}

// An empty stored means that no image exists beforehand, while an empty incoming or expected means
// an image without a like state.
struct LikeCase {
    const char* name;
    std::optional<bool> stored;
    std::optional<bool> incoming;
    bool keepingLikes;
    std::optional<bool> expected;
};

TEST_F(StorageServiceTest, CatalogueSavesKeepLikesThatOtherWritesOverwrite)
{
    const LikeCase cases[] = {
        {"download without like state", true, std::nullopt, true, true},
        {"download with like state", true, false, true, false},
        {"download of a new image", std::nullopt, std::nullopt, true, std::nullopt},
        {"rollback to no like state", true, std::nullopt, false, std::nullopt},
        {"unlike", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name);
        job([&] {
            // Tests whether the optional holds a value, not whether that value is true: a stored
            // false would be created as well. The write runs in the same job as the one below,
            // which must see it before it is committed.
            if (c.stored)
                service->create(image(id, c.stored), true);
            // The image arrives inside a collection, as catalogue lists deliver it.
            const Collection arrived = collection(QStringLiteral("c"), {image(id, c.incoming)});
            // With true stored and no like state arriving, the first branch keeps true while the
            // second clears it. With false arriving, both end in false, since a state that is
            // present wins.
            c.keepingLikes ? service->createKeepingLikes(arrived) : service->create(arrived, true);
        });
        EXPECT_EQ(service->select<Image>(id)->liked(), c.expected);
    }
}

// An entity type that no storage is made for, used to show that asking for its storage ends the
// process.
struct Ninth final : Entity {
    QString id() const override { return QStringLiteral("ninth"); }
};

TEST_F(StorageServiceTest, EachStoredTypeHasItsOwnStorage)
{
    EXPECT_NE(service->storage<Section>(), nullptr);
    EXPECT_NE(service->storage<Category>(), nullptr);
    EXPECT_NE(service->storage<Collection>(), nullptr);
    EXPECT_NE(service->storage<PreviewSegment>(), nullptr);
    EXPECT_NE(service->storage<Image>(), nullptr);
    EXPECT_NE(service->storage<Package>(), nullptr);
    EXPECT_NE(service->storage<Wallpaper>(), nullptr);
    EXPECT_NE(service->storage<Slot>(), nullptr);
    EXPECT_EQ(service->storage<Image>(), service->storage<Image>());
    // The death test runs the call in a child process and matches the text against its error
    // output, so this process goes on.
    EXPECT_DEATH(service->storage<Ninth>(), "Must implement");
}

TEST_F(StorageServiceTest, TheStoreIsOpenedWithSchemaVersionOne)
{
    EXPECT_EQ(defaultStoreConfiguration().schema.version(), 1);
    EXPECT_EQ(defaultStore()->path(), dirs.root() + QStringLiteral("/data/Velora/store.sqlite"));
}

} // namespace
} // namespace velora::test
