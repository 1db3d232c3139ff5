/*
 * Builds routes that carry a payload, renders routes as text, and defines the equality by which
 * State::replace matches stack roots and Router::exists finds entries.
 */
#include "Route.h"

namespace velora {

Route Route::image(QString id, QString collectionID)
{
    Route route{Kind::image};
    route.id = std::move(id);
    route.collectionID = std::move(collectionID);
    return route;
}

Route Route::search(QString query, bool addToSearchField)
{
    Route route{Kind::search};
    route.query = std::move(query);
    route.addToSearchField = addToSearchField;
    return route;
}

Route Route::auth(AuthRoute page)
{
    Route route{Kind::auth};
    route.authRoute = page;
    return route;
}

bool operator==(const Route& left, const Route& right)
{
    if (left.kind != right.kind)
        return false;
    switch (left.kind) {
    case Route::Kind::section:
    case Route::Kind::category:
    case Route::Kind::collection:
    case Route::Kind::favoritesCollection:
        return left.id == right.id;
    case Route::Kind::image:
        // The same image reached through two collections counts as two routes: image("a", "c1")
        // differs from image("a", "c2").
        return left.id == right.id && left.collectionID == right.collectionID;
    default:
        return true;
    }
}

QString Route::name() const
{
    // Indexed by the numeric value of kind, so the order must match Route::Kind exactly. A new
    // kind needs its name at the same position, otherwise the lookup shifts or runs past the end.
    static const char* const names[] = {"section", "category", "collection", "favoritesCollection", "image",
                                        "search", "auth", "explore", "roll", "favorites", "initial",
                                        "categories", "profile", "tutorial", "askToKeepMenuApp"};
    const QString base = QLatin1String(names[static_cast<int>(kind)]);
    switch (kind) {
    case Kind::section:
    case Kind::category:
    case Kind::collection:
    case Kind::favoritesCollection:
        return base + u'(' + id + u')';
    case Kind::image:
        return base + u'(' + id + QStringLiteral(", ") + collectionID + u')';
    case Kind::search:
        return base + u'(' + query + u')';
    case Kind::auth: {
        // The same rule holds for AuthRoute; the signUp page gives "auth(signUp)".
        static const char* const pages[] = {"signIn", "signUp", "profile"};
        return base + u'(' + QLatin1String(pages[static_cast<int>(authRoute)]) + u')';
    }
    default:
        return base;
    }
}

} // namespace velora
