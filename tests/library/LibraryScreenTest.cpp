/*
 * Runs the Favorites screen and its intro as real widgets in a borderless window, with fake
 * services behind them. Tests change the token, the reachability or the list of favourites, or
 * send mouse and key events, then advance virtual time and read the widgets. Most of them check
 * which of the grid, the intro and the offline placeholder is seen, and how edit mode starts and
 * ends. The last one measures the layout at several window widths.
 */
#include "Compendo/EditableGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "LibraryFixture.h"
#include "UI/CommonViewNibs.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/FlatButton.h"
#include "UI/SolidRoundedButton.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "screens/library/LibraryIntroViewController.h"
#include "screens/library/LibraryIntroViewModel.h"
#include "screens/library/LibraryViewController.h"
#include "support/CutWidgets.h"
#include "support/SeenWidgets.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::makeCollection;

namespace {

// The member initialisers run before this constructor's body, so the controller already exists
// when the nibs are registered; it enters the window only in show(). The token makes signed in the
// starting state, and a test that wants it otherwise clears it.
struct Screen : test::LibraryFixture {
    Screen()
    {
        registerCommonViewNibs();
        startCompendo();
        preferences->setToken(QStringLiteral("t"));
    }
    // The favourites are sent after the window is up, so the screen has appeared by the time they
    // come in.
    void show(std::vector<Collection> favourites)
    {
        window.setContentViewController(controller);
        window.show();
        repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(std::move(favourites)));
        settle();
    }
    // Call this after a change and before reading the widgets, since updates that wait on the
    // scheduler do not run by themselves.
    void settle() { scheduler->advanceBy(1ms); }
    SolidRoundedButton& action() { return *controller->header()->actionButton(); }
    // Looks at section 0 only and leaves out positions where the grid has no cell of this type, so
    // the result can be shorter than the number of items. The pointers do not keep the cells
    // alive; fetch them again after a change to the grid.
    std::vector<EditableGridComponent*> cells()
    {
        std::vector<EditableGridComponent*> result;
        auto& grid = *controller->collectionView();
        for (int i = 0; i < grid.numberOfItems(0); ++i)
            if (auto item = std::dynamic_pointer_cast<EditableGridComponent>(grid.item({0, i})))
                result.push_back(item.get());
        return result;
    }

    // The controller needs the model, and the window comes last so that it is destroyed while the
    // controller still exists.
    std::shared_ptr<LibraryViewModel> model = std::make_shared<LibraryViewModel>(services());
    std::shared_ptr<LibraryViewController> controller = std::make_shared<LibraryViewController>(model);
    kit::Window window{QRect(0, 0, 1000, 700), kit::Window::Borderless};
};

} // namespace

TEST(LibraryScreen, EditAndDoneSwitchTitlesDeleteButtonsAndSelection)
{
    Screen screen;
    screen.show({makeCollection("a"), makeCollection("b")});
    // Stops the test here if a cell is missing, because the lines below index into the list.
    ASSERT_EQ(screen.cells().size(), 2u);
    auto& header = *screen.controller->header();
    EXPECT_EQ(header.titleLabel()->stringValue(), "Favorites");
    EXPECT_EQ(header.titleLabel()->textColor(), QColor(48, 49, 51));
    EXPECT_EQ(screen.action().color(), QColor(0, 118, 255));
    EXPECT_EQ(screen.action().title(), "Edit");
    EXPECT_TRUE(screen.controller->collectionView()->isSelectable());
    EXPECT_TRUE(screen.cells()[0]->deleteButton()->isHidden());
    EXPECT_EQ(screen.cells()[0]->view()->size(), QSize(210, 210));

    QTest::mouseClick(&screen.action(), Qt::LeftButton);
    screen.settle();
    EXPECT_EQ(screen.action().title(), "Done");
    EXPECT_FALSE(screen.controller->collectionView()->isSelectable());
    // Counted again because the switch to edit mode may have changed the cells.
    ASSERT_EQ(screen.cells().size(), 2u);
    EXPECT_FALSE(screen.cells()[1]->deleteButton()->isHidden());
    // Each × says which collection it takes out.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen.cells()[1]->deleteButton())->text(QAccessible::Name),
              "Remove Title b from Favorites");

    QTest::mouseClick(screen.cells()[1]->deleteButton(), Qt::LeftButton);
    using Sets = RepositoryProtocol::LikeSets;
    // Nothing to like and one collection to unlike: the click on the second cell names b alone.
    EXPECT_EQ(screen.repository->collectionLikeSets, std::vector<Sets>{Sets({}, {"b"})});

    // Losing the network ends edit mode and disables the button.
    screen.reachability->setReachable(false);
    screen.settle();
    EXPECT_EQ(screen.action().title(), "Edit");
    EXPECT_FALSE(screen.action().isEnabled());
    EXPECT_TRUE(screen.controller->collectionView()->isSelectable());
    EXPECT_TRUE(screen.cells()[0]->deleteButton()->isHidden());
}

