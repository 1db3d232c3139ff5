/*
 * Takes the whole catalogue window away from a screen and back again, and checks that what was
 * there is still complete, visible and reachable. A test moves by sending routes to the router or
 * by clicking, feeds the screens through the subjects of a fake repository, and calls settle() so
 * that the step is finished before it looks. The route list tells where the program is, and the
 * top controller gives the view to examine. Each test, and each case of the sign-out table, builds
 * its own window, so tokens, routes and answers do not carry over.
 */
#include "CatalogueWindowFixture.h"

#include "preview/PreviewFixture.h"
#include "UI/ColoredView.h"
#include "UI/FlatButton.h"
#include "kit/ViewAlpha.h"
#include "support/TabWalk.h"
#include "support/TestSupport.h"
#include "screens/library/LibraryIntroViewController.h"
#include "screens/library/LibraryViewController.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace velora;
using namespace std::chrono_literals;
using test::picture;
using test::segment;

namespace {

// Opens an image's preview and its information panel; answers the panel's tag chips.
kit::CollectionView* openPreviewTags(test::CatalogueWindow& window)
{
    // The route comes first and the collection after it, with a settle between, so the preview is
    // already open when its content arrives.
    window.router->moveNext().onNext(Route::image(QStringLiteral("i1"), QStringLiteral("c")));
    window.settle();
    test::deliver(window.container, test::previewCollection(3));
    window.settle();
    window.container.queueFake->existsSubject.onNext(false);
    window.settle();
    // The panel opens from this button, so the tags view is looked up only after the click has
    // settled. The lookup answers null if it is not there, which is why callers assert on the
    // result before using it.
    QTest::mouseClick(window.top()->view()->findChild<QWidget*>("metaInfoButton"), Qt::LeftButton);
    window.settle();
    return window.top()->view()->findChild<kit::CollectionView*>("tagsCollectionView");
}

} // namespace

// Goes two levels deep, from Explore to a category to a collection, then back one level at a time,
// checking the cells at each stop.
TEST(ReturningScreens, ExploreAndTheCategoryShowEveryCellAfterBackFromACollection)
{
    test::CatalogueWindow window;
    const std::vector<Section> sections{
        Section("featured", Section::Style::carousel, QStringLiteral("Featured"), std::nullopt, 0, std::nullopt,
                {segment("mountains", SegmentType::collection), segment("lights", SegmentType::collection)}),
        Section("categories", Section::Style::circular, QStringLiteral("Categories"), std::nullopt, 1, std::nullopt,
                {segment("nature", SegmentType::category), segment("cities", SegmentType::category),
                 segment("abstract", SegmentType::category)}),
    };
    // Answers travel as event values inside the subject, so even a failure could be sent this way
    // without ending the subject for later answers.
    window.repository().sectionEvents.onNext(rx::Event<std::vector<Section>>::next(sections));
    window.settle();
    test::expectEveryShownCellComplete(*window.top()->view(), "explore");

    window.router->moveNext().onNext(Route::category("nature"));
    window.settle();
    window.repository().categoryEvents.onNext(rx::Event<Category>::next(
        Category(segment("nature", SegmentType::category),
                 {segment("mountains", SegmentType::collection), segment("forests", SegmentType::collection)})));
    window.settle();
    test::expectEveryShownCellComplete(*window.top()->view(), "category");

    window.router->moveNext().onNext(Route::collection("mountains"));
    window.settle();
    window.back();
    EXPECT_EQ(window.routes.back(), Route::category("nature"));
    // No new answer has been sent since the category was left, so these cells must be complete
    // from what the screen already held.
    test::expectEveryShownCellComplete(*window.top()->view(), "category after back");
    window.back();
    EXPECT_EQ(window.routes.back(), Route::explore());
    test::expectEveryShownCellComplete(*window.top()->view(), "explore after back");
    // The sections come again, as the repository answers the refresh of the screen's appearance.
    window.repository().sectionEvents.onNext(rx::Event<std::vector<Section>>::next(sections));
    window.settle();
    test::expectEveryShownCellComplete(*window.top()->view(), "explore refreshed after back");
}

