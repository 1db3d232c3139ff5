#include "FakeNetworkMonitor.h"
#include "foundation/NetworkReachability.h"
#include "rx/DisposeBag.h"
#include "rx/operators/Subscribe.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QNetworkInformation>
#include <QProcess>
#include <gtest/gtest.h>
#include <sched.h>
#include <vector>

namespace velora {
namespace {

// Moves this process into a network of its own, with no route out: a start at login before the
// network is up. As root, or where user namespaces are allowed.
bool ownNetwork()
{
    return ::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

bool ip(const QStringList& arguments)
{
    test::ChildProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The system's own monitor, as the program builds it: the route out comes up through a virtual
// pair after the start, and goes again.
TEST(NetworkReachability, ReportsTheNetworkComingUpAfterTheStartAndGoingDown)
{
    if (!ownNetwork())
        GTEST_SKIP() << "this process cannot have a network of its own";
    NetworkReachability reachability;
    EXPECT_FALSE(reachability.isReachable()) << "no route out at the start";
    std::vector<bool> changes;
    rx::DisposeBag bag;
    reachability.changes().subscribe([&changes](bool reachable) { changes.push_back(reachable); }).disposed(bag);

    ASSERT_TRUE(ip({"link", "add", "velora0", "type", "veth", "peer", "name", "velora1"}));
    ASSERT_TRUE(ip({"address", "add", "10.77.0.2/24", "dev", "velora0"}));
    ASSERT_TRUE(ip({"link", "set", "velora0", "up"}));
    ASSERT_TRUE(ip({"link", "set", "velora1", "up"}));
    ASSERT_TRUE(ip({"route", "add", "default", "via", "10.77.0.1"}));
    EXPECT_TRUE(test::waitUntil([&] { return !changes.empty(); })) << "the network came up unseen";
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_TRUE(reachability.isReachable());

    ASSERT_TRUE(ip({"route", "del", "default"}));
    EXPECT_TRUE(test::waitUntil([&] { return changes.size() == 2; })) << "the network went unseen";
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(reachability.isReachable());
}

// A monitor the test drives in place of the system's, so that this runs wherever the test runs:
// GLib's own monitors announce a change of availability alone, and every one must be heard.
TEST(NetworkReachabilityOverGlib, ReportsEveryLaterChangeOfTheNetwork)
{
    test::installFakeNetworkMonitor();
    NetworkReachability reachability;
    ASSERT_EQ(QNetworkInformation::instance()->backendName(), QStringLiteral("glib"));
    EXPECT_FALSE(reachability.isReachable()) << "the network is down at the start";
    std::vector<bool> changes;
    rx::DisposeBag bag;
    reachability.changes().subscribe([&changes](bool reachable) { changes.push_back(reachable); }).disposed(bag);

    for (const bool available : {true, false, true}) {
        test::setFakeNetworkAvailable(available);
        ASSERT_TRUE(test::waitUntil([&] { return !changes.empty() && changes.back() == available; }))
            << "the network " << (available ? "came up" : "went") << " unseen after " << changes.size() << " changes";
        EXPECT_EQ(reachability.isReachable(), available);
    }
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

} // namespace
} // namespace velora
