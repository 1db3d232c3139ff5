#pragma once

#include <QString>

namespace velora {

// Stand-in: only the three routes the shell sends; the navigation issue brings the rest.
enum class AuthRoute { profile };

struct Route {
    enum class Kind { askToKeepMenuApp, auth, tutorial };
    Kind kind = Kind::tutorial;
    AuthRoute auth = AuthRoute::profile;

    static Route askToKeepMenuApp() { return {Kind::askToKeepMenuApp}; }
    static Route tutorial() { return {Kind::tutorial}; }
    static Route authRoute(AuthRoute page) { return {Kind::auth, page}; }

    QString name() const;
    friend bool operator==(const Route&, const Route&) = default;
};

} // namespace velora
