/*
 * Translates events into a name with typed properties and hands them to a product-analytics
 * client. The constructor prepares the client and fixes its identity, after which each event goes
 * through a visitor and on to track. The names and keys are separate from the collector's
 * measurement parameters, so a change to one mapping does not carry over to the other. In
 * extension mode a flush follows each event.
 */
#include "ProductAnalyticsTracker.h"

namespace velora {

namespace {

using T = TrackerService;
using Properties = ProductAnalyticsProperties;
using Result = std::pair<QString, Properties>;

const QString kSource = QStringLiteral("source");
const QString kMonitors = QStringLiteral("monitors");
// The leading underscore is part of the key as sent, unlike in the image key below.
const QString kCollectionId = QStringLiteral("_collection_id");
const QString kImageId = QStringLiteral("image_id");
// The opposite pairing to the collector's skip label, kept as the service knows it.
const QString kPlayer = QStringLiteral("shuffle");
// Carries the rotation code as a number, not an on or off text.
const QString kRotate = QStringLiteral("roll_mode");
const QString kInterval = QStringLiteral("interval");
const QString kAction = QStringLiteral("action");

// The base set for events about a collection or one of its images. Callers add their own keys with
// emplace, which leaves an existing key untouched, so a key already set here cannot be overridden
// that way.
Properties roll(T::Source src, const QString& clnId, const std::optional<QString>& imgId)
{
    Properties p{{kSource, src.rawValue()}, {kCollectionId, clnId}};
    // For a whole collection the key is absent rather than empty.
    if (imgId)
        p.emplace(kImageId, *imgId);
    return p;
}

Result rater(const QString& name, bool positive)
{
    // Both outcomes share one event name and differ only in the action property.
    return {name, {{kAction, positive ? QStringLiteral("positive") : QStringLiteral("negative")}}};
}

// Takes the properties by value, so callers can move a finished map in; events without details use
// the empty default.
Result named(const char* name, Properties properties = {}) { return {QString::fromUtf8(name), std::move(properties)}; }

// One overload per event type, as std::visit requires. A new event type has to be handled here as
// well as in the collector's mapping.
struct Mapping {
    Result operator()(const T::Append& e) const { return named("Add To Roll", roll(e.src, e.clnId, e.imgId)); }
    Result operator()(const T::Remove& e) const
    {
        return named(e.imgId ? "DeRoll Image" : "DeRoll Collection", roll(e.src, e.clnId, e.imgId));
    }
    Result operator()(const T::Set& e) const
    {
        Properties p = roll(e.src, e.clnId, e.imgId);
        // The cast selects the integer alternative of the value variant explicitly. The monitor
        // count is sent here, while the collector's "Set to Desktop" event leaves it out.
        p.emplace(kMonitors, qint64(e.count));
        return named("Set to Desktop", std::move(p));
    }
    Result operator()(const T::Play& e) const { return named(e.value ? "Play" : "Pause", roll(e.src, e.clnId, e.imgId)); }
    Result operator()(const T::Like& e) const
    {
        const char* name = e.imgId ? (e.value ? "Image Favorited" : "Image Unfavorited")
                                   : (e.value ? "Collection Favorited" : "Collection Unfavorited");
        return named(name, roll(e.src, e.clnId, e.imgId));
    }
    Result operator()(const T::Skip& e) const
    {
        // Each playback setting becomes a property of its own, where the collector gets them
        // packed into one label.
        Properties p = roll(e.src, e.clnId, e.imgId);
        p.emplace(kMonitors, qint64(e.count));
        p.emplace(kPlayer, e.player == PlayerMode::Case::shuffled ? QStringLiteral("on") : QStringLiteral("off"));
        p.emplace(kRotate, qint64(analyticsValue(e.rotate)));
        // The cast drops any fraction of a second: 90.5 would go out as 90, while the collector's
        // label would keep "90.5".
        p.emplace(kInterval, qint64(e.interval));
        return named("Skip Image", std::move(p));
    }
    // Kept as a Boolean, so the client receives a typed value and not the text "true".
    Result operator()(const T::AutoLaunch& e) const { return named("App to Startup", {{QStringLiteral("allow"), e.allow}}); }
    Result operator()(const T::SignUp&) const { return named("Account Sign Up"); }
    Result operator()(const T::TopMenuItemSelected& e) const
    {
        return named("Top Menu Item Selected", {{QStringLiteral("item"), e.item.rawValue()}});
    }
    Result operator()(const T::Search& e) const { return named("Search", {{QStringLiteral("search_term"), e.term}}); }
    Result operator()(const T::Share& e) const
    {
        // The common keys come first, then what was shared, its address and the destination. The
        // collector receives neither the item nor the address.
        Properties p = roll(e.source, e.clnId, e.imgId);
        p.emplace(QStringLiteral("item"), e.item.rawValue());
        // Full encoding percent-encodes spaces and non-ASCII characters, so the property is plain
        // ASCII.
        p.emplace(QStringLiteral("url"), e.url.toString(QUrl::FullyEncoded));
        p.emplace(QStringLiteral("destination"), e.destination);
        return named("Share", std::move(p));
    }
    Result operator()(const T::ImagePreview& e) const { return named("Image Preview", preview(e.collection, e.image, e.slided)); }
    Result operator()(const T::SmallImagePreview& e) const
    {
        return named("Small Image Preview", preview(e.collection, e.image, e.slided));
    }
    Result operator()(const T::CollectionOpened& e) const
    {
        Properties p{{kSource, e.source.rawValue()},
                     {kCollectionId, e.collection},
                     {QStringLiteral("viewed_for"), e.viewedFor}};
        // A collection opened outside a category sends no category_id at all.
        if (e.category)
            p.emplace(QStringLiteral("category_id"), *e.category);
        return named("Collection Opened", std::move(p));
    }
    // The action is sent for opening the window too, where the collector's mapping leaves its
    // label out.
    Result operator()(const T::AboutWindow& e) const { return named("About Window", {{kAction, e.action.rawValue()}}); }
    // These names contain an en dash, while the collector's actions use a hyphen. They are
    // different strings, so changing the character would start a new event name.
    Result operator()(const T::RateViewIsShown&) const { return rater(QStringLiteral("Rater – Shown"), true); }
    Result operator()(const T::RateViewIsClosed&) const { return rater(QStringLiteral("Rater – Shown"), false); }
    Result operator()(const T::AppRated&) const { return rater(QStringLiteral("Rater – Store Rating"), true); }
    Result operator()(const T::CancelledRateApp&) const { return rater(QStringLiteral("Rater – Store Rating"), false); }
    Result operator()(const T::LeftFeedback&) const { return rater(QStringLiteral("Rater – QD Feedback"), true); }
    Result operator()(const T::CancelledLeavingFeedback&) const
    {
        return rater(QStringLiteral("Rater – QD Feedback"), false);
    }
    Result operator()(const T::FirstLaunch&) const { return named("First Launch"); }
    Result operator()(const T::SignIn&) const { return named("Account Login"); }
    Result operator()(const T::MenuAppOpened&) const { return named("Menu App Opened"); }
    Result operator()(const T::AppOpened&) const { return named("App Opened"); }
    Result operator()(const T::Logout&) const { return named("Log Out"); }

