/*
 * Checks that setting a token equal to the stored one causes no write to the secret store and no
 * value for subscribers. A counting store wraps a MemorySecretStore underneath UserDefaults, while
 * a subscription collects what is published.
 */
#include "Preferences/RxPreferences.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velora;

namespace {

// Counts what reaches the secret store.
class CountingSecretStore final : public SecretStore {
public:
    rx::Observable<std::optional<QString>> read(const QString& key) override { return memory.read(key); }
    rx::Observable<bool> write(const QString& key, const std::optional<QString>& secret) override
    {
        ++writes;
        return memory.write(key, secret);
    }

    MemorySecretStore memory;
    int writes = 0;
};

TEST(TokenStore, WritingTheStoredValueNeitherRewritesNorPublishes)
{
    test::TemporaryXdgDirs dirs;
    auto secrets = std::make_shared<CountingSecretStore>();
    auto preferences = UserDefaults::create(std::make_shared<DefaultsStore>(dirs.root() + "/defaults.json"), secrets);
    std::vector<std::optional<QString>> published;
    const auto subscription = preferences->reactive()->token().asObservable().subscribe(
        [&](const std::optional<QString>& token) { published.push_back(token); });
    // Creating the preferences and subscribing may already have written or published something, so
    // only what follows counts.
    const auto writesBefore = secrets->writes;
    published.clear();

    const std::optional<QString> none;
    for (const std::optional<QString>& token : {std::optional<QString>("t1"), std::optional<QString>("t1"), none, none,
                                                 std::optional<QString>("t2"), std::optional<QString>("t2")})
        preferences->setToken(token);

    // Six calls make three changes: to t1, to none, to t2. The second call of each pair repeats
    // the stored value, and clearing counts as a change.
    EXPECT_EQ(secrets->writes - writesBefore, 3);
    EXPECT_EQ(published, (std::vector<std::optional<QString>>{QString("t1"), none, QString("t2")}));
    subscription.dispose();
}

} // namespace