// The same favourites are delivered twice, the second time in the middle of the return slide, and
// both cells and header must survive that.
TEST(ReturningScreens, FavoritesShowEveryCellAndTheHeaderAfterASearchCloses)
{
    test::CatalogueWindow window;
    // The token is stored before the tab is opened, so that Favorites starts signed in and not
    // with its intro.
    window.container.preferences()->setToken(QStringLiteral("t"));
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::favorites());
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
        {Collection(segment("lights", SegmentType::collection), {picture("l1")}),
         Collection(segment("rooftops", SegmentType::collection), {picture("r1")})}));
    window.settle();
    test::expectEveryShownCellComplete(*window.top()->view(), "favorites");

    QTest::mouseClick(&window.editor(), Qt::LeftButton);
    // Typing in the window's editor is enough to open the search; no route is sent by hand here.
    QTest::keyClicks(&window.editor(), "night");
    window.settle();
    ASSERT_TRUE(window.routes.back().is(Route::Kind::search));
    // There is no settle after this click, so the return is still under way when the next answer
    // is sent.
    QTest::mouseClick(window.window().findChild<QAbstractButton*>("backButton"), Qt::LeftButton);
    EXPECT_EQ(window.routes.back(), Route::favorites());
    // The favourites come again while the screen slides in, as the repository answers the
    // refresh its appearance asks for.
    window.scheduler->advanceBy(100ms);
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
        {Collection(segment("lights", SegmentType::collection), {picture("l1")}),
         Collection(segment("rooftops", SegmentType::collection), {picture("r1")})}));
    window.settle();
    test::expectEveryShownCellComplete(*window.top()->view(), "favorites after the search");
}

TEST(ReturningScreens, ThePreviewsTagsShowAfterTheSearchOfOneCloses)
{
    test::CatalogueWindow window;
    auto* tags = openPreviewTags(window);
    // The view is remembered so that its address can be compared after the search: the same view
    // must come back, not a new one built in its place. The tags pointer relies on this too.
    QWidget& preview = *window.top()->view();
    ASSERT_NE(tags, nullptr);
    test::expectEveryShownCellComplete(*tags, "tags");
    ASSERT_NE(tags->item({0, 1}), nullptr);

    // Section 0, item 1 is the chip whose click leads to the search for "sky". The click is sent
    // to the collection view at the chip's centre, as the chip is picked by position.
    QTest::mouseClick(tags, Qt::LeftButton, {}, tags->item({0, 1})->view()->geometry().center());
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::search(QStringLiteral("sky"), true));
    window.back();
    EXPECT_EQ(window.top()->view(), &preview);
    test::expectEveryShownCellComplete(*tags, "tags after the search");
}

// The token changes while another page covers Favorites, so the screen has to notice on its
// return, ask the repository again and replace the intro with the answer.
TEST(ReturningScreens, FavoritesShowTheAccountsFavouritesOnceTheSignInPageCloses)
{
    test::CatalogueWindow window;
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::favorites());
    auto* favorites = dynamic_cast<LibraryViewController*>(window.top().get());
    ASSERT_NE(favorites, nullptr);
    // Signed out with an empty answer, which is the state that shows the intro.
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
    window.settle();
    EXPECT_TRUE(favorites->introViewController().view()->isVisible()) << "signed out: the intro";

    // What the sign-in page does: it stores the token, then goes back.
    window.router->moveNext().onNext(Route::auth(AuthRoute::signIn));
    window.settle();
    // Only growth of this count is checked, so the screen may ask more than once without failing
    // the test.
    const int forcesBefore = window.repository().forces;
    window.container.preferences()->setToken(QStringLiteral("t"));
    window.router->moveBack().onNext({});
    window.settle();
    // The controller that was covered must be the one that returns, which also keeps the raw
    // pointer usable for the checks below.
    EXPECT_EQ(window.top().get(), favorites);
    EXPECT_GT(window.repository().forces, forcesBefore) << "the account's favourites are not asked for";
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
        {Collection(segment("lights", SegmentType::collection), {picture("l1")})}));
    window.settle();
    EXPECT_FALSE(favorites->introViewController().view()->isVisible());
    test::expectEveryShownCellComplete(*favorites->view(), "favorites after signing in");
}

