/*
 * Checks the player's small setting values: that they survive being written as JSON and read back,
 * that unknown or badly typed content is refused, and that intervals and defaults keep their exact
 * values. Reading gives a result that tests as false when the content is not accepted, so no
 * exception handling is needed.
 */
#include "Model/PlayerMode.h"
#include "Model/PlayerStatus.h"
#include "Model/RotateInterval.h"
#include "Model/RotateMode.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// Text that does not parse comes out as an empty object, which is refused as well. Samples must
// therefore be valid JSON, or they no longer test the field they were written for.
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(PlayerValues, EveryStatusRoundTrips)
{
    using State = PlayerStatus::State;
    // Covers each kind of status with awkward numbers: a date that must return exact to the
    // microsecond, fractions, zero and a negative remaining time.
    const std::vector<PlayerStatus> statuses{
        PlayerStatus::playing(Date::fromMicroseconds(1'765'000'000'123'457)),
        PlayerStatus::paused(0),
        PlayerStatus::paused(1234.5),
        PlayerStatus::suspended(State::wasPlaying, -12.25),
        PlayerStatus::suspended(State::wasPaused, 600),
        PlayerStatus::suspended(State::wasStopped, 3600),
    };
    for (const PlayerStatus& status : statuses) {
        // Through the text form too, as the settings store writes it.
        const QByteArray text = QJsonDocument(status.toJSON()).toJson();
        EXPECT_EQ(PlayerStatus::fromJSON(QJsonDocument::fromJson(text).object()), status) << text.constData();
    }
    // Fixes the number written for wasPaused, because settings already stored would be misread if
    // the numbering moved.
    EXPECT_EQ(PlayerStatus::suspended(State::wasPaused, 5).toJSON().value("state"), 1);
}

TEST(PlayerValues, EveryModeRoundTripsIncludingForced)
{
    for (RotateMode plain : {RotateMode::same(), RotateMode::oneAtTime(), RotateMode::fewAtTime()}) {
        EXPECT_EQ(RotateMode::fromJSON(plain.toJSON()), plain);
        // Forced wraps a plain mode that plain() gives back. Forcing an already forced mode
        // changes nothing, so wrappers never nest.
        const RotateMode forced = RotateMode::forced(plain);
        EXPECT_EQ(forced.value(), RotateMode::Case::forced);
        EXPECT_EQ(forced.plain(), plain);
        EXPECT_EQ(RotateMode::fromJSON(forced.toJSON()), forced);
        EXPECT_EQ(RotateMode::forced(forced), forced);
        EXPECT_NE(forced, plain);
    }
    // Two forced modes are equal only if the modes they wrap are.
    EXPECT_NE(RotateMode::forced(RotateMode::same()), RotateMode::forced(RotateMode::fewAtTime()));
    for (PlayerMode mode : {PlayerMode(PlayerMode::Case::ordered), PlayerMode(PlayerMode::Case::shuffled)})
        EXPECT_EQ(PlayerMode::fromJSON(mode.toJSON()), mode);
}

TEST(PlayerValues, UnknownContentIsRejected)
{
    // Covers missing fields, unknown words and wrong types. Values are not converted: "10" as text
    // is no number, 1.5 is no date, and state 3 lies outside the known ones.
    for (const char* text : {R"({})", R"({"status": "stopped", "remaining": 1})", R"({"status": "paused"})",
                             R"({"status": "paused", "remaining": "10"})", R"({"status": "playing"})",
                             R"({"status": "playing", "fireDate": 1.5})",
                             R"({"status": "suspended", "state": 3, "remaining": 1})",
                             R"({"status": "suspended", "state": "0", "remaining": 1})",
                             R"({"status": "suspended", "remaining": 1})"})
        EXPECT_FALSE(PlayerStatus::fromJSON(object(text))) << text;
    // A forced mode must name the mode it replaced, and that may not be forced itself, in line
    // with forced() never nesting.
    for (const char* text : {R"({})", R"({"mode": "sideways"})", R"({"mode": "forced"})",
                             R"({"mode": "forced", "replaced": "forced"})", R"({"mode": 1})"})
        EXPECT_FALSE(RotateMode::fromJSON(object(text))) << text;
    for (const char* text : {R"({})", R"({"mode": "random"})", R"({"mode": true})"})
        EXPECT_FALSE(PlayerMode::fromJSON(object(text))) << text;
}

TEST(PlayerValues, IntervalsAndDefaults)
{
    std::vector<double> seconds;
    for (RotateInterval interval : RotateInterval::allCases()) {
        seconds.push_back(interval.rawValue());
        EXPECT_EQ(RotateInterval::fromRawValue(interval.rawValue()), interval);
    }
    // Fixes both values and order, from 15 minutes (900) to 7 days (604800). Lookup takes exact
    // matches only, so 901 finds nothing although 900 is there.
    EXPECT_EQ(seconds, (std::vector<double>{900, 1800, 3600, 21600, 43200, 86400, 604800}));
    EXPECT_FALSE(RotateInterval::fromRawValue(901));
    EXPECT_FALSE(RotateInterval::fromRawValue(0));

    // The default status is paused with one whole default interval left, so the two defaults have
    // to change together.
    EXPECT_EQ(PlayerStatus::defaultValue(), PlayerStatus::paused(RotateInterval::defaultValue().rawValue()));
    EXPECT_EQ(RotateMode::defaultValue(), RotateMode::same());
    EXPECT_EQ(PlayerMode::defaultValue(), PlayerMode(PlayerMode::Case::ordered));
}
