/*
 * Maps each event type to the short measurement keys sent to the collector. A visitor picks the
 * overload for the event's type and fills a plain struct, which then becomes JSON with the absent
 * fields left out. Small builders supply the shapes that several events share. Two text helpers
 * format the composite label of a skip event, including its interval, independently of the user's
 * locale.
 */
#include "EventParameters.h"

#include <charconv>
#include <optional>

namespace velora {

namespace {

using T = TrackerService;

const QString kUsagePatterns = QStringLiteral("Usage Patterns");
const QString kStatistics = QStringLiteral("Statistics");
const QString kAccount = QStringLiteral("Account");

// The mappings fill this with designated initialisers, which must follow the declaration order.
// Moving a member breaks those that name it.
struct Parameters {
    QString category = {};
    QString action = {};
    // Undefined means that there is no label, which keeps it apart from false or an empty string,
    // both of which are real labels.
    QJsonValue label = QJsonValue::Undefined;
    std::optional<QString> screen = {};
    std::optional<QString> image = {};       // cd1
    std::optional<QString> collection = {};  // cd2
    std::optional<QString> categoryId = {};  // cd3

    // Category and action are written in every case, the rest only when set.
    QJsonObject toJson() const
    {
        QJsonObject json{{QStringLiteral("ec"), category}, {QStringLiteral("ea"), action}};
        if (screen)
            json.insert(QStringLiteral("cd"), *screen);
        // Tests for presence, not truth: an AutoLaunch event with allow false must still send
        // "el":false.
        if (!label.isUndefined())
            json.insert(QStringLiteral("el"), label);
        if (image)
            json.insert(QStringLiteral("cd1"), *image);
        if (collection)
            json.insert(QStringLiteral("cd2"), *collection);
        if (categoryId)
            json.insert(QStringLiteral("cd3"), *categoryId);
        return json;
    }
};

// A rating prompt event: one action per pair, "positive" or "negative" in the label.
Parameters rater(const char* action, bool positive)
{
    // The action stays the same for both outcomes, so the label is the only thing that separates
    // them.
    return {.category = kUsagePatterns, .action = QString::fromUtf8(action),
            .label = positive ? QStringLiteral("positive") : QStringLiteral("negative")};
}

Parameters plain(const QString& category, const char* action)
{
    return {.category = category, .action = QString::fromUtf8(action)};
}

// Shared by the events that act on a collection or on one image in it. Without an imgId, "cd1" is
// left out and the event stands for the whole collection.
Parameters roll(const char* action, T::Source src, const QString& clnId, const std::optional<QString>& imgId)
{
    return {.category = kUsagePatterns, .action = QString::fromUtf8(action), .screen = src.rawValue(),
            .image = imgId, .collection = clnId};
}

// One overload per event type, chosen at compile time. An event type that no overload accepts does
// not compile, so a new event needs its mapping here.
struct Mapping {
    Parameters operator()(const T::Append& e) const { return roll("Add to Roll", e.src, e.clnId, e.imgId); }
    Parameters operator()(const T::Remove& e) const
    {
        // The presence of an image id alone decides the action name; the collection id is sent
        // either way.
        return roll(e.imgId ? "DeRoll Image" : "DeRoll Collection", e.src, e.clnId, e.imgId);
    }
    Parameters operator()(const T::Set& e) const { return roll("Set to Desktop", e.src, e.clnId, e.imgId); }
    Parameters operator()(const T::Play& e) const { return roll(e.value ? "Play" : "Pause", e.src, e.clnId, e.imgId); }
    Parameters operator()(const T::Like& e) const
    {
        // Two choices give four names: with an image id and value false the action is "Image
        // Unfavorited", and without an image id and value true it is "Collection Favorited".
        const char* action = e.imgId ? (e.value ? "Image Favorited" : "Image Unfavorited")
                                     : (e.value ? "Collection Favorited" : "Collection Unfavorited");
        return roll(action, e.src, e.clnId, e.imgId);
    }
    Parameters operator()(const T::Skip& e) const
    {
        Parameters p = roll("Skip Image", e.src, e.clnId, e.imgId);
        // The playback settings have no keys of their own here, so they are packed into the one
        // label.
        p.label = skipLabel(e);
        return p;
    }
    Parameters operator()(const T::AutoLaunch& e) const { return {.category = kStatistics, .action = QStringLiteral("App to Startup"), .label = e.allow}; }
    Parameters operator()(const T::SignUp& e) const
    {
        Parameters p = plain(kAccount, "Account Sign Up");
        p.screen = e.source.rawValue();
        return p;
    }
    Parameters operator()(const T::TopMenuItemSelected& e) const
    {
        return {.category = kStatistics, .action = QStringLiteral("Top Menu Item Selected"), .label = e.item.rawValue()};
    }
    Parameters operator()(const T::Search& e) const { return {.category = kStatistics, .action = QStringLiteral("Search"), .label = e.term}; }
    Parameters operator()(const T::Share& e) const
    {
        // The label names where the item was shared to, while the screen is where in the program
        // the sharing began.
        return {.category = QStringLiteral("Sharing"), .action = QStringLiteral("Share"), .label = e.destination,
                .screen = e.source.rawValue(), .image = e.imgId, .collection = e.clnId};
    }
    Parameters operator()(const T::ImagePreview& e) const { return preview(e.collection, e.image, e.slided); }
    // Both previews report alike; only the product tracker tells them apart.
    Parameters operator()(const T::SmallImagePreview& e) const { return preview(e.collection, e.image, e.slided); }
    Parameters operator()(const T::CollectionOpened& e) const
    {
        // A collection opened outside a category has no categoryId, and "cd3" is then omitted.
        return {.category = kUsagePatterns, .action = QStringLiteral("Collection Opened"), .label = e.viewedFor,
                .screen = e.source.rawValue(), .collection = e.collection, .categoryId = e.category};
    }
    Parameters operator()(const T::AboutWindow& e) const
    {
        Parameters p = plain(kUsagePatterns, "Click Cross Promo - About");
        // Opening the window is sent without a label; the other actions in it are told apart by
        // their label.
        if (e.action != T::AboutWindowAction::openWindow)
            p.label = e.action.rawValue();
        return p;
    }
    Parameters operator()(const T::RateViewIsShown&) const { return rater("Rater - Shown", true); }
    // Closing the prompt uses the same action as showing it, with the negative label. The next two
    // pairs work the same way.
    Parameters operator()(const T::RateViewIsClosed&) const { return rater("Rater - Shown", false); }
    Parameters operator()(const T::AppRated&) const { return rater("Rater - Store Rating", true); }
    Parameters operator()(const T::CancelledRateApp&) const { return rater("Rater - Store Rating", false); }
    Parameters operator()(const T::LeftFeedback&) const { return rater("Rater - QD Feedback", true); }
    Parameters operator()(const T::CancelledLeavingFeedback&) const { return rater("Rater - QD Feedback", false); }
    Parameters operator()(const T::FirstLaunch&) const { return plain(kStatistics, "First Launch"); }
    Parameters operator()(const T::SignIn&) const { return plain(kAccount, "Account Login"); }
    Parameters operator()(const T::MenuAppOpened&) const { return plain(kStatistics, "Menu App Opened"); }
    Parameters operator()(const T::AppOpened&) const { return plain(kStatistics, "App Opened"); }
    Parameters operator()(const T::Logout&) const { return plain(kAccount, "Log Out"); }