// Signed in with a favourite, Favorites visited (in Edit mode or not), then signed out while it
// shows or while another tab does, there or on the account's page, and the account's favourites
// answered again or not: every stop Tab reaches round Favorites is seen, none lies under the
// offer to sign in.
TEST(ReturningScreens, AfterASignOutEveryStopRoundFavoritesIsSeen)
{
    // Each row is one path through the loop below. The rows give five values and add the sixth
    // only for a collection, since that member has a default.
    const struct {
        const char* name;
        int tabAtSignOut;  // 0 Explore, 1 Roll, 2 Favorites
        bool editing;
        int answered;   // the repository answers the sign-out: 0 not, 1 with no favourites, 2 with a refusal
        bool byPage;    // signed out on the account's page, which then closes, as the program does
        bool collection = false;  // the favourite collection opened from Favorites
    } cases[] = {
        {"shown", 2, false, 0, false},
        {"shown, answered", 2, false, 1, false},
        {"shown, refused", 2, false, 2, false},
        {"shown in Edit mode", 2, true, 0, false},
        {"Roll shown", 1, false, 0, false},
        {"Roll shown, answered", 1, false, 1, false},
        {"Roll shown, refused", 1, false, 2, false},
        {"Roll shown, left in Edit mode", 1, true, 1, false},
        {"Explore shown", 0, false, 0, false},
        {"shown, on the account's page", 2, false, 0, true},
        {"shown, on the account's page, answered", 2, false, 1, true},
        {"Roll shown, on the account's page", 1, false, 1, true},
        {"its collection shown", 2, false, 0, false, true},
        {"its collection shown in Edit mode", 2, true, 0, false, true},
        {"its collection shown, on the account's page", 2, false, 1, true, true},
        {"its collection left, Roll shown", 1, true, 1, false, true},
    };
    // For a row such as "Roll shown, left in Edit mode" the path is: sign in, open Favorites,
    // receive one favourite, enter Edit mode, go to Roll, drop the token, answer with an empty
    // list, return to Favorites and walk with Tab.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CatalogueWindow window;
        window.container.preferences()->setToken(QStringLiteral("t"));
        QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
        window.settle();
        auto* favorites = dynamic_cast<LibraryViewController*>(window.top().get());
        ASSERT_NE(favorites, nullptr);
        window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(
            {Collection(segment("lights", SegmentType::collection), {picture("l1")})}));
        window.settle();
        // The intro must be hidden first, or finding it after the sign-out would prove nothing.
        ASSERT_FALSE(favorites->introViewController().view()->isVisible());
        if (c.collection) {
            window.router->moveNext().onNext(Route::favoritesCollection(QStringLiteral("lights")));
            window.settle();
            window.repository().collectionLiked.onNext(true);
            window.repository().collectionEvents.onNext(
                rx::Event<Collection>::next(Collection(segment("lights", SegmentType::collection), {picture("l1"), picture("l2")})));
            window.settle();
        }
        // Either Favorites itself or its collection. It is kept to press the right Edit button now
        // and to check, after the sign-out, that the same screen is on top.
        const std::shared_ptr<kit::ViewController> screen = window.top();
        if (c.editing) {
            QTest::mouseClick(screen->view()->findChild<QWidget*>(QStringLiteral("actionButton")), Qt::LeftButton);
            window.settle();
        }
        // Leaving the tab does not press the Edit button again, so an editing row signs out with
        // that mode still on in a screen that is not shown.
        if (c.tabAtSignOut != 2) {
            QTest::mouseClick(window.tabs().buttons()[c.tabAtSignOut], Qt::LeftButton);
            window.settle();
        }
        if (c.byPage) {
            window.router->moveNext().onNext(Route::auth(AuthRoute::profile));
            window.settle();
        }
        // On the account's page the token goes first and the page closes before anything settles,
        // so both changes are handled in one go.
        window.container.preferences()->setToken(std::nullopt);
        if (c.byPage)
            window.router->moveBack().onNext({});
        window.settle();
        // Any value but 0 sends an answer: 1 an empty list, 2 an error event with the text "401".
        if (c.answered) {
            window.repository().favoriteEvents.onNext(
                c.answered == 1 ? rx::Event<std::vector<Collection>>::next({})
                                : rx::Event<std::vector<Collection>>::error(std::make_exception_ptr(std::runtime_error("401"))));
            window.settle();
        }
        if (c.tabAtSignOut != 2) {
            QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
            window.settle();
        }
        ASSERT_EQ(window.top(), screen);
        // The offer belongs to Favorites, so it is not looked for when the collection lies on top
        // of it.
        if (!c.collection) {
            EXPECT_TRUE(favorites->introViewController().view()->isVisible()) << "signed out: the offer to sign in";
        }

        // Every case starts its walk from the same stop, the editor, which is there whatever
        // screen is shown.
        window.editor().setFocus(Qt::TabFocusReason);
        const test::TabWalk walk = test::walkTab(window.window());
        EXPECT_TRUE(walk.closed) << walk.trap.toStdString();
        // All unseen stops are gathered before the check, so one failure lists every one of them.
        QStringList unseen;
        for (const test::FocusStop& stop : walk.stops) {
            QWidget* widget = stop.widget;
            // The centre is taken in the window's coordinates. A 100 x 20 widget at (40, 60) has
            // its own centre at (49, 9), so the window is asked what lies at (89, 69).
            const QPoint centre = widget ? widget->mapTo(&window.window(), widget->rect().center()) : QPoint();
            QWidget* top = widget ? window.window().childAt(centre) : nullptr;
            // childAt() gives the topmost child at that point. The stop counts as seen if that is
            // the widget or something inside it; any other answer means that something covers it.
            // A stop without a widget, hidden, or with no part showing is unseen as well.
            if (!widget || !widget->isVisibleTo(&window.window()) || test::shownPart(*widget).isEmpty()
                || !(top == widget || (top && widget->isAncestorOf(top))))
                unseen << stop.toString();
        }
        EXPECT_TRUE(unseen.isEmpty()) << unseen.join(QLatin1Char('\n')).toStdString();
    }
}

