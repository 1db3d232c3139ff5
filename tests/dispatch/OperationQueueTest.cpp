/*
 * Exercises OperationQueue's limit on running operations and the rule that each operation ends
 * once, with one completion, whether it ran, was cancelled or was still waiting when the queue
 * died. Latches hold operations in a known state, so the tests don't depend on sleeps. Plain
 * operations end when their body returns; HeldOperation stays executing until a test calls
 * finish(), which lets a test keep a slot occupied. Counters are read after the queue has drained
 * or been destroyed, except where a test looks at a state held in place.
 */
#include "dispatch/OperationQueue.h"
#include "Latch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace velora::dispatch;
using velora::test::Latch;

namespace {

// Starts its work in main() and leaves the ending to whoever holds it, like a download.
class HeldOperation : public Operation {
public:
    // Returning true keeps the operation executing after main() returns, so it holds its slot
    // until finish() is called.
    bool isAsynchronous() const override { return true; }
    Latch started{1};
    std::atomic<int> completions{0};

    HeldOperation()
    {
        setCompletionBlock([this] { ++completions; });
    }

protected:
    void main() override { started.countDown(); }
};

// Both counters are captured by reference and must outlive the operation.
std::shared_ptr<Operation> countingOperation(std::atomic<int>& bodies, std::atomic<int>& completions)
{
    auto operation = std::make_shared<Operation>([&bodies] { ++bodies; });
    operation->setCompletionBlock([&completions] { ++completions; });
    return operation;
}

TEST(OperationQueue, RunsAtMostTheMaximumAtOnceAndReachesIt)
{
    for (const int limit : {1, 2, 3}) {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(limit);
        // Opens only when as many bodies as the limit are inside together, which proves the limit
        // is reached. With limit 3, the first three of nine operations open it and the other six
        // pass straight through, since it never closes again.
        Latch full(limit);
        std::atomic<int> active{0};
        std::atomic<int> peak{0};
        std::atomic<bool> starved{false};
        for (int i = 0; i < 3 * limit; ++i) {
            queue.addOperation([&] {
                const int now = ++active;
                int seen = peak;
                // Raises peak to now unless it is already higher. A failed exchange reloads seen:
                // with now 2 and seen 1, if another thread has just stored 3, seen becomes 3 and
                // the loop ends.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
                if (!full.arriveAndWait())
                    starved = true;
                --active;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(peak, limit) << "limit " << limit;
        EXPECT_FALSE(starved) << "limit " << limit;
    }
}

TEST(OperationQueue, RaisingTheLimitStartsWaitingOperations)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Latch both(2);
    std::atomic<int> met{0};
    for (int i = 0; i < 2; ++i)
        queue.addOperation([&] {
            if (both.arriveAndWait())
                ++met;
        });
    // The first body waits for the second, which has no slot until this call. Without it the first
    // would give up after ten seconds and only the second would find the latch open, leaving met
    // at 1.
    queue.setMaxConcurrentOperationCount(2);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(met, 2);
}

TEST(OperationQueue, CancellingBeforeStartSkipsTheBodyButFinishes)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Latch gate(1);
    // Occupies the only slot, so the operation cancelled below is certain to be still waiting.
    queue.addOperation([&] { gate.wait(); });
    std::atomic<int> bodies{0}, completions{0};
    auto cancelled = countingOperation(bodies, completions);
    queue.addOperation(cancelled);
    std::atomic<int> laterBodies{0}, laterCompletions{0};
    queue.addOperation(countingOperation(laterBodies, laterCompletions));

    cancelled->cancel();
    gate.countDown();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(cancelled->isCancelled());
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_EQ(laterBodies, 1);
    EXPECT_EQ(laterCompletions, 1);
}

TEST(OperationQueue, AsynchronousOperationHoldsItsSlotUntilItFinishes)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto download = std::make_shared<HeldOperation>();
    queue.addOperation(download);
    std::atomic<int> bodies{0}, completions{0};
    queue.addOperation(countingOperation(bodies, completions));

    ASSERT_TRUE(download->started.wait());
    EXPECT_TRUE(download->isExecuting());
    EXPECT_EQ(bodies, 0);

    // The operation is finished from a thread outside the queue, and that must free the slot for
    // the one waiting.
    std::thread([&] { download->finish(); }).join();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(download->completions, 1);
}

// Waiting operations behind a download that ignores cancellation finish at once.
TEST(OperationQueue, CancelAllFinishesWaitingOperationsWithoutWaitingForASlot)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto download = std::make_shared<HeldOperation>();
    queue.addOperation(download);
    ASSERT_TRUE(download->started.wait());
    std::atomic<int> bodies{0};
    Latch completed(2);
    for (int i = 0; i < 2; ++i) {
        auto operation = std::make_shared<Operation>([&] { ++bodies; });
        operation->setCompletionBlock([&] { completed.countDown(); });
        queue.addOperation(operation);
    }

    queue.cancelAllOperations();
    // The download still holds the only slot, so these two completions can't come from a slot
    // becoming free.
    EXPECT_TRUE(completed.wait());
    // Cancelling only marks a running operation; it still needs finish() to end.
    EXPECT_FALSE(download->isFinished());
    EXPECT_TRUE(download->isCancelled());

    download->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(download->completions, 1);
}

TEST(OperationQueue, FinishRunsTheCompletionOnce)
{
    const struct {
        const char* name;
        std::function<void(Operation&)> end;
    } cases[] = {
        {"finish twice", [](Operation& op) { op.finish(); op.finish(); }},
        {"cancel then finish", [](Operation& op) { op.cancel(); op.finish(); }},
        {"finish then cancel", [](Operation& op) { op.finish(); op.cancel(); }},
        {"finish from four threads at once",
         [](Operation& op) {
             // Lines the four threads up so that their finish() calls overlap as closely as
             // possible.
             Latch ready(4);
             std::vector<std::thread> threads;
             for (int i = 0; i < 4; ++i)
                 threads.emplace_back([&] {
                     ready.arriveAndWait();
                     op.finish();
                 });
             for (auto& thread : threads)
                 thread.join();
         }},
    };
    for (const auto& c : cases) {
        OperationQueue queue;
        auto download = std::make_shared<HeldOperation>();
        queue.addOperation(download);
        ASSERT_TRUE(download->started.wait()) << c.name;
        c.end(*download);
        // The completion has to have run by the time this returns, as the count is read straight
        // after.
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(download->completions, 1) << c.name;
        EXPECT_TRUE(download->isFinished()) << c.name;
    }
}

TEST(OperationQueue, DestroyingTheQueueFinishesWhatNeverStarted)
{
    std::atomic<int> bodies{0}, completions{0};
    auto first = countingOperation(bodies, completions);
    auto second = countingOperation(bodies, completions);
    {
        OperationQueue queue;
        // With a limit of 0 nothing can start, so the destructor finds both operations waiting.
        queue.setMaxConcurrentOperationCount(0);
        queue.addOperation(first);
        queue.addOperation(second);
        // Adding the same operation again must not give it a second completion: the total stays 2,
        // not 3.
        queue.addOperation(first);
    }
    EXPECT_EQ(bodies, 0);
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(first->isCancelled() && first->isFinished());
    EXPECT_TRUE(second->isCancelled() && second->isFinished());
}

} // namespace
