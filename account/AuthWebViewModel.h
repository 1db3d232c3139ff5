#pragma once

#include "account/WebViewModelProtocol.h"
#include "navigation/Route.h"

namespace velora {

// Stand-in: names the account page; signing in is missing.
class AuthWebViewModel final : public WebViewModelProtocol {
public:
    explicit AuthWebViewModel(AuthRoute authRoute) : authRoute_(authRoute) {}

    AuthRoute authRoute() const { return authRoute_; }
    QString title() const override { return Route::auth(authRoute_).name(); }

private:
    AuthRoute authRoute_;
};

} // namespace velora
