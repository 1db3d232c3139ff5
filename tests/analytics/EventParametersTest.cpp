/*
 * Checks the JSON object that eventParameters builds for a tracker event, and the text that
 * skipLabel and intervalText put into a skip's label. One table pairs events with the JSON they
 * must give; json() parses the expected text and the two objects are compared whole, so a missing,
 * extra or mistyped key fails. The later tests look closer at the "el" label: its JSON type, the
 * fields of a skip and the spelling of its interval. The last one changes the process-wide numeric
 * locale and has to put it back.
 */
#include "Analytics/EventParameters.h"

#include <QJsonDocument>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>

using namespace velora;
using T = TrackerService;
using Source = T::Source;

namespace {

// A malformed literal parses to a null document and so to an empty object. As the events here give
// at least "ec" and "ea", a typo in the expected text shows up as a mismatch and not as a parse
// error.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The collection id is expected under "cd2" and the image id under "cd1". Cases that pass {} for
// the image id expect no "cd1" key at all, not an empty one.
const QString c1 = QStringLiteral("c1");
const QString i1 = QStringLiteral("i1");

// Fixes the source and the ids and varies only what reaches the label. The count comes last
// because it has a default, although the label prints it first, as "monitors".
T::Skip skip(double interval, RotateMode rotate, PlayerMode player, int count = 2)
{
    return {.src = Source::auto_, .clnId = c1, .imgId = i1, .count = count, .player = player, .rotate = rotate,
            .interval = interval};
}

} // namespace

