/*
 * Checks which name and typed properties ProductAnalyticsTracker gives an event, and in what order
 * it drives its client. The table test calls the static productAnalytics directly, so it needs
 * neither a tracker nor a client. The last test sends events through a real tracker to a fake
 * client that records its calls as lines of text, and compares the whole record. describe() serves
 * only the failure messages, where it makes the type of a value visible.
 */
#include "Analytics/ProductAnalyticsTracker.h"
#include "support/FakeProductAnalyticsClient.h"

#include <gtest/gtest.h>

using namespace velora;
using T = TrackerService;
using Source = T::Source;
using P = ProductAnalyticsProperties;
using V = ProductAnalyticsValue;

namespace {

const QString c1 = QStringLiteral("c1");
const QString i1 = QStringLiteral("i1");

// Makes the text alternative explicit. A char pointer also converts to bool, so a bare literal
// would be a doubtful way to fill a value that can hold either.
V s(const char* text) { return QString::fromUtf8(text); }

// Writes the type along with the value, because two property sets can differ in nothing else. Text
// is quoted, an integer ends in "i" and a floating-point number in "d": qint64(2) under "monitors"
// prints as monitors=2i, while 2.0 would print as 2.000000d.
std::string describe(const P& properties)
{
    std::string text;
    for (const auto& [key, value] : properties) {
        text += key.toStdString() + "=";
        std::visit([&](const auto& v) {
            using X = std::decay_t<decltype(v)>;
            // The branches must be chosen at compile time, as the lambda is built once for each
            // alternative and toStdString does not exist on a bool or a number. An alternative
            // added to the value type lands in the last branch and compiles only if std::to_string
            // takes it.
            if constexpr (std::is_same_v<X, QString>)
                text += "\"" + v.toStdString() + "\"";
            else if constexpr (std::is_same_v<X, bool>)
                text += v ? "true" : "false";
            else if constexpr (std::is_same_v<X, qint64>)
                text += std::to_string(v) + "i";
            else
                text += std::to_string(v) + "d";
        }, value);
        text += " ";
    }
    return text;
}

} // namespace

