/*
 * Checks the small value types around TrackerService and the way events reach a tracker. The
 * constants of Source, Item and AboutWindowAction are compared with their raw strings in both
 * directions, a Source is packed into a command's QVariantMap and read back, and rotate modes are
 * turned into number codes. The last test sends two events through FakeTrackerService from
 * different threads and reads them back as a list of variants. The tests share no state.
 */
#include "Analytics/TrackerService.h"
#include "support/FakeTrackerService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velora;
using Source = TrackerService::Source;
using Item = TrackerService::Item;
using AboutWindowAction = TrackerService::AboutWindowAction;

TEST(TrackerService, RawValuesGoBothWays)
{
    // The raw strings can't be derived from the constant names: libraryScreen is "Favorites" and
    // mainApp is "App". Spelling them out here means that renaming a constant is harmless, while
    // changing a string fails the test.
    const std::vector<std::pair<Source, const char*>> sources{
        {Source::auto_, "Auto"}, {Source::mainApp, "App"}, {Source::menuBar, "Menu Bar"},
        {Source::menuApp, "Menu App"}, {Source::rollScreen, "Roll"},
        {Source::libraryScreen, "Favorites"}, {Source::exploreScreen, "Explore"},
        {Source::collectionScreen, "Collection"}, {Source::categoryScreen, "Category"},
        {Source::preview, "Preview"}, {Source::onboardingScreen, "Onboarding"},
    };
    for (const auto& [source, raw] : sources) {
        EXPECT_EQ(source.rawValue(), QString::fromUtf8(raw));
        EXPECT_EQ(Source::fromRawValue(QString::fromUtf8(raw)), source) << raw;
    }
    const std::vector<std::pair<Item, const char*>> items{
        {Item::library, "Favorites"}, {Item::explore, "Explore"}, {Item::queue, "Roll"},
        {Item::account, "User Account"}, {Item::image, "Image"}, {Item::collection, "Collection"},
    };
    for (const auto& [item, raw] : items) {
        EXPECT_EQ(item.rawValue(), QString::fromUtf8(raw));
        EXPECT_EQ(Item::fromRawValue(QString::fromUtf8(raw)), item) << raw;
    }
    const std::vector<std::pair<AboutWindowAction, const char*>> actions{
        {AboutWindowAction::openWindow, "Opened"}, {AboutWindowAction::clickOxlune, "Oxlune"},
        {AboutWindowAction::clickVelora, "Velora"},
    };
    for (const auto& [action, raw] : actions) {
        EXPECT_EQ(action.rawValue(), QString::fromUtf8(raw));
        EXPECT_EQ(AboutWindowAction::fromRawValue(QString::fromUtf8(raw)), action) << raw;
    }
}

TEST(TrackerService, RawValueMatchingIsExact)
{
    // Near misses: wrong case, a space before or after, nothing at all, a word close to a
    // constant's name, and "User Account", which is a raw value of Item but not of Source.
    for (const char* text : {"menu app", "Menu App ", " Menu App", "MENU APP", "", "Library", "User Account"})
        EXPECT_EQ(Source::fromRawValue(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(Item::fromRawValue(QStringLiteral("Favorites ")), std::nullopt);
    EXPECT_EQ(AboutWindowAction::fromRawValue(QStringLiteral("opened")), std::nullopt);
}

TEST(TrackerService, SourceTravelsInCommandMetadata)
{
    // The extra parentheses around the map keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(Source(Source::libraryScreen).meta(),
              (QVariantMap{{QStringLiteral("source"), QStringLiteral("Favorites")}}));
    EXPECT_EQ(Source::fromMeta(Source(Source::libraryScreen).meta()), Source::libraryScreen);

    // The value must be a QString: the number 3 and a QByteArray holding "Roll" give nothing,
    // although QVariant could convert both to a string. Other keys next to "source" are ignored.
    const std::vector<std::pair<QVariantMap, std::optional<Source>>> cases{
        {{}, std::nullopt},
        {{{QStringLiteral("origin"), QStringLiteral("Roll")}}, std::nullopt},
        {{{QStringLiteral("source"), 3}}, std::nullopt},
        {{{QStringLiteral("source"), QByteArray("Roll")}}, std::nullopt},
        {{{QStringLiteral("source"), QStringLiteral("Library")}}, std::nullopt},
        {{{QStringLiteral("source"), QStringLiteral("Roll")}, {QStringLiteral("other"), 1}}, Source::rollScreen},
    };
    for (const auto& [meta, expected] : cases)
        EXPECT_EQ(Source::fromMeta(meta), expected) << meta.value(QStringLiteral("source")).toString().toStdString();
}

TEST(TrackerService, RotateModeCodes)
{
    // A forced mode has the code of the mode it wraps, so forced(fewAtTime()) gives 2 just as
    // fewAtTime() does.
    const std::vector<std::pair<RotateMode, int>> cases{
        {RotateMode::same(), 1}, {RotateMode::fewAtTime(), 2}, {RotateMode::oneAtTime(), 3},
        {RotateMode::forced(RotateMode::same()), 1}, {RotateMode::forced(RotateMode::fewAtTime()), 2},
        {RotateMode::forced(RotateMode::oneAtTime()), 3},
    };
    for (const auto& [mode, code] : cases)
        EXPECT_EQ(analyticsValue(mode), code);
}

TEST(TrackerService, EventsAreValuesThatCrossThreads)
{
    test::FakeTrackerService tracker;
    std::thread worker([&] {
        tracker.send(TrackerService::Append{.src = Source::preview, .clnId = QStringLiteral("c1"), .imgId = {}});
    });
    // Joining before the second send fixes the order: Append is events[0] and AppOpened is
    // events[1].
    worker.join();
    tracker.send(TrackerService::AppOpened{});
    const auto events = tracker.events();
    // Must stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(events.size(), 2u);
    const auto* append = std::get_if<TrackerService::Append>(&events[0]);
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(append->src, Source::preview);
    EXPECT_FALSE(append->imgId.has_value());
    EXPECT_TRUE(std::holds_alternative<TrackerService::AppOpened>(events[1]));
}
