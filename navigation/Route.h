#pragma once

#include <QString>
#include <cstddef>
#include <functional>

namespace velora {

// The account web pages.
enum class AuthRoute { signIn, signUp, profile };

// What the main window is asked to show. Payload fields not used by a case stay empty.
struct Route {
    enum class Kind {
        section,
        category,
        collection,
        favoritesCollection,
        image,
        search,
        auth,
        explore,
        roll,
        favorites,
        initial,
        categories,
        profile,
        tutorial,
        askToKeepMenuApp,
    };

    Route() = default;
    explicit Route(Kind kind) : kind(kind) {}

    Kind kind = Kind::initial;
    QString id;
    QString collectionID;
    QString query;
    bool addToSearchField = false;
    AuthRoute authRoute = AuthRoute::signIn;

    static Route section(QString id) { return withId(Kind::section, std::move(id)); }
    static Route category(QString id) { return withId(Kind::category, std::move(id)); }
    static Route collection(QString id) { return withId(Kind::collection, std::move(id)); }
    static Route favoritesCollection(QString id) { return withId(Kind::favoritesCollection, std::move(id)); }
    static Route image(QString id, QString collectionID);
    static Route search(QString query, bool addToSearchField);
    static Route auth(AuthRoute page);
    static Route explore() { return Route{Kind::explore}; }
    static Route roll() { return Route{Kind::roll}; }
    static Route favorites() { return Route{Kind::favorites}; }
    static Route initial() { return Route{Kind::initial}; }
    static Route categories() { return Route{Kind::categories}; }
    static Route profile() { return Route{Kind::profile}; }
    static Route tutorial() { return Route{Kind::tutorial}; }
    static Route askToKeepMenuApp() { return Route{Kind::askToKeepMenuApp}; }

    // The three tab routes.
    bool isRoot() const { return kind == Kind::explore || kind == Kind::roll || kind == Kind::favorites; }
    bool is(Kind other) const { return kind == other; }
    // For console lines and test output, e.g. "collection(c1)".
    QString name() const;

    // Search and auth routes are equal whatever their payloads; image routes compare both ids.
    friend bool operator==(const Route& left, const Route& right);

private:
    static Route withId(Kind kind, QString id)
    {
        Route route{kind};
        route.id = std::move(id);
        return route;
    }
};

// How the main view controller puts a navigation result on the window.
enum class Transition { none, modal, replace, push, pop };

} // namespace velora

template<>
struct std::hash<velora::Transition> {
    std::size_t operator()(velora::Transition transition) const noexcept
    {
        return static_cast<std::size_t>(transition);
    }
};
