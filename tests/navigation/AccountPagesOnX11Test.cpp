#include "CatalogueWindowFixture.h"

#include "CatalogueServer.h"
#include "SampleCatalogue.h"
#include "UI/FlatButton.h"
#include "account/WebView.h"
#include "account/WebViewController.h"
#include "screens/library/LibraryIntroViewController.h"
#include "screens/library/LibraryViewController.h"
#include "support/TestSupport.h"
#include "support/WebPageInput.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

// The local catalogue service with its account pages, named as the catalogue in use.
struct AccountSite {
    AccountSite()
    {
        catalogue::generateSampleCatalogue(dir.path());
        server = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(dir.path()));
        server->listen(0);
        qputenv("VELORA_CATALOGUE_URL", server->baseUrl().toString().toUtf8());
    }
    ~AccountSite() { qunsetenv("VELORA_CATALOGUE_URL"); }
    AccountSite(const AccountSite&) = delete;
    AccountSite& operator=(const AccountSite&) = delete;

    test::TemporaryXdgDirs dirs;
    QTemporaryDir dir;
    std::unique_ptr<catalogue::CatalogueServer> server;
};

// The main window on the X display over the real router, its pages in the real web engine.
struct AccountPagesWindow : AccountSite, test::CatalogueWindow {
    AccountPagesWindow()
    {
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    std::shared_ptr<WebViewController> page() const
    {
        return std::dynamic_pointer_cast<WebViewController>(controller->mainViewController()->modalViewController());
    }
    // Real I/O and virtual time: every look at the page lets a little virtual time pass, so
    // the screens' bindings deliver and no load runs into its one-minute limit.
    bool waitFor(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            scheduler->advanceBy(1ms);
            return condition();
        }, 30s);
    }
    bool pageShows(const QString& text)
    {
        const auto shown = page();
        return shown && test::evaluate(*shown->webView()->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
                            .toString()
                            .contains(text);
    }
    // The page's Cancel, pressed as a person does; true once the page is gone.
    bool cancelThePage()
    {
        if (!waitFor([&] { return pageShows(QStringLiteral("Sign in to Velora")); }))
            return false;
        EXPECT_FALSE(tabs().isEnabled());
        EXPECT_FALSE(field().isEnabled());
        if (!test::clickElement(*page()->webView(), QStringLiteral("cancel")))
            return false;
        const bool closed = waitFor([&] { return page() == nullptr; });
        settle();
        return closed;
    }
};

} // namespace

TEST(AccountPagesOnX11, TheSignInPagesCancelGoesBackToWhereTheUserCameFrom)
{
    AccountPagesWindow window;
    const auto explore = window.top();
    ASSERT_EQ(window.routes.back(), Route::explore());

    // Velora -> Profile while signed out.
    window.controller->showProfile(nullptr);
    window.settle();
    ASSERT_NE(window.page(), nullptr);
    ASSERT_TRUE(window.cancelThePage()) << "no Cancel shows, or the page stays";
    EXPECT_EQ(window.routes.back(), Route::explore());
    EXPECT_EQ(window.top(), explore);
    EXPECT_TRUE(window.tabs().isEnabled());
    EXPECT_TRUE(window.field().isEnabled());

    // Favorites -> Sign In.
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    auto* favorites = dynamic_cast<LibraryViewController*>(window.top().get());
    ASSERT_NE(favorites, nullptr);
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
    window.settle();
    QTest::mouseClick(favorites->introViewController().signInButton(), Qt::LeftButton);
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::auth(AuthRoute::signIn));
    ASSERT_TRUE(window.cancelThePage()) << "no Cancel shows, or the page stays";
    EXPECT_EQ(window.routes.back(), Route::favorites());
    EXPECT_EQ(window.top().get(), favorites);
    EXPECT_TRUE(favorites->introViewController().view()->isVisible());
    EXPECT_TRUE(window.tabs().isEnabled());
    EXPECT_FALSE(window.container.preferences()->token());
}