// Escape leaves the edit mode, as Done does, and then travels on; a sign-out leaves it too, so a
// new account starts in the normal mode with its empty-state text.
TEST(LibraryScreen, EscapeAndASignOutLeaveTheEditMode)
{
    // Both runs enter edit mode the same way and differ only in how they leave it.
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "a sign-out");
        Screen screen;
        screen.show({makeCollection("a")});
        // The button gets the focus as if by Tab and is pressed with Space, so edit mode is
        // entered by keyboard alone, and Escape then goes to the focused button.
        screen.action().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&screen.action(), Qt::Key_Space);
        screen.settle();
        ASSERT_EQ(screen.action().title(), "Done");
        if (byEscape) {
            QTest::keyClick(&screen.action(), Qt::Key_Escape);
        } else {
            screen.preferences->setToken(std::nullopt);
            // This step lets the screen act on the missing token before the next one is set.
            screen.settle();
            screen.preferences->setToken(QStringLiteral("another"));
            screen.repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
        }
        screen.settle();
        EXPECT_EQ(screen.action().title(), "Edit");
        EXPECT_TRUE(screen.controller->collectionView()->isSelectable());
        // Only the sign-out run ends with an empty list. After Escape the favourite is still
        // there, so no intro is due.
        if (!byEscape) {
            EXPECT_TRUE(screen.controller->introViewController().view()->isVisible()) << "the empty-state text shows";
        }
    }
}

TEST(LibraryScreen, IntroAndPlaceholderCoverTheGridOnceAndComeBackAsTheSameViews)
{
    Screen screen;
    screen.show({});
    EXPECT_EQ(screen.repository->forces, 1) << "appearing refreshes";
    // Kept to compare with later: the same pointer at the end means that the view was hidden and
    // shown again, not rebuilt.
    QWidget* intro = screen.controller->introViewController().view();
    EXPECT_TRUE(intro->isVisible()) << "signed in, no favourite: the intro";
    EXPECT_EQ(intro->parentWidget(), screen.controller->view());
    // Searches for controllers, not views. None is expected below the screen's view, although the
    // intro's view is a direct child of it.
    const auto overlays = [&] { return screen.controller->view()->findChildren<LibraryIntroViewController*>().size(); };
    screen.repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({makeCollection("a")}));
    screen.settle();
    EXPECT_FALSE(intro->isVisible());
    screen.repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
    screen.settle();
    EXPECT_TRUE(intro->isVisible());
    EXPECT_EQ(screen.controller->introViewController().view(), intro);
    EXPECT_EQ(overlays(), 0);

    // The list is still empty here, so losing the network swaps the intro for the placeholder.
    screen.reachability->setReachable(false);
    screen.settle();
    EXPECT_FALSE(intro->isVisible());
    auto& placeholder = screen.controller->errorPlaceholder();
    EXPECT_TRUE(placeholder.isVisible());
    EXPECT_EQ(placeholder.mode(), EmptyViewPlaceholder::Mode::library);
    EXPECT_EQ(screen.controller->view()->findChildren<EmptyViewPlaceholder*>().size(), 1);
}