// The same two widgets are followed through the question, the hiding and the return, so the final
// checks speak of the search's own controls and not of new ones.
TEST(ReturningScreens, TheSearchKeepsItsCloseControlAfterTheWindowIsHiddenAndBroughtBack)
{
    test::CatalogueWindow window;
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    QTest::mouseClick(&window.editor(), Qt::LeftButton);
    QTest::keyClicks(&window.editor(), "sky");
    window.settle();
    ASSERT_TRUE(window.routes.back().is(Route::Kind::search));
    auto* strip = window.window().findChild<QWidget*>("buttonContainer");
    auto* close = window.window().findChild<FlatButton*>("backButton");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->title(), QStringLiteral("Close"));

    // A close asks whether to keep the program; "Keep Running" hides the window, then the
    // question steps back, and the program brings the window back later.
    window.window().performClose();
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::askToKeepMenuApp());
    // The question is a window over the page, which stays as it was.
    EXPECT_TRUE(strip->isVisible()) << "while the question is up";
    // Opacity is checked besides visibility, because Qt still calls a fully transparent widget
    // visible.
    EXPECT_DOUBLE_EQ(kit::alphaValue(*strip), 1.0) << "while the question is up";
    EXPECT_EQ(close->title(), QStringLiteral("Close"));
    // The window is hidden before the question steps back, so the return to the search happens
    // while nothing is on screen.
    window.controller->close();
    window.router->moveBack().onNext({});
    window.settle();
    // Without this the later showWindow() could pass without having brought anything back.
    ASSERT_FALSE(window.window().isVisible());
    window.controller->showWindow();
    window.settle();

    EXPECT_TRUE(window.window().isVisible());
    EXPECT_TRUE(window.routes.back().is(Route::Kind::search));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_DOUBLE_EQ(kit::alphaValue(*strip), 1.0);
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(close->title(), QStringLiteral("Close"));
}

TEST(ReturningScreens, ATagChipIsNoLongerHighlightedWhenTheSearchItOpenedCloses)
{
    test::CatalogueWindow window;
    window.window().makeKeyAndOrderFront();
    // The window system activates a window in its own time, so the test waits for it before moving
    // the pointer.
    ASSERT_TRUE(test::waitUntil([&] { return window.window().isActiveWindow(); }));
    // Qt drops a move to where the pointer already is.
    QTest::mouseMove(window.window().windowHandle(), QPoint(1, 1));
    auto* tags = openPreviewTags(window);
    QWidget& preview = *window.top()->view();
    ASSERT_NE(tags, nullptr);
    const auto chip = tags->item({0, 1});
    ASSERT_NE(chip, nullptr);
    auto* background = chip->view()->findChild<ColoredView*>("background");
    ASSERT_NE(background, nullptr);
    // Sends the move through the window's handle, so Qt itself finds the widget under the pointer
    // and tells the others that it left them. Settling lets the colours follow.
    const auto pointAt = [&](const QWidget& view) {
        QTest::mouseMove(window.window().windowHandle(), view.mapTo(&window.window(), view.rect().center()));
        window.settle();
    };
    const QColor highlighted(0x00, 0x76, 0xff);

    pointAt(*background);
    // Has to hold before the click, or the missing highlight at the end would mean nothing.
    ASSERT_EQ(background->backgroundColor(), highlighted) << "the pointer is over the chip";
    QTest::mouseClick(tags, Qt::LeftButton, {}, chip->view()->geometry().center());
    window.settle();
    ASSERT_TRUE(window.routes.back().is(Route::Kind::search));

    // The pointer goes to Close and closes the search.
    auto* close = window.window().findChild<QAbstractButton*>("backButton");
    pointAt(*close);
    window.back();
    ASSERT_EQ(window.top()->view(), &preview);
    // The resting colour has a tenth of full opacity: 0.1 * 255 is 25.5, which int() cuts to 25.
    // Rounding up to 26 would make the colours differ.
    EXPECT_EQ(background->backgroundColor(), QColor(0x29, 0x2e, 0x33, int(0.1 * 255)));
    EXPECT_EQ(chip->textField()->textColor(), QColor(0x29, 0x2e, 0x33));

    // Back over the chip, it lights up again.
    pointAt(*background);
    // Shows that the chip still reacts to the pointer after its highlight was taken away.
    EXPECT_EQ(background->backgroundColor(), highlighted);
}
