#include "foundation/Console.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/Fatal.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"
#include "support/TestSupport.h"
#include "support/UnaddressedSessionBus.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace velora;

TEST(Date, KeepsMicrosecondsThroughConversions)
{
    const auto a = Date::fromMicroseconds(1'700'000'000'123'456);
    const auto b = a.addingMicroseconds(1);
    EXPECT_LT(a, b);
    EXPECT_EQ(b.timeIntervalSince(a), 1e-6);
    EXPECT_EQ(Date::fromSeconds(a.secondsSinceEpoch()).microseconds(), a.microseconds());
    EXPECT_LT(Date::distantPast(), Date::fromMicroseconds(0));
    EXPECT_EQ(Date::distantPast().toDateTime().date().year(), 1);
}

TEST(Paths, FollowTheXdgEnvironment)
{
    test::TemporaryXdgDirs dirs;
    EXPECT_EQ(paths::configDir(), dirs.root() + "/config/Velora");
    EXPECT_EQ(paths::dataDir(), dirs.root() + "/data/Velora");
    EXPECT_EQ(paths::cacheDir(), dirs.root() + "/cache/Velora");
    EXPECT_TRUE(QDir(paths::cacheDir()).exists());
}

TEST(Console, LinesReachTheCapture)
{
    test::ConsoleCapture capture;
    console("Received error boom");
    EXPECT_EQ(capture.lines(), QStringList{"Received error boom"});
}

TEST(Error, DescribeGivesTheMessage)
{
    EXPECT_EQ(describe(std::make_exception_ptr(Error("broken"))), "broken");
    EXPECT_EQ(describe({}), "");
}

TEST(FatalDeathTest, PrintsAndAborts)
{
    EXPECT_DEATH(fatal("Must override"), "Must override");
}

TEST(SessionBus, WithoutAnAddressNothingIsDialled)
{
    const test::UnaddressedSessionBus unaddressed;
    EXPECT_FALSE(sessionBus().isConnected());
    EXPECT_EQ(unaddressed.dials(), 0);
}
