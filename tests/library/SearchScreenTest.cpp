/*
 * Shows the search screen in a window and checks its overlay, header, result grid and "Try again".
 * One fixture lets the test hand over each answer; the other sends real requests to a catalogue on
 * the loopback that can be stopped and restarted. Waiting is on a virtual clock, so a search goes
 * out only once the test has moved it 200 ms. Real answers also need the event loop, which the
 * pumping helper runs.
 */
#include "Compendo/RectangularGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "LibraryFixture.h"
#include "Networking/Provider.h"
#include "UI/CommonViewNibs.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/HttpClient.h"
#include "foundation/ServiceReachability.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "screens/library/SearchIntroViewController.h"
#include "screens/library/SearchViewController.h"
#include "support/ServedCatalogue.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// A search screen whose answers the test gives.
struct Screen : test::LibraryFixture {
    // The member initialisers have already made model, controller and window; the nibs and
    // Compendo are set up here before the controller is put into the window.
    Screen()
    {
        registerCommonViewNibs();
        startCompendo();
        window.setContentViewController(controller);
        window.show();
        scheduler->advanceBy(1ms);
    }
    // Reaches only a request already waiting, because the subject keeps nothing for later
    // subscribers. Move the clock past the 200 ms first, or the body is lost.
    void answer(const QByteArray& body)
    {
        answers.onNext(body);
        scheduler->advanceBy(1ms);
    }
    QWidget* overlay() { return controller->introViewController().view(); }
    QString overlayText() { return controller->introViewController().descriptionTitleLabel()->stringValue(); }

    // Declared before the model, whose request function reads it through `this`, so it also
    // outlives the model.
    rx::PublishSubject<QByteArray> answers;
    std::shared_ptr<SearchViewModel> model = std::make_shared<SearchViewModel>(
        QStringLiteral("sunset"), services(), [this](const Velora&) {
            // Taking one answer ends the request as a real one would end, so a later body cannot
            // reach an earlier search.
            return answers.asObservable().take(1).map([](const QByteArray& body) {
                Response response;
                response.statusCode = 200;
                response.body = body;
                // An empty body stands for a failed request: what is thrown inside the map arrives
                // at the model as an error.
                if (body.isEmpty())
                    throw std::runtime_error("refused");
                return response;
            });
        });
    std::shared_ptr<SearchViewController> controller = std::make_shared<SearchViewController>(model);
    kit::Window window{QRect(0, 0, 1000, 700), kit::Window::Borderless};
};

} // namespace

TEST(SearchScreen, TheOverlayFollowsTheStatusAndIsNeverStacked)
{
    Screen screen;
    // The overlay is up from the start, saying "Loading..." before any request has been made.
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.controller->introViewController().modifiableTitleLabel()->stringValue(), "Search: sunset");
    EXPECT_EQ(screen.overlayText(), "Loading...");
    EXPECT_EQ(screen.controller->header()->modifiableTitleLabel()->stringValue(), "sunset");

    screen.scheduler->advanceBy(200ms);
    screen.answer(R"({"segments": []})");
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.overlayText(), "No Result Found. Try a different search.");
    // The query heads the overlay; what it says is text, a button only while it tries again.
    const auto role = [](QWidget* view) { return QAccessible::queryAccessibleInterface(view)->role(); };
    auto&& intro = screen.controller->introViewController();
    EXPECT_EQ(role(intro.modifiableTitleLabel()), QAccessible::Heading);
    EXPECT_EQ(role(intro.descriptionTitleLabel()), QAccessible::StaticText);

    screen.model->searchQuery().onNext(QStringLiteral("sea"));
    screen.scheduler->advanceBy(1ms);
    // Only 1 ms has passed: the header follows the typed text without the 200 ms wait that the
    // request has.
    EXPECT_EQ(screen.controller->header()->modifiableTitleLabel()->stringValue(), "sea") << "at once";
    screen.scheduler->advanceBy(200ms);
    screen.answer(R"({"segments": [{"id": "c1", "title": "Sea", "type": "collection"}]})");
    EXPECT_FALSE(screen.overlay()->isVisible());
    auto& grid = *screen.controller->collectionView();
    // Asserted, not just expected, because the next line reads the first item.
    ASSERT_EQ(grid.numberOfItems(0), 1);
    EXPECT_EQ(grid.item({0, 0})->view()->size(), QSize(180, 180));

    screen.model->searchQuery().onNext(QStringLiteral("x"));
    screen.scheduler->advanceBy(200ms);
    // The empty body makes the request fail.
    screen.answer({});
    EXPECT_TRUE(screen.overlay()->isVisible());
    EXPECT_EQ(screen.overlayText(), "Search failed. Try again.");
    // The same label was plain text for "No Result Found"; its role changes with the status.
    EXPECT_EQ(role(intro.descriptionTitleLabel()), QAccessible::Button);
    // The overlay was hidden for the result and shown again for the failure, and must still be a
    // direct child of the screen's view.
    EXPECT_EQ(screen.controller->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).count(screen.overlay()), 1);
}

