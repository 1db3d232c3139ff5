/*
 * Checks how the rotation and player settings are written to the store and read back through
 * SettingKeeperProtocol. Tests write either through the keeper or, to plant odd data, straight
 * into the store under the same keys, and then read through the keeper. Whatever cannot be
 * understood reads as that setting's default and raises no error.
 */
#include "SettingsFixture.h"

#include "Model/RotateInterval.h"

using namespace velora;

class SettingKeeperTest : public test::SettingsFixture {
protected:
    // Resolved on each call, so it follows defaults if restart() puts another object there.
    SettingKeeperProtocol& keeper() { return *defaults; }
    const double defaultInterval = RotateInterval::defaultValue().rawValue();
};

TEST_F(SettingKeeperTest, AFreshInstallationReadsTheDefaults)
{
    EXPECT_EQ(keeper().rotateMode(), RotateMode::defaultValue());
    EXPECT_EQ(keeper().rotateInterval(), defaultInterval);
    EXPECT_EQ(keeper().playerStatus(), PlayerStatus::defaultValue());
    EXPECT_EQ(keeper().playerMode(), PlayerMode::defaultValue());
}

TEST_F(SettingKeeperTest, ValuesSurviveARestart)
{
    // The date ends in 457 microseconds, which would be lost if it were stored in milliseconds.
    const std::vector<PlayerStatus> statuses{
        PlayerStatus::playing(Date::fromMicroseconds(1'700'000'000'123'457)),
        PlayerStatus::paused(12.5),
        PlayerStatus::suspended(PlayerStatus::State::wasPaused, 3),
    };
    for (const PlayerStatus& status : statuses) {
        keeper().setRotateMode(RotateMode::forced(RotateMode::fewAtTime()));
        keeper().setRotateInterval(900);
        keeper().setPlayerStatus(status);
        keeper().setPlayerMode(PlayerMode::Case::shuffled);
        restart();
        EXPECT_EQ(keeper().rotateMode(), RotateMode::forced(RotateMode::fewAtTime()));
        EXPECT_EQ(keeper().rotateInterval(), 900);
        EXPECT_EQ(keeper().playerStatus(), status);
        EXPECT_EQ(keeper().playerMode(), PlayerMode(PlayerMode::Case::shuffled));
    }
}

TEST_F(SettingKeeperTest, AnIntervalOfZeroOrLessReadsAsTheDefault)
{
    // Zero itself counts as unset, while 0.5 is kept, so the bound is strictly above zero and
    // fractions are allowed.
    const std::pair<double, double> cases[] = {{-5, defaultInterval}, {0, defaultInterval}, {900, 900}, {0.5, 0.5}};
    for (const auto& [stored, read] : cases) {
        keeper().setRotateInterval(stored);
        EXPECT_EQ(keeper().rotateInterval(), read) << stored;
    }
    // A whole number is accepted for this floating-point setting, but text is not converted, even
    // when it spells a number.
    store->setObject("rotateInterval", qint64(1800));
    EXPECT_EQ(keeper().rotateInterval(), 1800);
    store->setObject("rotateInterval", QStringLiteral("1800"));
    EXPECT_EQ(keeper().rotateInterval(), defaultInterval);
}

TEST_F(SettingKeeperTest, UnreadableStoredValuesReadAsTheDefaults)
{
    keeper().setRotateMode(RotateMode::oneAtTime());
    keeper().setPlayerMode(PlayerMode::Case::shuffled);
    keeper().setPlayerStatus(PlayerStatus::paused(1));

    // An unknown mode name, a bare string where a dictionary belongs, and a status refused as a
    // whole for its state although its remaining time is a number. The results must be the
    // defaults, not the good values written just before.
    store->setObject("rotateMode", QVariantMap{{"mode", QStringLiteral("sideways")}});
    store->setObject("playerMode", QStringLiteral("shuffled"));
    store->setObject("playerStatus", QVariantMap{{"status", QStringLiteral("suspended")}, {"state", qint64(7)},
                                                 {"remaining", 1.0}});
    EXPECT_EQ(keeper().rotateMode(), RotateMode::defaultValue());
    EXPECT_EQ(keeper().playerMode(), PlayerMode::defaultValue());
    EXPECT_EQ(keeper().playerStatus(), PlayerStatus::defaultValue());
}

TEST_F(SettingKeeperTest, ValuesAreKeptAsTheDictionariesOfTheirJsonForm)
{
    keeper().setPlayerMode(PlayerMode::Case::shuffled);
    // Pins the stored shape, since settings already saved in this form have to stay readable.
    EXPECT_EQ(store->value<QVariantMap>("playerMode"), (QVariantMap{{"mode", QStringLiteral("shuffled")}}));
}
