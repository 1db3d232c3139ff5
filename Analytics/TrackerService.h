#pragma once

#include "Model/PlayerMode.h"
#include "Model/RotateMode.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>
#include <variant>

namespace velora {

// The vocabulary of usage analytics shared by every sender. Events are values: built, sent,
// forgotten.
struct TrackerService {
    // Where an action started. Also travels in the "meta" of Roll commands so the queue worker
    // can tell who asked.
    class Source {
    public:
        // `auto_`: changes the player makes by itself (`auto` is taken by the language).
        enum Case {
            auto_, mainApp, menuBar, menuApp, rollScreen, libraryScreen, exploreScreen,
            collectionScreen, categoryScreen, preview, onboardingScreen,
        };
        constexpr Source(Case value) : value_(value) {}
        constexpr Case value() const { return value_; }
        constexpr bool operator==(const Source&) const = default;

        QString rawValue() const;
        static std::optional<Source> fromRawValue(const QString& rawValue);

        // {"source": rawValue()}: the metadata of a Roll command.
        QVariantMap meta() const;
        // None for a map without "source", a value there that is not a string, or an unknown text.
        static std::optional<Source> fromMeta(const QVariantMap& meta);

    private:
        Case value_;
    };

    // A top-level menu item or a kind of shared thing.
    class Item {
    public:
        enum Case { library, explore, queue, account, image, collection };
        constexpr Item(Case value) : value_(value) {}
        constexpr Case value() const { return value_; }
        constexpr bool operator==(const Item&) const = default;

        QString rawValue() const;
        static std::optional<Item> fromRawValue(const QString& rawValue);

    private:
        Case value_;
    };

    class AboutWindowAction {
    public:
        enum Case { openWindow, clickOxlune, clickVelora };
        constexpr AboutWindowAction(Case value) : value_(value) {}
        constexpr Case value() const { return value_; }
        constexpr bool operator==(const AboutWindowAction&) const = default;

        QString rawValue() const;
        static std::optional<AboutWindowAction> fromRawValue(const QString& rawValue);

    private:
        Case value_;
    };

    // Event cases with a payload. Ids are catalogue entity ids; an absent `imgId` speaks of
    // the whole collection.
    struct Append { Source src; QString clnId; std::optional<QString> imgId; };
    struct Remove { Source src; QString clnId; std::optional<QString> imgId; };
    struct Set { Source src; QString clnId; QString imgId; int count = 0; };
    struct Play { Source src; QString clnId; QString imgId; bool value = false; };
    struct Like { Source src; QString clnId; std::optional<QString> imgId; bool value = false; };
    // `count`: desktop slots; `interval`: rotation interval in seconds.
    struct Skip {
        Source src; QString clnId; QString imgId; int count = 0;
        PlayerMode player; RotateMode rotate; double interval = 0;
    };
    struct AutoLaunch { bool allow = false; };
    struct SignUp { Source source; };
    struct TopMenuItemSelected { Item item; };
    struct Search { QString term; };
    struct Share {
        Item item; Source source; QUrl url; QString destination; QString clnId;
        std::optional<QString> imgId;
    };
    struct ImagePreview { QString collection; QString image; bool slided = false; };
    struct SmallImagePreview { QString collection; QString image; bool slided = false; };
    // `viewedFor`: seconds the collection screen was shown.
    struct CollectionOpened {
        Source source; QString collection; std::optional<QString> category; double viewedFor = 0;
    };
    struct AboutWindow { AboutWindowAction action; };

    // Event cases without a payload.
    struct RateViewIsShown {};
    struct RateViewIsClosed {};
    struct AppRated {};
    struct CancelledRateApp {};
    struct LeftFeedback {};
    struct CancelledLeavingFeedback {};
    struct FirstLaunch {};
    struct SignIn {};
    struct MenuAppOpened {};
    struct AppOpened {};
    struct Logout {};

    using Event = std::variant<
        Append, Remove, Set, Play, Like, Skip, AutoLaunch, SignUp, TopMenuItemSelected, Search,
        Share, ImagePreview, SmallImagePreview, CollectionOpened, AboutWindow,
        RateViewIsShown, RateViewIsClosed, AppRated, CancelledRateApp, LeftFeedback,
        CancelledLeavingFeedback, FirstLaunch, SignIn, MenuAppOpened, AppOpened, Logout>;
};

// 1 same, 2 few at a time, 3 one at a time; a forced mode gives the code of the mode it
// stands in for.
int analyticsValue(RotateMode mode);

} // namespace velora