TEST(ProductAnalyticsTracker, EveryEventCaseWithTypedProperties)
{
    // The properties of an event without and with an image id. A missing image means no "image_id"
    // key, not an empty text.
    const P roll{{"source", s("Preview")}, {"_collection_id", s("c1")}};
    const P rollImage{{"source", s("Preview")}, {"_collection_id", s("c1")}, {"image_id", s("i1")}};
    // The number types matter: a viewedFor of 2 is expected as the double 2.0, while "monitors"
    // and "interval" are integers. The interval loses its fraction and is not rounded, so 900.7
    // gives 900. Here "shuffle" is the player mode as on or off and "roll_mode" the number of the
    // rotate mode, with forced(fewAtTime) giving 2 like fewAtTime itself. A space in a shared
    // address comes out as %20. The two preview events have names of their own, and the source of
    // SignUp is left out.
    const std::vector<std::tuple<T::Event, const char*, P>> cases{
        {T::Append{.src = Source::preview, .clnId = c1, .imgId = {}}, "Add To Roll", roll},
        {T::Append{.src = Source::preview, .clnId = c1, .imgId = i1}, "Add To Roll", rollImage},
        {T::Remove{.src = Source::preview, .clnId = c1, .imgId = i1}, "DeRoll Image", rollImage},
        {T::Remove{.src = Source::preview, .clnId = c1, .imgId = {}}, "DeRoll Collection", roll},
        {T::Set{.src = Source::preview, .clnId = c1, .imgId = i1, .count = 2}, "Set to Desktop",
         {{"source", s("Preview")}, {"_collection_id", s("c1")}, {"image_id", s("i1")}, {"monitors", qint64(2)}}},
        {T::Play{.src = Source::preview, .clnId = c1, .imgId = i1, .value = true}, "Play", rollImage},
        {T::Play{.src = Source::preview, .clnId = c1, .imgId = i1, .value = false}, "Pause", rollImage},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = i1, .value = true}, "Image Favorited", rollImage},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = i1, .value = false}, "Image Unfavorited", rollImage},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = {}, .value = true}, "Collection Favorited", roll},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = {}, .value = false}, "Collection Unfavorited", roll},
        {T::Skip{.src = Source::auto_, .clnId = c1, .imgId = i1, .count = 2, .player = PlayerMode::Case::shuffled,
                 .rotate = RotateMode::forced(RotateMode::fewAtTime()), .interval = 900.7},
         "Skip Image",
         {{"source", s("Auto")}, {"_collection_id", s("c1")}, {"image_id", s("i1")}, {"monitors", qint64(2)},
          {"shuffle", s("on")}, {"roll_mode", qint64(2)}, {"interval", qint64(900)}}},
        {T::Skip{.src = Source::menuBar, .clnId = c1, .imgId = i1, .count = 1, .player = PlayerMode::Case::ordered,
                 .rotate = RotateMode::oneAtTime(), .interval = 60},
         "Skip Image",
         {{"source", s("Menu Bar")}, {"_collection_id", s("c1")}, {"image_id", s("i1")}, {"monitors", qint64(1)},
          {"shuffle", s("off")}, {"roll_mode", qint64(3)}, {"interval", qint64(60)}}},
        {T::AutoLaunch{.allow = true}, "App to Startup", {{"allow", true}}},
        {T::SignUp{.source = Source::mainApp}, "Account Sign Up", {}},
        {T::TopMenuItemSelected{.item = T::Item::library}, "Top Menu Item Selected", {{"item", s("Favorites")}}},
        {T::Search{.term = QStringLiteral("fog")}, "Search", {{"search_term", s("fog")}}},
        {T::Share{.item = T::Item::collection, .source = Source::collectionScreen,
                  .url = QUrl(QStringLiteral("https://x.example/c/a b")), .destination = QStringLiteral("Mail"),
                  .clnId = c1, .imgId = {}},
         "Share",
         {{"item", s("Collection")}, {"source", s("Collection")}, {"url", s("https://x.example/c/a%20b")},
          {"destination", s("Mail")}, {"_collection_id", s("c1")}}},
        {T::Share{.item = T::Item::image, .source = Source::preview, .url = QUrl(QStringLiteral("https://x.example/i")),
                  .destination = QStringLiteral("Mail"), .clnId = c1, .imgId = i1},
         "Share",
         {{"item", s("Image")}, {"source", s("Preview")}, {"url", s("https://x.example/i")},
          {"destination", s("Mail")}, {"_collection_id", s("c1")}, {"image_id", s("i1")}}},
        {T::ImagePreview{.collection = c1, .image = i1, .slided = true}, "Image Preview",
         {{"_collection_id", s("c1")}, {"image_id", s("i1")}, {"slided", true}}},
        {T::SmallImagePreview{.collection = c1, .image = i1, .slided = false}, "Small Image Preview",
         {{"_collection_id", s("c1")}, {"image_id", s("i1")}, {"slided", false}}},
        {T::CollectionOpened{.source = Source::exploreScreen, .collection = c1, .category = {}, .viewedFor = 7.25},
         "Collection Opened", {{"source", s("Explore")}, {"_collection_id", s("c1")}, {"viewed_for", 7.25}}},
        {T::CollectionOpened{.source = Source::categoryScreen, .collection = c1, .category = QStringLiteral("k"),
                             .viewedFor = 2},
         "Collection Opened",
         {{"source", s("Category")}, {"_collection_id", s("c1")}, {"viewed_for", 2.0}, {"category_id", s("k")}}},
        {T::AboutWindow{.action = T::AboutWindowAction::openWindow}, "About Window", {{"action", s("Opened")}}},
        {T::RateViewIsShown{}, "Rater – Shown", {{"action", s("positive")}}},
        {T::RateViewIsClosed{}, "Rater – Shown", {{"action", s("negative")}}},
        {T::AppRated{}, "Rater – Store Rating", {{"action", s("positive")}}},
        {T::CancelledRateApp{}, "Rater – Store Rating", {{"action", s("negative")}}},
        {T::LeftFeedback{}, "Rater – QD Feedback", {{"action", s("positive")}}},
        {T::CancelledLeavingFeedback{}, "Rater – QD Feedback", {{"action", s("negative")}}},
        {T::FirstLaunch{}, "First Launch", {}},
        {T::SignIn{}, "Account Login", {}},
        {T::MenuAppOpened{}, "Menu App Opened", {}},
        {T::AppOpened{}, "App Opened", {}},
        {T::Logout{}, "Log Out", {}},
    };
    for (const auto& [event, name, properties] : cases) {
        const auto [actualName, actual] = ProductAnalyticsTracker::productAnalytics(event);
        // The names are decoded as UTF-8 because the "Rater" ones hold a dash outside ASCII.
        EXPECT_EQ(actualName, QString::fromUtf8(name));
        // Equality covers the held type as well as the value, so qint64(2) does not match 2.0.
        EXPECT_EQ(actual, properties) << name << "\n  got " << describe(actual) << "\n want " << describe(properties);
    }
}

// The table above spells the dash as a literal character, which is hard to tell from a hyphen by
// eye. The escape here pins the exact code point, so an edit that swaps in a hyphen in both the
// tracker and the table is still caught.
TEST(ProductAnalyticsTracker, RaterNamesCarryAnEnDash)
{
    EXPECT_EQ(ProductAnalyticsTracker::productAnalytics(T::RateViewIsShown{}).first,
              QString::fromUtf16(u"Rater \u2013 Shown"));
}

// Two events are sent so that a second "identify" or "initialise" would show. The plain mode
// expects four calls, the extension mode six, with a flush directly after each track and not one
// at the end.
TEST(ProductAnalyticsTracker, IdentifiesOnceAndFlushesOnlyInExtensionMode)
{
    for (const bool extensionMode : {false, true}) {
        // Each mode gets a new client and tracker, so the record starts empty and the tracker has
        // identified nobody yet. The test keeps its own share of the client to read the calls
        // afterwards.
        auto client = std::make_shared<test::FakeProductAnalyticsClient>();
        ProductAnalyticsTracker tracker(client, extensionMode);
        tracker.send(T::AppOpened{});
        tracker.send(T::Logout{});
        // The token is asked of the tracker, so a changed token needs no change here.
        QStringList expected{QStringLiteral("initialise ") + ProductAnalyticsTracker::token(),
                             QStringLiteral("identify device-1"), QStringLiteral("track App Opened")};
        if (extensionMode)
            expected << QStringLiteral("flush");
        expected << QStringLiteral("track Log Out");
        if (extensionMode)
            expected << QStringLiteral("flush");
        // Comparing the full list checks order and number together: a stray flush in the plain
        // mode fails just as a missing one does in the other.
        EXPECT_EQ(client->calls(), expected) << "extension mode " << extensionMode;
    }
}
