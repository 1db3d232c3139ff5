/*
 * Checks how posted notifications reach subscribers: filtered by name and optionally by sender, on
 * the posting thread, and before post() returns. The subscriptions capture locals by reference, so
 * each test disposes them before it ends.
 */
#include "foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velora;

TEST(NotificationCenter, DeliversByNameAndSenderSynchronously)
{
    NotificationCenter center;
    // Senders are told apart by address; the values of these ints play no part.
    int senderA = 0;
    int senderB = 0;
    std::vector<QString> any, fromA;
    auto all = center.notifications(QStringLiteral("changed")).subscribe([&](const Notification& n) {
        any.push_back(n.userInfo.value(QStringLiteral("value")).toString());
    });
    auto onlyA = center.notifications(QStringLiteral("changed"), &senderA).subscribe([&](const Notification& n) {
        fromA.push_back(n.userInfo.value(QStringLiteral("value")).toString());
    });

    center.post(QStringLiteral("changed"), &senderA, {{QStringLiteral("value"), QStringLiteral("1")}});
    EXPECT_EQ(any.size(), 1u) << "a post is delivered before it returns";
    center.post(QStringLiteral("changed"), &senderB, {{QStringLiteral("value"), QStringLiteral("2")}});
    center.post(QStringLiteral("other"), &senderA, {{QStringLiteral("value"), QStringLiteral("3")}});
    // From here only the unfiltered subscription is left, so "4" reaches `any` but not `fromA`.
    // "3" reaches neither, as its name differs.
    onlyA.dispose();
    center.post(QStringLiteral("changed"), &senderA, {{QStringLiteral("value"), QStringLiteral("4")}});

    EXPECT_EQ(any, (std::vector<QString>{"1", "2", "4"}));
    EXPECT_EQ(fromA, (std::vector<QString>{"1"}));
    all.dispose();
}

TEST(NotificationCenter, RunsObserversOnThePostersThreadAndAllowsPostingFromThem)
{
    // This center is shared by the whole process, so a subscription left behind would outlive the
    // test's locals.
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    std::thread::id observedOn;
    int echoes = 0;
    auto echo = center.notifications(QStringLiteral("ping")).subscribe([&](const Notification&) {
        observedOn = std::this_thread::get_id();
        // Posting from inside an observer would hang if the center held a non-recursive lock
        // during delivery.
        center.post(QStringLiteral("pong"));
    });
    auto pong = center.notifications(QStringLiteral("pong")).subscribe([&](const Notification&) { ++echoes; });
    std::thread::id poster;
    std::thread([&] {
        poster = std::this_thread::get_id();
        // join() returns only after this post has finished, so the main thread can read the
        // results without further locking.
        center.post(QStringLiteral("ping"));
    }).join();
    EXPECT_EQ(observedOn, poster);
    EXPECT_EQ(echoes, 1);
    echo.dispose();
    pong.dispose();
}