TEST(EventParameters, EveryEventCase)
{
    // For Remove and Like the image id picks the action: with i1 a Remove is "DeRoll Image",
    // without it "DeRoll Collection". The flag of Play and Like also goes into the action name and
    // leaves no "el", while shown and closed rate views share one action and differ only in "el".
    // The count of Set and the address of Share are given but appear nowhere in the expected JSON.
    const std::vector<std::pair<T::Event, const char*>> cases{
        {T::Append{.src = Source::preview, .clnId = c1, .imgId = {}},
         R"({"ec":"Usage Patterns","ea":"Add to Roll","cd":"Preview","cd2":"c1"})"},
        {T::Append{.src = Source::rollScreen, .clnId = c1, .imgId = i1},
         R"({"ec":"Usage Patterns","ea":"Add to Roll","cd":"Roll","cd1":"i1","cd2":"c1"})"},
        {T::Remove{.src = Source::menuBar, .clnId = c1, .imgId = i1},
         R"({"ec":"Usage Patterns","ea":"DeRoll Image","cd":"Menu Bar","cd1":"i1","cd2":"c1"})"},
        {T::Remove{.src = Source::menuBar, .clnId = c1, .imgId = {}},
         R"({"ec":"Usage Patterns","ea":"DeRoll Collection","cd":"Menu Bar","cd2":"c1"})"},
        {T::Set{.src = Source::preview, .clnId = c1, .imgId = i1, .count = 3},
         R"({"ec":"Usage Patterns","ea":"Set to Desktop","cd":"Preview","cd1":"i1","cd2":"c1"})"},
        {T::Play{.src = Source::menuApp, .clnId = c1, .imgId = i1, .value = true},
         R"({"ec":"Usage Patterns","ea":"Play","cd":"Menu App","cd1":"i1","cd2":"c1"})"},
        {T::Play{.src = Source::menuApp, .clnId = c1, .imgId = i1, .value = false},
         R"({"ec":"Usage Patterns","ea":"Pause","cd":"Menu App","cd1":"i1","cd2":"c1"})"},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = i1, .value = true},
         R"({"ec":"Usage Patterns","ea":"Image Favorited","cd":"Preview","cd1":"i1","cd2":"c1"})"},
        {T::Like{.src = Source::preview, .clnId = c1, .imgId = i1, .value = false},
         R"({"ec":"Usage Patterns","ea":"Image Unfavorited","cd":"Preview","cd1":"i1","cd2":"c1"})"},
        {T::Like{.src = Source::collectionScreen, .clnId = c1, .imgId = {}, .value = true},
         R"({"ec":"Usage Patterns","ea":"Collection Favorited","cd":"Collection","cd2":"c1"})"},
        {T::Like{.src = Source::collectionScreen, .clnId = c1, .imgId = {}, .value = false},
         R"({"ec":"Usage Patterns","ea":"Collection Unfavorited","cd":"Collection","cd2":"c1"})"},
        {skip(3600, RotateMode::oneAtTime(), PlayerMode::Case::shuffled),
         R"({"ec":"Usage Patterns","ea":"Skip Image","cd":"Auto","cd1":"i1","cd2":"c1",
             "el":"monitors:2//frequency:3600.0//shuffle:3//roll_mode:on"})"},
        {T::AutoLaunch{.allow = false}, R"({"ec":"Statistics","ea":"App to Startup","el":false})"},
        {T::AutoLaunch{.allow = true}, R"({"ec":"Statistics","ea":"App to Startup","el":true})"},
        {T::SignUp{.source = Source::onboardingScreen}, R"({"ec":"Account","ea":"Account Sign Up","cd":"Onboarding"})"},
        {T::TopMenuItemSelected{.item = T::Item::queue},
         R"({"ec":"Statistics","ea":"Top Menu Item Selected","el":"Roll"})"},
        {T::Search{.term = QStringLiteral("sea \"blue\"/green")},
         R"({"ec":"Statistics","ea":"Search","el":"sea \"blue\"/green"})"},
        {T::Share{.item = T::Item::image, .source = Source::preview, .url = QUrl(QStringLiteral("https://x.example/i")),
                  .destination = QStringLiteral("Mail"), .clnId = c1, .imgId = i1},
         R"({"ec":"Sharing","ea":"Share","el":"Mail","cd":"Preview","cd1":"i1","cd2":"c1"})"},
        {T::Share{.item = T::Item::collection, .source = Source::collectionScreen,
                  .url = QUrl(QStringLiteral("https://x.example/c")), .destination = QStringLiteral("Notes"),
                  .clnId = c1, .imgId = {}},
         R"({"ec":"Sharing","ea":"Share","el":"Notes","cd":"Collection","cd2":"c1"})"},
        {T::ImagePreview{.collection = c1, .image = i1, .slided = true},
         R"({"ec":"Usage Patterns","ea":"Image Preview","el":true,"cd1":"i1","cd2":"c1"})"},
        {T::SmallImagePreview{.collection = c1, .image = i1, .slided = false},
         R"({"ec":"Usage Patterns","ea":"Image Preview","el":false,"cd1":"i1","cd2":"c1"})"},
        {T::CollectionOpened{.source = Source::exploreScreen, .collection = c1, .category = {}, .viewedFor = 12.5},
         R"({"ec":"Usage Patterns","ea":"Collection Opened","el":12.5,"cd":"Explore","cd2":"c1"})"},
        {T::CollectionOpened{.source = Source::categoryScreen, .collection = c1, .category = QStringLiteral("k1"),
                             .viewedFor = 3},
         R"({"ec":"Usage Patterns","ea":"Collection Opened","el":3,"cd":"Category","cd2":"c1","cd3":"k1"})"},
        {T::AboutWindow{.action = T::AboutWindowAction::openWindow},
         R"({"ec":"Usage Patterns","ea":"Click Cross Promo - About"})"},
        {T::AboutWindow{.action = T::AboutWindowAction::clickOxlune},
         R"({"ec":"Usage Patterns","ea":"Click Cross Promo - About","el":"Oxlune"})"},
        {T::AboutWindow{.action = T::AboutWindowAction::clickVelora},
         R"({"ec":"Usage Patterns","ea":"Click Cross Promo - About","el":"Velora"})"},
        {T::RateViewIsShown{}, R"({"ec":"Usage Patterns","ea":"Rater - Shown","el":"positive"})"},
        {T::RateViewIsClosed{}, R"({"ec":"Usage Patterns","ea":"Rater - Shown","el":"negative"})"},
        {T::AppRated{}, R"({"ec":"Usage Patterns","ea":"Rater - Store Rating","el":"positive"})"},
        {T::CancelledRateApp{}, R"({"ec":"Usage Patterns","ea":"Rater - Store Rating","el":"negative"})"},
        {T::LeftFeedback{}, R"({"ec":"Usage Patterns","ea":"Rater - QD Feedback","el":"positive"})"},
        {T::CancelledLeavingFeedback{}, R"({"ec":"Usage Patterns","ea":"Rater - QD Feedback","el":"negative"})"},
        {T::FirstLaunch{}, R"({"ec":"Statistics","ea":"First Launch"})"},
        {T::SignIn{}, R"({"ec":"Account","ea":"Account Login"})"},
        {T::MenuAppOpened{}, R"({"ec":"Statistics","ea":"Menu App Opened"})"},
        {T::AppOpened{}, R"({"ec":"Statistics","ea":"App Opened"})"},
        {T::Logout{}, R"({"ec":"Account","ea":"Log Out"})"},
    };
    // The comparison takes no notice of key order, so the literals may list keys as they like, but
    // it does tell false from "false". The event's own JSON is printed on failure because the
    // expected text alone would not show which key differs.
    for (const auto& [event, expected] : cases) {
        const QJsonObject parameters = eventParameters(event);
        EXPECT_EQ(parameters, json(expected)) << expected << "\n got "
                                              << QJsonDocument(parameters).toJson(QJsonDocument::Compact).toStdString();
    }
}