// What a person sees of the grid, the intro and the offline placeholder: exactly one of them.
// Signed out the intro always offers the account pages; signed in with nothing to show offline,
// the placeholder says why.
TEST(LibraryScreen, OneOfTheGridTheIntroAndTheOfflinePlaceholderIsSeen)
{
    struct Case {
        bool reachable;
        bool signedIn;
        bool favourites;
        QString seen;
    };
    const QString grid = QStringLiteral("collectionView");
    const QString intro = QStringLiteral("introView");
    const QString placeholder = QStringLiteral("placeholder");
    // All eight combinations. Signed out gives the intro whatever the other two say; signed in
    // with favourites gives the grid with or without a network; signed in without favourites, the
    // network decides between intro and placeholder.
    const Case cases[] = {
        {false, false, false, intro}, {false, false, true, intro}, {false, true, false, placeholder},
        {false, true, true, grid},    {true, false, false, intro}, {true, false, true, intro},
        {true, true, false, intro},   {true, true, true, grid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reachable " << c.reachable << ", signed in " << c.signedIn << ", favourites "
                                        << c.favourites);
        Screen screen;
        // The token and the reachability are set before show(), so the screen comes up in the
        // state under test and not by a change from another one.
        if (!c.signedIn)
            screen.preferences->setToken(std::nullopt);
        screen.reachability->setReachable(c.reachable);
        screen.show(c.favourites ? std::vector<Collection>{makeCollection("a")} : std::vector<Collection>{});
        const QWidget& view = *screen.controller->view();
        // The names of all the seen views are joined into one string, so a second visible view
        // fails the check just as a wrong or missing one does.
        EXPECT_EQ(test::seenWidgets(view, {grid, intro, placeholder}).join(QLatin1Char(' ')).toStdString(),
                  c.seen.toStdString());
        if (c.seen == intro && !c.signedIn) {
            EXPECT_EQ(test::seenWidgets(view, {QStringLiteral("signInButton"), QStringLiteral("createAccountButton")})
                          .join(QLatin1Char(' '))
                          .toStdString(),
                      "signInButton createAccountButton");
        }
        if (c.seen == placeholder) {
            const auto* words = view.findChild<kit::TextField*>(QStringLiteral("message"));
            // Ends the test before the null pointer could be used below.
            ASSERT_TRUE(words && words->isVisibleTo(&view)) << "the placeholder shows no words";
            EXPECT_TRUE(words->stringValue().contains(QStringLiteral("cannot be reached"))) << words->stringValue().toStdString();
            EXPECT_TRUE(words->stringValue().startsWith(QStringLiteral("Your Favorites"))) << words->stringValue().toStdString();
            EXPECT_TRUE(test::cutAtTheSides(view, {words}).isEmpty());
            // The height that the wrapped text needs at its present width must not exceed the
            // height it has; otherwise the last lines would be cut off.
            EXPECT_LE(words->heightForWidth(words->width()), words->height()) << "the words are cut";
        }
    }
}

TEST(LibraryIntro, ButtonsShowWhileSignedOutAndOpenTheAccountPages)
{
    // Uses the plain fixture, not Screen, so no token is set and the intro starts signed out.
    test::LibraryFixture fixture;
    auto controller = std::make_shared<LibraryIntroViewController>(std::make_shared<LibraryIntroViewModel>(fixture.services()));
    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
    window.setContentViewController(controller);
    window.show();
    // Declared before the bag, so the subscription that writes into this list ends before the list
    // goes.
    std::vector<Route> routes;
    rx::DisposeBag bag;
    fixture.router->nextRequests().subscribe([&](const Route& route) { routes.push_back(route); }).disposed(bag);
    fixture.scheduler->advanceBy(1ms);
    EXPECT_FALSE(controller->authorizationView()->isHidden());
    // Named as the tab it shows on.
    EXPECT_TRUE(controller->descriptionTextField()->stringValue().contains("Favorites"));
    EXPECT_FALSE(controller->descriptionTextField()->stringValue().contains("Library"));
    QTest::mouseClick(controller->signInButton(), Qt::LeftButton);
    QTest::mouseClick(controller->createAccountButton(), Qt::LeftButton);
    // The two clicks must give exactly two routes, in click order, before they are looked at one
    // by one.
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].authRoute, AuthRoute::signIn);
    EXPECT_EQ(routes[1].authRoute, AuthRoute::signUp);

    // Signing in while the intro is on show must hide the buttons without a new controller.
    fixture.preferences->setToken(QStringLiteral("t"));
    fixture.scheduler->advanceBy(1ms);
    EXPECT_TRUE(controller->authorizationView()->isHidden());
}

TEST(LibraryScreen, AtEachWindowWidthEveryCellAndTheHeaderLieWholeWithinTheWidth)
{
    // The main window's content at its designed width and on screens narrower than that.
    for (const int width : {1000, 800, 640}) {
        SCOPED_TRACE(width);
        Screen screen;
        // The great height leaves room for all the rows, so the width is what the test puts under
        // pressure. With cells 210 wide, as in the first test, at most four fit into 1000 and
        // three into 800 or 640, so seven favourites need several rows each time.
        screen.window.setFrame(QRect(0, 0, width, 3000));
        std::vector<Collection> favourites;
        for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
            favourites.push_back(makeCollection(id));
        screen.show(favourites);
        // Brings the layout up to date first, since the check below works on the positions of the
        // cells.
        screen.controller->collectionView()->layoutSubtreeIfNeeded();
        // Each problem comes back as a line of text and is printed on failure. The header counts
        // only because its element kind is passed in.
        const QStringList problems = test::unreachableInGrid(*screen.controller->view(), *screen.controller->collectionView(),
                                                             {kit::elementKindSectionHeader});
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
}
