/*
 * Checks that work given to MainQueue runs on the main thread, later and never inside the posting
 * call, and that posting after the application has ended is harmless. The last check needs an
 * application to end, so a child process does it and reports through its exit code.
 */
#include "dispatch/MainQueue.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velora::dispatch;
using velora::test::waitUntil;
using namespace std::chrono_literals;

namespace {

TEST(MainQueue, WorkPostedFromAWorkerRunsOnTheMainThread)
{
    std::atomic<bool> workerIsMain{true};
    std::atomic<int> ran{0};
    bool asyncOnMain = false;
    bool afterOnMain = false;
    std::thread worker([&] {
        workerIsMain = MainQueue::isMainThread();
        MainQueue::async([&] {
            asyncOnMain = MainQueue::isMainThread();
            ++ran;
        });
        MainQueue::asyncAfter(0ms, [&] {
            afterOnMain = MainQueue::isMainThread();
            ++ran;
        });
    });
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return ran == 2; }));
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(asyncOnMain);
    EXPECT_TRUE(afterOnMain);
}

TEST(MainQueue, AsyncPostsEvenFromTheMainThread)
{
    ASSERT_TRUE(MainQueue::isMainThread());
    bool ran = false;
    MainQueue::async([&] { ran = true; });
    // Still false because the main thread has not gone back to handling events; an inline call
    // would have set it already.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(MainQueue, WorkPostedAfterTheApplicationEndedIsDropped)
{
    velora::test::ChildProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QStringLiteral(MAIN_QUEUE_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(20000));
    // A crash shows up here, while exit code 1 means the probe's first item never ran.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
}

} // namespace