namespace {

// A search screen over the served catalogue, with the program's client and reachability, all on
// one virtual clock; the requests sent are counted.
struct ServedSearch : test::LibraryFixture {
    // Model and controller are made in the body, not by initialisers, because the services need
    // their reachability replaced first.
    explicit ServedSearch(const QString& query)
    {
        registerCommonViewNibs();
        startCompendo();
        auto screenServices = services();
        screenServices.reachability = reachability;
        model = std::make_shared<SearchViewModel>(query, screenServices, [this](const Velora& target) {
            // Counts when the model asks for a request, whatever becomes of it, so failed searches
            // count too.
            ++requests;
            return api->request(target);
        });
        controller = std::make_shared<SearchViewController>(model);
        window.setContentViewController(controller);
        window.show();
    }
    // Runs what is due on virtual time and lets the loopback answers in until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        return test::waitUntil([&] {
            // Zero runs what is already due without moving time on, so pumping cannot by itself
            // bring a 200 ms wait to its end.
            scheduler->advanceBy(0ms);
            return condition();
        });
    }
    QString overlayText() const { return controller->introViewController().descriptionTitleLabel()->stringValue(); }
    // This user's service stopped: the search fails, and says so.
    bool failsWhileStopped()
    {
        // Stopped before the clock moves, since the 200 ms step is what sends the request.
        catalogue.stop();
        scheduler->advanceBy(200ms);
        return pumpUntil([&] { return overlayText() == "Search failed. Try again."; });
    }
    // Exactly one item is expected, as the catalogue below holds one collection that "city" finds.
    bool resultsShown() const
    {
        return !controller->introViewController().view()->isVisible() && controller->collectionView()->numberOfItems(0) == 1;
    }

    // Declared ahead of the reachability and the provider, which both take its address while they
    // are being built.
    test::ServedCatalogue catalogue{R"({"images": [{"id": "i", "tags": ["night"], "palette": {"dominant": "#000000", "bottom": "#000000"}}],
        "collections": [{"id": "c", "title": "City Lights", "images": ["i"]}], "categories": [], "sections": []})"};
    // Hides the fixture's member of the same name. The network beneath it is a fake that says it
    // is up, so only the stopped service can make this one report unreachable.
    std::shared_ptr<ServiceReachability> reachability = std::make_shared<ServiceReachability>(
        std::make_shared<test::FakeReachability>(true), catalogue.baseUrl(), scheduler);
    std::shared_ptr<Provider> api = std::make_shared<Provider>(rx::Observable<std::optional<QString>>::just(std::nullopt),
                                                               std::make_shared<HttpClient>(scheduler), catalogue.baseUrl());
    int requests = 0;
    std::shared_ptr<SearchViewModel> model;
    std::shared_ptr<SearchViewController> controller;
    kit::Window window{QRect(0, 0, 1000, 700), kit::Window::Borderless};
};

} // namespace

