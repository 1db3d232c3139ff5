/*
 * Tests SerialQueue and ConcurrentQueue for order, overlap, thread names and what happens to
 * pending work on destruction. Work items record what they see in locals of the test, which are
 * read only after a sync, a latch or the queue's destructor has shown that the items ran. That
 * ordering is what lets many of these locals be plain variables rather than atomics.
 */
#include "dispatch/ConcurrentQueue.h"
#include "dispatch/SerialQueue.h"
#include "Latch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velora::dispatch;
using velora::test::Latch;
using namespace std::chrono_literals;

namespace {

std::string currentThreadName()
{
    // Room for the 15 bytes a Linux thread name may have, plus the terminating null.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(SerialQueue, RunsWorkFromSeveralThreadsOneAtATimeInEachSendersOrder)
{
    constexpr int producers = 4;
    constexpr int perProducer = 500;
    SerialQueue queue("velora.test.fifo");
    std::vector<std::vector<int>> seen(producers);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offQueue{false};

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.async([&, p, i] {
                    // fetch_add returns the earlier value, so anything but 0 means another item is
                    // still inside.
                    if (inside.fetch_add(1) != 0)
                        overlapped = true;
                    if (!queue.isCurrent())
                        offQueue = true;
                    // No lock is needed as long as the queue runs one item at a time.
                    seen[p].push_back(i);
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Acts as a barrier: the producers are joined, so all their items are ahead of this one and
    // seen is complete when it returns.
    queue.sync([] {});

    std::vector<int> expected(perProducer);
    std::iota(expected.begin(), expected.end(), 0);
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ(seen[p], expected) << "producer " << p;
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, SyncRunsOnTheQueueAndInlineFromInsideIt)
{
    SerialQueue queue("velora.test.sync");
    bool onQueue = false;
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);

    Latch done(1);
    bool nestedRan = false;
    queue.async([&] {
        // Has to run inline, because the queue's one thread would otherwise wait for an item that
        // only it can run.
        queue.sync([&] { nestedRan = true; });
        done.countDown();
    });
    ASSERT_TRUE(done.wait()) << "sync from inside the queue deadlocked";
    EXPECT_TRUE(nestedRan);
}

TEST(SerialQueue, SyncRethrowsAndTheQueueGoesOn)
{
    SerialQueue queue("velora.test.throw");
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    bool ran = false;
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SerialQueue, KeepsTheLabelAndNamesItsThreadWithinFifteenBytes)
{
    // "velora.storage.working" has 22 bytes, so the thread gets the first 15, ending in the second
    // dot, while label() still returns all of it.
    const struct {
        std::string label;
        std::string threadName;
    } cases[] = {
        {"velora.io", "velora.io"},
        {"velora.storage.working", "velora.storage."},
        // "é" takes bytes 15 and 16: the name stops before it rather than split it.
        {"velora.abcdefg\xC3\xA9.queue", "velora.abcdefg"},
    };
    for (const auto& c : cases) {
        SerialQueue queue(c.label, Qos::Utility);
        std::string name;
        queue.sync([&] { name = currentThreadName(); });
        EXPECT_EQ(name, c.threadName);
        EXPECT_EQ(queue.label(), c.label);
        EXPECT_EQ(queue.qos(), Qos::Utility);
    }
}

TEST(SerialQueue, DestructorRunsQueuedWorkAndDropsDelayedWork)
{
    int ran = 0;
    bool delayedRan = false;
    Latch gate(1);
    {
        SerialQueue queue("velora.test.drain");
        // Holds the queue back so the thousand items pile up behind it. The gate opens just before
        // the scope ends, leaving the destructor to see the backlog through.
        queue.async([&] { gate.wait(); });
        for (int i = 0; i < 1000; ++i)
            queue.async([&] { ++ran; });
        queue.asyncAfter(1h, [&] { delayedRan = true; });
        gate.countDown();
    }
    EXPECT_EQ(ran, 1000);
    EXPECT_FALSE(delayedRan);
}

TEST(SerialQueue, AsyncAfterDeliversOnTheQueue)
{
    SerialQueue queue("velora.test.after");
    Latch done(1);
    bool onQueue = false;
    queue.asyncAfter(0s, [&] {
        onQueue = queue.isCurrent();
        done.countDown();
    });
    ASSERT_TRUE(done.wait());
    EXPECT_TRUE(onQueue);
}

// A service that owns its queue may be released by the last work item it queued; the queue
// is then destroyed on its own thread and must neither join itself nor drop the rest.
TEST(SerialQueue, SurvivesBeingReleasedByItsOwnWork)
{
    auto queue = std::make_shared<SerialQueue>("velora.test.self");
    Latch released(1);
    Latch laterRan(1);
    queue->async([owner = queue, &released] { released.wait(); });
    queue->async([&] { laterRan.countDown(); });
    // The first item now holds the last reference. This must come before the gate opens, or the
    // item could end first and the queue would be destroyed here, on the test's thread.
    queue.reset();
    released.countDown();
    EXPECT_TRUE(laterRan.wait());
}

TEST(ConcurrentQueue, RunsWorkInParallel)
{
    const struct {
        int threads;
        // A thread count of 0 must still give at least two threads, since both parties have to be
        // inside at once to meet.
        int parties;
    } cases[] = {{3, 3}, {0, 2}};
    for (const auto& c : cases) {
        std::atomic<int> met{0};
        Latch all(c.parties);
        {
            // The inner scope destroys the queue, which finishes its items before met is read.
            ConcurrentQueue queue("velora.test.pool", c.threads);
            for (int i = 0; i < c.parties; ++i)
                queue.async([&] {
                    if (all.arriveAndWait())
                        ++met;
                });
        }
        EXPECT_EQ(met, c.parties) << "threads " << c.threads;
    }
}

TEST(ConcurrentQueue, NamesItsThreadsAfterTheLabel)
{
    ConcurrentQueue queue("velora.network.mapping", 2);
    Latch done(1);
    std::string name;
    queue.async([&] {
        name = currentThreadName();
        done.countDown();
    });
    ASSERT_TRUE(done.wait());
    // The first 15 of the label's 22 bytes.
    EXPECT_EQ(name, "velora.network.");
    EXPECT_EQ(queue.label(), "velora.network.mapping");
}

} // namespace