// isBool, isDouble and isString look at the stored type and convert nothing, so a label turned
// into text on the way would fail here. The whole number 4 also has to stay a number, as JSON has
// a single numeric type.
TEST(EventParameters, LabelsKeepTheirJsonTypes)
{
    EXPECT_TRUE(eventParameters(T::AutoLaunch{.allow = false}).value(QStringLiteral("el")).isBool());
    EXPECT_TRUE(eventParameters(T::SmallImagePreview{.collection = c1, .image = i1, .slided = true})
                    .value(QStringLiteral("el"))
                    .isBool());
    EXPECT_TRUE(eventParameters(T::CollectionOpened{.source = Source::exploreScreen, .collection = c1, .category = {},
                                                    .viewedFor = 4})
                    .value(QStringLiteral("el"))
                    .isDouble());
    // A skip packs several values into one label, so even its numbers travel as text.
    EXPECT_TRUE(eventParameters(skip(900, RotateMode::same(), PlayerMode::Case::ordered)).value(QStringLiteral("el")).isString());
}

TEST(EventParameters, SkipLabels)
{
    // The "shuffle" field carries the number of the rotate mode (same 1, fewAtTime 2, oneAtTime 3)
    // and "roll_mode" tells shuffled (on) from ordered (off). A forced mode prints the number of
    // the mode it wraps, so forced(oneAtTime) gives 3. A count of 0 is printed like any other.
    const std::vector<std::pair<T::Skip, const char*>> cases{
        {skip(900, RotateMode::same(), PlayerMode::Case::ordered, 1),
         "monitors:1//frequency:900.0//shuffle:1//roll_mode:off"},
        {skip(0.5, RotateMode::fewAtTime(), PlayerMode::Case::shuffled, 3),
         "monitors:3//frequency:0.5//shuffle:2//roll_mode:on"},
        {skip(900.5, RotateMode::forced(RotateMode::same()), PlayerMode::Case::ordered, 2),
         "monitors:2//frequency:900.5//shuffle:1//roll_mode:off"},
        {skip(86400, RotateMode::forced(RotateMode::oneAtTime()), PlayerMode::Case::shuffled, 0),
         "monitors:0//frequency:86400.0//shuffle:3//roll_mode:on"},
    };
    for (const auto& [event, expected] : cases)
        EXPECT_EQ(skipLabel(event), QLatin1String(expected));
}

TEST(EventParameters, IntervalsPrintLikeFifteenDigitGeneralFormat)
{
    // At most fifteen significant digits are kept, so a third ends after fifteen threes. Plain
    // whole numbers gain ".0", but the exponent forms do not. The general format turns to an
    // exponent once the power of ten reaches the precision: 123456789012345 is about 1.2e14 and
    // stays plain, 1e15 becomes "1e+15". At the small end it does so below 1e-4, hence "1e-05".
    const std::vector<std::pair<double, const char*>> cases{
        {900, "900.0"},   {0.5, "0.5"},          {0, "0.0"},           {1.0 / 3, "0.333333333333333"},
        {1e15, "1e+15"},  {123456789012345, "123456789012345.0"},     {1e-5, "1e-05"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(intervalText(seconds), QLatin1String(expected)) << seconds;
}

// Qt takes the C library's locale from the environment; a German one must not turn the
// decimal point into a comma.
TEST(EventParameters, IntervalsIgnoreADecimalCommaLocale)
{
    // A null locale only asks for the current one. The answer is copied at once, since the next
    // setlocale call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // This is the control: the C library prints the same number under the same locale. Without its
    // comma the test would pass even if the German locale had no effect.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.15g", 900.5);
    const QString text = intervalText(900.5);
    // Restored before the checks, as the locale belongs to the whole process and later tests must
    // not inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(printed, "900,5"); // the fault this guards against
    EXPECT_EQ(text, QLatin1String("900.5"));
}