// A search typed while this user's catalogue service is stopped fails; once the service is back
// it runs again by itself, as the other screens load again, without the query being changed.
TEST(SearchScreen, ASearchThatFailedWhileTheServiceWasStoppedShowsItsResultsWhenItReturns)
{
    setSocketTablesSource({});
    ServedSearch search(QStringLiteral("city"));
    ASSERT_TRUE(search.failsWhileStopped());
    EXPECT_FALSE(search.reachability->isReachable());
    EXPECT_EQ(search.requests, 1);

    search.catalogue.restart();
    // Time for the reachability to notice that the service is back; that, and no new query, must
    // send the second request.
    search.scheduler->advanceBy(2s);
    EXPECT_TRUE(search.pumpUntil([&] { return search.resultsShown(); })) << search.overlayText().toStdString();
    EXPECT_EQ(search.requests, 2);
}

// A click on "Try again" sends the search again; elsewhere on the screen, and while no search
// failed, a click sends nothing.
TEST(SearchScreen, AClickOnTryAgainSendsTheSearchAgain)
{
    setSocketTablesSource({});
    ServedSearch search(QStringLiteral("city"));
    ASSERT_TRUE(search.failsWhileStopped());
    // The label stays the same object while its text changes, so this pointer also serves for the
    // click under "No Result Found".
    auto* const tryAgain = search.controller->introViewController().descriptionTitleLabel();
    QTest::mouseClick(search.controller->introViewController().modifiableTitleLabel(), Qt::LeftButton);
    // Gives a wrongly scheduled request the time to be sent and counted.
    search.scheduler->advanceBy(1ms);
    EXPECT_EQ(search.requests, 1) << "the query's title is no button";

    // Back, but not yet seen to be: only the click sends the search.
    search.catalogue.restart();
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    // Counted with no move of the clock: a click does not go through the 200 ms wait for typing.
    EXPECT_EQ(search.requests, 2);
    EXPECT_TRUE(search.pumpUntil([&] { return search.resultsShown(); })) << search.overlayText().toStdString();

    search.model->searchQuery().onNext(QStringLiteral("zzz"));
    search.scheduler->advanceBy(200ms);
    ASSERT_TRUE(search.pumpUntil([&] { return search.overlayText() == "No Result Found. Try a different search."; }));
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    search.scheduler->advanceBy(1ms);
    // The requests so far are the failed one, the one clicked for and "zzz"; this click must not
    // make a fourth.
    EXPECT_EQ(search.requests, 3) << "nothing failed: nothing to try again";
}

// A failed search says why under its "Try again", in words that are so; a search that finds
// nothing or finds something says no failure.
TEST(SearchScreen, AFailedSearchSaysWhyUnderItsTryAgain)
{
    setSocketTablesSource({});
    ServedSearch search(QStringLiteral("city"));
    ASSERT_TRUE(search.failsWhileStopped());
    auto* const why = search.controller->introViewController().failureLabel();
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    // The model gives the reason in lower case without a full stop; the screen shows it as a
    // sentence.
    EXPECT_EQ(why->stringValue().toStdString(), "No connection to the catalogue service could be made.");

    search.catalogue.restart();
    QTest::mouseClick(search.controller->introViewController().descriptionTitleLabel(), Qt::LeftButton);
    ASSERT_TRUE(search.pumpUntil([&] { return search.resultsShown(); }));
    search.model->searchQuery().onNext(QStringLiteral("zzz"));
    search.scheduler->advanceBy(200ms);
    ASSERT_TRUE(search.pumpUntil([&] { return search.overlayText() == "No Result Found. Try a different search."; }));
    EXPECT_FALSE(why->isVisible());
    // The text is emptied as well as hidden, so an old reason cannot come back with a later
    // overlay.
    EXPECT_EQ(why->stringValue().toStdString(), "");
}
