#include "foundation/KeychainSecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velora;

// Runs on a private session bus where nothing owns the Secret Service name.
TEST(KeychainSecretStore, WithoutTheSecretServiceSecretsLiveInMemoryAndOneLineSaysSo)
{
    test::ConsoleCapture capture;
    const auto store = KeychainSecretStore::standard();
    EXPECT_EQ(store->read("token"), std::nullopt);
    store->write("token", "secret-value");
    EXPECT_EQ(store->read("token"), QStringLiteral("secret-value"));
    store->write("token", "second");
    EXPECT_EQ(store->read("token"), QStringLiteral("second"));
    store->remove("token");
    EXPECT_EQ(store->read("token"), std::nullopt);

    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().front().contains("Secret Service is not available"));
    EXPECT_FALSE(capture.contains("secret-value"));
}