    // The label is the Boolean slided itself, not text, so it appears in the JSON as true or
    // false.
    static Parameters preview(const QString& collection, const QString& image, bool slided)
    {
        return {.category = kUsagePatterns, .action = QStringLiteral("Image Preview"), .label = slided,
                .image = image, .collection = collection};
    }
};

} // namespace

QJsonObject eventParameters(const TrackerService::Event& event)
{
    // The Undefined label never leaves this file, since toJson drops it.
    return std::visit(Mapping{}, event).toJson();
}

QString intervalText(double seconds)
{
    // Not snprintf: Qt sets the C library's locale from the environment, which would write a
    // decimal comma in German.
    char buffer[64];
    // to_chars ignores the locale. General format with 15 significant digits drops trailing zeros,
    // writing 300 as "300" and 0.5 as "0.5", and fits easily in the buffer.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buffer, error == std::errc() ? end - buffer : 0);
    // Makes a whole number recognisable as a floating-point value: "300" becomes "300.0". Text
    // with an exponent, such as "1e+20", is left alone because a suffix would spoil it.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

QString skipLabel(const TrackerService::Skip& skip)
{
    // Two monitors, 300 seconds and a shuffled player give
    // "monitors:2//frequency:300.0//shuffle:", then the rotation code, then "//roll_mode:on". The
    // player mode thus goes under roll_mode, and the rotation under shuffle. Passing all four
    // strings to one arg call fills the places in a single pass.
    return QStringLiteral("monitors:%1//frequency:%2//shuffle:%3//roll_mode:%4")
        .arg(QString::number(skip.count), intervalText(skip.interval), QString::number(analyticsValue(skip.rotate)),
             skip.player == PlayerMode::Case::shuffled ? QStringLiteral("on") : QStringLiteral("off"));
}

} // namespace velora