    // Image and collection are both required here, unlike in roll, and no source is sent.
    static Properties preview(const QString& collection, const QString& image, bool slided)
    {
        return {{kCollectionId, collection}, {kImageId, image}, {QStringLiteral("slided"), slided}};
    }
};

} // namespace

// The macro is expanded at compile time, so a different token needs a rebuild.
QString ProductAnalyticsTracker::token() { return QStringLiteral(VELORA_PRODUCT_ANALYTICS_TOKEN); }

ProductAnalyticsTracker::ProductAnalyticsTracker(std::shared_ptr<ProductAnalyticsClient> client, bool extensionMode)
    : extensionMode_(extensionMode), client_(std::move(client))
{
    // The order matters: the client is initialised before it is asked for its distinct id, which
    // is then passed straight back as the identity.
    client_->initialise(token());
    client_->identify(client_->distinctId());
}

void ProductAnalyticsTracker::send(const TrackerService::Event& event) noexcept
{
    try {
        const auto [name, properties] = productAnalytics(event);
        client_->track(name, properties);
        // Flushing comes after track, so the event just queued is part of the delivery.
        if (extensionMode_)
            client_->flush();
    } catch (...) {
        // Analytics never disturb the caller; the event is lost.
    }
}

std::pair<QString, ProductAnalyticsProperties> ProductAnalyticsTracker::productAnalytics(const TrackerService::Event& event)
{
    // Needs no client or tracker object, so the mapping can be examined without sending anything.
    return std::visit(Mapping{}, event);
}

} // namespace velora
